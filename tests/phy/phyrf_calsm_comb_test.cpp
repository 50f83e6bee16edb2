// The combined IQ/LO calibration: golden bytes of its input for the
// bandwidth codes 9, 4 and another, the scan's disable sequence, the DFS
// channels a cold boot skips, the enable-only return to the same home
// channel after a measurement and a scan, and the enable byte that leaves
// only the bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/log_records.h"

namespace {

struct op {
    uint8_t cmd, sel, chain;
    bool operator==(const op &o) const { return cmd == o.cmd && sel == o.sel && chain == o.chain; }
};
std::vector<op> g_ops;
uint32_t g_status = 1;
uint32_t comb_routine(void *, void *in, void *)
{
    const auto *b = static_cast<const uint8_t *>(in);
    g_ops.push_back({b[0], b[1], b[2]});
    return g_status;
}

TEST(CombInput, GoldenBytesByBandwidthCode)
{
    struct row {
        uint32_t hws_bw, band;
        uint8_t b56, mid, b72;
        uint8_t band_word;
    };
    for (const row &c : {row{9, 0, 210, 120, 210, 4}, row{4, 1, 90, 90, 150, 1}, row{2, 2, 78, 64, 128, 4}}) {
        uint8_t in[PHYRF_COMB_INPUT_BYTES];
        memset(in, 0xEE, sizeof in);
        phyrf_comb_BuildInput(in, 3, c.band, c.hws_bw);
        std::vector<uint8_t> want(PHYRF_COMB_INPUT_BYTES, 0);
        want[4] = 3;
        want[8] = c.band_word;
        want[16] = want[20] = 1;
        want[24] = want[28] = want[52] = 128;
        want[25] = want[29] = want[53] = 1;
        want[33] = 3, want[36] = 7, want[40] = 8, want[44] = 96, want[48] = 192;
        want[56] = c.b56;
        want[60] = want[64] = want[68] = want[76] = c.mid;
        want[72] = c.b72;
        want[169] = 1;
        EXPECT_EQ(std::vector<uint8_t>(in, in + sizeof in), want) << "hwsBw " << c.hws_bw;
    }
}

class CombCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        phyrf_comb_reset();
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        g_phyrf_comb_trx = {};
        g_ops.clear();
        g_status = 1;
        table_ = phyDevOpTable{};
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_COMB)] = comb_routine;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
        phyrf_reset_GetCurChanParams(phy_, &tx_, &rx_);
        phyrf_reset_SetChainMask(phy_, 3, 3);
        g_phyrf_calsm_chan = {5180, 5180, 0, 0, 0};
    }
    void TearDown() override
    {
        phyDevOpsSelect(nullptr);
        phyrf_reset_SetChainMask(phy_, tx_, rx_);
        phyrf_comb_reset();
        phyrf_calsm_adc_reset();
        platform_set_fw_mode(0);
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
    uint16_t tx_ = 0, rx_ = 0;
};

TEST_F(CombCal, ScanRunsTheDisableSequenceWhateverTheCalDbSays)
{
    g_phyrf_cal_context = PHYRF_CAL_CTX_SCAN;
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    EXPECT_EQ(g_ops,
              (std::vector<op>{{PHYRF_CAL_DISABLE, PHYRF_COMB_TXIQ, 0},
                               {PHYRF_CAL_DISABLE, PHYRF_COMB_RXIQ, 0},
                               {PHYRF_CAL_DISABLE, PHYRF_COMB_CL, 0},
                               {PHYRF_CAL_DISABLE, PHYRF_COMB_CL, 1}}));
}

TEST_F(CombCal, ADfsChannelIsSkippedOnlyInTheColdBootAtHome)
{
    struct row {
        uint8_t fw, ctx;
        uint16_t freq1;
        bool skipped;
    };
    for (const row &c :
         {row{5, 0, 5500, true}, row{5, 0, 5180, false}, row{0, 0, 5500, false}, row{5, 1, 5500, false}}) {
        phyrf_comb_reset();
        g_ops.clear();
        platform_set_fw_mode(c.fw);
        g_phyrf_cal_context = c.ctx;
        g_phyrf_calsm_chan.freq1 = c.freq1;
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
        EXPECT_EQ(log_records::of(mark, "skipping current cal on DFS channel%d in cold boot time\n").size(),
                  c.skipped ? 1u : 0u)
            << c.freq1;
        EXPECT_EQ(g_ops.empty(), c.skipped) << c.freq1 << " fw " << (int)c.fw << " ctx " << (int)c.ctx;
    }
    g_phyrf_comb_trx.sel1 = 39; /* 38 with bit 0 cleared */
    EXPECT_EQ(phyrf_comb_IsDfs(0, 5800), 1u);
    g_phyrf_comb_trx = {0, 0, 40};
    EXPECT_EQ(phyrf_comb_IsDfs(0, 5800), 1u);
    g_phyrf_comb_trx = {0, 0, 42};
    EXPECT_EQ(phyrf_comb_IsDfs(0, 5800), 0u);
    EXPECT_EQ(phyrf_comb_IsDfs(14, 5180), 1u) << "a 160 MHz mode";
}

TEST_F(CombCal, AMeasurementAScanAndAReturnHomeOnlyEnable)
{
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    EXPECT_EQ(g_ops, (std::vector<op>{{PHYRF_CAL_DOCAL, 0, 0}}));
    EXPECT_EQ(phyrf_comb_result_word(0), 0xFFFFFFFFu);
    g_phyrf_cal_context = PHYRF_CAL_CTX_SCAN;
    phyrf_calsm_CombStandalone(phy_, 5);
    g_ops.clear();
    g_phyrf_cal_context = PHYRF_CAL_CTX_RETURN;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    EXPECT_EQ(log_records::of(mark,
                              "::::return upon back to same home channel from scan or from previous home "
                              "channel wakeup: enable only\n")
                  .size(),
              1u);
    EXPECT_EQ(g_ops.size(), 6u);
    for (const op &o : g_ops)
        EXPECT_EQ(o.cmd, PHYRF_CAL_ENABLE);
}

TEST_F(CombCal, AFailedMeasurementDisablesAndLeavesNoResult)
{
    g_status = 0;
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 0u);
    EXPECT_EQ(g_ops.front().cmd, PHYRF_CAL_DOCAL);
    EXPECT_EQ(g_ops.back(), (op{PHYRF_CAL_DISABLE, PHYRF_COMB_CL, 0}));
    EXPECT_EQ(phyrf_comb_result_word(0), 0u);
    g_status = 1;
    g_ops.clear();
    g_phyrf_cal_context = PHYRF_CAL_CTX_RETURN;
    phyrf_calsm_CombStandalone(phy_, 5);
    EXPECT_EQ(g_ops.front().cmd, PHYRF_CAL_DOCAL) << "no enable-only after a failure";
}

TEST_F(CombCal, WithTheEnableByteAtZeroOnlyTheBookkeepingRuns)
{
    phyrf_comb_enable_set(0);
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    EXPECT_TRUE(g_ops.empty());
    EXPECT_EQ(phyrf_comb_result_word(0), 0u);
}

}  // namespace
