/*
 * Transmit monitor rings.
 *
 * The WAL's device init registers wal_tx_mon_setup_msg_hdlr for thread
 * message 56; the host interface posts the message to the pdev's owner
 * thread ("WLAN RT0" for the first pdev) for each transmit-monitor ring
 * set-up and each monitor configuration the host sends.  The handler sets
 * up the source ring (once; later set-ups only change its interrupt
 * thresholds) and the destination ring of the pdev's MAC (again each
 * time), programs the capture filter and switches the monitor.  Switching
 * it on (re)starts two one-shot 2000 µs timers on the owner thread: each
 * tick fetches the host's ring pointer (source: head, destination: tail)
 * through the platform copy engine into a pointer word, writes the word's
 * previous value to the MAC's ring register and re-arms itself.  The
 * timers keep running after a monitor-off request and skip while the pdev
 * is inactive.
 *
 * The host is not trusted: a request for more than WAL_TX_MON_MAX_ENTRIES
 * entries is cut to that many, and a ring set up again reuses its memory,
 * its pointer word and its ring-pointer word, so repeated requests never
 * exhaust an arena.
 *
 * Locking: none.  The handler and the timers run on the owner thread; a
 * copy completion only clears its block's in-flight bit, which the timer
 * tests before it starts another fetch.
 */
#include "wal/wal_tx_mon.h"
#include "wal/wal_tx_mon_testing.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tx_mon.h"

#define WAL_TX_MON_LOG_MODULE 5u
#define WAL_TX_MON_LOG_INFO 3u

/* Entry sizes (32-bit words). */
#define WAL_TX_MON_SRC_ENTRY_WORDS 2u
#define WAL_TX_MON_DEST_ENTRY_WORDS 8u
#define WAL_TX_MON_MACS 2u

namespace {

whal_sring g_src_ring;
whal_sring g_dest_ring[WAL_TX_MON_MACS];
wal_tx_mon_blk g_src_blk;
wal_tx_mon_blk g_dest_blk[WAL_TX_MON_MACS];
wal_tx_mon_ctxt *g_ctxt[WAL_SOC_MAX_PDEVS];

/* ---- wire helpers ---------------------------------------------------------------------------- */

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
void put64(uint8_t *p, uint64_t v)
{
    put32(p, (uint32_t)v);
    put32(p + 4, (uint32_t)(v >> 32));
}
uint32_t get16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }
uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

/* ---- pdev state ------------------------------------------------------------------------------- */

uint32_t mac_of(const wal_pdev *pdev) { return pdev->whal != nullptr && pdev->whal->pmac_id != 0 ? 1u : 0u; }

bool pdev_inactive(const wal_pdev *pdev)
{
    if (pdev->mac_active == 0 && pdev->suspend_req != 0)
        return true;
    if (pdev->soc != nullptr && pdev->soc->suspend_word != 0)
        return true;
    return pdev->host_suspend_state == 1;
}

/* Ring memory of at least bytes, reusing the block's while it is large
 * enough. */
void *ring_memory(wal_tx_mon_blk *b, uint32_t arena, uint32_t bytes)
{
    if (b->ring_mem == nullptr || b->ring_mem_bytes < bytes) {
        b->ring_mem = cmnos_allocram(arena, bytes, 0);
        b->ring_mem_bytes = bytes;
    }
    memset(b->ring_mem, 0, b->ring_mem_bytes);
    return b->ring_mem;
}

uint32_t *pointer_word(wal_tx_mon_blk *b)
{
    if (b->ptr_word == nullptr)
        b->ptr_word = static_cast<uint32_t *>(cmnos_allocram(0, sizeof(uint32_t), 0));
    *b->ptr_word = 0;
    return b->ptr_word;
}

/* A word of the ring-pointer pool for the ring's own pointer, kept across
 * set-ups; 0 when the pool has none. */
uint32_t pool_pointer(wal_tx_mon_blk *b)
{
    if (b->pool_ptr == 0)
        b->pool_ptr = (uint32_t)whal_sring_alloc_hp_tp();
    else
        *reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(b->pool_ptr)) = 0;
    return b->pool_ptr;
}

uint32_t pow2_at_least(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

uint32_t capped(uint32_t max_entries)
{
    return max_entries > WAL_TX_MON_MAX_ENTRIES ? WAL_TX_MON_MAX_ENTRIES : max_entries;
}

/* What a set-up programs into a ring record. */
struct ring_values {
    uint64_t base;
    uint64_t hp_addr;
    uint64_t tp_addr;
    uint64_t msi_addr;
    uint32_t msi_data;
    uint32_t opt;
    uint32_t batch;
    uint32_t low;
};

void fill_hw_side(whal_sring *r, uint32_t side, const ring_values &v)
{
    whal_sring_ep *ep = &r->ep[side];
    ep->type = SRING_ENDPOINT_HW;
    ep->hw.regs = 0;
    ep->hw.saved_hp = 0;
    ep->hw.saved_tp = 0;
    ep->hw.sw_int_mode = (uint8_t)((v.batch >> 15) & 1u);
    ep->hw.int_batch = (uint16_t)(v.batch & 0x7FFFu);
    ep->hw.int_timer = (uint16_t)((v.opt >> 12) & 0x7FFFu);
    ep->hw.msi_addr = v.msi_addr;
    ep->hw.msi_data = v.msi_data;
    ep->hw.misc_bits = (uint8_t)(0xC0u | (v.opt >> 2));
    ep->hw.int_low = (uint16_t)v.low;
}

/* The common record fill; ptr_loc is the ring's own pointer memory. */
void fill_ring(whal_sring *r, uint32_t entry_words, uint32_t entries, const ring_values &v, uint64_t ptr_loc,
               bool ptr_is_host, bool tail_side, bool src)
{
    whal_sring_record_init(r, 0, 0, (uint16_t)entry_words, (uint16_t)entries, 0);
    if ((v.opt & 0x100u) != 0) {
        r->base = (uint32_t)v.base;
    } else {
        r->base = v.base;
        r->flags |= SRING_BASE_DMA_ADDR_VALID;
    }
    if (tail_side) {
        r->tail_ptr = ptr_loc;
        if (ptr_is_host)
            r->flags |= SRING_TAIL_PTR_DMA_ADDR_VALID;
    } else {
        r->head_ptr = ptr_loc;
        if (ptr_is_host)
            r->flags |= SRING_HEAD_PTR_DMA_ADDR_VALID;
    }
    r->cfg_a = (v.opt & 0x2u) == 0 ? 1u : 0u;
    r->cfg_b = (v.opt & 0x1u) == 0 ? 1u : 0u;
    const uint32_t first = src ? 0u : 1u;
    fill_hw_side(r, first, v);
    whal_sring_ensure_rw_state(r, first);
    fill_hw_side(r, first ^ 1u, v);
    whal_sring_ensure_rw_state(r, first ^ 1u);
}

void timer_start(wal_tx_mon_ctxt *c, bool src, wal_pdev *pdev)
{
    cmnos_timer *t = src ? &c->src_timer : &c->dest_timer;
    const uint32_t bit = src ? WAL_TX_MON_TMR_SRC : WAL_TX_MON_TMR_DEST;
    if ((c->timer_state & bit) == 0) {
        cmnos_timer_setfn(
            t, src ? tx_mon_src_ring_hp_update_timeout : tx_mon_dest_ring_tp_update_timeout, (uint32_t)(uintptr_t)pdev);
        t->flags = 4;
    } else {
        cmnos_timer_disarm(t);
    }
    if (src) {
        c->src_starts++;
        c->src_armed = t;
    } else {
        c->dest_starts++;
        c->dest_armed = t;
    }
    cmnos_timer_arm(t, WAL_TX_MON_TIMER_US, 0);
    c->timer_state |= bit;
}

void rearm(wal_tx_mon_ctxt *c, cmnos_timer *t, uint32_t bit)
{
    cmnos_timer_arm(t, WAL_TX_MON_TIMER_US, 0);
    c->timer_state |= bit;
}

/* One tick of a pointer fetch: false when the pdev is inactive (the tick
 * is skipped). */
bool tick(wal_pdev *pdev, wal_tx_mon_ctxt *c, wal_tx_mon_blk *b, cmnos_timer *t, uint32_t bit)
{
    cmnos_timer_disarm(t);
    c->timer_state &= ~bit;
    const bool inactive = pdev_inactive(pdev);
    if (inactive || (b->state & WAL_TX_MON_BLK_SETUP) == 0 || (b->state & WAL_TX_MON_BLK_INFLIGHT) != 0) {
        if (!inactive && (b->state & WAL_TX_MON_BLK_INFLIGHT) != 0)
            b->skipped++;
        rearm(c, t, bit);
        return !inactive;
    }
    /* The last fetched value goes to the register before the new fetch can
     * complete: the simulation's copy engine completes within the call. */
    const uint32_t last = *b->ptr_word;
    uint64_t dst = 0;
    b->last_fetch_ms = cmnos_time_ms();
    b->state |= WAL_TX_MON_BLK_INFLIGHT;
    if (!platform_virt_to_phys_ok((uint32_t)(uintptr_t)b->ptr_word, &dst) ||
        platform_ce_copy(dst, b->host_ptr_addr, sizeof(uint32_t), 0, &b->compl_rec) != 0) {
        b->state &= (uint8_t)~WAL_TX_MON_BLK_INFLIGHT;
        cmnos_error_trace_record();
    }
    if ((c->ctx_byte & 0x2u) == 0 && b->hp_tp_reg != 0)
        hwio_write(b->hp_tp_reg, last & 0xFFFFu);
    rearm(c, t, bit);
    return true;
}

}  // namespace

/* ---- the message ---------------------------------------------------------------------------------- */

void wal_tx_mon_setup_msg_pack(const wal_tx_mon_setup_msg *m, uint8_t out[WAL_TX_MON_MSG_BYTES])
{
    memset(out, 0, WAL_TX_MON_MSG_BYTES);
    put32(out + 0, (uint32_t)(uintptr_t)m->pdev);
    put32(out + 4, m->idx);
    put32(out + 8, m->bs);
    put32(out + 12, m->hr);
    put32(out + 16, m->flags);
    for (uint32_t i = 0; i < WAL_TX_MON_FILTER_WORDS; i++)
        put32(out + WAL_TX_MON_OFF_FILTER + 4 * i, m->filter[i]);
    put16(out + WAL_TX_MON_OFF_FILTER16, m->filter16);
    uint8_t *r = out + WAL_TX_MON_OFF_RING;
    put64(r + 0, m->ring.base);
    put64(r + 8, m->ring.hp_addr);
    put64(r + 16, m->ring.tp_addr);
    put64(r + 24, m->ring.msi_addr);
    put32(r + 32, m->ring.msi_data);
    put16(r + 36, m->ring.flags);
    put16(out + WAL_TX_MON_OFF_INTR, m->intr.x);
    put16(out + WAL_TX_MON_OFF_INTR + 2, m->intr.x >> 16);
    put16(out + WAL_TX_MON_OFF_INTR + 4, m->intr.low_thresh);
    put32(out + WAL_TX_MON_OFF_MAX_ENTRIES, m->max_entries);
    put32(out + WAL_TX_MON_OFF_HOST_WORD, m->host_word);
}

bool wal_tx_mon_setup_msg_unpack(const uint8_t *in, uint32_t len, wal_tx_mon_setup_msg *m)
{
    if (in == nullptr || len != WAL_TX_MON_MSG_BYTES)
        return false;
    memset(m, 0, sizeof(*m));
    m->pdev = reinterpret_cast<wal_pdev *>(static_cast<uintptr_t>(get32(in)));
    m->idx = get32(in + 4);
    m->bs = get32(in + 8);
    m->hr = get32(in + 12);
    m->flags = get32(in + 16);
    for (uint32_t i = 0; i < WAL_TX_MON_FILTER_WORDS; i++)
        m->filter[i] = get32(in + WAL_TX_MON_OFF_FILTER + 4 * i);
    m->filter16 = (uint16_t)get16(in + WAL_TX_MON_OFF_FILTER16);
    const uint8_t *r = in + WAL_TX_MON_OFF_RING;
    m->ring.base = get64(r);
    m->ring.hp_addr = get64(r + 8);
    m->ring.tp_addr = get64(r + 16);
    m->ring.msi_addr = get64(r + 24);
    m->ring.msi_data = get32(r + 32);
    m->ring.flags = (uint16_t)get16(r + 36);
    m->intr.x = get32(in + WAL_TX_MON_OFF_INTR);
    m->intr.low_thresh = (uint16_t)get16(in + WAL_TX_MON_OFF_INTR + 4);
    m->max_entries = get32(in + WAL_TX_MON_OFF_MAX_ENTRIES);
    m->host_word = get32(in + WAL_TX_MON_OFF_HOST_WORD);
    return true;
}

/* ---- state ---------------------------------------------------------------------------------------- */

wal_tx_mon_blk *wal_tx_mon_src_blk(void) { return &g_src_blk; }
wal_tx_mon_blk *wal_tx_mon_dest_blk(uint32_t mac) { return mac < WAL_TX_MON_MACS ? &g_dest_blk[mac] : nullptr; }
whal_sring *wal_tx_mon_src_ring(void) { return &g_src_ring; }
whal_sring *wal_tx_mon_dest_ring(uint32_t mac) { return mac < WAL_TX_MON_MACS ? &g_dest_ring[mac] : nullptr; }

wal_tx_mon_ctxt *wal_tx_mon_ctxt_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    wal_tx_mon_ctxt *&c = g_ctxt[pdev->mac_id];
    if (c == nullptr || c->pdev != pdev) {
        if (c == nullptr)
            c = static_cast<wal_tx_mon_ctxt *>(cmnos_allocram(3, sizeof(wal_tx_mon_ctxt), 0));
        memset(c, 0, sizeof(*c));
        cmnos_timer_init(&c->src_timer);
        cmnos_timer_init(&c->dest_timer);
        c->pdev = pdev;
    }
    return c;
}

void wal_tx_mon_reset(void)
{
    memset(&g_src_ring, 0, sizeof(g_src_ring));
    memset(g_dest_ring, 0, sizeof(g_dest_ring));
    memset(&g_src_blk, 0, sizeof(g_src_blk));
    memset(g_dest_blk, 0, sizeof(g_dest_blk));
    for (wal_tx_mon_ctxt *&c : g_ctxt)
        if (c != nullptr)
            c->pdev = nullptr;
}

void wal_tx_mon_attach(void)
{
    cmnos_thread_msg_data_handler_set(WAL_TX_MON_MSG_ID, wal_tx_mon_setup_msg_hdlr, nullptr);
}

/* ---- ring set-up ------------------------------------------------------------------------------------ */

void wal_tx_mon_src_ring_setup(wal_pdev *pdev, uint32_t idx, uint32_t bs, uint32_t hr, const wal_tx_mon_ring_cfg *ring,
                               const wal_tx_mon_intr_cfg *intr, uint32_t max_entries)
{
    WLAN_LOG(WAL_TX_MON_LOG_MODULE,
             WAL_TX_MON_LOG_INFO,
             "TX_MON TX Mon Src ring [%lx] setup: hdword [%ld] buffer_size [0x%lx] max_entries [0x%lx] pdev [%p]\n",
             idx,
             hr,
             bs,
             max_entries,
             (uint32_t)(uintptr_t)pdev);
    wal_tx_mon_blk *b = &g_src_blk;
    whal_sring *r = &g_src_ring;
    if ((b->state & WAL_TX_MON_BLK_SETUP) != 0) {
        if (intr != nullptr && (intr->x & 1u) != 0) {
            r->ep[1].hw.int_timer = (uint16_t)((intr->x & 0xFFFEu) >> 1);
            r->ep[1].hw.int_low = intr->low_thresh;
            whal_sring_intr_cfg_update(r, 1);
        }
        return;
    }
    max_entries = capped(max_entries);
    const uint32_t entries = pow2_at_least(max_entries + 1);
    ring_values v = {};
    if (ring == nullptr) {
        v.base = (uint32_t)(uintptr_t)ring_memory(b, 0, entries * WAL_TX_MON_SRC_ENTRY_WORDS * 4u);
        v.opt = 0xF8000100u;
    } else {
        v.base = ring->base;
        v.hp_addr = ring->hp_addr;
        v.tp_addr = ring->tp_addr;
        v.msi_addr = ring->msi_addr;
        v.msi_data = ring->msi_data;
        v.opt = ring->flags & 0xFFFu;
    }
    if (intr != nullptr && (intr->x & 1u) != 0) {
        v.opt |= (intr->x << 11) & 0x07FFF000u;
        v.batch = ((intr->x >> 1) & 0x8000u) | (intr->x >> 17);
        v.low = intr->low_thresh;
    } else {
        v.batch = 4;
        v.low = (max_entries + 1) / 4;
    }
    WLAN_LOG(WAL_TX_MON_LOG_MODULE, WAL_TX_MON_LOG_INFO, "TX_MON ProgTxMonRing:%lx, buf_size[%lx]\n", idx, bs);
    b->hp_tp_reg = idx == 0 ? WAL_TX_MON_SRC_HP_REG : 0;
    b->companion_reg = idx == 0 ? WAL_TX_MON_SRC_HP_COMPANION : 0;
    WLAN_LOG(WAL_TX_MON_LOG_MODULE,
             WAL_TX_MON_LOG_INFO,
             "TX_MON ProgTxMonSrcRing:%lx, ring_cfg[0x%p] p_cfg[0x%p]\n",
             idx,
             (uint32_t)(uintptr_t)ring,
             (uint32_t)(uintptr_t)r);
    const bool host_ptr = (v.opt & 0x400u) != 0 || v.tp_addr != 0;
    const uint64_t loc = host_ptr ? v.tp_addr : pool_pointer(b);
    fill_ring(r, WAL_TX_MON_SRC_ENTRY_WORDS, entries, v, loc, host_ptr, true, true);
    if (idx == 0)
        hwio_write_masked(WAL_TX_MON_BUF_SIZE_REG, 0xFFFFu, bs & 0xFFFFu);
    pointer_word(b);
    b->ring = r;
    b->base = v.base;
    b->host_ptr_addr = v.hp_addr;
    b->compl_rec = {wal_tx_mon_src_ring_hp_update_done, b};
    b->owner_pdev = pdev->mac_id;
    b->state |= WAL_TX_MON_BLK_SETUP;
}

void wal_tx_mon_dest_ring_setup(wal_pdev *pdev, uint32_t idx, const wal_tx_mon_ring_cfg *ring,
                                const wal_tx_mon_intr_cfg *intr, uint32_t max_entries)
{
    WLAN_LOG(WAL_TX_MON_LOG_MODULE,
             WAL_TX_MON_LOG_INFO,
             "TX_MON TX Mon Dest ring setup max_entries [0x%lx] pdev [%p]\n",
             max_entries + 1,
             (uint32_t)(uintptr_t)pdev);
    const uint32_t mac = mac_of(pdev);
    wal_tx_mon_blk *b = &g_dest_blk[mac];
    whal_sring *r = &g_dest_ring[mac];
    max_entries = capped(max_entries);
    const uint32_t entries = idx == 0 ? pow2_at_least(max_entries + 1) : max_entries + 1;
    ring_values v = {};
    if (ring == nullptr) {
        v.base = (uint32_t)(uintptr_t)ring_memory(b, 1, entries * WAL_TX_MON_DEST_ENTRY_WORDS * 4u);
        v.opt = 0xF8000100u;
    } else {
        v.base = ring->base;
        v.hp_addr = ring->hp_addr;
        v.tp_addr = ring->tp_addr;
        v.msi_addr = ring->msi_addr;
        v.msi_data = ring->msi_data;
        v.opt = ring->flags & 0xFFFu;
    }
    if (intr != nullptr && (intr->x & 1u) != 0) {
        v.opt |= (intr->x << 11) & 0x07FFF000u;
        v.batch = ((intr->x >> 1) & 0x8000u) | (intr->x >> 17);
        v.low = intr->low_thresh;
    } else {
        v.opt |= 0x8000u;
        v.batch = 0x40;
        v.low = 0;
    }
    WLAN_LOG(WAL_TX_MON_LOG_MODULE, WAL_TX_MON_LOG_INFO, "TX_MON ProgTxMonDestRing:%lx\n", mac);
    b->hp_tp_reg = mac == 0 ? WAL_TX_MON_DEST_TP_REG0 : WAL_TX_MON_DEST_TP_REG1;
    b->companion_reg = mac == 0 ? WAL_TX_MON_DEST_TP_COMPANION0 : WAL_TX_MON_DEST_TP_COMPANION1;
    const bool host_ptr = (v.opt & 0x200u) != 0 || v.hp_addr != 0;
    const uint64_t loc = host_ptr ? v.hp_addr : pool_pointer(b);
    fill_ring(r, WAL_TX_MON_DEST_ENTRY_WORDS, entries, v, loc, host_ptr, false, false);
    pointer_word(b);
    b->ring = r;
    b->base = v.base;
    b->host_ptr_addr = v.tp_addr;
    b->compl_rec = {wal_tx_mon_dest_ring_tp_update_done, b};
    b->state |= WAL_TX_MON_BLK_SETUP;
}

/* ---- the set-up message ---------------------------------------------------------------------------- */

void wal_tx_mon_setup(const wal_tx_mon_setup_msg *m)
{
    wal_pdev *pdev = m->pdev;
    WLAN_LOG(WAL_TX_MON_LOG_MODULE,
             WAL_TX_MON_LOG_INFO,
             "TX_MON TX Mon setup msg ring_msg [0x%p] idx[0x%lx] bs[0x%lx] hr[0x%lx] flags[0x%x]\n",
             (uint32_t)(uintptr_t)m,
             m->idx,
             m->bs,
             m->hr,
             m->flags);
    const wal_tx_mon_ring_cfg *ring = (m->flags & WAL_TX_MON_F_RING_CFG) != 0 ? &m->ring : nullptr;
    const wal_tx_mon_intr_cfg *intr = (m->flags & WAL_TX_MON_F_INTR_CFG) != 0 ? &m->intr : nullptr;
    if ((m->flags & WAL_TX_MON_F_SRC) != 0)
        wal_tx_mon_src_ring_setup(pdev, m->idx, m->bs, m->hr, ring, intr, m->max_entries);
    if ((m->flags & WAL_TX_MON_F_DEST) != 0)
        wal_tx_mon_dest_ring_setup(pdev, m->idx, ring, intr, m->max_entries);
    if ((m->flags & WAL_TX_MON_F_FILTER) == 0)
        return;
    WLAN_LOG(WAL_TX_MON_LOG_MODULE,
             WAL_TX_MON_LOG_INFO,
             "TX_MON TX Mon setup pkt tlv [0x%p] idx[0x%lx] bs[0x%lx] hr[0x%lx] flags[0x%x]\n",
             (uint32_t)(uintptr_t)m,
             m->idx,
             m->bs,
             m->hr,
             m->flags);
    whal_tx_mon_upload_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    for (uint32_t i = 0; i < 7; i++)
        cfg.w[i] = m->filter[i];
    cfg.w[7] = m->filter[7] & 0x1FFEFFFFu;
    cfg.w[8] = m->filter[8] & 0x00FFFFFFu;
    cfg.w[9] = m->filter[9] & 0x03FFFC00u;
    cfg.w[10] = m->filter16;
    if ((m->filter[7] & WAL_TX_MON_FILTER_ON) == 0) {
        whal_tx_mon_enable(pdev->whal, 0);
        whalProgTxMonUploadCfg(pdev->whal, &cfg);
        return;
    }
    whalProgTxMonUploadCfg(pdev->whal, &cfg);
    wal_pdev *src_owner = wal_soc_get_pdev(g_src_blk.owner_pdev);
    wal_tx_mon_ctxt *sc = wal_tx_mon_ctxt_get(src_owner != nullptr ? src_owner : pdev);
    if (sc != nullptr)
        timer_start(sc, true, sc->pdev);
    wal_tx_mon_ctxt *dc = wal_tx_mon_ctxt_get(pdev);
    if (dc != nullptr)
        timer_start(dc, false, pdev);
    whal_tx_mon_enable(pdev->whal, 1);
    if ((m->filter[7] & WAL_TX_MON_FILTER_EXTRA) != 0) {
        if (pdev->whal->regs != 0)
            hwio_write_masked((uint32_t)pdev->whal->regs + WAL_TX_MON_EXTRA_DEV_OFF, 1u << 5, 1u << 5);
        const uint32_t reg = mac_of(pdev) == 0 ? WAL_TX_MON_EXTRA_REG0 : WAL_TX_MON_EXTRA_REG1;
        hwio_write_masked(reg, 0x500u, 0x500u);
    }
}

void wal_tx_mon_setup_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    wal_tx_mon_setup_msg m;
    if (!wal_tx_mon_setup_msg_unpack(static_cast<const uint8_t *>(payload), length, &m))
        return;
    /* Only a pdev of the soc's table is served. */
    const uint32_t n = wal_soc_pdev_count();
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p != nullptr && p == m.pdev && p->whal != nullptr) {
            wal_tx_mon_setup(&m);
            return;
        }
    }
}

/* ---- the timers ------------------------------------------------------------------------------------ */

void tx_mon_src_ring_hp_update_timeout(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = reinterpret_cast<wal_pdev *>(static_cast<uintptr_t>(arg));
    wal_tx_mon_ctxt *c = wal_tx_mon_ctxt_get(pdev);
    if (c == nullptr)
        return;
    WLAN_LOG(WAL_TX_MON_LOG_MODULE, WAL_TX_MON_LOG_INFO, "TX_MON tx_mon_src_ring_hp_update_timeout %d", pdev->mac_id);
    tick(pdev, c, &g_src_blk, timer, WAL_TX_MON_TMR_SRC);
}

void tx_mon_dest_ring_tp_update_timeout(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = reinterpret_cast<wal_pdev *>(static_cast<uintptr_t>(arg));
    wal_tx_mon_ctxt *c = wal_tx_mon_ctxt_get(pdev);
    if (c == nullptr)
        return;
    WLAN_LOG(WAL_TX_MON_LOG_MODULE, WAL_TX_MON_LOG_INFO, "TX_MON tx_mon_dest_ring_tp_update_timeout %d", pdev->mac_id);
    if (!tick(pdev, c, &g_dest_blk[mac_of(pdev)], timer, WAL_TX_MON_TMR_DEST))
        WLAN_LOG(WAL_TX_MON_LOG_MODULE,
                 WAL_TX_MON_LOG_INFO,
                 "TX_MON Skip Dest ring TP updating for inactive pdev %d",
                 pdev->mac_id);
}

void wal_tx_mon_src_ring_hp_update_done(void *arg)
{
    wal_tx_mon_blk *b = static_cast<wal_tx_mon_blk *>(arg);
    if ((b->state & WAL_TX_MON_BLK_INFLIGHT) == 0)
        cmnos_error_trace_record();
    b->state &= (uint8_t)~WAL_TX_MON_BLK_INFLIGHT;
}

void wal_tx_mon_dest_ring_tp_update_done(void *arg)
{
    wal_tx_mon_blk *b = static_cast<wal_tx_mon_blk *>(arg);
    b->state &= (uint8_t)~WAL_TX_MON_BLK_INFLIGHT;
}
