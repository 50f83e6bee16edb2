/*
 * The combined calibration state machine (phyrf_calsm_comb.h).
 */
#include "phy/phyrf_calsm_comb.h"

#include <cstring>

#include "phy/phydev.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define COMB_LOG_MODULE 3
#define COMB_LOG_LEVEL 4
#define COMB_LOG(fmt, ...) WLAN_LOG(COMB_LOG_MODULE, COMB_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

phyrf_comb_trx g_phyrf_comb_trx;

namespace {

constexpr uint32_t kModes160 = 0x1818C000u;
constexpr uint32_t kColdCalFwMode = 5;
constexpr uint32_t kDisableMark = 181;

constexpr uint16_t kNotValidFreqs[] = {2472, 5160, 5209, 5509, 5945, 6140};
constexpr uint32_t kCorrections = 3;

struct comb_state {
    uint8_t enable = 1;
    uint8_t home = 0;
    uint8_t fcs[PHYRF_CAL_TBL_IDXS] = {};
    uint32_t result[PHYRF_CAL_TBL_IDXS] = {};
    uint8_t zero_txlo[128] = {};
    /* The TX LO corrections last saved, by table index and chain. */
    uint32_t txlo_hist[PHYRF_CAL_TBL_IDXS][2][PHYRF_COMB_TXLO_A + PHYRF_COMB_TXLO_B] = {};
    phyrf_comb_arrays arrays = {};
};
comb_state g;

void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

uint32_t word_of(const void *p) { return (uint32_t)(uintptr_t)p; }

/* The save record of a correction: its slots point at the arrays the
 * routine saves that correction into. */
phyrf_comb_out record_of(uint8_t sel)
{
    phyrf_comb_arrays &a = g.arrays;
    phyrf_comb_out out{};
    if (sel == PHYRF_COMB_RXIQ) {
        out.map = word_of(a.gain_map);
        out.rows_lo = word_of(a.rxiq_i);
        out.rows_hi = word_of(a.rxiq_q);
    } else if (sel == PHYRF_COMB_TXIQ) {
        out.rows_lo = word_of(a.txiq_i);
        out.rows_hi = word_of(a.txiq_q);
    } else if (sel == PHYRF_COMB_CL) {
        out.dc = word_of(a.txlo_a);
        out.cl = word_of(a.txlo_b);
    }
    return out;
}

uint32_t run(uint8_t *in, uint8_t cmd, uint8_t sel, uint8_t chain)
{
    in[0] = cmd;
    in[1] = sel;
    in[2] = chain;
    phyrf_comb_out out = cmd == PHYRF_CAL_SAVE ? record_of(sel) : phyrf_comb_out{};
    return phyPdlCalRun(phyDevGetGlobalInput(), in, &out, PHYRF_CAL_KIND_COMB);
}

/* A restore of a correction: the input names the arrays it reads for the
 * run and nothing after it. */
void restore_run(uint8_t *in, uint8_t sel, uint8_t chain)
{
    const phyrf_comb_out src = record_of(sel);
    put32(in + PHYRF_COMB_IN_DC, src.dc);
    put32(in + PHYRF_COMB_IN_CL, src.cl);
    put32(in + PHYRF_COMB_IN_MAP, src.map);
    put32(in + PHYRF_COMB_IN_ROWS_LO, src.rows_lo);
    put32(in + PHYRF_COMB_IN_ROWS_HI, src.rows_hi);
    (void)run(in, PHYRF_CAL_RESTORE, sel, chain);
    for (uint32_t pos :
         {PHYRF_COMB_IN_DC, PHYRF_COMB_IN_CL, PHYRF_COMB_IN_MAP, PHYRF_COMB_IN_ROWS_LO, PHYRF_COMB_IN_ROWS_HI})
        put32(in + pos, 0);
}

void interleave(uint32_t *dst, const uint32_t *even, const uint32_t *odd, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        dst[2 * k] = even[k];
        dst[2 * k + 1] = odd[k];
    }
}

void split(const uint32_t *src, uint32_t *even, uint32_t *odd, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        even[k] = src[2 * k];
        odd[k] = src[2 * k + 1];
    }
}

phyrf_caldb_comb_ptrs entries_of(phyrf_phy_ctx *phy, uint32_t chain, uint32_t idx)
{
    phyrf_caldb_comb_ptrs p{nullptr, nullptr, nullptr};
    phyrf_caldb_GetCombTablePtrs(phy, chain, idx, &p);
    return p;
}

/* Each chain's corrections into its cal DB entries: RX IQ for every
 * chain, then TX IQ, then TX LO (kept in the history too). */
void save_all(phyrf_phy_ctx *phy, uint8_t *in, uint16_t rx, uint32_t idx, uint32_t dpd)
{
    phyrf_comb_arrays &a = g.arrays;
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        const phyrf_caldb_comb_ptrs e = entries_of(phy, c, idx);
        COMB_LOG("combCal_SM_save: RXIQ: chainIdx=%d,  pStartRxIq=%p\n", c, word_of(e.rxiq));
        COMB_LOG("combCal_SM_save: TXLO: chainIdx=%d,  pStartTxLo=%p\n", c, word_of(e.txlo));
        COMB_LOG("combCal_SM_save: TXIQ: chainIdx=%d,  pStartTxIq=%p\n", c, word_of(e.txiq));
        a = phyrf_comb_arrays{};
        (void)run(in, PHYRF_CAL_SAVE, PHYRF_COMB_RXIQ, c);
        if (e.rxiq == nullptr) {
            COMB_LOG("cannot update rxiq table in caldb for chainIdx = %d!\n", c);
            continue;
        }
        phyrf_comb_PackRxIq(&a, e.rxiq, dpd);
    }
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        a = phyrf_comb_arrays{};
        (void)run(in, PHYRF_CAL_SAVE, PHYRF_COMB_TXIQ, c);
        uint32_t *e = entries_of(phy, c, idx).txiq;
        if (e == nullptr) {
            COMB_LOG("cannot update txiq table in caldb for chainIdx = %d!\n", c);
            break;
        }
        phyrf_comb_PackTxIq(&a, e);
    }
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        a = phyrf_comb_arrays{};
        (void)run(in, PHYRF_CAL_SAVE, PHYRF_COMB_CL, c);
        phyrf_comb_PackTxLo(&a, g.txlo_hist[idx][c]);
        uint32_t *e = entries_of(phy, c, idx).txlo;
        if (e == nullptr) {
            COMB_LOG("cannot update txlo table in caldb for chainIdx = %d!\n", c);
            break;
        }
        phyrf_comb_PackTxLo(&a, e);
    }
}

/* Each chain's corrections from its cal DB entries, applied one by one;
 * a missing entry ends that correction's loop. */
void restore_all(phyrf_phy_ctx *phy, uint8_t *in, uint16_t rx, uint32_t idx, uint32_t dpd)
{
    phyrf_comb_arrays &a = g.arrays;
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        const uint32_t *e = entries_of(phy, c, idx).rxiq;
        COMB_LOG("combCal_SM_restore: RXIQ: chainIdx=%d,  pStartRxIq=%p\n", c, word_of(e));
        if (e == nullptr) {
            COMB_LOG("cannot update rxiq table in caldb for chainIdx = %d!\n", c);
            break;
        }
        a = phyrf_comb_arrays{};
        phyrf_comb_UnpackRxIq(e, &a, dpd);
        restore_run(in, PHYRF_COMB_RXIQ, c);
    }
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        const uint32_t *e = entries_of(phy, c, idx).txiq;
        if (e == nullptr) {
            COMB_LOG("cannot update txiq table in caldb for chainIdx = %d!\n", c);
            break;
        }
        a = phyrf_comb_arrays{};
        phyrf_comb_UnpackTxIq(e, &a);
        restore_run(in, PHYRF_COMB_TXIQ, c);
    }
    for (uint8_t c = 0; c < 2; c++) {
        if (!(rx & (1u << c)))
            continue;
        const uint32_t *e = entries_of(phy, c, idx).txlo;
        if (e == nullptr) {
            COMB_LOG("cannot update txlo table in caldb for chainIdx = %d!\n", c);
            continue;
        }
        a = phyrf_comb_arrays{};
        phyrf_comb_UnpackTxLo(e, &a);
        restore_run(in, PHYRF_COMB_CL, c);
    }
}

void hold_release(void)
{
    uint32_t flag = 1;
    (void)phyDevCallA1(300, phyDevGetGlobalInput(), &flag);
    flag = 0;
    (void)phyDevCallA1(300, phyDevGetGlobalInput(), &flag);
}

void enable_seq(uint8_t *in, uint16_t rx)
{
    for (uint8_t c = 0; c < 2; c++)
        if (rx & (1u << c)) {
            run(in, PHYRF_CAL_ENABLE, PHYRF_COMB_TXIQ, c);
            run(in, PHYRF_CAL_ENABLE, PHYRF_COMB_RXIQ, c);
            run(in, PHYRF_CAL_ENABLE, PHYRF_COMB_CL, c);
        }
}

/* The full disable (skip mask 0) of a scan or a final case 5, or of a
 * failed measurement (TX LO through the zero table). */
void disable_seq(uint8_t *in, uint16_t rx, bool scan_or_fc5)
{
    run(in, PHYRF_CAL_DISABLE, PHYRF_COMB_TXIQ, 0);
    run(in, PHYRF_CAL_DISABLE, PHYRF_COMB_RXIQ, 0);
    if (scan_or_fc5) {
        for (uint8_t c = 0; c < 2; c++)
            if (rx & (1u << c))
                run(in, PHYRF_CAL_DISABLE, PHYRF_COMB_CL, c);
        return;
    }
    memset(g.zero_txlo, 0, sizeof(g.zero_txlo));
    put32(in + 112, (uint32_t)(uintptr_t)g.zero_txlo);
    run(in, PHYRF_CAL_DISABLE, PHYRF_COMB_CL, 0);
}

}  // namespace

void phyrf_comb_BuildInput(uint8_t in[PHYRF_COMB_INPUT_BYTES], uint32_t rx_mask, uint32_t band_code, uint32_t hws_bw)
{
    memset(in, 0, PHYRF_COMB_INPUT_BYTES);
    put32(in + 4, rx_mask);
    put32(in + 8, band_code == 1 ? 1u : 4u);
    put32(in + 16, 1);
    put32(in + 20, 1);
    in[24] = 128, in[25] = 1;
    in[28] = 128, in[29] = 1;
    in[33] = 3;
    in[36] = 7;
    in[40] = 8;
    in[44] = 96;
    in[48] = 192;
    in[52] = 128, in[53] = 1;
    in[56] = hws_bw == 9 ? 210 : hws_bw == 4 ? 90 : 78;
    const uint8_t mid = hws_bw == 9 ? 120 : hws_bw == 4 ? 90 : 64;
    in[60] = in[64] = in[68] = in[76] = mid;
    in[72] = hws_bw == 9 ? 210 : hws_bw == 4 ? 150 : 128;
    in[169] = 1;
}

uint32_t phyrf_comb_IsDfs(uint32_t phy_mode, uint32_t freq1)
{
    uint32_t dfs = 0;
    if ((phy_mode < 32 && ((kModes160 >> phy_mode) & 1u)) || (freq1 >= 5260 && freq1 <= 5720))
        dfs = 1;
    else if (freq1 > 5744 && freq1 < 5876) {
        const uint32_t s = g_phyrf_comb_trx.sel1 & 0xFFFu, code = g_phyrf_comb_trx.code_word & 0xFFFu;
        if (s != 0)
            dfs = ((s & ~1u) == 38 || (s & ~1u) == 40) ? 1u : 0u;
        else
            dfs = code >= 38 && code <= 41 ? 1u : 0u;
    }
    COMB_LOG("isDFS = %d\n", dfs);
    return dfs;
}

void phyrf_comb_PackRxIq(const phyrf_comb_arrays *a, uint32_t *entry, uint32_t dpd)
{
    interleave(entry, a->rxiq_i, a->rxiq_q, PHYRF_COMB_RXIQ_HALF);
    if (dpd)
        interleave(entry + 2 * PHYRF_COMB_RXIQ_HALF, a->dpd_i, a->dpd_q, PHYRF_COMB_DPD_HALF);
    memcpy(entry + 2 * (PHYRF_COMB_RXIQ_HALF + PHYRF_COMB_DPD_HALF), a->gain_map, sizeof a->gain_map);
}

void phyrf_comb_UnpackRxIq(const uint32_t *entry, phyrf_comb_arrays *a, uint32_t dpd)
{
    split(entry, a->rxiq_i, a->rxiq_q, PHYRF_COMB_RXIQ_HALF);
    if (dpd)
        split(entry + 2 * PHYRF_COMB_RXIQ_HALF, a->dpd_i, a->dpd_q, PHYRF_COMB_DPD_HALF);
    memcpy(a->gain_map, entry + 2 * (PHYRF_COMB_RXIQ_HALF + PHYRF_COMB_DPD_HALF), sizeof a->gain_map);
}

void phyrf_comb_PackTxIq(const phyrf_comb_arrays *a, uint32_t *entry)
{
    interleave(entry, a->txiq_i, a->txiq_q, PHYRF_COMB_TXIQ_HALF);
}

void phyrf_comb_UnpackTxIq(const uint32_t *entry, phyrf_comb_arrays *a)
{
    split(entry, a->txiq_i, a->txiq_q, PHYRF_COMB_TXIQ_HALF);
}

void phyrf_comb_PackTxLo(const phyrf_comb_arrays *a, uint32_t *entry)
{
    memcpy(entry, a->txlo_a, sizeof a->txlo_a);
    memcpy(entry + PHYRF_COMB_TXLO_A, a->txlo_b, sizeof a->txlo_b);
}

void phyrf_comb_UnpackTxLo(const uint32_t *entry, phyrf_comb_arrays *a)
{
    memcpy(a->txlo_a, entry, sizeof a->txlo_a);
    memcpy(a->txlo_b, entry + PHYRF_COMB_TXLO_A, sizeof a->txlo_b);
}

phyrf_comb_arrays *phyrf_comb_Arrays(void) { return &g.arrays; }

void phyrf_comb_enable_set(uint8_t on) { g.enable = on; }

uint32_t phyrf_comb_result_word(uint32_t tbl_idx) { return tbl_idx < PHYRF_CAL_TBL_IDXS ? g.result[tbl_idx] : 0; }

void phyrf_comb_reset(void) { g = comb_state{}; }

uint32_t phyrf_calsm_CombStandalone(phyrf_phy_ctx *phy, uint32_t calType)
{
    if (phy == nullptr || phy->phy_id != 0)
        return 1;
    phyInput *pin = phyrf_calsm_PhyInput(phy);
    const phyInput saved = *pin;
    const phyrf_calsm_chan &ch = g_phyrf_calsm_chan;
    const uint32_t ctx = g_phyrf_cal_context;
    const uint32_t idx = ch.cur_tbl_idx & 1u;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    uint8_t in[PHYRF_COMB_INPUT_BYTES];
    const uint32_t band = ch.mhz <= 4800 ? 1u : ch.mhz <= 5920 ? 0u : 2u;
    phyrf_comb_BuildInput(in, rx, band, pin->bwCode);

    if ((g_phyrf_comb_trx.sel7 & 0xFFu) == 0 && phyrf_comb_IsDfs(ch.phy_mode, ch.freq1) &&
        platform_get_fw_mode() == kColdCalFwMode && ctx == PHYRF_CAL_CTX_HOME) {
        COMB_LOG("skipping current cal on DFS channel%d in cold boot time\n", ch.freq1);
        COMB_LOG("skipping comb I and Q on DFS channel in cold boot time");
        *pin = saved;
        return 1;
    }
    COMB_LOG("no skipping current cal on DFS channel in cold boot time\n");
    if (ctx == PHYRF_CAL_CTX_SCAN) {
        in[kDisableMark] = 1;
        disable_seq(in, rx, true);
        COMB_LOG(":::: return upon SCAN: disable\n");
        *pin = saved;
        return 1;
    }
    if (g.home == 0 && ctx != 5 && g.result[idx] != 0) {
        enable_seq(in, rx);
        COMB_LOG("::::return upon back to same home channel from scan or from previous home channel wakeup: "
                 "enable only\n");
        *pin = saved;
        return 1;
    }
    COMB_LOG(":::: bypass FCS check, continue use calDB to determine action\n");
    uint32_t fc = PHYRF_CAL_FC_NEED_CAL;
    if (masterCalDbExist()) {
        uint32_t r = 0;
        fc = phyrf_caldb_GetFinalCase(phy, rx, &r, calType);
    }
    if (ch.force == 1)
        fc = PHYRF_CAL_FC_NEED_CAL;
    uint32_t status = 1;
    if (g.enable != 0) {
        if (g.fcs[idx] == 1 && fc != PHYRF_CAL_FC_NEED_CAL && masterCalDbExist() && ctx == PHYRF_CAL_CTX_RETURN)
            fc = PHYRF_CAL_FC_NEED_CAL;
        COMB_LOG("FC_HANDLE  finalCase before switch statement\t\t=%d, CombIQ->localtxloValid=%d\n", fc, 0);
        const uint32_t dpd = ch.mhz > 4800 ? 1u : 0u;
        if (fc == PHYRF_CAL_FC_RESTORE || fc == PHYRF_CAL_FC_RESTORE_HW) {
            if (masterCalDbExist()) {
                restore_all(phy, in, rx, idx, dpd);
                enable_seq(in, rx);
                if (ctx != PHYRF_CAL_CTX_SCAN)
                    g.result[idx] = 0xFFFFFFFFu;
            }
        } else if (fc == PHYRF_CAL_FC_FORCE_DISABLE) {
            in[kDisableMark] = 1;
            disable_seq(in, rx, true);
        } else {
            if (ctx != PHYRF_CAL_CTX_SCAN)
                g.result[idx] = 0;
            const uint32_t t0 = phyrf_calsm_Now();
            status = run(in, PHYRF_CAL_DOCAL, 0, 0);
            phyrf_calsm_TimingSet(PHYRF_CALSM_T_COMB_MEAS, t0);
            if (status != 1) {
                memset(g.txlo_hist[idx], 0, sizeof g.txlo_hist[idx]);
                disable_seq(in, rx, false);
            } else {
                if (ctx != PHYRF_CAL_CTX_SCAN)
                    g.result[idx] = 0xFFFFFFFFu;
                if (masterCalDbExist()) {
                    const uint32_t t1 = phyrf_calsm_Now();
                    save_all(phy, in, rx, idx, dpd);
                    phyrf_calsm_TimingSet(PHYRF_CALSM_T_COMB_SAVE, t1);
                    /* A warm-up channel's corrections never serve a
                     * fast channel switch. */
                    uint8_t valid = 1;
                    for (uint16_t f : kNotValidFreqs)
                        if (ch.freq1 == f)
                            valid = 0;
                    for (uint32_t k = 0; k < kCorrections; k++)
                        ValidateRxdcoCurChSwForFCS(phy, rx, valid);
                }
            }
        }
    }
    if (fc == PHYRF_CAL_FC_NEED_CAL || fc == PHYRF_CAL_FC_RESTORE_HW) {
        g.fcs[idx] = status != 1 ? 1 : 0;
        if (g.fcs[idx] == 1)
            g.result[idx] = 0;
    }
    *pin = saved;
    if (fc != PHYRF_CAL_FC_NEED_CAL && masterCalDbExist())
        hold_release();
    return status;
}
