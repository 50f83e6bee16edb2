/*
 * The TI-ADC calibration: even and odd DC of the time-interleaved receive
 * ADCs measured by the calibration recipe, a DC correction iterated per
 * chain, kept for later enable and restore; once per image, 80 and
 * 160 MHz only.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

constexpr uint32_t DC_REG[2] = {0x2A01A4u, 0x2B01A4u};
constexpr uint32_t GAIN_REG[2] = {0x2A01A0u, 0x2B01A0u};
constexpr uint32_t EN0 = 0x2901B4u, EN1 = 0x2901B0u;

struct tiadcState {
    uint16_t savedI[2], savedQ[2];
    uint32_t chainSel, rateMode, iterations;
    int16_t dcI[2], dcQ[2];
    int16_t gainI[2], gainQ[2];
    int32_t evenI[2], evenQ[2], oddI[2], oddQ[2];
    uint32_t pwrEven[2], pwrOdd[2];
    bool residueSmall, gainUnity;
    bool done;
};
tiadcState g_ti;

/* The registers the set-up writes, noted before and written back after. */
constexpr uint32_t kSaved[] = {0x291A88u,
                               0x291900u,
                               0x291904u,
                               0x291940u,
                               0x291968u,
                               0x2919F0u,
                               0x29185Cu,
                               0x291A80u,
                               0x291A90u,
                               0x291858u,
                               0x2900D8u,
                               0x291918u};

void log_saved(const uint32_t *v)
{
    PHYDEV_LOG("phyrf_act_ctrl_l = %lx", v[10]);
    PHYDEV_LOG("phyrf_cal_seq_ctrl_0_l = %lx", v[1]);
    PHYDEV_LOG("phyrf_cal_seq_ctrl_0_u = %lx", v[2]);
    PHYDEV_LOG("phyrf_cal_gain_ctrl_3_l = %lx", v[3]);
    PHYDEV_LOG("phyrf_calengine0_saved_gains_0_L = %lx", v[4]);
    PHYDEV_LOG("phyrf_calengine1_saved_gains_0_L = %lx", v[5]);
    PHYDEV_LOG("phyrf_cal_radio_ctrl_L = %lx", v[0]);
    PHYDEV_LOG("phyrf__ADAC_ctrl_1_l = %lx", v[6]);
    PHYDEV_LOG("phyrf_cal_chain_select_l = %lx", v[8]);
    PHYDEV_LOG("phyrf_cal_per_chain_ctrl_l_B1 = %lx", v[7]);
    PHYDEV_LOG("phyrf_cal_seq_ctrl_16_l = %lx", v[11]);
}

void tiadc_enable(uint32_t base)
{
    for (uint32_t c = 0; c < 2; c++) {
        cal_field(base + DC_REG[c], 0, 9, g_ti.savedI[c]);
        cal_field(base + DC_REG[c], 16, 9, g_ti.savedQ[c]);
    }
    cal_set(base + EN0, 1u);
}

void tiadc_disable(uint32_t base)
{
    cal_clr(base + EN0, 1u);
    cal_clr(base + EN1, 1u << 24);
}

void tiadc_apply_dc(uint32_t base)
{
    for (uint32_t c = 0; c < 2; c++) {
        cal_field(base + DC_REG[c], 0, 9, (uint32_t)g_ti.dcI[c]);
        cal_field(base + DC_REG[c], 16, 9, (uint32_t)g_ti.dcQ[c]);
        g_ti.savedI[c] = (uint16_t)g_ti.dcI[c];
        g_ti.savedQ[c] = (uint16_t)g_ti.dcQ[c];
    }
    cal_set(base + EN0, 1u);
    cal_set(base + EN1, 1u << 24);
}

void read_calinfo_mem_tiadc(phyInput *in, uint32_t base)
{
    PHYDEV_LOG("TIADC Estimation ... PHY_ID = %d chain_mask = %d", in->phyId, in->rxChMask);
    for (uint32_t c = 0; c < 2; c++) {
        uint32_t w[8];
        for (uint32_t i = 0; i < 8; i++) {
            w[i] = cal_rd(base + 0x293000u + c * 0x4000u + 4u * i);
            if ((i & 1u) == 0)
                PHYDEV_LOG("mem0_0 CAL_INFO_MEM[%lu] = 0x%08lX", i / 2u, w[i]);
        }
        const uint32_t se = cal_bits(w[3], 8, 1), so = cal_bits(w[7], 8, 1);
        const int32_t i0 = cal_sext(w[0], 10), q0 = cal_sext(w[0] >> 16, 10);
        const int32_t i1 = cal_sext(w[4], 10), q1 = cal_sext(w[4] >> 16, 10);
        PHYDEV_LOG("start_phase_even = %d, start_phase_odd = %d", se, so);
        const bool inOrder = se == 0 || so == 1;
        g_ti.evenI[c] = inOrder ? i0 : i1;
        g_ti.evenQ[c] = inOrder ? q0 : q1;
        g_ti.oddI[c] = inOrder ? i1 : i0;
        g_ti.oddQ[c] = inOrder ? q1 : q0;
        g_ti.pwrEven[c] = inOrder ? w[2] : w[6];
        g_ti.pwrOdd[c] = inOrder ? w[6] : w[2];
        PHYDEV_LOG("chain-%d:_dc_even_i = %d", c, g_ti.evenI[c]);
        PHYDEV_LOG("chain-%d:_dc_q_even = %d", c, g_ti.evenQ[c]);
        PHYDEV_LOG("chain-%d:_dc_odd_i = %d", c, g_ti.oddI[c]);
        PHYDEV_LOG("chain-%d:_dc_q_odd = %d", c, g_ti.oddQ[c]);
        PHYDEV_LOG("chain-%d:_iq2_even  = 0x%08lX", c, g_ti.pwrEven[c]);
        PHYDEV_LOG("chain-%d:_iq2_odd  = 0x%08lX", c, g_ti.pwrOdd[c]);
    }
    g_ti.rateMode = cal_bits(cal_rd(base + 0x29185Cu), 2, 2);
}

int32_t scale_residue(int32_t d, uint32_t mode)
{
    switch (mode) {
    case 3: return (d + 1) >> 1;
    case 1: return 2 * d;
    case 0: return 4 * d;
    default: return d;
    }
}

/* A DC value past the correction's reach (above 55, at or below -56) is
 * dropped to 0. */
int16_t dc_limit(int32_t v) { return (int16_t)(v > 55 || v <= -56 ? 0 : v); }

void estimateTIADC(void)
{
    bool small = true, unity = true;
    for (uint32_t c = 0; c < 2; c++) {
        const int32_t dI = scale_residue(g_ti.oddI[c] - g_ti.evenI[c], g_ti.rateMode);
        const int32_t dQ = scale_residue(g_ti.oddQ[c] - g_ti.evenQ[c], g_ti.rateMode);
        PHYDEV_LOG("residue DC: chain%d DCO_DC_I = %d; DCO_DC_Q = %d", c, dI, dQ);
        small &= (dI < 20 && dI > -20) && (dQ < 20 && dQ > -20);
        uint32_t g = 258;
        if (g_ti.pwrOdd[c] != 0) {
            const uint64_t q = ((uint64_t)g_ti.pwrEven[c] * 1024u) / g_ti.pwrOdd[c];
            /* The difference is signed: an even power below the odd one
             * halves toward zero below unity. */
            const int64_t half = ((int64_t)q - 1024) / 2;
            g = (uint32_t)((1025 + half) >> 2) & 0x1FFu;
        }
        PHYDEV_LOG("residue gain: chain%d DCO_GAIN_I = %d", c, g);
        PHYDEV_LOG("residue gain: chain%d DCO_GAIN_Q = %d", c, g);
        unity &= g >= 254 && g <= 257;
        g_ti.dcI[c] = dc_limit(g_ti.dcI[c] - dI);
        g_ti.dcQ[c] = dc_limit(g_ti.dcQ[c] - dQ);
        PHYDEV_LOG("update DC: chain%d DCO_DC_I = %d; DCO_DC_Q = %d", c, g_ti.dcI[c], g_ti.dcQ[c]);
    }
    g_ti.residueSmall = small;
    g_ti.gainUnity = unity;
}

uint32_t tiadc_hw_cal(phyInput *in, uint32_t base)
{
    for (uint32_t c = 0; c < 2; c++) {
        g_ti.dcI[c] = g_ti.dcQ[c] = 0;
        g_ti.gainI[c] = g_ti.gainQ[c] = 256;
    }
    g_ti.iterations = 2;
    tiadc_apply_dc(base);
    cal_field(base + 0x291A90u, 0, 4, g_ti.chainSel);
    for (uint32_t it = 0; it < g_ti.iterations; it++) {
        phyPcssRelease(base);
        if (!trigger_cal(base + 0x290000u)) {
            PHYDEV_LOG("TIADC CAL fail! disable TIADC Correction");
            tiadc_disable(base);
            return 0;
        }
        read_calinfo_mem_tiadc(in, base);
        phyPcssWakeAndHold(base);
        estimateTIADC();
        tiadc_apply_dc(base);
    }
    return 1;
}

void tiadc_docal(phyInput *in, uint32_t base)
{
    if (g_ti.done) {
        PHYDEV_LOG("TIADC calibration has been done before, no need to do cal again");
        return;
    }
    const uint32_t cls = cal_bw_class(in->bwCode);
    if (cls != 2 && cls != 3) {
        PHYDEV_LOG("BW = %d, only 80/160 need TIADC cal", cls);
        return;
    }
    PHYDEV_LOG("phyTIAdcCal");
    constexpr uint32_t n = sizeof(kSaved) / sizeof(kSaved[0]);
    uint32_t saved[n];
    for (uint32_t i = 0; i < n; i++)
        saved[i] = cal_rd(base + kSaved[i]);
    log_saved(saved);
    enter_cal_from_normal_tx_rx(in);
    PHYDEV_LOG("tiadc setup!!");
    cal_set_chain_map(in->phyId, base);
    cal_field(base + 0x291A88u, 4, 4, 1);
    cal_field(base + 0x291900u, 7, 4, 6);
    cal_field(base + 0x291900u, 23, 8, 0x40);
    cal_set(base + 0x291940u, 1u << 18);
    cal_wr(base + 0x291968u, 0x360000u);
    cal_wr(base + 0x2919F0u, 0x360000u);
    cal_set(base + 0x29185Cu, (1u << 8) | (1u << 9) | (1u << 12) | (1u << 13));
    PHYDEV_LOG("WFAX_PHYRF_CAL_CHAIN_SELECT_L, CAL_ADC_MAP_SEL=0x%lX", cal_bits(cal_rd(base + 0x291A90u), 8, 8));
    cal_field(base + 0x291A90u, 8, 8, 0xE4);
    PHYDEV_LOG("WFAX_PHYRF_CAL_CHAIN_SELECT_L, CAL_ADC_MAP_SEL=0x%lX", cal_bits(cal_rd(base + 0x291A90u), 8, 8));
    cal_field(base + 0x291A80u, 19, 2, 1);
    cal_wr(base + 0x291A80u, (cal_rd(base + 0x291A80u) | (1u << 22)) & 0x007FFFFFu);
    cal_field(base + 0x291858u, 29, 3, 2);
    cal_field(base + 0x291858u, 25, 3, 2);
    cal_field(base + 0x291A90u, 16, 9, 0);
    cal_set(base + 0x2900D8u, 1u);
    cal_clr(base + 0x291918u, 1u << 20);
    for (uint32_t c = 0; c < 2; c++) {
        cal_wr(base + DC_REG[c], cal_rd(base + DC_REG[c]) & ~(0x1FFu | (0x1FFu << 16)));
        cal_field(base + GAIN_REG[c], 0, 9, 256);
        cal_field(base + GAIN_REG[c], 16, 9, 256);
    }
    cal_set(base + EN0, 1u);
    cal_set(base + EN1, 1u << 24);
    cal_set(base + 0x29185Cu, 1u);
    cal_field(base + 0x29185Cu, 2, 2, 2);
    if (tiadc_hw_cal(in, base))
        g_ti.done = true;
    tiadc_disable(base);
    cal_set(base + 0x48000u, 1u << 10);
    busy_wait_us(10);
    for (uint32_t i = 0; i < n; i++)
        cal_wr(base + kSaved[i], saved[i]);
    PHYDEV_LOG("tiadc_docal");
    log_saved(saved);
    exit_cal_to_normal_tx_rx(base);
}

}  // namespace

/* Without a command (the caller's record absent) nothing is done: an
 * absent record is not a run request. */
void phyTIAdcCal(phyInput *in, const uint8_t *cmd)
{
    if (in == nullptr || cmd == nullptr || phyInBase(in) == 0)
        return;
    const uint32_t base = phyInBase(in);
    switch (phyCalCmdOf(cmd[0])) {
    case PHYCAL_RESTORE:
    case PHYCAL_ENABLE: tiadc_enable(base); return;
    case PHYCAL_DISABLE: tiadc_disable(base); return;
    case PHYCAL_SAVE: return;
    default: tiadc_docal(in, base); return;
    }
}

void phycal_tiadc_forget(void) { g_ti = tiadcState(); }
