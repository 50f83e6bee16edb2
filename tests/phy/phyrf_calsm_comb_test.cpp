// The combined IQ/LO calibration: golden bytes of its input for the
// bandwidth codes 9, 4 and another, the scan's disable sequence, the DFS
// channels a cold boot skips, the enable-only return to the same home
// channel after a measurement and a scan, and the enable byte that leaves
// only the bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/log_records.h"
#include "tests/support/phyrf_caldb_lookup_double.h"

namespace {

struct op {
    uint8_t cmd, sel, chain;
    bool operator==(const op &o) const { return cmd == o.cmd && sel == o.sel && chain == o.chain; }
};
std::vector<op> g_ops;
uint32_t g_status = 1;

/* What a save of correction sel on chain c writes into the array of
 * record slot n (its byte offset / 4), word k. */
uint32_t saved_word(uint32_t sel, uint32_t c, uint32_t n, uint32_t k) { return sel << 24 | c << 20 | n << 12 | k; }

/* The slots of the save record as the routine reads them, with the words
 * it writes there and the input position a restore reads the same array
 * from. */
constexpr uint32_t kDc = 0, kMap = 1, kCl = 2, kLo = 4, kHi = 5;
struct slot {
    uint32_t sel, n, words, in_pos;
};
constexpr slot kSlots[] = {{PHYRF_COMB_CL, kDc, 32, 112},
                           {PHYRF_COMB_RXIQ, kMap, 64, 120},
                           {PHYRF_COMB_CL, kCl, 8, 116},
                           {PHYRF_COMB_RXIQ, kLo, 66, 140},
                           {PHYRF_COMB_RXIQ, kHi, 66, 144},
                           {PHYRF_COMB_TXIQ, kLo, 16, 140},
                           {PHYRF_COMB_TXIQ, kHi, 16, 144}};

/* What a restore read, by correction and chain: the words of each slot,
 * and whether an input position of another correction named an array. */
struct restored {
    op o;
    std::vector<std::vector<uint32_t>> words; /* by kSlots index */
    bool stray;
};
std::vector<restored> g_restored;

uint32_t *arr(uint32_t w) { return reinterpret_cast<uint32_t *>((uintptr_t)w); }

/* The routine as the build's combined calibration reads its records: a
 * save writes a pattern of its correction and chain into the arrays the
 * save record's slots name, a restore reads the arrays the input names. */
uint32_t comb_routine(void *, void *in, void *out)
{
    const auto *b = static_cast<const uint8_t *>(in);
    g_ops.push_back({b[0], b[1], b[2]});
    uint32_t rec[6];
    memcpy(rec, out, sizeof rec);
    if (b[0] == PHYRF_CAL_SAVE)
        for (const slot &s : kSlots)
            if (s.sel == b[1] && rec[s.n] != 0)
                for (uint32_t k = 0; k < s.words; k++)
                    arr(rec[s.n])[k] = saved_word(b[1], b[2], s.n, k);
    if (b[0] == PHYRF_CAL_RESTORE) {
        restored r{{b[0], b[1], b[2]}, std::vector<std::vector<uint32_t>>(std::size(kSlots)), false};
        for (size_t i = 0; i < std::size(kSlots); i++) {
            uint32_t w = 0;
            memcpy(&w, b + kSlots[i].in_pos, 4);
            if (kSlots[i].sel == b[1] && w != 0)
                r.words[i].assign(arr(w), arr(w) + kSlots[i].words);
            else if (w != 0 && kSlots[i].in_pos != 140 && kSlots[i].in_pos != 144)
                r.stray = true;
        }
        g_restored.push_back(r);
    }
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
        g_restored.clear();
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
        caldb_tempBinFile = nullptr; /* the area dies with the fixture */
        caldb_tempBinLen = 0;
    }
    void caldb_on()
    {
        caldb_tempBinFile = area_;
        caldb_tempBinLen = sizeof area_;
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
    uint16_t tx_ = 0, rx_ = 0;
    uint8_t area_[64] = {};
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

TEST_F(CombCal, AMeasurementSavesEachCorrectionInterleavedAndARestoreAppliesItBack)
{
    caldb_on();
    struct row {
        uint16_t mhz;
        uint32_t idx;
    };
    for (const row &c : {row{5180, 1}, row{2437, 0}}) {
        SCOPED_TRACE(c.mhz);
        phyrf_comb_reset();
        phyrf_caldb_test_reset();
        caldb_on();
        phyrf_caldb_final_case_set(PHYRF_CAL_FC_NEED_CAL);
        g_phyrf_calsm_chan = {c.mhz, c.mhz, 0, (uint8_t)c.idx, 0};
        g_ops.clear();
        EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
        EXPECT_EQ(g_ops,
                  (std::vector<op>{{PHYRF_CAL_DOCAL, 0, 0},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_RXIQ, 0},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_RXIQ, 1},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_TXIQ, 0},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_TXIQ, 1},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_CL, 0},
                                   {PHYRF_CAL_SAVE, PHYRF_COMB_CL, 1}}));
        /* Each array holds what the routine saved into its slot and
         * nothing past the words the routine writes. */
        for (uint32_t ch = 0; ch < 2; ch++) {
            const phyrf_caldb_comb_ptrs e = phyrf_caldb_comb_entries(ch, c.idx);
            for (uint32_t k = 0; k < PHYRF_COMB_RXIQ_HALF; k++) {
                ASSERT_EQ(e.rxiq[2 * k], k < 66 ? saved_word(PHYRF_COMB_RXIQ, ch, kLo, k) : 0u) << k;
                ASSERT_EQ(e.rxiq[2 * k + 1], k < 66 ? saved_word(PHYRF_COMB_RXIQ, ch, kHi, k) : 0u) << k;
            }
            for (uint32_t k = 0; k < 2 * PHYRF_COMB_DPD_HALF; k++)
                ASSERT_EQ(e.rxiq[192 + k], 0u) << "no IQ-DPD words come from the routine " << k;
            uint32_t gain0;
            memcpy(&gain0, reinterpret_cast<const uint8_t *>(e.rxiq) + 1024, 4);
            EXPECT_EQ(gain0, saved_word(PHYRF_COMB_RXIQ, ch, kMap, 0)) << "the gain map at byte 1024";
            EXPECT_EQ(e.rxiq[256 + 63], saved_word(PHYRF_COMB_RXIQ, ch, kMap, 63));
            for (uint32_t k = 0; k < PHYRF_COMB_TXIQ_HALF; k++) {
                ASSERT_EQ(e.txiq[2 * k], k < 16 ? saved_word(PHYRF_COMB_TXIQ, ch, kLo, k) : 0u) << k;
                ASSERT_EQ(e.txiq[2 * k + 1], k < 16 ? saved_word(PHYRF_COMB_TXIQ, ch, kHi, k) : 0u) << k;
            }
            EXPECT_EQ(e.txlo[31], saved_word(PHYRF_COMB_CL, ch, kDc, 31));
            EXPECT_EQ(e.txlo[32], saved_word(PHYRF_COMB_CL, ch, kCl, 0)) << "B follows A's 32 words";
            EXPECT_EQ(e.txlo[39], saved_word(PHYRF_COMB_CL, ch, kCl, 7));
            EXPECT_EQ(e.txlo[40], 0u);
            /* The other table index stays as it was. */
            EXPECT_EQ(phyrf_caldb_comb_entries(ch, c.idx ^ 1).rxiq[0], 0u);
        }

        /* A later start restores from the cal DB: the restore splits each
         * entry back and names its arrays in the input for the routine. */
        phyrf_comb_reset();
        g_ops.clear();
        g_restored.clear();
        phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
        EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
        ASSERT_EQ(g_restored.size(), 6u);
        for (const restored &r : g_restored) {
            EXPECT_FALSE(r.stray) << "sel " << (int)r.o.sel;
            for (size_t i = 0; i < std::size(kSlots); i++) {
                if (kSlots[i].sel != r.o.sel)
                    continue;
                ASSERT_EQ(r.words[i].size(), kSlots[i].words) << "sel " << (int)r.o.sel << " slot " << i;
                for (uint32_t k = 0; k < kSlots[i].words; k++)
                    ASSERT_EQ(r.words[i][k], saved_word(r.o.sel, r.o.chain, kSlots[i].n, k)) << i << " " << k;
            }
        }
        /* After the six restores the enable sequence. */
        ASSERT_EQ(g_ops.size(), 12u);
        for (size_t i = 6; i < g_ops.size(); i++)
            EXPECT_EQ(g_ops[i].cmd, PHYRF_CAL_ENABLE);
        EXPECT_EQ(phyrf_comb_result_word(c.idx), 0xFFFFFFFFu);
    }
}

TEST_F(CombCal, MissingEntriesEndTheirCorrectionsLoopAndWarmUpsAreNotValid)
{
    caldb_on();
    phyrf_caldb_entries_hide(1);
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
    for (const char *t : {"cannot update rxiq table in caldb for chainIdx = %d!\n",
                          "cannot update txiq table in caldb for chainIdx = %d!\n"})
        EXPECT_EQ(log_records::of(mark, t).size(), 1u) << t;
    EXPECT_EQ(log_records::of(mark, "cannot update txlo table in caldb for chainIdx = %d!\n").size(), 2u);
    EXPECT_TRUE(g_restored.empty());
    EXPECT_EQ(g_ops.size(), 6u) << "only the enable sequence";

    /* A measurement on a warm-up channel saves, but reports its three
     * corrections not valid for a fast channel switch; another channel
     * reports them valid. */
    phyrf_caldb_entries_hide(0);
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_NEED_CAL);
    for (const uint16_t f : {uint16_t{5160}, uint16_t{5180}}) {
        phyrf_comb_reset();
        g_phyrf_calsm_chan = {f, f, 0, 0, 0};
        const size_t before = phyrf_caldb_fcs_valids().size();
        EXPECT_EQ(phyrf_calsm_CombStandalone(phy_, 5), 1u);
        const std::vector<uint8_t> got(phyrf_caldb_fcs_valids().begin() + (long)before, phyrf_caldb_fcs_valids().end());
        EXPECT_EQ(got, std::vector<uint8_t>(3, f == 5160 ? 0 : 1)) << f;
    }
}

}  // namespace
