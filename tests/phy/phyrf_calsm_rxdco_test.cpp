// The RX DC offset calibration's cal DB form and decision: golden words of
// the packed form, a round trip of every 9-bit value and flag over a
// chain's 256 entries, the bits wider values lose, and the final cases and
// home-channel skip the state machine acts on; the state machine itself
// against a chip layer whose RX DC offset routine writes a pattern per
// chain on a save and keeps what a restore hands it: each chain's table
// packed into its cal DB entry and given back by a restore, the channel
// that always recalibrates, the skip on a return home after a success and
// the recalibration after a failure, and a missing entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_caldb_testing.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "tests/support/log_records.h"
#include "tests/support/phyrf_caldb_lookup_double.h"

namespace {

// The unpacked form of one chain's table. Every entry starts at zero, so a default object also
// serves as the expected content of an untouched cal DB entry.
struct chain_table {
    std::vector<uint16_t> i = std::vector<uint16_t>(PHYRF_RXDCO_ENTRIES);
    std::vector<uint16_t> q = std::vector<uint16_t>(PHYRF_RXDCO_ENTRIES);
    std::vector<uint8_t> flags = std::vector<uint8_t>(PHYRF_RXDCO_ENTRIES);
};

// The words start as 0xEEEE so that one the packer fails to write shows up in a comparison. An
// entry takes 20 bits (9 for I, 9 for Q, 2 flags), so 256 entries fill 5120 / 16 = 320 words.
std::vector<uint16_t> pack(const chain_table &t)
{
    std::vector<uint16_t> w(PHYRF_RXDCO_CALDB_WORDS, 0xEEEE);
    phyrf_rxdco_PackLut(t.i.data(), t.q.data(), t.flags.data(), w.data());
    return w;
}

// Reads a full packed entry, so w must hold PHYRF_RXDCO_CALDB_WORDS words.
chain_table unpack(const std::vector<uint16_t> &w)
{
    chain_table t;
    phyrf_rxdco_UnpackLut(w.data(), t.i.data(), t.q.data(), t.flags.data());
    return t;
}

// The flags are not next to each other: an entry is I, flag bit 0, Q, flag bit 1. For entry 0 the
// low half is 0x155 | 0x200 = 0x355 and the high half 0x0AA | 0x200 = 0x2AA. 0x2AA << 10 | 0x355
// is 0xAAB55, which splits into the words 0xAB55 and 0x000A.
TEST(RxdcoPack, FieldsLieLeastSignificantBitFirst)
{
    chain_table t;
    t.i[0] = 0x155;
    t.q[0] = 0x0AA;
    t.flags[0] = 3;
    t.q[255] = 0x1FF;
    t.flags[255] = 2;
    const std::vector<uint16_t> w = pack(t);
    EXPECT_EQ(w[0], 0xAB55u);
    EXPECT_EQ(w[1], 0x000Au);
    EXPECT_EQ(w[318], 0x0000u);
    // Entry 255 starts at bit 5100, which is bit 12 of word 318. Its Q therefore lies in bits 6 to
    // 14 of word 319 (0x7FC0) and its upper flag in bit 15, together 0xFFC0.
    EXPECT_EQ(w[319], 0xFFC0u);
    // Entries 1 to 254 are zero, so these words must be written as zero. This catches both a field
    // that spills over and a word left at the fill value.
    for (uint32_t k = 2; k < 318; k++)
        ASSERT_EQ(w[k], 0u) << k;
}

// Packs and unpacks full tables and compares them with the inputs masked to 9 and 2 bits. Entries
// straddle word boundaries at changing offsets, so all 256 are checked, not just a few.
TEST(RxdcoPack, UnpackGivesBackEveryValueAndFlagAndWiderValuesLoseTheirUpperBits)
{
    struct row {
        const char *what;
        uint16_t (*i)(uint32_t);
        uint16_t (*q)(uint32_t);
        uint32_t keep;
    };
    for (const row &c : {row{"9-bit values",
                             [](uint32_t e) { return (uint16_t)((e * 37 + 5) & 0x1FF); },
                             [](uint32_t e) { return (uint16_t)((511 - e * 3) & 0x1FF); },
                             0x1FF},
                         row{"16-bit values",
                             [](uint32_t e) { return (uint16_t)(0xFE00 | e); },
                             [](uint32_t e) { return (uint16_t)(e * 0x0101u); },
                             0x1FF}}) {
        chain_table t;
        for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
            t.i[e] = c.i(e);
            t.q[e] = c.q(e);
            // Entry 5, for example, has flags 1 | 0xFC = 0xFD and must come back as 1. Without the
            // mask in the packer the extra bits would run into the neighbouring fields.
            t.flags[e] = (uint8_t)(e % 4 | (e & 4 ? 0xFC : 0)); /* bits above 1 are not kept */
        }
        const chain_table back = unpack(pack(t));
        for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
            ASSERT_EQ(back.i[e], t.i[e] & c.keep) << c.what << " entry " << e;
            ASSERT_EQ(back.q[e], t.q[e] & c.keep) << c.what << " entry " << e;
            ASSERT_EQ(back.flags[e], t.flags[e] & 3u) << c.what << " entry " << e;
        }
    }
}

TEST(RxdcoDecide, FinalCaseFromTheCalDbForceRetryAndTheAlwaysCalibratedChannel)
{
    struct row {
        phyrf_rxdco_decide_in in;
        uint32_t want;
    };
    // The fields are the cal DB's case, force, context, retry, cal DB in use and frequency.
    // Neighbouring rows mostly differ in one field: no cal DB or a force turns a restore into a
    // calibration, and a retry does so only on a return home. 2447 MHz overrides even the disable
    // case, while 2442 MHz leaves it alone.
    const row rows[] = {
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 1, 5180}, PHYRF_CAL_FC_RESTORE},
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 0, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE, 1, PHYRF_CAL_CTX_HOME, 0, 1, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_RETURN, 1, 1, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_HOME, 1, 1, 5180}, PHYRF_CAL_FC_RESTORE_HW},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_SCAN, 1, 1, 5180}, PHYRF_CAL_FC_RESTORE_HW},
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 1, 2447}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_FORCE_DISABLE, 0, PHYRF_CAL_CTX_SCAN, 0, 1, 2447}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_FORCE_DISABLE, 0, PHYRF_CAL_CTX_SCAN, 0, 1, 2442}, PHYRF_CAL_FC_FORCE_DISABLE},
    };
    for (const row &c : rows)
        EXPECT_EQ(phyrf_rxdco_FinalCase(&c.in), c.want)
            << "case " << c.in.caldb_case << " force " << (int)c.in.force << " ctx " << (int)c.in.context << " retry "
            << (int)c.in.retry << " caldb " << (int)c.in.caldb_in_use << " freq " << c.in.freq1;
    // With no input the decision falls to calibrating, which needs no stored result.
    EXPECT_EQ(phyrf_rxdco_FinalCase(nullptr), PHYRF_CAL_FC_NEED_CAL);
}

// The first row meets all three conditions: no calibration asked for, a return home and an
// allowance that isn't 0. Each later row breaks one of them, and any single one is enough to
// prevent the skip.
TEST(RxdcoDecide, ASwitchBackToTheSameHomeChannelSkipsOnlyWithItsAllowance)
{
    struct row {
        uint8_t do_cal;
        uint32_t ctx, allowance, want;
    };
    for (const row &c : {row{0, PHYRF_CAL_CTX_RETURN, 0xFFFFFFFFu, 1},
                         row{1, PHYRF_CAL_CTX_RETURN, 0xFFFFFFFFu, 0},
                         row{0, PHYRF_CAL_CTX_HOME, 0xFFFFFFFFu, 0},
                         row{0, PHYRF_CAL_CTX_RETURN, 0, 0}}) {
        // Taken before the call so that only its own log records are counted. The number of
        // records must equal the answer: one for a skip, none otherwise.
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(phyrf_rxdco_HomeSkip(c.do_cal, c.ctx, c.allowance, 36), c.want);
        const auto logs = log_records::of(mark, "RxDCO:: Switch back to same homeChannel skip RxDCO. homeCh:%d");
        EXPECT_EQ(logs.size(), c.want);
        if (!logs.empty())
            EXPECT_EQ(logs[0], (std::vector<uint32_t>{36}));
    }
}

/* ---- the state machine ---- */

struct dco_run {
    // The command and chain bytes of one routine call, taken from bytes 0 and 2 of the calibration
    // input. The comparison operator is what lets whole vectors of runs be compared.
    uint8_t cmd, chain;
    bool operator==(const dco_run &o) const { return cmd == o.cmd && chain == o.chain; }
};
// Globals because the op table takes plain functions. dco_routine and prep_op add to them, SetUp
// clears them, and the tests clear them again between phases.
std::vector<dco_run> g_dco_runs;
std::vector<uint32_t> g_prep_ops;
std::vector<chain_table> g_dco_restored;
// The answer of every dco_routine call, whatever its command. 0 stands for a failure.
uint32_t g_dco_status = 1;

// The patterns depend on chain and entry, so swapped chains or shifted entries can't pass. They
// stay within 9 bits and lose nothing when packed: dco_i(1, 60) is 420 + 100 = 520, which wraps to
// 8.
uint16_t dco_i(uint32_t c, uint32_t e) { return (uint16_t)((e * 7 + c * 100) & 0x1FF); }
uint16_t dco_q(uint32_t c, uint32_t e) { return (uint16_t)((511 - e - c * 50) & 0x1FF); }
uint8_t dco_flags(uint32_t c, uint32_t e) { return (uint8_t)((e + c) % 4); }

// Stands in for the chip: command 16 fills the area with the chain's pattern, as a save would, and
// command 2 keeps a copy of what the area holds for a restore. Other commands are only recorded.
uint32_t dco_routine(void *, void *in, void *out)
{
    const auto *b = static_cast<const uint8_t *>(in);
    g_dco_runs.push_back({b[0], b[2]});
    // The output argument points to a 32-bit word holding the area's address, not to the area
    // itself. On a 64-bit host the area must therefore lie in the low 4 GB for the widened address
    // to be right.
    uint32_t area_word;
    memcpy(&area_word, out, 4);
    auto *area = reinterpret_cast<phyrf_rxdco_area *>((uintptr_t)area_word);
    // Keeps the index at 0 or 1, the two chains of mask 3, whatever the chain byte holds. The
    // record above keeps the byte as it came.
    const uint32_t c = b[2] & 1u;
    if (b[0] == 16)
        for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
            area->i[c][e] = dco_i(c, e);
            area->q[c][e] = dco_q(c, e);
            area->flags[c][e] = dco_flags(c, e);
        }
    if (b[0] == 2) {
        chain_table t;
        t.i.assign(area->i[c], area->i[c] + PHYRF_RXDCO_ENTRIES);
        t.q.assign(area->q[c], area->q[c] + PHYRF_RXDCO_ENTRIES);
        t.flags.assign(area->flags[c], area->flags[c] + PHYRF_RXDCO_ENTRIES);
        g_dco_restored.push_back(t);
    }
    return g_dco_status;
}
// One instantiation per preparation slot, so the recorded values give the order in which the slots
// were called.
template <uint32_t OP>
uint32_t prep_op(void *, void *, void *)
{
    g_prep_ops.push_back(OP);
    return 0;
}

// Builds the expected table from the same functions that dco_routine writes with, so a save can be
// compared entry by entry.
chain_table pattern(uint32_t c)
{
    chain_table t;
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        t.i[e] = dco_i(c, e);
        t.q[e] = dco_q(c, e);
        t.flags[e] = dco_flags(c, e);
    }
    return t;
}

bool same(const chain_table &a, const chain_table &b) { return a.i == b.i && a.q == b.q && a.flags == b.flags; }

// Fixture for the whole state machine on PHY 0. Both SetUp and TearDown reset the calibration's
// own state and the cal DB, since allowance, retry and stored tables would otherwise carry over
// and change the next test's decision.
class RxDcoSm : public ::testing::Test {
protected:
    void SetUp() override
    {
        rf_RxdcoGlobalVar_Initial();
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        g_dco_runs.clear();
        g_prep_ops.clear();
        g_dco_restored.clear();
        g_dco_status = 1;
        table_.op[PHYDEV_SLOT_CAL(PHYRF_CAL_KIND_RXDCO)] = dco_routine;
        table_.op[PHYRF_RXDCO_PREP_OP0] = prep_op<PHYRF_RXDCO_PREP_OP0>;
        table_.op[PHYRF_RXDCO_PREP_OP1] = prep_op<PHYRF_RXDCO_PREP_OP1>;
        phyDevOpsSelect(&table_);
        phy_ = phyrf_GetPhyCtx(0);
        phyrf_reset_GetCurChanParams(phy_, &tx_, &rx_);
        phyrf_reset_SetChainMask(phy_, 3, 3);
        saved_in_ = *phyDevGetGlobalInput();
        phyDevGetGlobalInput()->phyId = 0;
        g_phyrf_calsm_chan = {5180, 5180, 0, 1, 0};
        // The buffer belongs to the fixture, so the cal DB may use it only while the test runs.
        caldb_tempBinFile = area_;
        caldb_tempBinLen = sizeof area_;
    }
    void TearDown() override
    {
        *phyDevGetGlobalInput() = saved_in_;
        phyDevOpsSelect(nullptr);
        phyrf_reset_SetChainMask(phy_, tx_, rx_);
        phyrf_calsm_adc_reset();
        phyrf_caldb_test_reset();
        rf_RxdcoGlobalVar_Initial();
    }
    uint32_t calibrate() { return phyrf_calsm_RxDcoStandalone(phy_, PHYRF_CAL_DOCAL, 0); }
    // Reads a cal DB entry directly and unpacks it, past the state machine. The pointer isn't
    // checked, so the entry must exist: don't call this while entries are hidden.
    chain_table entry(uint32_t c, uint32_t idx) const
    {
        const uint16_t *e = phyrf_caldb_rxdco_entry(c, idx);
        return unpack(std::vector<uint16_t>(e, e + PHYRF_RXDCO_CALDB_WORDS));
    }
    phyDevOpTable table_{};
    phyrf_phy_ctx *phy_ = nullptr;
    phyInput saved_in_{};
    uint16_t tx_ = 0, rx_ = 0;
    uint8_t area_[64] = {};
};

TEST_F(RxDcoSm, AMeasurementSavesEachChainPackedAndARestoreGivesTheTablesBack)
{
    EXPECT_EQ(calibrate(), 1u);
    // The measurement is one call with chain byte 0 for all chains, followed by one save (command
    // 16) per chain of the mask.
    EXPECT_EQ(g_dco_runs, (std::vector<dco_run>{{PHYRF_CAL_DOCAL, 0}, {16, 0}, {16, 1}}));
    for (uint32_t c = 0; c < 2; c++)
        EXPECT_TRUE(same(entry(c, 1), pattern(c))) << "chain " << c;
    EXPECT_TRUE(same(entry(0, 0), chain_table{})) << "the other table index is untouched";
    // A success sets the allowance to all ones and clears the retry, the state that later lets a
    // return home skip.
    EXPECT_EQ(phyrf_rxdco_CalState()->allowance[1], 0xFFFFFFFFu);
    EXPECT_EQ(phyrf_rxdco_CalState()->retry[1], 0u);

    /* A later start finds the cal DB's tables and restores them. */
    rf_RxdcoGlobalVar_Initial();
    // The calibration's state has just been reset but the cal DB has not, so the restore must work
    // from the packed entries.
    g_dco_runs.clear();
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    EXPECT_EQ(calibrate(), 1u);
    EXPECT_EQ(g_dco_runs, (std::vector<dco_run>{{2, 0}, {2, 1}}));
    ASSERT_EQ(g_dco_restored.size(), 2u);
    for (uint32_t c = 0; c < 2; c++)
        EXPECT_TRUE(same(g_dco_restored[c], pattern(c))) << "chain " << c;
    EXPECT_EQ(phyrf_rxdco_CalState()->allowance[1], 0xFFFFFFFFu);

    /* 2447 MHz always recalibrates, whatever the cal DB holds. */
    g_dco_runs.clear();
    // The cal DB's case is still set to restore, so the calibration seen below comes from the
    // frequency alone. Only the first run is checked, as saves follow it.
    g_phyrf_calsm_chan.freq1 = 2447;
    EXPECT_EQ(calibrate(), 1u);
    EXPECT_EQ(g_dco_runs.front(), (dco_run{PHYRF_CAL_DOCAL, 0}));
}

TEST_F(RxDcoSm, AReturnHomeSkipsAfterASuccessAndRecalibratesAfterAFailure)
{
    ASSERT_EQ(calibrate(), 1u);
    g_dco_runs.clear();
    g_prep_ops.clear();
    // With the allowance from the success above, this context is all that the skip still needs.
    g_phyrf_cal_context = PHYRF_CAL_CTX_RETURN;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(calibrate(), 1u);
    EXPECT_TRUE(g_dco_runs.empty());
    // A skip leaves out the calibration but not the preparation: both operations are still called,
    // in this order.
    EXPECT_EQ(g_prep_ops, (std::vector<uint32_t>{PHYRF_RXDCO_PREP_OP0, PHYRF_RXDCO_PREP_OP1}));
    EXPECT_EQ(log_records::of(mark, "RxDCO:: Switch back to same homeChannel skip RxDCO. homeCh:%d").size(), 1u);

    /* A failed calibration at home leaves no allowance and a retry: the
     * return calibrates again, even with a restore in the cal DB. */
    g_phyrf_cal_context = PHYRF_CAL_CTX_HOME;
    g_dco_status = 0;
    EXPECT_EQ(calibrate(), 0u);
    EXPECT_EQ(g_dco_runs, (std::vector<dco_run>{{PHYRF_CAL_DOCAL, 0}})) << "no save after a failure";
    EXPECT_EQ(phyrf_rxdco_CalState()->allowance[1], 0u);
    EXPECT_EQ(phyrf_rxdco_CalState()->retry[1], 1u);
    g_dco_runs.clear();
    g_dco_status = 1;
    // Both effects of the failure are needed here. The zero allowance stops the skip, and the
    // retry turns this restore into a new calibration, which then succeeds and clears the retry.
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    g_phyrf_cal_context = PHYRF_CAL_CTX_RETURN;
    EXPECT_EQ(calibrate(), 1u);
    EXPECT_EQ(g_dco_runs.front(), (dco_run{PHYRF_CAL_DOCAL, 0}));
    EXPECT_EQ(phyrf_rxdco_CalState()->retry[1], 0u);

    /* In scan context a measurement leaves the allowance alone. */
    const uint32_t before = phyrf_rxdco_CalState()->allowance[1];
    g_phyrf_cal_context = PHYRF_CAL_CTX_SCAN;
    // Set back from restore, or the scan would restore instead of measuring.
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_NEED_CAL);
    // The same failure set the allowance to 0 at home. In scan context it must stay what it was,
    // so that a scan doesn't decide what a later return home does.
    g_dco_status = 0;
    EXPECT_EQ(calibrate(), 0u);
    EXPECT_EQ(phyrf_rxdco_CalState()->allowance[1], before);
}

TEST_F(RxDcoSm, AMissingEntryEndsTheRestoreAndAnotherPhyRunsNothing)
{
    // Makes the cal DB's entries unavailable while its case still asks for a restore.
    phyrf_caldb_entries_hide(1);
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_RESTORE);
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(calibrate(), 0u);
    // The entry is looked up before the routine is called, so nothing reaches the chip. The single
    // log record below shows that the restore ends at the first chain instead of going on to the
    // second.
    EXPECT_TRUE(g_dco_runs.empty());
    EXPECT_EQ(log_records::of(mark, "APPLICALBE_RESUBMISSION_ONLY:: failure on not getting pStart (= NULL) from caldb!")
                  .size(),
              1u);
    EXPECT_EQ(phyrf_rxdco_CalState()->allowance[1], 0u);

    /* Final case 5 disables each chain. */
    phyrf_caldb_entries_hide(0);
    phyrf_caldb_final_case_set(PHYRF_CAL_FC_FORCE_DISABLE);
    EXPECT_EQ(calibrate(), 1u);
    // One disable per chain and no save after them, so the stored tables aren't replaced.
    EXPECT_EQ(g_dco_runs, (std::vector<dco_run>{{PHYRF_CAL_DISABLE, 0}, {PHYRF_CAL_DISABLE, 1}}));

    g_dco_runs.clear();
    // The PHY id is taken from the global PHY input, as phy_ is still the context of PHY 0.
    // Another PHY answers 1 without a run, where the filter member answers 0.
    phyDevGetGlobalInput()->phyId = 1;
    EXPECT_EQ(calibrate(), 1u);
    EXPECT_TRUE(g_dco_runs.empty());
    // Put back first, so that the 0 expected next comes from the null context and not from the PHY
    // id.
    phyDevGetGlobalInput()->phyId = 0;
    EXPECT_EQ(phyrf_calsm_RxDcoStandalone(nullptr, PHYRF_CAL_DOCAL, 0), 0u);
}

}  // namespace
