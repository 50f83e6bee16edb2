/*
 * Memory DPD training: the estimator that walks the captured transmit and
 * loop-back sample pairs through its states (loop-back DC and timing,
 * receive-IQ training, the memory coefficients in software or on the eDPD
 * accelerator, the NMSE of the fit) and turns the coefficients into the
 * outputs the hardware tables take.
 *
 * Run by the post-processing of a memory DPD training on the calling
 * PHY/RF-layer thread; one training at a time, the context is laid afresh
 * at each start.  The capture and the accelerator's results come from the
 * hardware: the loop-back partner of a sample outside the capture reads
 * zeros, and every shift and division guards its range.  Without a
 * capture buffer the training does not run and reports failure.
 *
 * With the self-equaliser the loop-back path is equalised first: a
 * memoryless forward model of the amplifier from the transmit samples, an
 * FIR that maps the loop-back onto that model's output, and a refill of
 * the capture through the FIR before the loop-back impairment estimate.
 */
#include <cstring>

#include "chips/int/edpd.h"
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_sat.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/mem/platform_allocram.h"

namespace {

// The numbers matter: rx_step computes magnitudes for states above LB_IMPAIR_EST. With the
// self-equaliser a run goes 11, 1, 2, 3, 5; without it, it starts at 5. State 4 follows if
// receive-IQ terms are enabled, then 10 if the accelerator is on, then 6, 7, 8, 9 and 0. A
// successful state 10 skips to 8.
enum : uint8_t {
    IDLE = 0,
    MEMLESS_EST_FOR_SELF_EQL = 1,
    WAIT_FOR_SETTLE_EQL = 2,
    SELF_EQL_TRAINING = 3,
    RXIQ_TRAINING = 4,
    LB_IMPAIR_EST = 5,
    WAIT_FOR_SETTLE = 6,
    MEM_COEFF_TRAINING = 7,
    WAIT_FOR_SETTLE_NMSE = 8,
    NMSE_CALC = 9,
    HW_ACC = 10,
    DCEST_FOR_SELF_EQL = 11,
};

// Delay-line entry that counts as the present. Kernel delays are added to it, so a tap with base
// delay -2 can read the newer entry 4.
constexpr uint32_t REF_POS = 6;
// Samples fed through the delay lines after a rewind before the next stage starts to collect.
constexpr uint32_t SETTLE = 20;
constexpr uint32_t DC_SAMPLES = 11000;
constexpr uint32_t TIMING_SAMPLES = 1000;
constexpr uint32_t RXIQ_SAMPLES = 10000;
constexpr uint32_t COEF_SAMPLES = 11999;
constexpr uint32_t NMSE_SAMPLES = 3020;
constexpr uint32_t CAPTURE_BYTES = MEMDPD_SAMPLES * 8u;
// Tap number of an unused factor; a kernel whose first factor carries it is not trained.
constexpr uint8_t NONE = 255;
// One context serves every state function, so a second training cannot run beside the first.
dpdMemTrain g_ctx;
// Set at the start of a training. The refill rewrites this buffer in place, so later stages see
// the changed samples.
uint64_t *g_capture;

using paprd_sat::sat32;
using paprd_sat::sat_add;
// Product of Q31 numbers: 2^30 x 2^30 >> 31 is 2^29, or 0.5 x 0.5 = 0.25.
memDpdCplx cmul_q31(memDpdCplx a, memDpdCplx b)
{
    return {sat32(((int64_t)a.re * b.re - (int64_t)a.im * b.im) >> 31),
            sat32(((int64_t)a.re * b.im + (int64_t)a.im * b.re) >> 31)};
}
/* 32-bit saturating complex product of 16-bit parts. */
memDpdCplx cmul32(memDpdCplx a, memDpdCplx b)
{
    return {sat32((int64_t)a.re * b.re - (int64_t)a.im * b.im), sat32((int64_t)a.re * b.im + (int64_t)a.im * b.re)};
}
memDpdCplx conj(memDpdCplx a) { return {a.re, -a.im}; }
int32_t clamp12(int32_t v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }
// Cheap magnitude, the larger part plus half the smaller: (300, 400) gives 400 + 150 = 550 against
// a true 500. It serves the timing search, which compares amplitudes with each other and needs no
// exact length.
int32_t amp(memDpdCplx c)
{
    const int32_t a = c.re < 0 ? -c.re : c.re, b = c.im < 0 ? -c.im : c.im;
    return (a > b ? a : b) + (a < b ? a : b) / 2;
}
// The CORDIC gain, the factor 4 and the scale inside phy_paprd_CordicMag make about 2^20 per unit,
// close to the shift by 20 that turns a sample into Q31. Magnitudes and samples can therefore be
// multiplied as fractions of the same full scale.
int32_t magnitude(memDpdCplx c)
{
    int64_t out = 0;
    phy_paprd_CordicMag(4 * c.re, 4 * c.im, &out);
    return sat32(out);
}

// Every state change passes here, so sample_cnt counts from zero in each state. With restart set,
// the training loop rewinds to the first capture sample; otherwise the next state carries on at
// the following one. The seen counter is left alone, and a caller whose delay lines become stale
// must zero it.
void go(uint8_t to, bool restart)
{
    dpdMemTrain &c = g_ctx;
    PHYDEV_LOG("Stat from %d to %d", c.status_, to);
    // Changes beyond the 32 that fit are left out of the trace; the training itself goes on.
    if (c.traceLen < 32)
        c.trace[c.traceLen++] = to;
    c.status_ = to;
    c.sample_cnt = 0;
    if (restart)
        c.restart = 1;
}

/* The loop-back sample paired with transmit sample i: outside the chunk of
 * i (or the capture) it reads zeros. */
memDpdCplx lb_of(const uint64_t *cap, uint32_t i, int32_t off)
{
    const int32_t j = (int32_t)i + off;
    // A negative partner is rejected first, which makes the unsigned chunk division after it
    // meaningful.
    if (j < 0 || j >= (int32_t)MEMDPD_SAMPLES || (uint32_t)j / MEMDPD_CHUNK != i / MEMDPD_CHUNK)
        return {0, 0};
    return {memdpd_part(cap[j], 12), memdpd_part(cap[j], 0)};
}

// Keeps samples whose delayed partners would fall outside their own chunk out of the sums. Both
// limits are inclusive and come from phy_dev_MemDpdSetDelays.
bool in_window(uint32_t i)
{
    const int32_t k = (int32_t)(i % MEMDPD_CHUNK);
    return k >= g_ctx.start_pt && k <= g_ctx.stop_pt;
}

/* States 4-9: the per-sample receive path into the delay lines. */
void rx_step(memDpdCplx tx, memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    memmove(&c.rawTx[1], &c.rawTx[0], 2 * sizeof(memDpdCplx));
    memmove(&c.rawRx[1], &c.rawRx[0], 2 * sizeof(memDpdCplx));
    c.rawTx[0] = tx;
    c.rawRx[0] = rx;
    // A delay line offers past samples only, so an offset of -1 delays the transmit side by one
    // sample and +1 delays the loop-back side.
    if (c.timingOffset < 0)
        tx = c.rawTx[-c.timingOffset];
    else if (c.timingOffset > 0)
        rx = c.rawRx[c.timingOffset];
    if (c.dcOn) {
        rx.re -= c.dcoI;
        rx.im -= c.dcoQ;
    }
    memmove(&c.tx[1], &c.tx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    memmove(&c.rx[1], &c.rx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    memmove(&c.mag[1], &c.mag[0], 18 * sizeof(int32_t));
    c.tx[0] = tx;
    c.rx[0] = rx;
    c.seen++;
    /* The correction of a sample needs its successor: entry 1 is corrected
     * in place once entry 0 has arrived. */
    if (c.rxiqOn && c.seen > 2)
        c.rx[1] = phy_dev_MemDpdRxIqApply(c.rx[2], c.rx[1], c.rx[0]);
    // States up to 5 have no magnitude factors in their bases, so the CORDIC is skipped for them.
    if (c.status_ > LB_IMPAIR_EST) {
        // Entry 1 may just have been corrected, which makes the magnitude stored for it one sample
        // ago out of date. Entry 0 gets a provisional value that is redone in the same way on the
        // next sample.
        c.mag[1] = magnitude(c.rx[1]);
        c.mag[0] = magnitude(c.rx[0]);
    }
}

/* The normal equations of one observation: complex basis phi[K], complex
 * target (tr, ti); sums saturate. */
void accumulate_cplx(const int64_t (*phi)[2], uint32_t K, int64_t tr, int64_t ti)
{
    paprdLsWork *w = phy_paprd_ls();
    for (uint32_t a = 0; a < K; a++) {
        // The matrix is Hermitian, so the lower triangle is enough. It is packed by rows: element
        // (2, 1) sits at 2 x 3 / 2 + 1 = 4.
        for (uint32_t b = 0; b <= a; b++) {
            int64_t *e = w->A[a * (a + 1) / 2 + b];
            // Adds conj(phi[a]) times phi[b]; the right-hand side below uses conj(phi[a]) times
            // the target. Both must conjugate the same factor, or the solution comes out wrong.
            e[0] = sat_add(e[0], phi[a][0] * phi[b][0] + phi[a][1] * phi[b][1]);
            e[1] = sat_add(e[1], phi[a][0] * phi[b][1] - phi[a][1] * phi[b][0]);
        }
        w->b[a][0] = sat_add(w->b[a][0], phi[a][0] * tr + phi[a][1] * ti);
        w->b[a][1] = sat_add(w->b[a][1], phi[a][0] * ti - phi[a][1] * tr);
    }
}

// Estimates the DC offset and the timing side by side from the same samples and leaves once both
// are finished. It shifts the lines itself because the corrections made in rx_step depend on these
// results.
void st_lb_impair(memDpdCplx tx, memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    memmove(&c.tx[1], &c.tx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    memmove(&c.rx[1], &c.rx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    c.tx[0] = tx;
    c.rx[0] = rx;
    if (c.dcEst && !c.dcDone) {
        c.dcSumI += rx.re;
        c.dcSumQ += rx.im;
        if (++c.dcCnt >= DC_SAMPLES) {
            c.dcoI = (int32_t)(c.dcSumI / (int64_t)c.dcCnt);
            c.dcoQ = (int32_t)(c.dcSumQ / (int64_t)c.dcCnt);
            c.dcOn = 1;
            c.dcDone = 1;
            PHYDEV_LOG("DCEst done with dco = %ld/%ld ", c.dcoI, c.dcoQ);
        }
    }
    // By now the lines hold samples of this pass at least as far back as the entries 9 to 11 read
    // below.
    if (c.timingEst && !c.timingDone && c.sample_cnt >= MEMDPD_LINE) {
        const int32_t a = amp(c.tx[10]);
        // Transmit amplitude in steps of 8, with everything from 504 up in the last bin.
        const uint32_t bin = a > 503 ? 63u : (uint32_t)a / 8u;
        // Three alignments are tried: loop-back entries 9, 10 and 11 against transmit entry 10. At
        // the right one, equal transmit amplitudes give nearly equal loop-back amplitudes, so the
        // change between successive visits to a bin is smallest.
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t la = (uint32_t)amp(c.rx[9 + k]);
            // The first visit to a bin has no earlier amplitude to compare with.
            if (c.tmCnt[k][bin] != 0)
                c.tmChg[k][bin] += la > c.tmLast[k][bin] ? la - c.tmLast[k][bin] : c.tmLast[k][bin] - la;
            c.tmCnt[k][bin]++;
            c.tmLast[k][bin] = la;
        }
        if (++c.timingSamples > TIMING_SAMPLES) {
            // The mean change in each bin is divided by the bin number, so that large amplitudes
            // do not dominate. The three lowest bins are left out.
            uint32_t sq[3] = {0, 0, 0};
            for (uint32_t k = 0; k < 3; k++)
                for (uint32_t b = 3; b < 64; b++)
                    if (c.tmCnt[k][b] != 0)
                        sq[k] += (c.tmChg[k][b] / c.tmCnt[k][b]) / b;
            // The smallest score wins. Scores of 20/25/30 give -1, 40/25/30 give 0 and 40/25/20
            // give +1; a tie between the first two gives -1.
            c.timingOffset = sq[0] > sq[1] ? 0 : -1;
            const uint32_t lo = sq[0] < sq[1] ? sq[0] : sq[1];
            if (lo > sq[2])
                c.timingOffset = 1;
            c.timingDone = 1;
            PHYDEV_LOG("SQTiming done with offset = %ld and SQAvg=%ld/%ld/%ld", c.timingOffset, sq[0], sq[1], sq[2]);
        }
    }
    const bool done = (!c.dcEst || c.dcDone) && (!c.timingEst || c.timingDone);
    if (!done)
        return;
    if (c.rxiqTrain && c.rxiqTaps != 0) {
        PHYDEV_LOG("status_ goes to RXIQ_TRAINING, dpdmemtrain_[thread_id].sample_cnt = %ld ", c.sample_cnt);
        go(RXIQ_TRAINING, true);
        phy_paprd_LsClear(c.rxiqTaps);
    } else {
        go(WAIT_FOR_SETTLE, true);
    }
    // The next state refills the lines from the start of the capture, and seen holds its sums back
    // until enough samples have arrived.
    c.seen = 0;
}

void log_rxiq_coef(uint32_t f, memDpdCplx v)
{
    switch (f) {
    case 0: PHYDEV_LOG("rxiq_coef.x0 = %ld/%ld ", v.re, v.im); break;
    case 1: PHYDEV_LOG("rxiq_coef.conj_x0 = %ld/%ld ", v.re, v.im); break;
    case 2: PHYDEV_LOG("rxiq_coef.conj_x1_minus_conj_xm1 = %ld/%ld ", v.re, v.im); break;
    case 3: PHYDEV_LOG("rxiq_coef.conj_x0_3rd = %ld/%ld ", v.re, v.im); break;
    case 4: PHYDEV_LOG("rxiq_coef.x0_x0 = %ld/%ld ", v.re, v.im); break;
    default: PHYDEV_LOG("rxiq_coef.conj_x0_2nd = %ld/%ld ", v.re, v.im); break;
    }
}

// Fits the coefficients that turn the received sample, its image and its higher-order products
// into the transmit sample. The order of the terms must match phy_dev_MemDpdRxIqApply, which uses
// the coefficients by the same index.
void st_rxiq(uint32_t i)
{
    dpdMemTrain &c = g_ctx;
    // The third term needs a predecessor and a successor, hence three samples in the line.
    if (c.seen > 2 && in_window(i)) {
        const memDpdCplx n = c.rx[0], cur = c.rx[1], p = c.rx[2];
        int64_t phi[6][2];
        uint32_t k = 0;
        const memDpdCplx cc = conj(cur);
        const memDpdCplx c2 = cmul32(cc, cc);
        const memDpdCplx c2s = {c2.re / 2048, c2.im / 2048};
        const memDpdCplx terms[6] = {cur, cc, {p.re - n.re, -p.im + n.im}, cmul32(c2s, cc), cmul32(cur, cur), c2};
        for (uint32_t f = 0; f < 6; f++) {
            // Disabled terms take no column, so the enabled ones are packed together and k counts
            // them.
            if (!c.rxiqFlag[f])
                continue;
            // The products of samples are already 2048 times larger than the linear terms, so 8192
            // / 2048 = 4 brings all columns to one scale.
            const int64_t scale = f < 3 ? 8192 : 4;
            phi[k][0] = (int64_t)terms[f].re * scale;
            phi[k][1] = (int64_t)terms[f].im * scale;
            k++;
        }
        /* The target is the transmit sample of the corrected position. */
        accumulate_cplx(phi, k, (int64_t)c.tx[1].re * 8192, (int64_t)c.tx[1].im * 8192);
    }
    // This counts samples fed, including those that the window kept out of the sums.
    if (c.sample_cnt < RXIQ_SAMPLES)
        return;
    phy_paprd_LdlSolve(11);
    const paprdLsWork *w = phy_paprd_ls();
    uint32_t k = 0;
    for (uint32_t f = 0; f < 6; f++) {
        // The solution is packed like the columns, so k moves on for enabled terms alone while f
        // keeps the fixed term number.
        c.rxiqCoef[f] = {0, 0};
        if (!c.rxiqFlag[f])
            continue;
        const int32_t re = w->c[k][0], im = w->c[k][1];
        // The correction multiplies with 32-bit results, which calls for coefficients of 16 bits.
        c.rxiqCoef[f] = {re < -32768 ? -32768 : (re > 32767 ? 32767 : re),
                         im < -32768 ? -32768 : (im > 32767 ? 32767 : im)};
        log_rxiq_coef(f, c.rxiqCoef[f]);
        k++;
    }
    PHYDEV_LOG("rxiq done! sample_cnt = %ld ", c.sample_cnt);
    PHYDEV_LOG("rxiq_mask = %d/%d/%d/%d/%d/%d ",
               c.rxiqFlag[0],
               c.rxiqFlag[1],
               c.rxiqFlag[2],
               c.rxiqFlag[3],
               c.rxiqFlag[4],
               c.rxiqFlag[5]);
    c.rxiqOn = 1;
    // The work area still holds the receive-IQ system and is emptied for the next one. The
    // accelerator path clears it for every kernel, since its solution is indexed by kernel number.
    phy_paprd_LsClear(c.hwAcc ? MEMDPD_KERNELS : c.coef_taps_training_for_ls);
    if (c.hwAcc) {
        PHYDEV_LOG("RXIQ done and status_ goes to HW_ACC");
        // No rewind is asked for: the accelerator goes through the capture by itself, and the
        // training loop gets its chance to refill the buffer before the next step starts the run.
        go(HW_ACC, false);
    } else {
        PHYDEV_LOG("RXIQ done and status_ goes to WAIT_FOR_SETTLE");
        go(WAIT_FOR_SETTLE, true);
    }
    c.seen = 0;
}

void accumulate_coef(void)
{
    int64_t phi[MEMDPD_KERNELS][2];
    int64_t target[2];
    phy_dev_MemDpdKernelBasis(phi, target);
    accumulate_cplx(phi, g_ctx.coef_taps_training_for_ls, target[0], target[1]);
}

// Collects one equation for each sample inside the window once the lines are full, then solves for
// the memory coefficients with 11 fractional bits.
void st_coef(uint32_t i)
{
    dpdMemTrain &c = g_ctx;
    if (c.seen >= MEMDPD_LINE && in_window(i))
        accumulate_coef();
    if (c.sample_cnt < COEF_SAMPLES)
        return;
    PHYDEV_LOG("SW before Rxx Rxy, time stamp: %ld", 0);
    phy_paprd_LdlSolve(11);
    const paprdLsWork *w = phy_paprd_ls();
    memset(c.coef, 0, sizeof(c.coef));
    for (uint32_t n = 0; n < c.coef_taps_training_for_ls; n++) {
        // Column n belongs to kernel trained[n]. Kernels that were not trained stay zero from the
        // memset and so add nothing to the output tables.
        c.coef[c.trained[n]] = {w->c[n][0], w->c[n][1]};
        PHYDEV_LOG("mem_coef[%ld].real/imag is %ld / %ld", c.trained[n], w->c[n][0], w->c[n][1]);
    }
    PHYDEV_LOG("SW before enter WAIT_FOR_SETTLE_NMSE, time stamp: %lld", 0);
    go(WAIT_FOR_SETTLE_NMSE, true);
    c.seen = 0;
}

// Replays the capture through the fitted kernels and sums the energy of the target and of what the
// model misses.
void st_nmse(uint32_t i)
{
    dpdMemTrain &c = g_ctx;
    if (c.seen >= MEMDPD_LINE && in_window(i)) {
        int64_t phi[MEMDPD_KERNELS][2];
        int64_t target[2];
        phy_dev_MemDpdKernelBasis(phi, target);
        int64_t yr = 0, yi = 0;
        for (uint32_t n = 0; n < c.coef_taps_training; n++) {
            const memDpdCplx k = c.coef[c.trained[n]];
            yr = sat_add(yr, (int64_t)k.re * phi[n][0] - (int64_t)k.im * phi[n][1]);
            yi = sat_add(yi, (int64_t)k.re * phi[n][1] + (int64_t)k.im * phi[n][0]);
        }
        // Removes the 11 fractional bits of the coefficients, so a coefficient of 2048 reproduces
        // its basis value at the scale of the target.
        yr >>= 11;
        yi >>= 11;
        const int64_t tr = target[0], ti = target[1];
        const int64_t er = tr - yr, ei = ti - yi;
        c.errSum += (uint64_t)(er * er) + (uint64_t)(ei * ei);
        c.sigSum += (uint64_t)(tr * tr) + (uint64_t)(ti * ti);
    }
    if (c.sample_cnt < NMSE_SAMPLES)
        return;
    // The result is in tenths of a dB and more negative for a better fit: a signal to error ratio
    // of 1000 passes through nine halvings (270) plus a remainder of 29 and gives -299.
    nmsex10 = phy_dev_MemDpdNmse(c.sigSum, c.errSum);
    PHYDEV_LOG("NMSE_acc is %d ", (uint32_t)(c.errSum >> 31));
    PHYDEV_LOG("tx_acc is %d ", (uint32_t)(c.sigSum >> 31));
    PHYDEV_LOG("nmsex10 is %d ", nmsex10);
    PHYDEV_LOG("PHYDEVLIB_DPD_DATA size %d ", (uint32_t)sizeof(dpdMemTrain));
    go(IDLE, false);
}

/* State 10: the accelerator takes the kernel correlation over the capture. */
void st_hw_acc(void)
{
    dpdMemTrain &c = g_ctx;
    paprdAccProgram p;
    memset(&p, 0, sizeof(p));
    memcpy(p.baseDelay, phy_dev_MemDpdCurrentSet()->baseDelay, 6);
    // The whole kernel set goes into the program, trained or not, with each factor's tap and code.
    for (uint32_t k = 0; k < MEMDPD_KERNELS; k++)
        for (uint32_t f = 0; f < 5; f++) {
            p.factorTap[k][f] = (int8_t)phy_dev_MemDpdCurrentSet()->factorTap[k][f];
            p.factorCode[k][f] = phy_dev_MemDpdCurrentSet()->factorCode[k][f];
        }
    p.dcOn = c.dcOn;
    p.dcoI = (int16_t)c.dcoI;
    p.dcoQ = (int16_t)c.dcoQ;
    // The program has room for three receive-IQ terms. The training loop therefore corrects the
    // capture itself beforehand when the mask enables one of the higher terms.
    for (uint32_t f = 0; f < 3; f++)
        p.rxiq[f].re = c.rxiqCoef[f].re, p.rxiq[f].im = c.rxiqCoef[f].im;
    p.rxiqOn = c.rxiqOn;
    PHYDEV_LOG("before HW ACC begins: EDPD_CAL_ACC_DBG_CTRL_L = 0x%x", cal_rd(EDPD_CAL_ACC_DBG_CTRL_L));
    if (phy_dev_MemDpdAccRun(&p, g_capture)) {
        phy_dev_MemDpdReadAccResults();
        phy_paprd_LdlSolve(11);
        const paprdLsWork *w = phy_paprd_ls();
        memset(c.coef, 0, sizeof(c.coef));
        for (uint32_t n = 0; n < c.coef_taps_training; n++) {
            const uint32_t k = c.trained[n];
            // Unlike in st_coef, the solution is read at the kernel number k and not at the packed
            // index n.
            c.coef[k] = {w->c[k][0], w->c[k][1]};
            PHYDEV_LOG("mem_coef[%ld].real/imag is %ld / %ld", k, c.coef[k].re, c.coef[k].im);
            const int64_t ar = c.coef[k].re < 0 ? -(int64_t)c.coef[k].re : c.coef[k].re;
            const int64_t ai = c.coef[k].im < 0 ? -(int64_t)c.coef[k].im : c.coef[k].im;
            if (ar > 0x12C000 || ai > 0x12C000)
                PHYDEV_LOG("large coef with HW ACC at kernel %d", k);
        }
        PHYDEV_LOG("HW ACC before enter WAIT_FOR_SETTLE_NMSE, time stamp: %ld", 0);
        go(WAIT_FOR_SETTLE_NMSE, true);
    } else {
        // The software path takes over when the accelerator fails: the sums are emptied for the
        // trained kernels alone, and the capture is replayed from its start.
        phy_paprd_LsClear(c.coef_taps_training_for_ls);
        /* A capture the refill already corrected is not corrected twice. */
        c.rxiqOn = c.refilled ? 0 : 1;
        go(WAIT_FOR_SETTLE, true);
    }
    PHYDEV_LOG("after HW ACC: EDPD_CAL_ACC_DBG_CTRL_L = 0x%x", cal_rd(EDPD_CAL_ACC_DBG_CTRL_L));
    c.seen = 0;
}

constexpr uint32_t EQL_DC_SAMPLES = 11000;
constexpr uint32_t EQL_SAMPLES = 10000;

void push_lines(memDpdCplx tx, memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    memmove(&c.tx[1], &c.tx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    memmove(&c.rx[1], &c.rx[0], (MEMDPD_LINE - 1) * sizeof(memDpdCplx));
    c.tx[0] = tx;
    c.rx[0] = rx;
    c.seen++;
}

/* The basis x |x|^k (k = 0..4) of a transmit sample, Q31 products >> 7. */
void memless_basis(memDpdCplx tx, int64_t (*phi)[2])
{
    // A shift by 20 takes a 12-bit part to Q31, so that the powers of the magnitude keep the
    // full-scale range.
    const memDpdCplx x = {sat32((int64_t)tx.re << 20), sat32((int64_t)tx.im << 20)};
    const memDpdCplx m = {magnitude(tx), 0};
    memDpdCplx p = x;
    for (uint32_t k = 0; k < 5; k++) {
        // After the shift by 7 a sample counts 8192 per unit, about 2^24 at full scale. Products
        // are then near 2^48, which leaves the 64-bit sums room for the roughly 10000 samples of a
        // stage.
        phi[k][0] = p.re >> 7;
        phi[k][1] = p.im >> 7;
        p = cmul_q31(p, m);
    }
}

// First stage with the self-equaliser: the loop-back DC is averaged over 11000 samples, because
// the amplifier model that follows is fitted to samples without it.
void st_dcest_eql(memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    c.dcSumI += rx.re;
    c.dcSumQ += rx.im;
    if (++c.dcCnt < EQL_DC_SAMPLES)
        return;
    c.dcoI = (int32_t)(c.dcSumI / (int64_t)c.dcCnt);
    c.dcoQ = (int32_t)(c.dcSumQ / (int64_t)c.dcCnt);
    PHYDEV_LOG(
        "DCEst done with dco = %d/%d , dco_sum = %ld/%ld\n", c.dcoI, c.dcoQ, (uint32_t)c.dcSumI, (uint32_t)c.dcSumQ);
    // st_lb_impair uses the same sums and count for its own estimate on the equalised capture, so
    // they must be left at zero.
    c.dcSumI = c.dcSumQ = 0;
    c.dcCnt = 0;
    PHYDEV_LOG("DCEST_FOR_SELF_EQL and status_ goes to MEMLESS_EST_FOR_SELF_EQL \n");
    phy_paprd_LsClear(5);
    go(MEMLESS_EST_FOR_SELF_EQL, true);
}

void st_memless_eql(memDpdCplx tx, memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    int64_t phi[5][2];
    memless_basis(tx, phi);
    // The target carries 2^12 per unit and the solve below is asked for 12 fractional bits.
    // phy_dev_MemDpdMemlessModel takes both off with its shift by 24, so the three numbers change
    // together.
    accumulate_cplx(phi, 5, (int64_t)(rx.re - c.dcoI) * 4096, (int64_t)(rx.im - c.dcoQ) * 4096);
    if (c.sample_cnt < EQL_SAMPLES)
        return;
    phy_paprd_LdlSolve(12);
    const paprdLsWork *w = phy_paprd_ls();
    for (uint32_t k = 0; k < 5; k++) {
        c.memlessCoef[k] = {w->c[k][0], w->c[k][1]};
        PHYDEV_LOG("memless_coef_for_self_eql[%ld] = %d/%d\n", k, w->c[k][0], w->c[k][1]);
    }
    PHYDEV_LOG("memless_est_on_tx done and status_ goes to SELF_EQL_TRAINING\n");
    // The settle state feeds the modelled output into the delay lines before training starts,
    // since st_self_eql reads both lines at several depths.
    go(WAIT_FOR_SETTLE_EQL, true);
    c.seen = 0;
}

/* States 2 and 3: the transmit line holds the modelled amplifier output,
 * the loop-back line the loop-back without its DC. */
void memless_step(memDpdCplx tx, memDpdCplx rx)
{
    const dpdMemTrain &c = g_ctx;
    push_lines(phy_dev_MemDpdMemlessModel(tx), {rx.re - c.dcoI, rx.im - c.dcoQ});
}

void st_self_eql(uint32_t i)
{
    dpdMemTrain &c = g_ctx;
    const uint32_t L = c.buf_len_eql;
    if (c.seen >= L && in_window(i)) {
        int64_t phi[MEMDPD_LINE][2];
        for (uint32_t j = 0; j < L; j++) {
            // The columns run from the oldest sample to the newest, the order in which the refill
            // hands its history to the FIR. The target is the middle transmit entry: with five
            // taps, column 0 is rx[4] and the target is tx[2].
            phi[j][0] = (int64_t)c.rx[L - 1u - j].re * 8192;
            phi[j][1] = (int64_t)c.rx[L - 1u - j].im * 8192;
        }
        accumulate_cplx(phi, L, (int64_t)c.tx[L / 2u].re * 8192, (int64_t)c.tx[L / 2u].im * 8192);
    }
    if (c.sample_cnt < EQL_SAMPLES)
        return;
    /* Pulled toward one unit middle tap. */
    paprdLsWork *w = phy_paprd_ls();
    // The same 2^40 on every diagonal element and on the middle right-hand side penalises the
    // distance from a plain middle tap of 1. With weak or empty data the solve then tends to pass
    // samples through instead of dividing by almost nothing.
    for (uint32_t j = 0; j < L; j++)
        w->A[j * (j + 1) / 2 + j][0] = sat_add(w->A[j * (j + 1) / 2 + j][0], 1ll << 40);
    w->b[L / 2u][0] = sat_add(w->b[L / 2u][0], 1ll << 40);
    phy_paprd_LdlSolve(10);
    int64_t mx = 0;
    for (uint32_t j = 0; j < L; j++)
        for (uint32_t p = 0; p < 2; p++) {
            const int64_t v = w->c[j][p] < 0 ? -(int64_t)w->c[j][p] : w->c[j][p];
            mx = v > mx ? v : mx;
        }
    const uint32_t cmax = mx > INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)mx;
    PHYDEV_LOG("coef_max_val = %ld", cmax);
    // __builtin_clz is undefined for 0, so an all-zero solution gets its own value.
    const int32_t signBits = cmax == 0 ? 31 : __builtin_clz(cmax) - 1;
    // One shift for all taps brings the largest part into 1024 to 2047: 3000 has 20 leading zeros,
    // so the shift is 1 and the tap 1500, while 300 gives -2 and 1200. phy_dev_MemDpdSelfEqFir
    // undoes the shift after its sum.
    c.eql_nshift = (int8_t)(21 - (signBits + 1));
    PHYDEV_LOG("eql_nshift = %ld", c.eql_nshift);
    for (uint32_t j = 0; j < L; j++) {
        int32_t part[2];
        for (uint32_t p = 0; p < 2; p++) {
            const int32_t v = w->c[j][p];
            int64_t r = c.eql_nshift > 0 ? (int64_t)(v >> c.eql_nshift) : (int64_t)v * (1ll << -c.eql_nshift);
            part[p] = (int16_t)(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
        }
        c.eqlTap[j] = {part[0], part[1]};
        PHYDEV_LOG("self_eql_coef[%ld] = %d/%d\n", j, part[0], part[1]);
    }
    PHYDEV_LOG("SELF_EQL_TRAINING done and status_ goes to LB_IMPAIR_EST");
    // Asks the training loop to pass the capture through the new FIR. It does so before the next
    // step, so the rewound impairment estimate sees equalised samples alone.
    c.refillEql = 1;
    go(LB_IMPAIR_EST, true);
    c.seen = 0;
}

void step(uint32_t i, memDpdCplx tx, memDpdCplx rx)
{
    dpdMemTrain &c = g_ctx;
    // Counted before the dispatch, so a state sees 1 on its first sample and its limits are the
    // number of samples taken.
    c.sample_cnt++;
    switch (c.status_) {
    case LB_IMPAIR_EST: st_lb_impair(tx, rx); return;
    case DCEST_FOR_SELF_EQL: st_dcest_eql(rx); return;
    case MEMLESS_EST_FOR_SELF_EQL: st_memless_eql(tx, rx); return;
    case WAIT_FOR_SETTLE_EQL:
        memless_step(tx, rx);
        if (c.sample_cnt >= SETTLE) {
            PHYDEV_LOG("status_ goes to SELF_EQL_TRAINING ");
            // No rewind: the lines just filled stay valid and training continues with the next
            // sample. The work area still holds the five-term amplifier fit, so it is cleared for
            // the FIR's taps.
            go(SELF_EQL_TRAINING, false);
            phy_paprd_LsClear(c.buf_len_eql);
        }
        return;
    case SELF_EQL_TRAINING:
        memless_step(tx, rx);
        st_self_eql(i);
        return;
    case RXIQ_TRAINING:
        rx_step(tx, rx);
        st_rxiq(i);
        return;
    case WAIT_FOR_SETTLE:
        rx_step(tx, rx);
        if (c.sample_cnt >= SETTLE) {
            PHYDEV_LOG("status_ goes to MEM_COEFF_TRAINING, dpdmemtrain_[thread_id].sample_cnt = %ld ", c.sample_cnt);
            // seen keeps counting across this change, so the settling samples count toward the
            // full line that st_coef waits for.
            go(MEM_COEFF_TRAINING, false);
        }
        return;
    case MEM_COEFF_TRAINING:
        rx_step(tx, rx);
        st_coef(i);
        return;
    case WAIT_FOR_SETTLE_NMSE:
        rx_step(tx, rx);
        if (c.sample_cnt >= SETTLE) {
            PHYDEV_LOG("status_ goes to NMSE calc, dpdmemtrain_[thread_id].sample_cnt = %ld ", c.sample_cnt);
            go(NMSE_CALC, false);
        }
        return;
    case NMSE_CALC:
        rx_step(tx, rx);
        st_nmse(i);
        return;
    case HW_ACC: st_hw_acc(); return;
    // An unknown state ends the loop instead of running for ever.
    default: go(IDLE, false); return;
    }
}

}  // namespace

void phy_dev_MemDpdKernelsForget(void);

dpdMemTrain *phy_dev_MemDpdCtx(void) { return &g_ctx; }

/* The context and the kernel set afresh (the capture buffer stays). */
void phy_dev_MemDpdForget(void)
{
    memset(&g_ctx, 0, sizeof(g_ctx));
    phy_dev_MemDpdKernelsForget();
}

uint64_t *phy_dev_MemDpdCapture(void) { return g_capture; }

// Derives the tap delays, the usable window of a chunk and the list of trained kernels from the
// loaded set. It must run again whenever another set is loaded.
void phy_dev_MemDpdSetDelays(void)
{
    dpdMemTrain &c = g_ctx;
    const uint32_t taps =
        phy_dev_MemDpdCurrentSet()->tapCount < MEMDPD_TAPS ? phy_dev_MemDpdCurrentSet()->tapCount : MEMDPD_TAPS;
    c.delay_ddr[0] = (int8_t)REF_POS;
    // Tap 0 is the reference itself and tap t takes baseDelay[t - 1], so a base delay of 2 becomes
    // entry 8. Taps beyond the set's count fall back to the reference entry.
    for (uint32_t t = 1; t < MEMDPD_TAPS; t++)
        c.delay_ddr[t] = t < taps ? (int8_t)(REF_POS + phy_dev_MemDpdCurrentSet()->baseDelay[t - 1]) : (int8_t)REF_POS;
    int32_t mx = 0, mn = 127;
    for (uint32_t t = 0; t < MEMDPD_TAPS; t++) {
        PHYDEV_LOG("delay_ddr = %d ", c.delay_ddr[t]);
        const int32_t d = c.delay_ddr[t], a = d < 0 ? -d : d;
        mx = d > mx ? d : mx;
        mn = a < mn ? a : mn;
    }
    c.start_pt = mx;
    // With entries 4 to 8 and no loop offset, positions 8 up to the chunk length less 4 are used;
    // a positive offset ends the window earlier.
    c.stop_pt = (int32_t)MEMDPD_CHUNK - (mn + c.sq_timing_offset);
    PHYDEV_LOG("eDPD mem start_pt/stop_pt = %ld / %ld ", c.start_pt, c.stop_pt);
    c.coef_taps_training = 0;
    // trained packs the kernels that have a first factor, and its index is the column number in
    // the least-squares system.
    for (uint32_t k = 0; k < MEMDPD_KERNELS; k++)
        if (phy_dev_MemDpdCurrentSet()->factorTap[k][0] < NONE)
            c.trained[c.coef_taps_training++] = (uint8_t)k;
    c.coef_taps_training_for_ls = c.coef_taps_training;
    PHYDEV_LOG(" coef_taps_training = %ld and coef_taps_training_for_ls = %ld",
               c.coef_taps_training,
               c.coef_taps_training_for_ls);
}

void phy_dev_MemDpdSetRxIqMask(uint32_t mask)
{
    dpdMemTrain &c = g_ctx;
    c.rxiqMask = (uint8_t)(mask & 0x3Fu);
    c.rxiqTaps = 0;
    for (uint32_t k = 0; k < 6; k++) {
        // Bit k enables term k, so a mask of 7 turns on the first three terms and makes rxiqTaps
        // 3.
        c.rxiqFlag[k] = (uint8_t)((mask >> k) & 1u);
        c.rxiqTaps = (uint8_t)(c.rxiqTaps + c.rxiqFlag[k]);
    }
    PHYDEV_LOG("rxiq with taps = %ld", c.rxiqTaps);
}

// Applies the fitted correction to c, given its predecessor p and successor n. The result is not
// limited to 12 bits; the refill clamps it before storing.
memDpdCplx phy_dev_MemDpdRxIqApply(memDpdCplx p, memDpdCplx c, memDpdCplx n)
{
    const dpdMemTrain &x = g_ctx;
    const memDpdCplx cc = conj(c);
    const memDpdCplx c2 = cmul32(cc, cc);
    const memDpdCplx c2s = {c2.re / 2048, c2.im / 2048};
    const memDpdCplx cur2 = cmul32(c, c);
    const memDpdCplx c3 = cmul32(c2s, cc);
    // The products are shifted back to the scale of a sample, which matches the smaller column
    // scale they had in st_rxiq.
    const memDpdCplx terms[6] = {c,
                                 cc,
                                 {p.re - n.re, -p.im + n.im},
                                 {c3.re >> 11, c3.im >> 11},
                                 {cur2.re >> 11, cur2.im >> 11},
                                 {c2.re >> 11, c2.im >> 11}};
    int64_t re = 0, im = 0;
    for (uint32_t f = 0; f < 6; f++) {
        if (!x.rxiqFlag[f])
            continue;
        const memDpdCplx t = cmul32(x.rxiqCoef[f], terms[f]);
        re = sat32(re + t.re);
        im = sat32(im + t.im);
    }
    // Removes the 11 fractional bits: with 2048 as the first coefficient and zeros elsewhere, the
    // sample comes back unchanged.
    return {(int32_t)(re / 2048), (int32_t)(im / 2048)};
}

memDpdCplx phy_dev_MemDpdMemlessModel(memDpdCplx tx)
{
    const dpdMemTrain &c = g_ctx;
    int64_t phi[5][2];
    memless_basis(tx, phi);
    int64_t re = 0, im = 0;
    for (uint32_t k = 0; k < 5; k++) {
        re = sat_add(re, (int64_t)c.memlessCoef[k].re * phi[k][0] - (int64_t)c.memlessCoef[k].im * phi[k][1]);
        im = sat_add(im, (int64_t)c.memlessCoef[k].re * phi[k][1] + (int64_t)c.memlessCoef[k].im * phi[k][0]);
    }
    return {sat32(re >> 24), sat32(im >> 24)};
}

memDpdCplx phy_dev_MemDpdSelfEqFir(const memDpdCplx *hist)
{
    const dpdMemTrain &c = g_ctx;
    int32_t re = 0, im = 0;
    // hist runs from the oldest to the newest sample, as the taps were trained, and must hold
    // buf_len_eql entries.
    for (uint32_t j = 0; j < c.buf_len_eql; j++) {
        const memDpdCplx t = cmul32(c.eqlTap[j], hist[j]);
        re = sat32((int64_t)re + t.re);
        im = sat32((int64_t)im + t.im);
    }
    // The taps were solved with 10 fractional bits and then shifted by eql_nshift, so the rest is
    // taken off here. With shift 0 a middle tap of 1024 gives 1024 x / 1024 = x.
    const int32_t sh = 10 - c.eql_nshift;
    if (sh >= 0)
        return {(int16_t)(re >> (sh < 31 ? sh : 31)), (int16_t)(im >> (sh < 31 ? sh : 31))};
    // Reached when eql_nshift is above 10: the taps then lost more bits than their fraction had,
    // and the sum is scaled up again.
    const int32_t l = -sh < 16 ? -sh : 16;
    return {(int16_t)sat32((int64_t)re << l), (int16_t)sat32((int64_t)im << l)};
}

// Builds one column per trained kernel as a product of up to five delayed factors, and the target
// beside them. Training and the NMSE both use it, so the error is measured on the very model that
// was fitted.
void phy_dev_MemDpdKernelBasis(int64_t (*phi)[2], int64_t *target)
{
    const dpdMemTrain &c = g_ctx;
    for (uint32_t n = 0; n < c.coef_taps_training; n++) {
        const uint32_t k = c.trained[n];
        memDpdCplx p = {INT32_MAX, 0};
        bool first = true;
        for (uint32_t f = 0; f < 5; f++) {
            const int8_t code = phy_dev_MemDpdCurrentSet()->factorCode[k][f];
            const uint8_t tap = phy_dev_MemDpdCurrentSet()->factorTap[k][f];
            // A negative code or a tap out of range ends the product, so a kernel with fewer
            // factors needs no separate count.
            if (code < 0 || tap >= MEMDPD_TAPS)
                break;
            // Seen as unsigned, a negative delay is large too, so both ends of the range fall back
            // to entry 0.
            const uint32_t d = (uint32_t)c.delay_ddr[tap] < MEMDPD_LINE ? (uint32_t)c.delay_ddr[tap] : 0u;
            memDpdCplx v;
            // Code 2 is the magnitude, code 1 the conjugate and any other the sample itself.
            if (code == 2)
                v = {d < 19 ? c.mag[d] : 0, 0};
            else
                v = {sat32((int64_t)c.rx[d].re << 20), sat32((int64_t)c.rx[d].im << 20)};
            if (code == 1)
                v.im = -v.im;
            // The first factor is copied rather than multiplied by almost 1, so a kernel with a
            // single factor keeps the sample exactly.
            p = first ? v : cmul_q31(p, v);
            first = false;
        }
        phi[n][0] = first ? 0 : (p.re >> 7);
        phi[n][1] = first ? 0 : (p.im >> 7);
    }
    // 8192 per unit equals the shifts by 20 up and 7 down on the columns, so coefficients relate
    // like to like.
    target[0] = (int64_t)c.tx[REF_POS].re * 8192;
    target[1] = (int64_t)c.tx[REF_POS].im * 8192;
}

// Fills the context fields that phy_dev_MemDpdInit carries over its reset, so it has to run first.
void phy_dev_MemDpdConfig(phyInput *in)
{
    dpdMemTrain &c = g_ctx;
    const PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t bw = phyBwCodeToIdx(in->bwCode), ch = s->txChain & 1u;
    const uint32_t bwi = bw < 5 ? bw : 0;
    c.enable_self_eql = (uint8_t)((cs->edpdSelfEqualizerEnable[ch] >> bwi) & 1u);
    // Four bits for each bandwidth, with 0 standing for 2. A memDpdQ of 0x30 at index 1 gives 3,
    // hence 2 x 3 + 1 = 7 taps; the odd count gives the FIR a middle tap.
    const uint32_t q = (cs->memDpdQ >> (4u * bwi)) & 0xFu;
    c.MEM_DPD_Q = (uint8_t)(q != 0 ? q : 2u);
    c.buf_len_eql = (uint8_t)(2u * c.MEM_DPD_Q + 1u);
    PHYDEV_LOG("bwCode is %d, MEM_DPD_Q = %d, buf_len_eql is %d", in->bwCode, c.MEM_DPD_Q, c.buf_len_eql);
    c.hwAcc = cs->edpdHwAcc & 1u;
    uint32_t mask = cs->edpdRxIQMask[ch];
    // Two bits for each gain table index: either one set replaces the searched kernel set by the
    // memoryless one.
    if (((cs->memlessMask[bwi][ch] >> (2u * (s->glutIndex & 7u))) & 3u) != 0)
        c.table_idx = MEMDPD_MEMLESS_SET;
    // Without the equaliser an empty mask would leave the loop-back's IQ errors in the fit, so the
    // first three terms are enabled.
    if (!c.enable_self_eql && mask == 0)
        mask = 7;
    c.rxiqMask = (uint8_t)mask;
    const bool edge = phy_dev_MemDpdIsBandEdge(phyInFreq1(in), bw);
    PHYDEV_LOG("enable_self_eql 0x%x postDpdScaling 0x%x rxIQMask 0x%x is_bandedge %d",
               c.enable_self_eql,
               cs->postScaling,
               mask,
               edge ? 1u : 0u);
}

void phy_dev_MemDpdInit(void)
{
    dpdMemTrain &c = g_ctx;
    // Only the fields copied back below survive the reset. A new setting made by
    // phy_dev_MemDpdConfig or phy_dev_MemDpdTrain must be added to them or it reads zero in
    // training.
    const dpdMemTrain keep = c;
    memset(&c, 0, sizeof(c));
    c.enable_self_eql = keep.enable_self_eql;
    c.hwAcc = keep.hwAcc;
    c.sq_timing_offset = keep.sq_timing_offset;
    c.is_160_mode = keep.is_160_mode;
    c.table_idx = keep.table_idx;
    c.MEM_DPD_Q = keep.MEM_DPD_Q;
    c.buf_len_eql = keep.buf_len_eql;
    c.dcEst = 1;
    c.timingEst = 1;
    // The order counts: the delays are read from the set loaded here.
    phy_dev_LoadKernelSetting(c.table_idx);
    phy_dev_MemDpdSetDelays();
    phy_dev_MemDpdSetRxIqMask(keep.rxiqMask);
    c.rxiqTrain = c.rxiqTaps != 0;
    if (c.enable_self_eql) {
        phy_paprd_LsClear(5);
        c.status_ = DCEST_FOR_SELF_EQL;
        PHYDEV_LOG("enable self eql training and status_ starts with MEMLESS_EST_FOR_SELF_EQL");
    } else {
        phy_paprd_LsClear(c.rxiqTaps);
        c.status_ = LB_IMPAIR_EST;
    }
    c.trace[c.traceLen++] = c.status_;
    PHYDEV_LOG("Force edpd_hw_acc_enalbe to %d, rxIQmask=%d", c.hwAcc, c.rxiqMask);
}

void phy_dev_MemDpdRefill(uint32_t mode, uint32_t rxiq, uint32_t log)
{
    dpdMemTrain &c = g_ctx;
    if (g_capture == nullptr)
        return;
    PHYDEV_LOG("buff refill start, time stamp: %lld\n", 0);
    if (mode == 1) {
        /* Per chunk: the equalised loop-back of the last buf_len_eql samples
         * (zeros before the chunk) beside the transmit sample buf_len_eql / 2
         * older, so the pair stays aligned. */
        const uint32_t L = c.buf_len_eql, half = L / 2u;
        // Samples of different chunks are not neighbours in time, so both histories start from
        // zero at each chunk.
        for (uint32_t first = 0; first < MEMDPD_SAMPLES; first += MEMDPD_CHUNK) {
            memDpdCplx hist[MEMDPD_LINE] = {};
            memDpdCplx txq[MEMDPD_LINE] = {};
            for (uint32_t k = 0; k < MEMDPD_CHUNK; k++) {
                const uint64_t s = g_capture[first + k];
                // hist keeps its newest sample last, as the FIR expects, while txq keeps its
                // newest first, so txq[half] is the sample half a filter length older.
                memmove(&hist[0], &hist[1], (L - 1u) * sizeof(memDpdCplx));
                hist[L - 1u] = {memdpd_part(s, 12) - c.dcoI, memdpd_part(s, 0) - c.dcoQ};
                memmove(&txq[1], &txq[0], half * sizeof(memDpdCplx));
                txq[0] = {memdpd_part(s, 36), memdpd_part(s, 24)};
                const memDpdCplx y = phy_dev_MemDpdSelfEqFir(hist);
                g_capture[first + k] = memdpd_sample(txq[half].re, txq[half].im, clamp12(y.re), clamp12(y.im));
            }
        }
        // The offset is now gone from the stored samples; keeping it would subtract it a second
        // time.
        c.dcoI = c.dcoQ = 0;
        if (c.hwAcc)
            cmnos_cache_flush_inval_range(g_capture, CAPTURE_BYTES);
        PHYDEV_LOG("buff refill end, time stamp: %lld\n", 0);
        return;
    }
    const int32_t off = c.sq_timing_offset;
    if (off != 0) {
        /* In place: forward for a later partner, backward for an earlier
         * one, so that each partner is read before it is rewritten. */
        for (uint32_t n = 0; n < MEMDPD_SAMPLES; n++) {
            const uint32_t at = off > 0 ? n : MEMDPD_SAMPLES - 1u - n;
            const memDpdCplx lb = lb_of(g_capture, at, off);
            g_capture[at] = memdpd_sample(memdpd_part(g_capture[at], 36), memdpd_part(g_capture[at], 24), lb.re, lb.im);
        }
        // The partners are stored side by side from here on, so the training loop must not apply
        // the offset again.
        c.sq_timing_offset = 0;
    }
    memDpdCplx prev = {0, 0};
    for (uint32_t at = 0; rxiq && at < MEMDPD_SAMPLES; at++) {
        const uint64_t s = g_capture[at];
        // The walk goes forward, so the successor read here is still uncorrected.
        memDpdCplx cur = lb_of(g_capture, at, 0), nx = lb_of(g_capture, at, 1);
        if (c.dcOn) {
            cur = {cur.re - c.dcoI, cur.im - c.dcoQ};
            // At the end of a chunk the successor is a made-up zero that carries no DC, so nothing
            // is subtracted from it.
            if ((at + 1u) % MEMDPD_CHUNK != 0)
                nx = {nx.re - c.dcoI, nx.im - c.dcoQ};
        }
        if (at % MEMDPD_CHUNK == 0)
            prev = {0, 0};
        const memDpdCplx corr = phy_dev_MemDpdRxIqApply(prev, cur, nx);
        // Keeps the sample from before the correction, since its slot in the capture is about to
        // be overwritten.
        prev = cur;
        const memDpdCplx lb = {clamp12(corr.re), clamp12(corr.im)};
        g_capture[at] = memdpd_sample(memdpd_part(s, 36), memdpd_part(s, 24), lb.re, lb.im);
        if (log)
            PHYDEV_LOG("-Z9-PAPRD-: EDPD data tx_i/q, rx_i/q[%5d]:%d %d %d %d",
                       at,
                       memdpd_part(s, 36),
                       memdpd_part(s, 24),
                       lb.re,
                       lb.im);
    }
    // Tells st_hw_acc, should the accelerator fail, to leave the receive-IQ correction off in the
    // software path.
    c.refilled = 1;
    // The accelerator reads memory, not the processor's cache, so the rewritten samples have to be
    // written out first.
    if (c.hwAcc)
        cmnos_cache_flush_inval_range(g_capture, CAPTURE_BYTES);
    PHYDEV_LOG("buff refill end, time stamp: %lld\n", 0);
}

uint32_t phy_dev_MemDpdTrain(phyInput *in)
{
    dpdMemTrain &c = g_ctx;
    const PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    g_capture = (uint64_t *)phyrf_caldb_GetEdpdBuffer();
    // A missing buffer, or one not aligned to 32 bytes, returns 0 before the context is touched.
    if (g_capture == nullptr || (((uintptr_t)g_capture) & 31u) != 0) {
        PHYDEV_LOG("eDPD capture buffer missing: training failed");
        return 0;
    }
    const uint32_t bw = phyBwCodeToIdx(in->bwCode), ch = s->txChain & 1u;
    const uint32_t band1 = phy_core_PaprdGetBandFromChan(phyInFreq1(in)) == 1 ? 1u : 0u;
    memset(&c, 0, sizeof(c));
    // Bandwidth index plus 4 for the upper band and 2 for the second chain: index 3 on both gives
    // 3 + 4 + 2 = 9.
    c.table_idx = (uint8_t)(bw + 4u * band1 + 2u * ch);
    PHYDEV_LOG("table_idx_search parameter:dpd_on_5G=%d txChain=%d bwCode=%d\n", band1, ch, in->bwCode);
    c.is_160_mode = bw == 2 ? 0 : 1;
    const uint8_t *bdf = (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage);
    const uint8_t *tpc = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    // Both board images must be present for this override; without them the searched set stays.
    if (bdf != nullptr && tpc != nullptr && !(bdf[678] & 2u) && (int16_t)phyRd16(tpc + 7736) >= 0) {
        c.table_idx = MEMDPD_MEMLESS_SET;
        PHYDEV_LOG("table_idx=%d\n", c.table_idx);
    }
    phy_dev_MemDpdConfig(in);
    PHYDEV_LOG("eql_coef_taps = %d", c.buf_len_eql);
    const uint32_t bwi = bw < 5 ? bw : 0;
    int32_t off = 0;
    // Bandwidth index 4 alone uses an offset: a minimum delay of 3 and a hardware index of 5 give
    // 6 + 5 - 9 = 2 samples.
    if (bw == 4)
        off = 2 * (int32_t)cs->minLoopDly[0][0][bwi] + (int32_t)(s->sq_idx_hw & 0x1Fu) - 9;
    /* The loop delay comes from the hardware and the board: computed in 32
     * bits and kept to the signed byte the context holds. */
    c.sq_timing_offset = (int8_t)(off < -127 ? -127 : (off > 127 ? 127 : off));
    PHYDEV_LOG("min_loop_dly=%d sq_idx=%d sq_timing_offset=%d is_160_mode=%d\n",
               cs->minLoopDly[0][0][bwi],
               s->sq_idx_hw,
               c.sq_timing_offset,
               c.is_160_mode);
    phy_dev_MemDpdInit();
    if (c.hwAcc)
        cmnos_cache_flush_inval_range(g_capture, CAPTURE_BYTES);
    PHYDEV_LOG("WHAL_EDPD_NUM_SAMPLES_PER_CHUNK=%d", MEMDPD_CHUNK);
    uint32_t i = 0;
    while (c.status_ != IDLE) {
        // A stage may need more samples than the capture has left, so reading wraps round to its
        // start.
        const uint32_t at = i < MEMDPD_SAMPLES ? i : i % MEMDPD_SAMPLES;
        const memDpdCplx tx = {memdpd_part(g_capture[at], 36), memdpd_part(g_capture[at], 24)};
        const memDpdCplx rx = lb_of(g_capture, at, c.sq_timing_offset);
        step(at, tx, rx);
        // Done between two steps, so no state function sees the buffer half rewritten. The restart
        // requested with it is handled further down in the same round.
        if (c.refillEql) {
            PHYDEV_LOG("buff refill for selfeql\n");
            phy_dev_MemDpdRefill(1, 0, 0);
            c.refillEql = 0;
        }
        // For masks the accelerator's three terms cannot express, DC and IQ are corrected in the
        // capture instead. Both flags are then cleared so that neither is applied twice, which
        // also keeps this branch from running again.
        if (c.rxiqOn && c.hwAcc && c.rxiqMask > 7 && c.status_ == HW_ACC) {
            phy_dev_MemDpdRefill(0, 1, 0);
            c.dcOn = 0;
            c.rxiqOn = 0;
            PHYDEV_LOG("buff refill for HWACC\n");
        }
        // Cleared as soon as it is served, so each request rewinds the capture once.
        if (c.restart) {
            PHYDEV_LOG("input restart! dpdmemtrain_[thread_id].sample_cnt = %ld\n", c.sample_cnt);
            c.restart = 0;
            i = 0;
        } else {
            i++;
        }
    }
    PHYDEV_LOG("done_mem_training=%d", 1);
    // Reached when the state machine is idle, with coefficients, kernel set and delays still in
    // the context for the output tables.
    phy_dev_MemDpdOutputs(in);
    PHYDEV_LOG("all eDPD post processing done, total_time: %ld  upper_ts=%08x", 0, 0);
    return 1;
}
