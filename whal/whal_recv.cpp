/*
 * MAC receive configuration: the receive filter and the filter type.
 *
 * The WAL (device core, transmit and receive paths, PHY/RF layer) calls
 * these on the pdev's owning thread with the MAC's handle; the callers
 * serialise them.  Each operation writes the MAC's receive PCU registers at
 * once and keeps what it wrote in the MAC's receive record, from which the
 * WAL reads the filter word back before each change.  A handle without a
 * register window (regs 0) updates only the record.  The multicast hash,
 * the miscellaneous receive word, the address filters, BSS colour slots 4-7
 * and the UL-response slots are single register writes, as are the
 * receive DMA's mode and its initial settings.
 */
#include "whal/whal_recv.h"

#include "hw/hwio.h"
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

/* Firmware mode in which the receive filter also programs the packet
 * generator's receive registers. */
#define WHAL_RECV_FW_MODE_PKTGEN 1u

namespace {

// Holds the values last passed in or programmed for one MAC. The registers cannot replace it: the
// filter word is scattered over several of them, and the subtype masks wait here until a later
// call applies them.
struct whal_recv_rec {
    uint32_t filter;
    uint32_t filter_reg0;
    uint32_t filter_reg1;
    uint32_t filter_reg2;
    uint32_t subtype_mask_a[4];
    uint32_t filter_type;
    uint32_t frame_type;
    uint32_t mcast_hash_lo;
    uint32_t mcast_hash_hi;
    uint32_t subtype_mask_b[4];
    uint32_t rxdma_mode, rxdma_arg;
    uint8_t rx_cfg_enable;
    uint32_t rx_cfg_a, rx_cfg_b;
};

// Starts zeroed, so a getter returns 0 until the matching setter has run. whal_recv_state_alloc
// resets g_recv_state, not this array.
whal_recv_rec g_recv[WHAL_MAX_MACS];

// Screens the handle for the functions that use the record: a null handle or a MAC id past the
// array gives null, on which setters return before any register access and getters report 0.
whal_recv_rec *recv_of(whal_dev *whal)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return &g_recv[whal->mac_id];
}

/* Register bit of filter bits 0-19 (register 0) and 20-29 (register 1);
 * 0xFF: none.  Entries 12, 17 and 18 are overridden when the word is built. */
constexpr uint8_t kFilterBit[30] = {
    0,  1,  2,  3,    4,    7,    9,    10,   14,   15,   /* 0-9 */
    20, 29, 30, 31,   17,   0xFF, 0xFF, 5,    13,   0xFF, /* 10-19 */
    14, 8,  10, 0xFF, 0xFF, 0xFF, 11,   0xFF, 0xFF, 0xFF, /* 20-29 */
};

// Moves a single bit: bit(f, 28, 6) is 0x40 when bit 28 of f is set and 0 otherwise.
uint32_t bit(uint32_t f, uint32_t from, uint32_t to) { return ((f >> from) & 1u) << to; }

// The offset is added to the MAC's window base without a check, so callers must rule out regs 0
// first.
uint32_t rd(whal_dev *w, uint32_t ofs) { return hwio_read((uint32_t)w->regs + ofs); }
void wr(whal_dev *w, uint32_t ofs, uint32_t v) { hwio_write((uint32_t)w->regs + ofs, v); }

}  // namespace

// Rebuilds the filter bits from the whole word, so a bit absent from f is switched off. The type
// fields that whal_recv_set_filter_type puts in the same two registers are read back and
// preserved; the two calls can therefore come in either order, but must not overlap on one MAC.
void whal_recv_update_rx_filter(whal_dev *whal, uint32_t f)
{
    whal_recv_rec *r = recv_of(whal);
    if (r == nullptr)
        return;
    // Without a window the register images in the record keep their old values; only the word
    // changes.
    if (whal->regs == 0) {
        r->filter = f;
        return;
    }
    // Register 0 keeps just bits 21-28, the frame and filter type. Register 1 loses bits 8-19, the
    // range its table entries fall in, and keeps the frame type copies in bits 20-31.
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
    // These register bits do not follow the table one to one, so they are worked out separately.
    // Bit 30, for example, is set by any of filter bits 12, 15 and 16.
    uint32_t extra = bit(f, 28, 6) | bit(f, 17, 5) | bit(f, 27, 13) | bit(f, 29, 16);
    if ((f & (1u << 12 | 1u << 15 | 1u << 16)) != 0)
        extra |= 1u << 30;
    // The mask drops what the table put in bits 5, 6, 13, 16 and 30 before extra supplies them.
    // The XOR then inverts bit 13, so filter bit 27 works the other way round: with both type
    // fields zero, f = 0 gives 0x2000 and f = 0x08000000 gives 0.
    r0 = (extra | (r0 & 0xBFFEDF9Fu)) ^ 0x2000u;
    wr(whal, WHAL_RXPCU_FILTER0_OFS, r0);
    wr(whal, WHAL_RXPCU_FILTER1_OFS, r1);

    // Replaces only bits 2, 22, 26 and 30; the rest of the register is carried over from what was
    // there.
    const uint32_t r2 = (rd(whal, WHAL_RXPCU_FILTER2_OFS) & 0xBBBFFFFBu) | bit(f, 15, 2) | bit(f, 16, 26) |
                        bit(f, 23, 22) | bit(f, 24, 30);
    wr(whal, WHAL_RXPCU_FILTER2_OFS, r2);

    const bool pktgen = platform_get_fw_mode() == WHAL_RECV_FW_MODE_PKTGEN;
    // Filter bit 19 has no table entry; it selects between the stored masks and all-ones. The
    // masks are read at this moment, so whal_recv_set_subtype_masks has to run before this call
    // for a new set to count.
    if ((f & (1u << 19)) != 0) {
        // Set a pairs word 0 with 2 and word 1 with 3, unlike set b. The OR is inverted: words
        // 0x10 and 0x01 write 0xFFFFFFEE.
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
            // Replaces the r2 written above, so in this mode the register holds 3 while the record
            // keeps the computed r2.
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
    whal_recv_rec *r = recv_of(whal);
    return r != nullptr ? r->filter : 0;
}

// Reports the images from the record without reading hardware. All three entries of out are
// written, even when there is no record.
void whal_recv_get_filter_regs(whal_dev *whal, uint32_t out[3])
{
    whal_recv_rec *r = recv_of(whal);
    out[0] = r != nullptr ? r->filter_reg0 : 0;
    out[1] = r != nullptr ? r->filter_reg1 : 0;
    out[2] = r != nullptr ? r->filter_reg2 : 0;
}

// The frame type goes into register 0 once and into register 1 twice, while the other filter bits
// of both are left alone. The record keeps the arguments uncut, so whal_recv_get_filter_type
// returns what was passed, not the 2-bit and 6-bit values.
void whal_recv_set_filter_type(whal_dev *whal, uint32_t filter_type, uint32_t frame_type)
{
    whal_recv_rec *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->filter_type = filter_type;
    r->frame_type = frame_type;
    if (whal->regs == 0)
        return;
    const uint32_t ft = frame_type & 0x3Fu;
    // Frame type in bits 21-26, filter type in bits 27-28: (1, 20) contributes 0x02800000 |
    // 0x08000000 = 0x0A800000.
    const uint32_t r0 = (rd(whal, WHAL_RXPCU_FILTER0_OFS) & ~0x1FE00000u) | ft << 21 | (filter_type & 3u) << 27;
    wr(whal, WHAL_RXPCU_FILTER0_OFS, r0);
    // The same six bits go to bits 20-25 and 26-31; frame type 20 gives 0x51400000.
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
    // Keeps whal_recv_get_filter_regs in step, since this call changes registers that the filter
    // update also writes.
    r->filter_reg0 = r0;
    r->filter_reg1 = r1;
}

void whal_recv_get_filter_type(whal_dev *whal, uint32_t *filter_type, uint32_t *frame_type)
{
    whal_recv_rec *r = recv_of(whal);
    *filter_type = r != nullptr ? r->filter_type : 0;
    *frame_type = r != nullptr ? r->frame_type : 0;
}

void whal_recv_set_mcast_filter(whal_dev *whal, uint32_t lo, uint32_t hi)
{
    whal_recv_rec *r = recv_of(whal);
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
    // The two settings differ only in bit 16. Bits 0-7 and 17-23 of the register survive the write
    // below.
    const uint32_t set = (a != 0 && b != 0) ? 0x04012100u : 0x04002100u;
    hwio_write(addr, (hwio_read(addr) & 0x00FE00FFu) | set);
}

void whal_recv_set_addr_filter(whal_dev *whal, uint32_t index, uint32_t lo, uint32_t hi)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    // Filter 0 lives in registers that whal_recv_update_rx_filter also writes, so a later filter
    // update replaces bits 2, 22, 26 and 30 of lo.
    if (index == 0) {
        wr(whal, WHAL_RXPCU_FILTER2_OFS, lo);
        wr(whal, WHAL_RXPCU_FILTER2B_OFS, hi);
        return;
    }
    if (index > 3)
        return;
    // Filters 1-3 sit 0x10 apart. Index 2 gives base 0xC324, with lo at 0xC328, hi at 0xC32C and a
    // zero written to the base last.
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
    // One byte per slot: colour in bits 0-5, enable in bit 6, and bit 7 left as it was. Slot 5
    // with colour 0x2A enabled becomes 0x6A00.
    const uint32_t sh = 8u * (slot - 4u);
    uint32_t v = hwio_read(addr) & ~(0x7Fu << sh);
    v |= (color & 0x3Fu) << sh | (enable != 0 ? 1u : 0u) << (sh + 6u);
    hwio_write(addr, v);
}

void whal_recv_set_ul_resp(whal_dev *whal, uint32_t enable, uint32_t slot)
{
    if (whal == nullptr || whal->regs == 0)
        return;
    // Slot bits start at bit 6, so slot 2 is bit 8. Enabling ORs into the value read here, so
    // slots add up over several calls until a disable or slot 0xFF clears the whole field.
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

// Pushes set b from the record to the registers. Before whal_recv_set_subtype_masks has run, the
// stored words are 0 and both registers get 0xFFFFFFFF.
void whal_recv_apply_subtype_masks(whal_dev *whal)
{
    whal_recv_rec *r = recv_of(whal);
    if (r == nullptr || whal->regs == 0)
        return;
    wr(whal, WHAL_RXPCU_SUBTYPE_LO_OFS, ~(r->subtype_mask_b[0] | r->subtype_mask_b[1]));
    wr(whal, WHAL_RXPCU_SUBTYPE_HI_OFS, ~(r->subtype_mask_b[2] | r->subtype_mask_b[3]));
    wr(whal, WHAL_RXPCU_SUBTYPE_CTRL_OFS, rd(whal, WHAL_RXPCU_SUBTYPE_CTRL_OFS) & ~(1u << 20));
}

// Uses fixed receive DMA addresses, not the PCU window, so it writes registers even for a handle
// with regs 0.
void whal_recv_set_rxdma_mode(whal_dev *whal, uint32_t mode, uint32_t arg)
{
    whal_recv_rec *r = recv_of(whal);
    if (r == nullptr)
        return;
    r->rxdma_mode = mode;
    r->rxdma_arg = arg;
    const uint32_t step = whal->mac_id != 0 ? 0x3000u : 0u;
    const uint32_t a = 0xE5921240u + step, b = 0xE592123Cu + step;
    hwio_write(a, hwio_read(a) | 1u << 2);
    // The mode occupies bits 0-1: mode 2 writes 3, mode 1 writes 1, mode 0 writes 0, and another
    // mode leaves them as read.
    uint32_t v = hwio_read(b) | 1u << 16;
    if (mode == 2)
        v |= 3u;
    else if (mode == 1)
        v = (v & ~3u) | 1u;
    else if (mode == 0)
        v &= ~3u;
    hwio_write(b, v);
    hwio_write(0xE5921000u + step, 0x232020u);
}

void whal_recv_set_rx_cfg(uint32_t mac_id, uint32_t enable, uint32_t a, uint32_t b)
{
    if (mac_id >= WHAL_MAX_MACS)
        return;
    whal_recv_rec *r = &g_recv[mac_id];
    r->rx_cfg_enable = static_cast<uint8_t>(enable);
    r->rx_cfg_a = a;
    r->rx_cfg_b = b;
    // The address does not depend on mac_id: a call for one MAC replaces the fields set for
    // another, though each record keeps its own values.
    const uint32_t reg = 0xE591E008u;
    uint32_t v = hwio_read(reg);
    // Bit 0 takes the lowest bit of enable and bit 1 takes enable != 0, so enable = 2 sets only
    // bit 1. With enable 1, a 0x10 and b 0x20 the fields add up to 0x40103.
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
    const uint32_t reg = whal->mac_id == 0 ? 0xE5921244u : 0xE5924244u;
    // After the steps below only bit 3 of the old value remains; the rest is 0x04042007.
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

// Stores only. Set a reaches the hardware at the next filter update with bit 19 set, set b at the
// next whal_recv_apply_subtype_masks.
void whal_recv_set_subtype_masks(whal_dev *whal, const uint32_t mask_a[4], const uint32_t mask_b[4])
{
    whal_recv_rec *r = recv_of(whal);
    if (r == nullptr)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        r->subtype_mask_a[i] = mask_a[i];
        r->subtype_mask_b[i] = mask_b[i];
    }
}

/* ---- the receive state record ------------------------------------------------- */

whal_recv_cfg g_whal_recv_cfg;

namespace {
whal_recv_state g_recv_state[WHAL_MAX_MACS];
}

/* The block-ack dump buffer is kept: it lives as long as the image. */
void whal_recv_state_init(whal_recv_state *state)
{
    // Saved as a pair before the reset wipes both, so the buffer never loses its matching entry
    // count.
    uint8_t *const buf = state->ba_buf;
    const uint32_t entries = state->ba_entries;
    *state = whal_recv_state{};
    state->ba_buf = buf;
    state->ba_entries = entries;
}

/* Attach starts every record afresh, the dump buffer included. */
void whal_recv_state_alloc(void)
{
    // The buffer pointer is dropped, not freed, so this belongs at attach, before a dump has
    // allocated one.
    for (whal_recv_state &s : g_recv_state)
        s = whal_recv_state{};
}

whal_recv_state *whal_recv_state_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_recv_state[mac_id] : nullptr;
}

// Adds up the per-reason counters only, so stops with a reason of WHAL_RECV_REASONS or more are
// missing here. A MAC without a record gives 0.
uint32_t whal_recv_stop_count_total(uint32_t mac_id)
{
    const whal_recv_state *s = whal_recv_state_get(mac_id);
    uint32_t n = 0;
    if (s != nullptr)
        for (uint32_t c : s->stats.stop_by_reason)
            n += c;
    return n;
}
