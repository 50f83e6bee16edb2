/*
 * The PHY device library operations that the attached chip builds its own
 * way (phydev_lumox.h): field and register access by selector, id and
 * index, the PHY parameter words, chain status and threshold words, the
 * feature control, the receive-deaf state and the PHY memory dump.
 * Pointers that argument records carry are callers' buffers; a null one is
 * skipped.
 */
#include <cstring>

#include "ext_radio/phydev/phydev_lumox.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "phy/phydev_log.h"

namespace {

constexpr uint32_t kPhys = 2;
constexpr uint32_t kEmpty = 0;

inline uint32_t rd(uint32_t a) { return hwio_read(a); }
inline void wr(uint32_t a, uint32_t v) { hwio_write(a, v); }
inline void field(uint32_t a, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    wr(a, (rd(a) & ~m) | ((v << shift) & m));
}
inline uint8_t *ptr_at(const uint8_t *rec, uint32_t ofs) { return (uint8_t *)(uintptr_t)lxRd32(rec + ofs); }

/* Read words of code 37 by id (0..90); kEmpty: no register. */
constexpr uint32_t kReadById[91] = {
    0xCC4,  0xCD0,  0xCD4,  0xCD8,  0xCDC,  0xCE0,  0xCE4,  0xCE8,  0xCEC,  0xCF0,  0xCF8,  0xCFC,  0xD00,
    0xD04,  0xD08,  0xD0C,  0xD10,  0xD14,  0xD18,  0xDB8,  0xDBC,  0xDC0,  0xDC4,  0xDC8,  0xDCC,  0xDD0,
    0xDD4,  0xDD8,  0xCA8,  0xD20,  0xD24,  0xD28,  0xD2C,  0xD30,  0xD34,  0xD38,  0xD3C,  0xD40,  0xD44,
    0xD48,  0xD4C,  0xDE0,  0xDE4,  0xDE8,  0xDEC,  0xDF0,  0xDF4,  0xDF8,  0xDFC,  0xE00,  0xE04,  0xE08,
    0xE0C,  0xE10,  0xE14,  0xE18,  0xE1C,  0xE20,  0xE24,  0xE28,  0xE2C,  0xE30,  0xE34,  0xE38,  0xE3C,
    0xE40,  0xE44,  0xE48,  0xE4C,  0xE50,  kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 0xECC,  kEmpty, kEmpty,
};
/* Words of code 67 by index (0..42). */
constexpr uint32_t kReadByIdx[43] = {
    0xCA8, 0xCAC, 0xCB0, 0xCB4,  0xCB8,  0xCBC,  0xCC0,  0xCC4,  0xCC8,  0xCD0,  0xCD4,  0xCD8,  0xCDC,  0xCE0, 0xCE4,
    0xCF8, 0xCFC, 0xD00, 0xD04,  0xD08,  0xD0C,  0xE20,  0xE24,  0xE28,  0xE2C,  0xE30,  0xE34,  0xE60,  0xE64, 0xE68,
    0xE6C, 0xE70, 0xE78, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
};
/* Field masks of code 11's selectors 1 and 2 (the keep masks are their
 * complements). */
constexpr uint32_t kSelMask[2] = {0x000FFC00u, 0x07F00000u};

struct deaf_state {
    uint8_t saved;
    uint32_t w200100, w200340, w290098;
};
deaf_state g_deaf;
uint8_t g_params[kPhys][36];
uint32_t g_dump[16384];

void field_get_set(phyDevContext *c, const uint8_t *a, uint8_t *out)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    const uint32_t sel = lxRd32(a + 40);
    static const struct {
        uint32_t reg, shift, width;
    } kSel[4] = {{0x200C90u, 10, 10}, {0x200C94u, 20, 7}, {0x200CC0u, 0, 8}, {0x200CC4u, 0, 10}};
    if (sel < 1 || sel > 4)
        return;
    const auto &s = kSel[sel - 1];
    const uint32_t addr = base + s.reg;
    if (a[8] == 0) {
        if (out != nullptr)
            lxWr32(out, (rd(addr) >> s.shift) & ((1u << s.width) - 1u));
        return;
    }
    if (sel >= 3) {
        field(addr, 0, s.width, lxRd16(a + 4));
    } else {
        const uint32_t v = lxRd32(a + 4);
        const uint32_t m = kSelMask[sel - 1];
        wr(addr, (m & (v << s.shift)) | (rd(addr) & ~m));
    }
    PHYDEV_LOG("phyFieldGetSet_lumox: selector %d value 0x%x", sel, lxRd32(a + 4));
}

void set_phy_param_word(uint32_t phyId, const uint8_t *a)
{
    if (phyId >= kPhys || a == nullptr)
        return;
    uint8_t *rec = g_params[phyId];
    lxWr16(rec + 34, 272);
    PHYDEV_LOG("phySetPhyParamWord_lumox: phyId %d stamp %d", phyId, 272u);
    const uint32_t type = lxRd32(a + 180);
    if (type != 6) {
        PHYDEV_LOG("phySetPhyParamWord_lumox: request type %d", type);
        return;
    }
    const uint8_t *u = ptr_at(a, 184);
    if (u == nullptr) {
        PHYDEV_LOG("phySetPhyParamWord_lumox: no update record");
        return;
    }
    const uint32_t idx = lxRd16(u + 8);
    if (idx >= 9) {
        PHYDEV_LOG("phySetPhyParamWord_lumox: word index %d", idx);
        return;
    }
    if (u[4] != 0) {
        PHYDEV_LOG("phySetPhyParamWord_lumox: update refused, byte 4 = %d", u[4]);
        return;
    }
    const uint32_t mask = lxRd32(u + 12);
    const int32_t value = (int32_t)lxRd32(u + 20);
    /* The shift is a signed 7-bit number. */
    const int32_t shift = (int32_t)((uint32_t)(u[16] & 0x7Fu) << 25) >> 25;
    uint32_t shifted;
    if (shift >= 0)
        shifted = shift >= 32 ? 0u : (uint32_t)value << shift;
    else
        shifted = -shift >= 32 ? (value < 0 ? 0xFFFFFFFFu : 0u) : (uint32_t)(value >> -shift);
    const uint32_t old = lxRd32(rec + 4 * idx);
    const uint32_t now = (mask & shifted) | (old & ~mask);
    lxWr32(rec + 4 * idx, now);
    PHYDEV_LOG("phySetPhyParamWord_lumox: type %d first 0x%x index %d mask 0x%x shift %d value 0x%x word 0x%x",
               type,
               lxRd32(u),
               idx,
               mask,
               (uint32_t)shift,
               (uint32_t)value,
               now);
}

void reg_access_by_id(phyDevContext *c, const uint8_t *a, uint8_t *out)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    const uint32_t v = lxRd32(a + 4);
    const uint32_t id = a[9];
    if (a[8] != 0) {
        switch (id) {
        case 0: wr(base + 0xCC4u, v); break;
        case 1: wr(base + 0xCD0u, v); break;
        case 2: wr(base + 0xCD4u, v); break;
        case 3: wr(base + 0xCD8u, v); break;
        case 88: wr(base + 0xECCu, v); break;
        case 91: field(base + 0x135Cu, 8, 8, v & 0xFFu); break;
        case 93: wr(base + 0x1254u, (rd(base + 0x1254u) & 0xFFu) | ((v & 1u) << 8)); break;
        default: break;
        }
        return;
    }
    if (out == nullptr || id > 91)
        return;
    if (id == 91) {
        lxWr32(out, (rd(base + 0x135Cu) >> 8) & 0xFFu);
        return;
    }
    if (kReadById[id] != kEmpty)
        lxWr32(out, rd(base + kReadById[id]));
}

void dump_phy_mem(phyDevContext *c)
{
    const uint32_t base = lxBase(c);
    if (base == 0)
        return;
    for (uint32_t b = 0; b < 4; b++) {
        wr(base + 0x291B58u, b << 12);
        for (uint32_t e = 0; e < 2048; e++) {
            g_dump[4096 * b + 2 * e + 1] = rd(base + 0x291B60u);
            g_dump[4096 * b + 2 * e] = rd(base + 0x291B64u);
        }
    }
}

void read_chain_status(phyDevContext *c, const uint8_t *a, uint8_t *out)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr || out == nullptr)
        return;
    const uint32_t mask = lxRd16(a);
    for (uint32_t ch = 0; ch < 2; ch++) {
        if (!(mask & (1u << ch)))
            continue;
        const uint32_t s = rd(base + 0x2A7D98u + 0x10000u * ch);
        const uint32_t t = rd(base + 0x2A7DA0u + 0x10000u * ch);
        const uint8_t sb[5] = {(uint8_t)((s >> 26) & 0xFu),
                               (uint8_t)((s >> 22) & 0xFu),
                               (uint8_t)((s >> 16) & 0x3Fu),
                               (uint8_t)(s >> 8),
                               (uint8_t)s};
        for (uint32_t i = 0; i < 5; i++)
            if (uint8_t *p = ptr_at(out, 4 + 4 * i))
                p[ch] = sb[i];
        const uint16_t th[3] = {(uint16_t)((t >> 19) & 0x3FFu), (uint16_t)((t >> 9) & 0x3FFu), (uint16_t)(t & 0x1FFu)};
        for (uint32_t i = 0; i < 3; i++)
            if (uint8_t *p = ptr_at(out, 24 + 4 * i))
                lxWr16(p + 2 * ch, th[i]);
    }
    static const uint32_t kWords[5] = {0x290240u, 0x290244u, 0x290248u, 0x29024Cu, 0x290258u};
    for (uint32_t i = 0; i < 5; i++)
        if (uint8_t *p = ptr_at(out, 36 + 4 * i))
            lxWr32(p, rd(base + kWords[i]));
}

void set_gain_ovr(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    field(base + 0x200120u, 5, 1, a[40] & 1u);
    field(base + 0x200128u, 8, 20, (a[44] | (a[45] << 8) | (a[46] << 16)) & 0xFFFFFu);
    field(base + 0x200124u, 16, 8, a[48]);
}

void read_reg_by_idx(phyDevContext *c, const uint8_t *a, uint8_t *out)
{
    if (out == nullptr || a == nullptr)
        return;
    const uint32_t idx = lxRd32(a + 12);
    const uint32_t base = lxBase(c);
    const uint32_t reg = idx < 43 ? kReadByIdx[idx] : kEmpty;
    lxWr32(out, reg != kEmpty && base != 0 ? rd(base + reg) : 0u);
}

void ctrl_regs_by_kind(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    switch (lxRd32(a + 8)) {
    case 0:
        field(base + 0x10D8u, 0, 8, a[19]);
        field(base + 0x10D8u, 8, 6, a[20] & 0x3Fu);
        wr(base + 0x10C0u, (rd(base + 0x10C0u) & 0x10101u) | ((uint32_t)(a[12] & 1u) << 24));
        PHYDEV_LOG_IF(PHY_LX_PARAM_LOG, "phyCtrlRegsByKind_lumox: %d %d %d", a[19], a[20], a[12]);
        break;
    case 1:
        wr(base + 0x1134u, (rd(base + 0x1134u) & 0xFFFF0000u) | (a[12] & 1u));
        PHYDEV_LOG_IF(PHY_LX_PARAM_LOG, "phyCtrlRegsByKind_lumox: 0x1134 = 0x%x", rd(base + 0x1134u));
        break;
    case 2: {
        uint8_t *p32 = ptr_at(a, 32), *p28 = ptr_at(a, 28);
        if (p32 == nullptr || p28 == nullptr)
            break;
        if (a[36] != 0) {
            wr(base + 0xEA4u, lxRd32(p32));
            wr(base + 0xEA8u, lxRd32(p28));
        } else {
            lxWr32(p32, rd(base + 0xEA4u));
            lxWr32(p28, rd(base + 0xEA8u));
        }
        PHYDEV_LOG_IF(PHY_LX_PARAM_LOG, "phyCtrlRegsByKind_lumox: 0x%x 0x%x", lxRd32(p32), lxRd32(p28));
        break;
    }
    default: break;
    }
}

void set_ctrl_halfword(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    const uint32_t kind = lxRd32(a + 8);
    if (kind == 2)
        wr(base + 0x10C4u, (rd(base + 0x10C4u) & 0x03FF0000u) | lxRd16(a + 4));
    else if (kind == 1)
        wr(base + 0x10E0u, rd(base + 0x10E0u) | 2u);
}

int32_t feature_bit(uint32_t feature)
{
    switch (feature) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 64: return 5;
    default: return -1;
    }
}

void feature_ctrl(phyDevContext *c, const uint8_t *a, uint8_t *out)
{
    if (out != nullptr)
        lxWr32(out, 0);
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    const uint32_t feature = a[13];
    const int32_t bit = feature_bit(feature);
    if (bit < 0)
        return;
    const uint32_t sup = rd(base + 0x420u);
    if (a[14] != 0) {
        if (out != nullptr && (sup & (1u << bit)))
            out[0] = 1;
        return;
    }
    uint32_t en = rd(base + 0x10DCu);
    switch (feature) {
    case 1:
        if (sup & 1u)
            en = (en & ~1u) | (a[4] & 1u);
        break;
    case 2: en |= 2u; break;
    case 4: en |= 4u; break;
    default: en = (en & ~0x20u) | (a[12] != 0 ? 0x20u : 0u); break;
    }
    wr(base + 0x10DCu, en);
    if (out != nullptr)
        out[0] = 1;
}

void status_halfword(phyDevContext *c, uint8_t *out)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || out == nullptr)
        return;
    lxWr16(out + 12, rd(base + 0x414u) & 0xFFFFu);
    lxWr16(out + 14, 0);
}

void set_word_triplet(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    wr(base + 0x200158u, lxRd32(a + 4));
    wr(base + 0x200160u, lxRd32(a + 8));
    wr(base + 0x200168u, lxRd32(a + 12));
    wr(base + 0x20015Cu, a[17]);
    wr(base + 0x200164u, a[18]);
    wr(base + 0x20016Cu, a[19]);
}

void deaf_pair(uint32_t base, uint32_t ext, bool set)
{
    for (uint32_t b : {base, ext}) {
        if (b == 0)
            continue;
        for (uint32_t r : {0x2A9670u, 0x2B9670u})
            wr(b + r, set ? rd(b + r) | 0x100u : rd(b + r) & ~0x100u);
    }
}

void set_rx_deaf(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0)
        return;
    const uint32_t ext = lxBaseExt(c);
    const bool enable = a != nullptr && a[0] != 0;
    if (enable) {
        if (!g_deaf.saved) {
            g_deaf.w200100 = rd(base + 0x200100u);
            g_deaf.w200340 = rd(base + 0x200340u);
            g_deaf.w290098 = rd(base + 0x290098u);
            PHYDEV_LOG("phySetRxDeaf_lumox: saved 0x%x 0x%x 0x%x", g_deaf.w200100, g_deaf.w200340, g_deaf.w290098);
            g_deaf.saved = 1;
        }
        wr(base + 0x10D0u, 0x7F7F7F7Fu);
        field(base + 0x50030u, 0, 4, 8);
        deaf_pair(base, ext, false);
        field(base + 0x290098u, 16, 11, 0x7FE);
        field(base + 0x290098u, 0, 11, 0x7FE);
        field(base + 0x200340u, 0, 8, 156);
    } else {
        if (g_deaf.saved) {
            PHYDEV_LOG("phySetRxDeaf_lumox: restore 0x%x 0x%x 0x%x", g_deaf.w200100, g_deaf.w200340, g_deaf.w290098);
            wr(base + 0x10D0u, g_deaf.w200100);
            field(base + 0x50030u, 0, 4, 8);
            wr(base + 0x290098u, g_deaf.w290098);
            wr(base + 0x200340u, g_deaf.w200340);
            g_deaf.saved = 0;
        }
        deaf_pair(base, ext, true);
    }
    PHYDEV_LOG_IF(PHY_LX_API_LOG, "phySetRxDeaf_lumox: enable %d", enable ? 1u : 0u);
}

void read_reg_pair(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (a == nullptr)
        return;
    if (uint8_t *p = ptr_at(a, 0))
        lxWr32(p, wlsx_base_coex != 0 ? hwio_read(wlsx_base_coex + 0x1298u) : 0u);
    if (uint8_t *p = ptr_at(a, 4))
        lxWr32(p, base != 0 ? rd(base + 0x200C80u) : 0u);
}

void set_threshold_pair(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    const uint32_t v1 = lxRd16(a + 12), v2 = lxRd16(a + 14);
    PHYDEV_LOG("phySetThresholdPair_lumox: enable %d values %d %d", a[4], v1, v2);
    const uint32_t r0 = base + 0x200CB0u, r1 = base + 0x200CB4u;
    if (a[4] != 0) {
        wr(r0, (rd(r0) & ~0x3FFC00u) | ((v1 << 9) & 0x3FFC00u));
        field(r1, 0, 13, v2 & 0x1FFFu);
    } else {
        field(r0, 10, 12, 0xE00);
        field(r1, 0, 13, 1024);
    }
}

void set_320_thresholds(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr || a[4] == 0)
        return;
    const uint32_t m = lxRd32(a), h = m & 0xFF00u, l = m & 0xFFu;
    const uint32_t r0 = base + 0x200CB0u, r1 = base + 0x200CB4u;
    if (phyBwCodeToWidthIdx_lumox(c->bwCode) != 4) {
        if (h == 0)
            return;
        field(r0, 10, 12, 0);
        field(r1, 0, 13, 1024);
        return;
    }
    if (h == 0 && l == 0)
        return;
    field(r0, 10, 12, h != 0 ? 0xF00u : 0xE00u);
    field(r1, 0, 13, h != 0 ? 1024u : 512u);
}

void set_chain_cfg_bytes(phyDevContext *c, const uint8_t *a)
{
    const uint32_t base = lxBase(c);
    if (base == 0 || a == nullptr)
        return;
    PHYDEV_LOG("phySetChainCfgBytes_lumox: 0x%x 0x%x 0x%x 0x%x", a[15], lxRd32(a + 16), lxRd32(a + 24), lxRd32(a + 28));
    for (uint32_t ch = 0; ch < 2; ch++) {
        const uint32_t b = base + 0x2A7D40u + 0x10000u * ch;
        field(b + 0x10u, 0, 8, a[15]);
        wr(b, lxRd32(a + 16));
        field(b + 4u, 0, 16, lxRd16(a + 24));
        if (c->chainCfgExt != 0) {
            field(b + 4u, 16, 16, lxRd16(a + 26));
            wr(b + 8u, lxRd32(a + 28));
        } else {
            field(b + 4u, 16, 16, 0);
            wr(b + 8u, 0);
        }
    }
}

}  // namespace

void phyLibForget(void)
{
    g_deaf = deaf_state{};
    memset(g_params, 0, sizeof g_params);
    memset(g_dump, 0, sizeof g_dump);
}

uint8_t *phyLibParamRecord_lumox(uint32_t phyId) { return phyId < kPhys ? g_params[phyId] : nullptr; }

const uint32_t *phyLibDumpBuffer_lumox(void) { return g_dump; }

bool phyLibVariant_lumox(uint32_t code, phyDevContext *c, uint8_t *a, uint8_t *out)
{
    switch (code) {
    case 11: field_get_set(c, a, out); return true;
    case 19:
        if (c != nullptr)
            set_phy_param_word(c->phyId, a);
        return true;
    case 28:
        if (const uint32_t base = lxBase(c))
            for (uint32_t r : {0x2E14D8u, 0x2E94D8u})
                wr(base + r, (rd(base + r) & 0xFDC00000u) | 0x300000u);
        return true;
    case 37: reg_access_by_id(c, a, out); return true;
    case 58: dump_phy_mem(c); return true;
    case 59: read_chain_status(c, a, out); return true;
    case 65: set_gain_ovr(c, a); return true;
    case 67: read_reg_by_idx(c, a, out); return true;
    case 89: ctrl_regs_by_kind(c, a); return true;
    case 92: set_ctrl_halfword(c, a); return true;
    case 93: feature_ctrl(c, a, out); return true;
    case 94: status_halfword(c, out); return true;
    case 104: set_word_triplet(c, a); return true;
    case 125: set_rx_deaf(c, a); return true;
    case 160: read_reg_pair(c, a); return true;
    case 161: set_threshold_pair(c, a); return true;
    case 162: set_320_thresholds(c, a); return true;
    case 168: set_chain_cfg_bytes(c, a); return true;
    default: return false;
    }
}
