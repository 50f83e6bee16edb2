/*
 * Memory DPD per training: the estimator over the capture of a
 * memory-polynomial amplifier (the 12288-sample passes, Q31 kernel
 * products and the 22-kernel soft-float LDL solve) in software and with
 * the accelerator model taking the correlation, beside a plain
 * double-precision least-squares fit of the same kernels.  Each run checks
 * its path ran: the training reaches an NMSE below -30 (0.1 dB), the plain
 * fit a finite linear coefficient.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_edpd_acc.h"
#include "hw/hw_phy_paprd.h"
#include "kora/kora_sim.h"
#include "phy/phypaprd.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/edpd_arena.h"

namespace {

constexpr uint64_t kBus = 0x7B000000ull;

std::vector<hw_phy_paprd::memory_term> pa()
{
    return {{0, 0, 0.92, 0.05}, {0, 2, -0.18, 0.04}, {1, 0, 0.06, -0.03}, {2, 0, -0.02, 0.015}, {1, 2, -0.03, 0.0}};
}

/* The training's buffer (taken as from arena 1, which stays the
 * process's), mapped for the accelerator, holding the capture. */
uint64_t *capture()
{
    static uint64_t *buf = [] {
        uint64_t *b = edpd_arena::ensure();
        platform_mlo_window_set(1, kBus, (uint32_t)(uintptr_t)b, CALDB_EDPD_BUFFER_BYTES);
        hw_phy_paprd::memory_capture(b, pa(), 0.22, 7);
        return b;
    }();
    return buf;
}

phyInput input()
{
    phyInput in{};
    phyWr32(in.phyBase, PHY0_BASE);
    in.band_center_freq1[0] = (uint8_t)2437;
    in.band_center_freq1[1] = (uint8_t)(2437 >> 8);
    in.txChMask = in.rxChMask = 1;
    return in;
}

BENCH_OP uint32_t bench_op_memdpd_train(phyInput *in) { return phy_dev_MemDpdTrain(in); }

/* The same kernels fitted in doubles over every window position: the
 * normal equations and a complex Gaussian elimination. */
BENCH_OP double bench_op_memdpd_plain_fit(const uint64_t *cap)
{
    using cd = std::complex<double>;
    const memDpdKernelSet *ks = phy_dev_MemDpdKernelSet(0);
    uint32_t trained[MEMDPD_KERNELS], K = 0;
    for (uint32_t k = 0; k < MEMDPD_KERNELS; k++)
        if (ks->factorTap[k][0] < 255)
            trained[K++] = k;
    int32_t delay[7] = {6};
    for (uint32_t t = 1; t < 7; t++)
        delay[t] = 6 + ks->baseDelay[t - 1];
    static cd M[MEMDPD_KERNELS][MEMDPD_KERNELS + 1];
    for (auto &row : M)
        for (cd &v : row)
            v = 0.0;
    const auto rx = [&](uint32_t i) { return cd(memdpd_part(cap[i], 12), memdpd_part(cap[i], 0)) / 2048.0; };
    for (uint32_t first = 0; first < MEMDPD_SAMPLES; first += MEMDPD_CHUNK)
        for (uint32_t k = 12; k + 12 < MEMDPD_CHUNK; k++) {
            cd phi[MEMDPD_KERNELS];
            for (uint32_t n = 0; n < K; n++) {
                cd v = 1.0;
                for (uint32_t f = 0; f < 5 && ks->factorCode[trained[n]][f] >= 0; f++) {
                    const cd x = rx(first + k - (uint32_t)delay[ks->factorTap[trained[n]][f]]);
                    const int8_t code = ks->factorCode[trained[n]][f];
                    v *= code == 0 ? x : (code == 1 ? std::conj(x) : cd(std::abs(x), 0));
                }
                phi[n] = v;
            }
            const uint64_t t = cap[first + k - 6];
            const cd target = cd(memdpd_part(t, 36), memdpd_part(t, 24)) / 2048.0;
            for (uint32_t i = 0; i < K; i++) {
                for (uint32_t j = 0; j < K; j++)
                    M[i][j] += std::conj(phi[i]) * phi[j];
                M[i][K] += std::conj(phi[i]) * target;
            }
        }
    for (uint32_t c = 0; c < K; c++)
        for (uint32_t r = c + 1; r < K; r++) {
            const cd f = M[r][c] / M[c][c];
            for (uint32_t k = c; k <= K; k++)
                M[r][k] -= f * M[c][k];
        }
    cd x[MEMDPD_KERNELS];
    for (int i = (int)K - 1; i >= 0; i--) {
        cd v = M[i][K];
        for (uint32_t k = (uint32_t)i + 1; k < K; k++)
            v -= M[i][k] * x[k];
        x[i] = v / M[i][i];
    }
    return x[0].real();
}

void train(benchmark::State &state, uint8_t acc)
{
    const bool clock = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    if (acc && !hw_edpd_acc::install()) {
        state.SkipWithError("no accelerator model");
        return;
    }
    phyInput in = input();
    capture();
    phy_paprd_settings()->edpdHwAcc = acc;
    for (auto _ : state) {
        nmsex10 = 0;
        if (bench_op_memdpd_train(&in) != 1 || nmsex10 >= -30)
            state.SkipWithError("the training did not fit the amplifier");
    }
    phy_paprd_settings()->edpdHwAcc = 0;
    if (acc)
        hw_edpd_acc::uninstall();
    kora_sim::set_virtual_clock(clock);
}

void BM_MemDpdTrainSoftware(benchmark::State &state) { train(state, 0); }
BENCHMARK(BM_MemDpdTrainSoftware)->Unit(benchmark::kMillisecond);

void BM_MemDpdTrainAccelerator(benchmark::State &state) { train(state, 1); }
BENCHMARK(BM_MemDpdTrainAccelerator)->Unit(benchmark::kMillisecond);

void BM_MemDpdPlainDoubleFit(benchmark::State &state)
{
    const uint64_t *cap = capture();
    for (auto _ : state) {
        const double c = bench_op_memdpd_plain_fit(cap);
        if (!std::isfinite(c) || c == 0.0)
            state.SkipWithError("the plain fit gave no coefficient");
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_MemDpdPlainDoubleFit)->Unit(benchmark::kMillisecond);

}  // namespace
