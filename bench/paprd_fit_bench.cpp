/*
 * The memoryless PAPRD fits per training: the curve fit (weighted normal
 * equations, software floating point and the complex LDL solve, then the
 * 64-entry table) and the direct method on the bins of a compressing
 * amplifier, beside a plain double-precision least-squares fit of the same
 * five-term polynomial.  Each run checks its path ran: the curve fit and
 * the direct method leave a non-zero table entry, the plain fit a finite
 * coefficient.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_phy_paprd.h"
#include "phy/phypaprd.h"

namespace {

const std::vector<uint32_t> &bins()
{
    static const std::vector<uint32_t> b = hw_phy_paprd::bins_of(hw_phy_paprd::rapp(300.0, 80.0), 700.0, 60000);
    return b;
}

phyInput input()
{
    phyInput in{};
    phyWr32(in.phyBase, PHY0_BASE);
    in.band_center_freq1[0] = (uint8_t)2437;
    in.band_center_freq1[1] = (uint8_t)(2437 >> 8);
    return in;
}

BENCH_OP void bench_op_paprd_curve_fit(phyInput *in, const uint32_t *raw)
{
    phy_core_PaprdProcessTrainingDataWithCurveFit(in, raw);
}

BENCH_OP void bench_op_paprd_direct(phyInput *in, const uint32_t *raw) { phy_core_PaprdCalcGainFxp(in, raw); }

/* The same fit in doubles: normal equations of x_b = sum c_k y_b r_b^k and
 * a complex Gaussian elimination. */
BENCH_OP double bench_op_paprd_plain_fit(const uint32_t *raw)
{
    using cd = std::complex<double>;
    cd M[5][6] = {};
    for (uint32_t b = 0; b < 63; b++) {
        const double n = raw[b];
        if (n <= 0)
            continue;
        const double X = raw[192 + b] / n, Y = 8.0 * b + raw[64 + b] / n;
        const double th = 2.0 * M_PI * (int32_t)((raw[128 + b] << 8)) / 256.0 / n / 4096.0;
        const cd y = std::polar(Y, th);
        cd phi[5];
        for (uint32_t k = 0; k < 5; k++)
            phi[k] = y * std::pow(Y / 512.0, (double)k);
        for (uint32_t i = 0; i < 5; i++) {
            for (uint32_t j = 0; j < 5; j++)
                M[i][j] += n * std::conj(phi[i]) * phi[j];
            M[i][5] += n * X * std::conj(phi[i]);
        }
    }
    for (uint32_t c = 0; c < 5; c++)
        for (uint32_t r = c + 1; r < 5; r++) {
            const cd f = M[r][c] / M[c][c];
            for (uint32_t k = c; k < 6; k++)
                M[r][k] -= f * M[c][k];
        }
    cd x[5];
    for (int i = 4; i >= 0; i--) {
        cd v = M[i][5];
        for (int k = i + 1; k < 5; k++)
            v -= M[i][k] * x[k];
        x[i] = v / M[i][i];
    }
    return x[0].real();
}

void BM_PaprdCurveFit(benchmark::State &state)
{
    phyInput in = input();
    for (auto _ : state) {
        phy_paprd_state()->paprdTable[30] = 0;
        bench_op_paprd_curve_fit(&in, bins().data());
        if (phy_paprd_state()->paprdTable[30] == 0)
            state.SkipWithError("the curve fit left no table");
    }
}
BENCHMARK(BM_PaprdCurveFit);

void BM_PaprdDirectMethod(benchmark::State &state)
{
    phyInput in = input();
    for (auto _ : state) {
        phy_paprd_state()->paprdTable[30] = 0;
        bench_op_paprd_direct(&in, bins().data());
        if (phy_paprd_state()->paprdTable[30] == 0)
            state.SkipWithError("the direct method left no table");
    }
}
BENCHMARK(BM_PaprdDirectMethod);

void BM_PaprdPlainDoubleFit(benchmark::State &state)
{
    for (auto _ : state) {
        const double c = bench_op_paprd_plain_fit(bins().data());
        if (!std::isfinite(c) || c == 0.0)
            state.SkipWithError("the plain fit gave no coefficient");
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PaprdPlainDoubleFit);

}  // namespace
