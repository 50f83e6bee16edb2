// The factory test's multi-link commands through the host: the WSI
// configuration sets the chip and one chip-information entry (and refuses
// indices past the configuration's tables), and the doorbell reaches only
// another existing link, whose doorbell register the model's write log
// shows, with the answer when the MAC's doorbell wait ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ftm_mlo_rig.h"
#include "tests/support/log_records.h"

namespace {

using strings = std::vector<std::string>;
using Mlo = ftm_mlo_rig::FtmMloRig;

TEST_F(Mlo, TheWsiConfigurationSetsTheChipAndOneEntry)
{
    // The helper's arguments are the chip, the chip count, the index of the information entry,
    // that entry's chip id and number of local links, then the index of a local link, its hardware
    // link id and its valid flag. Here entry 1 gets chip id 3 and two local links, and its link 1
    // gets hardware link id 4.
    EXPECT_EQ(wsi(1, 2, 1, 3, 2, 1, 4, 1), strings({"13: 52=248 166=0 41=0"}));
    EXPECT_EQ(platform_mlo_this_chip_id(), 1u);
    EXPECT_EQ(platform_mlo_num_chips(), 2u);
    const platform_mlo_chip_config &c = g_platform_mlo_cfg_buf.chip_config[1];
    EXPECT_EQ(c.chip_id, 3u);
    EXPECT_EQ(c.num_local_links, 2u);
    EXPECT_EQ(c.link[1].hw_link_id, 4u);
    EXPECT_EQ(c.link[1].valid, 1u);
    EXPECT_TRUE(hw_model::write_log().empty()) << "setting the configuration programs nothing";
    /* 255 as the chip id (or the chip count) starts over, and the MAC's
     * WSI group registers follow the empty configuration. */
    EXPECT_EQ(wsi(255, 2, 0, 0, 0, 0, 0, 0), strings({"13: 52=248 166=0 41=0"}));
    EXPECT_EQ(platform_mlo_num_chips(), 0u);
    EXPECT_EQ(g_platform_mlo_cfg_buf.chip_config[1].chip_id, 0u);
    // The log is compared as a whole and in order: the group register first, then the chip
    // registers by rising index. A missing, extra or reordered write fails the test.
    std::vector<hw_model::hw_write> zeros = {{WHAL_PMAC0_REGS + WHAL_MLO_WSI_GROUP_CFG, 0}};
    for (uint32_t k = 0; k < WHAL_MLO_WSI_CHIPS; k++)
        zeros.push_back({WHAL_PMAC0_REGS + WHAL_MLO_WSI_CHIP_CFG(k), 0});
    EXPECT_EQ(hw_model::write_log(), zeros);
}

TEST_F(Mlo, TheWsiConfigurationRefusesIndicesPastItsTables)
{
    struct row {
        const char *name;
        uint32_t info, link, chip, chips, hw_link;
    };
    // Each row puts one value out of range and keeps the others valid, so a refusal can come only
    // from the named value. The two index rows use the table size itself, the first index past the
    // end; the ids and the chip count go one above their maximum.
    const row rows[] = {
        {"chip-information index", PLAT_MLO_MAX_CHIPS, 0, 1, 2, 2},
        {"local-link index", 0, PLAT_MLO_MAX_LOCAL_LINKS, 1, 2, 2},
        {"chip id", 0, 0, PLAT_MLO_CHIP_ID_MAX + 1, 2, 2},
        {"chip count", 0, 0, 1, PLAT_MLO_MAX_CHIPS + 1, 2},
        {"hardware link id", 0, 0, 1, 2, PLAT_MLO_HW_LINK_ID_MAX + 1},
    };
    // A filled entry to start from, so that a refusal that cleared the configuration would show up
    // in the comparison as well.
    ASSERT_EQ(wsi(1, 2, 0, 1, 1, 0, 2, 1), strings({"13: 52=248 166=0 41=0"}));
    const platform_mlo_cfg before = g_platform_mlo_cfg_buf;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Chip id 5 differs from the 1 stored in entry 0, so a command that wrote the entry before
        // refusing a later value would be caught.
        EXPECT_EQ(wsi(r.chip, r.chips, r.info, 5, 1, r.link, r.hw_link, 1),
                  strings({"13: 52=248 166=0 41=" + std::to_string(FTM_MLO_ST_BAD_INDEX)}));
        EXPECT_EQ(memcmp(&before, &g_platform_mlo_cfg_buf, sizeof before), 0) << "nothing changed";
    }
}

TEST_F(Mlo, ADoorbellToAnotherLinkRingsItsRegisterAndAnswersAtTheWaitsEnd)
{
    ASSERT_EQ(wsi(0, 2, 0, 0, 2, 0, kOwnLink, 1), strings({"13: 52=248 166=0 41=0"}));
    // Taken before the command, so that both checks below are offsets from the moment of sending.
    const uint64_t t0 = virtual_rt0::now_us();
    EXPECT_TRUE(doorbell(3).empty()) << "the answer comes with the doorbell's end";
    EXPECT_EQ(hw_model::write_log(),
              (std::vector<hw_model::hw_write>{{WHAL_PMAC0_REGS + WHAL_MLO_DB_OUT(3), FTM_MLO_DOORBELL_VALUE}}));
    EXPECT_EQ(hw_mlo::doorbells_out(), (std::vector<hw_mlo::doorbell>{{3, FTM_MLO_DOORBELL_VALUE}}));
    // One microsecond before the end there must be no reply; together with the next step this pins
    // the answer to the exact end of the wait.
    rt_.run_to(t0 + WHAL_MLO_FTM_DB_WAIT_US - 1);
    EXPECT_TRUE(replies().empty());
    rt_.run_to(t0 + WHAL_MLO_FTM_DB_WAIT_US);
    EXPECT_EQ(replies(), strings({"13: 52=249 166=0 41=1"}));
}

TEST_F(Mlo, ADoorbellToItsOwnOrAMissingLinkAnswersStatus1AndRingsNothing)
{
    ASSERT_EQ(wsi(0, 2, 0, 0, 2, 0, kOwnLink, 1), strings({"13: 52=248 166=0 41=0"}));
    struct row {
        uint32_t dest;
        const char *log;
    };
    // The second row's factor 2 is the chip count configured above. Link ids start at 0, so the id
    // equal to that product is already refused.
    const row rows[] = {
        {kOwnLink, "FTM_MLO src link cannot be same as destination link"},
        {2 * PLAT_MLO_MAX_LOCAL_LINKS,
         "FTM_MLO destination link(%d) cannot be greater than the number of available hw links (%d)"},
        {0xFF, "FTM_MLO destination link(%d) cannot be greater than the number of available hw links (%d)"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.dest);
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        // This is the same reply a rung doorbell gives, so the status can't tell the two apart.
        // The difference is that it comes at once, with a log line and no register write.
        EXPECT_EQ(doorbell(r.dest), strings({"13: 52=249 166=0 41=1"}));
        EXPECT_EQ(log_records::of(seq, r.log).size(), 1u);
        EXPECT_TRUE(hw_model::write_log().empty());
        EXPECT_TRUE(hw_mlo::doorbells_out().empty());
    }
}

}  // namespace

namespace {

/* A PHY id the image does not have: each of these commands answers 73 and
 * does nothing else. */
TEST_F(Mlo, ACommandForAPhyTheImageDoesNotHaveAnswers73)
{
    const uint32_t codes[] = {FTM_CMD_WSI_CONFIG, FTM_CMD_MLO_DOORBELL, 137u, 141u, 143u};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        hw_model::write_log_clear();
        // Only the PHY parameter is sent, so the answer 73 must not depend on the commands' other
        // parameters.
        const strings got = send(ftm_rig::cmd(code, {ftm_rig::parm(166, {7})}));
        ASSERT_EQ(got.size(), 1u);
        // The length is 7 characters up to the equals sign, the digits of the code and 3 for the
        // start of the next parameter: 13 for code 137. The PHY number in the reply is left
        // unchecked.
        EXPECT_EQ(got[0].substr(0, 10 + std::to_string(code).size()), "13: 52=" + std::to_string(code) + " 16");
        EXPECT_NE(got[0].find("41=73"), std::string::npos) << got[0];
        EXPECT_TRUE(hw_model::write_log().empty());
    }
}

}  // namespace
