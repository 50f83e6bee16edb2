/*
 * TPC test and diagnostic operations: forced target power, DAC gain,
 * transmit gain and GLUT index; the power detector read-back of a sent
 * packet; the detector attenuation override; the TPC table and register
 * dumps to the binary log; the chain of the per-packet TPC log.
 *
 * Registers are relative to the input's PHY base; a base of 0 programs and
 * reads nothing.  The register dump keeps the two transmit gain counters of
 * its previous run.
 */
#include "phy/phycal_tpcdbg.h"
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phydev_tpc.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

constexpr uint32_t FORCE = 0x290250u;
constexpr uint32_t CHAIN_FORCE = 0x2a7c28u, CHAIN_GLUT = 0x2a7c2cu, CHAIN_STEP = 0x10000u;
constexpr uint32_t PDET_RB = 0x2ea1acu, PDET_ST1 = 0x2ea004u, PDET_ST0 = 0x2ea008u;
constexpr uint32_t BLK_A = 0x2e21c0u, BLK_H = 0x2ea080u, BLK_H_EN = 0x2ea098u, BLK_H_ATT = 0x2ea0a4u;
constexpr uint32_t GLUT_FIRST = 0x290640u, ALUT_FIRST = 0x290340u, PLUT_FIRST = 0x290c40u;
constexpr uint32_t PKT_LOG_SEL = 0x290320u;
constexpr uint32_t CNT0 = 0x2a9608u, CNT1 = 0x2b9608u;
constexpr int32_t SAMPLE_WAIT_US = 1000;

uint32_t g_prev_cnt[2];

inline uint32_t bits(uint32_t v, uint32_t lo, uint32_t n) { return (v >> lo) & ((1u << n) - 1u); }
inline int32_t sext(uint32_t v, uint32_t n) { return (int32_t)(v << (32 - n)) >> (32 - n); }

/* ---- one-chain and two-chain read-back ------------------------------------ */

uint32_t one_chain_sample(uint32_t base, uint32_t *dc)
{
    uint32_t p[3], d[3];
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t r = cal_rd(base + PDET_RB);
        p[i] = bits(r, 0, 8), d[i] = bits(r, 8, 8);
        if (i == 0)
            PHYDEV_LOG("GetPdetPdadcPacket[0]: pdadc=%d dcVal=%d", p[i], d[i]);
        else if (i == 1)
            PHYDEV_LOG("GetPdetPdadcPacket[1]: pdadc=%d dcVal=%d", p[i], d[i]);
        else
            PHYDEV_LOG("GetPdetPdadcPacket[2]: pdadc=%d dcVal=%d", p[i], d[i]);
        if (i < 2)
            cmnos_delay_us(SAMPLE_WAIT_US);
    }
    uint32_t k = p[0] <= p[1] + 3u ? 0u : 1u;
    if (p[2] + 3u < p[k])
        k = 2;
    *dc = d[k];
    return p[k];
}

/* Three slots of non-zero preamble power bytes; 0 when the rounds run out. */
uint32_t two_chain_median(uint32_t base, uint32_t reg, uint8_t slot[3])
{
    for (uint32_t round = 0; round < PDET_TWO_CHAIN_ROUNDS; round++) {
        for (uint32_t i = 0; i < 3; i++) {
            cmnos_delay_us(SAMPLE_WAIT_US);
            const uint32_t r = cal_rd(base + reg);
            if ((r & 0x7FFFFFFu) != 0)
                slot[i] = (uint8_t)r;
        }
        if (slot[0] != 0 && slot[1] != 0 && slot[2] != 0) {
            const uint8_t a = slot[0], b = slot[1], c = slot[2];
            const uint8_t lo = a < b ? a : b, hi = a < b ? b : a;
            return c < lo ? lo : (c > hi ? hi : c);
        }
    }
    PHYDEV_LOG("GetPdetPdadcPacket: no detector reading, chain value 0");
    return 0;
}

/* ---- attenuation override ------------------------------------------------------ */

void en(uint32_t a, uint32_t bit, bool on) { on ? cal_set(a, 1u << bit) : cal_clr(a, 1u << bit); }
void att(uint32_t a, uint32_t lo, uint32_t v, bool on) { cal_field(a, lo, 4, on ? v : 0u); }

void h_enable(uint32_t base, bool on)
{
    const uint32_t a = base + BLK_H_EN;
    if (on)
        cal_wr(a, (cal_rd(a) & ~(3u | (1u << 30))) | (1u << 31));
    else
        cal_clr(a, 1u << 31);
}

/* ---- dumps ------------------------------------------------------------------------ */

void dump_glut(uint32_t base)
{
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < 16; i++) {
                const uint32_t a = base + GLUT_FIRST + t * 0x100u + c * 0x80u + 8u * i;
                const uint32_t w0 = cal_rd(a), w1 = cal_rd(a + 4);
                PHYDEV_LOG(
                    "DumpTpcLuts: TPC_DUMP_GLUT: tpcTblIdx %3u |  tpcChainIdx %3u | tpcGainIdx %3u | pwrMeas %3d "
                    "| minDacGain %3d | txGainIdx %3d | clpcError %3d | tpcClPktCnt %3d",
                    t,
                    c,
                    i,
                    sext(bits(w0, 0, 9), 9),
                    bits(w0, 9, 8),
                    bits(w0, 17, 6),
                    sext(bits(w1, 0, 10), 10),
                    bits(w1, 10, 5));
            }
}

void dump_plut(uint32_t base)
{
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < 32; i++) {
                const uint32_t a = base + PLUT_FIRST + t * 0x200u + c * 0x100u + 8u * i;
                PHYDEV_LOG(
                    "DumpTpcLuts: TPC_DUMP_PLUT tpcTblIdx %3u |  tpcChainIdx %3u | tpcPlutIdx %3u | pdadc[%3u-%3u] "
                    "HEX:%8x | pdadc[%3u-%3u] HEX:%8x |",
                    t,
                    c,
                    i,
                    8u * i,
                    8u * i + 3u,
                    cal_rd(a),
                    8u * i + 4u,
                    8u * i + 7u,
                    cal_rd(a + 4));
            }
}

void dump_alut(uint32_t base)
{
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t blk = base + ALUT_FIRST + t * 0x80u + c * 0x40u;
            for (uint32_t i = 0; i < 32; i++) {
                /* Two consecutive words of the block's 16, wrapping inside it. */
                const uint32_t w = (2u * i) % 16u;
                PHYDEV_LOG("DumpTpcLuts: TPC_DUMP_ALUT tpcTblIdx %3u |  tpcChainIdx %3u | tpcAlutIdx %3u | Alut tgtPwr "
                           "Step [%3u-%3u] HEX:%8x | Alut tgtPwr Step [%3u-%3u]  HEX:%8x",
                           t,
                           c,
                           i,
                           2u * w,
                           2u * w + 1u,
                           cal_rd(blk + 4u * w),
                           2u * w + 2u,
                           2u * w + 3u,
                           cal_rd(blk + 4u * (w + 1u)));
            }
        }
}

}  // namespace

void phyForcedGainMode_ravelx(phyInput *in, const uint8_t *req)
{
    if (in == nullptr || req == nullptr)
        return;
    PHYDEV_LOG("Printing all the input paramters\n");
    PHYDEV_LOG("bandCode - %d\n", in->bandCode);
    PHYDEV_LOG("ForcedTargetPower - 0x%x\n", req[1]);
    PHYDEV_LOG("ForceDacGain - 0x%x\n", req[3]);
    PHYDEV_LOG("ForceTxGainIdx - 0x%x\n", req[12]);
    PHYDEV_LOG("txChMask - 0x%x\n", in->txChMask);
    for (uint32_t n = 0; n < 4; n++) {
        PHYDEV_LOG("ForcedDacGain[%d] = 0x%x\n", n, req[4 + n]);
        PHYDEV_LOG("ForcedTxGainIdx[%d] = 0x%x\n", n, req[13 + n]);
        PHYDEV_LOG("ForcedGLUTIdx[%d] = 0x%x\n", n, phyRd32(req + 22 + 4 * n));
    }
    const uint32_t base = phyInBase(in);
    if (base == 0 || (in->txChMask & 3u) == 0)
        return;
    if (req[1] == 1) {
        PHYDEV_LOG("Force target Power = 0x%x\n", req[2]);
        cal_field(base + FORCE, 1, 8, req[2]);
        cal_field(base + FORCE, 9, 8, req[2]);
        cal_set(base + FORCE, 1u);
    } else {
        cal_clr(base + FORCE, 1u);
    }
    if (req[3] == 1) {
        cal_set(base + FORCE, 1u << 17);
        for (uint32_t c = 0; c < 2; c++)
            cal_field(base + CHAIN_FORCE + c * CHAIN_STEP, 24, 8, req[4 + c]);
    } else {
        cal_clr(base + FORCE, 1u << 17);
    }
    if (req[12] == 1) {
        cal_set(base + FORCE, 1u << 18);
        for (uint32_t c = 0; c < 2; c++)
            cal_field(base + CHAIN_FORCE + c * CHAIN_STEP, 18, 6, req[13 + c]);
    } else {
        cal_clr(base + FORCE, 1u << 18);
    }
    if (phyRd32(req + 54) == 1) {
        const uint32_t g0 = phyRd32(req + 22) & 15u, g1 = phyRd32(req + 26) & 15u;
        cal_set(base + FORCE, 1u << 23);
        cal_field(base + FORCE, 24, 4, g0);
        cal_set(base + FORCE, 1u << 21);
        cal_field(base + CHAIN_GLUT, 0, 4, g0);
        cal_field(base + CHAIN_GLUT, 4, 4, g0);
        cal_field(base + CHAIN_GLUT + CHAIN_STEP, 0, 4, g1);
        cal_field(base + CHAIN_GLUT + CHAIN_STEP, 4, 4, g1);
    }
    for (uint32_t c = 0; c < 2; c++)
        cal_wr(base + 0x2e00a0u + 0x8000u * cal_chain_map(in->phyId, c), 0xc0000u);
}

void phyGetPdetPdadcPacket_ravelx(phyInput *in, const uint8_t *req, const uint8_t *res)
{
    if (in == nullptr || req == nullptr || res == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    const uint32_t mask = req[2];
    uint32_t pd[2] = {}, dc[2] = {};
    if (base != 0 && mask == 3) {
        uint8_t slot[3] = {};
        pd[0] = two_chain_median(base, PDET_ST0, slot);
        pd[1] = two_chain_median(base, PDET_ST1, slot);
        if (phy_tpc_interchain()) {
            const uint32_t t = pd[0];
            pd[0] = pd[1], pd[1] = t;
        }
        dc[0] = dc[1] = bits(cal_rd(base + PDET_RB), 8, 9);
    } else if (base != 0) {
        for (uint32_t c = 0; c < 2; c++) {
            uint32_t d;
            const uint32_t p = one_chain_sample(base, &d);
            if ((mask >> c) != 0)
                pd[c] = p, dc[c] = d;
        }
    }
    uint8_t *out = (uint8_t *)(uintptr_t)phyRd32(res + 4);
    for (uint32_t c = 0; c < 2; c++) {
        if (!((mask >> c) & 1u))
            continue;
        if (out != nullptr)
            out[c] = (uint8_t)pd[c];
        PHYDEV_LOG("PDL_TPC_DBG: pdadc[%d] %d dcVal[%d] %d ", c, pd[c], c, dc[c]);
    }
}

void apiOverrideReleasePdetAttn(uint32_t phyBase, uint32_t mode, uint32_t a, uint32_t ovRel1)
{
    PHYDEV_LOG("ov_rel1:%d", ovRel1);
    if (phyBase == 0)
        return;
    const bool on = ovRel1 != 0;
    a &= 15u;
    const uint32_t first = phyBase + (phy_tpc_interchain() ? BLK_H : BLK_A);
    const uint32_t second = phyBase + (phy_tpc_interchain() ? BLK_A : BLK_H);
    const uint32_t hEn = phyBase + BLK_H_EN, hAtt = phyBase + BLK_H_ATT;
    (void)hEn;
    switch (mode) {
    case TPC_CLPC_PDET:
        h_enable(phyBase, on);
        en(hAtt, 18, on), att(hAtt, 14, a, on);
        en(second, 21, on), en(second, 9, on), att(second, 5, a, on);
        break;
    case TPC_CLPC_ICOUPLER_PO:
        en(first, 21, on), en(first + 12, 28, on), att(first + 12, 24, a, on);
        h_enable(phyBase, on);
        en(hAtt, 13, on), att(hAtt, 9, a, on);
        break;
    case TPC_CLPC_ICOUPLER_IS:
        en(first, 21, on), en(first + 12, 23, on), att(first + 12, 19, a, on);
        h_enable(phyBase, on);
        en(hAtt, 8, on), att(hAtt, 4, a, on);
        break;
    default: break;
    }
}

void phyOverrideReleasePdetAttn_ravelx(phyInput *in, const uint8_t *req)
{
    if (in == nullptr || req == nullptr)
        return;
    PHYDEV_LOG("phyOverrideReleasePdetAttn_ravelx:clpc mode=%d", req[1]);
    apiOverrideReleasePdetAttn(phyInBase(in), req[1], req[4], req[5]);
}

void DumpTpcLuts(phyInput *in, const uint8_t *req)
{
    if (in == nullptr || req == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return;
    const uint8_t kind = req[0];
    if (kind == 1 || (kind & 0x10u))
        dump_glut(base);
    else if (kind == 2)
        dump_plut(base);
    else if (kind == 3)
        dump_alut(base);
    else if (kind == 4)
        (void)phyTPCDumpRegisters(in);
}

uint32_t phyTPCDumpRegisters(phyInput *in)
{
    const uint32_t base = in != nullptr ? phyInBase(in) : 0u;
    if (base == 0)
        return 0;
    const uint32_t c0 = cal_rd(base + CNT0), c1 = cal_rd(base + CNT1);
    if (c0 == g_prev_cnt[0] && c1 == g_prev_cnt[1]) {
        PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: packet counter is the same. No packet send out.");
        return 1;
    }
    g_prev_cnt[0] = c0, g_prev_cnt[1] = c1;
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: cmd_count_txgain_b0: %d cmd_count_txgain_b1: %d", c0, c1);
    uint32_t r = cal_rd(base + 0x2902d0u);
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: dpd_txgain_idx_cal: %d, dpd_dac_gain_cal: %d, "
               "glut_max_dac_gain_cal: %d, glut_dac_gain_cal: %d",
               bits(r, 24, 6),
               bits(r, 16, 8),
               bits(r, 8, 8),
               bits(r, 0, 8));
    for (uint32_t c = 0; c < 2; c++) {
        r = cal_rd(base + 0x2a7c50u + c * CHAIN_STEP);
        if (c == 0)
            PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: chain: 0 latest_tx_iq_idx: %d latest_glut_idx: %d "
                       "latest_txgain_idx: %d latest_dac_gain: %d latest_target_pwr: %d",
                       bits(r, 26, 4),
                       bits(r, 22, 4),
                       bits(r, 16, 6),
                       bits(r, 8, 8),
                       bits(r, 0, 8));
        else
            PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: chain: 1 latest_tx_iq_idx: %d latest_glut_idx: %d "
                       "latest_txgain_idx: %d latest_dac_gain: %d latest_target_pwr: %d",
                       bits(r, 26, 4),
                       bits(r, 22, 4),
                       bits(r, 16, 6),
                       bits(r, 8, 8),
                       bits(r, 0, 8));
        r = cal_rd(base + 0x2a7c58u + c * CHAIN_STEP);
        if (c == 0)
            PHYDEV_LOG(
                "phyTPCDumpRegisters: TPC_DUMP_COMMON: chain: 0 latest_accumulated_clpc_err: %d latest_clpc_err: "
                "%d latest_meas_pwr_out: %d",
                bits(r, 19, 10),
                bits(r, 9, 10),
                bits(r, 0, 9));
        else
            PHYDEV_LOG(
                "phyTPCDumpRegisters: TPC_DUMP_COMMON: chain: 1 latest_accumulated_clpc_err: %d latest_clpc_err: "
                "%d latest_meas_pwr_out: %d",
                bits(r, 19, 10),
                bits(r, 9, 10),
                bits(r, 0, 9));
    }
    r = cal_rd(base + 0x290220u);
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: TPC_GEN_CTRL_L: 0x%x olpc_mode: %d, target_pwr_clpc_thr_corr: %d",
               r,
               bits(r, 0, 1),
               bits(r, 22, 8));
    r = cal_rd(base + 0x290228u);
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: tpc_alut_base: %d, clpc_pkt_dur_thr: %d, "
               "mask_out_clpc_err_update: %d, clpc_err_update_dis: %d",
               bits(r, 16, 8),
               bits(r, 2, 14),
               bits(r, 1, 1),
               bits(r, 0, 1));
    for (uint32_t c = 0; c < 2; c++) {
        r = cal_rd(base + 0x2a7c60u + c * CHAIN_STEP);
        if (c == 0)
            PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: : chain: 0 latest_wsi_vht160_mode: %d "
                       "latest_wsi_tx_gain_idx: %d latest_wsi_clpc_pkt_type: %d latest_wsi_tpc_pdet_gain_idx: %d "
                       "latest_wsi_tpc_atten: %d",
                       bits(r, 12, 2),
                       bits(r, 6, 6),
                       bits(r, 0, 4),
                       bits(r, 4, 1),
                       bits(r, 5, 1));
        else
            PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: : chain: 1 latest_wsi_vht160_mode: %d "
                       "latest_wsi_tx_gain_idx: %d latest_wsi_clpc_pkt_type: %d latest_wsi_tpc_pdet_gain_idx: %d "
                       "latest_wsi_tpc_atten: %d",
                       bits(r, 12, 2),
                       bits(r, 6, 6),
                       bits(r, 0, 4),
                       bits(r, 4, 1),
                       bits(r, 5, 1));
    }
    r = cal_rd(base + PDET_ST1);
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: ro_temp_valid: %d, ro_fullpkt_pwr_valid: %d, "
               "ro_preamble_pwr_valid: %d, ro_temp: %d, ro_fullpkt_pwr: %d, ro_preamble_pwr: %d",
               bits(r, 24, 1),
               bits(r, 25, 1),
               bits(r, 26, 1),
               bits(r, 16, 8),
               bits(r, 8, 8),
               bits(r, 0, 8));
    r = cal_rd(base + PDET_ST0);
    PHYDEV_LOG("phyTPCDumpRegisters: TPC_DUMP_COMMON: ro_temp_valid_share: %d, ro_fullpkt_pwr_valid_share: %d, "
               "ro_preamble_pwr_valid_share: %d, ro_temp_share: %d, ro_fullpkt_pwr_share: %d, "
               "ro_preamble_pwr_share: %d",
               bits(r, 24, 1),
               bits(r, 25, 1),
               bits(r, 26, 1),
               bits(r, 16, 8),
               bits(r, 8, 8),
               bits(r, 0, 8));
    return 1;
}

void phyTPCPktlogPerPktLogging_ravelx(phyInput *in, const uint8_t *sel)
{
    if (in == nullptr || sel == nullptr)
        return;
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return;
    cal_field(base + PKT_LOG_SEL, 0, 8, sel[0]);
    PHYDEV_LOG("phyTPCPktlogPerPktLogging_ravelx: tpcChainSelInput->tpcchainsel=%d", sel[0]);
}

void phy_tpcdbg_forget(void) { g_prev_cnt[0] = g_prev_cnt[1] = 0; }
