/*
 * Transmit gain tables of the chip layer (phydev_glut.h).
 */
#include "phy/phydev_glut.h"

#include "phy/phycal.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint32_t GLUT_FIRST = 0x290640u, GLUT_TABLE_STEP = 0x100u, GLUT_CHAIN_STEP = 0x80u;
constexpr uint32_t GLUT_IDX_FIRST = 0x290288u, GLUT_TARGET = 0x2902d8u, GLUT_MODE = 0x2902c8u;
constexpr uint32_t GEN_CTRL_L = 0x290220u, GAIN_CAL = 0x2902d0u;
constexpr uint32_t ALUT_FIRST = 0x290340u, PLUT_FIRST = 0x290c40u;
constexpr uint32_t CLPC_ERR0 = 0x2a7c58u, DET_PDADC0 = 0x2a7c5cu, DET_CHAIN_STEP = 0x10000u;
constexpr uint32_t CLPC_ERR_LO = 19u, CLPC_ERR_BITS = 10u, PDADC_BITS = 8u;
constexpr uint8_t k_slot[3] = {0, 1, 1};

struct shadow {
    uint8_t gain[2][2][GLUT_ENTRIES];
    int16_t pwr[2][2][GLUT_ENTRIES];
};
shadow g_shadow;
uint32_t g_chip = GLUT_ALUT_ALIGN_CHIP;
uint32_t g_switch_hi[2];
uint8_t g_alut_copy[2][64];

uint32_t table_of(int8_t t) { return t >= 0 && t <= 2 ? static_cast<uint32_t>(t) : 0u; }

void glut_chains(uint32_t base, const uint8_t *l)
{
    const uint32_t n = l[GLUT_LIST_NUM];
    if (n > GLUT_ENTRIES) {
        PHYDEV_LOG("Invalid GLUT numEntries!\n");
        return;
    }
    PHYDEV_LOG("GLUTProgrammingChains: baseAddr[%d] = %x", 0u, base);
    if (base == 0)
        return;
    const uint32_t t = table_of(static_cast<int8_t>(l[GLUT_LIST_TABLE]));
    for (uint32_t c = 0; c < 2; c++) {
        const uint32_t off = t * GLUT_TABLE_STEP + c * GLUT_CHAIN_STEP;
        const uint32_t bit = (l[GLUT_LIST_CHAINS] >> c) & 1u;
        PHYDEV_LOG("GlutProgrammingChains: PHY - %d, Chain %d list->chainIndex %x comp_val %x chainOffset %x\n",
                   0u,
                   c,
                   (uint32_t)l[GLUT_LIST_CHAINS],
                   bit,
                   off);
        if (bit == 0)
            continue;
        for (uint32_t i = 0; i == 0 || i < n; i++) {
            const uint16_t pwr = static_cast<uint16_t>(l[2 * i] | l[2 * i + 1] << 8);
            const uint32_t gain = l[32 + i] & 0x3Fu, dac = l[48 + i];
            const uint32_t err = static_cast<uint32_t>(static_cast<int8_t>(l[64 + i])) & 0x3FFu;
            cal_wr(base + GLUT_FIRST + off + 8 * i, (pwr & 0x1FFu) | dac << 9 | gain << 17);
            cal_wr(base + GLUT_FIRST + off + 8 * i + 4, err);
            g_shadow.gain[k_slot[t]][c][i] = static_cast<uint8_t>(gain);
            g_shadow.pwr[k_slot[t]][c][i] = static_cast<int16_t>(pwr);
        }
    }
    cal_field(base + GAIN_CAL, 0, 8, l[GLUT_LIST_DAC_CAL]);
}

void idx_field(uint32_t base, uint32_t reg, uint32_t field, uint32_t v)
{
    cal_field(base + GLUT_IDX_FIRST + 8 * reg, 8 * field, 4, v & 0xFu);
}

void by_range(uint32_t base, uint32_t r, uint32_t flag, uint32_t mode)
{
    PHYDEV_LOG("In ProgramGLUTIndicesByRange: powerRange = %d\n", r);
    PHYDEV_LOG("Programming GLUT Indices Range 0\n");
    cal_field(base + GLUT_TARGET, 0, 8, 80);
    cal_field(base + GLUT_MODE, 0, 4, 4);
    idx_field(base, 0, 0, 0);
    if (flag != 0) {
        const uint32_t v = mode == 1 ? 0u : mode == 3 ? 1u : r;
        const uint32_t f[7] = {v, 0, v, 1, r, 1, r};
        for (uint32_t k = 0; k < 7; k++)
            idx_field(base, k + 1, 0, f[k]);
    } else {
        const uint32_t f[7] = {r, 0, r, 0, r, 0, r};
        for (uint32_t k = 0; k < 7; k++)
            idx_field(base, k + 1, 0, f[k]);
        cal_field(base + GLUT_MODE, 7, 4, 0);
        cal_field(base + GLUT_MODE, 15, 4, 0);
        cal_field(base + GLUT_MODE, 11, 4, r);
        cal_field(base + GLUT_MODE, 19, 4, r);
    }
    for (uint32_t k = 1; k <= 3; k++) {
        if (k == 1)
            PHYDEV_LOG("Programming GLUT Indices Range 1\n");
        else if (k == 2)
            PHYDEV_LOG("Programming GLUT Indices Range 2\n");
        else
            PHYDEV_LOG("Programming GLUT Indices Range 3\n");
        for (uint32_t reg = 0; reg < 8; reg++)
            idx_field(base, reg, k, (reg & 1u) != 0 ? r : 0u);
    }
    PHYDEV_LOG("Programming GLUT TX_GAIN_TABLE_MAX = %d\n", r + 1);
    cal_field(base + GEN_CTRL_L, 9, 6, r + 1);
}

void log_idx(uint32_t reg, uint32_t v)
{
    switch (reg) {
    case 0: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_0_L %x", v); break;
    case 1: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_1_L %x", v); break;
    case 2: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_2_L %x", v); break;
    case 3: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_3_L %x", v); break;
    case 4: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_4_L %x", v); break;
    case 5: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_5_L %x", v); break;
    case 6: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_6_L %x", v); break;
    default: PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_IDX_7_L %x", v); break;
    }
}

void mode_regs(uint32_t base, const uint8_t *l)
{
    const uint32_t tgt = l[124] | l[122] << 8 | (uint32_t)l[120] << 16;
    cal_wr(base + GLUT_TARGET, tgt);
    PHYDEV_LOG("TPC_PHYDEVLIB: TPC_GLUT_TARGET_PWR_LEVEL %x", tgt);
    static const uint32_t k_pairs[4] = {4, 2, 0, 6};
    for (uint32_t p = 0; p < 4; p++) {
        const uint8_t *b = l + 126 + 4 * p;
        uint32_t lo = 0, hi = 0;
        for (uint32_t k = 0; k < 4; k++) {
            lo |= (uint32_t)(b[k] & 0xFu) << (8 * k);
            hi |= (uint32_t)(b[k] >> 4) << (8 * k);
        }
        const uint32_t even = k_pairs[p];
        cal_wr(base + GLUT_IDX_FIRST + 8 * even, lo);
        log_idx(even, lo);
        cal_wr(base + GLUT_IDX_FIRST + 8 * (even + 1), hi);
        log_idx(even + 1, hi);
    }
    cal_field(base + GLUT_MODE, 0, 4, 8);
    cal_field(base + GEN_CTRL_L, 9, 6, l[GLUT_LIST_NUM]);
}

void alut_words(uint32_t base, uint32_t t, uint32_t c, const uint8_t *idx, const uint8_t *val)
{
    for (uint32_t j = 0; j < 16; j++)
        cal_wr(base + ALUT_FIRST + t * 0x80u + c * 0x40u + 4 * j,
               val[2 * j] | (idx[2 * j] & 0x1Fu) << 8 | (uint32_t)val[2 * j + 1] << 16 |
                   (uint32_t)(idx[2 * j + 1] & 0x1Fu) << 24);
}

void alut_chains(uint32_t base, const uint8_t *l)
{
    const uint32_t mask = l[ALUT_LIST_CHAINS], t = l[ALUT_LIST_TABLE] == 1 ? 1u : 0u;
    const bool align = g_chip == GLUT_ALUT_ALIGN_CHIP;
    if (align)
        for (uint32_t c = 0; c < 2; c++) {
            if (((mask >> c) & 1u) == 0)
                continue;
            for (uint32_t s = 0; s < 64; s++)
                g_alut_copy[c][s] = l[s];
            for (uint32_t s = 0; s < 32; s++)
                if ((l[s] & 0x10u) != 0)
                    g_switch_hi[c] = s;
        }
    for (uint32_t c = 0; c < 2; c++) {
        PHYDEV_LOG("ALUT - Chain %u\n", c);
        if (((mask >> c) & 1u) != 0)
            alut_words(base, t, c, l, l + 32);
    }
    if (!align || (mask & 2u) == 0)
        return;
    const uint32_t hi0 = g_switch_hi[0], hi1 = g_switch_hi[1];
    PHYDEV_LOG("alut_switch_hi %d, %d", hi0, hi1);
    uint8_t *idx = g_alut_copy[1], *val = g_alut_copy[1] + 32;
    if (hi1 == hi0)
        return;
    const uint32_t from = (hi1 > hi0 ? hi0 : hi1) + 1, to = hi1 > hi0 ? hi1 : hi0;
    const uint32_t src = hi1 > hi0 ? hi1 + 1 : hi1;
    if (src >= 32 || to >= 32)
        return;
    for (uint32_t s = from; s <= to; s++)
        idx[s] = idx[src], val[s] = val[src];
    alut_words(base, t, 1, idx, val);
}

void plut_chains(uint32_t base, const uint8_t *l)
{
    const uint32_t mask = l[PLUT_LIST_CHAINS], type = l[PLUT_LIST_TYPE];
    const uint32_t t = type == 1 ? 1u : 0u, first = (type >> 4) == 3 ? 16u : 0u;
    for (uint32_t c = 0; c < 2; c++) {
        PHYDEV_LOG("PLUT - Chain %u\n", c);
        if (((mask >> c) & 1u) == 0)
            continue;
        for (uint32_t e = 0; e < 16; e++)
            for (uint32_t w = 0; w < 2; w++)
                cal_wr(base + PLUT_FIRST + t * 0x200u + c * 0x100u + 8 * (first + e) + 4 * w,
                       phyRd32(l + 8 * e + 4 * w));
    }
}

int32_t clpc_error(uint32_t base, uint32_t chain)
{
    return chain < 2 ? cal_sext(cal_bits(cal_rd(base + CLPC_ERR0 + chain * DET_CHAIN_STEP), CLPC_ERR_LO, CLPC_ERR_BITS),
                                CLPC_ERR_BITS)
                     : 0;
}

}  // namespace

uint32_t phy_tpc_chip_id(void) { return g_chip; }
void phy_tpc_chip_id_set(uint32_t id) { g_chip = id; }
uint32_t phy_alut_switch_hi(uint32_t chain) { return chain < 2 ? g_switch_hi[chain] : 0u; }

void phy_glut_forget(void)
{
    g_shadow = shadow{};
    g_switch_hi[0] = g_switch_hi[1] = 0;
    for (auto &c : g_alut_copy)
        for (uint8_t &b : c)
            b = 0;
    g_chip = GLUT_ALUT_ALIGN_CHIP;
}

void phyGLUTReadWrite_ravelx(phyInput *in, const uint8_t *l)
{
    if (in == nullptr || l == nullptr)
        return;
    const uint32_t base = phyInBase(in), n = l[GLUT_LIST_NUM];
    glut_chains(base, l);
    PHYDEV_LOG("phyGLUTReadWrite_ravelx: baseAddr[%d] = %x list->numEntires =%d", 0u, base, n);
    if (base == 0 || (l[GLUT_LIST_CHAINS] & 3u) == 0)
        return;
    if (l[GLUT_LIST_MODE] == 0) {
        const uint32_t r = (n == 1 ? 0u : n / 2 - 1) & 0xFFu;
        const auto *rec = reinterpret_cast<const uint8_t *>((uintptr_t)phyRd32(in->bandBdf));
        const uint32_t flag = rec != nullptr ? rec[3452] : 0u;
        const uint32_t mode = rec != nullptr ? (uint32_t)(rec[3454] | rec[3455] << 8) : 0u;
        by_range(base, r, flag, mode);
    } else {
        mode_regs(base, l);
    }
}

void phyTpcLutProgram_ravelx(phyInput *in, uint8_t *l, uint32_t isPlut)
{
    if (in == nullptr || l == nullptr || phyInBase(in) == 0)
        return;
    const uint32_t at = isPlut != 0 ? PLUT_LIST_CHAINS : ALUT_LIST_CHAINS;
    const uint8_t mask = l[at];
    if (isPlut != 0)
        plut_chains(phyInBase(in), l);
    else
        alut_chains(phyInBase(in), l);
    l[at] = mask;
}

void getGlutMinTxPower_ravelx(phyInput *in, uint32_t chain, uint32_t table, uint32_t count, int16_t *minPwr,
                              int16_t *nomPwr, int16_t *maxPwr, uint8_t *gainIdx)
{
    if (in == nullptr || chain > 1)
        return;
    const uint32_t base = phyInBase(in);
    const int32_t e = clpc_error(base, chain);
    const int32_t d = static_cast<int8_t>(cal_bits(cal_rd(base + GAIN_CAL), 0, 8));
    if ((phyCalDbgFlags & (1u << 5)) != 0) {
        PHYDEV_LOG("phyId %d chain %d: got clpcError(in 1/32dB) %d", (uint32_t)in->phyId, chain, e);
        PHYDEV_LOG("phyId %d chain %d: got dacGainCal(in 1/8B) %d", (uint32_t)in->phyId, chain, d);
    }
    const uint32_t maxq = cal_rd(base + 0x290260u), maxq5 = cal_bits(cal_rd(base + 0x290264u), 8, 6);
    const uint32_t minq = cal_rd(base + 0x290268u), minq5 = cal_bits(cal_rd(base + 0x29026cu), 8, 6);
    const int32_t maxBo5 = 120 - 4 * (int32_t)maxq5, maxBo0 = 120 - 4 * (int32_t)cal_bits(maxq, 0, 6);
    const int32_t minBo5 = 120 - 4 * (int32_t)minq5, minBo0 = 120 - 4 * (int32_t)cal_bits(minq, 0, 6);
    PHYDEV_LOG("phyId %d chain %d: got clpcError(in 1/32dB) %d, dacGainCal %d, maxDacBoQAM5 %d, maxDacBoQAM0 %d, "
               "minDacBoQAM5 %d, minDacBoQAM0 %d",
               (uint32_t)in->phyId,
               chain,
               e,
               d,
               maxBo5,
               maxBo0,
               minBo5,
               minBo0);
    const uint32_t slot = k_slot[table <= 2 ? table : 0];
    const uint32_t n = count < GLUT_ENTRIES ? count : GLUT_ENTRIES;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t p = g_shadow.pwr[slot][chain][i];
        const int32_t g = p - d + e / 4;
        const int32_t lo = (g + (maxBo5 > maxBo0 ? maxBo5 : maxBo0)) / 2;
        const int32_t hi = (g + (minBo5 > minBo0 ? minBo5 : minBo0)) / 2;
        if (minPwr != nullptr)
            minPwr[i] = static_cast<int16_t>(lo);
        if (nomPwr != nullptr)
            nomPwr[i] = static_cast<int16_t>(g / 2);
        if (maxPwr != nullptr)
            maxPwr[i] = static_cast<int16_t>(hi);
        if (gainIdx != nullptr)
            gainIdx[i] = g_shadow.gain[slot][chain][i];
        PHYDEV_LOG("ch %d, pwr %d, txGainIdx %d, minTxPwr %d, txPower %d, maxTxPower %d",
                   chain,
                   p,
                   (uint32_t)g_shadow.gain[slot][chain][i],
                   lo,
                   g / 2,
                   hi);
    }
}

uint32_t phyTpcReadPdadc_ravelx(phyInput *in, uint32_t chainMask, uint8_t out[2])
{
    if (in == nullptr || out == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return 0;
    uint32_t n = 0;
    for (uint32_t c = 0; c < 2; c++) {
        if (((chainMask >> c) & 1u) == 0)
            continue;
        out[c] = static_cast<uint8_t>(cal_bits(cal_rd(base + DET_PDADC0 + c * DET_CHAIN_STEP), 0, PDADC_BITS));
        n++;
    }
    return n;
}

uint16_t phyTpcGlutWord_ravelx(phyInput *in, uint32_t chain)
{
    if (in == nullptr || chain >= 2)
        return 0;
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return 0;
    return static_cast<uint16_t>(
        cal_bits(cal_rd(base + CLPC_ERR0 + chain * DET_CHAIN_STEP), CLPC_ERR_LO, CLPC_ERR_BITS));
}

int16_t phyGetGlutEntryPower_ravelx(phyInput *in, uint32_t entry, uint32_t chain)
{
    if (in == nullptr)
        return 0;
    const uint32_t base = phyInBase(in);
    const int32_t e = clpc_error(base, chain);
    const int32_t d = static_cast<int8_t>(cal_bits(cal_rd(base + GAIN_CAL), 0, 8));
    const int32_t p = entry < GLUT_ENTRIES && chain < 2 ? g_shadow.pwr[0][chain][entry] : 255;
    PHYDEV_LOG("phyId %d chain %d: got dacGainCal(in 1/8B) %d clpc error(1/8) =%d power=%d",
               (uint32_t)in->phyId,
               chain,
               d,
               e,
               p);
    return static_cast<int16_t>(e / 4 - d + p);
}

void phyGetGlutTxPowerTable_ravelx(phyInput *in, uint32_t chainMask, uint32_t total, uint32_t perChain,
                                   const uint8_t *out)
{
    if (in == nullptr || out == nullptr)
        return;
    uint8_t *gain = (uint8_t *)(uintptr_t)phyRd32(out);
    int16_t *nom = (int16_t *)(uintptr_t)phyRd32(out + 4);
    int16_t *mn = (int16_t *)(uintptr_t)phyRd32(out + 8);
    int16_t *mx = (int16_t *)(uintptr_t)phyRd32(out + 12);
    for (uint32_t i = 0; i < total; i++) {
        if (gain != nullptr)
            gain[i] = 0;
        if (nom != nullptr)
            nom[i] = 0;
        if (mn != nullptr)
            mn[i] = 0;
        if (mx != nullptr)
            mx[i] = 0;
    }
    if (phyInBase(in) == 0)
        return;
    uint32_t at = 0;
    for (uint32_t c = 0; c < 2; c++) {
        if (((chainMask >> c) & 1u) == 0)
            continue;
        if (at + perChain > total)
            continue;
        getGlutMinTxPower_ravelx(in,
                                 c,
                                 reinterpret_cast<const uint8_t *>(in)[22],
                                 perChain,
                                 mn != nullptr ? mn + at : nullptr,
                                 nom != nullptr ? nom + at : nullptr,
                                 mx != nullptr ? mx + at : nullptr,
                                 gain != nullptr ? gain + at : nullptr);
        at += perChain;
    }
}
