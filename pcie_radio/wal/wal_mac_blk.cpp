/*
 * The WAL's MAC block interrupts (see wal_mac_blk.h).
 */
#include "pcie_radio/wal/wal_mac_blk.h"

#include "chips/pcie/mac_blk_intr.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_umac_intr.h"

namespace {

// Interrupt bits pass through two stages that meet in the MAC layer's shared block state. The
// collector reads a summary per kind, takes and acknowledges the status word of each flagged
// block, and ORs the bits into that block's slot, marking the block pending. The dispatchers then
// walk the pending marks and call a registered handler or, failing that, a built-in one that
// clears the bits and returns 0. A non-zero result becomes a reset request. Collection has to come
// first, because the dispatchers go by the pending marks alone.
wal_mac_inplace_counts g_inplace;

/* Gathers one block's new bits into its slot; true when it had some. */
bool gather(whal_mac_intr_state *s, whal_dev *dev, uint32_t id, bool is_error)
{
    // Status words lie 4 bytes apart, so block 3's word is 12 bytes past the start of its bank.
    const uint32_t reg = dev->base + (is_error ? MAC_BLK_ERROR_STATUS : MAC_BLK_PANIC_STATUS) + 4 * id;
    const uint32_t bits = hwio_read(reg);
    if (bits == 0)
        return false;
    // Only the bits just read are written back, so a bit raised after the read is not part of this
    // acknowledgement.
    hwio_write(reg, bits);
    uint32_t *slot = is_error ? whal_mac_error_slot(s, id) : whal_mac_panic_slot(s, id);
    // The bits are already acknowledged here, so those of a block without a slot are dropped and
    // not counted.
    if (slot == nullptr)
        return false;
    *slot |= bits;
    // The slot's distance from the start of its own mask array is the word index into seen_mask.
    // Panics and errors share seen_mask, seen_blocks and count, so these do not tell the two kinds
    // apart.
    const uint32_t word = static_cast<uint32_t>(slot - (is_error ? s->error_mask : s->panic_mask));
    (is_error ? s->error_blocks : s->panic_blocks) |= 1u << id;
    s->seen_blocks |= 1u << id;
    s->seen_mask[word] |= bits;
    s->count[id]++;
    whal_intr_evt_trace(0, id, bits, s->count[id], 1, whal_dev_mac_id(dev));
    return true;
}

uint32_t collect_kind(whal_mac_intr_state *s, whal_dev *dev, bool is_error)
{
    const uint32_t sum_reg = dev->base + (is_error ? MAC_BLK_ERROR_SUMMARY : MAC_BLK_PANIC_SUMMARY);
    const uint32_t sum = hwio_read(sum_reg);
    if (sum == 0)
        return 0;
    uint32_t n = 0;
    for (uint32_t id = 0; id < MAC_BLK_IDS; id++)
        if ((sum & 1u << id) != 0 && gather(s, dev, id, is_error))
            n++;
    // The summary is written back after the blocks' own status words, with the value read at the
    // start.
    hwio_write(sum_reg, sum);
    return n;
}

uint32_t panic_handler(whal_dev *dev, uint32_t id)
{
    // A registered handler wins over the switch below, even for the crypto and TXOLE blocks. The
    // second argument picks the kind: 0 for panic, 1 for error.
    if (const whal_block_hdlr_entry *e = whal_block_hdlr_find(id, 0))
        return e->hdlr(dev);
    switch (id) {
    case WHAL_BLK_CRYPTO:
    case WHAL_BLK_TXOLE: {
        uint32_t mask = 0;
        if (whal_mac_get_panic_mask(dev, id, &mask) != nullptr)
            whal_mac_intr_clear(dev, id, mask, 0);
        (id == WHAL_BLK_CRYPTO ? g_inplace.crypto : g_inplace.txole)++;
        return 0;
    }
    default: {
        /* A block without a panic handler: its bits are dropped. */
        uint32_t mask = 0;
        if (whal_mac_get_panic_mask(dev, id, &mask) != nullptr)
            whal_mac_intr_clear(dev, id, mask, 0);
        // error_handler adds to this same counter, so it mixes both kinds.
        g_inplace.unhandled++;
        cmnos_error_trace_record();
        return 0;
    }
    }
}

uint32_t error_handler(whal_dev *dev, uint32_t id)
{
    if (const whal_block_hdlr_entry *e = whal_block_hdlr_find(id, 1))
        return e->hdlr(dev);
    switch (id) {
    case WHAL_BLK_MXI: {
        uint32_t mask = 0;
        whal_mac_intr_state *s = whal_mac_intr_state_get();
        (void)whal_mac_get_error_mask(dev, id, &mask);
        // The count is the block's number of gathers, panic and error together. The state pointer
        // is used unchecked because dispatch has already returned if there is none.
        PCIE_LOG(19,
                 5,
                 "MXI WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
                 whal_dev_mac_id(dev),
                 mask,
                 s->count[id]);
        whal_mac_error_clear(dev, id, mask);
        return 0;
    }
    default: {
        uint32_t mask = 0;
        if (whal_mac_get_error_mask(dev, id, &mask) != nullptr)
            whal_mac_error_clear(dev, id, mask);
        g_inplace.unhandled++;
        cmnos_error_trace_record();
        return 0;
    }
    }
}

uint32_t dispatch(wal_mac_pdev *pdev, bool is_error)
{
    whal_mac_intr_state *s = whal_mac_intr_state_get();
    if (pdev == nullptr || pdev->whal == nullptr || s == nullptr)
        return 0;
    // This refers to the live pending word, so a mark that a handler sets for a higher block is
    // still served in this pass.
    uint32_t &blocks = is_error ? s->error_blocks : s->panic_blocks;
    uint32_t wished = 0;
    for (uint32_t id = 0; id < 32; id++) {
        const uint32_t bit = 1u << id;
        if ((blocks & bit) == 0)
            continue;
        const uint32_t r = is_error ? error_handler(pdev->whal, id) : panic_handler(pdev->whal, id);
        blocks &= ~bit;
        if (r == 0)
            continue;
        // The wish is counted even when no_reset keeps it from becoming a request.
        wished++;
        if (pdev->no_reset == 0)
            wal_dev_reset_capture(pdev, WAL_RESET_MAC_PANIC);
    }
    return wished;
}

}  // namespace

uint32_t wal_mac_intr_collect(wal_mac_pdev *pdev)
{
    whal_mac_intr_state *s = whal_mac_intr_state_get();
    if (pdev == nullptr || pdev->whal == nullptr || s == nullptr)
        return 0;
    // A block with both new panic and new error bits counts twice.
    return collect_kind(s, pdev->whal, false) + collect_kind(s, pdev->whal, true);
}

uint32_t wal_mac_panic_dispatch(wal_mac_pdev *pdev) { return dispatch(pdev, false); }
uint32_t wal_mac_error_dispatch(wal_mac_pdev *pdev) { return dispatch(pdev, true); }

const wal_mac_inplace_counts *wal_mac_inplace_get(void) { return &g_inplace; }
void wal_mac_blk_forget(void) { g_inplace = wal_mac_inplace_counts{}; }
