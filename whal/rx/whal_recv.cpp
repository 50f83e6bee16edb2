/*
 * MAC receive configuration: the receive filter and the filter type, the
 * BSS colour slots, spatial reuse and the receive parameters, and the
 * MAC's receive state record.
 *
 * The WAL (device core, transmit and receive paths, PHY/RF layer) calls
 * these on the pdev's owning thread with the MAC's handle; the callers
 * serialise them and none takes a lock.  Each operation writes the MAC's
 * receive PCU registers at once and keeps what it wrote in the MAC's
 * receive state record, from which the WAL reads the filter word back
 * before each change and the receive stop, reset and monitor
 * configuration read their copies.  A handle without a register window
 * (regs 0) updates only the record; a MAC without a record (none is
 * allocated before whal_attach) is left alone.  The multicast hash, the
 * miscellaneous receive word, the address filters, BSS colour slots 4-7
 * and the UL-response slots are single register writes, as are the
 * receive DMA's mode and its initial settings.  Spatial reuse tells the
 * PHY the BSS colour and its flag through the baseband's reset-interface
 * commands.
 */
#include "whal/whal_recv.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/err/cmnos_callers.h"
#include "hw/hwio.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "whal/whal_dev.h"

#define WHAL_RECV_LOG_MODULE 12u
#define WHAL_RECV_LOG_INFO 2u

/* Receive PCU registers (window offsets). */
#define WHAL_RXPCU_FILTER0_OFS 0xC06Cu
#define WHAL_RXPCU_FILTER1_OFS 0xC070u
#define WHAL_RXPCU_FILTER2_OFS 0xC2ECu
#define WHAL_RXPCU_FILTER2B_OFS 0xC2F0u
#define WHAL_RXPCU_FILTER2C_OFS 0xC2F4u
#define WHAL_RXPCU_MON_MASK_LO_OFS 0xC5BCu
#define WHAL_RXPCU_MON_MASK_HI_OFS 0xC5C0u
#define WHAL_RXPCU_MON_CTRL_OFS 0xC2A4u
#define WHAL_RXPCU_PKTGEN_A_OFS 0xC3B8u
#define WHAL_RXPCU_PKTGEN_B_OFS 0xC3BCu
#define WHAL_RXPCU_PKTGEN_C_OFS 0xC3C0u
#define WHAL_RXPCU_BCN_CTRL_OFS 0x928Cu
#define WHAL_RXPCU_MCAST_LO_OFS 0xC064u
#define WHAL_RXPCU_MCAST_HI_OFS 0xC068u
#define WHAL_RXPCU_MISC_CFG_OFS 0xC08Cu
#define WHAL_RXPCU_BSS_COLOR_EXT_OFS 0xC05Cu
#define WHAL_RXPCU_UL_RESP_OFS 0xC618u
#define WHAL_RXPCU_UL_SLOT_OFS 0xCD94u
#define WHAL_RXPCU_SUBTYPE_LO_OFS 0xC5B4u
#define WHAL_RXPCU_SUBTYPE_HI_OFS 0xC5B8u
#define WHAL_RXPCU_SUBTYPE_CTRL_OFS 0xC29Cu
#define WHAL_RXPCU_BSS_COLOR_OFS 0xC058u
#define WHAL_RXPCU_SMART_ANT_OFS MAC_TXPCU_RESP_VALUE_OFF
#define WHAL_RXPCU_SMART_ANT_RX_OFS MAC_RXPCU_RESP_VALUE_OFF
#define WHAL_RXPCU_SR_CTRL_OFS 0xC0C8u
#define WHAL_RXPCU_SR_PSR_OFS 0xC0CCu
#define WHAL_RXPCU_SR_OBSS_PD_OFS 0xC0D0u
#define WHAL_RXPCU_SR_TX_OFS 0x17A40u

/* REO control register (fixed address) and its ring status registers. */
#define WHAL_REO_CTRL_REG REO_BASE

/* Firmware mode in which the receive filter also programs the packet
 * generator's receive registers. */
#define WHAL_RECV_FW_MODE_PKTGEN 1u

namespace {

whal_recv_state *g_recv_state[WHAL_MAX_MACS];

whal_recv_state *recv_of(whal_dev *whal) { return whal != nullptr ? whal_recv_state_get(whal->mac_id) : nullptr; }

/* Register bit of filter bits 0-19 (register 0) and 20-29 (register 1);
 * 0xFF: none.  Entries 12, 17 and 18 are overridden when the word is built. */
constexpr uint8_t kFilterBit[30] = {
    0,  1,  2,  3,    4,    7,    9,    10,   14,   15,   /* 0-9 */
    20, 29, 30, 31,   17,   0xFF, 0xFF, 5,    13,   0xFF, /* 10-19 */
    14, 8,  10, 0xFF, 0xFF, 0xFF, 11,   0xFF, 0xFF, 0xFF, /* 20-29 */
};

uint32_t bit(uint32_t f, uint32_t from, uint32_t to) { return ((f >> from) & 1u) << to; }

uint32_t rd(whal_dev *w, uint32_t ofs) { return hwio_read((uint32_t)w->regs + ofs); }
void wr(whal_dev *w, uint32_t ofs, uint32_t v) { hwio_write((uint32_t)w->regs + ofs, v); }

}  // namespace

void whal_rx_intr_status_ack(whal_dev *whal, uint32_t status_reg, uint32_t bits)
{
    (void)whal;
    if (bits != 0)
        hwio_write(status_reg, bits);
}

void whal_recv_update_rx_filter(whal_dev *whal, uint32_t f)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    if (whal->regs == 0) {
        r->filter = f;
        return;
    }
    uint32_t r0 = rd(whal, WHAL_RXPCU_FILTER0_OFS) & 0x1FE00000u;
    uint32_t r1 = rd(whal, WHAL_RXPCU_FILTER1_OFS) & ~0x000FFF00u;
    for (uint32_t i = 0; i < 30; ++i) {
        if ((f & (1u << i)) == 0 || kFilterBit[i] == 0xFF)
            continue;
        if (i <= 19)
            r0 |= 1u << kFilterBit[i];
        else
            r1 |= 1u << kFilterBit[i];
    }
    uint32_t extra = bit(f, 28, 6) | bit(f, 17, 5) | bit(f, 27, 13) | bit(f, 29, 16);
    if ((f & (1u << 12 | 1u << 15 | 1u << 16)) != 0)
        extra |= 1u << 30;
    r0 = (extra | (r0 & 0xBFFEDF9Fu)) ^ 0x2000u;
    wr(whal, WHAL_RXPCU_FILTER0_OFS, r0);
    wr(whal, WHAL_RXPCU_FILTER1_OFS, r1);

    const uint32_t r2 = (rd(whal, WHAL_RXPCU_FILTER2_OFS) & 0xBBBFFFFBu) | bit(f, 15, 2) | bit(f, 16, 26) |
                        bit(f, 23, 22) | bit(f, 24, 30);
    wr(whal, WHAL_RXPCU_FILTER2_OFS, r2);

    const bool pktgen = platform_get_fw_mode() == WHAL_RECV_FW_MODE_PKTGEN;
    if ((f & (1u << 19)) != 0) {
        wr(whal, WHAL_RXPCU_MON_MASK_LO_OFS, ~(r->subtype_mask_a[2] | r->subtype_mask_a[0]));
        wr(whal, WHAL_RXPCU_MON_MASK_HI_OFS, ~(r->subtype_mask_a[3] | r->subtype_mask_a[1]));
        wr(whal, WHAL_RXPCU_MON_CTRL_OFS, rd(whal, WHAL_RXPCU_MON_CTRL_OFS) & ~(1u << 27));
        if (pktgen) {
            wr(whal, WHAL_RXPCU_PKTGEN_A_OFS, 0xFFFFFFFCu);
            wr(whal, WHAL_RXPCU_PKTGEN_B_OFS, 0xFFFFFFFFu);
            wr(whal, WHAL_RXPCU_PKTGEN_C_OFS, 0xFFFFFFFFu);
        }
    } else {
        wr(whal, WHAL_RXPCU_MON_MASK_LO_OFS, 0xFFFFFFFFu);
        wr(whal, WHAL_RXPCU_MON_MASK_HI_OFS, 0xFFFFFFFFu);
        if (pktgen) {
            wr(whal, WHAL_RXPCU_FILTER2_OFS, 3u);
            wr(whal, WHAL_RXPCU_FILTER2B_OFS, 0u);
            wr(whal, WHAL_RXPCU_FILTER2C_OFS, 0u);
        }
    }
    wr(whal, WHAL_RXPCU_BCN_CTRL_OFS, (rd(whal, WHAL_RXPCU_BCN_CTRL_OFS) & ~(1u << 2)) | bit(f, 25, 2));

    r->filter_reg2 = r2;
    r->filter_reg0 = r0;
    r->filter_reg1 = r1;
    r->filter = f;
}

uint32_t whal_recv_get_rx_filter(whal_dev *whal)
{
    whal_recv_state *r = recv_of(whal);
    return r != nullptr ? r->filter : 0;
}

void whal_recv_get_filter_regs(whal_dev *whal, uint32_t out[3])
{
    whal_recv_state *r = recv_of(whal);
    out[0] = r != nullptr ? r->filter_reg0 : 0;
    out[1] = r != nullptr ? r->filter_reg1 : 0;
    out[2] = r != nullptr ? r->filter_reg2 : 0;
}

void whal_recv_set_filter_type(whal_dev *whal, uint32_t filter_type, uint32_t frame_type)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->filter_type = filter_type;
    r->frame_type = frame_type;
    if (whal->regs == 0)
        return;
    const uint32_t ft = frame_type & 0x3Fu;
    const uint32_t r0 = (rd(whal, WHAL_RXPCU_FILTER0_OFS) & ~0x1FE00000u) | ft << 21 | (filter_type & 3u) << 27;
    wr(whal, WHAL_RXPCU_FILTER0_OFS, r0);
    const uint32_t r1 = (rd(whal, WHAL_RXPCU_FILTER1_OFS) & 0x000FFFFFu) | ft << 20 | ft << 26;
    wr(whal, WHAL_RXPCU_FILTER1_OFS, r1);
    WLAN_LOG(WHAL_RECV_LOG_MODULE,
             WHAL_RECV_LOG_INFO,
             "mac=%d, filter_type=%x frame_type=%x rx_filter:0x%x,0x%x",
             whal->mac_id,
             filter_type,
             frame_type,
             r0,
             r1);
    r->filter_reg0 = r0;
    r->filter_reg1 = r1;
}

void whal_recv_get_filter_type(whal_dev *whal, uint32_t *filter_type, uint32_t *frame_type)
{
    whal_recv_state *r = recv_of(whal);
    *filter_type = r != nullptr ? r->filter_type : 0;
    *frame_type = r != nullptr ? r->frame_type : 0;
}

void whal_recv_set_mcast_filter(whal_dev *whal, uint32_t lo, uint32_t hi)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->mcast_hash_lo = lo;
    r->mcast_hash_hi = hi;
    if (whal->regs == 0)
        return;
    wr(whal, WHAL_RXPCU_MCAST_LO_OFS, lo);
    wr(whal, WHAL_RXPCU_MCAST_HI_OFS, hi);
}

void whal_recv_set_misc_cfg(uintptr_t regs, uint32_t a, uint32_t b)
{
    const uint32_t addr = (uint32_t)regs + WHAL_RXPCU_MISC_CFG_OFS;
    const uint32_t set = (a != 0 && b != 0) ? 0x04012100u : 0x04002100u;
    hwio_write(addr, (hwio_read(addr) & 0x00FE00FFu) | set);
}

void whal_recv_set_addr_filter(whal_dev *whal, uint32_t index, uint32_t lo, uint32_t hi)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    if (index == 0) {
        wr(whal, WHAL_RXPCU_FILTER2_OFS, lo);
        wr(whal, WHAL_RXPCU_FILTER2B_OFS, hi);
        return;
    }
    if (index > 3)
        return;
    const uint32_t base = 0xC314u + 0x10u * (index - 1u);
    wr(whal, base + 4u, lo);
    wr(whal, base + 8u, hi);
    wr(whal, base, 0);
}

void whal_set_bss_color_ext(uintptr_t regs, uint32_t color, uint32_t enable, uint32_t slot)
{
    if (slot < 4 || slot > 7)
        return;
    const uint32_t addr = (uint32_t)regs + WHAL_RXPCU_BSS_COLOR_EXT_OFS;
    const uint32_t sh = 8u * (slot - 4u);
    uint32_t v = hwio_read(addr) & ~(0x7Fu << sh);
    v |= (color & 0x3Fu) << sh | (enable != 0 ? 1u : 0u) << (sh + 6u);
    hwio_write(addr, v);
}

void whal_recv_set_ul_resp(whal_dev *whal, uint32_t enable, uint32_t slot)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    const uint32_t v = rd(whal, WHAL_RXPCU_UL_SLOT_OFS);
    if (enable == 0) {
        wr(whal, WHAL_RXPCU_UL_RESP_OFS, 0x1FFu);
        wr(whal, WHAL_RXPCU_UL_SLOT_OFS, v & ~(0xFFu << 6));
        return;
    }
    wr(whal, WHAL_RXPCU_UL_RESP_OFS, 0x100u);
    if (slot <= 3)
        wr(whal, WHAL_RXPCU_UL_SLOT_OFS, v | 1u << (6u + slot));
    else if (slot == 0xFFu)
        wr(whal, WHAL_RXPCU_UL_SLOT_OFS, v & ~(0xFFu << 6));
}

void whal_recv_apply_subtype_masks(whal_dev *whal)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr || whal->regs == 0)
        return;
    wr(whal, WHAL_RXPCU_SUBTYPE_LO_OFS, ~(r->subtype_mask_b[0] | r->subtype_mask_b[1]));
    wr(whal, WHAL_RXPCU_SUBTYPE_HI_OFS, ~(r->subtype_mask_b[2] | r->subtype_mask_b[3]));
    wr(whal, WHAL_RXPCU_SUBTYPE_CTRL_OFS, rd(whal, WHAL_RXPCU_SUBTYPE_CTRL_OFS) & ~(1u << 20));
}

void whal_recv_set_rxdma_mode(whal_dev *whal, uint32_t mode, uint32_t arg)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->rxdma_mode = mode;
    r->rxdma_arg = arg;
    const uint32_t step = whal->mac_id != 0 ? 0x3000u : 0u;
    const uint32_t a = RXDMA_MAC_MODE(0) + step, b = RXDMA_MAC_CMN_CFG(0) + step;
    hwio_write(a, hwio_read(a) | 1u << 2);
    uint32_t v = hwio_read(b) | 1u << 16;
    if (mode == 2)
        v |= 3u;
    else if (mode == 1)
        v = (v & ~3u) | 1u;
    else if (mode == 0)
        v &= ~3u;
    hwio_write(b, v);
    hwio_write(RXDMA_MAC_BASE(0) + step, 0x232020u);
}

void whal_recv_set_rx_cfg(uint32_t mac_id, uint32_t enable, uint32_t a, uint32_t b)
{
    whal_recv_state *r = whal_recv_state_get(mac_id);
    if (r == nullptr)
        return;
    r->rx_cfg_enable = static_cast<uint8_t>(enable);
    r->rx_cfg_a = a;
    r->rx_cfg_b = b;
    const uint32_t reg = RXDMA_RX_CFG;
    uint32_t v = hwio_read(reg);
    v = (v & ~1u) | (enable & 1u);
    v = (v & ~2u) | (enable != 0 ? 2u : 0u);
    v &= ~4u;
    v = (v & ~(0x1FFu << 4)) | (a & 0x1FFu) << 4;
    v = (v & ~(0x1FFu << 13)) | (b & 0x1FFu) << 13;
    hwio_write(reg, v);
}

void whal_recv_init_rxdma_cfg(whal_dev *whal)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS)
        return;
    const uint32_t reg = whal->mac_id == 0 ? RXDMA_MAC_CFG(0) : RXDMA_MAC_CFG(1);
    uint32_t v = (hwio_read(reg) & 0xFFFFFu) | 1u << 26;
    v |= 1u << 2;
    v = (v & ~(0xFFFu << 4)) | 0x200u << 4;
    v |= 1u;
    v = (v & ~(0xFu << 16)) | 4u << 16;
    v |= 2u;
    hwio_write(reg, v);
    if (whal->regs == 0)
        return;
    wr(whal, 0xC384u, 0x3200u);
    wr(whal, 0xC394u, 0x3FFFu);
    wr(whal, 0xC390u, 0x3FFFu);
    wr(whal, 0xC398u, 0x200u);
    wr(whal, 0xC388u, 0x3FFFu);
    wr(whal, 0xC38Cu, 0x200u);
}

void whal_recv_set_subtype_masks(whal_dev *whal, const uint32_t mask_a[4], const uint32_t mask_b[4])
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        r->subtype_mask_a[i] = mask_a[i];
        r->subtype_mask_b[i] = mask_b[i];
    }
}

void whal_recv_set_smart_antenna(whal_dev *whal, uint32_t value, uint32_t enable)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    if (enable != 0) {
        value &= 0xFFFFFFu;
        if (whal->regs != 0) {
            if (r->smart_ant_skip == 0) {
                wr(whal, WHAL_RXPCU_SMART_ANT_OFS, (rd(whal, WHAL_RXPCU_SMART_ANT_OFS) & ~0xFFFFFFu) | value);
                wr(whal, WHAL_RXPCU_SMART_ANT_OFS, rd(whal, WHAL_RXPCU_SMART_ANT_OFS) | 3u << 24);
            }
            wr(whal, WHAL_RXPCU_SMART_ANT_RX_OFS, (rd(whal, WHAL_RXPCU_SMART_ANT_RX_OFS) & ~0xFFFFFFu) | value);
        }
        r->smart_ant_value = value;
    }
    r->smart_ant_enable = static_cast<uint8_t>(enable);
}

namespace {

/* REO ring status registers (offsets from the REO control register), the
 * enable bit each sets and the width of its size field (from bit 8). */
struct ring_enable {
    uint16_t ofs;
    uint8_t bit;
    uint8_t size_bits;
};
constexpr ring_enable kRingEnables[] = {
    {0x09C, 9, 16},
    {0x39C, 31, 16},
    {0x234, 12, 16},
    {0x2AC, 21, 16},
    {0x324, 22, 16},
    {0x504, 13, 20},
    {0x57C, 14, 20},
    {0x5F4, 15, 20},
    {0x66C, 16, 20},
    {0x9B4, 17, 20},
    {0xA2C, 19, 16},
    {0xAA4, 20, 16},
};

}  // namespace

void whal_recv_set_ring_enables(whal_dev *whal)
{
    (void)whal;
    uint32_t set = 1u;
    for (const ring_enable &e : kRingEnables) {
        const uint32_t size = (hwio_read(WHAL_REO_CTRL_REG + e.ofs) >> 8) & ((1u << e.size_bits) - 1u);
        if (size != 0)
            set |= 1u << e.bit;
    }
    hwio_write(WHAL_REO_CTRL_REG, hwio_read(WHAL_REO_CTRL_REG) | set);
}

/* ---- BSS colour and spatial reuse --------------------------------------------------- */

namespace {

/* The colour of the highest enabled slot of window 0xC058 (3 down to 0),
 * 0 when none is enabled. */
uint32_t highest_enabled_color(uint32_t v)
{
    for (uint32_t n = 4; n-- > 0;)
        if ((v >> (8u * n + 6u)) & 1u)
            return (v >> (8u * n)) & 0x3Fu;
    return 0;
}

void set_w(whal_dev *w, uint32_t ofs, uint32_t bits) { wr(w, ofs, rd(w, ofs) | bits); }
void clr_w(whal_dev *w, uint32_t ofs, uint32_t bits) { wr(w, ofs, rd(w, ofs) & ~bits); }
/* Bits mask of window ofs = value (shifted into place by the caller). */
void field_w(whal_dev *w, uint32_t ofs, uint32_t mask, uint32_t value)
{
    wr(w, ofs, (rd(w, ofs) & ~mask) | (value & mask));
}

/* Tells the PHY the colour of the highest enabled slot, with on and the
 * OBSS threshold. */
void sr_phy_color(whal_dev *whal, const whal_recv_state *r, uint32_t on)
{
    const uint32_t color = whal->regs != 0 ? highest_enabled_color(rd(whal, WHAL_RXPCU_BSS_COLOR_OFS)) : 0u;
    hcaBbCmd_reset_51F(whal->phy_ctx, on, r->obss_thresh, color);
}

void sr_bitmaps_non_srg(whal_dev *w, const whal_recv_state *r)
{
    wr(w, 0xCA08u, r->sr_bitmaps[8]);
    wr(w, 0xCA0Cu, r->sr_bitmaps[9]);
    wr(w, 0xCA18u, r->sr_bitmaps[10]);
    wr(w, 0xCA1Cu, r->sr_bitmaps[11]);
}

void sr_bitmaps_srg(whal_dev *w, const whal_recv_state *r)
{
    wr(w, 0xC0DCu, r->sr_bitmaps[2]);
    wr(w, 0xC0E0u, r->sr_bitmaps[3]);
    wr(w, 0xC0D4u, r->sr_bitmaps[0]);
    wr(w, 0xC0D8u, r->sr_bitmaps[1]);
    wr(w, 0xCA10u, r->sr_bitmaps[4]);
    wr(w, 0xCA14u, r->sr_bitmaps[5]);
    wr(w, 0xCA20u, r->sr_bitmaps[6]);
    wr(w, 0xCA24u, r->sr_bitmaps[7]);
}

/* Window 0xC0D0's non-SRG half (bit 16, bits 0-7) from sr_packed bits 0-8. */
void sr_obss_pd_non_srg(whal_dev *w, const whal_recv_state *r)
{
    if ((r->sr_packed & 1u) != 0)
        field_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 16 | 0xFFu, 1u << 16 | ((r->sr_packed >> 1) & 0xFFu));
    else
        clr_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 16 | 0xFFu);
}

/* Window 0xC0D0's SRG half (bit 17, bits 8-15) from sr_packed bits 9-17. */
void sr_obss_pd_srg(whal_dev *w, const whal_recv_state *r)
{
    if ((r->sr_packed & (1u << 9)) != 0)
        field_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 17 | 0xFF00u, 1u << 17 | ((r->sr_packed >> 10) & 0xFFu) << 8);
    else
        clr_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 17 | 0xFF00u);
}

void sr_psr_table(whal_dev *w, const whal_recv_state *r, bool on)
{
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t v = 0;
        if (on)
            for (uint32_t b = 0; b < 4; ++b)
                v |= (uint32_t)(uint8_t)r->psr_table[4 * i + b] << (8 * b);
        wr(w, 0xC0E4u + 4 * i, v);
    }
}

void sr_on(whal_dev *w, whal_recv_state *r, uint32_t a, uint32_t b, uint32_t c)
{
    if (a != 0) {
        field_w(w, WHAL_RXPCU_SR_CTRL_OFS, 1u << 28 | 0xFFu, 1u << 28 | r->obss_thresh);
        sr_bitmaps_non_srg(w, r);
        sr_obss_pd_non_srg(w, r);
        set_w(w, WHAL_RXPCU_SR_TX_OFS, 1u << 26);
    }
    if (b != 0) {
        field_w(w, WHAL_RXPCU_SR_CTRL_OFS, 1u << 27 | 0xFF0000u, 1u << 27 | (uint32_t)r->srg_thresh << 16);
        sr_bitmaps_srg(w, r);
        sr_obss_pd_srg(w, r);
        set_w(w, WHAL_RXPCU_SR_TX_OFS, 1u << 27);
    }
    if (c != 0) {
        field_w(
            w, WHAL_RXPCU_SR_PSR_OFS, 0xC000FFFFu, 3u << 30 | (r->psr_param_a & 0xFFu) << 8 | (r->psr_param_b & 0xFFu));
        sr_psr_table(w, r, true);
    }
    set_w(w, WHAL_RXPCU_SR_CTRL_OFS, 1u << 30 | 1u << 13);
    set_w(w, 0xC150u, 7u << 12);
    set_w(w, 0xC0BCu, 1u << 27 | 1u << 29);
    set_w(w, 0xCCA0u, 1u << 16);
}

void sr_off(whal_dev *w, whal_recv_state *r, uint32_t a, uint32_t b, uint32_t c)
{
    if (a == 0) {
        r->non_srg_en = 0;
        field_w(w, WHAL_RXPCU_SR_CTRL_OFS, 1u << 28 | 0xFFu, 0x80u);
        wr(w, 0xCA08u, 0);
        wr(w, 0xCA0Cu, 0);
        wr(w, 0xCA18u, 0);
        wr(w, 0xCA1Cu, 0);
        clr_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 16 | 0xFFu);
        clr_w(w, WHAL_RXPCU_SR_TX_OFS, 1u << 26);
    }
    if (b == 0) {
        r->srg_en = 0;
        field_w(w, WHAL_RXPCU_SR_CTRL_OFS, 1u << 27 | 0xFF0000u, 0x80u << 16);
        for (uint32_t ofs : {0xC0DCu, 0xC0E0u, 0xC0D4u, 0xC0D8u, 0xCA10u, 0xCA14u, 0xCA20u, 0xCA24u})
            wr(w, ofs, 0);
        clr_w(w, WHAL_RXPCU_SR_OBSS_PD_OFS, 1u << 17 | 0xFF00u);
        clr_w(w, WHAL_RXPCU_SR_TX_OFS, 1u << 27);
    }
    if (c == 0) {
        r->psr_en = 0;
        field_w(w, WHAL_RXPCU_SR_PSR_OFS, 0xC000FFFFu, 0x80u << 8);
        sr_psr_table(w, r, false);
    }
}

}  // namespace

__attribute__((noinline)) void whalSetBssColor(whal_dev *whal, uint32_t bsscolor, uint32_t enable, uint32_t bss_id)
{
    uint32_t callers[2] = {0, 0};
    cmnos_callers_get(__builtin_frame_address(0), callers, 2);
    WLAN_LOG(WHAL_RECV_LOG_MODULE,
             WHAL_RECV_LOG_INFO,
             "whalSetBssColor: parameters bsscolor|en|bss_id = %08x, caller = 0x%x:0x%x",
             bsscolor << 16 | enable << 8 | bss_id,
             callers[0],
             callers[1]);
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr || whal->regs == 0)
        return;
    uint32_t v = rd(whal, WHAL_RXPCU_BSS_COLOR_OFS);
    if (bss_id <= 3) {
        const uint32_t sh = 8u * bss_id;
        v = (v & ~(0x7Fu << sh)) | (bsscolor & 0x3Fu) << sh | (enable != 0 ? 1u : 0u) << (sh + 6u);
    }
    wr(whal, WHAL_RXPCU_BSS_COLOR_OFS, v);
    if (r->sr_active == 1)
        hcaBbCmd_reset_51F(whal->phy_ctx, 1, r->obss_thresh, highest_enabled_color(v));
}

void whal_recv_set_sr_phy_flag(whal_dev *whal, uint32_t on)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->sr_phy_flag = static_cast<uint8_t>((r->sr_phy_flag & ~1u) | (on != 0 ? 1u : 0u));
    if (r->sr_active != 0)
        phyrf_reset_BbResetCmd501_k5(whal->phy_ctx, on != 0 ? 1u : 0u);
}

void whal_recv_sr_config(whal_dev *whal, uint32_t a, uint32_t b, uint32_t c)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr || whal->regs == 0)
        return;
    if (a != 0 || b != 0 || c != 0) {
        r->psr_en = c;
        r->non_srg_en = a;
        r->srg_en = b;
        r->sr_active = 1;
        sr_phy_color(whal, r, 1);
        if ((r->sr_phy_flag & 1u) != 0)
            phyrf_reset_BbResetCmd501_k5(whal->phy_ctx, 1);
        sr_on(whal, r, a, b, c);
    }
    sr_off(whal, r, a, b, c);
    if (r->non_srg_en != 0 || r->srg_en != 0 || r->psr_en != 0)
        return;
    r->sr_active = 0;
    clr_w(whal, 0xC150u, 7u << 12);
    clr_w(whal, 0xC0BCu, 1u << 27 | 1u << 29);
    clr_w(whal, WHAL_RXPCU_SR_CTRL_OFS, 1u << 13);
    if ((r->sr_phy_flag & 1u) != 0)
        phyrf_reset_BbResetCmd501_k5(whal->phy_ctx, 0);
    hcaBbCmd_reset_51F(whal->phy_ctx, 0, 128, 0);
    clr_w(whal, 0xCCA0u, 1u << 16);
}

namespace {

/* The register pair each high bitmap index (3, 5, ... 13) writes, and
 * whether the pair belongs to SRG (else non-SRG) spatial reuse. */
struct bitmap_regs {
    uint16_t lo, hi;
    bool srg;
};
constexpr bitmap_regs kBitmapRegs[6] = {
    {0xC0D4, 0xC0D8, true},
    {0xC0DC, 0xC0E0, true},
    {0xCA10, 0xCA14, true},
    {0xCA20, 0xCA24, true},
    {0xCA08, 0xCA0C, false},
    {0xCA18, 0xCA1C, false},
};

}  // namespace

void whal_recv_set_param(whal_dev *whal, uint32_t value, uint32_t index)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr || index >= WHAL_RECV_PARAMS)
        return;
    const bool regs = whal->regs != 0;
    switch (index) {
    case 0: r->obss_thresh = static_cast<uint8_t>(value); return;
    case 1: r->srg_thresh = static_cast<uint8_t>(value); return;
    case 14: r->psr_param_a = static_cast<uint16_t>(value); return;
    case 15: r->psr_param_b = static_cast<uint16_t>(value); return;
    case 16:
        r->sr_packed = (r->sr_packed & ~1u) | (value != 0 ? 1u : 0u);
        if (regs && r->non_srg_en != 0)
            sr_obss_pd_non_srg(whal, r);
        return;
    case 17: r->sr_packed = (r->sr_packed & ~(0xFFu << 1)) | (value & 0xFFu) << 1; return;
    case 18:
        r->sr_packed = (r->sr_packed & ~(1u << 9)) | (value != 0 ? 1u : 0u) << 9;
        if (regs && r->srg_en != 0)
            sr_obss_pd_srg(whal, r);
        return;
    case 19: r->sr_packed = (r->sr_packed & ~(0xFFu << 10)) | (value & 0xFFu) << 10; return;
    default: break;
    }
    /* Indexes 2-13: the low and high words of bitmaps 1-6. */
    const uint32_t word = index - 2u;
    r->sr_bitmaps[word] = value;
    if ((word & 1u) == 0 || !regs)
        return;
    const bitmap_regs &p = kBitmapRegs[word / 2u];
    if ((p.srg ? r->srg_en : r->non_srg_en) == 0)
        return;
    wr(whal, p.lo, r->sr_bitmaps[word - 1u]);
    wr(whal, p.hi, r->sr_bitmaps[word]);
}

/* ---- the receive state record ------------------------------------------------- */

whal_recv_cfg g_whal_recv_cfg;

namespace {

/* PSR thresholds in dBm by 4-bit spatial-reuse value. */
constexpr int8_t kPsrTable[WHAL_RECV_PSR_TABLE_LEN] = {
    0, -81, -75, -69, -63, -57, -51, -48, -45, -42, -39, -36, -33, -30, -27, 0};

/* Firmware mode whose receive reset filter is 0. */
constexpr uint8_t kFwModeNoResetFilter = 5;

}  // namespace

void whal_recv_state_init(whal_recv_state *s)
{
    if (s == nullptr)
        return;
    s->stats = whal_recv_stop_stats{};
    if (s->recovery != nullptr)
        *s->recovery = whal_recv_recovery{};
    if (s->capture != nullptr)
        *s->capture = whal_recv_capture{};
    s->stop_skip_check = 0;
    s->stop_skip_word = 0;
    s->filter = 0;
    s->filter_reg0 = s->filter_reg1 = s->filter_reg2 = 0;
    s->reset_filter = platform_get_fw_mode() == kFwModeNoResetFilter ? 0u : WHAL_RECV_RESET_FILTER;
    s->mcast_hash_lo = s->mcast_hash_hi = 0xFFFFFFFFu;
    s->filter_type = s->frame_type = 0;
    s->init_word = 0x310u;
    for (uint32_t &w : s->init_zero)
        w = 0;
    s->obss_thresh = 0x20;
    s->obss_thresh_hi = 0x23;
    for (uint32_t &w : s->sr_bitmaps)
        w = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < WHAL_RECV_PSR_TABLE_LEN; ++i)
        s->psr_table[i] = kPsrTable[i];
    s->init_flag = 0xFF;
}

void whal_recv_state_setup(uint32_t mac_id, void *rec, void *sub, void *recovery, void *capture)
{
    if (mac_id >= WHAL_MAX_MACS || rec == nullptr)
        return;
    memset(rec, 0, WHAL_RECV_STATE_BYTES);
    whal_recv_state *s = static_cast<whal_recv_state *>(rec);
    s->sub = static_cast<uint8_t *>(sub);
    if (sub != nullptr)
        memset(sub, 0, WHAL_RECV_SUB_BYTES);
    s->recovery = static_cast<whal_recv_recovery *>(recovery);
    if (recovery != nullptr)
        memset(recovery, 0, WHAL_RECV_RECOVERY_BYTES);
    s->capture = static_cast<whal_recv_capture *>(capture);
    cmnos_mutex_init(&s->mutex);
    whal_recv_state_init(s);
    g_recv_state[mac_id] = s;
}

/* The integrated-radio image drives MAC 0 only. */
void whal_recv_state_alloc(void)
{
    void *rec = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_RECV_STATE_BYTES, 0);
    void *sub = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_RECV_SUB_BYTES, 0);
    void *recovery = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_RECV_RECOVERY_BYTES, 0);
    void *capture = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_recv_capture), 0);
    whal_recv_state_setup(0, rec, sub, recovery, capture);
}

void whal_recv_state_forget(void)
{
    for (whal_recv_state *&s : g_recv_state)
        s = nullptr;
}

whal_recv_state *whal_recv_state_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_recv_state[mac_id] : nullptr;
}

uint32_t whal_recv_stop_count_total(uint32_t mac_id)
{
    const whal_recv_state *s = whal_recv_state_get(mac_id);
    uint32_t n = 0;
    if (s != nullptr)
        for (uint32_t c : s->stats.stop_by_reason)
            n += c;
    return n;
}

/* ---- receive mode ------------------------------------------------------------------ */

void whal_recv_mode_set(whal_dev *whal, uint32_t m1, uint32_t m2, uint32_t m3)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->rx_mode[0] = m1 != 0 ? 1u : 0u;
    r->rx_mode[1] = m2 != 0 ? 1u : 0u;
    r->rx_mode[2] = m3 != 0 ? 1u : 0u;
}

void whal_recv_mode_commit(whal_dev *whal, uint32_t enable, uint32_t m3)
{
    whal_recv_state *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->rx_mode_enable = enable != 0 ? 1u : 0u;
    r->rx_mode[2] = m3 != 0 ? 1u : 0u;
    r->rx_mode_commits++;
}
