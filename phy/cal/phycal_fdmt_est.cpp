/*
 * The FDMT estimation core (see phycal_fdmt_est.h).
 */
#include "phy/phycal_fdmt_est.h"

#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint32_t kTones[5] = {11, 21, 21, 43, 43};
constexpr uint32_t kPhaseTurn = 1536u;
/* Window coefficients (Q7) of the timing search: flat but for the edges. */
constexpr int8_t kWinEdge[3] = {64, 96, 120};
constexpr int8_t kWinFlat = 127;

#define FDMT_LOG(fmt, ...) PHYDEV_LOG_IF(PHYCAL_DBG_FDMT, fmt __VA_OPT__(, ) __VA_ARGS__)

int32_t sat32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

int32_t round7(int64_t prod) { return (int32_t)((prod + (prod > 0 ? 64 : 63)) >> 7); }

int8_t window_coef(uint32_t k, uint32_t T)
{
    if (k < 3)
        return kWinEdge[k];
    if (T - k < 3)
        return kWinEdge[T - k];
    return kWinFlat;
}

uint64_t pwr(fdmtCplx x) { return (uint64_t)((int64_t)x.re * x.re + (int64_t)x.im * x.im); }

/* A signed division rounded to nearest (half away from zero). */
int64_t div_round(int64_t n, int64_t d)
{
    if (d == 0)
        return 0;
    const int64_t h = (d > 0 ? d : -d) / 2;
    return (n >= 0) == (d > 0) ? (n + (n >= 0 ? h : -h)) / d : (n + (n >= 0 ? h : -h)) / d;
}

}  // namespace

uint32_t fdmtNumTones(uint32_t bwClass) { return kTones[bwClass < 5 ? bwClass : 0]; }

int32_t fdmtPosBin(uint32_t T, uint32_t p)
{
    const uint32_t N = 2u * T + 3u;
    return p <= T + 1u ? (int32_t)(2u * p) : -(int32_t)(2u * (N - p));
}

int32_t fdmtPosPhase(uint32_t T, uint32_t p, uint32_t len)
{
    if (len == 0)
        return 0;
    return (int32_t)div_round((int64_t)fdmtPosBin(T, p) * kPhaseTurn, (int64_t)len);
}

int32_t fdmtSin(int32_t phase)
{
    uint32_t ph = (uint32_t)(((phase % (int32_t)kPhaseTurn) + (int32_t)kPhaseTurn) % (int32_t)kPhaseTurn);
    const uint32_t q = kPhaseTurn / 4u;
    if (ph <= q)
        return fdmtSinQuarter[ph];
    if (ph <= 2u * q)
        return fdmtSinQuarter[2u * q - ph];
    if (ph <= 3u * q)
        return -fdmtSinQuarter[ph - 2u * q];
    return -fdmtSinQuarter[kPhaseTurn - ph];
}

int32_t fdmtCos(int32_t phase) { return fdmtSin(phase + (int32_t)(kPhaseTurn / 4u)); }

uint32_t fdmtSatNeed(uint32_t v24)
{
    const uint32_t sign = (v24 >> 23) & 1u;
    for (int32_t b = 22; b >= 15; b--)
        if (((v24 >> b) & 1u) != sign)
            return (uint32_t)b - 14u;
    return 0;
}

void fdmtStoreDft(fdmtEst *e, uint32_t engine, uint32_t meas, const uint32_t *words)
{
    if (meas < 1 || meas > 3 || engine >= FDMT_MAX_ENGINES)
        return;
    fdmtEngine &g = e->eng[engine];
    const uint32_t T = e->T, N = e->N;
    fdmtCplx *buf = g.buf[meas - 1];
    for (uint32_t k = 0; k <= T + 1u; k++) {
        uint32_t v[4];
        for (uint32_t h = 0; h < 2; h++) {
            const uint32_t lo = words[4u * k + 2u * h], hi = words[4u * k + 2u * h + 1u];
            v[2u * h] = lo & 0xFFFFFFu;
            v[2u * h + 1u] = (lo >> 24) | ((hi & 0xFFFFu) << 8);
        }
        uint32_t need = 0;
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t n = fdmtSatNeed(v[i]);
            need = n > need ? n : need;
        }
        if (need > g.shift) {
            const uint32_t more = need - g.shift;
            for (uint32_t b = 0; b < 3; b++)
                for (uint32_t p = 0; p < FDMT_MAX_N; p++) {
                    g.buf[b][p].re = (int16_t)(g.buf[b][p].re >> more);
                    g.buf[b][p].im = (int16_t)(g.buf[b][p].im >> more);
                }
            g.shift = (uint8_t)need;
        }
        const uint32_t pos[2] = {k, N - k};
        for (uint32_t h = 0; h < 2; h++) {
            buf[pos[h]].re = (int16_t)(cal_sext(v[2u * h], 24) >> g.shift);
            buf[pos[h]].im = (int16_t)(cal_sext(v[2u * h + 1u], 24) >> g.shift);
        }
    }
    FDMT_LOG("DFT Sat Protection En = %d, engIdx %d chain %d, fdmt DFT samples %d bit shift for sat protection.",
             1,
             engine,
             g.chain,
             g.shift);
}

void fdmt_read_cal_info_mem(fdmtEst *e, uint32_t meas, uint32_t base)
{
    const uint32_t start = e->bwClass == 4 ? 0x560u : 0x660u;
    uint32_t words[4u * (FDMT_MAX_T + 2u)];
    FDMT_LOG("Z9_FDMT: Read calInfoMem Start!!!");
    for (uint32_t i = 0; i < e->numEngines; i++) {
        const uint32_t mem = base + 0x293000u + e->eng[i].chain * 0x4000u + 8u * start;
        for (uint32_t w = 0; w < 4u * (e->T + 2u); w++)
            words[w] = cal_rd(mem + 4u * w);
        fdmtStoreDft(e, i, meas, words);
    }
    FDMT_LOG("Z9_FDMT: Read calInfoMem Done !!!");
    if (phyCalDbgFlags & PHYCAL_DBG_FDMT)
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t w = 0; w < 16; w++) {
                const uint32_t v = cal_rd(base + (c == 0 ? 0x2919A8u : 0x291A30u) + 4u * w);
                int32_t a = (int32_t)cal_bits(v, 0, 10), b = (int32_t)cal_bits(v, 16, 10);
                a = a > 512 ? a - 1024 : a;
                b = b > 512 ? b - 1024 : b;
                if (c == 0)
                    FDMT_LOG("tx_gain_idx = %d, Z9_FDMT: fdmtCal: chn0 estDc = (%d, %d)", w, a, b);
                else
                    FDMT_LOG("tx_gain_idx = %d, Z9_FDMT: fdmtCal: chn1 estDc = (%d, %d)", w, a, b);
            }
}

int32_t fdmtRsbDb10(uint32_t rsbEst)
{
    uint64_t y = (uint64_t)rsbEst * 32u;
    int32_t sum = 0;
    while (y >= 64) {
        y >>= 1;
        sum += 30;
    }
    return sum + fdmtLog10Tbl[y];
}

void fdmt_rsb_estimate(fdmtEst *e)
{
    for (uint32_t i = 0; i < e->numEngines; i++) {
        fdmtEngine &g = e->eng[i];
        if (g.failed)
            continue;
        uint64_t S = 0, I = 0;
        if (e->T == 0) {
            I = 1;
        } else {
            for (uint32_t m = 1; m + 1u <= e->T; m++) {
                S += pwr(g.buf[0][2u * m]);
                I += pwr(g.buf[0][2u * m + 1u]);
            }
        }
        if (I == 0)
            I = 1;
        g.rsbPrev = g.rsbEst;
        g.rsbEst = (uint32_t)((S + I / 2u) / I);
        if (g.rsbEst <= FDMT_RSB_FLOOR) {
            g.failed = 1;
            e->calFailed = 1;
            FDMT_LOG("Z9_FDMT: eng%dRun%d fail !!!\n", i, e->run);
        }
        FDMT_LOG("rsbEst = %d", g.rsbEst);
        FDMT_LOG("Z9_FDMT: eng%dRun%d: rsbEst10(db) = %ld,\tsigPwr=%ld,\timgPwr=%ld, isRxCoeffUsed=%d",
                 i,
                 e->run,
                 fdmtRsbDb10(g.rsbEst),
                 (uint32_t)S,
                 (uint32_t)I,
                 g.rxCoeffUsed);
    }
}

uint32_t fdmt_all_done(fdmtEst *e)
{
    uint32_t open = 0;
    for (uint32_t i = 0; i < e->numEngines; i++) {
        fdmtEngine &g = e->eng[i];
        if (!g.failed && e->iteration >= 1 && (uint64_t)g.rsbEst * 8u > FDMT_RSB_DONE_X8)
            g.done = 1;
        open += !g.failed && !g.done;
    }
    return open == 0;
}

int32_t fdmt_delay_search(fdmtEst *e, uint32_t engine, uint32_t b, uint32_t len)
{
    fdmtEngine &g = e->eng[engine];
    const uint32_t T = e->T, N = e->N;
    fdmtCplx *x = g.buf[b];
    for (uint32_t k = 0; k <= T; k++) {
        const int32_t w = window_coef(k, T);
        const uint32_t p[2] = {(2u * (k + 1u)) % N, (N - (2u * (k + 1u)) % N) % N};
        for (uint32_t q : p) {
            x[q].re = (int16_t)(((int32_t)x[q].re * w) >> 7);
            x[q].im = (int16_t)(((int32_t)x[q].im * w) >> 7);
        }
    }
    uint64_t best = 0;
    bool have = false;
    int32_t winner = e->baseDelay;
    for (uint32_t d = 0; d < FDMT_DELAY_SPAN; d++) {
        const int32_t cands[2] = {e->baseDelay - (int32_t)d - 1, e->baseDelay + (int32_t)d};
        for (int32_t cand : cands) {
            int32_t pr = 0, pi = 0;
            for (uint32_t i = 0; i + 1u < T; i++) {
                const uint32_t p = 4u + 2u * i;
                const int32_t th = (int32_t)(((int64_t)fdmtPosPhase(T, p, len) * cand) % (int64_t)kPhaseTurn);
                const int32_t c = fdmtCos(th), s = fdmtSin(th);
                pr = sat32((int64_t)pr + (int64_t)x[p].re * c - (int64_t)x[p].im * s);
                pi = sat32((int64_t)pi + (int64_t)x[p].re * s + (int64_t)x[p].im * c);
            }
            const uint64_t pw = (uint64_t)((int64_t)pr * pr) + (uint64_t)((int64_t)pi * pi);
            if (!have || pw > best) {
                best = pw;
                winner = cand;
                have = true;
            }
        }
    }
    FDMT_LOG("Z9_FDMT: max_index=%d, offset=%d", winner, winner - e->baseDelay);
    for (uint32_t p = 0; p < N; p++) {
        const int32_t th = (int32_t)(((int64_t)fdmtPosPhase(T, p, len) * winner) % (int64_t)kPhaseTurn);
        const int32_t c = fdmtCos(th), s = fdmtSin(th);
        const int32_t re = round7((int64_t)x[p].re * c - (int64_t)x[p].im * s);
        const int32_t im = round7((int64_t)x[p].re * s + (int64_t)x[p].im * c);
        x[p].re = (int16_t)re;
        x[p].im = (int16_t)im;
    }
    g.winner = winner;
    return winner;
}

fdmtC32 fdmtCdiv(fdmtC32 n, fdmtC32 d)
{
    const int64_t a = n.re, b = n.im, c = d.re, dd = d.im;
    int64_t D = c * c + dd * dd + 16384;
    const int64_t qr = a * c + b * dd, qi = b * c - a * dd;
    if (D < 32768)
        return {sat32(qr), sat32(qi)};
    D >>= 15;
    const int64_t h = D / 2;
    return {sat32((qr + (qr >= 0 ? h : -h)) / D), sat32((qi + (qi >= 0 ? h : -h)) / D)};
}

void fdmt_iq_estimate(fdmtEst *e, uint32_t engine, bool tx)
{
    fdmtEngine &g = e->eng[engine];
    if (g.failed || g.done)
        return;
    const uint32_t T = e->T, N = e->N;
    for (uint32_t p = 2; p < N; p += 2) {
        if (p == N - 1u)
            break;
        const uint32_t q = N - p;
        const fdmtCplx r0 = g.buf[0][p], r1 = g.buf[1][p], r2 = g.buf[2][p];
        fdmtC32 sig = {r0.re, r0.im};
        fdmtC32 img = {g.buf[0][q].re, g.buf[0][q].im};
        if (tx) {
            const int32_t sr = r0.re + r1.re, si = r0.im + r1.im;
            sig = {(sr + (sr > 0)) >> 1, (si + (si > 0)) >> 1};
            const int32_t ir = g.buf[0][q].re + g.buf[1][q].re, ii = g.buf[0][q].im + g.buf[1][q].im;
            img = {(ir + (ir > 0)) >> 1, (ii + (ii > 0)) >> 1};
        }
        /* The image over the conjugate of the tone: the mismatch the
         * correction removes. */
        const fdmtC32 c0 = {sig.re, -sig.im};
        const fdmtC32 c1 = {r2.re, -r2.im};
        g.gammaTx[p] = fdmtCdiv(img, c0);
        g.gammaRx[p] = fdmtCdiv({g.buf[2][q].re, g.buf[2][q].im}, c1);
        FDMT_LOG(
            "chn%d_c0 = complex(%d, %d); chn%d_c1 = complex(%d, %d);\n", g.chain, c0.re, c0.im, g.chain, c1.re, c1.im);
        FDMT_LOG("chn%d_gammaTx = complex(%d, %d); chn%d_gammaRx = complex(%d, %d);\n",
                 g.chain,
                 g.gammaTx[p].re,
                 g.gammaTx[p].im,
                 g.chain,
                 g.gammaRx[p].re,
                 g.gammaRx[p].im);
    }
    (void)T;
    if (tx) {
        const int64_t off = e->toneOffset != 0 ? e->toneOffset : 1;
        const int64_t dr = ((int64_t)g.buf[0][0].re - g.buf[2][0].re) * 32;
        const int64_t di = ((int64_t)g.buf[0][0].im - g.buf[2][0].im) * 32;
        g.dcEst = {sat32(div_round(dr, off)), sat32(div_round(di, off))};
        FDMT_LOG("chn%d_dcEst = complex(%d, %d);\n", g.chain, g.dcEst.re, g.dcEst.im);
        FDMT_LOG("chn%d_txdcoc_offset = %d;\n", g.chain, g.dcEst.re);
    }
}

void fdmt_tx_dc_accumulate(fdmtEst *e, uint32_t engine, uint32_t iter)
{
    fdmtEngine &g = e->eng[engine];
    const int64_t w = iter <= 2 ? 8 : 0;
    int64_t s = 8 * (int64_t)g.dcAmp + w * g.dcEst.re;
    g.dcAmp = sat32((s + (s > 0 ? 4 : 3)) >> 3);
    s = 8 * (int64_t)g.dcPhase + w * g.dcEst.im;
    g.dcPhase = sat32((s + (s > 0 ? 4 : 3)) >> 3);
}

void fdmt_iq_accumulate(fdmtEst *e, uint32_t engine, bool rx, uint32_t iter)
{
    (void)iter;
    fdmtEngine &g = e->eng[engine];
    for (uint32_t p = 0; p < e->N; p++) {
        if (!rx) {
            g.accTx[p].re = sat32((int64_t)g.accTx[p].re + g.gammaTx[p].re);
            g.accTx[p].im = sat32((int64_t)g.accTx[p].im + g.gammaTx[p].im);
        } else if (!g.rxCoeffUsed) {
            g.accRx[p].re = sat32((int64_t)g.accRx[p].re + g.gammaRx[p].re);
            g.accRx[p].im = sat32((int64_t)g.accRx[p].im + g.gammaRx[p].im);
        }
    }
}

bool fdmt_fit_taps(fdmtEst *e, uint32_t engine, uint32_t dir)
{
    if (e->bwClass > 1)
        return false;
    fdmtEngine &g = e->eng[engine];
    fdmtC32 *acc = dir == 1 ? g.accTx : g.accRx;
    /* The played tones: even positions but the DC bin and the last. */
    uint32_t idx[FDMT_MAX_N];
    uint32_t n = 0;
    for (uint32_t p = 2; p + 1u < e->N; p += 2)
        idx[n++] = p;
    if (n < 2)
        return false;
    auto mag = [](fdmtC32 v) -> uint64_t {
        const int64_t a = v.re < 0 ? -(int64_t)v.re : v.re, b = v.im < 0 ? -(int64_t)v.im : v.im;
        return (uint64_t)(a > b ? a + b / 2 : b + a / 2);
    };
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        sum += mag(acc[idx[i]]);
    const uint64_t mean = (sum + (n - 1u) / 2u) / (n - 1u);
    /* Outlier runs are bridged from the good tones on both sides. */
    for (uint32_t i = 0; i < n;) {
        if (mag(acc[idx[i]]) * 10u <= mean * 11u || mean == 0) {
            i++;
            continue;
        }
        uint32_t j = i;
        while (j < n && mag(acc[idx[j]]) * 10u > mean * 11u)
            j++;
        const fdmtC32 lo = i > 0 ? acc[idx[i - 1u]] : (j < n ? acc[idx[j]] : fdmtC32{0, 0});
        const fdmtC32 hi = j < n ? acc[idx[j]] : lo;
        for (uint32_t k = i; k < j; k++) {
            const int64_t f = (int64_t)(k - i + 1u), span = (int64_t)(j - i + 1u);
            acc[idx[k]].re = sat32(lo.re + div_round((int64_t)(hi.re - lo.re) * f, span));
            acc[idx[k]].im = sat32(lo.im + div_round((int64_t)(hi.im - lo.im) * f, span));
        }
        i = j;
    }
    int64_t mr = 0, mi = 0;
    for (uint32_t i = 0; i < n; i++) {
        mr += acc[idx[i]].re;
        mi += acc[idx[i]].im;
    }
    fdmtC32 *taps = dir == 1 ? g.txTaps : g.rxTaps;
    memset(taps, 0, sizeof(fdmtC32) * FDMT_TAPS);
    /* A frequency-flat mismatch: the centre tap carries the negated mean
     * in Q15, scaled to the row's 9-bit field (Q8). */
    taps[3].re = sat32(-div_round(mr, (int64_t)n << 7));
    taps[3].im = sat32(-div_round(mi, (int64_t)n << 7));
    const int32_t x7 = sat32(div_round(mr, (int64_t)n << 7));
    if (dir == 1)
        g.txX7 = x7;
    else
        g.rxX7 = x7;
    return true;
}
