// The ADC and DAC calibration state machines against a chip layer whose
// calibration routines record each command and chain and, on a save,
// write the chain's values into the save buffer: the modes and PHYs that
// skip, measuring without the cal DB, the force byte and context 4, the
// save layout into the cal DB entry, the restore, the validity of warm-up
// channels and the DAC's band latch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_delay.h"
#include "tests/support/log_records.h"
#include "tests/support/phyrf_caldb_lookup_double.h"

namespace {

// Drives the ADC and DAC state machines through a device table whose calibration slots point at
// recording routines. A test typically picks the cal DB's final case, the channel and the context,
// runs a member and compares the recorded commands, entries or counters with what it expects. The
// routines log into file-level vectors and return g_status, which SetUp puts back together with
// the state machine's state. Later tests add a hold entry or slow routines to the same table, and
// the last one checks the log for mismatched register bases.
struct call {
    uint32_t kind;
    uint8_t cmd;
    uint8_t rx_mask;
};
std::vector<call> g_calls;
uint32_t g_status = 1;
std::vector<uint8_t> g_restored; /* the save buffer's bytes at each restore */

// Gives each array, chain and index its own value, so a swapped copy shows: array 3, chain 1,
// index 2 is 0x4000 + 0x100 + 2 = 0x4102.
uint16_t adc_value(uint32_t a, uint32_t c, uint32_t j) { return (uint16_t)(0x1000 * (a + 1) + 0x100 * c + j); }

// Reads the command from byte 0 of the input and the save buffer's address from the 32-bit word at
// byte 4. The buffer must therefore lie at an address that fits 32 bits.
uint32_t routine(uint32_t kind, void *phy_in, void *in)
{
    const auto *pi = static_cast<const phyInput *>(phy_in);
    const uint8_t cmd = static_cast<const uint8_t *>(in)[0];
    uint32_t data;
    memcpy(&data, static_cast<const uint8_t *>(in) + 4, 4);
    g_calls.push_back({kind, cmd, pi->rxChMask});
    auto *buf = reinterpret_cast<uint8_t *>((uintptr_t)data);
    // Mask 2 means chain 1 and any other mask chain 0. A measurement may carry both chains' bits,
    // but c is used only on a save.
    const uint32_t c = pi->rxChMask == 2 ? 1 : 0;
    if (cmd == PHYRF_CAL_SAVE && kind == PHYRF_CAL_KIND_ADC)
        for (uint32_t a = 0; a < 4; a++)
            for (uint32_t j = 0; j < 4; j++) {
                const uint16_t v = adc_value(a, c, j);
                // 16 bytes per array, 8 per chain within it and 2 per value: array 3, chain 1,
                // index 2 lands at 48 + 8 + 4 = byte 60.
                memcpy(buf + a * 16 + c * 8 + j * 2, &v, 2);
            }
    if (cmd == PHYRF_CAL_SAVE && kind == PHYRF_CAL_KIND_DAC)
        memset(buf, 0x40 + (int)c, PHYRF_DAC_CHAIN_BYTES);
    // The copy is taken during the call and replaces the one before, so after a two-chain restore
    // it shows what the last call saw.
    if (cmd == PHYRF_CAL_RESTORE)
        g_restored.assign(buf, buf + (kind == PHYRF_CAL_KIND_ADC ? PHYRF_ADC_SAVE_BYTES : PHYRF_DAC_CHAIN_BYTES));
    // The call is already recorded here, so tests can count failing calls too.
    return g_status;
}
uint32_t adc_routine(void *a0, void *a1, void *) { return routine(PHYRF_CAL_KIND_ADC, a0, a1); }
uint32_t dac_routine(void *a0, void *a1, void *) { return routine(PHYRF_CAL_KIND_DAC, a0, a1); }

class CalSmAdcDac : public ::testing::Test {
protected:
    void SetUp() override
    {
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        g_calls.clear();
        g_restored.clear();
        g_status = 1;
        table_ = phyDevOpTable{};
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_ADC)] = adc_routine;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_DAC)] = dac_routine;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
        // The masks are read before both chains are switched on, so that TearDown can put them
        // back.
        phyrf_reset_GetCurChanParams(phy_, &tx_, &rx_);
        phyrf_reset_SetChainMask(phy_, 3, 3);
        g_phyrf_calsm_chan = {5180, 5180, 0, 0, 0};
    }
    void TearDown() override
    {
        // The selected table is a member of the fixture, so it is deselected before the fixture
        // goes away.
        phyDevOpsSelect(nullptr);
        phyrf_reset_SetChainMask(phy_, tx_, rx_);
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
    }
    // Tests call this again in mid-test to change the final case; the area and its length stay the
    // same.
    void caldb_on(uint32_t fc)
    {
        caldb_tempBinFile = area_;
        caldb_tempBinLen = sizeof area_;
        phyrf_caldb_final_case_set(fc);
    }
    std::vector<uint8_t> cmds() const
    {
        std::vector<uint8_t> v;
        for (const call &c : g_calls)
            v.push_back(c.cmd);
        return v;
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
    uint16_t tx_ = 0, rx_ = 0;
    uint8_t area_[64] = {};
};

using fn = uint32_t (*)(phyrf_phy_ctx *, uint32_t);
const fn kMembers[] = {phyrf_calsm_AdcStandalone, phyrf_calsm_DacStandalone};

TEST_F(CalSmAdcDac, OutsideTheFiveAndSixGigahertzModesNothingRuns)
{
    for (fn f : kMembers) {
        g_phyrf_calsm_chan.phy_mode = 3; /* a 2.4 GHz mode */
        EXPECT_EQ(f(phy_, 0), 1u);
        // The mode goes back to 0 so that the null context alone is what the next call tries.
        g_phyrf_calsm_chan.phy_mode = 0;
        EXPECT_EQ(f(nullptr, 0), 1u);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CalSmAdcDac, WithoutTheCalDbBothAlwaysMeasureAndNeverSaveOrRestore)
{
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE); /* not asked: no cal DB */
    for (fn f : kMembers) {
        g_calls.clear();
        phyrf_calsm_adc_reset();
        g_phyrf_calsm_chan = {5180, 5180, 0, 0, 0};
        EXPECT_EQ(f(phy_, 0), 1u);
        // One command although both chains are on: a measurement covers them in a single call,
        // while saves and restores go chain by chain.
        EXPECT_EQ(cmds(), (std::vector<uint8_t>{PHYRF_CAL_DOCAL}));
    }
}

TEST_F(CalSmAdcDac, TheForceByteAndContextFourTurnARestoreIntoAMeasurement)
{
    struct row {
        uint32_t fc;
        uint8_t force, ctx;
        uint8_t first;
    };
    // Final cases 0 and 3 restore when force and context are 0. Force 1 turns case 0 into a
    // measurement, and context 4 does the same to case 3. Cases 5 and 2 show a disable and a plain
    // measurement.
    for (const row &c : {row{0, 0, 0, PHYRF_CAL_RESTORE},
                         row{3, 0, 0, PHYRF_CAL_RESTORE},
                         row{0, 1, 0, PHYRF_CAL_DOCAL},
                         row{3, 0, 4, PHYRF_CAL_DOCAL},
                         row{5, 0, 0, PHYRF_CAL_DISABLE},
                         row{2, 0, 0, PHYRF_CAL_DOCAL}}) {
        g_calls.clear();
        caldb_on(c.fc);
        g_phyrf_calsm_chan.force = c.force;
        g_phyrf_cal_context = c.ctx;
        phyrf_calsm_AdcStandalone(phy_, 0);
        ASSERT_FALSE(g_calls.empty());
        // Only the first command is compared, because the number and kind of those after it depend
        // on the case.
        EXPECT_EQ(g_calls[0].cmd, c.first) << "fc " << c.fc << " force " << (int)c.force << " ctx " << (int)c.ctx;
    }
}

TEST_F(CalSmAdcDac, AnAdcSaveCopiesEachChainsFourArraysIntoItsEntry)
{
    caldb_on(PHYRF_CAL_FC_NEED_CAL);
    EXPECT_EQ(phyrf_calsm_AdcStandalone(phy_, 0), 1u);
    // An ASSERT, since the next lines index the second and third calls.
    ASSERT_EQ(cmds(), (std::vector<uint8_t>{PHYRF_CAL_DOCAL, PHYRF_CAL_SAVE, PHYRF_CAL_SAVE}));
    EXPECT_EQ(g_calls[1].rx_mask, 1u);
    EXPECT_EQ(g_calls[2].rx_mask, 2u);
    for (uint32_t c = 0; c < 2; c++)
        for (uint32_t a = 0; a < 4; a++)
            for (uint32_t j = 0; j < 4; j++)
                EXPECT_EQ(getTablePtrAdc(phy_, c)[a * 4 + j], adc_value(a, c, j)) << c << a << j;
    /* The restore hands the entries back through the save buffer. */
    g_calls.clear();
    caldb_on(PHYRF_CAL_FC_RESTORE);
    // With the buffer cleared, the values seen at the restore can only have come from the entries.
    memset(phyrf_calsm_AdcSaveBuf(), 0, PHYRF_ADC_SAVE_BYTES);
    EXPECT_EQ(phyrf_calsm_AdcStandalone(phy_, 0), 1u);
    EXPECT_EQ(cmds(), (std::vector<uint8_t>{PHYRF_CAL_RESTORE, PHYRF_CAL_RESTORE}));
    uint16_t v;
    // Byte 60 again, in the copy from the last restore, which is chain 1's.
    memcpy(&v, &g_restored[3 * 16 + 1 * 8 + 2 * 2], 2);
    EXPECT_EQ(v, adc_value(3, 1, 2));
    /* A missing entry makes the run fail; the other chain still goes on. */
    g_calls.clear();
    caldb_on(PHYRF_CAL_FC_NEED_CAL);
    phyrf_caldb_entries_hide(1);
    EXPECT_EQ(phyrf_calsm_AdcStandalone(phy_, 0), 0u);
    // The measurement plus one save per chain.
    EXPECT_EQ(cmds().size(), 3u);
}

TEST_F(CalSmAdcDac, WarmUpChannelsAreReportedNotValidAtHome)
{
    struct row {
        uint16_t freq1;
        uint8_t ctx;
        uint8_t valid;
    };
    // 5509 is reported not valid in context 0 but valid in context 1, and 5180 is valid in context
    // 0. The run itself returns 1 in all three rows, so a warm-up channel changes the report and
    // not the result.
    for (const row &c : {row{5509, 0, 0}, row{5180, 0, 1}, row{5509, 1, 1}}) {
        caldb_on(PHYRF_CAL_FC_NEED_CAL);
        g_phyrf_calsm_chan.freq1 = c.freq1;
        g_phyrf_cal_context = c.ctx;
        const size_t before = phyrf_caldb_fcs_valids().size();
        EXPECT_EQ(phyrf_calsm_AdcStandalone(phy_, 0), 1u);
        // One report per run, not one per chain.
        ASSERT_EQ(phyrf_caldb_fcs_valids().size(), before + 1);
        EXPECT_EQ(phyrf_caldb_fcs_valids().back(), c.valid) << c.freq1 << " ctx " << (int)c.ctx;
    }
}

TEST_F(CalSmAdcDac, ASecondDacRunOnTheSameBandReturnsAtOnceUntilTheBandChanges)
{
    caldb_on(PHYRF_CAL_FC_NEED_CAL);
    EXPECT_EQ(phyrf_calsm_DacStandalone(phy_, 1), 1u);
    // Index 63 is the last byte of the entry, so a short copy would show; 0x41 is the routine's
    // 0x40 plus chain 1.
    EXPECT_EQ(getTablePtrDac(phy_, 1)[63], 0x41u) << "chain 1's 64 bytes are in its entry";
    const size_t n = g_calls.size();
    EXPECT_EQ(phyrf_calsm_DacStandalone(phy_, 1), 1u);
    EXPECT_EQ(g_calls.size(), n) << "the latch answers";
    g_phyrf_calsm_chan.mhz = 6135; /* another band code */
    EXPECT_EQ(phyrf_calsm_DacStandalone(phy_, 1), 1u);
    EXPECT_GT(g_calls.size(), n);
    /* A failed run leaves the latch open. */
    g_status = 0;
    // Moving back from 6135 to 5180 gets past the latch of the last good run, so the failing run
    // does reach the routine. The run after it stays on the same band and must call the routine
    // again.
    g_phyrf_calsm_chan.mhz = 5180;
    phyrf_calsm_DacStandalone(phy_, 1);
    const size_t m = g_calls.size();
    phyrf_calsm_DacStandalone(phy_, 1);
    EXPECT_GT(g_calls.size(), m);
}

std::vector<uint32_t> g_holds;
uint32_t hold(void *, void *flag, void *)
{
    g_holds.push_back(*static_cast<const uint32_t *>(flag));
    return 0;
}

TEST_F(CalSmAdcDac, AFastSwitchRestoreIsCountedAndEveryRunButAMeasurementReleasesTheHold)
{
    // SetUp clears the table for each test, so the hold entry is present in this test only.
    table_.op[PHYRF_CALSM_HOLD_ENTRY] = hold;
    g_phyrf_cal_context = 1;
    struct row {
        uint32_t fc;
        uint32_t status;
        bool hidden; /* no cal DB entry: the restore fails */
        uint32_t fcs, fcs_failed;
        bool holds;
    };
    // RESTORE_HW counts one fast switch, and a hidden entry adds a failed one beside it, not
    // instead of it. RESTORE and FORCE_DISABLE hold without counting, and NEED_CAL does neither.
    const row rows[] = {
        {PHYRF_CAL_FC_RESTORE_HW, 1, false, 1, 0, true},
        {PHYRF_CAL_FC_RESTORE_HW, 1, true, 1, 1, true},
        {PHYRF_CAL_FC_RESTORE, 1, false, 0, 0, true},
        {PHYRF_CAL_FC_FORCE_DISABLE, 1, false, 0, 0, true},
        {PHYRF_CAL_FC_NEED_CAL, 1, false, 0, 0, false},
    };
    for (const fn member : kMembers)
        for (const row &c : rows) {
            SCOPED_TRACE(testing::Message() << "fc " << c.fc << " hidden " << c.hidden);
            // The rows share one band, so each starts from reset state and not from what the
            // previous run left.
            phyrf_calsm_adc_reset();
            g_phyrf_calsm_chan = {5180, 5180, 0, 0, 0};
            g_phyrf_cal_context = 1;
            caldb_on(c.fc);
            phyrf_caldb_entries_hide(c.hidden ? 1 : 0);
            g_status = c.status;
            g_holds.clear();
            // The type is both the member's argument and the index of its counters: 0 for ADC, 1
            // for DAC.
            const uint32_t type = member == phyrf_calsm_AdcStandalone ? 0 : 1;
            phyrf_cal_stats_ResetCounters(0);
            member(phy_, type);
            const uint32_t *ctr = phyrf_cal_stats_get(0)->ctr.cnt[1][type];
            EXPECT_EQ(ctr[PHYRF_CAL_STATS_FCS], c.fcs);
            EXPECT_EQ(ctr[PHYRF_CAL_STATS_FCS_FAILED], c.fcs_failed);
            // The flag must go to 1 and then to 0 exactly once, even when the restore fails.
            EXPECT_EQ(g_holds, (c.holds ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{}));
        }
    /* Without the cal DB nothing holds. */
    phyrf_calsm_adc_reset();
    phyrf_caldb_test_reset();
    // This case held in the rows above, so the absent cal DB is what makes the difference.
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    g_holds.clear();
    phyrf_calsm_AdcStandalone(phy_, 0);
    EXPECT_TRUE(g_holds.empty());
}

/* A chip layer whose every calibration takes 300 us to measure and 200 us
 * per chain to save. */
uint32_t slow_routine(void *, void *in, void *)
{
    // Nothing is written to the save buffer; the test using this looks at times alone.
    cmnos_delay_us(static_cast<const uint8_t *>(in)[0] == PHYRF_CAL_SAVE ? 200 : 300);
    return 1;
}

TEST_F(CalSmAdcDac, EachMemberTimesItsMeasurementAndItsSaveInItsWords)
{
    for (uint32_t kind : {PHYRF_CAL_KIND_ADC, PHYRF_CAL_KIND_DAC, PHYRF_CAL_KIND_COMB, PHYRF_CAL_KIND_RXDCO})
        table_.op[PHYDEV_SLOT_CAL(kind)] = slow_routine;
    caldb_on(PHYRF_CAL_FC_NEED_CAL);
    rf_RxdcoGlobalVar_Initial();
    phyrf_comb_reset();
    // The input record is shared by the whole process. The checks below are EXPECTs, which do not
    // leave the test, so the record is put back even when one fails.
    const phyInput saved = *phyDevGetGlobalInput();
    phyDevGetGlobalInput()->phyId = 0;
    struct row {
        const char *name;
        uint32_t (*run)(phyrf_phy_ctx *);
        // Indices into the timing words. Each member has a neighbouring pair, such as 2 and 3 for
        // ADC, so a time stored under another member's index fails its row.
        uint32_t meas, save;
    };
    const row rows[] = {
        {"ADC", [](phyrf_phy_ctx *p) { return phyrf_calsm_AdcStandalone(p, 0); }, 2, 3},
        {"DAC", [](phyrf_phy_ctx *p) { return phyrf_calsm_DacStandalone(p, 1); }, 4, 5},
        {"combined", [](phyrf_phy_ctx *p) { return phyrf_calsm_CombStandalone(p, 5); }, 6, 7},
        {"RX DC offset", [](phyrf_phy_ctx *p) { return phyrf_calsm_RxDcoStandalone(p, PHYRF_CAL_DOCAL, 0); }, 0, 1},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(phy_), 1u);
        EXPECT_GE(phyrf_calsm_Timing()[c.meas], 300u);
        // The ceiling, 100600 us, leaves room for a slow host and still rejects a word far out of
        // scale.
        EXPECT_LT(phyrf_calsm_Timing()[c.meas], 2 * 300u + 100000u);
        EXPECT_GE(phyrf_calsm_Timing()[c.save], 2 * 200u) << "two chains saved";
    }
    *phyDevGetGlobalInput() = saved;
    rf_RxdcoGlobalVar_Initial();
    phyrf_comb_reset();
}

TEST_F(CalSmAdcDac, AnInputRecordOfOtherRegisterBasesThanTheHandlesIsLogged)
{
    const phyInput saved = *phyDevGetGlobalInput();
    struct row {
        uint32_t base, ext;
        size_t logs;
    };
    // Equal bases log nothing; a difference of 4 in either one alone logs one record.
    for (const row &c : {row{phy_->regs, phy_->phyBaseExt, 0},
                         row{phy_->regs + 4, phy_->phyBaseExt, 1},
                         row{phy_->regs, phy_->phyBaseExt + 4, 1}}) {
        memcpy(phyDevGetGlobalInput()->phyBase, &c.base, 4);
        memcpy(phyDevGetGlobalInput()->phyBaseExt, &c.ext, 4);
        // Counting starts at this mark, so records from earlier rows stay out.
        const uint32_t mark = log_records::mark();
        (void)phyrf_calsm_PhyInput(phy_);
        EXPECT_EQ(
            log_records::of(mark, "pHandle: phyBase 0x%x, phyBaseExt 0x%x - phyInput: phyBase 0x%x, phyBaseExt 0x%x")
                .size(),
            c.logs)
            << c.base << " " << c.ext;
    }
    *phyDevGetGlobalInput() = saved;
}

}  // namespace
