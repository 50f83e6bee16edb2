/*
 * PA droop compensation (calibration kind 13): the board data's enable,
 * the disable, enable, save and restore of the per-chain PDC result
 * registers, and the calibration run: a fixed waveform plays through the
 * transmit chain into the receive chain in loopback after each of three
 * idle-gap lengths, the calibration block sums the measured gain over
 * three quadratic segments and one linear one, and the run fits the
 * curves, derives the inverse coefficients and programs them.
 *
 * The measured sums come from the hardware: a fit whose divisor is 0 is a
 * failed measurement (its coefficients cleared, the failure counted), and
 * all arithmetic wraps instead of overflowing.
 */
#include "chips/int/phy.h"
#include "phy/phycal.h"
#include "phy/phydev_glut.h"
#include "phy/phydev_log.h"

#define PDC_LOG_IF(fmt, ...) PHYDEV_LOG_IF(PHYCAL_DBG_PDC, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr uint32_t PDC_OFF = 0x290180u, PDC_ON = 0x2900fcu;
constexpr uint32_t RESULT_FIRST = 0x2a0108u, RESULT_WORDS = 38u, CHAIN_STEP = 0x10000u;
constexpr uint32_t BDF_PDC_ENABLE_AT = 128u;
constexpr uint32_t IN_CHAIN = 80u, IN_RESTORE_SRC = 76u, SAVE_DST_AT = 8u;

uint32_t pdc_disable(uint32_t base)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_disable");
    if (base != 0) {
        cal_set(base + PDC_OFF, 1u);
        cal_clr(base + PDC_ON, 1u);
    }
    return 1;
}

uint32_t pdc_enable(uint32_t base, const uint8_t *c)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_enable");
    if (base == 0)
        return 1;
    cal_clr(base + PDC_OFF, 1u | 1u << 8 | 1u << 16 | 1u << 17);
    cal_wr(base + 0x290198u, 40u * phyRd16(c + 86));
    cal_wr(base + 0x290188u, 40u * phyRd16(c + 88));
    cal_wr(base + 0x29018cu, 40u * phyRd16(c + 90));
    cal_wr(base + 0x290190u, 0xffffffffu);
    cal_set(base + PDC_ON, 1u);
    if ((c[104] & 1u) != 0) {
        cal_wr(base + 0x1c80u, (uint32_t)((c[104] >> 1) & 0x1Fu) << 8 | (uint32_t)c[105] << 16 | 1u);
        cal_wr(base + 0x1c84u, phyRd16(c + 106));
    }
    return 1;
}

/* The 38 result words of the chain in byte 80 (chains 0 and 1). */
uint32_t result_at(uint32_t base, const uint8_t *c, uint32_t w)
{
    return base + RESULT_FIRST + (c[IN_CHAIN] & 1u) * CHAIN_STEP + 4 * w;
}

uint32_t pdc_save(uint32_t base, const uint8_t *c, const uint8_t *third)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_save");
    uint8_t *dst = third != nullptr ? (uint8_t *)(uintptr_t)phyRd32(third + SAVE_DST_AT) : nullptr;
    if (dst == nullptr || base == 0)
        return 0;
    for (uint32_t w = 0; w < RESULT_WORDS; w++)
        phyWr32(dst + 4 * w, cal_rd(result_at(base, c, w)));
    return 1;
}

uint32_t pdc_restore(uint32_t base, const uint8_t *c)
{
    PDC_LOG_IF("PDCCaL: phyPDCCal_restore");
    const uint8_t *src = (const uint8_t *)(uintptr_t)phyRd32(c + IN_RESTORE_SRC);
    if (src == nullptr || base == 0)
        return 0;
    for (uint32_t w = 0; w < RESULT_WORDS; w++)
        cal_wr(result_at(base, c, w), phyRd32(src + 4 * w));
    return 1;
}

/* ---- the calibration run ------------------------------------------------ */

/* calInput bytes the run reads and sets. */
constexpr uint32_t IN_MASK = 4u, IN_D1 = 8u, IN_D2 = 12u, IN_D3 = 16u;
constexpr uint32_t IN_QBLK = 28u, IN_QSTEP = 29u, IN_LBLK = 30u, IN_LSTEP = 31u;
constexpr uint32_t IN_DIV = 60u, IN_GIVEN_GAINS = 63u, IN_TXGAIN = 64u, IN_DUMMY = 67u;
constexpr uint32_t IN_GLUT_ENTRY = 81u, IN_SKIP1ST = 82u, IN_LOOPBACK = 83u;
constexpr uint32_t PHYIN_GLUT_TABLE = 22u;

constexpr uint32_t GAP_SETS = 3u, COEFS = 11u, SEGS = 4u;
constexpr uint32_t COEF_FIRST = 0x2a011cu, STEP_FIRST = 0x2a0108u, STEP_DIV_REG = 0x2a0118u;
constexpr uint32_t SEQ_FIRST = 0x291880u, SEQ_WORDS = 16u, PROG = 0x291900u, GAINS = 0x291968u;
constexpr uint32_t SEG_CFG = 0x291878u, SEG_CFG2 = 0x29187cu, DELAYS = 0x291914u;
constexpr uint32_t SUMS = 0x293000u, AGC_RESULT = 0x291a98u, RX_GAIN_RO = 0x2e00b0u;
constexpr uint32_t MEM1 = 0x297000u, MEM1_WORDS = 1280u;
constexpr uint32_t STATUS30 = 0x2e0030u;
constexpr uint32_t FAIL_LIMIT = 2u;
constexpr uint32_t WAVE_WORDS = 192u;
constexpr int64_t ONE_Q20 = 1ll << 20, ONE_Q17 = 0x20000;

enum coef { P1A, P1B, P2A, P2B, P3A, P3B, PLB, P1G, P2G, P3G, PLG };

/* The state words saved around each run, in the order they go back. */
constexpr uint32_t SAVED_WORDS[] = {0x291918u,
                                    0x291858u,
                                    0x291944u,
                                    0x29190cu,
                                    0x291910u,
                                    0x291a88u,
                                    0x291940u,
                                    0x291948u,
                                    0x29194cu,
                                    0x291950u,
                                    0x291a90u,
                                    0x2a9488u,
                                    0x2b9488u,
                                    0x291ba0u,
                                    0x291bc0u,
                                    0x291bc4u,
                                    0x291b18u};
constexpr uint32_t N_SAVED = sizeof(SAVED_WORDS) / sizeof(SAVED_WORDS[0]);

/* The working record of one run. */
struct pdc_data {
    /* Per segment (0-2 quadratic, 3 linear): the first sum and the two
     * further sums (xy, x^2y; or y, xy for the linear segment). */
    int64_t first[SEGS], s10[SEGS], s18[SEGS];
    uint32_t chain, set;
    int32_t rxGain;
    uint32_t txGain, dacGain;
    int32_t coef[COEFS][GAP_SETS];
    uint32_t steps[4];
    /* The PHY state saved around a run. */
    uint32_t dacClk, gain54, r290250, f48000, r2e000c[2], words[N_SAVED];
};

/* Wrapping arithmetic over the hardware's sums. */
int64_t wmul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
int64_t wadd(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
int64_t wsub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
int64_t wshl(int64_t a, uint32_t n) { return (int64_t)((uint64_t)a << n); }
/* a / b truncated toward 0; a zero divisor clears ok. */
int64_t wdiv(int64_t a, int64_t b, bool &ok)
{
    if (b == 0) {
        ok = false;
        return 0;
    }
    if (b == -1)
        return wsub(0, a);
    return a / b;
}

/* The playback waveform: a tone of 192 samples (two 16-bit components per
 * word) and its 16-bit envelope. */
uint32_t wave_word(uint32_t i)
{
    static constexpr int16_t q[8] = {0, 2896, 4096, 2896, 0, -2896, -4096, -2896};
    const int16_t re = q[(i + 2) & 7u], im = q[i & 7u];
    return (uint32_t)(uint16_t)re | (uint32_t)(uint16_t)im << 16;
}
uint32_t wave_env(uint32_t i) { return (uint32_t)(0x930u - 8u * (i % 32u)) & 0xFFFFu; }

uint32_t seg_delay2(uint32_t set)
{
    static constexpr uint16_t d[GAP_SETS] = {10, 52, 128};
    return d[set < GAP_SETS ? set : 0];
}

void set_defaults(uint8_t *c)
{
    phyWr32(c + IN_D1, 1023);
    phyWr32(c + IN_D2, seg_delay2(0));
    phyWr32(c + IN_D3, 400);
    c[IN_QBLK] = 10, c[IN_QSTEP] = 5, c[IN_LBLK] = 10, c[IN_LSTEP] = 10;
    c[IN_DIV] = 16, c[61] = 15, c[62] = 100;
    c[IN_DUMMY] = 1;
    c[IN_GLUT_ENTRY] = 3, c[IN_SKIP1ST] = 1, c[IN_LOOPBACK] = 2;
    static constexpr uint16_t timing[3] = {32, 20, 100};
    for (uint32_t i = 0; i < 3; i++)
        c[86 + 2 * i] = (uint8_t)timing[i], c[87 + 2 * i] = (uint8_t)(timing[i] >> 8);
    static constexpr uint8_t more[12] = {255, 3, 240, 63, 255, 131, 0, 25, 255, 3, 2, 25};
    for (uint32_t i = 0; i < 12; i++)
        c[92 + i] = more[i];
    phyWr32(c + 104, 0);
}

uint32_t chain_regs(uint32_t base, uint32_t chain) { return base + chain * CHAIN_STEP; }

/* Writes the coefficients of the run's gap set, the steps and the step
 * divisor register of the run's chain. */
void program(uint32_t base, const uint8_t *c, const pdc_data &d)
{
    const uint32_t r = chain_regs(base, d.chain);
    PDC_LOG_IF("setIdx %d chnIdx %d baseAddrPhyRf 0x%x chainOffset 0x%x", d.set, d.chain, base + 0x290000u, CHAIN_STEP);
    for (uint32_t k = 0; k < COEFS; k++) {
        const uint32_t a = r + COEF_FIRST + 12u * k + 4u * d.set;
        cal_field(a, 0, 18, (uint32_t)d.coef[k][d.set]);
        PDC_LOG_IF("[PDCCal] address = 0x%x, value = 0x%x", a, cal_rd(a));
    }
    for (uint32_t s = 0; s < 4; s++) {
        cal_wr(r + STEP_FIRST + 4u * s, d.steps[s] & 0xFFFFu);
        PDC_LOG_IF("[PDCCal] address = 0x%x, value = 0x%x", r + STEP_FIRST + 4u * s, d.steps[s] & 0xFFFFu);
    }
    cal_field(r + STEP_DIV_REG, 0, 24, c[61] | (uint32_t)c[62] << 8 | (uint32_t)c[IN_DIV] << 16);
}

void state_save(uint32_t base, pdc_data &d)
{
    const uint32_t ch = d.chain, dac = PHY_DAC_CLK_REG(ch);
    d.dacClk = cal_rd(dac);
    d.gain54 = cal_bits(cal_rd(base + 0x2e0084u + 0x8000u * ch), 24, 8);
    d.r290250 = cal_rd(base + 0x290250u);
    d.f48000 = cal_rd(base + 0x48000u) & (0x3u << 8 | 0x7u << 5);
    for (uint32_t i = 0; i < 2; i++)
        d.r2e000c[i] = cal_rd(base + 0x2e000cu + 0x8000u * i) & 0xFu;
    for (uint32_t i = 0; i < N_SAVED; i++)
        d.words[i] = cal_rd(base + SAVED_WORDS[i]);
    cal_set(dac, 1u << 11 | 1u << 12);
    cal_field(base + 0x2e0080u + 0x8000u * ch, 24, 8, d.gain54);
    cal_clr(base + 0x290250u, 1u << 17 | 1u << 18 | 1u << 23);
    cal_field(base + 0x48000u, 8, 2, 1);
    cal_field(base + 0x48000u, 5, 3, 2);
    cal_field(base + 0x291864u, 12, 16, 0x20);
    cal_field(base + 0x2a9478u, 0, 8, d.gain54);
    cal_field(base + 0x2b9478u, 0, 8, d.gain54);
}

void state_restore(uint32_t base, const pdc_data &d)
{
    const uint32_t ch = d.chain;
    cal_wr(PHY_DAC_CLK_REG(ch), d.dacClk);
    cal_field(base + 0x2e0080u + 0x8000u * ch, 24, 8, 0);
    cal_wr(base + 0x290250u, d.r290250);
    cal_clr(base + 0x291940u, 1u << 18);
    cal_field(base + 0x2a9478u, 0, 8, 0);
    cal_field(base + 0x2b9478u, 0, 8, 0);
    cal_field(base + 0x48000u, 8, 2, d.f48000 >> 8);
    cal_field(base + 0x48000u, 5, 3, d.f48000 >> 5);
    cal_field(base + 0x291864u, 12, 16, 0);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t a = base + 0x2e000cu + 0x8000u * i;
        cal_wr(a, (cal_rd(a) & 0x30u) | d.r2e000c[i]);
    }
    for (uint32_t i = 0; i < N_SAVED; i++)
        cal_wr(base + SAVED_WORDS[i], d.words[i]);
}

bool ext_loopback(uint32_t base) { return (cal_rd(base + STATUS30) & (1u << 31)) != 0; }

void setup_bb_regs(uint32_t base, const uint8_t *c, pdc_data &d, bool first)
{
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_BB_regs (Enter)");
    cal_field(base + 0x291bccu, 0, 15, 0);
    /* loopback */
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_loopback (Enter)");
    const uint32_t lb = base + 0x291a90u;
    cal_wr(lb, (cal_rd(lb) & ~(0xFu | 0x3FFu << 6)) | 1u << d.chain | 1u << 6 | 1u << 8);
    cal_field(base + 0x291a88u, 4, 4, 7);
    cal_field(base + 0x291a88u, 14, 4, 15);
    cal_set(base + 0x291a88u, 1u << 21);
    if (ext_loopback(base)) {
        cal_field(base + 0x291a88u, 14, 4, 12);
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t a = base + 0x2e000cu + 0x8000u * i;
            cal_wr(a, (cal_rd(a) & 0x30u) | 6u);
        }
        cal_field(base + 0x2a9488u, 14, 2, 1);
        cal_field(base + 0x2b9488u, 14, 2, 0);
        cal_field(base + 0x2a9488u, 16, 2, 1);
        cal_field(base + 0x2b9488u, 16, 2, 0);
        constexpr uint32_t keep = 0x1Fu << 8 | 1u << 15 | 0xFu << 20;
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t a = base + 0x2e10f4u + 0x8000u * i;
            cal_wr(a, (cal_rd(a) & keep) | (uint32_t)(c[IN_LOOPBACK] & 3u) << 13);
        }
    }
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_loopback (Exit)");
    /* waveform playback */
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_wfm_playback (Enter)");
    cal_set(base + 0x291ba0u, 1u << 13);
    cal_field(base + 0x291bc4u, 0, 4, 8);
    cal_wr(base + 0x291b18u, 0);
    cal_field(base + 0x291ba0u, 4, 4, 3);
    cal_field(base + 0x291ba0u, 14, 2, 1);
    for (uint32_t i = 0; i < WAVE_WORDS; i++) {
        cal_wr(base + 0x291b20u, wave_word(i));
        cal_wr(base + 0x291b24u, wave_env(i));
    }
    cal_field(base + 0x291bc0u, 0, 16, 2u * WAVE_WORDS);
    cal_set(base + 0x291bc4u, 1u << 31);
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_wfm_playback (Exit)");
    /* measurement configuration */
    cal_clr(base + 0x291918u, 1u << 20);
    cal_field(base + 0x291858u, 25, 3, 7);
    cal_field(base + 0x291944u, 18, 10, phyRd16(c + 36));
    cal_field(base + 0x29190cu, 16, 8, c[40]);
    cal_field(base + 0x29190cu, 24, 8, c[44]);
    cal_field(base + 0x29190cu, 8, 8, c[48]);
    cal_field(base + 0x29190cu, 0, 8, c[52]);
    cal_field(base + 0x291910u, 0, 8, c[56]);
    cal_clr(base + 0x291a88u, 1u << 12 | 1u << 13);
    cal_field(base + 0x291940u, 25, 6, 16);
    cal_field(base + 0x291940u, 19, 6, 6);
    cal_field(base + 0x291944u, 9, 9, 257);
    cal_field(base + 0x291944u, 0, 9, 254);
    cal_field(base + 0x291948u, 0, 6, 56);
    cal_field(base + 0x291948u, 6, 7, 15);
    cal_field(base + 0x291948u, 13, 8, 241);
    cal_field(base + 0x291948u, 21, 8, 239);
    cal_field(base + 0x29194cu, 0, 8, 239);
    cal_field(base + 0x29194cu, 8, 3, 4);
    cal_field(base + 0x29194cu, 11, 6, 63);
    cal_field(base + 0x29194cu, 17, 6, 48);
    cal_field(base + 0x29194cu, 23, 6, 48);
    cal_field(base + 0x291950u, 0, 6, 48);
    const uint32_t d1 = phyRd32(c + IN_D1) & 0x3FFu, d2 = phyRd32(c + IN_D2) & 0x3FFu, d3 = phyRd32(c + IN_D3) & 0x3FFu;
    cal_wr(base + DELAYS, d1 | d2 << 10 | d3 << 20);
    const uint32_t qs = c[IN_QSTEP] & 0x3Fu, qb = c[IN_QBLK] & 0x3Fu;
    cal_wr(base + SEG_CFG, qs | qb << 6 | qs << 12 | qb << 18 | qs << 24);
    cal_field(base + SEG_CFG2, 0, 18, qb | (uint32_t)(c[IN_LSTEP] & 0x3Fu) << 6 | (uint32_t)(c[IN_LBLK] & 0x3Fu) << 12);
    if (phyCalDbgFlags & PHYCAL_DBG_PDC)
        cal_field(base + SEG_CFG2, 18, 7, 1u | 1u << 1);
    d.rxGain = 0;
    if (first)
        d.dacGain = 8;
    PDC_LOG_IF("PDCCaL: phy_pdc_setup_BB_regs (exit)");
}

void load_sequencer(uint32_t base, const uint8_t *c)
{
    const uint32_t d1 = phyRd32(c + IN_D1) & 0x3FFu, d2 = phyRd32(c + IN_D2) & 0x3FFu, d3 = phyRd32(c + IN_D3) & 0x3FFu;
    const uint32_t w[SEQ_WORDS] = {0x12au,
                                   0x460041u | (uint32_t)c[48] << 8,
                                   0x11u | (uint32_t)c[40] << 8,
                                   0x20u | (uint32_t)c[52] << 8,
                                   0x80000080u | d1 << 16,
                                   0x1041u,
                                   0x80000080u | d2 << 16,
                                   0x461041u,
                                   0x10u,
                                   0x207u,
                                   0x20000080u | d3 << 16,
                                   4u,
                                   0x21u,
                                   0x1041u,
                                   0x41u | (uint32_t)c[48] << 8,
                                   0x12du};
    for (uint32_t i = 0; i < SEQ_WORDS; i++)
        cal_wr(base + SEQ_FIRST + 4u * i, w[i]);
    cal_field(base + PROG, 0, 6, SEQ_WORDS);
}

void read_sums(uint32_t base, pdc_data &d)
{
    PDC_LOG_IF("PDCCaL: phy_pdc_read_calinfo_mem (Enter)");
    for (uint32_t s = 0; s < SEGS; s++) {
        const uint32_t a = base + SUMS + 0x20u * s;
        d.first[s] = (int32_t)cal_rd(a);
        d.s10[s] = (int32_t)cal_rd(a + 0x10u);
        d.s18[s] = (int32_t)cal_rd(a + 0x18u);
    }
    for (uint32_t q = 0; q < 3; q++) {
        PDC_LOG_IF("pdc_hw_out.quad%d_1st_sum = %d", q + 1, (int32_t)d.first[q]);
        PDC_LOG_IF("pdc_hw_out.quad%d_sum_xy = %d", q + 1, (int32_t)d.s10[q]);
        PDC_LOG_IF("pdc_hw_out.quad%d_sum_x2y = %d", q + 1, (int32_t)d.s18[q]);
    }
    PDC_LOG_IF("pdc_hw_out.linear_1st_sum = %d", (int32_t)d.first[3]);
    PDC_LOG_IF("pdc_hw_out.linear_sum_y = %d", (int32_t)d.s10[3]);
    PDC_LOG_IF("pdc_hw_out.linear_sum_xy = %d", (int32_t)d.s18[3]);
    if (cal_rd(base + SEG_CFG2) & (1u << 18))
        for (uint32_t i = 0; i < MEM1_WORDS; i++)
            PDC_LOG_IF("MEM_1_L_n = %d, MEM_1_L = %d", i, cal_rd(base + MEM1 + 8u * i));
    PDC_LOG_IF("PDCCaL: phy_pdc_read_calinfo_mem (Exit)");
}

/* Fits the measured curves and fills the gap set's coefficients and the
 * steps; false (coefficients left cleared) when a divisor is 0. */
bool postprocess(const uint8_t *c, pdc_data &d)
{
    PDC_LOG_IF("PDCCaL: phy_pdc_run_postprocess");
    bool ok = true;
    const int64_t n = c[IN_QBLK], qstep = c[IN_QSTEP], m = c[IN_LBLK];
    /* The measured curve of each segment: y(x) = a x^2 + b x + c (Q20). */
    int64_t A[SEGS], B[SEGS], C[SEGS];
    {
        int64_t s2 = 0, s3 = 0, s4 = 0;
        for (int64_t x = 0; x < n; x++)
            s2 += x * x, s3 += x * x * x, s4 += x * x * x * x;
        const int64_t D = s2 * s4 - s3 * s3;
        PDC_LOG_IF("[PDCCal] sum_x2 %d, sum_x3 %d, sum_x4 %d", (int32_t)s2, (int32_t)s3, (int32_t)s4);
        for (uint32_t q = 0; q < 3; q++) {
            const int64_t xy = d.s10[q], x2y = d.s18[q];
            A[q] = wdiv(wshl(wsub(wmul(x2y, s2), wmul(xy, s3)), 20), D, ok);
            B[q] = wdiv(wshl(wsub(wmul(xy, s4), wmul(x2y, s3)), 20), D, ok);
            C[q] = wshl(d.first[q], 20);
            PDC_LOG_IF(
                "[PDCCal] a1[%d] %lld, b1[%d] %lld, c1[%d] %lld", q, (int32_t)A[q], q, (int32_t)B[q], q, (int32_t)C[q]);
        }
        int64_t sx = 0, sxx = 0;
        for (int64_t x = 0; x <= m; x++)
            sx += x, sxx += x * x;
        const int64_t N = m + 1, Dl = N * sxx - sx * sx, y = d.s10[3], xy = d.s18[3];
        A[3] = 0;
        B[3] = wdiv(wshl(wsub(wmul(xy, N), wmul(y, sx)), 20), Dl, ok);
        C[3] = wdiv(wshl(wsub(wmul(y, sxx), wmul(xy, sx)), 20), Dl, ok);
        PDC_LOG_IF("[PDCCal] a2 %lld, b2 %lld, c2 %lld", 0, (int32_t)B[3], (int32_t)C[3]);
    }
    /* The inverse of each segment's curve over j = 0 to 7. */
    int64_t ainv[SEGS] = {}, binv[SEGS] = {};
    for (uint32_t s = 0; s < SEGS; s++) {
        int64_t sr = 0, srj = 0, srj2 = 0, sj = 0, sj2 = 0, sj3 = 0, sj4 = 0;
        for (int64_t j = 0; j < 8; j++) {
            sj += j, sj2 += j * j, sj3 += j * j * j, sj4 += j * j * j * j;
            int64_t r;
            if (j == 0 && s == 3)
                r = ONE_Q20;
            else if (j == 0)
                continue;
            else
                r = wdiv(wshl(C[s], 20), wadd(wadd(wmul(A[s], j * j), wmul(B[s], j)), C[s]), ok);
            const int64_t h = s < 3 ? wsub(r, ONE_Q20) : r;
            sr = wadd(sr, h), srj = wadd(srj, wmul(h, j)), srj2 = wadd(srj2, wmul(h, j * j));
        }
        if (s < 3) {
            const int64_t D = sj2 * sj4 - sj3 * sj3;
            ainv[s] = wdiv(wsub(wmul(srj2, sj2), wmul(srj, sj3)), D, ok);
            binv[s] = wdiv(wsub(wmul(srj, sj4), wmul(srj2, sj3)), D, ok);
        } else {
            const int64_t D = 8 * sj2 - sj * sj;
            binv[s] = wdiv(wsub(wmul(8, srj), wmul(sj, sr)), D, ok);
        }
        PDC_LOG_IF("[PDCCal] seg %d order %d a_inv %lld, b_inv %lld, c_inv %lld",
                   s,
                   s < 3 ? 2 : 1,
                   (int32_t)ainv[s],
                   (int32_t)binv[s],
                   0);
    }
    /* Rescaling to the hardware's step size. */
    const int64_t window = (qstep * n * 960) / 240;
    int64_t a1[3], b1[3];
    uint32_t stepSize[3];
    for (uint32_t q = 0; q < 3; q++) {
        stepSize[q] = c[IN_DIV] != 0 ? (uint32_t)window / c[IN_DIV] : 0u;
        if (stepSize[q] == 0)
            ok = false;
        const int64_t rf = stepSize[q] != 0 ? (qstep << 12) / stepSize[q] : 0;
        PDC_LOG_IF("[PDCCal] observation_window %d, quad_step_size[%d] %d", (int32_t)window, q, stepSize[q]);
        PDC_LOG_IF("[PDCCal] rescale_factor %d", (int32_t)rf);
        a1[q] = wdiv(wdiv(wshl(ainv[q], 20), rf, ok), rf, ok) >> 3;
        b1[q] = wdiv(wshl(binv[q], 10), rf, ok) >> 3;
        PDC_LOG_IF("[PDCCal] rescale_factor %d, a_inv1_all[%d] %lld, b_inv1_all[%d] %lld",
                   (int32_t)rf,
                   q,
                   (int32_t)a1[q],
                   q,
                   (int32_t)b1[q]);
    }
    const int64_t binv2 = (binv[3] / 5) >> 3;
    PDC_LOG_IF("[PDCCal] b_inv2 %lld", (int32_t)binv2);
    const int64_t f0 = d.first[0];
    const int64_t g2 = wsub(wdiv(wshl(f0, 17), d.first[1], ok), ONE_Q17);
    const int64_t g3 = wsub(wdiv(wshl(f0, 17), d.first[2], ok), ONE_Q17);
    const int64_t gl = wsub(wdiv(wshl(f0, 17), d.first[3], ok), ONE_Q17);
    if (!ok)
        return false;
    const uint32_t s = d.set;
    d.coef[P1A][s] = (int32_t)a1[0], d.coef[P1B][s] = (int32_t)b1[0];
    d.coef[P2A][s] = (int32_t)a1[1], d.coef[P2B][s] = (int32_t)b1[1];
    d.coef[P3A][s] = (int32_t)a1[2], d.coef[P3B][s] = (int32_t)b1[2];
    d.coef[PLB][s] = (int32_t)binv2;
    d.coef[P1G][s] = 0, d.coef[P2G][s] = (int32_t)g2, d.coef[P3G][s] = (int32_t)g3, d.coef[PLG][s] = (int32_t)gl;
    if (gl > 0 && binv2 < 0) {
        d.coef[PLB][s] = 0;
        PDC_LOG_IF("[PDCCal] set pdcCalData->pLinearBinv[%d] to %d for PA drooping", s, 0);
    } else if (gl < 0 && binv2 > 0) {
        d.coef[PLB][s] = 0;
        PDC_LOG_IF("[PDCCal] set pdcCalData->pLinearBinv[%d] to %d for PA rising", s, 0);
    }
    for (uint32_t q = 0; q < 3; q++)
        d.steps[q] = 40u * stepSize[q];
    d.steps[3] = 40u * ((4u * c[IN_LSTEP]) / 5u);
    PDC_LOG_IF("[PDCCal] pdcCalData->p1Ainv[%d] %d, pdcCalData->p1Binv[%d] %d", s, d.coef[P1A][s], s, d.coef[P1B][s]);
    return true;
}

void clear_set(pdc_data &d)
{
    for (uint32_t k = 0; k < COEFS; k++)
        d.coef[k][d.set] = 0;
}

/* One pass of the measurement; true when the recipe finished. */
bool run_pass(uint32_t base, const uint8_t *c, pdc_data &d, uint32_t pass, bool read)
{
    PDC_LOG_IF("PDCCaL: phy_pdc_set_gain_settings (Enter)");
    cal_wr(base + GAINS, (d.dacGain & 0x7Fu) | ((uint32_t)d.rxGain & 0x3Fu) << 16 | (d.txGain & 0x3Fu) << 24);
    PDC_LOG_IF("set_gain_settings: chain%d calTxGain: %d, calRxGain: %d, calDacGain: %d",
               d.chain,
               d.txGain,
               d.rxGain,
               d.dacGain);
    PDC_LOG_IF("PDCCaL: phy_pdc_set_gain_settings (Exit)");
    PDC_LOG_IF("PDCCaL: phy_pdc_program_run (Enter)");
    cal_field(base + 0x291940u, 18, 1, pass);
    const bool ext = ext_loopback(base);
    cal_field(base + PROG, 7, 4, pass == 0 ? 4u : (ext ? 9u : 0u));
    cal_clr(base + 0x291858u, 1u << 24);
    if (pass == 1 && !ext)
        load_sequencer(base, c);
    PDC_LOG_IF("PDCCaL: phy_pdc_program_run (Exit)");
    PDC_LOG_IF("PDCCaL: phy_pdc_run_hw_cal (Enter)");
    phyPcssRelease(base);
    const bool done = trigger_cal(base + 0x290000u) == 1;
    if (done) {
        PDC_LOG_IF("ch%d, RO_RX_GAIN=0x%x", d.chain, cal_bits(cal_rd(base + RX_GAIN_RO + 0x8000u * d.chain), 1, 23));
        if (pass == 1 && read)
            read_sums(base, d);
    }
    phyPcssWakeAndHold(base);
    if (pass == 0) {
        const uint32_t agc = cal_rd(base + AGC_RESULT);
        PDC_LOG_IF("Z9_PDC: chain%d_agcPwr = %ld", d.chain, 256 - (int32_t)cal_bits(agc, 10, 8));
        PDC_LOG_IF("Z9_PDC: chain%d_agcSized = %ld", d.chain, cal_bits(agc, 18, 1));
        const uint32_t g = cal_rd(base + GAINS);
        d.rxGain = cal_sext(g >> 16, 6);
        d.dacGain = g & 0x7Fu;
        PDC_LOG_IF("retrieve_saved_rx_gain: chain%d calTxGain: %d, calRxGain: %d, calDacGainDb: %d",
                   d.chain,
                   d.txGain,
                   d.rxGain,
                   d.dacGain);
    }
    PDC_LOG_IF("PDCCaL: phy_pdc_run_hw_cal (Exit)");
    return done;
}

/* The measurement of one run; false when its last pass or its fit failed. */
bool run_meas(uint32_t base, const uint8_t *c, pdc_data &d, bool first, bool dummy)
{
    PDC_LOG_IF("PDCCaL: phy_pdc_run_meas (enter)");
    const bool skipped = d.set == 0 && c[IN_SKIP1ST] == 1;
    const bool read = !dummy && !skipped;
    if (!dummy && skipped)
        PDC_LOG_IF("PDCCaL: don`t readCalinfoMem with skip1stGap = %d and calSetIdx = %d", c[IN_SKIP1ST], d.set);
    bool done = false;
    for (uint32_t pass = 0; pass < 2; pass++) {
        if (pass == 0 && (c[IN_GIVEN_GAINS] == 1 || !first))
            continue;
        done = run_pass(base, c, d, pass, read);
    }
    if (skipped) {
        PDC_LOG_IF("PDCCaL: skip first gap run, phy_pdc_run_meas (Exit)");
        return done;
    }
    if (dummy) {
        PDC_LOG_IF("PDCCaL: dummy run, phy_pdc_run_meas (Exit)");
        return done;
    }
    if (done && !postprocess(c, d)) {
        clear_set(d);
        done = false;
    }
    if (!done)
        PDC_LOG_IF("phyPDCCal_runMeas: HW Calibration Fail!!!");
    program(base, c, d);
    PDC_LOG_IF("PDCCaL: phy_pdc_run_meas (Exit)");
    return done;
}

uint32_t pdc_docal(phyInput *in, uint8_t *c)
{
    const uint32_t base = phyInBase(in);
    phyCalDbgFlags |= PHYCAL_DBG_PDC;
    PDC_LOG_IF("PDCCaL: phyPDCCal_docal (Enter)");
    PDC_LOG_IF("PDCCaL:phy_pdc_run_cal (enter)");
    set_defaults(c);
    if (base == 0)
        return 0;
    const uint32_t glutTable = ((const uint8_t *)in)[PHYIN_GLUT_TABLE];
    const uint32_t entry = cal_bits(cal_rd(base + 0x290220u), 10, 5) == 0 ? 0u : c[IN_GLUT_ENTRY];
    uint8_t fixed[2] = {0, 0};
    for (uint32_t ch = 0; ch < 2; ch++) {
        uint8_t idx[GLUT_ENTRIES] = {};
        if (entry < GLUT_ENTRIES)
            getGlutMinTxPower_ravelx(in, ch, glutTable, entry + 1u, nullptr, nullptr, nullptr, idx);
        fixed[ch] = idx[entry < GLUT_ENTRIES ? entry : 0];
        if (fixed[ch] != 0)
            c[IN_TXGAIN + ch] = fixed[ch];
    }
    PDC_LOG_IF("fixdTxGain = %d for ch0, fixedTxGain1 = %d for ch1", fixed[0], fixed[1]);
    enter_cal_from_normal_tx_rx(in);
    uint32_t chains[2], nChains = 0;
    const uint32_t mask = phyRd32(c + IN_MASK);
    for (uint32_t ch = 0; ch < 2; ch++)
        if (mask & (1u << ch))
            chains[nChains++] = ch;
    (void)pdc_disable(base);

    pdc_data d{};
    uint32_t failures = 0;
    bool success;
    do {
        success = true;
        for (uint32_t i = 0; i < nChains; i++) {
            d.chain = chains[i];
            for (int32_t g = -(int32_t)c[IN_DUMMY]; g < (int32_t)GAP_SETS; g++) {
                const bool dummy = g < 0, first = g == -(int32_t)c[IN_DUMMY];
                d.set = dummy ? 0u : (uint32_t)g;
                phyWr32(c + IN_D1, 1023);
                phyWr32(c + IN_D2, seg_delay2(d.set));
                phyWr32(c + IN_D3, 400);
                d.txGain = c[IN_TXGAIN + d.chain];
                PDC_LOG_IF("Enter Calibration, tgapIdx = %d, calChainIdx = %d, calTxGain %d, pdc_delay_3 %d, "
                           "pdc_delay_2 %d, pdc_delay_1 %d",
                           g,
                           d.chain,
                           d.txGain,
                           400,
                           seg_delay2(d.set),
                           1023);
                clear_set(d);
                program(base, c, d);
                state_save(base, d);
                setup_bb_regs(base, c, d, first);
                if (!run_meas(base, c, d, first, dummy) && !dummy) {
                    if (d.set == 0 && c[IN_SKIP1ST] == 1) {
                        PDC_LOG_IF("PDCCaL: don`t count pdc_cal_max_count with skip1stGap = %d and calSetIdx = %d",
                                   c[IN_SKIP1ST],
                                   d.set);
                    } else {
                        success = false;
                        failures++;
                    }
                }
                state_restore(base, d);
            }
        }
    } while (!success && failures <= FAIL_LIMIT);
    exit_cal_to_normal_tx_rx(base);
    PDC_LOG_IF("PDCCaL:phy_pdc_run_cal (Exit)");
    (void)pdc_enable(base, c);
    PDC_LOG_IF("PDCCaL: phyPDCCal_docal (Exit)");
    return success ? 1u : 0u;
}

}  // namespace

uint32_t phyPDCCal_ravelx(phyInput *in, uint8_t *calInput, uint8_t *third)
{
    if (in == nullptr || calInput == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const uint8_t *bdf = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    if (bdf != nullptr && bdf[BDF_PDC_ENABLE_AT] == 0) {
        PDC_LOG_IF("PDCCaL:phyPDCCal_ravelx BDF disabled");
        return pdc_disable(base);
    }
    const uint32_t id = calInput[0];
    uint32_t rc = 0;
    switch (phyCalCmdOf(id)) {
    case PHYCAL_RESTORE:
        PDC_LOG_IF("Z9_PDC: CAL_RESTORE");
        rc = pdc_restore(base, calInput);
        break;
    case PHYCAL_ENABLE:
        PDC_LOG_IF("Z9_PDC: CAL_ENABLE");
        rc = pdc_enable(base, calInput);
        break;
    case PHYCAL_DISABLE:
        PDC_LOG_IF("Z9_PDC: CAL_DISABLE");
        rc = pdc_disable(base);
        break;
    case PHYCAL_SAVE:
        PDC_LOG_IF("Z9_PDC: CAL_SAVE");
        rc = pdc_save(base, calInput, third);
        break;
    default:
        PDC_LOG_IF("Z9_PDC: CAL_DOCAL");
        rc = pdc_docal(in, calInput);
        break;
    }
    PHYDEV_LOG("RDL_CAL_FUNC: func=phyPDCCal_ravelx calCmdId=0x%x RC=0x%x\n", id, rc);
    return rc;
}
