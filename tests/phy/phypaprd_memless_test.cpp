/*
 * The memoryless predistortion table: the fixed-point helpers against
 * double-precision references, and the direct method on the bins of
 * synthetic amplifiers (a linear one, a compressing one with AM/PM, one
 * whose phase swings too far, and bins with too few samples).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

TEST(PaprdFixed, RoundDivRoundsHalfAwayFromZero)
{
    struct row {
        int32_t a, b, want;
    };
    for (const row r : {row{5, 2, 3},
                        row{-5, 2, -2},
                        row{-13, 5, -2},
                        row{7, 0, 0},
                        row{-7, 0, 0},
                        row{0, 0, 0},
                        row{4, 2, 2},
                        row{-6, 4, -1},
                        row{13, 5, 3},
                        row{-14, 5, -3},
                        row{5, -2, -2}})
        EXPECT_EQ(phy_paprd_RoundDiv(r.a, r.b), r.want) << r.a << "/" << r.b;
}

TEST(PaprdFixed, PolarToRectFollowsCosAndSin)
{
    int32_t I = 99, Q = 99;
    phy_paprd_PolarToRect(&I, &Q, 700, 1024);
    EXPECT_EQ(I, 0);
    EXPECT_EQ(Q, 700);
    for (const uint32_t m : {0u, 1u, 1000u, 4095u}) {
        for (int32_t ph = -5000; ph <= 9000; ph += 137) {
            phy_paprd_PolarToRect(&I, &Q, m, ph);
            const double a = 2.0 * M_PI * (double)ph / 4096.0;
            /* Within a table step of the angle and the rounding. */
            const double tol = 1.0 + m * (M_PI / 2.0 / 1023.0);
            EXPECT_NEAR(I, m * std::cos(a), tol) << m << " " << ph;
            EXPECT_NEAR(Q, m * std::sin(a), tol) << m << " " << ph;
            int32_t I2, Q2;
            phy_paprd_PolarToRect(&I2, &Q2, m, ph + 4096);
            EXPECT_EQ(I2, I);
            EXPECT_EQ(Q2, Q);
        }
    }
}

TEST(PaprdFixed, CordicMagnitudeIsHypotTimesOneScale)
{
    int64_t ref = 0;
    phy_paprd_CordicMag(1 << 24, 0, &ref);
    const double scale = (double)ref / (double)(1 << 24);
    ASSERT_GT(scale, 0.0);
    struct row {
        int32_t a, b;
    };
    for (const row r : {row{3000000, 4000000},
                        row{-3000000, 4000000},
                        row{1 << 20, -(1 << 22)},
                        row{0, 1 << 23},
                        row{-(1 << 25), -(1 << 25)},
                        row{123456, 7654321},
                        row{INT32_MIN, 0}}) {
        int64_t out = 0;
        phy_paprd_CordicMag(r.a, r.b, &out);
        const double a = std::min(std::fabs((double)r.a), 2147483647.0);
        const double want = std::hypot(a, (double)r.b) * scale;
        EXPECT_NEAR((double)out, want, want * 0.005) << r.a << " " << r.b;
    }
}

class PaprdMemless : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        paprd_frames::frame f(5);
        ASSERT_EQ(paprd_frames::send(in_.p(), f), 1u);
    }
    const PaprdStruct *train(const std::vector<uint32_t> &raw)
    {
        phy_core_PaprdCalcGainFxp(in_.p(), raw.data());
        return phy_paprd_state();
    }
    phydev_rig::input in_;
};

TEST_F(PaprdMemless, LinearAmplifierGivesAFlatTableWithoutPhase)
{
    const PaprdStruct *s = train(paprd_frames::bins_of(paprd_frames::linear_pa(), 500.0, 40000));
    EXPECT_EQ(s->curveFitError, 0u);
    EXPECT_EQ(s->smallSignalGain, 1023u);
    /* Twice the gain at full drive; the bins' half-step offset lowers the
     * entries of small outputs a little. */
    const int32_t top = paprd_entry_i(s->paprdTable[59]);
    EXPECT_NEAR(top, 2 * 1023, 2 * 1023 / 50);
    for (uint32_t j = 16; j < 60; j++) {
        EXPECT_NEAR(paprd_entry_i(s->paprdTable[j]), top, top / 12) << j;
        EXPECT_NEAR(paprd_entry_q(s->paprdTable[j]), 0, 1) << j;
    }
    EXPECT_EQ(s->paprdTable[0], s->paprdTable[1]);
}

TEST_F(PaprdMemless, CompressionAndPhaseTurnAreInverted)
{
    /* Output saturates near 400; the phase turns by +100 units at the
     * saturation drive. */
    const paprd_frames::amplifier pa = paprd_frames::rapp_pa(400.0, 100.0);
    const PaprdStruct *s = train(paprd_frames::bins_of(pa, 700.0, 60000));
    EXPECT_EQ(s->curveFitError, 0u);
    /* The table entry j holds the drive for output 8j over j: it grows
     * where the amplifier compresses, and the phase runs against it. */
    const int32_t low = paprd_entry_i(s->paprdTable[8]);
    const int32_t high = paprd_entry_i(s->paprdTable[40]);
    EXPECT_GT(high, low + low / 10);
    for (uint32_t j = 20; j < 44; j++)
        EXPECT_LT(paprd_entry_q(s->paprdTable[j]), 0) << j;
    /* Entry 40 predistorts output 320: the drive the amplifier needs. */
    double x = 0;
    while (pa.amam(x) < 320.0)
        x += 0.25;
    const double drive = std::hypot(paprd_entry_i(s->paprdTable[40]), paprd_entry_q(s->paprdTable[40])) * 40.0 * 4.0 /
                         (double)s->smallSignalGain;
    EXPECT_NEAR(drive, 8.0 * 40.0 * x / 320.0 * 1.0, 8.0 * 40.0 * x / 320.0 * 0.05);
}

TEST_F(PaprdMemless, NoValidBinFlagsTheErrorAndKeepsTheGain)
{
    phy_paprd_state()->smallSignalGain = 777;
    /* Every bin at 128 samples: none is valid. */
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
    for (uint32_t b = 0; b < 63; b++) {
        raw[b] = 128;
        raw[64 + b] = 128 * 4;
        raw[192 + b] = 128 * (8 * b + 4);
    }
    const uint32_t m = log_records::mark();
    const PaprdStruct *s = train(raw);
    EXPECT_EQ(s->curveFitError, 1u);
    EXPECT_EQ(s->smallSignalGain, 777u);
    EXPECT_EQ(log_records::of(m, "phy_core_PaprdCalcGainFxp : max bins %d X[GfxpIdx] %lu").size(), 1u);
}

TEST_F(PaprdMemless, PhaseSwingAboveTheLimitGivesZeroPhase)
{
    const PaprdStruct *s = train(paprd_frames::bins_of(paprd_frames::rapp_pa(400.0, 1500.0), 700.0, 60000));
    for (uint32_t j = 0; j < PAPRD_BINS; j++)
        EXPECT_EQ(paprd_entry_q(s->paprdTable[j]), 0) << j;
    EXPECT_GT(paprd_entry_i(s->paprdTable[30]), 0);
}

TEST_F(PaprdMemless, HardwareBinsBeyondTheirFieldsStayInRange)
{
    /* All-ones words from the hardware: counts, sums and phases masked. */
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0xFFFFFFFFu);
    const PaprdStruct *s = train(raw);
    EXPECT_EQ(s->curveFitError, 0u);
    /* Few points valid near the top: the interpolation start stays >= 0. */
    std::vector<uint32_t> low(4 * PAPRD_BINS, 0);
    for (uint32_t b = 0; b < 4; b++) {
        low[b] = 300;
        low[64 + b] = 300 * 4;
        low[192 + b] = 300 * (8 * b + 4);
    }
    s = train(low);
    EXPECT_EQ(s->curveFitError, 0u);
    /* Single-sample bins with the largest phase sums between valid ones:
     * the phase spread and the interpolation stay in range. */
    std::vector<uint32_t> wild(4 * PAPRD_BINS, 0);
    for (uint32_t b = 0; b < 63; b++) {
        const bool one = (b % 2) == 1;
        wild[b] = one ? 1u : 200u;
        wild[64 + b] = one ? 0x7FFFu : 800u;
        wild[128 + b] = one ? (b % 4 == 1 ? 0x7FFFFFu : 0x800000u) : 0u;
        wild[192 + b] = one ? 0xFFFFFFu : 200u * (8u * b + 4u);
    }
    s = train(wild);
    EXPECT_EQ(s->curveFitError, 0u);
}

}  // namespace
