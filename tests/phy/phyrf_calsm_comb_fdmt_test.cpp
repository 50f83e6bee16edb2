// The combined calibration state machine over the build's FDMT routine:
// a measurement's save leaves in each chain's cal DB entries the words of
// the correction registers, each in its place and none past its array,
// and a restore from those entries writes the registers back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phydev.h"
#include "phy/phydev_testing.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/phycal_rig.h"
#include "tests/support/phyrf_caldb_lookup_double.h"

using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

constexpr uint32_t TXIQ = 0x2A6D28u, RXIQ = 0x2A73F0u, TXCL = 0x2A6C28u, TXDCOC = 0x2E5800u, RXMAP = 0x2A8470u;
constexpr uint32_t GAIN_MODES = 0x2901E0u;

/* The measurement itself is not under test: it reports success and leaves
 * the registers as the test laid them; every other command runs the
 * build's routine. */
uint32_t measured_routine(void *phy_in, void *in, void *out)
{
    if (static_cast<const uint8_t *>(in)[0] == PHYRF_CAL_DOCAL)
        return 1;
    return phydev_ops_build()->op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_COMB)](phy_in, in, out);
}

/* The correction registers of a chain, by offset. */
std::vector<uint32_t> correction_regs(uint32_t c)
{
    std::vector<uint32_t> r;
    for (uint32_t w = 0; w < 8 * 4; w++)
        r.push_back(TXIQ + c * 0x10000u + 4u * w);
    for (uint32_t w = 0; w < 32 * 4; w++)
        r.push_back(RXIQ + c * 0x10000u + 4u * w);
    for (uint32_t w = 0; w < 8; w++)
        r.push_back(TXCL + c * 0x10000u + 4u * w);
    for (uint32_t w = 0; w < 32; w++)
        r.push_back(TXDCOC + c * 0x8000u + 4u * w);
    for (uint32_t g = 0; g < 256; g++)
        r.push_back(RXMAP + c * 0x10000u + 8u * g);
    return r;
}

class CombFdmt : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        phyrf_comb_reset();
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        g_phyrf_comb_trx = {};
        saved_in_ = *phyDevGetGlobalInput();
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
        table_ = *phydev_ops_build();
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_COMB)] = measured_routine;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
        phyrf_reset_GetCurChanParams(phy_, &tx_, &rx_);
        phyrf_reset_SetChainMask(phy_, 3, 3);
        saved_chan_ = g_phyrf_calsm_chan;
        saved_ctx_ = g_phyrf_cal_context;
        g_phyrf_calsm_chan = {5180, 5180, 0, 1, 0};
        g_phyrf_cal_context = PHYRF_CAL_CTX_HOME;
        caldb_tempBinFile = area_;
        caldb_tempBinLen = sizeof area_;
    }
    void TearDown() override
    {
        phyDevOpsSelect(nullptr);
        phyrf_reset_SetChainMask(phy_, tx_, rx_);
        *phyDevGetGlobalInput() = saved_in_;
        g_phyrf_calsm_chan = saved_chan_;
        g_phyrf_cal_context = saved_ctx_;
        phyrf_comb_reset();
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        phycal_rig::fixture::TearDown();
    }
    phyDevOpTable table_{};
    phyInput saved_in_{};
    phyrf_calsm_chan saved_chan_{};
    uint32_t saved_ctx_ = 0;
    phyrf_phy_ctx *phy_ = nullptr;
    uint16_t tx_ = 0, rx_ = 0;
    uint8_t area_[64] = {};
};

TEST_F(CombFdmt, ASaveKeepsTheRegistersInTheirEntriesAndARestoreWritesThemBack)
{
    /* Distinct words in every correction register; a map entry holds a
     * row and an LNA code only, the fields a restore writes back. */
    std::vector<std::pair<uint32_t, uint32_t>> laid;
    for (uint32_t c = 0; c < 2; c++)
        for (const uint32_t off : correction_regs(c)) {
            const uint32_t g = (off - RXMAP - c * 0x10000u) / 8u;
            const bool map = off >= RXMAP + c * 0x10000u && off < RXMAP + c * 0x10000u + 8u * 256u;
            const uint32_t v = map ? ((g * 7u + c) & 0x1Fu) | (((g + c) & 3u) << 20) : 0xC0000000u | c << 24 | off;
            set_reg(off, v);
            laid.push_back({off, v});
        }
    /* The gain mode register: 32 rows for the restore. */
    set_reg(GAIN_MODES, 0x0000131Fu);

    phyrf_caldb_final_case_set(PHYRF_CAL_FC_NEED_CAL);
    ASSERT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);

    for (uint32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        const phyrf_caldb_comb_ptrs e = phyrf_caldb_comb_entries(c, 1);
        const uint32_t cb = c * 0x10000u;
        /* RX IQ: I words from the rows' first halves, Q from their second
         * halves, rows 0 to 32, the gain mode word in row 32's place;
         * nothing after them, no IQ-DPD words, the gain map at its place. */
        for (uint32_t k = 0; k < PHYRF_COMB_RXIQ_HALF; k++) {
            const uint32_t row = RXIQ + cb + 16u * (k / 2u) + 4u * (k % 2u);
            const uint32_t want_i = k < 64 ? reg(row) : k == 64 ? reg(GAIN_MODES) : k == 65 ? reg(row) : 0u;
            const uint32_t want_q = k < 66 ? reg(row + 8u) : 0u;
            ASSERT_EQ(e.rxiq[2 * k], want_i) << k;
            ASSERT_EQ(e.rxiq[2 * k + 1], want_q) << k;
        }
        for (uint32_t k = 0; k < 2 * PHYRF_COMB_DPD_HALF; k++)
            ASSERT_EQ(e.rxiq[2 * PHYRF_COMB_RXIQ_HALF + k], 0u) << k;
        uint32_t map_or = 0;
        for (uint32_t k = 0; k < PHYRF_COMB_GAIN_MAP; k++)
            map_or |= e.rxiq[2 * (PHYRF_COMB_RXIQ_HALF + PHYRF_COMB_DPD_HALF) + k];
        EXPECT_NE(map_or, 0u) << "the packed map";
        EXPECT_EQ(map_or & 0xC0000000u, 0u) << "no row word in the gain map";
        /* TX IQ: rows 0 to 7 and nothing after them. */
        for (uint32_t k = 0; k < PHYRF_COMB_TXIQ_HALF; k++) {
            const uint32_t row = TXIQ + cb + 16u * (k / 2u) + 4u * (k % 2u);
            ASSERT_EQ(e.txiq[2 * k], k < 16 ? reg(row) : 0u) << k;
            ASSERT_EQ(e.txiq[2 * k + 1], k < 16 ? reg(row + 8u) : 0u) << k;
        }
        /* TX LO: the DC words, then the carrier-leak words, then zeros. */
        for (uint32_t k = 0; k < PHYRF_COMB_TXLO_A; k++)
            ASSERT_EQ(e.txlo[k], reg(TXDCOC + c * 0x8000u + 4u * k)) << k;
        for (uint32_t k = 0; k < PHYRF_COMB_TXLO_B; k++)
            ASSERT_EQ(e.txlo[PHYRF_COMB_TXLO_A + k], k < 8 ? reg(TXCL + cb + 4u * k) : 0u) << k;
    }

    /* The registers cleared, a restore from the cal DB lays them again. */
    for (const auto &[off, v] : laid)
        set_reg(off, 0);
    set_reg(GAIN_MODES, 0);
    phyrf_comb_reset();
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    ASSERT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    EXPECT_EQ(reg(GAIN_MODES), 0x0000131Fu);
    for (const auto &[off, v] : laid)
        ASSERT_EQ(reg(off), v) << std::hex << off;
}

}  // namespace
