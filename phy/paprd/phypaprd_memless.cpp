/*
 * The memoryless predistortion table of a chain from the binned training
 * data: the fixed-point helpers (rounded division, polar to rectangular,
 * the vectoring CORDIC magnitude), the bins turned into curve points and
 * the direct method, which interpolates the inverse AM/AM and AM/PM
 * curves.
 *
 * The bins come from the hardware: every count, sum and index is masked
 * to its field and every interpolation point stays inside the 64 points.
 */
#include <cmath>
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"

namespace {

/* A quarter wave in Q10: entry i is 1023 cos(pi/2 x i / 1023). */
const uint16_t *cos_table()
{
    static uint16_t t[1024];
    static bool made = false;
    if (!made) {
        // Filled on the first call and kept. Entry 0 is 1023 and entry 1023 is 0, so reading from
        // the far end, t[1023 - r], gives the matching sine.
        for (uint32_t i = 0; i < 1024; i++)
            t[i] = (uint16_t)std::lround(1023.0 * std::cos(M_PI / 2.0 * (double)i / 1023.0));
        made = true;
    }
    return t;
}

// Half the divisor is added before dividing so that the quotient rounds; a tie goes toward plus
// infinity: 6 / 4 gives 2 and -6 / 4 gives -1. A zero divisor gives 0, so callers need no test of
// their own.
int64_t round_div64(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    return a >= 0 ? (a + b / 2) / b : (a + 1 - b / 2) / b;
}

int32_t mul_round_1023(int64_t p) { return (int32_t)((p >= 0 ? p + 511 : p - 510) / 1023); }

int32_t sgn(int64_t v) { return v >= 0 ? 1 : -1; }
// Equals v / 2^(k + 1) rounded, so k = 0 already halves: R(13, 1) is (6 + 1) >> 1 = 3 for 13 / 4.
int64_t R(int64_t v, uint32_t k) { return ((v >> k) + 1) >> 1; }

}  // namespace

int32_t phy_paprd_RoundDiv(int32_t a, int32_t b) { return (int32_t)round_div64(a, b); }

void phy_paprd_PolarToRect(int32_t *I, int32_t *Q, uint32_t magnitude, int32_t phase)
{
    const uint16_t *t = cos_table();
    // A turn is 4096 steps and the mask wraps a negative phase, -1 becoming 4095. The top two bits
    // pick the quadrant, the low ten index the quarter wave: phase 1024 reads c = 1023, s = 0, and
    // case 1 turns that into I = 0, Q = magnitude.
    const uint32_t p = (uint32_t)phase & 0xFFFu;
    const uint32_t r = p & 0x3FFu;
    int32_t c = t[r], s = t[1023 - r];
    switch (p >> 10) {
    case 0: break;
    case 1: {
        const int32_t c0 = c;
        c = -s;
        s = c0;
        break;
    }
    case 2:
        c = -c;
        s = -s;
        break;
    default: {
        const int32_t c0 = c;
        c = s;
        s = -c0;
        break;
    }
    }
    *I = mul_round_1023((int64_t)magnitude * c);
    *Q = mul_round_1023((int64_t)magnitude * s);
}

// Each step turns the vector toward the x axis by a halved shift until y is nearly 0 and x holds
// the length times the CORDIC gain. The magnitude leaves through out, which may be null; the
// return value is the last y correction, not the length.
int32_t phy_paprd_CordicMag(int32_t a, int32_t b, int64_t *out)
{
    int64_t A = a < 0 ? -(int64_t)a : a;
    if (A > 0x7FFFFFFF)
        A = 0x7FFFFFFF;
    int64_t t = sgn(b);
    const int64_t u = (int64_t)b - t * A;
    const int64_t xa = A + t * (int64_t)b;
    int64_t y = u - sgn(u) * R(xa, 0);
    int64_t x = xa + sgn(u) * R(u, 0);
    for (uint32_t i = 1; i <= 7; i++) {
        // Taken before y changes, because x must be updated from the same y that the rotation
        // started with.
        const int64_t r = R(y, i);
        t = sgn(y);
        y = y - t * R(x, i);
        x = x + t * r;
    }
    const int64_t r = R(y, 8);
    t = sgn(y);
    const int64_t y2 = y - t * R(x, 8);
    if (out != nullptr)
        *out = (sgn(y2) * R(y2, 9) + t * r + x) * 158720;
    return (int32_t)r;
}

void phy_core_PaprdPrepareRawdata(uint32_t, const uint32_t *raw, int32_t *X, int32_t *Y, int32_t *theta, uint8_t *valid,
                                  int32_t *max_idx)
{
    X[0] = Y[0] = theta[0] = 0;
    // Point 0 is the origin and counts as valid whatever the bins hold. Later exclusions start at
    // point 1, so a lower support for interpolation is left in every case.
    valid[0] = 1;
    *max_idx = 0;
    for (uint32_t p = 1; p < PAPRD_BINS; p++) {
        const uint32_t bin = p - 1;
        const int32_t n = bin < 63 ? (int32_t)(raw[bin] & 0xFFFu) : 0;
        if (n > 0) {
            // The sum holds offsets within a bin that is 8 wide, so the mean is added to the bin's
            // start with a rounding term of 4: bin 5 with sum 300 over 100 samples gives 3 + 40 +
            // 4 = 47.
            Y[p] = phy_paprd_RoundDiv((int32_t)(raw[64 + bin] & 0x7FFFu), n) + 8 * (int32_t)bin + 4;
            X[p] = phy_paprd_RoundDiv((int32_t)(raw[192 + bin] & 0xFFFFFFu), n);
            // The factor 32 keeps five fractional bits of phase through the division;
            // phy_core_PaprdCalcGainFxp rounds them off again after interpolating.
            theta[p] = phy_paprd_RoundDiv(32 * cal_sext(raw[128 + bin], 24), n);
        } else {
            X[p] = Y[p] = theta[p] = 0;
        }
        // A bin of 1 to 128 samples still gets its point values, but it cannot support an
        // interpolation or move max_idx.
        valid[p] = n > 128 ? 1 : 0;
        if (valid[p])
            *max_idx = (int32_t)p;
    }
    if (phy_paprd_settings()->verbose)
        PHYDEV_LOG("-Z9-PAPRD-:max_idx = %d (before adding bin#1)", *max_idx);
    PHYDEV_LOG("-Z9-PAPRD-:\t\tX\tY\ttheta");
    for (uint32_t p = 1; p < PAPRD_BINS; p++)
        PHYDEV_LOG("-Z9-PAPRD-[%2u]:%4lu\t%4lu\t%4d", p, X[p], Y[p], theta[p]);
}

namespace {

/* The curve value at x between the two points of pass v. */
int32_t interpolate(const int32_t *v, const int32_t *Y, int32_t lo, int32_t hi, int32_t x)
{
    // Covers lo == hi as well as a flat stretch, both of which would leave nothing to divide by.
    if (Y[hi] == Y[lo])
        return v[lo];
    // An x beyond hi is extrapolated along the same line. Between (40, 100) and (48, 120), x = 44
    // gives 100 + 20 x 4 / 8 = 110.
    const int64_t r = (int64_t)v[lo] + round_div64(((int64_t)v[hi] - v[lo]) * (x - Y[lo]), (int64_t)Y[hi] - Y[lo]);
    return r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : (int32_t)r);
}

}  // namespace

void phy_core_PaprdCalcGainFxp(phyInput *in, const uint32_t *raw)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    int32_t X[PAPRD_BINS], Y[PAPRD_BINS], theta[PAPRD_BINS];
    uint8_t valid[PAPRD_BINS];
    int32_t max_idx = 0;
    phy_core_PaprdPrepareRawdata(in->phyId, raw, X, Y, theta, valid, &max_idx);
    const int32_t m = max_idx / 2;
    if (max_idx != 0 && X[m] != 0) {
        // Gain in Q10 from the point halfway up the valid range: X = 2000 and Y = 1000 give
        // 1026000 / 2000 = 513. If that point is empty curveFitError is set, yet the table below
        // is still written from the gain already stored.
        const int32_t g = (X[m] + 1024 * Y[m]) / X[m];
        s->smallSignalGain = (uint32_t)(g < 1023 ? g : 1023);
        PHYDEV_LOG("small signal gain is %ld, max_bins %d", s->smallSignalGain, max_idx);
    } else {
        s->curveFitError = 1;
        PHYDEV_LOG("phy_core_PaprdCalcGainFxp : max bins %d X[GfxpIdx] %lu", max_idx, X[m]);
    }
    const uint32_t ch = s->txChain & 1u, half = phyInFreq1(in) >= 5945 ? 1u : 0u;
    int32_t P[PAPRD_BINS], A[PAPRD_BINS];
    bool phaseZero = false;
    for (uint32_t pass = 0; pass < 2; pass++) {
        uint8_t ok[PAPRD_BINS];
        // Each pass excludes its own share of low points, so it starts from a fresh copy of the
        // flags.
        memcpy(ok, valid, sizeof(ok));
        int32_t pct = pass == 0 ? cs->ampmPct[half][ch] : cs->amamPct[half][ch];
        if (pass == 0) {
            int64_t lo = 0, hi = 0;
            for (int32_t k = 11; k <= max_idx - 11; k++) {
                const int64_t v = 60 * (int64_t)theta[k];
                if (k == 11 || v < lo)
                    lo = v;
                if (k == 11 || v > hi)
                    hi = v;
            }
            // In theta's units this is 393216 / 60 / 32 = 204.8 phase steps, or 18 degrees of a
            // 4096-step turn. A wider spread drops the AM/PM correction: every table entry is then
            // built with phase 0.
            if (hi - lo > 393216) {
                pct = 100;
                phaseZero = true;
            }
        }
        int32_t N = (pct * max_idx + 50) / 100;
        if (N > (int32_t)PAPRD_BINS - 1)
            N = PAPRD_BINS - 1;
        for (int32_t k = 1; k <= N; k++)
            ok[k] = 0;
        if (pass == 0) {
            int32_t off = 0;
            for (int32_t k = 1; k < (int32_t)PAPRD_BINS; k++) {
                if (!ok[k])
                    continue;
                // The phase of the first kept point, averaged with its three predecessors where
                // they exist, becomes the zero reference for the whole curve.
                off = k > 3 ? (theta[k - 3] + theta[k - 2] + theta[k - 1] + theta[k]) / 4 : theta[k];
                break;
            }
            const int32_t end = (max_idx + 1 > 2 ? max_idx + 1 : 2);
            for (int32_t k = 1; k < end && k < (int32_t)PAPRD_BINS; k++)
                theta[k] -= off;
        }
        const int32_t *v = pass == 0 ? theta : X;
        for (int32_t j = 0; j < (int32_t)PAPRD_BINS; j++) {
            const int32_t x = 8 * j;
            int32_t lo = 0, hi = max_idx;
            if (x >= Y[max_idx]) {
                // Past the last valid output the curve continues along the line from ten points
                // back, which is less sensitive to noise than the last two points.
                lo = max_idx - 10 > 0 ? max_idx - 10 : 0;
            } else {
                // Y need not rise steadily, so hi is the first kept point above x, while lo is the
                // last kept one at or below it.
                for (int32_t k = 0; k < (int32_t)PAPRD_BINS; k++)
                    if (ok[k] && x < Y[k]) {
                        hi = k;
                        break;
                    }
                for (int32_t k = 0; k <= max_idx; k++)
                    if (ok[k] && Y[k] <= x)
                        lo = k;
            }
            const int32_t r = interpolate(v, Y, lo, hi, x);
            if (pass == 0)
                P[j] = r >= 0 ? (int32_t)(((int64_t)r + 16) >> 5) : (int32_t)(((int64_t)r - 15) >> 5);
            else
                A[j] = r;
        }
    }
    for (uint32_t j = 0; j < PAPRD_BINS; j++) {
        if (A[j] > 2800)
            A[j] = 2800;
        P[j] = P[j] < -6000 ? -6000 : (P[j] > 6000 ? 6000 : P[j]);
    }
    // The phase is eased in: none for the four smallest amplitudes, then half of the sixth
    // entry's.
    P[0] = P[1] = P[2] = P[3] = 0;
    P[4] = (P[5] + 2) / 2;
    for (int32_t j = 1; j < (int32_t)PAPRD_BINS; j++) {
        // A linear amplifier gives 2048 in each entry: with gain 512, output 80 (j = 10) needs
        // input 160, and 512 x 160 / 40 = 2048. Entry 0 would divide by zero, so it copies entry 1
        // afterwards.
        const int32_t mag = (int32_t)round_div64((int64_t)s->smallSignalGain * A[j], 4 * j);
        int32_t I = 0, Q = 0;
        phy_paprd_PolarToRect(&I, &Q, (uint32_t)(mag < 0 ? 0 : mag), phaseZero ? 0 : -P[j]);
        s->paprdTable[j] = paprd_pack(I, Q);
    }
    s->paprdTable[0] = s->paprdTable[1];
    if (cs->verbose)
        PHYDEV_LOG("small signal gain is %ld", s->smallSignalGain);
    if (cs->tablePrint)
        for (uint32_t j = 0; j < PAPRD_BINS; j++)
            PHYDEV_LOG("PA_in[%2d] = 0x%lx", j, s->paprdTable[j]);
}
