/*
 * Receive status upload and monitor DMA settings.
 *
 * The WAL's receive ring set-up calls these on the pdev's owning thread
 * with the upload configuration record it built, once per ring (the
 * status ring in mode 0, the monitor rings in their modes); none takes a
 * lock.  The record's codes are spread over the receive DMA block's upload
 * and filter registers (MAC 0 at 0xE5921xxx, the other MAC 0x3000 higher),
 * and the per-mode filter translation leaves frame-subtype pass masks in
 * the MAC's receive state record, which the receive filter
 * (whal_recv.cpp) programs.  Nothing here fails: every field is cut to its
 * register width, and a MAC without a receive state record gets its
 * registers without masks.
 */
#include "whal/whal_recv_mon.h"

#include <cstdint>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

#define WHAL_RECV_MON_LOG_MODULE 12u
#define WHAL_RECV_MON_LOG_INFO 2u

#define WHAL_RXDMA_BASE RXDMA_MAC_BASE(0)
#define WHAL_RXDMA_MAC_STEP 0x3000u

namespace {

uint32_t rxdma(const whal_dev *dev, uint32_t ofs)
{
    return WHAL_RXDMA_BASE + (dev->mac_id != 0 ? WHAL_RXDMA_MAC_STEP : 0u) + ofs;
}

/* Ring length of selector s (cfg bits 11-12): 64, 128, 256; 0 gives 128. */
uint32_t ring_len(uint16_t cfg)
{
    const uint32_t sel = (cfg >> 11) & 3u;
    return sel == 0 ? 128u : 32u << sel;
}

/* The 3-bit codes of the management (0) and control (1) subtypes as 48
 * code bits, and of the data types as their two groups (9 and 6 bits). */
uint64_t mgmt_codes(const whal_rxmon_upload_cfg *c)
{
    return (c->flag0 & 0x3FFFFFFFu) | (uint64_t)(c->flag1 & 0x3FFFFu) << 30;
}
uint64_t ctrl_codes(const whal_rxmon_upload_cfg *c)
{
    return (c->flags2 & 0x3FFFFFFFu) | (uint64_t)(c->flags3 & 0x3FFFFu) << 30;
}
uint32_t data_codes(const whal_rxmon_upload_cfg *c, uint32_t group)
{
    return group == 0 ? (c->flags3 >> 18) & 0x1FFu : c->flags4 & 0x3Fu;
}

/* Subtypes (bit i of the low half for management subtype i, of the high
 * half for control subtype i) whose code carries category cat. */
uint32_t subtype_bits(const whal_rxmon_upload_cfg *c, uint32_t cat)
{
    const uint64_t m = mgmt_codes(c), k = ctrl_codes(c);
    uint32_t w = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        w |= (uint32_t)((m >> (3 * i + cat)) & 1u) << i;
        w |= (uint32_t)((k >> (3 * i + cat)) & 1u) << (16 + i);
    }
    return w;
}

/* Data-type pass value of type t of a group: the first type 0x101, the
 * others 0x1010; in mode 7 the first two 0x101 and the third 0x11010 for
 * category 2 or 0x1010 for category 1. */
uint32_t data_type_value(uint32_t mode, uint32_t t, uint32_t cat)
{
    if (mode == 7)
        return t < 2 ? 0x101u : (cat == 2 ? 0x11010u : 0x1010u);
    return t == 0 ? 0x101u : 0x1010u;
}

/* Data types of both groups whose code carries category cat. */
uint32_t data_type_bits(const whal_rxmon_upload_cfg *c, uint32_t cat)
{
    uint32_t w = 0;
    for (uint32_t g = 0; g < 2; ++g) {
        const uint32_t codes = data_codes(c, g), types = g == 0 ? 3u : 2u;
        for (uint32_t t = 0; t < types; ++t)
            if ((codes >> (3 * t + cat)) & 1u)
                w |= data_type_value(0, t, cat);
    }
    return w;
}

void set_bits(uint32_t addr, uint32_t mask, uint32_t value)
{
    hwio_write(addr, (hwio_read(addr) & ~mask) | (value & mask));
}

}  // namespace

uint32_t whal_recv_code_fill(uint32_t groups, uint32_t bits, uint32_t code)
{
    uint32_t w = 0;
    for (uint32_t i = 0; 3u * i < bits && i < 11; ++i)
        if ((groups >> i) & 1u)
            w |= (code & 7u) << (3u * i);
    return w;
}

bool whal_recv_cfg_has_category(const whal_rxmon_upload_cfg *cfg, uint32_t category)
{
    static const uint32_t kMasks[3][4] = {
        {0x9249u, 0x9249249u, 0x9249249u, 0x1249249u},
        {0x12492u, 0x12492492u, 0x12492492u, 0x2492492u},
        {0x24924u, 0x24924924u, 0x24924924u, 0x4924924u},
    };
    if (cfg == nullptr || category > 2)
        return false;
    const uint32_t *m = kMasks[category];
    return (cfg->flag1 & m[0]) != 0 || (cfg->flag0 & m[1]) != 0 || (cfg->flags2 & m[2]) != 0 ||
           (cfg->flags3 & m[3]) != 0;
}

void whal_recv_rxpeer_upload_cfg(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg)
{
    if (dev == nullptr || cfg == nullptr)
        return;
    WLAN_LOG(WHAL_RECV_MON_LOG_MODULE,
             WHAL_RECV_MON_LOG_INFO,
             "RXPEER Status ring upload cfg: %lx, flag0: %lx, flag1: %lx, flags2: %lx, flags3: %lx, flags4: %lx, "
             "tlv_flags: %lx\n",
             (uint32_t)(uintptr_t)cfg,
             cfg->flag0,
             cfg->flag1,
             cfg->flags2,
             cfg->flags3,
             cfg->flags4,
             cfg->tlv_flags);
    uint32_t h;
    if (cfg->flags4 == 0)
        h = (cfg->flags3 >> 18) | (((cfg->flags3 >> 24) & 1u) != 0 ? 0x1200u : 0u);
    else
        h = (cfg->flags3 >> 18) | (cfg->flags4 << 9);

    if (mode != 0) {
        if (whal_recv_state *r = whal_recv_state_get(dev->mac_id)) {
            r->subtype_mask_a[0] = subtype_bits(cfg, 2);
            r->subtype_mask_a[1] = data_type_bits(cfg, 2);
            r->subtype_mask_b[0] = subtype_bits(cfg, 1);
            r->subtype_mask_b[2] = data_type_bits(cfg, 1);
        }
        hwio_write(rxdma(dev, 0x134), cfg->flag0);
        hwio_write(rxdma(dev, 0x138), cfg->flag1);
        hwio_write(rxdma(dev, 0x13C), cfg->flags2);
        hwio_write(rxdma(dev, 0x140), cfg->flags3);
        hwio_write(rxdma(dev, 0x130), h);
        set_bits(rxdma(dev, 0x144), 3u, ((cfg->cfg >> 4) & 1u ? 0u : 1u) | ((cfg->cfg >> 5) & 1u ? 0u : 2u));
        set_bits(rxdma(dev, 0x000), 0x1FFu, ring_len(cfg->cfg));
        const uint32_t b26 = (cfg->flags3 >> 26) & 1u, b25 = (cfg->flags3 >> 25) & 1u;
        set_bits(rxdma(dev, 0x130), 0x6D80u, b26 << 8 | b26 << 11 | b26 << 14 | b25 << 7 | b25 << 10 | b25 << 13);
    } else {
        hwio_write(rxdma(dev, 0x0F4), cfg->flag0);
        hwio_write(rxdma(dev, 0x0F8), cfg->flag1);
        hwio_write(rxdma(dev, 0x0FC), cfg->flags2);
        hwio_write(rxdma(dev, 0x100), cfg->flags3);
        hwio_write(rxdma(dev, 0x0F0), h);
    }

    const bool c0 = whal_recv_cfg_has_category(cfg, 0);
    const bool c1 = whal_recv_cfg_has_category(cfg, 1);
    const bool c2 = whal_recv_cfg_has_category(cfg, 2);
    const uint32_t sel8 = cfg->tlv_flags & 0xFFu;
    uint32_t t = c0 ? sel8 : 0u;
    if (c1)
        t |= sel8 << 11;
    if (c2)
        t = (t & ~(0xFFu << 22)) | sel8 << 22;
    uint32_t c = c0 && c1 ? 15u : c1 ? 12u : c0 ? 3u : 0u;
    if (c2)
        c |= 48u;
    uint32_t u = (cfg->tlv_flags >> 8) & 1u;
    for (uint32_t k = 0; k < 4; ++k)
        if ((cfg->tlv_flags >> (9 + k)) & 1u)
            u |= c << (6u * k + 1u);
    if (mode != 0) {
        hwio_write(rxdma(dev, 0x14C), u | ((cfg->tlv_flags >> 13) & 1u) << 25);
        hwio_write(rxdma(dev, 0x148), t);
    } else {
        hwio_write(rxdma(dev, 0x10C), u | 0x2000000u);
        hwio_write(rxdma(dev, 0x108), t | 16u);
    }
}

void whal_recv_rxmon_enable(whal_dev *dev, uint32_t on)
{
    if (dev == nullptr)
        return;
    const uint32_t b = on != 0 ? 1u : 0u;
    set_bits(RXMON_GLOBAL_ENABLE, 1u, b);
    set_bits(dev->mac_id == 0 ? RXMON_MAC0_CFG : RXMON_MAC1_CFG, 0xFFu << 14, 16u << 14);
    const uint32_t mon = dev->mac_id == 0 ? RXMON_PMAC0_MON : RXMON_PMAC1_MON;
    set_bits(mon, 1u, b);
    const uint32_t v = hwio_read(mon) & 1u;
    set_bits(mon, 0x12u, v << 1 | v << 4);
}

void whal_recv_rxmon_kick(whal_dev *dev)
{
    if (dev == nullptr)
        return;
    set_bits(LREO_CTRL, 1u, 1u);
    set_bits(dev->mac_id == 0 ? LREO_MON_KICK_MAC0 : LREO_MON_KICK_MAC1, 2u, 2u);
}

/* ---- per-mode filter translation ------------------------------------------------------ */

namespace {

/* B registers sit this far above their A registers. */
constexpr uint32_t kBOffset = 0x160u;

/* Field layout of a mode: 3-bit fields nine to a register (modes 1, 2) or
 * 2-bit fields fifteen to a register (mode 7). */
struct field_layout {
    uint32_t width, per_reg;
};
field_layout layout_of(uint32_t mode) { return mode == 7 ? field_layout{2, 15} : field_layout{3, 9}; }

struct xlate_args {
    whal_dev *dev;
    uint32_t mode;
    uint32_t fa, fb; /* the mode's codes, cut to the field width */
    uint32_t owner;  /* 1 for MAC 0, 5 for the other MAC */
    bool cat2;       /* the record has a category-2 code */
};

/* Rewrites the fields of n code bits, in the registers from a_first (A)
 * and a_first + 0x160 (B), register pair by register pair in the order of
 * the code bits; b_after[j] takes code bit j's B field as written. */
void rewrite_fields(const xlate_args &x, uint32_t a_first, uint64_t codes, uint32_t n, uint8_t *b_after)
{
    const field_layout l = layout_of(x.mode);
    const uint32_t m = (1u << l.width) - 1u;
    const uint32_t fa = x.fa & m, fb = x.fb & m;
    for (uint32_t r = 0; r * l.per_reg < n; ++r) {
        const uint32_t a_reg = a_first + (x.dev->mac_id != 0 ? WHAL_RXDMA_MAC_STEP : 0u) + 4u * r;
        const uint32_t b_reg = a_reg + kBOffset;
        uint32_t va = hwio_read(a_reg), vb = hwio_read(b_reg);
        for (uint32_t j = r * l.per_reg; j < n && j < (r + 1) * l.per_reg; ++j) {
            const uint32_t sh = l.width * (j - r * l.per_reg);
            uint32_t a = (va >> sh) & m, b = (vb >> sh) & m;
            if ((codes >> j) & 1u) {
                if (x.mode == 1 || x.cat2 || a != x.owner) {
                    a = fa;
                    b = fb;
                }
            } else {
                const uint32_t turns = x.mode == 1 ? x.owner : x.mode == 2 ? 0u : 2u;
                if (a == turns) {
                    a = 3;
                    b = 0;
                }
            }
            va = (va & ~(m << sh)) | a << sh;
            vb = (vb & ~(m << sh)) | b << sh;
            b_after[j] = static_cast<uint8_t>(b);
        }
        hwio_write(a_reg, va);
        hwio_write(b_reg, vb);
    }
}

bool xlate_args_of(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb,
                   xlate_args *x)
{
    if (dev == nullptr || cfg == nullptr || (mode != 1 && mode != 2 && mode != 7))
        return false;
    *x = {dev, mode, fa, fb, dev->mac_id == 0 ? 1u : 5u, whal_recv_cfg_has_category(cfg, 2)};
    return true;
}

/* The receive state's masks are written only in modes 2 and 7 and only
 * when the record has a category-2 code. */
whal_recv_state *mask_state(const xlate_args &x)
{
    return (x.mode == 2 || x.mode == 7) && x.cat2 ? whal_recv_state_get(x.dev->mac_id) : nullptr;
}

/* Subtypes whose B field of category cat reads 2 (mode 7), in the low
 * (half 0) or high (half 1) half of a mask word. */
uint32_t b_field_bits(const uint8_t *b_after, uint32_t cat, uint32_t half)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (b_after[3 * i + cat] == 2)
            w |= 1u << (16 * half + i);
    return w;
}

/* Management (half 0) and control (half 1) subtypes. */
void xlate_subtypes(const xlate_args &x, uint32_t a_first, uint64_t codes, uint32_t half)
{
    uint8_t b_after[48] = {};
    rewrite_fields(x, a_first, codes, 48, b_after);
    whal_recv_state *r = mask_state(x);
    if (r == nullptr)
        return;
    const uint32_t keep = half == 0 ? 0xFFFF0000u : 0x0000FFFFu;
    const uint32_t cat2 = x.mode == 7 ? b_field_bits(b_after, 2, half) : 0u;
    const uint32_t cat1 = x.mode == 7 ? b_field_bits(b_after, 1, half) : 0u;
    r->subtype_mask_a[2] = (r->subtype_mask_a[2] & keep) | cat2;
    r->subtype_mask_b[1] = (r->subtype_mask_b[1] & keep) | cat1;
}

}  // namespace

void whal_recv_filter_xlate_a(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb)
{
    xlate_args x;
    if (xlate_args_of(dev, mode, cfg, fa, fb, &x))
        xlate_subtypes(x, mode == 7 ? RXDMA_MGMT_FILTER_MODE7 : RXDMA_MGMT_FILTER, mgmt_codes(cfg), 0);
}

void whal_recv_filter_xlate_b(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb)
{
    xlate_args x;
    if (xlate_args_of(dev, mode, cfg, fa, fb, &x))
        xlate_subtypes(x, mode == 7 ? RXDMA_CTRL_FILTER_MODE7 : RXDMA_CTRL_FILTER, ctrl_codes(cfg), 1);
}

void whal_recv_filter_xlate_c(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb)
{
    xlate_args x;
    if (!xlate_args_of(dev, mode, cfg, fa, fb, &x))
        return;
    uint32_t cat2 = 0, cat1 = 0;
    for (uint32_t g = 0; g < 2; ++g) {
        const uint32_t first = mode == 7 ? RXDMA_DATA_FILTER_MODE7 + 4u * g : RXDMA_DATA_FILTER + 4u * g;
        const uint32_t types = g == 0 ? 3u : 2u;
        uint8_t b_after[9] = {};
        rewrite_fields(x, first, data_codes(cfg, g), 3 * types, b_after);
        for (uint32_t t = 0; t < types; ++t) {
            if (b_after[3 * t + 2] == 2)
                cat2 |= data_type_value(mode, t, 2);
            if (b_after[3 * t + 1] == 2)
                cat1 |= data_type_value(mode, t, 1);
        }
    }
    if (whal_recv_state *r = mask_state(x)) {
        r->subtype_mask_a[3] = cat2;
        r->subtype_mask_b[3] = cat1;
    }
}

/* ---- upload configuration by mode ----------------------------------------------------------- */

namespace {

void filter_xlate(whal_dev *dev, uint32_t mode, const whal_rxmon_upload_cfg *cfg, uint32_t fa, uint32_t fb)
{
    whal_recv_filter_xlate_a(dev, mode, cfg, fa, fb);
    whal_recv_filter_xlate_b(dev, mode, cfg, fa, fb);
    whal_recv_filter_xlate_c(dev, mode, cfg, fa, fb);
}

/* Length field len0 bits 3-6 in the receive DMA register at ofs: bits 6-9
 * for MAC 0, bits 12-15 (0x3000 higher) for the other MAC. */
void len0_nibble(const whal_dev *dev, uint32_t ofs, uint16_t len0)
{
    const uint32_t sh = dev->mac_id == 0 ? 6u : 12u;
    set_bits(rxdma(dev, ofs), 0xFu << sh, ((len0 >> 3) & 0xFu) << sh);
}

void status_cfg_mode1(whal_dev *dev, const whal_rxmon_upload_cfg *cfg)
{
    hwio_write(rxdma(dev, 0x0E4), cfg->tlv_flags);
    if ((cfg->cfg & 4u) != 0) {
        len0_nibble(dev, 0x008, cfg->len[0]);
        const uint32_t base = dev->mac_id == 0 ? LREO_MON_LEN1_MAC0 : LREO_MON_LEN1_MAC1;
        hwio_write(base, ((uint32_t)cfg->len[0] << 16 | cfg->len[1]) & 0x0FF80FF8u);
        hwio_write(base + 4, ((uint32_t)cfg->len[2] << 16 | cfg->len[3]) & 0x0FF80FF8u);
        hwio_write(base + 8, cfg->len[4] & 0xFF8u);
    }
    if (dev->mac_id == 0)
        filter_xlate(dev, 1, cfg, 1, 1);
    else
        filter_xlate(dev, 1, cfg, 5, 4);
}

void status_cfg_mode2(whal_dev *dev, const whal_rxmon_upload_cfg *cfg, uint32_t length)
{
    if ((cfg->cfg & (1u << 13)) != 0 && (cfg->word56 != 0 || cfg->word60 != 0)) {
        set_bits(LREO_RING_CFG, 1u << 25 | 1u << 17, 1u << 25 | 1u << 17);
        const uint32_t w = ((cfg->word56 * 8u) & 0x7FFF8u) | (cfg->word56 >> 16);
        hwio_write(LREO_MON_W56_A, w);
        hwio_write(LREO_MON_W56_B, w);
        set_bits(LREO_MON_W60_A, 0x1FFFFu, cfg->word60);
        set_bits(LREO_MON_W60_B, 0x1FFFFu, cfg->word60);
    }
    uint32_t b = 3;
    if (whal_recv_cfg_has_category(cfg, 2)) {
        set_bits(LREO_MON_CAT2_CTL, 3u, 0);
        hwio_write(LREO_MON_CAT2_CODES0, whal_recv_code_fill(0x3FF, 30, 2));
        hwio_write(LREO_MON_CAT2_CODES1, whal_recv_code_fill(0x1FF, 27, 2));
        b = 2;
    }
    hwio_write(rxdma(dev, 0x0D8), cfg->tlv_flags);
    const bool mac0 = dev->mac_id == 0;
    if (length != 0)
        set_bits(mac0 ? LREO_MON_LENGTH_MAC0 : LREO_MON_LENGTH_MAC1, 0xFFFFu, length);
    const uint32_t ctl = mac0 ? LREO_MON_CTL_MAC0 : LREO_MON_CTL_MAC1;
    if ((cfg->cfg & 1u) != 0)
        set_bits(ctl, 2u, 2u);
    if ((cfg->cfg & 2u) != 0)
        set_bits(ctl, 1u, 1u);
    if ((cfg->cfg & 4u) != 0) {
        len0_nibble(dev, 0x004, cfg->len[0]);
        const uint32_t base = mac0 ? LREO_MON_LEN_MAC0 : LREO_MON_LEN_MAC1;
        const uint32_t hi = 0x1FFu << 19, lo = 0x1FFu << 3;
        set_bits(base, hi | lo, ((uint32_t)cfg->len[0] & 0xFF8u) << 16 | (cfg->len[1] & 0xFF8u));
        set_bits(base + 4, hi | lo, ((uint32_t)cfg->len[2] & 0xFF8u) << 16 | (cfg->len[3] & 0xFF8u));
        set_bits(base + 8, lo, cfg->len[4] & 0xFF8u);
    }
    filter_xlate(dev, 2, cfg, 0, b);
}

void status_cfg_mode7(whal_dev *dev, const whal_rxmon_upload_cfg *cfg)
{
    whal_recv_rxpeer_upload_cfg(dev, 7, cfg);
    hwio_write(rxdma(dev, 0x0EC), cfg->tlv_flags & 4u);
    if ((cfg->cfg & 4u) != 0)
        set_bits(rxdma(dev, 0x00C), 0x3Fu, (cfg->len[0] >> 3) & 0x3Fu);
    filter_xlate(dev, 7, cfg, 2, 2);
}

}  // namespace

void whal_recv_prog_rx_status_cfg(whal_dev *dev, uint32_t mode, whal_rxmon_upload_cfg *cfg, uint32_t length)
{
    if (dev == nullptr || cfg == nullptr)
        return;
    if ((cfg->flags3 & (1u << 26)) != 0)
        cfg->flags4 = 0x24;
    if ((cfg->flags3 & (1u << 24)) != 0)
        cfg->flags4 = 9;
    switch (mode) {
    case 0: whal_recv_rxpeer_upload_cfg(dev, 0, cfg); break;
    case 1: status_cfg_mode1(dev, cfg); break;
    case 2: status_cfg_mode2(dev, cfg, length); break;
    case 7: status_cfg_mode7(dev, cfg); break;
    default: break;
    }
    const uint32_t f = whal_recv_get_rx_filter(dev);
    const bool cat2 = whal_recv_cfg_has_category(cfg, 2);
    if ((f & (1u << 19)) != 0 && (mode == 4 || mode == 5 || ((mode == 2 || mode == 7) && cat2)))
        whal_recv_update_rx_filter(dev, f);
    whal_recv_apply_subtype_masks(dev);
}

/* ---- receive monitor configuration ------------------------------------------------------------ */

namespace {

/* Bits 1-2 and 4-5 of a monitor register from the type's cfg_len; data
 * types give 0 where management and control give 3. */
uint32_t cfg_len_bits(uint32_t len, bool data)
{
    uint32_t f12, f45 = 1;
    switch (len) {
    case 1: f12 = 0; break;
    case 2: f12 = 1; break;
    case 4: f12 = 2; break;
    case 7:
        f12 = 3;
        f45 = 2;
        break;
    default: f12 = data ? 0u : 3u; break;
    }
    return f12 << 1 | f45 << 4;
}

/* Monitor register of type k (0 management, 1 control, 2 data). */
void mon_type_reg(uint32_t reg, uint32_t mon_len, uint32_t k)
{
    const uint32_t len = (mon_len >> (3 * k)) & 7u;
    const uint32_t pteml = (mon_len >> (9 + k)) & 1u;
    const uint32_t dma = (mon_len >> (12 + k)) & 1u;
    set_bits(reg, 0x3Fu, pteml | cfg_len_bits(len, k == 2) | dma << 3);
}

}  // namespace

void whalProgRxMonCfg(whal_dev *dev, whal_rxmon_upload_cfg *cfg)
{
    if (dev == nullptr || cfg == nullptr)
        return;
    if ((cfg->cfg & 1u) != 0)
        set_bits(RXMON_FILTER_CTL, 2u, 2u);
    if ((cfg->cfg & 2u) != 0)
        set_bits(RXMON_FILTER_CTL, 1u, 1u);
    const uint32_t b13 = (cfg->cfg >> 13) & 1u;
    set_bits(RXMON_CFG, 3u << 6, (b13 << 6) | (b13 << 7));
    const bool mac0 = dev->mac_id == 0;
    const uint32_t pmac = mac0 ? RXMON_PMAC0_BASE : RXMON_PMAC1_BASE;
    set_bits(pmac + 0x98, 1u << 16 | 0x1FFFu << 3, (cfg->mon_len >> 31) << 16 | (cfg->mon_field & 0x1FFFu) << 3);
    set_bits(rxdma(dev, 0x000), 0x1FFu, ring_len(cfg->cfg));

    const uint32_t ml = cfg->mon_len;
    const uint32_t pteml = (ml >> 9) & 7u;
    WLAN_LOG(WHAL_RECV_MON_LOG_MODULE,
             WHAL_RECV_MON_LOG_INFO,
             "whalProgRxMonCfg - cfg_len_mgmt:%x pTEML:%x dma_mpdu_mgmt:%x",
             ml & 7u,
             pteml,
             (ml >> 12) & 1u);
    mon_type_reg(pmac + 0x14, ml, 0);
    WLAN_LOG(WHAL_RECV_MON_LOG_MODULE,
             WHAL_RECV_MON_LOG_INFO,
             "whalProgRxMonCfg - cfg_len_ctrl:%x pTEML:%x dma_mpdu_ctrl:%x",
             (ml >> 3) & 7u,
             pteml,
             (ml >> 13) & 1u);
    mon_type_reg(pmac + 0x0C, ml, 1);
    WLAN_LOG(WHAL_RECV_MON_LOG_MODULE,
             WHAL_RECV_MON_LOG_INFO,
             "whalProgRxMonCfg - cfg_len_data:%x pTEML:%x dma_mpdu_data:%x",
             (ml >> 6) & 7u,
             pteml,
             (ml >> 14) & 1u);
    mon_type_reg(pmac + 0x04, ml, 2);

    if (b13 != 0) {
        set_bits(pmac + 0x70, 0xFFFFFu, cfg->win_a);
        set_bits(pmac + 0x74, 0xFFu, cfg->win_a >> 20);
        set_bits(pmac + 0x78, 0xFFFFFu, cfg->win_b);
        set_bits(pmac + 0x6C, 0xFFFFFu, cfg->win_c);
    }
    whal_recv_prog_rx_status_cfg(dev, 7, cfg, 0x2000);
    if (whal_recv_cfg_has_category(cfg, 1))
        whal_recv_apply_subtype_masks(dev);
    whal_recv_state *r = whal_recv_state_get(dev->mac_id);
    if (dev->regs == 0)
        return;
    const uint32_t w = (uint32_t)dev->regs;
    if (r != nullptr && whal_recv_cfg_has_category(cfg, 2)) {
        hwio_write(w + 0xC5BCu, ~(r->subtype_mask_a[2] | r->subtype_mask_a[0]));
        hwio_write(w + 0xC5C0u, ~(r->subtype_mask_a[3] | r->subtype_mask_a[1]));
    } else {
        hwio_write(w + 0xC5BCu, 0xFFFFFFFFu);
        hwio_write(w + 0xC5C0u, 0xFFFFFFFFu);
    }
}
