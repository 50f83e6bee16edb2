/*
 * RFA INI loading with the process-corner trims from OTP, the RF front-end
 * operations (set channel, receive chain switch, forced gain, eFuse) and the
 * RFA utilities the stages share.
 *
 * The INI rows are the chip's data: each stage picks a row of a constant
 * row set, copies it into a one-row work table and commits it in the
 * indexed form.  The OTP words come from the eFuse window; the temperature
 * of the post stage is the transceiver's reading.
 */
#include "phy/phyhds_rfa.h"

#include <cstring>

#include "chips/int/phy.h"
#include "chips/int/rfa.h"
#include "core/chipinfo/chipinfo.h"
#include "hw/hwio.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phycal.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_log.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/platform_reg_base.h"

namespace {

constexpr uint32_t HW_VERSION_UNREAD = 255u;
constexpr uint32_t AMP_CFG_OFFSET = 678u;
constexpr uint32_t PSM_2G_OFFSET = 3452u;
constexpr uint32_t FEM_W1_OFFSET = 7736u;
constexpr uint32_t FEM_W2_OFFSET = 7740u;
constexpr uint32_t CHAIN_STEP = 0x8000u;
constexpr uint32_t CHAIN_BLOCK = 0x2E0000u;
constexpr uint32_t RFA_CTRL = 0x2D4008u;
constexpr uint32_t RFA_READY = 0x2D4828u;
constexpr uint32_t RFA_READY_BIT = 1u << 3;
constexpr uint32_t RFA_READY_POLLS = 9999u;
constexpr uint32_t LDO_REG = 0x2D44DCu;
constexpr uint32_t SYNTH_WORD = 0x2D4180u;
constexpr uint32_t SYNTH_LOCK = 0x2D6024u;
constexpr uint32_t SYNTH_LOCK_READS = 10000u;
constexpr uint32_t EFUSE_PROG = EFUSE_PROG_REG;
constexpr uint32_t EFUSE_PROG2 = EFUSE_PROG2_REG;
constexpr uint32_t EFUSE_TIMING = EFUSE_TIMING_REG;
constexpr uint32_t EFUSE_CLK_EN = EFUSE_CLK_EN_REG;
constexpr uint32_t EFUSE_CLK_SEL = EFUSE_CLK_SEL_REG;
constexpr uint32_t PIN_WORDS = RFA_PIN_CFG_BASE;
constexpr uint32_t PIN_STEP = RFA_PIN_CFG_STEP;
constexpr uint32_t PIN_CFG = 0xD1u;

uint32_t g_hw_version = HW_VERSION_UNREAD;
bool g_ready_done = false;
bool g_rx_ini_replaced = false;
uint8_t g_rx_ini[PHY_RX_INI_BYTES];

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void set_bits(uint32_t a, uint32_t m) { wr(a, rd(a) | m); }
inline void clr_bits(uint32_t a, uint32_t m) { wr(a, rd(a) & ~m); }
inline uint32_t mask_of(uint32_t lo, uint32_t width)
{
    return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lo;
}
inline void field(uint32_t a, uint32_t lo, uint32_t width, uint32_t v)
{
    const uint32_t m = mask_of(lo, width);
    wr(a, (rd(a) & ~m) | ((v << lo) & m));
}
inline uint32_t bits(uint32_t v, uint32_t lo, uint32_t width) { return (v & mask_of(lo, width)) >> lo; }

const uint8_t *board(const phyInput *in) { return (const uint8_t *)(uintptr_t)phyRd32(in->bdfImage); }
const uint8_t *band_rec(const phyInput *in) { return (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf); }
uint32_t amp_cfg(const phyInput *in)
{
    const uint8_t *b = board(in);
    return b != nullptr ? b[AMP_CFG_OFFSET] : 0u;
}
uint32_t band_word(const phyInput *in, uint32_t off)
{
    const uint8_t *b = band_rec(in);
    return b != nullptr ? phyRd32(b + off) : 0u;
}
uint32_t band_byte(const phyInput *in, uint32_t off)
{
    const uint8_t *b = band_rec(in);
    return b != nullptr ? b[off] : 0u;
}
void chain_map(const phyInput *in, uint32_t p[2])
{
    p[0] = cal_chain_map(in->phyId, 0);
    p[1] = cal_chain_map(in->phyId, 1);
}
/* The eFuse window and the pin words are the integrated chip's own, at
 * their absolute addresses beside its PHY window; a PHY reached through
 * another window, or by the attached radio's image, has them elsewhere,
 * and its OTP words read as 0 here. */
bool own_blocks(const phyInput *in) { return phyInBase(in) == PHY0_BASE && !target_reg_base_is_attached(); }
uint32_t otp(const phyInput *in, uint32_t off) { return own_blocks(in) ? rd(PHY_EFUSE_BASE + off) : 0u; }

/* ---- the RFA INI row sets ---------------------------------------------------------- */

/* The row sets' entries: register index, then one value per column.  The
 * values are the chip's data; each names its set, row, column and entry. */
constexpr uint32_t SET_COMMON_A = 1, SET_COMMON_B = 2, SET_MODAL_X = 3, SET_MODAL_Y = 4, SET_IDPD = 5;
constexpr uint32_t MAX_ROWS = 6;

struct row_set {
    uint32_t id;
    uint32_t rows;
    uint32_t count[MAX_ROWS];
    uint32_t cols[MAX_ROWS]; /* value columns */
    uint32_t index_base;     /* register index of row 0; rows 0x100 indexes apart */
};
constexpr row_set kSets[] = {
    {SET_COMMON_A, 3, {262, 136, 136}, {3, 3, 3}, 0x0100u},
    {SET_COMMON_B, 2, {262, 136}, {3, 3}, 0x0100u},
    {SET_MODAL_X, 6, {38, 38, 50, 54, 58, 61}, {9, 9, 2, 2, 2, 2}, 0x1000u},
    {SET_MODAL_Y, 6, {38, 38, 52, 56, 60, 61}, {9, 9, 2, 2, 2, 2}, 0x1000u},
    {SET_IDPD, 1, {24}, {2}, 0x2000u},
};

struct built_row {
    uint32_t *ents = nullptr;
    uint32_t count = 0;
    uint32_t cols = 0;
};

/* The generated INI rows' values carry their set, row, column and entry
 * under this tag, so that a test reads back which entry was committed. */
constexpr uint32_t k_row_value_tag = 0xAu << 28;

uint32_t row_value(uint32_t set, uint32_t row, uint32_t col, uint32_t i)
{
    return k_row_value_tag | (set << 20) | (row << 16) | (col << 12) | i;
}

const built_row &row_of(uint32_t set, uint32_t row)
{
    static built_row rows[sizeof(kSets) / sizeof(kSets[0])][MAX_ROWS];
    static bool built = false;
    if (!built) {
        for (uint32_t s = 0; s < sizeof(kSets) / sizeof(kSets[0]); s++)
            for (uint32_t r = 0; r < kSets[s].rows; r++) {
                built_row &b = rows[s][r];
                b.count = kSets[s].count[r];
                b.cols = kSets[s].cols[r] + 1u;
                b.ents = new uint32_t[b.count * b.cols];
                for (uint32_t i = 0; i < b.count; i++) {
                    b.ents[i * b.cols] = kSets[s].index_base + r * 0x100u + i;
                    for (uint32_t c = 1; c < b.cols; c++)
                        b.ents[i * b.cols + c] = row_value(kSets[s].id, r, c - 1u, i);
                }
            }
        built = true;
    }
    return rows[set - 1u][row < kSets[set - 1u].rows ? row : 0u];
}

/* Copies the row into the one-row work table and commits it. */
void commit_row(const phyInput *in, uint32_t set, uint32_t row, uint32_t col)
{
    const built_row &b = row_of(set, row);
    phyIniRow work[2] = {};
    work[0].data = (uint32_t)(uintptr_t)b.ents;
    work[0].values = 0;
    work[0].count = b.count;
    work[0].cols = (uint8_t)b.cols;
    phyIniAgCommitTable(in, work, col, 0, 0, 1, PHY_INI_INDEX_BASE_RFA);
}

/* The common row: the set by mode and amplifier, the row by mode and the
 * 2.4 GHz power-save mode. */
void common_row(uint32_t mode, uint32_t psm, uint32_t amp, uint32_t *set, uint32_t *row)
{
    const bool first = (mode == 0 && (amp & 1u)) || (mode == 1 && (amp & 2u));
    *set = first ? SET_COMMON_A : SET_COMMON_B;
    if (mode == 0)
        *row = 0;
    else if (psm != 0 && (amp & 2u))
        *row = psm + 1u < 2u ? psm + 1u : 2u;
    else
        *row = 1;
}

uint32_t common_col(const phyInput *in) { return in->bwCode <= 1 ? in->bwCode : 0u; }

void rfa_ctrl_low_nibble(uint32_t base) { wr(base + RFA_CTRL, (rd(base + RFA_CTRL) & 0xFFF0u) | 15u); }

/* ---- post stage pieces -------------------------------------------------------------- */

/* The post stage's helpers print their messages as the stage's own. */
#define POST_LOG(fmt, ...) PHYDEV_LOG_AS("phyLoadRfaIniPost_ravelx", fmt __VA_OPT__(, ) __VA_ARGS__)

enum ldo_field { LDO09, LDO13_S, LDO13_48M, LDO13_96M };
constexpr uint32_t kLdoShift[4] = {28, 16, 24, 20};

void ldo_write(uint32_t base, ldo_field f, uint32_t v)
{
    const uint32_t a = base + LDO_REG;
    wr(a, (rd(a) & ~(0xFu << kLdoShift[f]) & ~0xFu) | ((v & 0xFu) << kLdoShift[f]));
}
void ldo_write4(uint32_t base, uint32_t v09, uint32_t vs, uint32_t v48, uint32_t v96)
{
    ldo_write(base, LDO09, v09);
    ldo_write(base, LDO13_S, vs);
    ldo_write(base, LDO13_48M, v48);
    ldo_write(base, LDO13_96M, v96);
}

struct trims {
    uint32_t t09, tS, t48, t96;
    /* t - k, written 0 unless t48 exceeds k. */
    uint32_t less(uint32_t t, uint32_t k) const { return t48 > k ? (t - k) & 0xFu : 0u; }
};
inline uint32_t above_or_zero(uint32_t t, uint32_t k) { return t > k ? t - k : 0u; }

void msipIniOverrides(uint32_t base)
{
    set_bits(base + 0x8B01B4u, 1u << 13);
    set_bits(base + 0x8B11B4u, 1u << 13);
    PHYDEV_LOG(" Apply 1.1 MSIP ECO fix done");
    const uint32_t blocks[2] = {base + 0x8B0180u, base + 0x8B1180u};
    for (uint32_t b : blocks) {
        set_bits(b + 0x0Cu, mask_of(11, 2) | mask_of(3, 3));
        set_bits(b + 0x00u, 1u << 23);
        field(b + 0x00u, 20, 2, 1u);
        set_bits(b + 0x00u, mask_of(28, 2));
        set_bits(b + 0x10u, (1u << 1) | (1u << 2));
        field(b + 0x10u, 9, 3, 1u);
        set_bits(b + 0x14u, 1u << 2);
        set_bits(b + 0x18u, 1u << 2);
    }
    cmnos_delay_us(1000);
    for (uint32_t b : blocks) {
        field(b + 0x0Cu, 11, 2, 2u);
        field(b + 0x00u, 28, 2, 2u);
    }
    busy_wait_us(10);
    for (uint32_t b : blocks) {
        clr_bits(b + 0x0Cu, mask_of(11, 2) | mask_of(3, 3));
        clr_bits(b + 0x00u, (1u << 23) | mask_of(20, 2) | mask_of(28, 2));
        clr_bits(b + 0x10u, (1u << 1) | (1u << 2) | mask_of(9, 3));
        clr_bits(b + 0x14u, 1u << 2);
        clr_bits(b + 0x18u, 1u << 2);
    }
    PHYDEV_LOG(" 1.1 MSIP DAC CAL Done");
}

/* Receive bias offsets of the chains in the mask (external LNA). */
void rx_bias_offsets(const phyInput *in, uint32_t base, const uint32_t p[2])
{
    const uint32_t w = band_word(in, FEM_W2_OFFSET);
    const uint32_t s = bits(w, 16, 4);
    if (w & (1u << 19))
        POST_LOG("XFEM= %d, QXM_SEL = %d\n", 1, s);
    if (w & (1u << 16))
        POST_LOG("XFEM= %d, KCT_SEL = %d\n", 1, s);
    int32_t bias[2] = {0, 0};
    for (uint32_t c = 0; c < 2; c++) {
        if (!(in->rxChMask & (1u << c)))
            continue;
        const int32_t bypass = (int8_t)band_byte(in, 326 + c);
        const int32_t xlna = (int8_t)band_byte(in, 330 + c);
        bias[c] = (int8_t)band_byte(in, 332 + c);
        POST_LOG("Chain %d HwRssiByPassXlnaOffset2G[chain]=%d ", c, xlna);
        if (bias[0] >= 0)
            POST_LOG("Chain0 bias offset =0x%x , bandModalFuture[0]=%d", c, bias[0]);
        else
            POST_LOG("Chain0 bias offset=0x%x , bandModalFuture[0]=%d", c, bias[0]);
        if (bias[1] >= 0)
            POST_LOG("Chain1 bias offset =0x%x , bandModalFuture[1]=%d", c, bias[1]);
        else
            POST_LOG("Chain 1 sigh bit chain=%x , bandModalFuture[1]=%d", c, bias[1]);
        const uint32_t a = base + 0x2E10B0u + p[c] * CHAIN_STEP;
        const int32_t g = (int32_t)bits(rd(a), 19, 5);
        const int32_t o = xlna != 0 ? xlna : bypass;
        int32_t n = g + o;
        if (n < 1 || n > 14) {
            if (c == 0)
                POST_LOG("RXFE_GM4_BIAS_4_OFFSET[0] ori = %d", n);
            else
                POST_LOG("RXFE_GM4_BIAS_4_OFFSET[1] ori = %d", n);
            n = n < 0 ? 0 : (n > 15 ? 15 : n);
            if (c == 0)
                POST_LOG("RXFE_GM4_BIAS_4_OFFSET[0] new = %d", n);
            else
                POST_LOG("RXFE_GM4_BIAS_4_OFFSET[1] new = %d", n);
        }
        field(a, 19, 5, (uint32_t)n);
        if (c == 0)
            POST_LOG("\n KCT XFEM chain = %d, RXFE_GM4_BIAS_4[0] =%d , BiasOffset[0]=%d BiasOffsetBypass[0]=%d "
                     "RXFE_GM4_BIAS_4_OFFSET[0]= %d",
                     c,
                     g,
                     bias[c],
                     bypass,
                     n);
        else
            POST_LOG("\n KCT XFEM chain = %d, RXFE_GM4_BIAS_4[1] =%d , BiasOffset[1]=%d BiasOffsetBypass[1]=%d "
                     "RXFE_GM4_BIAS_4_OFFSET[1]= %d",
                     c,
                     g,
                     bias[c],
                     bypass,
                     n);
        uint32_t gm = 0;
        bool sel = true;
        if (s == 0)
            gm = (uint32_t)n;
        else if (s == 8)
            gm = c == 0 ? 4u : 3u;
        else if (s == 1)
            gm = c == 0 ? 7u : 5u;
        else
            sel = false;
        if (sel)
            wr(a, ((rd(a) & mask_of(15, 11)) & ~mask_of(19, 5)) | (1u << 28) | (gm << 19));
    }
}

/* The process class's LDO references (internal LNA). */
void process_class(const phyInput *in, uint32_t base, uint32_t iddq, uint32_t ma, uint32_t pm, const trims &t,
                   int32_t temp)
{
    const uint32_t x = iddq * 150u;
    const uint32_t f = phyInFreq1(in);
    bool ff_or_fast = false;
    if (iddq == 0) {
        POST_LOG("!!! IDDQ_CX_ON = %d for old chip w/o IDDQs' OTP\n", 0);
        clr_bits(base + 0x2D4490u, 1u << 3);
        set_bits(base + 0x2D4490u, 1u << 8);
        ldo_write(base, LDO09, t.t09);
        ldo_write(base, LDO13_48M, t.t48);
        return;
    }
    if (x >= 18000u) {
        ff_or_fast = true;
        POST_LOG("!!! IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", iddq);
        POST_LOG("!!! IDDQ_CX_CURRENT_MA = %d IDDQ_CX_CURRENT_MA >= 180mA \n", ma);
        if (pm >= 127u) {
            POST_LOG("!!! PROCESS MONITOR NMOS_SVT_PM_CODE rfaconfig: Chip identify FF NMOS_SVT_PM_CODE = %d \n", pm);
            const uint32_t v09 = t.t09 > 1 ? t.t09 : 0u;
            const uint32_t vs = t.less(t.tS, 5), v48 = t.less(t.t48, 5), v96 = t.less(t.t96, 5);
            POST_LOG("!!! LDO09_XO_VREF_SHIFT_FF = %d ,LDO13_XO_VREF_S_SHIFT_FF\n", v09, vs);
            POST_LOG("!!! LDO13_XO_VREF_48M_SHIFT_FF = %d ,LDO13_XO_VREF_96M_SHIFT_FF\n", v48, v96);
            ldo_write4(base, v09, vs, v48, v96);
            if (temp > 60) {
                POST_LOG("FF high temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
                const uint32_t h = t.t48 < 14 ? 13u : 0u;
                ldo_write4(base, t.t09 > 1 ? 4u : 0u, h, h, h);
            }
        } else {
            POST_LOG("IDDQ_CX_CURRENT_MA = %d IDDQ_CX_CURRENT_MA >= 180mA \n", ma);
            POST_LOG("PROCESS MONITOR NMOS_SVT_PM_CODE < 127 rfaconfig: Chip identify FAST TT NMOS_SVT_PM_CODE = %d \n",
                     pm);
            ldo_write4(base, t.t09 - 1u, t.less(t.tS, 2), t.less(t.t48, 2), t.less(t.t96, 2));
            if (temp > 60) {
                POST_LOG("TT high temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
                ldo_write4(base, t.t09 > 1 ? t.t09 - 1u : 0u, t.less(t.tS, 4), t.less(t.t48, 4), t.less(t.t96, 4));
            }
        }
    } else if (x >= 6000u) {
        POST_LOG("IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", iddq);
        POST_LOG("IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify TT \n", ma);
        POST_LOG("TT normal temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
        if (x >= 11600u) {
            POST_LOG("IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify higher IDDQ TT \n", ma);
            ldo_write4(base, t.t09 - 1u, t.less(t.tS, 2), t.less(t.t48, 2), t.less(t.t96, 2));
            if (temp > 60) {
                POST_LOG("TT high temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
                ldo_write4(base, t.t09 > 1 ? t.t09 - 1u : 0u, t.less(t.tS, 4), t.less(t.t48, 4), t.less(t.t96, 4));
            }
        } else if (x >= 9600u) {
            POST_LOG("!!! IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify Slow TT \n", ma);
            ldo_write4(base, t.t09, t.tS, t.t48, t.t96);
        } else {
            const uint32_t v09 = t.t09 + 2u < 15u ? t.t09 + 2u : 15u;
            const uint32_t vs = t.tS > 6 ? t.tS - 3u : 3u, v48 = t.t48 > 6 ? t.t48 - 3u : 3u;
            const uint32_t v96 = t.t96 > 6 ? t.t96 - 3u : 3u;
            POST_LOG("LDO09_XO_VREF_Slow_TT = %d LDO13_XO_VREF_S_Slow_TT = %d !!", v09, vs);
            POST_LOG("LDO13_XO_VREF_48M_Slow_TT = %d LDO13_XO_VREF_96M_Slow_TT = %d !!", v48, v96);
            POST_LOG("!!! IDDQ_CX_CURRENT_MA = %d rfaconfig: Chip identify Slow TT \n", ma);
            ldo_write4(base, t.t09, t.tS, t.t48, t.t96);
            POST_LOG("LDO09_XO_VREF_Slow_TT = %d LDO13_XO_VREF_S_Slow_TT = %d !!", v09, vs);
            POST_LOG("LDO13_XO_VREF_48M_Slow_TT = %d LDO13_XO_VREF_96M_Slow_TT = %d !!", v48, v96);
            ldo_write4(base, v09, vs, v48, v96);
        }
    } else {
        POST_LOG("IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", iddq);
        POST_LOG("IDDQ_CX_CURRENT_MA = %d IDDQ_CX_CURRENT_MA < 100mA rfaconfig: Chip identify SS \n", ma);
        POST_LOG("\n !!! SS normal temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
        uint32_t vs = t.less(t.tS, 2), v48 = t.less(t.t48, 2), v96 = t.less(t.t96, 2);
        if (x < 3100u) {
            vs = (vs + 14u) & 0xFu;
            v48 = (v48 + 14u) & 0xFu;
            v96 = (v96 + 14u) & 0xFu;
        }
        ldo_write4(base, t.t09 - 1u, vs, v48, v96);
        if (temp > 60) {
            POST_LOG("SS high temperature %d IDDQ_CX_ON = %d with IDDQs' OTP bias value  !!!\n", temp, iddq);
            ldo_write4(base, t.t09 - 1u, t.t09 > 1 ? t.less(t.tS, 4) : 0u, t.less(t.t48, 4), t.less(t.t96, 4));
        }
    }
    if (ff_or_fast && in->bwCode == 0 && x >= 24000u && (f == 2442 || f == 2447 || f == 2452)) {
        POST_LOG("BW20 spur channel IDDQ_CX_CURRENT_MA = %d ", ma);
        ldo_write4(
            base, above_or_zero(t.t09, 3), above_or_zero(t.tS, 6), above_or_zero(t.t48, 6), above_or_zero(t.t96, 6));
        if (temp < 60 && (f == 2447 || f == 2452)) {
            POST_LOG("Temperature_Reading = %d ", temp);
            const uint32_t v = above_or_zero(t.tS, 6);
            ldo_write4(base, 0, v, v, v);
        }
    }
}

/* The transceiver's temperature of the PHY (its signed 16-bit entry of
 * chain 0, so that a reading below zero stays one); false without a PHY
 * context. */
bool current_temp(const phyInput *in, int32_t *temp)
{
    phyrf_phy_ctx *ctx = phyrf_GetPhyCtx(in->phyId);
    if (ctx == nullptr)
        return false;
    uint32_t t[2] = {0, 0};
    (void)phyrf_bdf_ReadTrxArray(ctx, t, 2);
    *temp = (int16_t)(uint16_t)t[0];
    return true;
}

/* The fields of the OTP trim words beyond the SSS ones: {word, first bit,
 * width, register, first bit}. */
struct otp_field {
    uint32_t word, lo, width, reg, dlo;
};
constexpr otp_field kOtpFields[] = {
    {0x680u, 0, 8, 0x2D448Cu, 0},
    {0x670u, 0, 4, 0x2D448Cu, 12},
    {0x670u, 4, 4, 0x2D4490u, 24},
    {0x6DCu, 0, 8, 0x2D61C0u, 0},
    {0x6DCu, 8, 5, 0x2E004Cu, 0},
    {0x6DCu, 16, 5, 0x2E0050u, 0},
    {0x6E0u, 0, 5, 0x2E0054u, 0},
    {0x6E0u, 8, 5, 0x2E0058u, 0},
    {0x6E0u, 16, 5, 0x2E005Cu, 0},
    {0x690u, 0, 6, 0x2E0A38u, 0},
    {0x690u, 8, 6, 0x2E8A38u, 0},
    {0x690u, 16, 4, 0x2D44D8u, 16},
    {0x688u, 0, 4, 0x2E14A8u, 0},
    {0x688u, 4, 4, 0x2E94A8u, 0},
    {0x688u, 8, 8, 0x2E21C4u, 0},
    {0x6C8u, 0, 8, 0x2EA09Cu, 0},
    {0x6C8u, 8, 8, 0x2EA0D8u, 0},
    {0x6C8u, 16, 8, 0x2EB048u, 0},
};

void otp_trims(const phyInput *in, uint32_t base, bool *ctx_missing)
{
    static const uint32_t kWords[] = {0x67Cu, 0x680u, 0x670u, 0x6DCu, 0x6E0u, 0x690u, 0x688u, 0x6C8u};
    uint32_t w[8];
    for (uint32_t i = 0; i < 8; i++)
        w[i] = otp(in, kWords[i]);
    POST_LOG("OTP SW fetch reg67c :0x%x", w[0]);
    POST_LOG("OTP SW fetch reg680 :0x%x", w[1]);
    POST_LOG("OTP SW fetch reg670 :0x%x", w[2]);
    POST_LOG("OTP SW fetch reg6dc :0x%x", w[3]);
    POST_LOG("OTP SW fetch reg6e0 :0x%x", w[4]);
    POST_LOG("OTP SW fetch reg690 :0x%x", w[5]);
    POST_LOG("OTP SW fetch reg688 :0x%x", w[6]);
    POST_LOG("OTP SW fetch reg6c8 :0x%x", w[7]);
    field(base + 0x2D44D4u, 12, 8, bits(w[0], 0, 8));
    field(base + 0x2D44C4u, 0, 8, bits(w[1], 8, 8));
    int32_t temp = 0;
    if (!current_temp(in, &temp)) {
        *ctx_missing = true;
        return;
    }
    const uint32_t sss = base + 0x2D44D4u, sss2 = base + 0x2D44D8u;
    if (temp <= 9) {
        POST_LOG("Low temperature, apply SSS WAR");
        wr(sss, (rd(sss) & ~(mask_of(8, 4) | mask_of(4, 4) | 0xFu)) | (15u << 8) | (15u << 4));
        set_bits(sss2, mask_of(28, 4));
    } else {
        POST_LOG("Room temperature, do not apply SSS WAR");
        wr(sss, (rd(sss) & ~(mask_of(8, 4) | mask_of(4, 4))) | (bits(w[0], 20, 4) << 8) | (bits(w[0], 16, 4) << 4));
        wr(sss2,
           (rd(sss2) & ~(mask_of(28, 4) | mask_of(24, 4))) | (bits(w[0], 12, 4) << 28) | (bits(w[0], 8, 4) << 24));
    }
    for (const otp_field &f : kOtpFields) {
        const uint32_t v = bits(otp(in, f.word), f.lo, f.width);
        const uint32_t a = base + f.reg;
        uint32_t nv = (rd(a) & ~mask_of(f.dlo, f.width)) | (v << f.dlo);
        if (f.reg == 0x2D4490u)
            nv &= ~(1u << 3);
        wr(a, nv);
    }
    set_bits(base + 0x2D448Cu, (1u << 9) | (1u << 10));
    wr(base + 0x2D4490u, (rd(base + 0x2D4490u) | (1u << 12) | (1u << 13) | mask_of(16, 6)) & ~(1u << 3));
}

bool otp_trims_apply(uint32_t rev, uint32_t ver)
{
    const uint32_t lo = ver & 0xFFu;
    if (rev == PHY_SOC_REV_10)
        return lo == 0x80u || lo == 0xA0u || lo == 0x60u;
    if (rev == PHY_SOC_REV_11)
        return lo != 0;
    return false;
}

}  // namespace

/* ---- chip revision and utilities ------------------------------------------------------ */

uint32_t phyGetSocHwVersion_ravelx(void)
{
    int32_t raw = -1;
    if (g_hw_version == HW_VERSION_UNREAD) {
        raw = (int32_t)chipinfo_get();
        g_hw_version = (uint32_t)raw & 0xFFFFu;
    }
    PHYDEV_LOG("CHIP_INFO: TCSR_SOC_HW_VERSION = 0x%x keld_chipID = 0x%x", raw, g_hw_version);
    return g_hw_version;
}

void phyRfaChainCtrl_ravelx(uint32_t phyBase, uint32_t kind, uint32_t value, const uint32_t p[2])
{
    if (phyBase != 0)
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t blk = phyBase + CHAIN_BLOCK + p[i] * CHAIN_STEP;
            const uint32_t v = value & 1u;
            switch (kind) {
            case 0: wr(blk + 0x04u, v); break;
            case 1: wr(blk + 0x88u, (rd(blk + 0x88u) & (1u << 14)) | (v << 15)); break;
            case 2: wr(blk + 0x10u, (rd(blk + 0x10u) & 0x3u) | (v << 2)); break;
            case 3: wr(blk + 0x30u, (rd(blk + 0x30u) & (0xFF000000u | 1u)) | (v << 1)); break;
            default: break;
            }
        }
    if (kind == 0 && value != 0)
        busy_wait_us(150);
}

void phyRfaWriteRegPair_ravelx(phyInput *in, const uint8_t *rec)
{
    const uint32_t base = in != nullptr ? phyInBase(in) : 0u;
    if (base == 0 || rec == nullptr)
        return;
    const uint32_t lo = phyRd32(rec);
    const uint32_t hi = phyRd16(rec + 8) | (phyRd16(rec + 10) << 16);
    wr(base + 0x2D4244u, lo);
    wr(base + 0x2D424Cu, lo);
    wr(base + 0x2D4248u, hi);
    wr(base + 0x2D4250u, hi);
}

void phyRfaWaitReadyOnce_ravelx(phyInput *in)
{
    const uint32_t base = in != nullptr ? phyInBase(in) : 0u;
    if (g_ready_done || base == 0)
        return;
    for (uint32_t i = 0; i < RFA_READY_POLLS; i++)
        if (rd(base + RFA_READY) & RFA_READY_BIT)
            break;
    g_ready_done = true;
}

uint32_t phySynthFracCalc_ravelx(const uint8_t *rec, uint32_t *frac, uint32_t *integer)
{
    if (rec == nullptr)
        return 0;
    if (phyGetSocHwVersion_ravelx() == PHY_SOC_REV_11 && rec[3] != 2)
        return 0;
    const double x = 2.0 * (double)phyRd16(rec + 6) / 96.0;
    const uint32_t i = (uint32_t)x;
    if (integer != nullptr)
        *integer = i;
    if (frac != nullptr)
        *frac = (uint32_t)((x - (double)i) * 8388608.0);
    return 1;
}

/* ---- the stages ------------------------------------------------------------------------ */

void phyRfaIniPrepare_ravelx(phyInput *in)
{
    const uint32_t amp = amp_cfg(in);
    if ((amp & 2u) || (band_word(in, FEM_W1_OFFSET) & 0x80000000u))
        in->rfaColOffset = (uint8_t)(band_byte(in, 4404u + 300u * in->phyId) & 1u);
    else
        in->rfaColOffset = 0;
    uint32_t p[2];
    chain_map(in, p);
    phyRfaChainCtrl_ravelx(phyInBase(in), 1, 0, p);
}

void phyLoadRfaIniOneTime_ravelx(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t amp = amp_cfg(in);
    for (uint32_t a : {base + 0x2E0030u, base + 0x2E8030u}) {
        if (amp > 3)
            continue;
        uint32_t v = rd(a) & ~mask_of(2, 22) & ~mask_of(29, 3);
        if (amp <= 1)
            v |= 1u << 31;
        if (amp == 0 || amp == 2)
            v |= 1u << 30;
        if (amp <= 2)
            v |= 1u << 29;
        wr(a, v);
    }
    if ((amp & 3u) != 3u && own_blocks(in)) {
        wr(PIN_WORDS, PIN_CFG);
        wr(PIN_WORDS + PIN_STEP, PIN_CFG);
        const uint32_t w1 = band_word(in, FEM_W1_OFFSET), w2 = band_word(in, FEM_W2_OFFSET);
        if (bits(w1 | (w1 >> 12) | (w2 >> 8), 2, 2) != 0) {
            for (uint32_t i = 2; i < 8; i++)
                wr(PIN_WORDS + i * PIN_STEP, PIN_CFG);
        } else {
            wr(PIN_WORDS + 4 * PIN_STEP, PIN_CFG);
            wr(PIN_WORDS + 5 * PIN_STEP, PIN_CFG);
        }
        uint8_t rec[16];
        phyWr32(rec, w1);
        phyWr32(rec + 4, w1);
        phyWr32(rec + 8, w2);
        phyWr32(rec + 12, w2);
        phyRfaWriteRegPair_ravelx(in, rec);
    }
    if (phyGetSocHwVersion_ravelx() == PHY_SOC_REV_11) {
        const uint32_t a = base + 0x2EA0D0u;
        wr(a, (rd(a) & (mask_of(0, 9) | (1u << 10) | (1u << 11))) | (1u << 24));
        PHYDEV_LOG(" Apply 1.1 TPC ECO fix done");
    }
}

bool phyRxIniRecordValid(const uint8_t *rec, size_t len)
{
    return rec != nullptr && len >= PHY_RX_INI_HEADER + PHY_RX_INI_BYTES && phyRd16(rec) == PHY_RX_INI_VERSION &&
           phyRd16(rec + 2) == 1u;
}

const uint8_t *phyRxIniTable(void) { return g_rx_ini; }

void phyReplaceRxIni(phyInput *in)
{
    const uint8_t *rec = (const uint8_t *)(uintptr_t)phyRd32(in->rxIni);
    if (rec == nullptr)
        return;
    PHYDEV_LOG("rxINI %p, ver %d bandSupported %d rxIniTblPtr[0] = %lu \n",
               (uint32_t)(uintptr_t)rec,
               phyRd16(rec),
               phyRd16(rec + 2),
               phyRd32(rec + PHY_RX_INI_HEADER));
    /* The record carries no length: one of this version is the header and
     * the whole table. */
    if (g_rx_ini_replaced || !phyRxIniRecordValid(rec, PHY_RX_INI_HEADER + PHY_RX_INI_BYTES))
        return;
    memcpy(g_rx_ini, rec + PHY_RX_INI_HEADER, PHY_RX_INI_BYTES);
    g_rx_ini_replaced = true;
}

void phyLoadRfaIniCommon_ravelx(phyInput *in)
{
    uint8_t saved_base[4], saved_ext[4];
    memcpy(saved_base, in->phyBase, 4);
    memcpy(saved_ext, in->phyBaseExt, 4);
    const uint32_t base = phyInBase(in);
    rfa_ctrl_low_nibble(base);
    phyWr32(in->phyBaseExt, 0);
    phyReplaceRxIni(in);
    const uint32_t psm = band_byte(in, PSM_2G_OFFSET);
    PHYDEV_LOG("phyLoadRfaIniCommon_ravelx powerSaveMode2G is %d", psm);
    uint32_t set, row;
    common_row(1, psm, amp_cfg(in), &set, &row);
    commit_row(in, set, row, common_col(in));
    memcpy(in->phyBase, saved_base, 4);
    memcpy(in->phyBaseExt, saved_ext, 4);
}

void phyLoadRfaIniModal_ravelx(phyInput *in)
{
    uint8_t saved_base[4], saved_ext[4];
    memcpy(saved_base, in->phyBase, 4);
    memcpy(saved_ext, in->phyBaseExt, 4);
    const uint32_t base = phyInBase(in);
    const uint32_t amp = amp_cfg(in);
    phyRfaWaitReadyOnce_ravelx(in);
    rfa_ctrl_low_nibble(base);
    phyWr32(in->phyBaseExt, 0);
    uint32_t set, row;
    common_row(0, 0, amp, &set, &row);
    const uint32_t col = common_col(in);
    commit_row(in, set, row, col);
    const bool idpd = amp == 2;
    if (idpd) {
        commit_row(in, SET_IDPD, 0, col);
        PHYDEV_LOG("phyLoadRfaIniModal_ravelx Override iDPD rx gain table for iPAxLNA");
    }
    const uint32_t modal = (amp & 3u) == 3u ? SET_MODAL_X : SET_MODAL_Y;
    const uint32_t rev = phyGetSocHwVersion_ravelx();
    const uint32_t mode_col = in->phy_mode == 2 ? 1u : (in->phy_mode == 1 ? 3u : 5u);
    const uint32_t vcol = mode_col - in->rfaColOffset + 2u * phyBwCodeToIdx(in->bwCode);
    uint32_t p[2];
    chain_map(in, p);
    for (uint32_t i = 0; i < 2; i++) {
        commit_row(in, modal, p[i], vcol);
        commit_row(in, modal, p[i] + (rev == PHY_SOC_REV_10 ? 2u : 4u), 0);
    }
    if (idpd) {
        wr(base + 0x2E148Cu, 0);
        wr(base + 0x2E948Cu, 0);
    }
    memcpy(in->phyBase, saved_base, 4);
    memcpy(in->phyBaseExt, saved_ext, 4);
}

uint32_t phyLoadRfaIniPost_ravelx(phyInput *in, const void *request)
{
    (void)request;
    const uint32_t base = phyInBase(in);
    const uint8_t *bd = board(in);
    const uint32_t amp = amp_cfg(in);
    const bool int_lna = bd != nullptr && (amp & 1u);
    uint32_t p[2];
    chain_map(in, p);
    for (uint32_t i = 0; i < 2; i++) {
        clr_bits(base + CHAIN_BLOCK + p[i] * CHAIN_STEP + 0x14u, mask_of(0, 8) | mask_of(16, 4) | mask_of(24, 6));
        const uint32_t a = base + 0x2E1494u + p[i] * CHAIN_STEP;
        wr(a, (rd(a) & ~mask_of(0, 8)) | mask_of(14, 2));
        wr(base + 0x2D4244u + p[i] * 8u, 0x11111110u);
        wr(base + 0x2D4248u + p[i] * 8u, 0x00020211u);
    }
    if (int_lna) {
        field(base + 0x200120u, 14, 8, 66u);
        field(base + 0x200124u, 0, 8, 0x33u);
        field(base + 0x200124u, 16, 8, 46u);
        set_bits(base + 0x200120u, 1u << 3);
        clr_bits(base + 0x200120u, 1u << 4);
        field(base + 0x200128u, 8, 20, 0x9C400u);
    } else {
        const uint32_t w = rd(base + 0x2E0080u), c3 = rd(base + 0x2E0084u) >> 24;
        const uint32_t b1 = bits(w, 8, 8), b2 = bits(w, 16, 8), b3 = bits(w, 24, 8);
        field(base + 0x200120u, 14, 8, (b2 - b3 - 1u) & 0xFFu);
        field(base + 0x200124u, 16, 8, (c3 - b1 - 1u) & 0xFFu);
        field(base + 0x200124u, 0, 8, 0x33u);
    }
    phyRfaChainCtrl_ravelx(base, 1, 1, p);
    const uint32_t f = phyInFreq1(in);
    uint32_t F;
    if (f > 2482)
        F = 3;
    else if (f >= 2443)
        F = 3u + (2482u - f) * 11u / 40u;
    else if (f >= 2413)
        F = 14u + (2442u - f) / 2u;
    else
        F = 29;
    for (uint32_t off : {0u, CHAIN_STEP}) {
        const uint32_t a = base + 0x2E1490u + off;
        wr(a, (rd(a) & mask_of(27, 5)) | (1u << 26) | ((F & 0x1Fu) << 21));
    }
    for (uint32_t i = 0; i < 2; i++)
        wr(base + 0x2E00A0u + p[i] * CHAIN_STEP, 0x000C0000u);
    if (!(amp & 2u))
        for (uint32_t i = 0; i < 9; i++) {
            wr(base + 0x8B02C4u + 4u * i, 2u);
            wr(base + 0x8B12C4u + 4u * i, 2u);
        }
    const uint32_t rev = phyGetSocHwVersion_ravelx();
    if (rev == PHY_SOC_REV_11)
        msipIniOverrides(base);
    uint32_t zeros[3] = {0, 0, 0};
    (void)hcaTrxCmdSel_10E15(
        0, (uint32_t)(uintptr_t)&zeros[0], (uint32_t)(uintptr_t)&zeros[1], (uint32_t)(uintptr_t)&zeros[2]);
    wr(base + 0x2D44DCu, (rd(base + 0x2D44DCu) & ~(mask_of(28, 4) | 0xFu)) | (5u << 28));
    wr(base + 0x2D4490u, (rd(base + 0x2D4490u) | (1u << 9)) & ~(1u << 3));
    wr(base + 0x2D44B0u, (rd(base + 0x2D44B0u) | mask_of(18, 3)) & ~((1u << 8) | (1u << 24)));
    wr(base + 0x2D4488u, (rd(base + 0x2D4488u) | (1u << 22)) & ~(1u << 6));
    if (!int_lna)
        rx_bias_offsets(in, base, p);

    const uint32_t w3a8 = otp(in, 0x3A8u), w3ac = otp(in, 0x3ACu);
    const uint32_t iddq = ((w3ac & 1u) << 7) | bits(w3a8, 25, 7);
    const uint32_t ma = iddq * 150u / 100u;
    const uint32_t pm = otp(in, 0x628u) & 0xFFFFu;
    const uint32_t w33c = otp(in, 0x33Cu);
    trims t{bits(w33c, 8, 4), bits(w33c, 4, 4), bits(otp(in, 0x338u), 28, 4), bits(w33c, 12, 4)};
    PHYDEV_LOG("!!! amp_cfg = %d EXTERNAL_LNA = %d, INTERNAL_LNA = %d", amp, 0, 1);
    for (uint32_t op = 0; op < 4; op++) {
        const uint32_t a = base + 0x2D4490u;
        if (op == 0)
            wr(a, (rd(a) & ~(1u << 3)) | (1u << 9));
        else
            set_bits(a, 1u << (op == 1 ? 6 : (op == 2 ? 8 : 7)));
    }
    if (!int_lna) {
        ldo_write4(base, t.t09, t.tS, t.t48, t.t96);
        PHYDEV_LOG("\n !!! rfaconfig.c getampcfg EXTERNAL_LNA = %d \n", 0);
    }
    PHYDEV_LOG("NMOS_SVT_PM_CODE = %d\n", pm);
    PHYDEV_LOG("rfaconfig: IDDQ_CX_ON :%d IDDQ_CX_CURRENT_MA = %d \n", iddq, ma);
    PHYDEV_LOG("rfaconfig: reg3a8 :0x%x reg3ac = 0x%x IDDQ_CX_ON_MSB = %d IDDQ_CX_ON_LSB = %d\n",
               w3a8,
               w3ac,
               w3ac & 1u,
               bits(w3a8, 25, 7));
    if (int_lna) {
        PHYDEV_LOG("!!! rfaconfig.c getampcfg INTERNAL_LNA = %d \n", 1);
        int32_t temp = 0;
        if (!current_temp(in, &temp))
            return 0;
        PHYDEV_LOG("IDDQ rfaconfig.c phyrf_bdf_GetCurrentTempInDegC = %d", temp);
        process_class(in, base, iddq, ma, pm, t, temp);
    }
    PHYDEV_LOG("TLMM_BASE-0x01000000 :0x%x", RFA_TLMM_BASE);
    const uint32_t ver = otp(in, 0x66Cu);
    PHYDEV_LOG("OTP version reg66c :0x%x", ver);
    if (otp_trims_apply(rev, ver)) {
        bool missing = false;
        otp_trims(in, base, &missing);
        if (missing)
            return 0;
    }
    /* Byte 22 of the input is passed on as the chains' final control value. */
    phyRfaChainCtrl_ravelx(base, 2, in->bhomechan, p);
    return 1;
}

/* ---- the RF front-end operations ------------------------------------------------------- */

uint32_t Freq2ChanIdx(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (mhz < 2412 || mhz > 2483) {
        PHYDEV_LOG("INVALID FREQUENCY1 %u", mhz);
        return 0;
    }
    return (mhz - 2407u) / 5u;
}

namespace {

void set_synth_channel(phyInput *in, uint32_t base, uint32_t idx, const uint32_t p[2])
{
    phyRfaChainCtrl_ravelx(base, 3, 0, p);
    const uint32_t s = base + SYNTH_WORD;
    wr(s, (rd(s) & 0x0FF000FFu) | (idx << 8) | (3u << 28));
    wr(s + 4u, rd(s + 4u) & 0x1F8080FFu);
    uint32_t integer = 50, frac = 0x200000u;
    const uint32_t computed = phySynthFracCalc_ravelx((const uint8_t *)in, &frac, &integer);
    const uint32_t word = (integer << 23) | frac;
    if (computed != 0) {
        wr(base + 0x2D6000u, word);
        wr(base + 0x2D6008u, (rd(base + 0x2D6008u) & ~mask_of(28, 4)) | (1u << 25));
        PHYDEV_LOG("SYNTH0_BS_WL_SYNTH_CH0=0x%x", word);
    } else {
        PHYDEV_LOG("CHECK!!!! SYNTH0_BS_WL_SYNTH_CH0=0x%x", word);
    }
}

}  // namespace

void phySetChannel_ravelx(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    uint32_t p[2];
    chain_map(in, p);
    PHYDEV_LOG("set channel Recipe Start");
    phyRfaChainCtrl_ravelx(base, 0, 0, p);
    const uint32_t f = phyInFreq1(in);
    const uint32_t idx = Freq2ChanIdx(f);
    const uint32_t band = f > 5925 ? 2u : (f > 4900 ? 1u : 0u);
    PHYDEV_LOG("freq=%dMHz chanIdx=%d sBandCode=%d", f, idx, band);
    set_synth_channel(in, base, idx, p);
    phyRfaChainCtrl_ravelx(base, 0, 1, p);
    if (phyGetSocHwVersion_ravelx() == PHY_SOC_REV_10) {
        busy_wait_us(100);
        wr(base + 0x2D6144u, 0x2300u);
        wr(base + 0x2D6194u, 0x10285288u);
    }
    uint32_t st = rd(base + SYNTH_LOCK), loop = 0;
    const uint32_t locked = (1u << 14) | (1u << 15);
    while ((st & locked) != locked && loop + 1u < SYNTH_LOCK_READS) {
        busy_wait_us(100);
        st = rd(base + SYNTH_LOCK);
        loop++;
    }
    PHYDEV_LOG("set channel Recipe End lock=%d lock_det=%d loop=%d", bits(st, 14, 1), bits(st, 15, 1), loop);
    set_bits(base + 0x290250u, 1u << 17);
    set_bits(base + 0x290250u, 1u << 18);
    set_bits(base + 0x290250u, 1u << 0);
    for (uint32_t a : {base + 0x2A7C28u, base + 0x2B7C28u})
        wr(a, (rd(a) & ~(mask_of(24, 8) | mask_of(18, 6))) | (0xFu << 18));
    PHYDEV_LOG("set channel Recipe Complete");
}

/* ---- eFuse ----------------------------------------------------------------------------- */

namespace {

/* The window holds [offset, offset + count) without wrapping. */
bool efuse_range_ok(uint32_t offset, uint32_t count)
{
    return count <= PHY_EFUSE_MAX_COUNT && offset <= PHY_EFUSE_BYTES && count <= PHY_EFUSE_BYTES - offset;
}
uint8_t efuse_byte(uint32_t off) { return (uint8_t)(rd(PHY_EFUSE_BASE + (off & ~3u)) >> (8u * (off & 3u))); }
void efuse_status(uint8_t *rsp, uint8_t st)
{
    rsp[0] = st;
    rsp[1] = rsp[2] = rsp[3] = 0;
}

}  // namespace

uint32_t phyEfuseRead_ravelx(phyInput *in, const uint8_t *req, uint8_t *rsp)
{
    if (req == nullptr || rsp == nullptr)
        return 0;
    const uint32_t offset = phyRd32(req), count = phyRd16(req + 4);
    if (count == 0 || !efuse_range_ok(offset, count) || !own_blocks(in)) {
        efuse_status(rsp, 1);
        return 0;
    }
    uint8_t *dst = rsp + PHY_EFUSE_READ_HDR;
    for (uint32_t i = 0; i < count; i++) {
        dst[i] = efuse_byte(offset + i);
        PHYDEV_LOG("efuseR[%lu] ->address [%lx] Value 0x%x", offset + i, (uint32_t)(uintptr_t)(dst + i), dst[i]);
    }
    efuse_status(rsp, 0);
    phyWr32(rsp + 4, (uint32_t)(uintptr_t)dst);
    return 1;
}

uint32_t phyEfuseWrite_ravelx(phyInput *in, const uint8_t *req, uint8_t *rsp)
{
    if (req == nullptr || rsp == nullptr)
        return 0;
    const uint32_t offset = phyRd32(req), count = phyRd16(req + 4);
    if (!efuse_range_ok(offset, count) || (offset & 3u) != 0 || !own_blocks(in)) {
        efuse_status(rsp, 1);
        return 0;
    }
    if (count % 4u != 0) {
        PHYDEV_LOG("Error: numbytes = %lu should be multiple of 4", count);
        efuse_status(rsp, 1);
        return 0;
    }
    /* The bytes come from the request itself, never from an address it names. */
    const uint8_t *src = req + PHY_EFUSE_WRITE_HDR;
    wr(EFUSE_CLK_EN, 7);
    wr(EFUSE_CLK_SEL, 1);
    wr(EFUSE_PROG, EFUSE_PROG_OPEN);
    wr(EFUSE_PROG2, 1);
    wr(EFUSE_TIMING, 0x5800u);
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t a = PHY_EFUSE_BASE + offset + i;
        wr(a, phyRd32(src + i));
        PHYDEV_LOG("efuseW[%lu] ->address [%lx] Value 0x%lx", offset + i, a, phyRd32(src + i));
    }
    wr(EFUSE_PROG, 0);
    wr(EFUSE_PROG2, 0);
    uint32_t bad = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t got = efuse_byte(offset + i);
        if (got != src[i]) {
            PHYDEV_LOG("efuseR[%lx] = 0x%x != 0x%x", offset + i, got, src[i]);
            bad++;
        }
    }
    if (bad != 0) {
        PHYDEV_LOG("Error: %lu/%u bytes were not written to eFuse correctly", bad, count);
        efuse_status(rsp, 2);
        return 0;
    }
    efuse_status(rsp, 0);
    return 1;
}

/* ---- small RFA operations -------------------------------------------------------------- */

void phyForceRxGain_ravelx(phyInput *in, const uint8_t *req)
{
    const uint32_t idx = req != nullptr ? req[2] : 0u;
    PHYDEV_LOG("phyForceRxGain_ravelx GainIdx %d", idx);
    const uint32_t base = phyInBase(in);
    if (base == 0 || req == nullptr)
        return;
    if (req[1] != 0) {
        clr_bits(base + 0x200048u, 1u);
        clr_bits(base + 0x200040u, 1u);
        set_bits(base + 0x2002E0u, 1u);
        wr(base + 0x200310u,
           (rd(base + 0x200310u) & ~(mask_of(16, 8) | (1u << 24))) | (((idx * 2u + 5u) & 0xFFu) << 16));
        set_bits(base + 0x2002F0u, 3u);
        field(base + 0x20C008u, 0, 10, idx * 2u);
        field(base + 0x20D008u, 0, 10, idx * 2u);
        field(base + 0x200120u, 14, 8, idx);
        field(base + 0x200120u, 6, 8, idx);
        field(base + 0x200120u, 22, 8, idx);
        wr(base + 0x200124u, idx * 0x01010101u);
        field(base + 0x200128u, 0, 8, idx);
        field(base + 0x200128u, 28, 2, 2u);
        field(base + 0x200128u, 30, 2, req[3] & 3u);
        field(base + 0x200128u, 8, 20, 0x0FA00u);
        wr(base + 0x480A8u, 2u);
        set_bits(base + 0x200048u, 1u);
        set_bits(base + 0x200040u, 1u);
    } else {
        clr_bits(base + 0x2002F0u, 1u << 1);
        clr_bits(base + 0x200128u, mask_of(28, 2));
        clr_bits(base + 0x2002E0u, 1u);
    }
}

void phyRxChainSwitch_ravelx(phyInput *in, uint32_t chain, uint32_t enable)
{
    const uint32_t base = phyInBase(in);
    if (base == 0 || chain > 1)
        return;
    const uint32_t a = base + 0x2A9518u + chain * 0x10000u;
    wr(a, enable ? 2047u : 2046u);
    if (enable)
        PHYDEV_LOG("enable addr = %x", a);
    else
        PHYDEV_LOG("disable addr = %x", a);
    PHYDEV_LOG("value %x", rd(a));
}

namespace {

void fe_strobe(uint32_t base, uint32_t c) { set_bits(base + 0x2A9538u + c * 0x10000u, 1u); }

}  // namespace

void phyRxFrontEndEnable_ravelx(phyInput *in, const uint8_t *req)
{
    const uint32_t base = phyInBase(in);
    if (base == 0 || req == nullptr)
        return;
    const bool enable = (req[0] & 1u) != 0, fixed = (req[0] & 0x80u) != 0;
    uint32_t p[2];
    chain_map(in, p);
    static const uint32_t kSteps[4] = {(1u << 7) | (1u << 13), (1u << 1) | mask_of(3, 3), 1u << 19, 1u << 18};
    for (uint32_t c = 0; c < 2; c++) {
        if (!(req[5] & (1u << c)))
            continue;
        const uint32_t a = base + 0x2E00A0u + p[c] * CHAIN_STEP;
        uint32_t v = enable ? 0u : 0x000C20BAu;
        for (uint32_t m : kSteps) {
            v = enable ? (v | m) : (v & ~m);
            wr(a, v);
        }
        const uint32_t o = c * 0x10000u;
        if (enable) {
            wr(base + 0x2A9518u + o, 0);
            fe_strobe(base, c);
            busy_wait_us(10);
            wr(base + 0x2A9518u + o, 0x7FFu);
            fe_strobe(base, c);
            field(base + 0x2A9528u + o, 0, 8, 9u);
            wr(base + 0x2A9530u + o, (rd(base + 0x2A9530u + o) & ~mask_of(0, 18)) | (1u << 10));
            fe_strobe(base, c);
        }
        field(base + 0x2A9528u + o, 0, 8, enable ? 8u : 9u);
        field(base + 0x2A9530u + o, 0, 18, enable ? (fixed ? 0x7800u : (uint32_t)req[7] << 10) : 0u);
        fe_strobe(base, c);
    }
    if (!enable) {
        busy_wait_us(10);
        for (uint32_t c = 0; c < 2; c++) {
            field(base + 0x2A9528u + c * 0x10000u, 0, 8, 8u);
            field(base + 0x2A9530u + c * 0x10000u, 0, 18, 0);
            fe_strobe(base, c);
        }
    }
}

/* ---- the operation switch's codes ------------------------------------------------------ */

uint32_t phyRfaOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    if (in == nullptr)
        return 0;
    switch (code) {
    case 108: phyRfaIniPrepare_ravelx(in); return 1;
    case 107: phyLoadRfaIniOneTime_ravelx(in); return 1;
    case 106: phyLoadRfaIniCommon_ravelx(in); return 1;
    case 105: phyLoadRfaIniModal_ravelx(in); return 1;
    case 104: return phyLoadRfaIniPost_ravelx(in, a1);
    case 128: phySetChannel_ravelx(in); return 1;
    case 57: return phyEfuseWrite_ravelx(in, (const uint8_t *)a1, (uint8_t *)a2);
    case 58: return phyEfuseRead_ravelx(in, (const uint8_t *)a1, (uint8_t *)a2);
    case 8: {
        uint32_t p[2];
        chain_map(in, p);
        const uint8_t *r = (const uint8_t *)a1;
        if (phyInBase(in) != 0)
            phyRfaChainCtrl_ravelx(phyInBase(in), 1, r != nullptr ? r[0] : 0u, p);
        return 1;
    }
    case 28: phyForceRxGain_ravelx(in, (const uint8_t *)a1); return 1;
    case 73: phyRxFrontEndEnable_ravelx(in, (const uint8_t *)a1); return 1;
    case 7: {
        const uint8_t *r = (const uint8_t *)a1;
        if (r != nullptr)
            phyRxChainSwitch_ravelx(in, r[0], r[1]);
        return 1;
    }
    case 75: {
        /* The trims, then after the settle time whether the crystal locked
         * on them: 1 locked, 0 not (nothing written: not locked). */
        const uint32_t base = phyInBase(in);
        const uint8_t *r = (const uint8_t *)a1;
        if (base == 0 || r == nullptr)
            return 0;
        const uint32_t a = base + PHY_XTAL_TRIM_OFF;
        wr(a, (rd(a) & mask_of(2, 11)) | ((phyRd16(r + 1) & 0x3FFu) << 22) | ((phyRd16(r + 3) & 0x1FFu) << 13));
        field(base + 0x2D4488u, 30, 2, r[0] != 0 ? 3u : 0u);
        cmnos_delay_us(1000);
        return (rd(base + PHY_XTAL_LOCK_OFF) & PHY_XTAL_LOCK_BIT) != 0 ? 1u : 0u;
    }
    case 74: {
        const uint32_t base = phyInBase(in);
        uint8_t *out = (uint8_t *)a1;
        if (base == 0 || out == nullptr)
            return 1;
        const uint32_t v = rd(base + PHY_XTAL_TRIM_OFF);
        const uint32_t hi = bits(v, 22, 10), mid = bits(v, 13, 9);
        out[0] = (uint8_t)hi, out[1] = (uint8_t)(hi >> 8), out[2] = (uint8_t)mid, out[3] = (uint8_t)(mid >> 8);
        return 1;
    }
    case 22: {
        const uint32_t base = phyInBase(in);
        uint8_t *out = (uint8_t *)a1;
        if (base != 0 && out != nullptr) {
            phyWr32(out, rd(base + SYNTH_WORD) & ~mask_of(16, 4));
            phyWr32(out + 4, rd(base + SYNTH_WORD + 4u) & ~(mask_of(8, 7) | mask_of(16, 7)));
        }
        return 1;
    }
    default: return 1;
    }
}

void phyRfa_forget(void)
{
    g_hw_version = HW_VERSION_UNREAD;
    g_ready_done = false;
    g_rx_ini_replaced = false;
    memset(g_rx_ini, 0, sizeof(g_rx_ini));
}
