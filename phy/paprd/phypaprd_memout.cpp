/*
 * Memory DPD's outputs from its coefficients: the memoryless table (row 0
 * of the kernel set at 64 amplitudes), the ten memory look-up tables (rows
 * 1 to 10 at 16 amplitudes, in the hardware's block order), the standalone
 * coefficients with their common shift, the tap selections and the
 * hand-over into the PAPRD state; and the same outputs from a memoryless
 * curve fit.  Run after a training on the PHY/RF-layer thread.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_sat.h"

namespace {

using paprd_sat::sat32;
using paprd_sat::sat_add;
// Saturation matters for one case: -1 times -1 is 2^31 in Q31, one more than 32 bits hold.
int32_t q31(int64_t a, int64_t b) { return sat32((a * b) >> 31); }

/* Memory-DPD output arrays handed to the PAPRD state by reference. */
int32_t g_saI[6], g_saQ[6];

/* One tap selection's output line, by its place among the 18. */
void log_tap_sel(uint32_t i, uint32_t v)
{
    switch (i) {
    case 0: PHYDEV_LOG("int q0_for_lut_xq0_abs_xq1 = %d", v); break;
    case 1: PHYDEV_LOG("int q1_for_lut_xq0_abs_xq1 = %d", v); break;
    case 2: PHYDEV_LOG("int q2_for_lut_xq2_abs_xq3 = %d", v); break;
    case 3: PHYDEV_LOG("int q3_for_lut_xq2_abs_xq3 = %d", v); break;
    case 4: PHYDEV_LOG("int q4_for_lut_xq4_abs_xq5 = %d", v); break;
    case 5: PHYDEV_LOG("int q5_for_lut_xq4_abs_xq5 = %d", v); break;
    case 6: PHYDEV_LOG("int q6_for_lut_xq6_abs_xq7 = %d", v); break;
    case 7: PHYDEV_LOG("int q7_for_lut_xq6_abs_xq7 = %d", v); break;
    case 8: PHYDEV_LOG("int q_for_Xq = %d", v); break;
    case 9: PHYDEV_LOG("int q1_for_X0X0ConjXq1 = %d", v); break;
    case 10: PHYDEV_LOG("int q2_for_X0X0ConjXq2 = %d", v); break;
    case 11: PHYDEV_LOG("int q1_for_Xq1Xq2 = %d", v); break;
    case 12: PHYDEV_LOG("int q2_for_Xq1Xq2 = %d", v); break;
    case 13: PHYDEV_LOG("int q3_for_Xq3Xq4 = %d", v); break;
    case 14: PHYDEV_LOG("int q4_for_Xq3Xq4 = %d", v); break;
    case 15: PHYDEV_LOG("int q1_for_Xq1AbsXq2AbsXq3 = %d", v); break;
    case 16: PHYDEV_LOG("int q2_for_Xq1AbsXq2AbsXq3 = %d", v); break;
    default: PHYDEV_LOG("int q3_for_Xq1AbsXq2AbsXq3 = %d", v); break;
    }
}

}  // namespace

/* Polynomial of the coefficients of a table row at u (Q31), each part
 * divided by 2^31 rounding with the bit below and saturated to 14 bits. */
static void row_value(uint32_t row, int32_t u, int32_t *I, int32_t *Q)
{
    const dpdMemTrain &c = *phy_dev_MemDpdCtx();
    int64_t re = 0, im = 0;
    // Stands for 1 in Q31, the zeroth power of u.
    int32_t p = INT32_MAX;
    for (uint32_t k = 0; k < 5; k++) {
        // The row lists which kernel supplies the coefficient of each power of u. A number outside
        // the kernels means the power is absent and adds nothing.
        const uint8_t n = phy_dev_MemDpdCurrentSet()->tableRow[row][k];
        const memDpdCplx cf = n < MEMDPD_KERNELS ? c.coef[n] : memDpdCplx{0, 0};
        re = sat_add(re, (int64_t)cf.re * p);
        im = sat_add(im, (int64_t)cf.im * p);
        // The powers run 1, u, u^2, u^3, u^4. The first step copies u, because multiplying by
        // INT32_MAX would lose a little of it.
        p = k == 0 ? u : q31(p, u);
    }
    int64_t ri = re >> 30, ii = im >> 30;
    ri = (ri >> 1) + (ri & 1);
    ii = (ii >> 1) + (ii & 1);
    *I = (int32_t)(ri < -8192 ? -8192 : (ri > 8191 ? 8191 : ri));
    *Q = (int32_t)(ii < -8192 ? -8192 : (ii > 8191 ? 8191 : ii));
}

void phy_dev_MemDpdMemlessTable(void)
{
    paprdMemDpdOut *o = phy_paprd_memdpd_out();
    for (uint32_t j = 0; j < PAPRD_BINS; j++) {
        int32_t I, Q;
        // Amplitudes step by 1/64 of full scale in Q31, so j = 32 evaluates the row at 2^30, one
        // half.
        row_value(0, sat32((int64_t)j << 25), &I, &Q);
        o->memlessI[j] = (int16_t)I;
        o->memlessQ[j] = (int16_t)Q;
    }
}

void phy_dev_MemDpdMakeAllLuts(void)
{
    /* Table rows 1-10 in model order, to the hardware blocks' order. */
    static const uint8_t kBlock[10] = {0, 2, 4, 5, 1, 3, 6, 7, 8, 9};
    paprdMemDpdOut *o = phy_paprd_memdpd_out();
    for (uint32_t r = 0; r < 10; r++) {
        int16_t vi[16], vq[16];
        for (uint32_t j = 0; j < 16; j++) {
            int32_t I, Q;
            // Steps of 1/16 here, four times as coarse as the memoryless table: j = 8 is one half.
            row_value(r + 1u, sat32((int64_t)j << 27), &I, &Q);
            vi[j] = (int16_t)I;
            vq[j] = (int16_t)Q;
        }
        // Row 2 (r = 1) goes to block 2 and row 5 (r = 4) to block 1. The order of tableRow and
        // this map belong together; changing one alone sends curves to the wrong block.
        const uint32_t b = kBlock[r];
        memset(o->lutI[b], 0, sizeof(o->lutI[b]));
        memset(o->lutQ[b], 0, sizeof(o->lutQ[b]));
        // Each word takes the even point 2m with its slopes to both neighbours, so eight words
        // cover the sixteen points. They fill the even slots and the odd ones stay zero from the
        // memset.
        for (uint32_t m = 0; m < 8; m++) {
            o->lutI[b][2 * m] = phy_dev_MemDpdLutWord(vi, m);
            o->lutQ[b][2 * m] = phy_dev_MemDpdLutWord(vq, m);
        }
    }
}

// Must run before phy_dev_MemDpdHandOver, which logs the selections from the state.
void phy_dev_MemDpdCopyTapSel(void)
{
    PaprdStruct *s = phy_paprd_state();
    memcpy(s->memDpdTapSel, phy_dev_MemDpdCurrentSet()->tapSel, 18);
    s->memDpdScaling = 256;
}

void phy_dev_MemDpdHandOver(uint32_t)
{
    const dpdMemTrain &c = *phy_dev_MemDpdCtx();
    PaprdStruct *s = phy_paprd_state();
    paprdMemDpdOut *o = phy_paprd_memdpd_out();
    for (uint32_t i = 0; i < 6; i++) {
        // As in the table rows, a number outside the kernels yields a zero coefficient.
        const uint8_t n = phy_dev_MemDpdCurrentSet()->standalone[i];
        const memDpdCplx cf = n < MEMDPD_KERNELS ? c.coef[n] : memDpdCplx{0, 0};
        g_saI[i] = cf.re;
        g_saQ[i] = cf.im;
    }
    // Scales all twelve parts in place by one power of two and returns the right shift applied. A
    // largest part of 1000 is doubled to 2000 and gives -1; 5000 becomes 1250 and gives 2. It has
    // to precede the packing below, which keeps just 12 bits of each part.
    s->memDpd_standalone_coefShift = phy_dev_MemDpdQuantise(g_saI, g_saQ);
    for (uint32_t i = 0; i < 6; i++)
        o->standalone[i] = ((uint32_t)g_saI[i] & 0xFFFu) | (((uint32_t)g_saQ[i] & 0xFFFu) << 16);
    s->memDpdRefs[0] = (uint32_t)(uintptr_t)o->memlessI;
    s->memDpdRefs[1] = (uint32_t)(uintptr_t)o->memlessQ;
    for (uint32_t b = 0; b < 10; b++) {
        s->memDpdRefs[2 + 2 * b] = (uint32_t)(uintptr_t)o->lutI[b];
        s->memDpdRefs[3 + 2 * b] = (uint32_t)(uintptr_t)o->lutQ[b];
    }
    s->memDpdRefs[22] = (uint32_t)(uintptr_t)g_saI;
    s->memDpdRefs[23] = (uint32_t)(uintptr_t)g_saQ;
    s->memDpd_bin_size_sel = 0;
    for (uint32_t t = 0; t < 6; t++) {
        const int32_t d = phy_dev_MemDpdCurrentSet()->baseDelay[t];
        // Base delays are doubled unless is_160_mode is 1: a delay of 3 is stored as 3 or as 6.
        s->memDpdDelay[t] = (uint8_t)(c.is_160_mode == 1 ? d : 2 * d);
    }
    s->memDpdFlags[0] = s->memDpdFlags[1] = 0;
    PHYDEV_LOG("eDPD OUTPUT------------------------->");
    PHYDEV_LOG("int memDpd_bin_size_sel = %d", s->memDpd_bin_size_sel);
    for (uint32_t i = 0; i < 18; i++)
        log_tap_sel(i, s->memDpdTapSel[i]);
    for (uint32_t i = 0; i < 6; i++) {
        PHYDEV_LOG("int32 memDpd_standalone_coef_I[%d] = %d", i, g_saI[i]);
        PHYDEV_LOG("int32 memDpd_standalone_coef_Q[%d] = %d", i, g_saQ[i]);
    }
    PHYDEV_LOG("int memDpd_standalone_coefShift = %d", s->memDpd_standalone_coefShift);
}

// Needs the coefficients in the context and the matching kernel set loaded, since all four steps
// read one or both. The tables are written before the hand-over publishes their addresses.
void phy_dev_MemDpdOutputs(phyInput *in)
{
    phy_dev_MemDpdMemlessTable();
    phy_dev_MemDpdMakeAllLuts();
    phy_dev_MemDpdCopyTapSel();
    phy_dev_MemDpdHandOver(in->phyId);
}

// Takes the five coefficients that the last least-squares solve left in the shared work area, so
// nothing may clear or reuse that area between the curve fit and this call.
void phy_dev_MemDpdFromMemless(phyInput *in)
{
    dpdMemTrain &c = *phy_dev_MemDpdCtx();
    const PaprdStruct *s = phy_paprd_state();
    // No fit is measured on this path, so a fixed -50.0 dB is reported, in the tenths of a dB that
    // phy_dev_MemDpdNmse also returns.
    nmsex10 = -500;
    PHYDEV_LOG("eDPD with lDPD Postprocessing table_idx=%d nmsex10=%d\n", MEMDPD_MEMLESS_SET, nmsex10);
    memset(&c, 0, sizeof(c));
    c.table_idx = MEMDPD_MEMLESS_SET;
    c.is_160_mode = phyBwCodeToIdx(in->bwCode) == 2 ? 0 : 1;
    // The set must be loaded before the delays, which are derived from the current set.
    phy_dev_LoadKernelSetting(c.table_idx);
    phy_dev_MemDpdSetDelays();
    const paprdLsWork *w = phy_paprd_ls();
    // The fit's powers 0 to 4 become kernels 0 to 4. The other kernels stay zero from the memset,
    // so a table row built from them alone comes out flat zero.
    for (uint32_t k = 0; k < 5; k++)
        c.coef[k] = {w->c[k][0], w->c[k][1]};
    phy_dev_MemDpdOutputs(in);
    (void)s;
    PHYDEV_LOG("all eDPD post processing done, time stamp: %lld", 0);
}
