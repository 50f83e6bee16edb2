/*
 * The combined calibration's per-class data (see phycal_fdmt_wave.h).
 */
#include "phy/phycal_fdmt_wave.h"

#include "phy/phycal_fdmt_est.h"

uint32_t fdmtClassTones(uint32_t cls, uint32_t tones[24])
{
    static const uint32_t kStep[5] = {6, 6, 12, 12, 24};
    static const uint32_t kLast[5] = {30, 60, 120, 252, 504};
    const uint32_t c = cls < 5 ? cls : 0u;
    uint32_t n = 0;
    tones[n++] = 0;
    tones[n++] = 2;
    for (uint32_t t = kStep[c]; t <= kLast[c] && n < 24; t += kStep[c])
        tones[n++] = t;
    return n;
}

uint32_t fdmtPlaybackLen(uint32_t cls, bool wide)
{
    switch (cls) {
    case 0: return wide ? 1536u : 384u;
    case 1: return 768u;
    case 2:
    case 3: return 1536u;
    default: return 3072u;
    }
}

void fdmtPlaybackSample(uint32_t cls, uint32_t len, uint32_t n, int16_t *re, int16_t *im)
{
    const uint32_t T = fdmtNumTones(cls), N = 2u * T + 3u;
    uint32_t played = 0;
    for (uint32_t p = 2; p + 1u < N; p += 2)
        played++;
    const int32_t amp = 16000 / (int32_t)(played != 0 ? played : 1u);
    int32_t sr = 0, si = 0;
    for (uint32_t p = 2; p + 1u < N; p += 2) {
        const int64_t b = fdmtPosBin(T, p);
        const int32_t ph = (int32_t)(((b * 1536 * (int64_t)n) / (int64_t)(len != 0 ? len : 1u)) % 1536);
        sr += (amp * fdmtCos(ph)) >> 7;
        si += (amp * fdmtSin(ph)) >> 7;
    }
    *re = (int16_t)sr;
    *im = (int16_t)si;
}

void fdmtPlaybackStep(uint32_t cls, bool wide, uint32_t len, uint32_t i, uint32_t *word, uint16_t *half)
{
    const uint32_t N = fdmtPlaybackLen(cls, wide);
    int16_t r, q;
    fdmtPlaybackSample(cls, len, i, &r, &q);
    *word = (uint16_t)r | ((uint32_t)(uint16_t)q << 16);
    fdmtPlaybackSample(cls, len, i + N / 2u, &r, &q);
    *half = (uint16_t)(((uint16_t)r >> 8) | ((uint16_t)q & 0xFF00u));
}

void fdmtRxMapEntry(uint32_t sel, uint32_t xlna, uint32_t g, uint32_t *row, uint32_t *lna)
{
    uint32_t r = ((g + 4u * (sel & 3u)) * 5u) / 64u;
    *row = r > 19u ? 19u : r;
    *lna = xlna ? (g >= 128u ? 1u : 2u) : 0u;
}
