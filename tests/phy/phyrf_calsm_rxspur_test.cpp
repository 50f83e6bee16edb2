// The RX spur calibration against a chip layer that answers its spur
// operation with a status the test chooses: which command each context
// and channel brings, the allowance and retry a home channel keeps, the
// enable-only return to the same home channel, and the scan context that
// always disables and leaves the bookkeeping alone.
#include <gtest/gtest.h>

#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_calsm_rxdco.h"

namespace {

std::vector<uint8_t> g_cmds;
uint32_t g_status = 1;
uint32_t spur_op(void *, void *in, void *)
{
    g_cmds.push_back(static_cast<uint8_t *>(in)[0]);
    return g_status;
}

class RxSpur : public ::testing::Test {
protected:
    void SetUp() override
    {
        phyrf_rxspur_ResetState();
        g_cmds.clear();
        g_status = 1;
        table_ = phyDevOpTable{};
        table_.op[PHYRF_RXSPUR_CHIP_OP] = spur_op;
        phyDevOpsSelect(&table_);
    }
    void TearDown() override
    {
        phyDevOpsSelect(nullptr);
        phyrf_rxspur_ResetState();
    }
    static phyrf_rxspur_req req(uint8_t ctx, uint16_t sig = 7, uint16_t mhz = 5180, uint32_t flags = 0)
    {
        phyrf_rxspur_req r{};
        r.phy_mode = 0; /* a 5 GHz mode */
        r.context = ctx;
        r.tbl_idx = 1;
        r.mhz = mhz;
        r.chan_flags = flags;
        r.sig = sig;
        return r;
    }
    phyDevOpTable table_{};
};

TEST_F(RxSpur, AReturnToTheSameHomeChannelOnlyEnablesAfterASuccess)
{
    phyrf_rxspur_req r = req(PHYRF_CAL_CTX_HOME);
    EXPECT_EQ(phyrf_rxspur_Standalone(&r), 1u);
    EXPECT_EQ(phyrf_rxspur_State()->allowance[1], 0xFFFFFFFFu);
    EXPECT_EQ(phyrf_rxspur_State()->retry[1], 0u);
    r = req(PHYRF_CAL_CTX_RETURN);
    EXPECT_EQ(phyrf_rxspur_Standalone(&r), 1u);
    r = req(PHYRF_CAL_CTX_RETURN, 8); /* another channel signature */
    EXPECT_EQ(phyrf_rxspur_Standalone(&r), 1u);
    EXPECT_EQ(g_cmds, (std::vector<uint8_t>{PHYRF_CAL_DOCAL, PHYRF_CAL_ENABLE, PHYRF_CAL_DOCAL}));
}

TEST_F(RxSpur, AFailedCalibrationClearsTheAllowanceAndMarksARetry)
{
    g_status = 0;
    phyrf_rxspur_req r = req(PHYRF_CAL_CTX_HOME);
    EXPECT_EQ(phyrf_rxspur_Standalone(&r), 0u);
    EXPECT_EQ(phyrf_rxspur_State()->allowance[1], 0u);
    EXPECT_EQ(phyrf_rxspur_State()->retry[1], 1u);
    g_status = 1;
    r = req(PHYRF_CAL_CTX_RETURN);
    phyrf_rxspur_Standalone(&r);
    EXPECT_EQ(g_cmds.back(), PHYRF_CAL_DOCAL) << "no allowance: calibrate again";
    EXPECT_EQ(phyrf_rxspur_ResetState(), 0u);
    EXPECT_EQ(phyrf_rxspur_State()->retry[1], 0u);
}

TEST_F(RxSpur, ScanAlwaysDisablesAndLeavesTheBookkeeping)
{
    phyrf_rxspur_req r = req(PHYRF_CAL_CTX_HOME);
    phyrf_rxspur_Standalone(&r);
    for (uint32_t status : {1u, 0u}) {
        g_status = status;
        r = req(PHYRF_CAL_CTX_SCAN, 9);
        r.force = 0;
        phyrf_rxspur_Standalone(&r);
        EXPECT_EQ(g_cmds.back(), PHYRF_CAL_DISABLE);
        EXPECT_EQ(phyrf_rxspur_State()->allowance[1], 0xFFFFFFFFu);
        EXPECT_EQ(phyrf_rxspur_State()->retry[1], 0u);
    }
}

TEST_F(RxSpur, ChannelsAndModesThatDecide)
{
    struct row {
        const char *why;
        uint8_t phy_mode, phy_id, ctx, force;
        uint16_t mhz;
        uint32_t flags;
        int cmd; /* -1: nothing runs */
    };
    /* The home channel has an allowance and the same signature: a return
     * enables only, unless the row says otherwise. */
    const row rows[] = {
        {"same home", 0, 0, PHYRF_CAL_CTX_RETURN, 0, 5180, 0, PHYRF_CAL_ENABLE},
        {"forced", 0, 0, PHYRF_CAL_CTX_RETURN, 1, 5180, 0, PHYRF_CAL_DOCAL},
        {"DFS channel asking", 0, 0, PHYRF_CAL_CTX_RETURN, 0, 5500, (1u << 8) | (1u << 5), PHYRF_CAL_DOCAL},
        {"DFS channel not asking", 0, 0, PHYRF_CAL_CTX_RETURN, 0, 5500, 1u << 8, PHYRF_CAL_ENABLE},
        {"2.4 GHz mode", 3, 0, PHYRF_CAL_CTX_RETURN, 0, 2412, 0, -1},
        {"another PHY", 0, 1, PHYRF_CAL_CTX_RETURN, 0, 5180, 0, -1},
    };
    for (const row &c : rows) {
        phyrf_rxspur_ResetState();
        phyrf_rxspur_req r = req(PHYRF_CAL_CTX_HOME);
        phyrf_rxspur_Standalone(&r);
        g_cmds.clear();
        r = req(c.ctx, 7, c.mhz, c.flags);
        r.phy_mode = c.phy_mode;
        r.phy_id = c.phy_id;
        r.force = c.force;
        EXPECT_EQ(phyrf_rxspur_Standalone(&r), 1u) << c.why;
        if (c.cmd < 0)
            EXPECT_TRUE(g_cmds.empty()) << c.why;
        else
            EXPECT_EQ(g_cmds, (std::vector<uint8_t>{(uint8_t)c.cmd})) << c.why;
    }
    EXPECT_EQ(phyrf_rxspur_Standalone(nullptr), 1u);
}

}  // namespace
