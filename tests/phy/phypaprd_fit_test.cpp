/*
 * The PAPRD fits' arithmetic against double precision: the soft float
 * operations, the complex LDL solve of weighted normal equations against
 * a plain complex elimination, and the curve fit on the bins of synthetic
 * amplifiers (the table's level, the entries below the noise bin).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "hw/hw_phy_paprd.h"
#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

// The value is s * m * 2^(e - 32), with m read as a 32-bit fraction: m = 0x80000000 with e = 1 is
// 1.0.
double val(pdFloat f) { return f.s * std::ldexp((double)f.m, f.e - 32); }

TEST(PaprdSoftFloat, OperationsFollowDoubles)
{
    // A fixed seed makes each run use the same operands, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> d(-(1ll << 40), 1ll << 40);
    for (int i = 0; i < 500; i++) {
        // The shifts spread the operands from 40 bits down to about 11, which exercises both the
        // exact and the truncated range. Setting bit 0 of b keeps the divisor away from zero.
        const int64_t a = d(rng) >> (i % 30), b = (d(rng) >> (i % 17)) | 1;
        const pdFloat fa = pdFloatFromInt64(a), fb = pdFloatFromInt64(b);
        /* 32 significant bits: exact below 2^32, truncated above. */
        if (std::llabs(a) < (1ll << 32)) {
            EXPECT_EQ(val(fa), (double)a);
            EXPECT_EQ(pdFloatToInt(fa), a);
        } else {
            // Keeping 32 significant bits loses less than one part in 2^31, which is the margin
            // used here.
            EXPECT_NEAR(val(fa), (double)a, std::fabs((double)a) * 0x1p-31);
            EXPECT_NEAR((double)pdFloatToInt(fa), (double)a, std::fabs((double)a) * 0x1p-31);
        }
        const double rel = 1e-8;
        EXPECT_NEAR(val(pdFloatMul(fa, fb)), (double)a * b, std::fabs((double)a * b) * rel);
        EXPECT_NEAR(val(pdFloatDiv(fa, fb)), (double)a / b, std::fabs((double)a / b) * rel + 1e-300);
        // The margin of a sum is scaled by the larger operand and not by the result, because two
        // nearly equal operands cancel and leave a small result that still carries their
        // truncation error.
        const double big = std::max(std::fabs((double)a), std::fabs((double)b));
        EXPECT_NEAR(val(pdFloatAdd(fa, fb)), (double)a + b, big * 1e-7);
        EXPECT_NEAR(val(pdFloatSub(fa, fb)), (double)a - b, big * 1e-7);
    }
    EXPECT_EQ(pdFloatFromInt64(0).m, 0u);
    // Division by zero gives zero instead of an infinity or a trap.
    EXPECT_EQ(pdFloatToInt(pdFloatDiv(pdFloatFromInt64(5), pdFloatFromInt64(0))), 0);
}

/* The weighted least-squares solution by plain complex elimination. */
std::vector<std::complex<double>> reference_fit(const std::vector<std::vector<std::complex<double>>> &phi,
                                                const std::vector<double> &x, const std::vector<double> &w)
{
    const size_t K = phi[0].size();
    // Each row has K + 1 columns; the last one holds the right-hand side, so elimination updates
    // both together.
    std::vector<std::vector<std::complex<double>>> M(K, std::vector<std::complex<double>>(K + 1));
    for (size_t o = 0; o < phi.size(); o++)
        for (size_t i = 0; i < K; i++) {
            for (size_t j = 0; j < K; j++)
                M[i][j] += w[o] * std::conj(phi[o][i]) * phi[o][j];
            M[i][K] += w[o] * x[o] * std::conj(phi[o][i]);
        }
    // No pivoting is needed: the weights are positive and 60 random observations for at most 8
    // unknowns make the matrix Hermitian and positive definite, so the diagonal does not vanish.
    for (size_t c = 0; c < K; c++)
        for (size_t r = c + 1; r < K; r++) {
            const std::complex<double> f = M[r][c] / M[c][c];
            for (size_t k = c; k <= K; k++)
                M[r][k] -= f * M[c][k];
        }
    std::vector<std::complex<double>> c(K);
    // Back substitution runs from the last unknown to the first. The decrement inside the
    // condition lets the unsigned index stop after 0 without wrapping.
    for (size_t i = K; i-- > 0;) {
        std::complex<double> v = M[i][K];
        for (size_t k = i + 1; k < K; k++)
            v -= M[i][k] * c[k];
        c[i] = v / M[i][i];
    }
    return c;
}

TEST(PaprdLdl, SolvesTheWeightedNormalEquations)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (uint32_t K : {1u, 3u, 5u, 8u}) {
        SCOPED_TRACE(K);
        /* A known complex model plus a small residual. */
        std::vector<std::complex<double>> truth(K);
        for (auto &t : truth)
            t = {u(rng) * 2.0, u(rng)};
        // The workspace is shared by all values of K, so each round has to clear it and set its
        // size before accumulating.
        phy_paprd_LsClear(K);
        std::vector<std::vector<std::complex<double>>> phis;
        std::vector<double> xs, ws;
        for (int o = 0; o < 60; o++) {
            std::vector<std::complex<double>> ph(K);
            int64_t p[32][2];
            for (uint32_t k = 0; k < K; k++) {
                // Uniform values in -1 to 1 are scaled by 2^20 to the integers the accumulator
                // takes. The reference uses these rounded integers, so rounding adds no difference
                // between the two solutions.
                p[k][0] = (int64_t)std::lround(u(rng) * (1 << 20));
                p[k][1] = (int64_t)std::lround(u(rng) * (1 << 20));
                ph[k] = {(double)p[k][0], (double)p[k][1]};
            }
            std::complex<double> model = 0;
            for (uint32_t k = 0; k < K; k++)
                model += truth[k] * ph[k];
            // An observation is real, so the imaginary part of the model is dropped. The best fit
            // is therefore not the true model, and the solver is compared with the reference
            // solution instead.
            const int64_t x = (int64_t)std::lround(model.real() + u(rng) * 1000.0);
            const int64_t w = 1 + o % 7;
            phy_paprd_LsAccumulate(p, x, w);
            phis.push_back(ph);
            xs.push_back((double)x);
            ws.push_back((double)w);
        }
        // The argument 11 is the number of fraction bits in the result, so a coefficient of 1.0
        // comes back as 2048.
        phy_paprd_LdlSolve(11);
        const auto ref = reference_fit(phis, xs, ws);
        for (uint32_t k = 0; k < K; k++) {
            // The margin is 1.5 counts for the rounding to integers plus one part in 100000 of the
            // coefficient.
            EXPECT_NEAR(phy_paprd_ls()->c[k][0], ref[k].real() * 2048.0, 1.5 + std::fabs(ref[k].real()) * 2048e-5) << k;
            EXPECT_NEAR(phy_paprd_ls()->c[k][1], ref[k].imag() * 2048.0, 1.5 + std::fabs(ref[k].imag()) * 2048e-5) << k;
        }
    }
}

class PaprdCurveFit : public phycal_rig::fixture {
protected:
    const PaprdStruct *fit(const std::vector<uint32_t> &raw)
    {
        phy_core_PaprdProcessTrainingDataWithCurveFit(in_.p(), raw.data());
        return phy_paprd_state();
    }
    phydev_rig::input in_;
};

TEST_F(PaprdCurveFit, LinearAmplifierGivesTheUnitTableAndTheGainSetting)
{
    const PaprdStruct *s = fit(hw_phy_paprd::bins_of(hw_phy_paprd::linear(), 500.0, 40000));
    EXPECT_EQ(s->smallSignalGain, 256u);
    /* Unit gain is 2^11 in the table; over the amplitudes the bins cover
     * (a quarter of the table's span) the fit of a straight line is flat. */
    const int32_t mid = paprd_entry_i(s->paprdTable[10]);
    EXPECT_NEAR(mid, 2048, 2048 / 10);
    // The range starts at 6 because entries below the default noise bin 5 are copies and would
    // prove nothing about the fit. Flatness is held tighter than the level, to about 68 counts
    // against 204.
    for (uint32_t j = 6; j < 15; j++) {
        EXPECT_NEAR(paprd_entry_i(s->paprdTable[j]), mid, mid / 30) << j;
        EXPECT_NEAR(paprd_entry_q(s->paprdTable[j]), 0, 20) << j;
    }
}

TEST_F(PaprdCurveFit, EntriesBelowTheNoiseBinCopyIt)
{
    struct row {
        uint8_t setting;
        uint32_t bin;
    };
    // Setting 0 means the default bin 5, and 200 is held at the last table index, 63. Other values
    // are used as they are.
    for (const row r : {row{0, 5}, row{9, 9}, row{1, 1}, row{200, 63}}) {
        SCOPED_TRACE((int)r.setting);
        phy_paprd_settings()->curve_fit_noise_bin[0] = r.setting;
        // A saturating amplifier bends the curve, so neighbouring entries differ and a copied
        // entry can be told from a fitted one.
        const PaprdStruct *s = fit(hw_phy_paprd::bins_of(hw_phy_paprd::rapp(300.0, 80.0), 700.0, 60000));
        for (uint32_t j = 0; j < r.bin; j++)
            EXPECT_EQ(s->paprdTable[j], s->paprdTable[r.bin]) << j;
        // Bin 63 has no entry above it to compare with.
        if (r.bin < 63)
            EXPECT_NE(s->paprdTable[r.bin + 1], s->paprdTable[r.bin]);
    }
}

TEST_F(PaprdCurveFit, NoBinKeepsTheTableAndFlagsTheError)
{
    // A marker value in the table shows whether a fit without data wrote to it.
    phy_paprd_state()->paprdTable[7] = 0x1234u;
    std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
    const PaprdStruct *s = fit(raw);
    EXPECT_EQ(s->curveFitError, 1u);
    EXPECT_EQ(s->paprdTable[7], 0x1234u);
}

}  // namespace
