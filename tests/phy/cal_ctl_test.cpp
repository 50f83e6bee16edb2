// Calibration control: the alternate table index a channel gets on and off
// its home channel and in the calibration firmware mode, the channel class
// of each phy mode, and the conversion of per-chain calibration values.
#include <gtest/gtest.h>

#include <vector>

#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "platform/platform_init.h"

namespace {

/* The reset state's table fields, the current channel and the firmware
 * mode, restored at the end. */
class CalCtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        rs_ = *phyrf_reset_struct_get();
        chan_ = phyrf_cs_state_get()->cur_chan;
        fw_ = platform_get_fw_mode();
        pending_ = phyrf_cal_requestPending;
        platform_set_fw_mode(0);
    }
    void TearDown() override
    {
        *phyrf_reset_struct_get() = rs_;
        phyrf_cs_state_get()->cur_chan = chan_;
        platform_set_fw_mode(fw_);
        phyrf_cal_requestPending = pending_;
    }
    static void on(uint16_t mhz, uint16_t f1, uint8_t mode = 3, uint32_t flags = 0)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = mhz;
        c.band_center_freq1 = f1;
        c.phy_mode = mode;
        c.flags = flags;
    }
    static void tables(uint16_t f0, uint16_t f1, uint8_t idx)
    {
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        rs->cur_tbl_freq[0] = f0;
        rs->cur_tbl_freq[1] = f1;
        rs->cur_tbl_idx = idx;
    }
    phyrf_reset_struct rs_;
    wal_channel chan_;
    uint8_t fw_ = 0;
    uint8_t pending_ = 0;
};

TEST_F(CalCtl, TheAlternateTableIndexFollowsTheHomeFlagAndTheStoredFrequencies)
{
    const struct {
        uint8_t fw;
        uint32_t home;
        uint16_t f1, f0_before, f1_before;
        uint32_t idx;
        uint16_t f0_after, f1_after;
    } cases[] = {
        /* Off the home channel: index 1, nothing stored. */
        {0, 0, 5180, 2437, 5500, 1, 2437, 5500},
        /* Calibration firmware mode: index 0, table 0 takes f1. */
        {5, 1, 5180, 2437, 5500, 0, 5180, 5500},
        /* Home, nothing stored yet: table 0 takes f1. */
        {0, 1, 5180, 0, 0, 0, 5180, 0},
        /* Home, another channel in table 0: table 1 would take f1, then is
         * released back to index 0. */
        {0, 1, 5180, 2437, 0, 0, 2437, 0},
        /* Home on table 1's frequency: released too. */
        {0, 1, 5500, 2437, 5500, 0, 2437, 0},
    };
    for (const auto &c : cases) {
        platform_set_fw_mode(c.fw);
        on(c.f1, c.f1);
        tables(c.f0_before, c.f1_before, 7);
        phyrf_cal_requestPending = 0;
        EXPECT_EQ(phyrf_cal_DetermineAltTblIdx(phyrf_GetPhyCtx(0), c.home), c.idx) << c.f1;
        const phyrf_reset_struct *rs = phyrf_reset_struct_get();
        EXPECT_EQ(rs->cur_tbl_idx, c.idx) << c.f1;
        EXPECT_EQ(rs->cur_tbl_freq[0], c.f0_after) << c.f1 << " fw " << (int)c.fw;
        EXPECT_EQ(rs->cur_tbl_freq[1], c.f1_after) << c.f1 << " fw " << (int)c.fw;
        EXPECT_EQ(phyrf_cal_requestPending, 1u);
    }
}

TEST_F(CalCtl, TheChannelClassComesFromThePhyModeUnlessTheFlagsSayOtherwise)
{
    const struct {
        uint8_t mode;
        uint32_t flags;
        uint32_t cls;
    } cases[] = {
        {30, 3, 5}, /* whatever the flags hold */
        {6, 1, 0},  /* a low flag bit: class 0 */
        {0, 0, 0},  /* 0x8121093F */
        {6, 0, 1},  /* the class 1 mask */
        {32, 0, 1}, /* its high word */
        {10, 0, 2}, /* 0x04842400 */
        {14, 0, 2}, /* 0x1818C000, the baseband answering 0 */
        {33, 0, 0}, /* no mask */
    };
    for (const auto &c : cases) {
        on(5180, 5180, c.mode, c.flags);
        EXPECT_EQ(phyrf_cal_GetChanClass(phyrf_GetPhyCtx(0)), c.cls) << (int)c.mode;
    }
}

TEST_F(CalCtl, PerChainValuesAreConvertedForAnyChainCountButOnlyOneOrTwoAreAnswered)
{
    const struct {
        uint32_t kind, n;
        std::vector<int32_t> in, out;
        int32_t rc;
    } cases[] = {
        {64, 2, {0, 0}, {-256, -256}, 0},
        {16, 1, {0}, {-106}, 0},
        /* Another kind keeps what the array holds: 0 becomes 1. */
        {7, 3, {1030, 0, 1023}, {3, 1, 0}, -1},
        {64, 3, {0, 0, 1040}, {-256, -256, 8}, -1},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> v = c.in;
        EXPECT_EQ(phyrf_cal_CopyCalStats(phyrf_GetPhyCtx(0), c.kind, c.n, v.data()), c.rc) << c.kind;
        EXPECT_EQ(v, c.out) << c.kind << " n " << c.n;
    }
    std::vector<int32_t> untouched = {5, 6};
    EXPECT_EQ(phyrf_cal_CopyCalStats(nullptr, 64, 2, untouched.data()), -1);
    EXPECT_EQ(untouched, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(phyrf_cal_CopyCalStats(phyrf_GetPhyCtx(0), 64, 2, nullptr), -1);
}

}  // namespace
