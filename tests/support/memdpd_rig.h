// Shared builders of the memory DPD tests: the training's capture buffer
// mapped at a bus address for the accelerator model, a memory-polynomial
// amplifier's capture in it, the PAPRD state of a memory training of
// chain 0, table 0 at 20 MHz, and an independent double-precision fit of
// the same kernels (receive-IQ correction first, then the kernel
// coefficients by least squares) to hold the firmware's result against.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "hw/hw_edpd_acc.h"
#include "hw/hw_phy_paprd.h"
#include "phy/phypaprd.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/edpd_arena.h"
#include "tests/support/phycal_rig.h"
#include "tests/support/phydev_rig.h"

namespace memdpd_rig {

using cplx = std::complex<double>;
constexpr uint64_t kBus = 0x7B000000ull;

/* A mildly compressing amplifier with memory. */
inline std::vector<hw_phy_paprd::memory_term> amplifier()
{
    return {{0, 0, 0.92, 0.05}, {0, 2, -0.18, 0.04}, {1, 0, 0.06, -0.03}, {2, 0, -0.02, 0.015}, {1, 2, -0.03, 0.0}};
}

class fixture : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        ASSERT_TRUE(hw_edpd_acc::install());
        cap_ = edpd_arena::ensure();
        ASSERT_NE(cap_, nullptr);
        saved_ = plat_mlo_windows[1];
        platform_mlo_window_set(1, kBus, (uint32_t)(uintptr_t)cap_, CALDB_EDPD_BUFFER_BYTES);
        hw_phy_paprd::memory_capture(cap_, amplifier(), 0.22, 7);
        PaprdStruct *s = phy_paprd_state();
        s->paprdType = 1;
        s->txChain = 0;
        s->tableIndex = 0;
        s->glutIndex = 0;
    }
    void TearDown() override
    {
        platform_mlo_window_set(1, saved_.paddr, saved_.vaddr, saved_.size);
        hw_edpd_acc::uninstall();
        phycal_rig::fixture::TearDown();
    }
    uint64_t *cap_ = nullptr;
    plat_mlo_window saved_{};
    phydev_rig::input in_;
};

inline cplx tx_of(const uint64_t *cap, uint32_t i)
{
    return {(double)memdpd_part(cap[i], 36), (double)memdpd_part(cap[i], 24)};
}
inline cplx rx_of(const uint64_t *cap, uint32_t i)
{
    return {(double)memdpd_part(cap[i], 12), (double)memdpd_part(cap[i], 0)};
}

/* Solves the normal equations of rows phi (n x K) against targets t. */
inline std::vector<cplx> lstsq(const std::vector<std::vector<cplx>> &phi, const std::vector<cplx> &t)
{
    const size_t K = phi.empty() ? 0 : phi[0].size();
    std::vector<std::vector<cplx>> M(K, std::vector<cplx>(K + 1));
    for (size_t r = 0; r < phi.size(); r++)
        for (size_t i = 0; i < K; i++) {
            for (size_t j = 0; j < K; j++)
                M[i][j] += std::conj(phi[r][i]) * phi[r][j];
            M[i][K] += std::conj(phi[r][i]) * t[r];
        }
    for (size_t c = 0; c < K; c++) {
        size_t p = c;
        for (size_t r = c + 1; r < K; r++)
            if (std::abs(M[r][c]) > std::abs(M[p][c]))
                p = r;
        std::swap(M[c], M[p]);
        if (std::abs(M[c][c]) == 0.0)
            continue;
        for (size_t r = 0; r < K; r++) {
            if (r == c)
                continue;
            const cplx f = M[r][c] / M[c][c];
            for (size_t j = c; j <= K; j++)
                M[r][j] -= f * M[c][j];
        }
    }
    std::vector<cplx> x(K);
    for (size_t i = 0; i < K; i++)
        x[i] = std::abs(M[i][i]) == 0.0 ? cplx(0, 0) : M[i][K] / M[i][i];
    return x;
}

/* The reference fit: the loop-back's DC (the mean of the first 11000
 * samples, truncated) removed, then corrected by a three-term receive-IQ
 * fit (x, conj(x), conj(previous) - conj(next)) whose output samples
 * are integers (truncated, as the correction delivers them), then the kernels of a
 * kernel set (loop-back at each factor's delay, 6 + base delay) fitted to
 * the transmit sample at delay 6; coefficients in Q11 as the firmware
 * keeps them. */
inline std::vector<cplx> reference_fit(const uint64_t *cap, const memDpdKernelSet &ks)
{
    const uint32_t chunk = MEMDPD_CHUNK;
    cplx sum = 0.0;
    for (uint32_t i = 0; i < 11000; i++)
        sum += rx_of(cap, i);
    const cplx dc(std::trunc(sum.real() / 11000), std::trunc(sum.imag() / 11000));
    const auto rx_of = [&](const uint64_t *c, uint32_t i) { return memdpd_rig::rx_of(c, i) - dc; };
    std::vector<std::vector<cplx>> phi;
    std::vector<cplx> tgt;
    for (uint32_t first = 0; first < MEMDPD_SAMPLES; first += chunk)
        for (uint32_t k = 1; k + 1 < chunk; k++) {
            const cplx p = rx_of(cap, first + k - 1), c = rx_of(cap, first + k), n = rx_of(cap, first + k + 1);
            phi.push_back({c, std::conj(c), std::conj(p) - std::conj(n)});
            tgt.push_back(tx_of(cap, first + k));
        }
    const std::vector<cplx> iq = lstsq(phi, tgt);
    int32_t delay[7] = {6};
    for (uint32_t t = 1; t < 7; t++)
        delay[t] = 6 + ks.baseDelay[t - 1];
    std::vector<uint32_t> trained;
    for (uint32_t k = 0; k < MEMDPD_KERNELS; k++)
        if (ks.factorTap[k][0] < 255)
            trained.push_back(k);
    phi.clear();
    tgt.clear();
    for (uint32_t first = 0; first < MEMDPD_SAMPLES; first += chunk) {
        std::vector<cplx> rx(chunk);
        for (uint32_t k = 0; k < chunk; k++) {
            const cplx p = k > 0 ? rx_of(cap, first + k - 1) : 0.0, c = rx_of(cap, first + k),
                       n = k + 1 < chunk ? rx_of(cap, first + k + 1) : 0.0;
            const cplx v = iq[0] * c + iq[1] * std::conj(c) + iq[2] * (std::conj(p) - std::conj(n));
            rx[k] = cplx(std::trunc(v.real()), std::trunc(v.imag()));
        }
        for (uint32_t k = 12; k + 12 < chunk; k++) {
            std::vector<cplx> row;
            for (uint32_t n : trained) {
                cplx v = 1.0;
                for (uint32_t f = 0; f < 5 && ks.factorCode[n][f] >= 0; f++) {
                    const cplx x = rx[k - (uint32_t)delay[ks.factorTap[n][f]]] / 2048.0;
                    v *=
                        ks.factorCode[n][f] == 0 ? x : (ks.factorCode[n][f] == 1 ? std::conj(x) : cplx(std::abs(x), 0));
                }
                row.push_back(v);
            }
            phi.push_back(row);
            tgt.push_back(tx_of(cap, first + k - 6) / 2048.0);
        }
    }
    std::vector<cplx> c = lstsq(phi, tgt);
    std::vector<cplx> out(MEMDPD_KERNELS, 0.0);
    for (size_t i = 0; i < trained.size(); i++)
        out[trained[i]] = c[i] * 2048.0;
    return out;
}

}  // namespace memdpd_rig
