/*
 * Transmit power control set-up of the chip layer (phydev_tpc.h).
 */
#include "phy/phydev_tpc.h"

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/platform_init.h"

namespace {

constexpr uint32_t GEN_CTRL_L = 0x290220u, GEN_CTRL_2 = 0x290224u, ALUT_BASE_REG = 0x290228u;
constexpr uint32_t DACBO_CTRL = 0x29022cu, LOOP_CTRL = 0x290250u, DACBO_FIELDS = 0x290258u;
constexpr uint32_t QAM_FIRST = 0x290260u, DACBO_FIELDS2 = 0x290280u, GAIN_CAL = 0x2902d0u;
constexpr uint32_t PULSE = 0x290300u, CAL_338 = 0x290338u, ALUT_FIRST = 0x290340u;
constexpr uint32_t ALUT_TABLE_STEP = 0x80u, ALUT_CHAIN_STEP = 0x40u, ALUT_WORDS = 16u;
constexpr uint32_t BLK_H_CFG = 0x2ea080u, BLK_H_GAIN = 0x2ea084u, BLK_H_RESULT = 0x2ea090u;
constexpr uint32_t BLK_H_GMODE = 0x2ea098u, BLK_A_CFG = 0x2e21c0u, BLK_A_CFG2 = 0x2e21c8u;
constexpr uint32_t PDET_CAL_BIT = 1u << 17;
constexpr uint32_t CFG_CLEAR = (1u << 8) | (1u << 16) | (1u << 18) | (1u << 19);

uint32_t g_interchain;
/* The stuck-loop watch of the temperature update: the last detector
 * read-back and the calls it stayed unchanged. */
uint32_t g_last_rb, g_same_rb;

uint32_t ptr_at(const uint8_t *tpc, uint32_t at) { return phyRd32(tpc + at); }

struct qam_set {
    uint8_t f1, f2, maxq[7], minq[7], maxmu[7], minmu[7], g1, g2;
};

qam_set qam_of(const uint8_t *t)
{
    qam_set q{20,
              8,
              {48, 48, 48, 48, 48, 48, 48},
              {16, 16, 20, 20, 22, 22, 22},
              {48, 48, 48, 48, 48, 48, 48},
              {18, 18, 20, 20, 22, 22, 22},
              38,
              28};
    if (t == nullptr || (t[0] & 1u) == 0)
        return q;
    q.f1 = t[1] & 0x3Fu, q.f2 = t[2] & 0x3Fu;
    for (uint32_t i = 0; i < 7; i++) {
        q.maxq[i] = t[3 + i] & 0x3Fu;
        q.minq[i] = t[10 + i] & 0x3Fu;
        q.maxmu[i] = t[17 + i] & 0x3Fu;
        q.minmu[i] = t[24 + i] & 0x3Fu;
    }
    q.g1 = t[31] & 0x3Fu, q.g2 = t[32] & 0x3Fu;
    return q;
}

void qam_words(uint32_t base, uint32_t at, const uint8_t v[7])
{
    cal_wr(base + at, v[0] | v[1] << 8 | v[2] << 16 | (uint32_t)v[3] << 24);
    cal_wr(base + at + 4, v[4] | v[5] << 8 | v[6] << 16);
}

void ProgramDacBORegs(uint32_t base, const uint8_t *tpc)
{
    const qam_set q = qam_of(reinterpret_cast<const uint8_t *>((uintptr_t)ptr_at(tpc, TPC_IN_DACBO_TABLE)));
#define QAM_LOG_(text, a) PHYDEV_LOG(text, a[0], a[1], a[2], a[3], a[4], a[5], a[6])
    QAM_LOG_("TPC_PHYDEVLIB maxQAM[0..6] %x %x %x %x %x %x %x", q.maxq);
    QAM_LOG_("TPC_PHYDEVLIB minQAM[0..6] %x %x %x %x %x %x %x", q.minq);
    QAM_LOG_("TPC_PHYDEVLIB maxQAM MU[0..6] %x %x %x %x %x %x %x", q.maxmu);
    QAM_LOG_("TPC_PHYDEVLIB minQAM MU[0..6] %x %x %x %x %x %x %x", q.minmu);
#undef QAM_LOG_
    if (base == 0)
        return;
    cal_wr(base + DACBO_FIELDS, q.f1 | q.f2 << 6);
    qam_words(base, QAM_FIRST, q.maxq);
    qam_words(base, 0x290268u, q.minq);
    qam_words(base, 0x290270u, q.maxmu);
    qam_words(base, 0x290278u, q.minmu);
    cal_wr(base + DACBO_FIELDS2, q.g1 | q.g2 << 6);
    const bool valid = tpc[TPC_IN_DACBO_VALID] != 0;
    cal_field(base + GEN_CTRL_L, 16, 1, valid ? tpc[TPC_IN_DACBO_CTRL0] & 1u : 0u);
    cal_set(base + GEN_CTRL_L, 1u << 2);
    cal_wr(base + 0x2902f0u, 0);
    cal_field(base + DACBO_CTRL, 12, 1, valid ? tpc[TPC_IN_DACBO_CTRL1] & 1u : 1u);
}

void EnableTPCMode(uint32_t base, const uint8_t *tpc)
{
    const uint32_t mode = tpc[TPC_IN_CLPC_MODE], thr = tpc[TPC_IN_TGT_THR];
    if (base != 0) {
        cal_field(base + GEN_CTRL_2, 20, 2, 1);
        cal_field(base + 0x1c2fa8u, 8, 2, 1);
        for (const uint32_t r : {0x2e1360u, 0x2e9360u}) {
            cal_clr(base + r, 0x7u | 0xFF000000u);
            cal_set(base + r, 1u << 25);
        }
    }
    if (mode == TPC_CLPC_OLPC) {
        if (base != 0) {
            cal_set(base + GEN_CTRL_L, 1u);
            cal_clr(base + LOOP_CTRL, 1u << 19);
            cal_set(base + LOOP_CTRL, 1u << 20);
        }
        PHYDEV_LOG("PDL_TPC: EnableTPCMode: setting OLPC mode");
    } else {
        if (base != 0) {
            cal_clr(base + GEN_CTRL_L, 1u);
            cal_set(base + LOOP_CTRL, 1u << 19);
            cal_clr(base + LOOP_CTRL, 1u << 20);
        }
        PHYDEV_LOG("PDL_TPC: EnableTPCMode: setting CLPC mode");
    }
    if (base != 0)
        cal_field(base + GEN_CTRL_L, 22, 8, thr);
    PHYDEV_LOG("PDL_TPC: EnableTPCMode input->tgtPwrClpcThrDb4 %x with shift %x", thr, thr << 22);
    if (base != 0) {
        cal_field(base + GEN_CTRL_2, 0, 8, thr);
        cal_field(base + GEN_CTRL_2, 9, 4, 0);
        cal_clr(base + ALUT_BASE_REG, 1u);
    }
}

void setupTPC(phyInput *in, const uint8_t *tpc)
{
    const uint32_t base = phyInBase(in);
    PHYDEV_LOG("-Z9-TPC : Configuring TPC Mode on PHY with BandCode - %d\n", (uint32_t)in->bandCode);
    if (base != 0) {
        cal_clr(base + DACBO_CTRL, 1u << 12);
        cal_set(base + PULSE, 1u);
        cal_clr(base + PULSE, 1u);
        cal_clr(base + LOOP_CTRL, 1u | 1u << 17 | 1u << 18 | 1u << 21 | 1u << 23);
    }
    ProgramDacBORegs(base, tpc);
    if (base != 0) {
        cal_field(base + GAIN_CAL, 8, 8, 0x40);
        cal_clr(base + CAL_338, 1u);
    }
    EnableTPCMode(base, tpc);
    PHYDEV_LOG("-Z9-TPC : Completed the Setup TPC settings...");
}

void PdadcSetup(uint32_t base, uint32_t mask)
{
    if ((mask & 3u) == 0)
        return;
    cal_field(base + 0x2ea184u, 16, 16, 0x00c0);
    cal_field(base + 0x2ea180u, 12, 3, 1);
    cal_field(base + 0x2ea198u, 0, 6, 38);
    cal_clr(base + 0x2ea198u, 3u << 30);
    cal_field(base + 0x2ea184u, 0, 16, 0x00c0);
    cal_field(base + 0x2ea180u, 15, 3, 1);
    cal_field(base + 0x2ea198u, 6, 6, 38);
    cal_clr(base + 0x2ea198u, 3u << 30);
    cal_field(base + 0x2ea180u, 0, 8, 200);
    cal_field(base + 0x2ea180u, 8, 3, 6);
    cal_field(base + 0x2ea194u, 0, 6, 1);
    PHYDEV_LOG("chainMask idx %d Programming ko = 0x%x kg = 0x%x", mask, 0u, 100u);
    cal_field(base + 0x2ea19cu, 0, 8, 0x99);
    cal_field(base + 0x2ea1a4u, 0, 8, 0);
    cal_field(base + 0x2ea1a4u, 8, 9, 100);
    cal_clr(base + 0x2ea1a4u, 0x7Fu << 25);
    cal_field(base + 0x2ea190u, 8, 8, 77);
    cal_field(base + 0x2ea180u, 21, 3, 6);
    cal_field(base + 0x2ea194u, 12, 6, 1);
    PHYDEV_LOG("Programming TPCRB_RD_ADDR_L rfbase %x", base + 0x290000u);
    cal_field(base + 0x2a95a8u, 0, 16, g_interchain != 0 ? 0xa801u : 0xa802u);
    cal_field(base + 0x2b95a8u, 0, 16, g_interchain != 0 ? 0xa802u : 0xa801u);
    PHYDEV_LOG("rfBase %x", base + 0x290000u);
    cal_set(base + GEN_CTRL_L, 1u << 2);
}

struct pdet_gains {
    uint32_t sq_lg, sq_hg, tia_lg, tia_hg, pga_lg, pga_hg, m;
};

/* Block A serves chain 0 and block H chain 1, or the other way round
 * with interchain detection. */
bool block_a(uint32_t chain) { return (chain == 0) != (g_interchain != 0); }

void PdetSetup(phyInput *in, uint32_t base, uint32_t mode, uint32_t mask, uint32_t band, const uint8_t *tpc)
{
    PHYDEV_LOG("PdetSetup phyID %d chainMask %x bandcode %d", (uint32_t)in->phyId, mask, band);
    pdet_gains g{};
    switch (mode) {
    case TPC_CLPC_PDET: g = {3, 3, 1, 8, 0, 2, 0}; break;
    case TPC_CLPC_VDET: g = {3, 3, 1, 8, 0, 2, 3}; break;
    case TPC_CLPC_ICOUPLER_PO: g = {3, 3, 1, 4, 0, 1, 1}; break;
    case TPC_CLPC_ICOUPLER_IS: g = {1, 2, 1, 4, 0, 2, 2}; break;
    default: break;
    }
    uint32_t *ovr[4] = {&g.sq_lg, &g.sq_hg, &g.tia_lg, &g.tia_hg};
    for (uint32_t k = 0; k < 4; k++) {
        const auto *arr = reinterpret_cast<const uint8_t *>((uintptr_t)ptr_at(tpc, TPC_IN_GAIN_OVR + 4 * k));
        for (uint32_t i = 0; arr != nullptr && i < 3; i++)
            if (arr[i] != 0)
                *ovr[k] = arr[i];
    }
    PHYDEV_LOG("sq_lg=%d sq_hg=%d tia_lg=%d tia_hg=%d pga_lg=%d pga_hg=%d",
               g.sq_lg,
               g.sq_hg,
               g.tia_lg,
               g.tia_hg,
               g.pga_lg,
               g.pga_hg);
    cal_clr(base + 0x2d4188u, 1u | 1u << 4);
    if (g_interchain != 0)
        cal_set(base + 0x2d4188u, 1u << 4);
    for (uint32_t c = 0; c < 2; c++) {
        if (((mask >> c) & 1u) == 0)
            continue;
        if (block_a(c)) {
            cal_field(base + BLK_A_CFG, 24, 2, g.sq_lg);
            cal_field(base + BLK_A_CFG, 26, 2, g.sq_hg);
            cal_field(base + BLK_A_CFG, 30, 2, g.m);
            cal_clr(base + BLK_A_CFG, 0x1Fu | 1u << 10 | 0xFu << 12);
            PHYDEV_LOG("PDL_TPC_DBG: g_interchain:%d, done Setting Ch-%d  PHYA0_RFA_RFA_WL_TPC_CHA_CH0_TPC_CHA_CFG_0",
                       g_interchain,
                       c);
        } else {
            cal_field(base + BLK_H_GAIN, 20, 2, g.sq_lg);
            cal_field(base + BLK_H_GAIN, 22, 2, g.sq_hg);
            cal_clr(base + BLK_H_GAIN, 0x3Fu << 10 | 0xFFu << 24);
            cal_field(base + BLK_H_CFG, 22, 2, g.m);
            cal_clr(base + BLK_H_CFG, CFG_CLEAR);
            PHYDEV_LOG("PDL_TPC_DBG: g_interchain:%d, done Setting Ch-%d  PHYA0_RFA_RFA_WL_TPC_CH1_TPC_CFG_1",
                       g_interchain,
                       c);
        }
        cal_field(base + BLK_H_GAIN, 0, 5, g.tia_lg);
        cal_field(base + BLK_H_GAIN, 5, 5, g.tia_hg);
        cal_field(base + BLK_H_GAIN, 10, 8, g.pga_lg);
        cal_field(base + BLK_H_GAIN, 18, 2, g.pga_hg);
        cal_field(base + BLK_H_GAIN, 24, 8, 0);
        PHYDEV_LOG(
            "PDL_TPC_DBG: g_interchain:%d, done Setting Ch-%d  PHYA0_RFA_RFA_WL_TPC_CH1_TPC_CFG_1", g_interchain, c);
    }
}

/* The gain-mode fields of a mode for a chain; g 0 clears them. */
void gain_mode_fields(uint32_t base, uint32_t mode, uint32_t chain, uint32_t g)
{
    const uint32_t on = g != 0 ? 3u : 0u;
    auto blk_h = [&](uint32_t lo) {
        cal_field(base + BLK_H_GMODE, lo, 2, on);
        cal_field(base + BLK_H_GMODE, 0, 2, 0);
        cal_field(base + BLK_H_GMODE, 30, 2, g);
    };
    switch (mode) {
    case TPC_CLPC_PDET:
        if (g_interchain != 0 || !block_a(chain))
            blk_h(20);
        if (g_interchain != 0 || block_a(chain)) {
            cal_field(base + BLK_A_CFG, 16, 2, on);
            cal_field(base + BLK_A_CFG, 20, 2, g);
        }
        break;
    case TPC_CLPC_ICOUPLER_IS:
        cal_field(base + BLK_A_CFG, 20, 2, g);
        cal_field(base + BLK_A_CFG2, 12, 2, on);
        blk_h(16);
        break;
    case TPC_CLPC_ICOUPLER_PO:
        if (chain == 0) {
            cal_field(base + BLK_A_CFG, 20, 2, g);
            cal_field(base + BLK_A_CFG2, 14, 2, on);
        } else {
            blk_h(18);
        }
        break;
    default: break;
    }
}

void EnableHwPdetCal(phyInput *in, uint32_t base, uint32_t mask, const uint8_t *tpc)
{
    const uint32_t mode = tpc[TPC_IN_CLPC_MODE];
    uint8_t *result = reinterpret_cast<uint8_t *>((uintptr_t)ptr_at(tpc, TPC_IN_PDET_RESULT));
    PHYDEV_LOG("PDL_TPC_DBG EnableHwPdetCal chainMask %x ", mask);
    for (const uint32_t r : {0x2e1494u, 0x2e9494u}) {
        cal_clr(base + r, 1u << 8 | 1u << 12 | 1u << 13);
        cal_set(base + r, 1u << 13);
        cal_clr(base + r, 1u << 8 | 1u << 10 | 1u << 11);
        cal_set(base + r, 1u << 11);
    }
    if ((mask & 3u) != 0) {
        const uint32_t a = base + 0x2ea044u;
        cal_wr(a, (cal_rd(a) & (0x1FFu | 1u << 18)) | 1u << 15);
        cal_wr(a, (cal_rd(a) & (0x3FFu << 9)) | 1u << 6);
        cal_wr(base + BLK_H_CFG, (cal_rd(base + BLK_H_CFG) & ~CFG_CLEAR) | 1u << 7);
        cal_wr(base + BLK_H_CFG, (cal_rd(base + BLK_H_CFG) & ~CFG_CLEAR) | 0xFu << 12);
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t r = base + c * 0x10000u;
            PHYDEV_LOG("PDL_TPC_DBG EnableHwPdetCal starting cal for g_interchain:%d, chain Idx %x ", g_interchain, c);
            cal_field(r + 0x2a9528u, 0, 8, 9);
            cal_field(r + 0x2a9530u, 0, 18, 0x400);
            cal_set(r + 0x2a9538u, 1u);
            for (uint32_t g = 2; g <= 3; g++) {
                PHYDEV_LOG("PDL_TPC_DBG EnableHwPdetCal g_interchain:%d, clpc_mode:%d, gain_mode:%d, chain Idx %x ",
                           g_interchain,
                           mode,
                           g,
                           c);
                gain_mode_fields(base, mode, c, g);
                busy_wait_us(200);
                cal_field(base + BLK_H_CFG, 16, 4, 0);
                cal_set(base + BLK_H_CFG, PDET_CAL_BIT);
                PHYDEV_LOG("PDL_TPC_DBG EnableHwPdetCal checking cal enable bit after setting %x",
                           (cal_rd(base + BLK_H_CFG) & PDET_CAL_BIT) >> 17);
                uint32_t busy = 0;
                bool done = false;
                while (busy < TPC_PDET_POLLS) {
                    busy_wait_us(200);
                    const uint32_t bit = (cal_rd(base + BLK_H_CFG) & PDET_CAL_BIT) >> 17;
                    PHYDEV_LOG("PDL_TPC_DBG EnableHwPdetCal checking cal enable bit after delay %x", bit);
                    PHYDEV_LOG(
                        "PDL_TPC_DBG EnableHwPdetCal checking GAIN_MODE=%d done chain %d cal_done %x", g, c, bit ^ 1u);
                    if (bit == 0) {
                        done = true;
                        break;
                    }
                    busy++;
                }
                if (done) {
                    PHYDEV_LOG("EnableHwPdetCal for good value GAIN_MODE=%d for chain %d temp %d !!!", g, c, busy);
                    PHYDEV_LOG("EnableHwPdetCal PASSED FOR GAIN_MODE=%d for chain %d temp %d !!!", g, c, busy);
                    const uint32_t v = cal_rd(base + BLK_H_RESULT);
                    PHYDEV_LOG("PDL_TPC_DBG BE_CAL_RESULT_0 chan %d chIdx %d: hi_valid %d dac1_hi %d dac2_hi %d "
                               "lo_valid %d dac1_lo %d dac2_lo %d",
                               phyInFreq1(in),
                               c,
                               cal_bits(v, 30, 1),
                               cal_bits(v, 21, 7),
                               cal_bits(v, 16, 5),
                               cal_bits(v, 14, 1),
                               cal_bits(v, 5, 7),
                               cal_bits(v, 0, 5));
                } else {
                    PHYDEV_LOG("EnableHwPdetCal FAILED for GAIN_MODE=%d for chain %d!!!", g, c);
                    if (result != nullptr)
                        result[4 + c] = 0;
                }
                gain_mode_fields(base, mode, c, 0);
            }
            cal_field(r + 0x2a9530u, 0, 18, 0);
            cal_field(r + 0x2a9528u, 0, 8, 9);
            cal_set(r + 0x2a9538u, 1u);
            busy_wait_us(200);
        }
    }
    for (const uint32_t r : {0x2e1494u, 0x2e9494u})
        cal_clr(base + r, 1u << 8 | 0xFu << 10);
}

void ApplyHwPdetCalValues(uint32_t base, uint32_t mask, uint32_t mode, const uint8_t *r)
{
    if (base == 0 || r == nullptr)
        return;
    for (uint32_t c = 0; c < 2; c++) {
        if (((mask >> c) & 1u) == 0)
            continue;
        cal_wr(base + 0x2ea0a8u + 4 * c,
               r[c] | r[2 + c] << 8 | (uint32_t)r[6 + c] << 16 | (uint32_t)r[8 + c] << 22 | 0x08208080u);
        gain_mode_fields(base, mode, c, 0);
    }
    PHYDEV_LOG("ApplyHwPdetCalValues::: TPC_DBG: override_0 0x%x", cal_rd(base + 0x2ea0a8u));
    PHYDEV_LOG("ApplyHwPdetCalValues::: TPC_DBG: override_1 0x%x", cal_rd(base + 0x2ea0acu));
    PHYDEV_LOG("ApplyHwPdetCalValues::: TPC_DBG: override_3 0x%x", cal_rd(base + 0x2ea0b4u));
    PHYDEV_LOG("ApplyHwPdetCalValues::: TPC_DBG: override_4 0x%x", cal_rd(base + 0x2ea0b8u));
}

}  // namespace

uint32_t phy_tpc_interchain(void) { return g_interchain; }

void ClearAlut(uint32_t base, uint32_t mask)
{
    if (base == 0)
        return;
    cal_field(base + ALUT_BASE_REG, 16, 8, 0);
    for (uint32_t c = 0; c < 2; c++) {
        if (((mask >> c) & 1u) == 0)
            continue;
        for (uint32_t t = 0; t < 2; t++)
            for (uint32_t w = 0; w < ALUT_WORDS; w++)
                cal_wr(base + ALUT_FIRST + t * ALUT_TABLE_STEP + c * ALUT_CHAIN_STEP + 4 * w, 0);
    }
    PHYDEV_LOG("In clearalut routine, Clearing ALUT indices");
}

uint32_t phySetTPC_ravelx(phyInput *in, const uint8_t *tpc)
{
    if (in == nullptr || tpc == nullptr)
        return 0;
    const auto *bdf = reinterpret_cast<const uint8_t *>((uintptr_t)phyRd32(in->bdfImage));
    g_interchain = bdf == nullptr || (bdf[TPC_BDF_INTERCHAIN_AT] & 2u) == 0 ? 1u : 0u;
    const uint32_t mode = tpc[TPC_IN_CLPC_MODE];
    PHYDEV_LOG(
        "Get the Modes - CLPCMode - 0x%x readTPCStatus - 0x%x Force Mode - 0x%x Forced gain - 0x%x interchain=%d",
        mode,
        (uint32_t)tpc[TPC_IN_READ_STATUS],
        (uint32_t)tpc[TPC_IN_FORCE_MODE],
        phyRd32(tpc + TPC_IN_FORCED_GAIN),
        g_interchain);
    const uint32_t base = phyInBase(in);
    if (base != 0)
        cal_wr(base + BLK_H_CFG, (cal_rd(base + BLK_H_CFG) & ~(CFG_CLEAR)) | 1u << 24);
    const uint32_t mask = in->txChMask & 3u;
    if (tpc[TPC_IN_DO_SETUP] == 1) {
        setupTPC(in, tpc);
        const uint32_t f = phyInFreq1(in);
        switch (mode) {
        case TPC_CLPC_PDET:
            PHYDEV_LOG("In CLPCModePdet: txChainMask = 0x%x phy_idx %d\n", (uint32_t)in->txChMask, 0u);
            if (base != 0) {
                PdadcSetup(base, mask);
                PdetSetup(in, base, mode, mask, f > 5925 ? 2u : f > 4900 ? 1u : 0u, tpc);
                EnableHwPdetCal(in, base, mask, tpc);
            }
            break;
        case TPC_CLPC_VDET:
            PHYDEV_LOG("In CLPCModeVdet: txChainMask = 0x%x\n", (uint32_t)in->txChMask);
            if (base != 0) {
                ClearAlut(base, mask);
                PdadcSetup(base, mask);
                PdetSetup(in, base, mode, mask, in->bandCode, tpc);
            }
            break;
        case TPC_CLPC_OLPC: break;
        case TPC_CLPC_ICOUPLER_PO:
        case TPC_CLPC_ICOUPLER_IS:
            if (mode == TPC_CLPC_ICOUPLER_PO)
                PHYDEV_LOG("In CLPCModeICOUPLER_PO: txChainMask = 0x%x\n", (uint32_t)in->txChMask);
            else
                PHYDEV_LOG("In CLPCModeICOUPLER_IS: txChainMask = 0x%x\n", (uint32_t)in->txChMask);
            if (base != 0) {
                PdadcSetup(base, mask);
                PdetSetup(in, base, mode, mask, in->bandCode, tpc);
                EnableHwPdetCal(in, base, mask, tpc);
            }
            break;
        default: PHYDEV_LOG("Incorrect Test Selection ..."); return 0;
        }
        return 1;
    }
    if (phyRd32(tpc + TPC_IN_APPLY_PDET_CAL) != 0)
        ApplyHwPdetCalValues(
            base, mask, mode, reinterpret_cast<const uint8_t *>((uintptr_t)ptr_at(tpc, TPC_IN_PDET_RESULT)));
    return 1;
}

void phyOLPCTempComp_ravelx(uint32_t base, const uint8_t *slope, const uint8_t *offset, uint32_t shift)
{
    if (base == 0)
        return;
    cal_field(base + 0x290238u, 0, 5, shift & 31u);
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t r = base + 0x2a7c10u + c * 0x10000u;
        if (slope != nullptr)
            cal_field(r, 0, 8, slope[c] == 0 ? 104u : slope[c] + 64u);
        if (offset != nullptr)
            cal_field(r, 16, 8, offset[c]);
    }
}

uint32_t phyTpcTempUpdate_ravelx(phyInput *in, const uint8_t *rec)
{
    if (in == nullptr || rec == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const uint32_t fw = platform_get_fw_mode();
    uint32_t rc = fw;
    if (base == 0)
        return rc;
    if (g_interchain != 0) {
        const uint32_t rb = cal_rd(base + 0x2ea1acu) & 0x1FFFFFFu;
        g_same_rb = rb == g_last_rb ? g_same_rb + 1 : 0;
        g_last_rb = rb;
        const int32_t e0 = cal_sext(cal_bits(cal_rd(base + 0x2a7c58u), 19, 10), 10);
        const int32_t e1 = cal_sext(cal_bits(cal_rd(base + 0x2b7c58u), 19, 10), 10);
        const bool big = e0 > 128 || e0 < -128 || e1 > 128 || e1 < -128;
        if (big && g_same_rb > (fw == 0 ? 30u : 3u)) {
            const uint32_t m = CFG_CLEAR | 1u << 25;
            cal_clr(base + BLK_H_CFG, m);
            busy_wait_us(5);
            cal_clr(base + BLK_H_CFG, m);
            cal_set(base + BLK_H_CFG, 1u << 25);
            rc = 5;
        }
    }
    const uint8_t *z = (const uint8_t *)(uintptr_t)phyRd32(rec + 8);
    const uint8_t *x = (const uint8_t *)(uintptr_t)phyRd32(rec + 15);
    const uint8_t *y = (const uint8_t *)(uintptr_t)phyRd32(rec + 19);
    const int8_t temp[2] = {(int8_t)rec[13], (int8_t)rec[14]};
    for (uint32_t c = 0; c < 2; c++) {
        if (((in->txChMask >> c) & 1u) == 0)
            continue;
        const uint32_t r = base + c * 0x10000u;
        const uint32_t t64 = (uint32_t)(temp[c] + 64) & 0xFFu;
        cal_set(r + 0x2a7c28u, 1u);
        cal_field(r + 0x2a7c28u, 1, 8, t64);
        if (x != nullptr && x[c] != 0 && y != nullptr && z != nullptr)
            cal_field(r + 0x2a7c10u, 16, 8, ((uint32_t)(y[c] + 64) & 0xFFu) > t64 ? x[c] : z[c]);
    }
    const uint8_t *tpc = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    for (uint32_t c = 0; tpc != nullptr && c < 2; c++) {
        const uint32_t e = temp[c] > 64 ? 2u : temp[c] >= 15 ? 1u : 0u;
        cal_field(base + 0x2a7c10u + c * 0x10000u, 16, 8, tpc[0x165cu + 16u * c + e]);
    }
    return rc;
}

void phy_tpc_forget(void)
{
    g_interchain = 0;
    g_last_rb = g_same_rb = 0;
}
