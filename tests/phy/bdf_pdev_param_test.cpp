// The pdev parameters' power kinds: the transmit power limit of kinds 0
// and 2 (chain gain, power flags, the PHY's lower bound), the transceiver's
// user maximum of kind 0, the kind-1 flag and the kind-3 power fields, and
// the channel's power set-up that every kind runs again.
#include <gtest/gtest.h>

#include <cstdint>

#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/tpc_rig.h"

namespace {

constexpr uint8_t k_m20 = 8;
// The command id that picks the user maximum frames out of the transceiver's journal.
constexpr uint32_t k_user_max_cmd = 0x117CD;

// The tests work on state that outlives them: the reset struct, the power set-up, the current
// channel and the firmware mode. SetUp brings it to a known start on 5180 MHz and TearDown clears
// what the tests changed.
class BdfPdevPower : public bdf_board_rig::BoardData {
protected:
    phyrf_phy_ctx *phy = nullptr;
    uint8_t saved_mode_ = 0;
    void SetUp() override
    {
        BoardData::SetUp();
        saved_mode_ = platform_get_fw_mode();
        // The mode is global to the platform, so the value read just before is restored in
        // TearDown.
        platform_set_fw_mode(0);
        phy = tpc_rig::lay(5180);
        phyrf_tpc_setup_forget();
    }
    void TearDown() override
    {
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        // Left set, these flags would change how the next test's limit is computed.
        rs->powerFlags = 0;
        rs->bdfPowerArg = 0;
        phyrf_tpc_setup_forget();
        tpc_rig::lay(5180);
        phyrf_bdf_reset();
        platform_set_fw_mode(saved_mode_);
        // The base class goes last, mirroring SetUp, where it went first.
        BoardData::TearDown();
    }
    // Writes the channel state directly, with no channel switch, and zeroes the fields it does not
    // set, so nothing carries over from the previous case.
    static void on(uint16_t mhz)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = mhz;
        c.phy_mode = k_m20;
    }
    /* The arguments of the user maximum commands the transceiver was
     * sent: {PHY, is 2.4 GHz, value}, the byte and the aligned 16-bit
     * value sharing the frame's second word. */
    static std::vector<std::vector<uint32_t>> user_max_frames()
    {
        std::vector<std::vector<uint32_t>> r;
        const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
        // The journal's count is bounded by the size of its frame array, which keeps the index
        // inside the array when more frames were counted than it holds.
        for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
            if (j->f[i].cmdId == k_user_max_cmd)
                r.push_back({j->f[i].w[0], j->f[i].w[1] & 0xFFu, j->f[i].w[1] >> 16});
        return r;
    }
};

// The chain gain in half dB is 0, 6, 10, 12 and 18 for one, two, three, four and eight chains, and
// is taken off the host's value: 20 on two chains gives 14. A result below 0 becomes 0. With the
// as-given or per-packet flag no gain is taken off.
TEST_F(BdfPdevPower, TheLimitFollowsTheChainGainThePowerFlagsAndTheLowerBound)
{
    /* value: the host's power (half dB); bound: the PHY's lower bound x2;
     * limit: the limit kind 0 sends doubled and stores. */
    const struct {
        const char *name;
        uint32_t value;
        uint32_t flags;
        uint16_t tx_mask;
        // Compared with twice the limit, and used only when larger: 28 against 2 * 14 changes
        // nothing, but 40 gives 40 / 2 + 6 = 26, the gain being added back. For -7 on eight chains
        // the result is -3 + 18 = 15. With the as-given flag no gain is added, so 50 gives 25.
        int32_t bound;
        uint32_t g2;
        int32_t limit;
        // Differs from the limit in one row: 127 is sent doubled as 254 but stored as 126, while
        // 200 is stored unchanged.
        uint16_t stored;
        // Forced only when the as-given flag is honoured. A value of 126 is over its 125 maximum,
        // so that row falls back to the ordinary path: 126 - 6 = 120 with computed tables.
        uint8_t table_state;
    } cases[] = {
        {"two chains lower by 3 dB", 20, 0, 0x3, 28, 0, 14, 14, PHYRF_TPC_TABLES_COMPUTED},
        {"a bound above twice the limit raises it", 20, 0, 0x3, 40, 0, 26, 26, PHYRF_TPC_TABLES_COMPUTED},
        {"an odd bound is halved", 20, 0, 0x3, 41, 0, 26, 26, PHYRF_TPC_TABLES_COMPUTED},
        {"a negative bound is halved towards zero", 2, 0, 0xFF, -7, 0, 15, 15, PHYRF_TPC_TABLES_COMPUTED},
        {"four chains", 20, 0, 0xF, 0, 0, 8, 8, PHYRF_TPC_TABLES_COMPUTED},
        {"three chains", 20, 0, 0x7, 0, 0, 10, 10, PHYRF_TPC_TABLES_COMPUTED},
        {"one chain: no gain", 20, 0, 0x1, 0, 0, 20, 20, PHYRF_TPC_TABLES_COMPUTED},
        {"as given: the value, forced set-up", 20, PHYRF_TPC_USER_AS_GIVEN, 0x3, 0, 0, 20, 20, PHYRF_TPC_TABLES_FORCED},
        {"as given under the bound: half the bound",
         20,
         PHYRF_TPC_USER_AS_GIVEN,
         0x3,
         50,
         0,
         25,
         25,
         PHYRF_TPC_TABLES_FORCED},
        {"as given takes no value above 125",
         126,
         PHYRF_TPC_USER_AS_GIVEN,
         0x3,
         0,
         0,
         120,
         120,
         PHYRF_TPC_TABLES_COMPUTED},
        {"per packet: the value", 20, PHYRF_TPC_USER_PER_PACKET, 0x3, 0, 0, 20, 20, PHYRF_TPC_TABLES_COMPUTED},
        {"127 is stored as 126", 127, 0, 0x1, 0, 0, 127, 126, PHYRF_TPC_TABLES_COMPUTED},
        {"above 127 as it is", 200, 0, 0x1, 0, 0, 200, 200, PHYRF_TPC_TABLES_COMPUTED},
        {"a power below the gain limits at 0", 2, 0, 0x3, -100, 0, 0, 0, PHYRF_TPC_TABLES_COMPUTED},
        {"a huge host value is bounded", 0xFFFFFFFFu, 0, 0x1, 0, 0, 0x7FFF, 0x7FFF, PHYRF_TPC_TABLES_COMPUTED},
        {"the 2.4 GHz limit", 20, 0, 0x3, 28, 1, 14, 14, PHYRF_TPC_TABLES_COMPUTED},
    };
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        on(c.g2 != 0 ? 2437 : 5180);
        phyrf_tpc_setup_forget();
        // 99 is not an expected result of any row, so the band that must stay untouched can be
        // told from one that was written.
        rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 99;
        rs->powerFlags = c.flags;
        phyrf_reset_SetCurChanMasks(phy, c.tx_mask, c.tx_mask);
        // Set after the set-up state was forgotten, so that the row's bound is the one the call
        // finds.
        phyrf_tpc_setup_get()->last_max_x2 = c.bound;
        const uint32_t setups = phyrf_tpc_setup_get()->setups;
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        const phyrf_pdev_param p{nullptr, PHYRF_PDEV_PARAM_WAL_KIND0, c.value, c.g2, phy};
        ASSERT_EQ(phyrf_bdf_ApplyPdevParam(&p), 0);
        // Comparing the whole list also proves that exactly one command was sent. The largest
        // limit, 0x7FFF, doubles to 0xFFFE and still fits the 16-bit field.
        EXPECT_EQ(user_max_frames(),
                  (std::vector<std::vector<uint32_t>>{{hcaPtrWord(phy), c.g2, (uint32_t)(2 * c.limit)}}));
        const uint32_t cls = c.g2 != 0 ? PHYRF_TPC_CLASS_2G : PHYRF_TPC_CLASS_5G6G;
        /* The transceiver keeps the doubled limit as the band's user maximum. */
        EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[cls], (uint16_t)(2 * c.limit));
        EXPECT_EQ(rs->limit2[cls], c.stored);
        // The two class constants serve as indexes 0 and 1, so 1 - cls is the other band.
        EXPECT_EQ(rs->limit2[1 - cls], 99u) << "the other band keeps its limit";
        EXPECT_EQ(rs->limitBefore, c.stored);
        EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups + 1) << "the channel's power set-up runs again";
        EXPECT_EQ(phyrf_tpc_setup_get()->table_state, c.table_state);
    }
}

TEST_F(BdfPdevPower, KindTwoOnlyStoresTheDoubledLimitBoundedAt126)
{
    // The gain comes off first, then the result is doubled and capped: 40 on two chains gives (40
    // - 6) * 2 = 68, and 100 on one chain gives 200, stored as 126. The values 62 and 63 sit on
    // either side of the cap, at 124 and exactly 126.
    const struct {
        uint32_t value;
        uint16_t tx_mask;
        uint16_t stored;
    } cases[] = {{40, 0x3, 68}, {100, 0x1, 126}, {63, 0x1, 126}, {62, 0x1, 124}};
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        on(5180);
        phyrf_tpc_setup_forget();
        rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 99;
        phyrf_reset_SetCurChanMasks(phy, c.tx_mask, c.tx_mask);
        const uint32_t setups = phyrf_tpc_setup_get()->setups;
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        // No PHY handle is passed: this kind has to work from the current channel state alone.
        const phyrf_pdev_param p{nullptr, PHYRF_PDEV_PARAM_WAL_KIND2, c.value, 0, nullptr};
        ASSERT_EQ(phyrf_bdf_ApplyPdevParam(&p), 0);
        EXPECT_EQ(rs->limitBefore, c.stored);
        // Unlike kind 0, no command goes out and the band's stored limit and user maximum keep
        // their earlier values; the power set-up still runs again.
        EXPECT_TRUE(user_max_frames().empty());
        EXPECT_EQ(rs->limit2[PHYRF_TPC_CLASS_5G6G], 99u);
        EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[PHYRF_TPC_CLASS_5G6G], PHYRF_TPC_USER_MAX_X2_DEFAULT);
        EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups + 1);
    }
}

TEST_F(BdfPdevPower, KindOneKeepsBit28AndKindThreeFourTimesTheByteOfItsBand)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    // The steps build on each other, so their order matters: each row expects the flag and fields
    // left by the rows before it. Bit 28 of the value becomes 4 in the flag, and 0xEFFFFFFF, with
    // just that bit clear, resets it to 0. Kind 3 uses the low byte: 0x2A gives 42 * 4 = 168, and
    // 0x1FF gives 255 * 4 = 1020.
    const struct {
        uint32_t kind, value, g2;
        uint32_t flag;
        uint16_t field_2g, field_5g;
    } steps[] = {
        {PHYRF_PDEV_PARAM_WAL_KIND1, 0x1234u | 1u << 28, 0, 4, 0, 0},
        {PHYRF_PDEV_PARAM_WAL_KIND3, 0x2A, 1, 4, 168, 0},
        {PHYRF_PDEV_PARAM_WAL_KIND3, 0x1FF, 0, 4, 168, 1020},
        {PHYRF_PDEV_PARAM_WAL_KIND1, 0xEFFFFFFFu, 0, 0, 168, 1020},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.value);
        const uint32_t setups = phyrf_tpc_setup_get()->setups;
        const phyrf_pdev_param p{nullptr, s.kind, s.value, s.g2, phy};
        ASSERT_EQ(phyrf_bdf_ApplyPdevParam(&p), 0);
        EXPECT_EQ(rs->bdfPowerArg, s.flag);
        const uint16_t *f = phyrf_bdf_pdev_power_fields(phy);
        // Fatal, because the two fields are read through this pointer next.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f[0], s.field_2g);
        EXPECT_EQ(f[1], s.field_5g);
        EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups + 1);
    }
    /* The chain-number records change no power state. */
    const uint32_t setups = phyrf_tpc_setup_get()->setups;
    const phyrf_pdev_param chains{nullptr, PHYRF_PDEV_PARAM_CHAIN_NUM, 2, 2, nullptr};
    EXPECT_EQ(phyrf_bdf_ApplyPdevParam(&chains), 0);
    EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups);
    // A null record is refused with -1, and a null PHY has no power fields.
    EXPECT_EQ(phyrf_bdf_ApplyPdevParam(nullptr), -1);
    EXPECT_EQ(phyrf_bdf_pdev_power_fields(nullptr), nullptr);
}

}  // namespace
