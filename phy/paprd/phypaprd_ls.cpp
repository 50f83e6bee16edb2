/*
 * The software floating point of the PAPRD fits, the complex least-squares
 * workspace with its LDL solver, and the memoryless curve fit on the
 * training bins: a weighted fit of a complex polynomial in the output
 * amplitude whose values make the 64-entry table.
 *
 * The soft float keeps a 32-bit mantissa with bit 31 set (or 0), a 16-bit
 * exponent and a sign: value = sign x mantissa / 2^32 x 2^exponent.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_sat.h"

namespace {

// Returns the position of the highest set bit plus one: 0 for 0, 1 for 1 and 8 for 255.
uint32_t bitlen(uint64_t v)
{
    uint32_t n = 0;
    while (v != 0) {
        n++;
        v >>= 1;
    }
    return n;
}

// Zero is recognised by its mantissa alone; the exponent and sign carry no meaning then.
constexpr pdFloat kZero = {0, 0, 1, 0};

using paprd_sat::sat32;
using paprd_sat::sat_add;

/* (a x b x 2) >> 32, saturated: the Q31 product. */
int32_t q31_mul(int32_t a, int32_t b)
{
    // Half times half, 2^30 x 2^30, gives 2^29, a quarter. Only INT32_MIN times itself leaves the
    // range, and it becomes INT32_MAX.
    const int64_t p = ((int64_t)a * b) >> 31;
    return p > INT32_MAX ? INT32_MAX : (p < INT32_MIN ? INT32_MIN : (int32_t)p);
}

// The accelerator read and the curve fit share this one workspace, so a system must be solved
// before the next one is filled in.
paprdLsWork g_ls;

}  // namespace

// Moves the highest set bit to bit 31 and corrects the exponent, truncating any bits shifted out.
// m = 3 with e = 32 becomes 0xC0000000 with e = 2, which is 0.75 x 4 = 3.
pdFloat pdFloatNormalize(uint64_t m, int32_t e, int32_t s)
{
    if (m == 0)
        return kZero;
    const uint32_t n = bitlen(m);
    if (n > 32) {
        m >>= (n - 32);
        e += (int32_t)(n - 32);
    } else {
        m <<= (32 - n);
        e -= (int32_t)(32 - n);
    }
    return pdFloat{(uint32_t)m, (int16_t)e, (int8_t)(s < 0 ? -1 : 1), 0};
}

pdFloat pdFloatFromInt64(int64_t v)
{
    if (v == 0)
        return kZero;
    // The magnitude is formed in unsigned arithmetic, because negating INT64_MIN as a signed value
    // would overflow.
    const uint64_t m = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
    /* |v| / 2^32 x 2^(32 + shift) with the shift of the normalisation. */
    return pdFloatNormalize(m, 32, v < 0 ? -1 : 1);
}

// Rounds to nearest, halves away from zero: 2.5 is 0xA0000000 with e = 2, and adding 2^29 before
// the shift by 30 gives 3.
int64_t pdFloatToInt(pdFloat f)
{
    if (f.m == 0)
        return 0;
    int64_t v;
    if (f.e <= 32) {
        const int32_t sh = 32 - f.e;
        if (sh > 33)
            return 0;
        v = sh == 0 ? (int64_t)f.m : (int64_t)(((uint64_t)f.m + (1ull << (sh - 1))) >> sh);
    } else {
        const int32_t sh = f.e - 32;
        // Saturates from a shift of 31 on; a negative value then ends at -INT64_MAX.
        v = sh >= 31 ? INT64_MAX : (int64_t)((uint64_t)f.m << sh);
    }
    return f.s < 0 ? -v : v;
}

pdFloat pdFloatMul(pdFloat a, pdFloat b)
{
    if (a.m == 0 || b.m == 0)
        return kZero;
    // Two normalised mantissas multiply to at least 2^62, so the upper half needs at most one bit
    // of normalisation.
    return pdFloatNormalize(((uint64_t)a.m * b.m) >> 32, a.e + b.e, a.s * b.s);
}

pdFloat pdFloatAdd(pdFloat a, pdFloat b)
{
    if (a.m == 0)
        return b;
    if (b.m == 0)
        return a;
    // With exponents more than 24 apart the smaller operand is dropped. This also bounds the
    // alignment shifts below to 24.
    if (a.e - b.e > 24)
        return a;
    if (b.e - a.e > 24)
        return b;
    const int32_t e = a.e > b.e ? a.e : b.e;
    const int64_t ma = (int64_t)((uint64_t)a.m >> (e - a.e)) * a.s;
    const int64_t mb = (int64_t)((uint64_t)b.m >> (e - b.e)) * b.s;
    const int64_t sum = ma + mb;
    // Full cancellation gives a zero mantissa, which the normalisation turns into kZero.
    return pdFloatNormalize(sum < 0 ? (uint64_t)(-sum) : (uint64_t)sum, e, sum < 0 ? -1 : 1);
}

pdFloat pdFloatSub(pdFloat a, pdFloat b)
{
    b.s = (int8_t)-b.s;
    return pdFloatAdd(a, b);
}

// Division by zero returns zero instead of trapping. The quotient of two normalised mantissas lies
// between 1/2 and 2, so it takes at most 33 bits before normalisation.
pdFloat pdFloatDiv(pdFloat a, pdFloat b)
{
    if (a.m == 0 || b.m == 0)
        return kZero;
    return pdFloatNormalize(((uint64_t)a.m << 32) / b.m, a.e - b.e, a.s * b.s);
}

namespace {

struct cf {
    pdFloat re, im;
};
cf cmul(cf a, cf b)
{
    return {pdFloatSub(pdFloatMul(a.re, b.re), pdFloatMul(a.im, b.im)),
            pdFloatAdd(pdFloatMul(a.re, b.im), pdFloatMul(a.im, b.re))};
}
cf conj(cf a)
{
    a.im.s = (int8_t)-a.im.s;
    return a;
}
cf csub(cf a, cf b) { return {pdFloatSub(a.re, b.re), pdFloatSub(a.im, b.im)}; }
cf cscale(cf a, pdFloat r) { return {pdFloatMul(a.re, r), pdFloatMul(a.im, r)}; }
cf cdiv_real(cf a, pdFloat r) { return {pdFloatDiv(a.re, r), pdFloatDiv(a.im, r)}; }
cf from64(int64_t re, int64_t im) { return {pdFloatFromInt64(re), pdFloatFromInt64(im)}; }
// Packed lower triangle, valid only for j <= i: (2, 1) is index 4. An element above the diagonal
// is read as the conjugate of its mirror.
uint32_t tri(uint32_t i, uint32_t j) { return i * (i + 1) / 2 + j; }

}  // namespace

paprdLsWork *phy_paprd_ls(void) { return &g_ls; }

// Also sets the system size that the accumulation and the solver use. It must run before the first
// sample, since the accumulation adds to what is there.
void phy_paprd_LsClear(uint32_t K)
{
    memset(&g_ls, 0, sizeof(g_ls));
    g_ls.K = (int8_t)(K > PAPRD_LS_MAX ? PAPRD_LS_MAX : K);
}

// Adds one weighted sample to the normal equations. phi needs at least K rows, and the target is
// real.
void phy_paprd_LsAccumulate(const int64_t (*phi)[2], int64_t target, int64_t w)
{
    const uint32_t K = (uint32_t)g_ls.K;
    for (uint32_t i = 0; i < K; i++) {
        /* conj(phi_i) x phi_j, weighted */
        for (uint32_t j = 0; j <= i; j++) {
            const int64_t re = phi[i][0] * phi[j][0] + phi[i][1] * phi[j][1];
            const int64_t im = phi[i][0] * phi[j][1] - phi[i][1] * phi[j][0];
            int64_t *a = g_ls.A[tri(i, j)];
            // Only the sum saturates; the product must fit 64 bits by the caller's scaling. In the
            // curve fit, phi stays within 2^24 and the weight below 2^12, so re x w stays within
            // 2^61.
            a[0] = sat_add(a[0], re * w);
            a[1] = sat_add(a[1], im * w);
        }
        g_ls.b[i][0] = sat_add(g_ls.b[i][0], target * phi[i][0] * w);
        g_ls.b[i][1] = sat_add(g_ls.b[i][1], -target * phi[i][1] * w);
    }
}

// Factors the matrix, then solves in three passes: forward through L, division by D, backward
// through L^H. A and b are left unchanged, and the coefficients are stored with fracBits fraction
// bits.
void phy_paprd_LdlSolve(uint32_t fracBits)
{
    const uint32_t K = (uint32_t)g_ls.K;
    // Static storage keeps these arrays off the stack but makes the solver non-reentrant.
    static cf L[PAPRD_LS_MAX * (PAPRD_LS_MAX + 1) / 2];
    static pdFloat D[PAPRD_LS_MAX];
    static cf z[PAPRD_LS_MAX];
    /* The stored entry (i, j), j <= i, is M(i, j) = sum conj(phi_i) phi_j
     * of the normal equations M c = b; M = L D L^H. */
    for (uint32_t j = 0; j < K; j++) {
        // The matrix is Hermitian, so only the real part of the diagonal is used. The columns must
        // be handled from left to right, as column j needs all earlier ones.
        pdFloat d = pdFloatFromInt64(g_ls.A[tri(j, j)][0]);
        for (uint32_t k = 0; k < j; k++) {
            const cf l = L[tri(j, k)];
            d = pdFloatSub(d, pdFloatMul(pdFloatAdd(pdFloatMul(l.re, l.re), pdFloatMul(l.im, l.im)), D[k]));
        }
        D[j] = d;
        for (uint32_t i = j + 1; i < K; i++) {
            cf a = from64(g_ls.A[tri(i, j)][0], g_ls.A[tri(i, j)][1]);
            for (uint32_t k = 0; k < j; k++)
                a = csub(a, cscale(cmul(L[tri(i, k)], conj(L[tri(j, k)])), D[k]));
            // A zero pivot clears its column, and the matching z is cleared below, so a basis
            // function without any data gets coefficient 0 instead of breaking the solution.
            L[tri(i, j)] = d.m != 0 ? cdiv_real(a, d) : cf{kZero, kZero};
        }
    }
    for (uint32_t i = 0; i < K; i++) {
        cf v = from64(g_ls.b[i][0], g_ls.b[i][1]);
        for (uint32_t k = 0; k < i; k++)
            v = csub(v, cmul(L[tri(i, k)], z[k]));
        z[i] = v;
    }
    for (uint32_t i = 0; i < K; i++)
        z[i] = D[i].m != 0 ? cdiv_real(z[i], D[i]) : cf{kZero, kZero};
    // Runs from the last row up, because row i needs the finished values of all rows below it.
    for (int32_t i = (int32_t)K - 1; i >= 0; i--) {
        cf v = z[i];
        for (uint32_t k = (uint32_t)i + 1; k < K; k++)
            v = csub(v, cmul(conj(L[tri(k, (uint32_t)i)]), z[k]));
        z[i] = v;
        // Only this copy is scaled; z[i] stays unscaled for the rows still to come.
        cf c = v;
        if (c.re.m)
            c.re.e = (int16_t)(c.re.e + (int32_t)fracBits);
        if (c.im.m)
            c.im.e = (int16_t)(c.im.e + (int32_t)fracBits);
        g_ls.c[i][0] = sat32(pdFloatToInt(c.re));
        g_ls.c[i][1] = sat32(pdFloatToInt(c.im));
    }
}

// Fits x / y as a polynomial of |y| over the bins and evaluates it at 64 amplitudes. If the middle
// bin is empty it sets curveFitError and leaves the table and the gain as they were.
void phy_paprd_CurveFitOnBinning(uint32_t, const uint32_t *n, const uint32_t *resid, const uint32_t *phase,
                                 const uint32_t *xsum, uint32_t *gain, uint32_t *table, uint32_t chain)
{
    const PaprdCalSetting *cs = phy_paprd_settings();
    int32_t X8[PAPRD_BINS], Y8[PAPRD_BINS], th[PAPRD_BINS];
    for (uint32_t b = 0; b < PAPRD_BINS; b++) {
        const int32_t cnt = (int32_t)(n[b] & 0xFFFu);
        if (cnt > 0 && b < 63) {
            // Both averages are scaled by 8. Bin 2 with 100 samples, x sum 5000 and residue sum
            // 200 gives X8 = 400 and Y8 = 128 + 32 + 16 = 176.
            X8[b] = (int32_t)(8 * (xsum[b] & 0xFFFFFFu)) / cnt;
            Y8[b] = 64 * (int32_t)b + 32 + (int32_t)(8 * (resid[b] & 0x7FFFu)) / cnt;
            th[b] = cal_sext(phase[b], 24) / cnt;
        } else {
            X8[b] = Y8[b] = th[b] = 0;
        }
    }
    const uint32_t ch = chain & 1u;
    const uint32_t noise =
        cs->curve_fit_noise_bin[ch] != 0 ? (cs->curve_fit_noise_bin[ch] < 64 ? cs->curve_fit_noise_bin[ch] : 63u) : 5u;
    const uint32_t ssg = cs->curve_fit_sm_sgi_gain[ch] != 0 ? cs->curve_fit_sm_sgi_gain[ch] : 256u;
    uint32_t max_bin = 0;
    // The last hit wins, so this is the highest bin with more than 128 samples.
    for (uint32_t b = 0; b <= 62; b++)
        if ((n[b] & 0xFFFu) > 128)
            max_bin = b;
    if (cs->verbose)
        PHYDEV_LOG("max_bin = %d", max_bin);
    const uint32_t m = max_bin / 2;
    // Guards the division below.
    if (Y8[m] == 0) {
        /* No bin to normalise by: the table stays as it was. */
        phy_paprd_state()->curveFitError = 1;
        return;
    }
    // Scales Y8 so that the middle bin matches a quarter of X8: with 400 and 176, g = 36 and Y8
    // becomes 176 x 36 >> 6 = 99.
    const int32_t g = (16 * X8[m]) / Y8[m];
    for (uint32_t b = 0; b < PAPRD_BINS; b++)
        Y8[b] = (int32_t)(((int64_t)Y8[b] * g) >> 6);
    phy_paprd_LsClear(5);
    for (uint32_t b = 0; b < PAPRD_BINS; b++) {
        if (X8[b] == 0 || Y8[b] == 0)
            continue;
        int32_t I, Q;
        phy_paprd_PolarToRect(&I, &Q, (uint32_t)Y8[b], th[b]);
        // The shift by 19 makes an amplitude of 4096 full scale in Q31; larger ones saturate.
        const int32_t r = sat32((int64_t)Y8[b] << 19);
        int32_t pi = sat32((int64_t)I << 19), pq = sat32((int64_t)Q << 19);
        int64_t phi[5][2];
        // Row k is y |y|^k. The shift by 7 leaves headroom for the 64-bit sums.
        for (uint32_t k = 0; k < 5; k++) {
            phi[k][0] = pi >> 7;
            phi[k][1] = pq >> 7;
            pi = q31_mul(pi, r);
            pq = q31_mul(pq, r);
        }
        // Bins below the noise limit get weight 0, the others count by their number of samples.
        const int64_t w = b >= noise ? (int64_t)(n[b] & 0xFFFu) : 0;
        // phi carries Y8 x 4096 and Y8 is about X8 / 4, so a factor of 1024 brings the target to
        // the same scale and a linear response gives a first coefficient near 1.0.
        phy_paprd_LsAccumulate(phi, (int64_t)X8[b] * 1024, w);
    }
    phy_paprd_LdlSolve(11);
    for (uint32_t j = 0; j < PAPRD_BINS; j++) {
        // Entry j stands for the amplitude j / 64 in Q31.
        const int32_t u = sat32((int64_t)j << 25);
        int64_t re = (int64_t)g_ls.c[0][0] * INT32_MAX, im = (int64_t)g_ls.c[0][1] * INT32_MAX;
        int32_t p = u;
        for (uint32_t k = 1; k < 5; k++) {
            re = sat_add(re, (int64_t)g_ls.c[k][0] * p);
            im = sat_add(im, (int64_t)g_ls.c[k][1] * p);
            p = q31_mul(p, u);
        }
        // One extra bit is kept for rounding: a constant coefficient of 2048 gives 4095 here and
        // 2048 after the next step.
        int64_t ri = re >> 30, ii = im >> 30;
        ri = (ri >> 1) + (ri & 1);
        ii = (ii >> 1) + (ii & 1);
        // Each part is limited to a signed 14-bit range before packing.
        ri = ri < -8192 ? -8192 : (ri > 8191 ? 8191 : ri);
        ii = ii < -8192 ? -8192 : (ii > 8191 ? 8191 : ii);
        table[j] = paprd_pack((int32_t)ri, (int32_t)ii);
    }
    const uint32_t nb = noise > 1 ? noise : 1u;
    // Entries below the noise limit had no weight in the fit, so they repeat the entry at the
    // limit: with a limit of 5, entries 0 to 4 copy entry 5.
    for (uint32_t j = 0; j < nb && j < PAPRD_BINS; j++)
        table[j] = table[noise];
    *gain = ssg;
}

void phy_core_PaprdProcessTrainingDataWithCurveFit(phyInput *in, const uint32_t *raw)
{
    PaprdStruct *s = phy_paprd_state();
    PHYDEV_LOG("--Z9-PAPRD-: Board id is 0%x", phyRd16(in->boardId));
    PHYDEV_LOG("--Z9-PAPRD-: Phy Id is 0%x", in->phyId);
    uint32_t n[PAPRD_BINS], r[PAPRD_BINS], p[PAPRD_BINS], x[PAPRD_BINS];
    // Splits the raw buffer into its four blocks and blanks bin 63, which the fit does not use.
    for (uint32_t b = 0; b < PAPRD_BINS; b++) {
        n[b] = b < 63 ? raw[b] : 0;
        r[b] = b < 63 ? raw[64 + b] : 0;
        p[b] = b < 63 ? raw[128 + b] : 0;
        x[b] = b < 63 ? raw[192 + b] : 0;
    }
    phy_paprd_CurveFitOnBinning(in->phyId, n, r, p, x, &s->smallSignalGain, s->paprdTable, s->txChain);
    PHYDEV_LOG("--Z9-PAPRD-: small gain is  %d", s->smallSignalGain);
}
