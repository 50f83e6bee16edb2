/*
 * The coex unit test's sub-command dispatch in process, on the coex
 * engine: sub-commands outside 11 to 48 change nothing, the TDM guard's
 * bound, and the checks of each coex configuration test (a refused test
 * logs its command number and the usage, an accepted one reaches the WAL
 * configuration with its code).  The CFR unit test: each sub-command with
 * its exact argument count fills the filter command (a differing count logs
 * its missing argument text and changes nothing), sub-commands and group
 * ids past their tables are ignored, and a send for a MAC the soc does not
 * have is refused before anything is sent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/wal_coex_engine_fixture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_soc.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wlan_coex_ps.h"
#include "wlan/coex/wlan_coex_unit_test.h"
#include "wlan/offload/wlan_cfr_unit_test.h"

namespace {

class CoexUnitTest : public wal_coex_test::CoexEngineFixture {
protected:
    void run(std::vector<uint32_t> a) { wlan_coex_test_dispatch((uint32_t)a.size(), a.data()); }
    size_t lines(const char *prefix) const { return logs(prefix).size(); }
};

TEST_F(CoexUnitTest, SubCommandsOutsideTheTableChangeNothing)
{
    const uint32_t guard = wlan_coex_psp_get()->tdm_guard_us;
    const uint8_t test_byte = wal_coex_policy_get()->test_byte;
    /* Each would set the guard or the test byte if it reached a row. */
    for (uint32_t sub : {0u, 1u, 6u, 10u, 49u, 50u, 255u, 0x80000000u, 0xFFFFFFFFu}) {
        mark();
        run({sub, 77, 77, 77});
        EXPECT_TRUE(logs("").empty()) << sub;
        EXPECT_EQ(wlan_coex_psp_get()->tdm_guard_us, guard) << sub;
        EXPECT_EQ(wal_coex_policy_get()->test_byte, test_byte) << sub;
    }
    wlan_coex_test_dispatch(0, nullptr);
    run({11, 0x5A});
    EXPECT_EQ(wal_coex_policy_get()->test_byte, 0x5A);
    run({11});
    EXPECT_EQ(wal_coex_policy_get()->test_byte, 0x5A) << "no argument, no change";
}

TEST_F(CoexUnitTest, TheTdmGuardTakesAtMost65535)
{
    struct row {
        uint32_t value;
        bool taken;
    };
    const uint32_t before = wlan_coex_psp_get()->tdm_guard_us;
    for (const row &r :
         {row{0, true}, row{65535, true}, row{65536, false}, row{70000, false}, row{0xFFFFFFFF, false}}) {
        wlan_coex_psp_get()->tdm_guard_us = before;
        mark();
        run({17, r.value});
        EXPECT_EQ(wlan_coex_psp_get()->tdm_guard_us, r.taken ? r.value : before) << r.value;
        const auto refused = logs("wlan_coex_test: TDM guard");
        ASSERT_EQ(refused.size(), r.taken ? 0u : 1u) << r.value;
        if (!r.taken)
            EXPECT_EQ(refused[0].args, (std::vector<uint32_t>{r.value, 2})) << r.value;
    }
}

TEST_F(CoexUnitTest, ConfigurationTestsCheckTheirInputs)
{
    struct row {
        std::vector<uint32_t> args; /* after sub-command 48 */
        const char *applied;        /* the WAL's line, or null when refused */
    };
    const row rows[] = {
        {{1, 1, 1}, "COEX_PTA_ENABLE"},
        {{1, 0, 0}, "COEX_PTA_ENABLE"},
        {{1, 2, 0}, nullptr},
        {{1, 1}, nullptr},
        {{1, 1, 0, 0}, nullptr},
        {{2, 1, 3, 255, 200, 2, 0xFFFFFFFF}, ""},
        {{2, 2, 0, 0, 0, 0, 0}, nullptr},
        {{2, 0, 4, 0, 0, 0, 0}, nullptr},
        {{2, 0, 0, 256, 0, 0, 0}, nullptr},
        {{2, 0, 0, 0, 0, 3, 0}, nullptr},
        {{2, 0, 0, 0, 0, 0}, nullptr},
        {{3, 1}, nullptr},
        {{4, 100, 100}, ""},
        {{4, 100, 101}, nullptr},
        {{4, 100}, nullptr},
        {{5, 63, 0, 255, 255}, ""},
        {{5, 63, 0, 256, 0}, nullptr},
        {{5, 63, 0, 0}, nullptr},
        {{6}, nullptr},
        {{}, nullptr},
    };
    for (const row &r : rows) {
        mark();
        std::vector<uint32_t> a = {WLAN_COEX_UT_CFG};
        a.insert(a.end(), r.args.begin(), r.args.end());
        run(a);
        const auto invalid = logs("COEX_UNIT_TEST_COMMANDS: Invalid Values");
        const uint32_t test = r.args.empty() ? 0u : r.args[0];
        if (r.applied == nullptr) {
            ASSERT_EQ(invalid.size(), 1u) << test;
            EXPECT_EQ(invalid[0].args, (std::vector<uint32_t>{test}));
            EXPECT_EQ(lines("COEX_UNIT_TEST_COMMANDS: COEX_"), 5u) << "the usage's five input lines";
            EXPECT_TRUE(logs("COEX_PTA_ENABLE").empty()) << test;
            EXPECT_TRUE(logs("COEX_UNIT_TEST_COMMANDS: Configure").empty()) << test;
        } else {
            EXPECT_TRUE(invalid.empty()) << test;
            if (r.applied[0] != '\0')
                EXPECT_FALSE(logs(r.applied).empty()) << test << " " << r.applied;
        }
    }
    /* The one accepted PTA test reached PTA 1's record; the refused ones
     * left it. */
    EXPECT_EQ(dev->pta.rec[1].pta_mode, 3u);
    EXPECT_EQ(dev->pta.rec[1].first_slot_time, 255u);
    EXPECT_EQ(dev->pta.rec[1].bt_priority_time, 200u);
}

class CfrUnitTest : public wal_coex_test::CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        wlan_cfr_ut_reset();
        saved_pdevs_ = wal_soc_get()->num_pdevs;
        wal_soc_get()->num_pdevs = 2; /* the MAC count the send checks */
    }
    void TearDown() override
    {
        wlan_cfr_ut_reset();
        wal_soc_get()->num_pdevs = saved_pdevs_;
        CoexEngineFixture::TearDown();
    }
    uint32_t saved_pdevs_ = 0;
    uint32_t run(std::vector<uint32_t> a) { return CFR_UNIT_TEST_CMD((uint32_t)a.size(), a.data(), 0); }
    static bool unchanged(const wlan_cfr_ut_filter_cmd &before)
    {
        return std::memcmp(&before, wlan_cfr_ut_filter_cmd_get(), sizeof before) == 0;
    }
};

TEST_F(CfrUnitTest, EachSubCommandTakesItsExactCountAndFillsTheCommand)
{
    ASSERT_EQ(run({0, 1, 0xFF, 0x1234567, 0x20}), WLAN_CFR_UT_OK);
    ASSERT_EQ(run({1, 3, 0xFFFF}), WLAN_CFR_UT_OK);
    ASSERT_EQ(run({2, 3, 0x00f50a02, 0x1020, 0xFFFFFFFF, 0x1FFFF}), WLAN_CFR_UT_OK);
    ASSERT_EQ(run({3, 3, 0x11223344, 0x5566, 0, 0xFFFF}), WLAN_CFR_UT_OK);
    ASSERT_EQ(run({4, 15, 0xFF, 0x1AB, 1, 2, 3}), WLAN_CFR_UT_OK);
    const wlan_cfr_ut_filter_cmd &c = *wlan_cfr_ut_filter_cmd_get();
    EXPECT_EQ(c.wmi_pdev_id, 1u);
    EXPECT_EQ(c.filter_type, 0x7Fu) << "bits 0-6";
    EXPECT_EQ(c.capture_interval, 0x234567u) << "24 bits";
    EXPECT_EQ(c.capture_duration, 0x20u);
    EXPECT_EQ(c.filter_group_bitmap, (1u << 3) | (1u << 15));
    const wlan_cfr_ut_group &g = c.groups[3];
    EXPECT_EQ(g.filter_group_id, 3u);
    EXPECT_EQ(g.filter_set_valid_mask, 0x1FFu);
    EXPECT_EQ(g.ta_addr[0], 0x00f50a02u);
    EXPECT_EQ(g.ta_addr[1], 0x1020u);
    EXPECT_EQ(g.ta_mask[1], 0xFFFFu) << "the top half-word of an address";
    EXPECT_EQ(g.ra_addr[0], 0x11223344u);
    EXPECT_EQ(g.ra_addr[1], 0x5566u);
    EXPECT_EQ(c.groups[15].bw_nss_filter, 0x3Fu | 0xABu << 16);
    EXPECT_EQ(c.groups[15].data_subtype_filter, 3u);
    EXPECT_EQ(c.groups[15].filter_set_valid_mask, 0x1F0u);

    const uint32_t seq = wlan_log_mem_written(), sent = wlan_cfr_ut_sent_count();
    ASSERT_EQ(run({5, 0, 1}), WLAN_CFR_UT_OK);
    EXPECT_EQ(wlan_cfr_ut_sent_count(), sent + 1);
    const auto fields = wlan_test::logs_since(seq, "wmi_pdev_id = 0x%x");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].args, (std::vector<uint32_t>{1, 0x7F, 0x234567, 0x20, (1u << 3) | (1u << 15)}));
    const auto groups = wlan_test::logs_since(seq, "filter_group_id = 0x%x");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].args[0], 3u);
    EXPECT_EQ(groups[1].args[0], 15u);
    const auto ta = wlan_test::logs_since(seq, "ta_addr.mac_addr31to0");
    ASSERT_EQ(ta.size(), 2u);
    EXPECT_EQ(ta[0].args, (std::vector<uint32_t>{0x00f50a02, 0x1020, 0xFFFFFFFF, 0xFFFF}));
    EXPECT_EQ(wlan_test::logs_since(seq, ">>> CFR_UNIT_TEST_CMD, status = %d")[0].args[0], 0u);
    /* A send with the clear flag leaves an empty command. */
    EXPECT_EQ(wlan_cfr_ut_filter_cmd_get()->filter_group_bitmap, 0u);
}

TEST_F(CfrUnitTest, WrongCountsTablesAndMacsAreRefused)
{
    ASSERT_EQ(run({2, 1, 0x0a02, 0x10, 0xFFFFFFFF, 0xFFFF}), WLAN_CFR_UT_OK);
    const struct {
        const char *what;
        std::vector<uint32_t> args;
        uint32_t status;
        const char *log;
    } cases[] = {
        {"TA without its mask's high half",
         {2, 1, 0x0b02, 0x10, 0xFFFFFFFF},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_SET_TA_AND_MASK, there's some missing argument, cannot set here"},
        {"TA with a word too many",
         {2, 1, 0x0b02, 0x10, 0, 0, 9},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_SET_TA_AND_MASK, there's some missing argument"},
        {"RA short", {3, 1}, WLAN_CFR_UT_ERR_ARGS, "CFR_UNIT_TEST_CMD_SET_RA_AND_MASK, there's some missing argument"},
        {"extra short",
         {4, 1, 2, 3, 4, 5},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_SET_EXTRA_FIXED_PARAM, there's some missing argument"},
        {"group short",
         {1, 2},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_SET_EXTRA_PARAMS_CAPTURE_GROUP, there's some missing argument"},
        {"filter short",
         {0, 1, 2},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_SET_FILTER_CMD, there's some missing argument"},
        {"send short",
         {5},
         WLAN_CFR_UT_ERR_ARGS,
         "CFR_UNIT_TEST_CMD_WMI_CFR_CAPTURE_FILTER_CMDID, there's some missing argument"},
        {"sub-command past the table", {6, 0, 0}, WLAN_CFR_UT_ERR_SUBCMD, nullptr},
        {"sub-command far past the table", {0xFFFFFFFFu, 1, 2, 3, 4}, WLAN_CFR_UT_ERR_SUBCMD, nullptr},
        {"group id 16", {2, 16, 1, 2, 3, 4}, WLAN_CFR_UT_ERR_GROUP, "CFR_UNIT_TEST_CMD: filter_group_id %d invalid"},
        {"group id far past",
         {4, 0x80000000u, 1, 2, 3, 4, 5},
         WLAN_CFR_UT_ERR_GROUP,
         "CFR_UNIT_TEST_CMD: filter_group_id %d invalid"},
        {"a MAC the soc does not have",
         {5, wal_soc_pdev_count(), 0},
         WLAN_CFR_UT_ERR_MAC,
         "CFR_UNIT_TEST_CMD: mac_id %d invalid or greater than or equal to WLAN_MAC_MAX"},
        {"a MAC id far past", {5, 0xFFFFFFFFu, 0}, WLAN_CFR_UT_ERR_MAC, "CFR_UNIT_TEST_CMD: mac_id %d invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const wlan_cfr_ut_filter_cmd before = *wlan_cfr_ut_filter_cmd_get();
        const uint32_t seq = wlan_log_mem_written(), sent = wlan_cfr_ut_sent_count();
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_TRUE(unchanged(before));
        EXPECT_EQ(wlan_cfr_ut_sent_count(), sent);
        EXPECT_TRUE(wlan_test::logs_since(seq, "wmi_pdev_id = 0x%x").empty());
        if (c.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(seq, c.log).size(), 1u);
        const auto exit = wlan_test::logs_since(seq, ">>> CFR_UNIT_TEST_CMD, status = %d");
        ASSERT_EQ(exit.size(), 1u);
        EXPECT_EQ(exit[0].args[0], c.status);
    }
    /* No arguments at all. */
    EXPECT_EQ(CFR_UNIT_TEST_CMD(0, nullptr, 0), WLAN_CFR_UT_ERR_SUBCMD);
    ASSERT_GT(wal_soc_pdev_count(), 0u);
    EXPECT_EQ(run({5, wal_soc_pdev_count() - 1, 0}), WLAN_CFR_UT_OK) << "the last MAC is taken";
}

}  // namespace
