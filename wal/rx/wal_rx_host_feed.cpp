/*
 * The host's data receive path of MAC 0 (see the header for the callers
 * and the order).
 *
 * The noted ring addresses are written on the pdev's thread before the
 * ring's hand-over message to "WLAN BE" is sent and read on "WLAN BE"
 * after it arrived, so the message orders them; everything else runs on
 * "WLAN BE".
 */
#include "wal/wal_rx_host_feed.h"

#include <cstring>

#include "hostif/ce/ce_dma.h"
#include "hostif/hif/hif.h"
#include "hostif/htt/htt_h2t.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_refill.h"

#define WAL_RX_FEED_LOG_MODULE 5u
#define WAL_RX_FEED_LOG_INFO 2u
/* The arena of memory shared with DMA. */
#define WAL_RX_FEED_ARENA 1u
/* The ring kinds message 55 gives the two rings. */
#define WAL_RX_FEED_KIND_REFILL 2u
#define WAL_RX_FEED_KIND_DEST 5u

static wal_rx_host_feed g_feed;

static uint64_t u64_of(const uint32_t w[2]) { return w[0] | (uint64_t)w[1] << 32; }

bool wal_rx_host_feed_note(wal_pdev *pdev, const htt_sring_setup_req *r)
{
    if (pdev == nullptr || r == nullptr || pdev->mac_id != 0)
        return false;
    wal_rx_host_feed_ring *ring = r->ring_kind == WAL_RX_FEED_KIND_REFILL && r->ring_id == 0 ? &g_feed.refill
                                  : r->ring_kind == WAL_RX_FEED_KIND_DEST                    ? &g_feed.dest
                                                                                             : nullptr;
    if (ring == nullptr || ring->noted != 0)
        return false;
    const uint32_t entries = r->entries_m1 + 1;
    const uint32_t entry_bytes = ring == &g_feed.refill ? 8u : 4u * WAL_RX_FEED_DST_ENTRY_WORDS;
    const uint64_t base = u64_of(r->base), hp = u64_of(r->hp_addr), tp = u64_of(r->tp_addr);
    /* Engine 6 and the MAC reach these by DMA: each must lie in host
     * memory, so that no host value points them at the image's own. */
    if (entries < 2 || entries > WAL_RX_FEED_MAX_ENTRIES ||
        platform_host_mem_to_virt(base, entries * entry_bytes) == PLAT_PHYS_TO_VIRT_NONE ||
        platform_host_mem_to_virt(hp, 4) == PLAT_PHYS_TO_VIRT_NONE ||
        platform_host_mem_to_virt(tp, 4) == PLAT_PHYS_TO_VIRT_NONE) {
        g_feed.refused++;
        cmnos_error_trace_record();
        return false;
    }
    ring->base = base;
    ring->hp_addr = hp;
    ring->tp_addr = tp;
    ring->entries = entries;
    ring->noted = 1;
    return g_feed.refill.noted != 0 && g_feed.dest.noted != 0;
}

/* A zeroed block the receive DMA reaches, with its bus address. */
static uint32_t *dma_words(uint32_t words, uint64_t *bus)
{
    uint32_t *p = static_cast<uint32_t *>(cmnos_allocram(WAL_RX_FEED_ARENA, words * 4u, 8));
    if (p == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, bus))
        return nullptr;
    memset(p, 0, words * 4u);
    return p;
}

/* The MAC refill ring with its pointer words in DMA memory, announced to
 * the receive DMA.  False when memory is missing. */
static bool mac_ring_setup(wal_pdev *pdev)
{
    uint64_t ring_bus = 0, hp_bus = 0, tp_bus = 0;
    const uint32_t words = WAL_RX_FEED_MAC_ENTRIES * 2u;
    if (g_feed.mac_ring == nullptr)
        g_feed.mac_ring = dma_words(words, &ring_bus);
    else
        (void)platform_virt_to_phys_ok((uint32_t)(uintptr_t)g_feed.mac_ring, &ring_bus);
    if (g_feed.mac_hp == nullptr)
        g_feed.mac_hp = dma_words(2, &hp_bus);
    else
        (void)platform_virt_to_phys_ok((uint32_t)(uintptr_t)g_feed.mac_hp, &hp_bus);
    if (g_feed.mac_ring == nullptr || g_feed.mac_hp == nullptr)
        return false;
    g_feed.mac_tp = g_feed.mac_hp + 1;
    tp_bus = hp_bus + 4;
    whal_sring *s = wal_rx_refill_mac_ring_setup(pdev, g_feed.mac_ring, WAL_RX_FEED_MAC_ENTRIES, 2, 0);
    if (s == nullptr)
        return false;
    *g_feed.mac_hp = *g_feed.mac_tp = 0;
    s->head_ptr = (uint64_t)(uintptr_t)g_feed.mac_hp;
    s->tail_ptr = (uint64_t)(uintptr_t)g_feed.mac_tp;
    hwio_write(WAL_RX_HP_RR_BASE, (uint32_t)ring_bus);
    hwio_write(WAL_RX_HP_RR_HP_ADDR, (uint32_t)hp_bus);
    hwio_write(WAL_RX_HP_RR_TP_ADDR, (uint32_t)tp_bus);
    hwio_write(WAL_RX_HP_RR_ENTRIES, WAL_RX_FEED_MAC_ENTRIES);
    return true;
}

void wal_rx_host_feed_start(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0 || g_feed.started != 0 || g_feed.refill.noted == 0 ||
        g_feed.dest.noted == 0)
        return;
    if (ce_dma_copy_fn == nullptr && g_hif_ops.copy_pipes_setup != nullptr)
        g_hif_ops.copy_pipes_setup();
    if (!mac_ring_setup(pdev)) {
        cmnos_error_trace_record();
        return;
    }
    const wal_rx_host_feed_ring &h = g_feed.refill;
    const wal_rx_refill_ring_params p = {h.base, h.entries - 1, h.hp_addr, h.tp_addr};
    if (wal_rx_refill_ring_setup(0, &p) != 0)
        return;
    const wal_rx_host_feed_ring &d = g_feed.dest;
    hwio_write(WAL_RX_HP_BUF_LEN, WAL_RX_FEED_BUF_BYTES);
    hwio_write(WAL_RX_HP_DST_TP, 0);
    hwio_write(WAL_RX_HP_DST_BASE, (uint32_t)d.base);
    hwio_write(WAL_RX_HP_DST_HP_ADDR, (uint32_t)d.hp_addr);
    hwio_write(WAL_RX_HP_DST_ENTRIES, d.entries);
    if (wal_rx_host_ptr_ring_setup(pdev, 0, d.tp_addr, WAL_RX_HP_DST_TP, d.entries * WAL_RX_FEED_DST_ENTRY_WORDS) != 0)
        return;
    g_feed.started = 1;
    WLAN_LOG(WAL_RX_FEED_LOG_MODULE,
             WAL_RX_FEED_LOG_INFO,
             "rx host path on pdev:%d, refill %d, dest %d",
             pdev->mac_id,
             h.entries,
             d.entries);
    /* The host refill ring's head fetch, the replenish and the tail
     * mirroring run from here on their own timers. */
    wal_rx_ring_intr_handler(pdev, 0x1u | 0x4u | 0x8u);
}

const wal_rx_host_feed *wal_rx_host_feed_get(void) { return &g_feed; }

void wal_rx_host_feed_forget(void) { g_feed = wal_rx_host_feed{}; }
