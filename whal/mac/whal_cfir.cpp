/*
 * CFR capture (whal_cfir.h).
 *
 * whal_cfir_configure builds the enable record from the request and the
 * kept fixed-chain bytes and applies it only when it differs from the one
 * kept; the PHY side goes through the PHY layer's CFR enable and profiles,
 * the MAC side is bit 1 of window 0xC08C and the capture filter registers
 * from window 0xC700.
 */
#include "whal/whal_cfir.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_rtt.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_rtt.h"

#define WHAL_CFIR_LOG_MODULE 7u
#define WHAL_CFIR_LOG_INFO 2u
#define CLOG(...) WLAN_LOG(WHAL_CFIR_LOG_MODULE, WHAL_CFIR_LOG_INFO, __VA_ARGS__)

namespace {

whal_cfir_state g_cfir[WHAL_MAX_MACS];

constexpr uint32_t CFIR_RX_CTRL = MAC_CFIR_RX_CTRL_OFF; /* MAC_CFIR_RX_CAPTURE_ON: capture on */
constexpr uint32_t CAP_CTRL = 0xC700, CAP_INTERVAL = 0xC704, CAP_W1 = 0xC708, CAP_W2 = 0xC70C, CAP_DURATION = 0xC710,
                   CAP_W3 = 0xC714, CAP_W4 = 0xC718;
constexpr uint32_t CAP_TA = 0xC71C, CAP_TA_HI = 0xC75C, CAP_TA_MASK = 0xC79C, CAP_TA_MASK_HI = 0xC7DC;
constexpr uint32_t CAP_RA = 0xC81C, CAP_RA_HI = 0xC85C, CAP_RA_MASK = 0xC89C, CAP_RA_MASK_HI = 0xC8DC;
constexpr uint32_t CAP_BW_NSS = 0xC91C, CAP_SUBTYPE = 0xC95C, CAP_DATA_SUBTYPE = 0xC99C;
/* PHY profiles of the enable. */
constexpr uint32_t PROFILE_CAPTURE = 34, PROFILE_RTT = 7, PROFILE_NO_RTT = 8;

void set_field(const whal_dev *dev, uint32_t off, uint32_t mask, uint32_t v)
{
    hwio_write_masked((uint32_t)dev->regs + off, mask, v);
}
void set_bits(const whal_dev *dev, uint32_t off, uint32_t bits) { set_field(dev, off, bits, bits); }
void wr(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }
uint32_t rd(const whal_dev *dev, uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }

whal_cfir_state *state_of(const whal_dev *dev) { return dev != nullptr ? whal_cfir_state_get(dev->mac_id) : nullptr; }

}  // namespace

whal_cfir_state *whal_cfir_state_get(uint32_t mac_id) { return mac_id < WHAL_MAX_MACS ? &g_cfir[mac_id] : nullptr; }

void whal_cfir_configure(whal_dev *dev, uint8_t request)
{
    whal_cfir_state *s = state_of(dev);
    if (s == nullptr)
        return;
    const uint32_t rtt = request & 1u, cfr = (request >> 1) & 1u, cir = (request >> 2) & 1u,
                   cir11b = (request >> 3) & 1u, rcc = (request >> 4) & 1u;
    whal_cfir_enable_rec r{};
    const bool any = rtt | cfr | cir | rcc;
    r.flags = (uint8_t)(rtt | (any ? 2u : 0u) | rtt << 2);
    r.enaFixedStrChain = s->enaFixedStrChain;
    r.fixedStrChainIdx = s->fixedStrChainIdx;
    uint16_t ce = 0;
    if (cfr | rcc)
        ce |= 3u;
    if (cir)
        ce |= 0xCu;
    if (any)
        ce |= 0x10u;
    if (rcc)
        ce |= 0x20u;
    if (cir11b)
        ce |= 0x80u;
    r.capture_enables = ce;
    r.enableRcc = (uint8_t)rcc;
    if (memcmp(&r, &s->enable, sizeof r) == 0)
        return;
    CLOG("whal_cfir_configure: rtt %d capture_cfr %d capture_cir %d capture_rcc %d capture_11bCir %d",
         rtt,
         cfr,
         cir,
         rcc,
         cir11b);
    whal_cfir_enable(dev, &r);
    s->enable = r;
}

void whal_cfir_enable(whal_dev *dev, const whal_cfir_enable_rec *record)
{
    if (dev == nullptr || record == nullptr)
        return;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(record);
    CLOG("whal_cfir_enable: enaRttPerBurst %d enaFixedStrChain %d fixedStrChainIdx 0x%02x, enableCfr | enableCir | "
         "enableRcc :0x%x",
         record->flags & 1u,
         record->enaFixedStrChain,
         (uint32_t)(b[2] | b[3] << 8),
         0x10000u * (record->capture_enables & 1u) + 0x100u * ((record->capture_enables >> 2) & 1u) +
             (record->enableRcc & 1u));
    phyrf_reset_cfr_enable(dev->phy_ctx, b);
    if (phyrf_profile_switch != 0) {
        uint8_t data[8];
        memcpy(data, b + offsetof(whal_cfir_enable_rec, capture_enables), sizeof data);
        phyrf_adt_RunProfile(dev->phy_ctx, PROFILE_CAPTURE, data, 0);
        const bool rtt = (record->enableRcc & 1u) != 0 || (record->flags & 1u) != 0;
        phyrf_adt_RunProfile(dev->phy_ctx, rtt ? PROFILE_RTT : PROFILE_NO_RTT, data, 0);
    }
    const bool on = (record->capture_enables & 5u) != 0;
    set_field(dev, CFIR_RX_CTRL, MAC_CFIR_RX_CAPTURE_ON, on ? MAC_CFIR_RX_CAPTURE_ON : 0u);
    whal_reset_post_note_cfir_enable();
}

void whal_cfir_reapply(whal_dev *dev)
{
    whal_cfir_state *s = state_of(dev);
    if (s == nullptr)
        return;
    s->enable.enaFixedStrChain = s->enaFixedStrChain;
    s->enable.fixedStrChainIdx = s->fixedStrChainIdx;
    whal_cfir_enable(dev, &s->enable);
}

uint32_t whal_cfir_set_fixed_chain(uint32_t mac_id, int32_t chain)
{
    whal_cfir_state *s = whal_cfir_state_get(mac_id);
    if (s == nullptr)
        return 0;
    s->enaFixedStrChain = chain >= 0 ? 1u : 0u;
    s->fixedStrChainIdx = chain >= 0 ? (uint8_t)chain : 0u;
    return s->enaFixedStrChain;
}

uint32_t whal_cfir_setup_fixed_rx_rtt_chain(whal_dev *dev)
{
    const whal_rtt_chain_cfg *r = whal_rtt_chain_cfg_get(dev->mac_id);
    if (r == nullptr)
        return 0;
    CLOG("whal_cfir_setup_fixed_rx_rtt_chain: mode %d rtt_rx_chain_idx%d", r->cfr_mode, r->cfr_rx_chain_idx);
    return whal_cfir_set_fixed_chain(dev->mac_id, r->cfr_mode == 2 ? (int32_t)r->cfr_rx_chain_idx : -1);
}

void whal_cfir_capture_global_cfg(whal_dev *dev, const whal_cfir_global_cfg *cfg)
{
    if (dev == nullptr || cfg == nullptr)
        return;
    set_field(dev, CAP_INTERVAL, 0xFFFFFFu, cfg->capture_interval);
    wr(dev, CAP_W1, cfg->further[0]);
    set_field(dev, CAP_W2, 0x1Fu, cfg->further[1]);
    set_field(dev, CAP_DURATION, 0xFFFFFFu, cfg->capture_duration);
    set_field(dev, CAP_W3, 0xFF00u, (cfg->further[2] & 0xFFu) << 8);
    set_field(dev, CAP_W4, 0xFFFFu, cfg->further[3]);
    set_field(dev, CAP_W4, 1u << 16, cfg->further[3]);
    set_field(dev, CAP_W3, 1u, (cfg->further[2] & 0x1FFu) != 0 ? 1u : 0u);
    wr(dev, CAP_CTRL, 0x81);
    const uint32_t t = cfg->filter_type;
    if (t & 1u)
        set_bits(dev, CAP_CTRL, 1u << 1);
    if (t & 2u)
        set_bits(dev, CAP_CTRL, 1u << 0);
    if (t & 4u)
        set_bits(dev, CAP_CTRL, 1u << 3);
    if (t & 8u)
        set_bits(dev, CAP_CTRL, 1u << 4);
    if (t & 0x10u) {
        set_bits(dev, CAP_CTRL, 1u << 2);
        set_bits(dev, CAP_CTRL, (cfg->filter_group_bitmap & 0xFFFFu) << 16);
        set_bits(dev, CAP_CTRL, 1u << 9);
        if (t & 0x40u)
            set_bits(dev, CAP_CTRL, 1u << 12);
    }
    if (t & 0x20u)
        set_bits(dev, CAP_CTRL, 1u << 5);
}

void whal_cfir_capture_cfg(whal_dev *dev, const whal_cfir_group *group, uint32_t g)
{
    whal_cfir_state *s = state_of(dev);
    if (s == nullptr || group == nullptr || g >= WHAL_CFIR_GROUPS)
        return;
    /* The group may be the kept copy itself (the WAL's replay after a reset). */
    const whal_cfir_group in = *group;
    whal_cfir_group &k = s->groups[g];
    const uint32_t q = 4u * g;
    static const uint8_t k_order[9] = {0, 1, 2, 3, 5, 4, 6, 7, 8};
    for (uint8_t bit : k_order) {
        if ((in.valid_mask & (1u << bit)) == 0)
            continue;
        k.valid_mask |= (uint16_t)(1u << bit);
        switch (bit) {
        case 0:
            k.ta_lo = in.ta_lo, k.ta_hi = in.ta_hi;
            wr(dev, CAP_TA + q, in.ta_lo);
            wr(dev, CAP_TA_HI + q, in.ta_hi);
            break;
        case 1:
            k.ta_mask_lo = in.ta_mask_lo, k.ta_mask_hi = in.ta_mask_hi;
            wr(dev, CAP_TA_MASK + q, in.ta_mask_lo);
            wr(dev, CAP_TA_MASK_HI + q, in.ta_mask_hi);
            break;
        case 2:
            k.ra_lo = in.ra_lo, k.ra_hi = in.ra_hi;
            wr(dev, CAP_RA + q, in.ra_lo);
            wr(dev, CAP_RA_HI + q, in.ra_hi);
            break;
        case 3:
            k.ra_mask_lo = in.ra_mask_lo, k.ra_mask_hi = in.ra_mask_hi;
            wr(dev, CAP_RA_MASK + q, in.ra_mask_lo);
            wr(dev, CAP_RA_MASK_HI + q, in.ra_mask_hi);
            break;
        case 4:
            k.bw_filter = in.bw_filter & 0x3Fu;
            wr(dev, CAP_BW_NSS + q, (rd(dev, CAP_BW_NSS + q) & 0x3FC0u) | k.bw_filter);
            break;
        case 5:
            k.nss_filter = in.nss_filter & 0xFFu;
            wr(dev, CAP_BW_NSS + q, (rd(dev, CAP_BW_NSS + q) & 0x3Fu) | k.nss_filter << 6);
            break;
        case 6:
            k.mgmt_subtype_filter = in.mgmt_subtype_filter & 0xFFFFu;
            set_field(dev, CAP_SUBTYPE + q, 0xFFFFu, k.mgmt_subtype_filter);
            break;
        case 7:
            k.ctrl_subtype_filter = in.ctrl_subtype_filter & 0xFFFFu;
            set_field(dev, CAP_SUBTYPE + q, 0xFFFF0000u, k.ctrl_subtype_filter << 16);
            break;
        default:
            k.data_subtype_filter = in.data_subtype_filter;
            wr(dev, CAP_DATA_SUBTYPE + q, in.data_subtype_filter);
            break;
        }
    }
    whal_reset_post_note_cfir_group(g);
}

int32_t whal_cfir_num_tones(uint32_t type, uint32_t bw, uint32_t k)
{
    if (bw > 3)
        return -1;
    static const int32_t k_full[4] = {128, 256, 512, 1024};
    switch (type) {
    case 0:
    case 3: return k_full[bw];
    case 2: return bw <= 1 || k == 1 ? k_full[bw] : -1;
    case 4:
        if (bw == 0)
            return k == 1 ? 128 : k == 2 ? 256 : k == 4 ? 512 : -1;
        if (bw == 1)
            return k == 1 ? 256 : k == 2 ? 512 : -1;
        return k == 1 ? k_full[bw] : -1;
    default: return -1;
    }
}

uint32_t whal_cfir_capture_len(uint32_t type, uint32_t bw, uint32_t k, uint32_t n1, uint32_t n2)
{
    if (bw > 3)
        return 0;
    static const uint32_t k_hdr[4] = {256, 512, 1024, 2048};
    const uint32_t tones = (uint32_t)whal_cfir_num_tones(type, bw, k);
    return (k_hdr[bw] * k * n1 + n2 * tones * 4u + 71u) & ~7u;
}
