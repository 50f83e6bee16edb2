/*
 * Memory DPD helpers: the NMSE of a fit in 0.1 dB, the band-edge channels,
 * the standalone coefficients' common shift and the memory look-up table
 * words with their saturated slopes.
 */
#include <cmath>

#include "phy/phydev_log.h"
#include "phy/phypaprd.h"

namespace {

/* round(100 log10((32 + i) / 32)) for i = 0..32. */
int32_t nmse_frac(uint32_t i) { return (int32_t)std::lround(100.0 * std::log10((32.0 + (double)i) / 32.0)); }

int32_t sat10(int32_t v) { return v < -512 ? -512 : (v > 511 ? 511 : v); }

}  // namespace

int32_t phy_dev_MemDpdNmse(uint64_t signal, uint64_t error)
{
    /* An error sum below 2^31 divides by 1: the NMSE is then as good as
     * the signal alone tells. */
    const uint64_t den = (error >> 31) != 0 ? (error >> 31) : 1u;
    uint64_t q = (signal >> 31) / den;
    if (q > 0xFFFFFFFFull)
        q = 0xFFFFFFFFull;
    uint64_t v = 32u * q;
    int32_t s = 0;
    if (q > 1) {
        bool more = true;
        while (more) {
            more = v > 127;
            v >>= 1;
            s += 30;
        }
    }
    const int64_t idx = (int64_t)v - 32;
    const int32_t f = nmse_frac((uint32_t)(idx < 0 ? 0 : (idx > 32 ? 32 : idx)));
    return -(s + f);
}

bool phy_dev_MemDpdIsBandEdge(uint32_t freq, uint32_t bwIdx)
{
    return bwIdx == 0 && (freq == 2462 || freq == 2467 || freq == 2472);
}

int8_t phy_dev_MemDpdQuantise(int32_t *I, int32_t *Q)
{
    int64_t m = 0;
    for (uint32_t c = 0; c < 6; c++) {
        const int64_t a = (I[c] < 0 ? -(int64_t)I[c] : (int64_t)I[c]), b = (Q[c] < 0 ? -(int64_t)Q[c] : (int64_t)Q[c]);
        m = a > m ? a : m;
        m = b > m ? b : m;
    }
    int32_t s = 7;
    if (m > 1) {
        int32_t l = 0;
        while ((m >> (l + 1)) != 0)
            l++;
        s = 10 - l;
    }
    s = s < -7 ? -7 : (s > 7 ? 7 : s);
    for (uint32_t c = 0; c < 6; c++) {
        if (s >= 0) {
            I[c] = (int32_t)((int64_t)I[c] * (1ll << s));
            Q[c] = (int32_t)((int64_t)Q[c] * (1ll << s));
        } else {
            I[c] >>= -s;
            Q[c] >>= -s;
        }
    }
    return (int8_t)-s;
}

uint64_t phy_dev_MemDpdLutWord(const int16_t *v, uint32_t m)
{
    m &= 7u;
    const int32_t base = v[2 * m];
    const uint32_t slope = (uint32_t)sat10(v[2 * m + 1] - base) & 0x3FFu;
    const uint32_t back = m == 0 ? 0u : (uint32_t)sat10(v[2 * m - 1] - base) & 0x3FFu;
    return (uint64_t)(slope | (((uint32_t)base & 0x3FFFu) << 16)) | ((uint64_t)back << 32);
}
