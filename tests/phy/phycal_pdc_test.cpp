// PA droop compensation through calibration kind 13: the board data's
// enable byte, disable and enable of the correction, the save and restore
// of a chain's result words with missing records refused, and the
// calibration run over the calibration block's measured sums: its fits,
// the programmed coefficients and steps, the sequencer load, and the
// attempts a failing measurement costs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hw/hw_phy_cal.h"
#include "phy/phycal.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t KIND_PDC = 13;
// Word 0 of chain 0's result block; the next chain's block lies 0x10000 further. The 38 words take
// in the coefficients: COEF0 below is 0x14 bytes in, so words 0-4 come before it and 11
// coefficients of three gap sets fill the other 33.
constexpr uint32_t RESULT0 = 0x2a0108, WORDS = 38;

class PdcCal : public phydev_rig::fixture {
protected:
    phydev_rig::input in_;
    std::vector<uint8_t> bdf_ = std::vector<uint8_t>(256, 1);
    uint8_t cmd_[108] = {};
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phyWr32(in_.in.bandBdf, (uint32_t)(uintptr_t)bdf_.data());
        phyCalDbgFlags = PHYCAL_DBG_PDC;
    }
    // Sends one command through the common runner. It writes byte 0 alone, so whatever else a test
    // has put into cmd_ carries over from one call to the next. The answer is 1 for done and 0 for
    // refused or failed.
    uint32_t run(uint8_t id, uint8_t *third = nullptr)
    {
        cmd_[0] = id;
        return phyPdlCalRun(in_.p(), cmd_, third, KIND_PDC);
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
};

TEST_F(PdcCal, TheBoardDataCanTurnTheCorrectionOff)
{
    hw_model::poke(B + 0x2900fc, 1);
    bdf_[128] = 0;
    const uint32_t seq = log_records::mark();
    // With the board's byte at 0 an enable is still answered with 1, but it leaves the registers
    // as a disable does: the bit in 0x290180 set, the one in 0x2900fc clear.
    EXPECT_EQ(run(CAL_ENABLE), 1u);
    EXPECT_EQ(log_records::of(seq, "PDCCaL:phyPDCCal_ravelx BDF disabled").size(), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 1u) << "correction off";
    EXPECT_EQ(peek(0x2900fc) & 1u, 0u);
}

TEST_F(PdcCal, DisableAndEnable)
{
    hw_model::poke(B + 0x2900fc, 1);
    EXPECT_EQ(run(CAL_DISABLE), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 1u);
    EXPECT_EQ(peek(0x2900fc) & 1u, 0u);
    // Operands of the enable. Bytes 86 and 90 reach their registers multiplied by 40: 32 gives
    // 1280 and 100 gives 4000.
    cmd_[86] = 32, cmd_[88] = 20, cmd_[90] = 100;
    EXPECT_EQ(run(CAL_ENABLE), 1u);
    EXPECT_EQ(peek(0x290180) & 1u, 0u);
    EXPECT_EQ(peek(0x2900fc) & 1u, 1u);
    EXPECT_EQ(peek(0x290198), 40u * 32);
    EXPECT_EQ(peek(0x29018c), 40u * 100);
    EXPECT_EQ(peek(0x290190), 0xffffffffu);
}

TEST_F(PdcCal, SaveAndRestoreMoveTheChainsResultWords)
{
    for (uint32_t w = 0; w < WORDS + 1; w++)
        hw_model::poke(B + RESULT0 + 0x10000 + 4 * w, 0x1000 + w);
    std::vector<uint8_t> saved(4 * (WORDS + 1), 0xEE);
    uint8_t third[12] = {};
    // The two directions find their buffer in different places: a save takes the destination from
    // offset 8 of the third record, a restore takes the source from offset 76 of the command. Byte
    // 80 names the chain for both.
    phyWr32(third + 8, (uint32_t)(uintptr_t)saved.data());
    cmd_[80] = 1;
    EXPECT_EQ(run(CAL_SAVE, third), 1u);
    for (uint32_t w = 0; w < WORDS; w++)
        EXPECT_EQ(phyRd32(saved.data() + 4 * w), 0x1000 + w) << w;
    EXPECT_EQ(saved[4 * WORDS], 0xEE) << "38 words, no more";

    for (uint32_t w = 0; w < WORDS; w++)
        phyWr32(saved.data() + 4 * w, 0x2000 + w);
    phyWr32(cmd_ + 76, (uint32_t)(uintptr_t)saved.data());
    // The restore goes to chain 0, whose block this test has not written before, so the 0x2000
    // values can come only from the buffer and the word after the block still reads 0.
    cmd_[80] = 0;
    EXPECT_EQ(run(CAL_RESTORE), 1u);
    EXPECT_EQ(peek(RESULT0), 0x2000u);
    EXPECT_EQ(peek(RESULT0 + 4 * 37), 0x2000u + 37);
    EXPECT_EQ(peek(RESULT0 + 4 * 38), 0u) << "38 words, no more";
}

TEST_F(PdcCal, MissingRecordsAreRefused)
{
    hw_model::write_log_clear();
    EXPECT_EQ(run(CAL_SAVE, nullptr), 0u) << "no third record";
    uint8_t third[12] = {};
    EXPECT_EQ(run(CAL_SAVE, third), 0u) << "no destination";
    EXPECT_EQ(run(CAL_RESTORE), 0u) << "no source";
    // Checked before the null command, so it covers the two saves and the restore: a refusal has
    // to come before the first register write.
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(phyPdlCalRun(in_.p(), nullptr, nullptr, KIND_PDC), 0u);
}

/* ---- the calibration run ------------------------------------------------- */

constexpr uint8_t DOCAL = 6;
constexpr uint32_t COEF0 = 0x2a011c;
constexpr char FAIL_LOG[] = "phyPDCCal_runMeas: HW Calibration Fail!!!";

/* The 18-bit field of coefficient k of gap set s of a chain, sign-extended. */
int32_t coef(uint32_t chain, uint32_t k, uint32_t s)
{
    // Three gap sets of 4 bytes make one coefficient's 12-byte row. Shifting left by 14 moves bit
    // 17 to bit 31, and the signed shift back copies it down: 0x30000 becomes 0xC0000000 and then
    // -0x10000.
    const uint32_t v = hw_model::peek(B + COEF0 + 0x10000 * chain + 12 * k + 4 * s) & 0x3FFFF;
    return (int32_t)(v << 14) >> 14;
}
constexpr uint32_t P2_START = 8, P3_START = 9, PL_START = 10;

/* Measured sums of a gain that is first[s] over each segment s and has no
 * slope: the quadratic segments' moment sums are 0, the linear segment's
 * 11 points all read first[3]. */
struct flat_gain {
    int32_t first[4];
};
void measure(const flat_gain &g)
{
    for (uint32_t s = 0; s < 3; s++)
        hw_phy_cal::pdc_sums(s, g.first[s], 0, 0);
    // With points at x = 0 to 10, the sum of y is 11 times the level and the sum of xy is 55 times
    // it, as 55 is the sum of 0 to 10. A level of 1000 gives 11000 and 55000, a line of slope 0.
    hw_phy_cal::pdc_sums(3, g.first[3], 11 * g.first[3], 55 * g.first[3]);
}

class PdcRun : public PdcCal {
protected:
    void SetUp() override
    {
        PdcCal::SetUp();
        ASSERT_TRUE(hw_phy_cal::install());
        cmd_[4] = 1;
    }
    void TearDown() override
    {
        hw_phy_cal::uninstall();
        PdcCal::TearDown();
    }
    /* Every recipe leaves these sums. */
    static void gain(const flat_gain &g)
    {
        // g is captured by value because the hook is called later, during the run, when the
        // caller's temporary is gone.
        hw_phy_cal::on_done([g](hw_phy_cal::recipe, uint32_t) { measure(g); });
    }
    static size_t logs(uint32_t seq, const char *fmt) { return log_records::of(seq, fmt).size(); }
    /* Runs since the write log was cleared: each programs the gap delays
     * once (the log records may not hold them all, as a run with its log
     * on dumps the second result memory). */
    static size_t runs()
    {
        size_t n = 0;
        for (const hw_model::hw_write &w : hw_model::write_log())
            n += w.addr == B + 0x291914;
        return n;
    }
};

TEST_F(PdcRun, AFlatGainCalibratesWithTheDefaultSteps)
{
    gain({{1000, 1000, 1000, 1000}});
    const uint32_t seq = log_records::mark();
    hw_model::write_log_clear();
    EXPECT_EQ(run(DOCAL), 1u);
    EXPECT_EQ(runs(), 4u) << "one attempt: the dummy run and three gap sets";
    const auto win = log_records::of(seq, "[PDCCal] observation_window %d, quad_step_size[%d] %d");
    ASSERT_FALSE(win.empty());
    EXPECT_EQ(win[0], (std::vector<uint32_t>{200, 0, 12}));
    const auto rf = log_records::of(seq, "[PDCCal] rescale_factor %d");
    ASSERT_FALSE(rf.empty());
    EXPECT_EQ(rf[0][0], 1706u);
    // The steps are programmed with the factor seen in the enable test: the logged quadratic step
    // of 12 times 40 is 480.
    EXPECT_EQ(peek(0x2a0108), 480u) << "quad1Step";
    EXPECT_EQ(peek(0x2a0110), 480u) << "quad3Step";
    EXPECT_EQ(peek(0x2a0114), 320u) << "linearStep";
    for (uint32_t s = 0; s < 3; s++)
        for (uint32_t k = 0; k < 11; k++)
            EXPECT_EQ(coef(0, k, s), 0) << "a flat gain needs no correction: k " << k << " set " << s;
    EXPECT_EQ(peek(0x2900fc) & 1u, 1u) << "the run ends with the correction on";
    EXPECT_EQ(peek(0x290180) & 1u, 0u);
    EXPECT_EQ(logs(seq, FAIL_LOG), 0u);
}

TEST_F(PdcRun, GainStartPointsFollowTheSegmentsFirstSums)
{
    /* Q17 ratios of the first segment's gain to each later one's, less 1. */
    struct row {
        flat_gain g;
        int32_t p2, p3, pl;
    };
    // A start point is first[0] / first[s] - 1 in units of 1/0x20000. In the second row 1000/2000
    // gives -0.5, or -0x10000, and 1000/1500 gives 87381 after truncation, less 0x20000. In the
    // third row 1500/1200 gives +0.25, or 0x8000.
    const row rows[] = {
        {{{1000, 1000, 1000, 1000}}, 0, 0, 0},
        {{{1000, 2000, 4000, 1500}}, -0x10000, -0x18000, 87381 - 0x20000},
        {{{1500, 1000, 1200, 1000}}, 0x10000, 0x8000, 0x10000},
    };
    for (const row &r : rows) {
        gain(r.g);
        EXPECT_EQ(run(DOCAL), 1u);
        for (uint32_t s = 1; s < 3; s++) {
            EXPECT_EQ(coef(0, P2_START, s), r.p2) << r.g.first[1];
            EXPECT_EQ(coef(0, P3_START, s), r.p3) << r.g.first[2];
            EXPECT_EQ(coef(0, PL_START, s), r.pl) << r.g.first[3];
        }
    }
}

TEST_F(PdcRun, AZeroDivisorIsAFailedMeasurement)
{
    struct row {
        const char *what;
        flat_gain g;
    };
    // first[1], first[2] and first[3] each divide first[0] for a start point, so a 0 in one of
    // them is enough to fail the measurement.
    const row rows[] = {
        {"second segment's first sum", {{1000, 0, 1000, 1000}}},
        {"third segment's first sum", {{1000, 1000, 0, 1000}}},
        {"linear segment's first sum", {{1000, 1000, 1000, 0}}},
        {"a curve through 0", {{0, 0, 0, 0}}},
    };
    for (const row &r : rows) {
        // A non-zero pattern in all the fields tells cleared coefficients from ones that were not
        // written.
        for (uint32_t s = 0; s < 3; s++)
            for (uint32_t k = 0; k < 11; k++)
                hw_model::poke(B + COEF0 + 12 * k + 4 * s, 0x155);
        gain(r.g);
        hw_model::write_log_clear();
        EXPECT_EQ(run(DOCAL), 0u) << r.what;
        EXPECT_EQ(runs(), 8u) << r.what << ": one chain's two failures allow a second attempt";
        for (uint32_t s = 0; s < 3; s++)
            for (uint32_t k = 0; k < 11; k++)
                EXPECT_EQ(coef(0, k, s), 0) << r.what << ": coefficients cleared, k " << k << " set " << s;
    }
}

TEST_F(PdcRun, FailingMeasurementsCostAttemptsByTheChainsListed)
{
    struct row {
        uint8_t mask;
        bool finishes;
        uint32_t rc, runs, fails;
    };
    // Runs are chains x 4 x attempts, logged failures are chains x 2 x attempts, as the dummy run
    // and gap set 0 add none. Mask 3 reaches 8 runs with two chains in one attempt, mask 2 with
    // one chain in two attempts; the failures come to 4 both ways.
    const row rows[] = {
        {1, true, 1, 4, 0},
        {3, true, 1, 8, 0},
        {3, false, 0, 8, 4}, /* four failures end the run after one attempt */
        {2, false, 0, 8, 4}, /* two failures allow a second attempt */
    };
    for (const row &r : rows) {
        gain({{1000, 1000, 1000, 1000}});
        hw_phy_cal::trigger_reads(r.finishes ? 1 : hw_phy_cal::NEVER);
        cmd_[4] = r.mask;
        const uint32_t seq = log_records::mark();
        hw_model::write_log_clear();
        EXPECT_EQ(run(DOCAL), r.rc) << (int)r.mask;
        EXPECT_EQ(runs(), r.runs) << (int)r.mask;
        if (!r.finishes)
            EXPECT_EQ(logs(seq, FAIL_LOG), r.fails) << (int)r.mask << ": nothing read, so the log holds every run";
        EXPECT_EQ(peek(0x2900fc) & 1u, 1u) << "the correction is on again";
    }
}

TEST_F(PdcRun, GapSetZeroIsMeasuredButItsSumsAreNeverUsed)
{
    /* The first gap set's recipe would leave a slope the later ones do not. */
    hw_phy_cal::on_done([](hw_phy_cal::recipe, uint32_t n) {
        measure({{1000, 1000, 1000, 1000}});
        // n counts recipes from 1: the gain search, the dummy run and gap set 0 are 1-3, gap sets
        // 1 and 2 are 4 and 5. Up to the third, segment 1's first sum is 0, a divisor that fails a
        // measurement, so the run can return 1 only if these sums go unread.
        if (n <= 3)
            hw_phy_cal::pdc_sums(0, 1000, 0, 0), hw_phy_cal::pdc_sums(1, 0, 0, 0);
    });
    hw_model::poke(B + COEF0 + 4 * 0, 0x155);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(DOCAL), 1u) << "gap set 0's unusable sums are never read";
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 5u) << "gain search, dummy run and three gap sets";
    EXPECT_EQ(logs(seq, "PDCCaL: don`t readCalinfoMem with skip1stGap = %d and calSetIdx = %d"), 1u);
    EXPECT_EQ(logs(seq, "pdc_hw_out.linear_sum_xy = %d"), 2u) << "gap sets 1 and 2 only";
    EXPECT_EQ(coef(0, 0, 0), 0);
}

TEST_F(PdcRun, TheSequencerLoadsOnlyWithoutTheExternalLoopback)
{
    struct row {
        bool bit31;
        bool loaded;
        uint32_t mode;
    };
    for (const row &r : {row{false, true, 0}, row{true, false, 9}}) {
        // Bit 31 selects the external loopback. With it the run loads no program, uses mode 9 and
        // a receive gain field of 12; without it the program is loaded and the mode is 0.
        hw_model::poke(B + 0x2e0030, r.bit31 ? 0x80000000u : 0u);
        hw_model::write_log_clear();
        gain({{1000, 1000, 1000, 1000}});
        cmd_[48] = 0x5a;
        EXPECT_EQ(run(DOCAL), 1u);
        std::vector<uint32_t> seq_words;
        bool wide_gain = false;
        for (const hw_model::hw_write &w : hw_model::write_log()) {
            // The range is the 16 words of the program, 0x291880 to 0x2918bc, kept in the order
            // written. A run may load it more than once, hence the check for a multiple of 16
            // below.
            if (w.addr >= B + 0x291880 && w.addr <= B + 0x2918bc)
                seq_words.push_back(w.value);
            if (w.addr == B + 0x291a88 && ((w.value >> 14) & 0xF) == 12)
                wide_gain = true;
        }
        EXPECT_EQ(!seq_words.empty(), r.loaded) << r.bit31;
        if (r.loaded) {
            ASSERT_EQ(seq_words.size() % 16, 0u);
            EXPECT_EQ(seq_words[0], 0x12au);
            EXPECT_EQ(seq_words[1], 0x460041u | 0x5au << 8) << "operand byte 48";
            EXPECT_EQ(seq_words[15], 0x12du);
            EXPECT_EQ(peek(0x291900) & 0x3F, 16u) << "program length";
        }
        EXPECT_EQ(wide_gain, r.bit31) << "the external loopback's receive gain";
        EXPECT_EQ((peek(0x291900) >> 7) & 0xF, r.mode);
    }
}

TEST_F(PdcRun, TheLinearCorrectionNeverWorksAgainstTheGainStep)
{
    /* The linear segment's gain starts at 1000 and moves by slope per
     * block; the first segment's level sets the start point's sign. */
    struct row {
        int32_t first0, slope;
        int sign; /* of the programmed linear inverse slope */
        const char *log;
    };
    // The programmed slope is the inverse of the gain's: a rising gain needs a falling correction.
    // It is kept when the start point is 0 (1000/1000 - 1) and forced to 0 when the two have
    // opposite signs: 2000/1000 starts above 0 with a falling correction, 500/1000 starts below 0
    // with a rising one.
    const row rows[] = {
        {1000, 20, -1, nullptr},
        {2000, 20, 0, "[PDCCal] set pdcCalData->pLinearBinv[%d] to %d for PA drooping"},
        {1000, -20, 1, nullptr},
        {500, -20, 0, "[PDCCal] set pdcCalData->pLinearBinv[%d] to %d for PA rising"},
    };
    constexpr uint32_t PL_SLOPE = 6;
    for (const row &r : rows) {
        hw_phy_cal::on_done([r](hw_phy_cal::recipe, uint32_t) {
            measure({{r.first0, r.first0, r.first0, 1000}});
            // Replaces the flat linear sums just set. For y = 1000 + slope * x the sums grow by 55
            // and 385 times the slope, 385 being the sum of the squares of 0 to 10: slope 20 gives
            // 12100 and 62700.
            hw_phy_cal::pdc_sums(3, 1000, 11 * 1000 + 55 * r.slope, 55 * 1000 + 385 * r.slope);
        });
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(DOCAL), 1u);
        for (uint32_t s = 1; s < 3; s++) {
            const int32_t v = coef(0, PL_SLOPE, s);
            EXPECT_EQ((v > 0) - (v < 0), r.sign) << r.first0 << " " << r.slope << " set " << s << " value " << v;
        }
        if (r.log != nullptr)
            EXPECT_EQ(logs(seq, r.log), 2u) << r.log;
    }
}

}  // namespace

namespace {

TEST_F(PdcRun, ThePhyStateTheMeasurementChangesIsPutBack)
{
    struct row {
        uint32_t off, before;
    };
    // The starting values differ from what the measurement sets, so the log must show a changed
    // value; a register the run left alone would otherwise pass as put back.
    const row rows[] = {
        {0x290250, 0x00860001}, /* bits 17, 18 and 23 cleared for the measurement */
        {0x291a88, 0x00000000}, /* the loopback's gains */
        {0x291a90, 0x0000ffff}, /* the loopback's chain selects */
        {0x291940, 0x00000000},
        {0x291ba0, 0x00000000},
        {0x291bc4, 0x00000000},
    };
    for (const row &r : rows)
        hw_model::poke(B + r.off, r.before);
    hw_model::poke(B + 0x2e000c, 0x35); /* bits 4-5 kept, 0-3 the receive setting */
    gain({{1000, 1000, 1000, 1000}});
    hw_model::write_log_clear();
    EXPECT_EQ(run(DOCAL), 1u);
    for (const row &r : rows) {
        bool changed = false;
        for (const hw_model::hw_write &w : hw_model::write_log())
            changed |= w.addr == B + r.off && w.value != r.before;
        EXPECT_TRUE(changed) << std::hex << r.off << ": the measurement sets it";
        EXPECT_EQ(peek(r.off), r.before) << std::hex << r.off;
    }
    EXPECT_EQ(peek(0x2e000c) & 0x3F, 0x35u);
    // Unlike the registers in the table, bits 12-27 of this one are not put back but end as 0.
    EXPECT_EQ(peek(0x291864) >> 12 & 0xFFFF, 0u) << "the measurement's field cleared";
}

TEST_F(PdcRun, TheTransmitGainComesFromTheGlutWhenItHasOne)
{
    /* An empty GLUT copy leaves the caller's gains in place. */
    cmd_[64] = 17;
    gain({{1000, 1000, 1000, 1000}});
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(DOCAL), 1u);
    const auto g = log_records::of(seq, "fixdTxGain = %d for ch0, fixedTxGain1 = %d for ch1");
    ASSERT_EQ(g.size(), 1u);
    // The record shows what the GLUT gave, 0 for both chains, and not the gain in use: the
    // command's 17 stays and reaches bits 24-29 of 0x291968.
    EXPECT_EQ(g[0], (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(cmd_[64], 17u);
    EXPECT_EQ((peek(0x291968) >> 24) & 0x3F, 17u) << "the measurement runs at the caller's gain";
}

}  // namespace
