/*
 * Receive ring refill and host ring pointer mirroring (see the header for
 * the callers, the thread and what the host may not make it do).
 *
 * A replenish of a pdev's MAC refill ring in host-ring mode takes, per
 * host refill ring that feeds it, the entries between the firmware's tail
 * and the host's head (never across the ring's end in one copy), reserves
 * room for them in the MAC ring inside one open write access, copies them
 * there on engine 6 and writes the new tail back to the host; the access
 * ends when the last entry copy completes, which makes the entries
 * visible to the MAC.  In direct mode (no host ring feeds it) the host's
 * head word for the MAC ring is fetched into a local word and written to
 * the MAC ring's head register.
 *
 * Counts of copies in flight are changed on "WLAN BE" only: the copies
 * are queued there and their callbacks run there.  The rx flags word is
 * changed with atomic bit operations.
 */
#include "wal/wal_rx_refill.h"

#include <cstring>

#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_recv.h"

#define WAL_RX_REFILL_LOG_MODULE 5u
#define WAL_RX_REFILL_LOG_INFO 2u
#define WAL_RX_REFILL_TRACE_MODULE 5u
#define WAL_RX_REFILL_TRACE_EVT 40u
#define WAL_RX_HOST_WORDS 2u /* words of a host refill ring entry */
#define WAL_RX_FW_MODE_PKTGEN 1u
#define WAL_RX_DEL_ALL_EVENT 4u

namespace {

/* The contexts hang off the pdevs' receive control contexts, so they live
 * and go with the soc. */
struct ctx_list {
    wal_rx_refill_ctx *at(uint32_t i) const
    {
        wal_soc *soc = wal_soc_get();
        wal_pdev *p = soc != nullptr && i < soc->num_pdevs ? wal_soc_get_pdev(i) : nullptr;
        wal_rx_ctx *rx = wal_rx_ctx_of(p);
        return rx != nullptr && p->mac_id < WAL_RX_REFILL_PDEVS ? rx->refill[p->mac_id] : nullptr;
    }
    struct iter {
        const ctx_list *l;
        uint32_t i;
        wal_rx_refill_ctx *operator*() const { return l->at(i); }
        iter &operator++()
        {
            i++;
            return *this;
        }
        bool operator!=(const iter &o) const { return i != o.i; }
    };
    iter begin() const { return {this, 0}; }
    iter end() const { return {this, WAL_RX_REFILL_PDEVS}; }
    wal_rx_refill_ctx *operator[](uint32_t i) const { return at(i); }
};
const ctx_list g_ctx;
wal_rx_host_refill_ring g_host[WAL_RX_HOST_REFILL_RINGS];
wal_rx_hist_entry g_hist[WAL_RX_HISTORY];
uint32_t g_hist_next;

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

bool flag_set(const wal_rx_refill_ctx *r, uint32_t bit)
{
    return (__atomic_load_n(&r->rx_flags, __ATOMIC_ACQUIRE) & bit) != 0;
}

void trace(uint32_t kind, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t rec[4] = {kind, a, b, c};
    wlan_dbg_trace_record(WAL_RX_REFILL_TRACE_MODULE, WAL_RX_REFILL_TRACE_EVT, 1, rec, sizeof(rec));
}

bool on_table_thread(void) { return wal_rx_on_table_thread(); }

/* Arms a one-shot timer for the refill period on the calling WLAN
 * thread (no timer list off one). */
void arm(cmnos_timer *t)
{
    if (on_table_thread())
        cmnos_timer_arm(t, WAL_RX_REFILL_TIMER_US, 0);
}

void disarm(cmnos_timer *t)
{
    if (on_table_thread() && cmnos_timer_is_armed(t))
        cmnos_timer_disarm(t);
}

/* A copy on engine 6: 0 queued. */
int dma(uint64_t dst, uint64_t src, uint32_t len, ce_dma_compl *rec)
{
    if (ce_dma_copy_fn == nullptr)
        return 1;
    return ce_dma_copy_fn(dst, src, len, 0, rec, CE_DMA_ENGINE_RX);
}

uint64_t bus_of(const void *p)
{
    uint64_t bus = 0;
    return platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &bus) ? bus : (uint64_t)(uintptr_t)p;
}

bool pdev_stopping(const wal_rx_refill_ctx *r) { return flag_set(r, WAL_RX_RF_STOPPING); }

bool any_pdev(uint32_t bit)
{
    for (wal_rx_refill_ctx *r : g_ctx)
        if (r != nullptr && flag_set(r, bit))
            return true;
    return false;
}

void hist_add(const wal_rx_refill_ctx *r, uint8_t value)
{
    wal_rx_hist_entry &e = g_hist[g_hist_next % WAL_RX_HISTORY];
    e.us = cmnos_time_us();
    e.ring_flags = (uint16_t)r->rx_flags;
    e.mac = r->pdev != nullptr ? (uint8_t)r->pdev->mac_id : 0;
    e.value = value;
    g_hist_next = (g_hist_next + 1) % WAL_RX_HISTORY;
}

/* Free entries of the MAC ring up to its end (the copies never wrap). */
uint32_t mac_free(wal_rx_refill_ctx *r)
{
    const uint32_t ew = r->ring->entry_size;
    return ew != 0 ? whal_sring_space_avail(r->ring, 1) / (4u * ew) : 0;
}

void mac_reg_write(uint32_t reg, uint32_t v)
{
    if (reg != 0)
        hwio_write(reg, v);
}

}  // namespace

/* ---- contexts --------------------------------------------------------------------- */

wal_rx_refill_ctx *wal_rx_refill_ctx_of(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || pdev->mac_id >= WAL_RX_REFILL_PDEVS)
        return nullptr;
    wal_rx_refill_ctx *&r = rx->refill[pdev->mac_id];
    if (r != nullptr)
        return r;
    r = static_cast<wal_rx_refill_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_rx_refill_ctx), 0));
    memset(r, 0, sizeof(*r));
    r->pdev = pdev;
    r->kind = WAL_RX_REFILL_KIND;
    r->local_hp = static_cast<uint32_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8, 8));
    *r->local_hp = 0;
    plat_timer_init(&r->timer, wal_rx_refill_timer_cb, (uint32_t)(uintptr_t)r);
    plat_timer_init(&r->mon_timer, wal_rx_monitor_ring_hp_update, (uint32_t)(uintptr_t)pdev);
    plat_timer_init(&r->host_timer, wal_rx_host_ring_tp_update, (uint32_t)(uintptr_t)pdev);
    cmnos_timer_init(&r->load_tick);
    r->hp_compl.owner = r;
    r->hp_compl.cb = wal_rx_ring_cb_update;
    kora_sem_init(&r->waiter, 0);
    kora_sem_init(&r->suspend_done, 0);
    for (uint32_t i = 0; i < WAL_RX_HOST_REFILL_RINGS; i++)
        if ((g_host[i].flags & WAL_RX_HR_CONFIGURED) != 0)
            r->host_mask |= (uint8_t)(1u << i);
    return r;
}

wal_rx_host_refill_ring *wal_rx_host_refill_ring_get(uint32_t i)
{
    return i < WAL_RX_HOST_REFILL_RINGS ? &g_host[i] : nullptr;
}

whal_sring *wal_rx_refill_mac_ring_setup(wal_pdev *pdev, void *mem, uint32_t entries, uint32_t entry_words,
                                         uint32_t hp_reg)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr || mem == nullptr || entries < 2 || entry_words == 0 || entries * entry_words >= 65536u)
        return nullptr;
    whal_sring *s = static_cast<whal_sring *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_sring), 8));
    memset(s, 0, sizeof(*s));
    whal_sring_record_init(s, WAL_RX_REFILL_KIND, WAL_RX_REFILL_KIND, entry_words, (uint16_t)entries, 0);
    s->base = (uint64_t)(uintptr_t)mem;
    s->tail_ptr = (uint64_t)(uintptr_t)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8, 8);
    s->head_ptr = (uint64_t)(uintptr_t)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8, 8);
    *(uint32_t *)(uintptr_t)s->tail_ptr = 0;
    *(uint32_t *)(uintptr_t)s->head_ptr = 0;
    whal_sring_fw_ep_init(&s->ep[0]);
    whal_ring_params_init(&s->ep[1], 0);
    whal_sring_ensure_rw_state(s, 1);
    r->ring = s;
    r->mac_hp_reg = hp_reg;
    return s;
}

void wal_rx_refill_direct_hp_set(wal_pdev *pdev, uint64_t hp_host_addr)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r != nullptr)
        r->hp_host_addr = hp_host_addr;
}

uint32_t wal_rx_host_ptr_ring_setup(wal_pdev *pdev, uint32_t which, uint64_t host_addr, uint32_t mac_reg,
                                    uint32_t ring_words)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr || which >= 2 + WAL_RX_MON_RINGS || host_addr == 0 || ring_words == 0) {
        cmnos_error_trace_record();
        return 1;
    }
    wal_rx_host_ptr_ring *h = which < 2 ? &r->dest[which] : &r->mon[which - 2];
    if (h->local == nullptr)
        h->local = static_cast<uint32_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8, 8));
    *h->local = 0;
    h->host_addr = host_addr;
    h->mac_reg = mac_reg;
    h->ring_words = ring_words;
    h->done_rec.owner = h;
    h->done_rec.cb = wal_rx_clear_flag_cb;
    h->flags = WAL_RX_HF_CONFIGURED;
    return 0;
}

void wal_rx_refill_forget(void)
{
    memset(g_host, 0, sizeof(g_host));
    memset(g_hist, 0, sizeof(g_hist));
    g_hist_next = 0;
}

/* ---- replenish ---------------------------------------------------------------------- */

namespace {

/* Step 4: direct mode. */
void replenish_direct(wal_rx_refill_ctx *r)
{
    if (r->skip_enable != 0 && r->skip_cnt != 0) {
        r->skip_cnt--;
    } else if (r->hp_host_addr != 0) {
        if (dma(bus_of(r->local_hp), r->hp_host_addr, 4, &r->hp_compl) == 0)
            r->ptr_in_flight++;
        r->skip_cnt = r->skip_reload;
    }
    if (!flag_set(r, WAL_RX_RF_SUSPENDED)) {
        const uint32_t hp = *(volatile uint32_t *)r->local_hp & 0xFFFFu;
        /* The host's word: never past the MAC ring, never inside an entry. */
        if (hp >= r->ring->ring_sz || hp % r->ring->entry_size != 0) {
            r->bad_heads++;
        } else {
            uint32_t mhp = 0, mtp = 0;
            whal_sring_get_hp_tp(r->ring, 0, &mhp, &mtp);
            wal_rx_refill_ring_stats(r->pdev, WAL_RX_REFILL_KIND, 1, mtp, hp);
            mac_reg_write(r->mac_hp_reg, hp);
            r->mac_hp_writes++;
        }
    }
    r->timer_armed = 1;
    arm(&r->timer);
}

/* Words the host ring offers from the tail; 0 for an empty ring or a head
 * word the firmware refuses. */
uint32_t host_avail(wal_rx_host_refill_ring *h)
{
    const uint32_t head = __atomic_load_n(&h->shadow[0], __ATOMIC_ACQUIRE);
    const uint32_t tail = h->shadow[1];
    if (head >= h->size || (head & 1u) != 0) {
        h->bad_heads++;
        return 0;
    }
    return head >= tail ? head - tail : h->size - tail;
}

/* One host ring's share of a replenish; the entries it moved. */
uint32_t replenish_ring(wal_rx_refill_ctx *r, uint32_t i, uint32_t *free)
{
    wal_rx_host_refill_ring *h = &g_host[i];
    wal_rx_refill_compl *c = &h->pdev_rec[r->pdev->mac_id];
    if (c->busy != 0)
        return 0;
    const uint32_t avail = host_avail(h);
    if (avail <= 1) {
        if (h->empty_stamped == 0) {
            h->empty_ms = now_ms();
            h->empty_stamped = 1;
        }
        h->empty_events++;
        return 0;
    }
    h->empty_stamped = 0;
    if (*free == 0)
        return 0;
    uint32_t count = avail / WAL_RX_HOST_WORDS;
    if (count > *free)
        count = *free;
    if ((r->flags & WAL_RX_RR_WAITER) != 0) {
        const uint32_t lim = r->ring->hwm / r->ring->entry_size + 1u;
        if (count > lim)
            count = lim;
    }
    const uint64_t src = h->base + (uint64_t)h->shadow[1] * 4u;
    if (src == h->last_src)
        h->src_repeats++;
    h->last_src = src;
    const uint32_t bytes = count * 4u * r->ring->entry_size;
    if (r->entries_in_flight == 0 && r->access_open == 0) {
        whal_sring_start_write(r->ring);
        r->access_open = 1;
    }
    void *dst = whal_sring_write_nocopy(r->ring, bytes);
    if (dst == nullptr)
        return 0;
    if (dma(bus_of(dst), src, bytes, &c->hdr) != 0) {
        /* Not queued: the reservation goes back; the next timer retries. */
        whal_sring_advance_hp(r->ring, r->ring->ring_sz - bytes / 4u);
        return 0;
    }
    c->busy = 1;
    c->hdr.owner = r;
    c->in_flight = (uint16_t)(c->in_flight + count);
    r->entries_in_flight = (int16_t)(r->entries_in_flight + count);
    h->last_copy_ms = now_ms();
    h->shadow[1] = (h->shadow[1] + WAL_RX_HOST_WORDS * count) % h->size;
    h->copied += count;
    *free -= count;
    if (flag_set(r, WAL_RX_RF_SUSPENDED))
        trace(1, count, *free, i);
    (void)dma(h->tp_addr, bus_of(&h->shadow[1]), 4, nullptr);
    h->last_ptr_ms = now_ms();
    return count;
}

void waiter_signal(wal_rx_refill_ctx *r)
{
    if ((r->flags & WAL_RX_RR_WAITER) == 0)
        return;
    const bool filled = r->ring != nullptr && whal_sring_is_empty(r->ring, 0) == 0;
    if (filled || (r->flags & WAL_RX_RR_VIA_OTHER) != 0) {
        r->flags &= (uint8_t)~WAL_RX_RR_WAITER;
        kora_sem_up(&r->waiter);
    }
}

}  // namespace

void wal_rx_refill_replenish(wal_rx_refill_ctx *r)
{
    if (r == nullptr)
        return;
    if ((r->flags & WAL_RX_RR_VIA_OTHER) != 0) {
        wal_rx_refill_ctx *o = g_ctx[0] != r ? g_ctx[0] : nullptr;
        if (o != nullptr)
            wal_rx_refill_replenish(o);
        waiter_signal(r);
        return;
    }
    if (r->kind != WAL_RX_REFILL_KIND || pdev_stopping(r) || r->ring == nullptr || r->ring->ring_sz == 0)
        return;
    if (r->entries_in_flight != 0 || r->ptr_in_flight != 0) {
        r->timer_armed = 1;
        arm(&r->timer);
        return;
    }
    disarm(&r->timer);
    r->timer_armed = 0;
    r->runs++;
    r->run_ms = now_ms();
    if (r->host_mask == 0) {
        replenish_direct(r);
        waiter_signal(r);
        return;
    }
    if (flag_set(r, WAL_RX_RF_SUSPENDED) || flag_set(r, WAL_RX_RF_PAUSED))
        return;
    uint32_t free = mac_free(r);
    if (free < 1) {
        r->full_ms = now_ms();
        r->full_stamped = 1;
        r->fulls++;
        waiter_signal(r);
        return;
    }
    if (whal_sring_is_empty(r->ring, 0) != 0) {
        r->underruns++;
        for (uint32_t i = 0; i < WAL_RX_HOST_REFILL_RINGS; i++)
            if ((r->host_mask >> i & 1u) != 0)
                trace(0, i, g_host[i].shadow != nullptr ? g_host[i].shadow[1] : 0, free);
    }
    uint32_t moved = 0;
    for (uint32_t i = 0; i < WAL_RX_HOST_REFILL_RINGS; i++)
        if ((r->host_mask >> i & 1u) != 0 && (g_host[i].flags & WAL_RX_HR_CONFIGURED) != 0)
            moved += replenish_ring(r, i, &free);
    if (moved == 0) {
        r->timer_armed = 1;
        arm(&r->timer);
    }
    waiter_signal(r);
}

void wal_rx_refill_replenish_cb(void *arg) { wal_rx_refill_replenish(static_cast<wal_rx_refill_ctx *>(arg)); }

void wal_rx_refill_timer_cb(cmnos_timer *timer, uint32_t ctx)
{
    (void)timer;
    wal_rx_refill_ctx *r = (wal_rx_refill_ctx *)(uintptr_t)ctx;
    if (r != nullptr)
        r->timer_armed = 0;
    wal_rx_refill_replenish(r);
}

/* ---- completions --------------------------------------------------------------------- */

void wal_rx_refill_copy_done(ce_dma_compl *rec)
{
    wal_rx_refill_compl *c = reinterpret_cast<wal_rx_refill_compl *>(rec);
    wal_rx_refill_ctx *r = c != nullptr ? static_cast<wal_rx_refill_ctx *>(c->hdr.owner) : nullptr;
    if (r == nullptr)
        return;
    r->completions++;
    if (r->host_mask == 0) {
        if (r->ptr_in_flight > 0)
            r->ptr_in_flight--;
        if (!flag_set(r, WAL_RX_RF_SUSPENDED))
            wal_rx_refill_ring_trace(r->pdev);
        return;
    }
    const uint32_t done = c->in_flight;
    c->in_flight = 0;
    if ((int32_t)done >= r->entries_in_flight) {
        r->entries_in_flight = 0;
        if (r->access_open != 0) {
            whal_sring_end_write(r->ring);
            r->access_open = 0;
        }
        r->soc_entries += done;
        wal_rx_refill_ring_trace(r->pdev);
    } else {
        r->entries_in_flight = (int16_t)(r->entries_in_flight - done);
    }
    c->busy = 0;
    if (flag_set(r, WAL_RX_RF_SUSP_PENDING) && r->entries_in_flight == 0 && r->ptr_in_flight == 0) {
        trace(3, r->pdev->mac_id, r->rx_flags, 0);
        hist_add(r, 3);
        __atomic_fetch_and(&r->rx_flags, ~WAL_RX_RF_SUSP_PENDING, __ATOMIC_ACQ_REL);
        r->suspend_signals++;
        kora_sem_up(&r->suspend_done);
    }
    wal_rx_refill_replenish(r);
}

void wal_rx_ring_cb_update(ce_dma_compl *rec)
{
    wal_rx_refill_ctx *r = rec != nullptr ? static_cast<wal_rx_refill_ctx *>(rec->owner) : nullptr;
    if (r == nullptr)
        return;
    if (r->kind != WAL_RX_REFILL_KIND) {
        r->flags &= (uint8_t)~0x4u;
        return;
    }
    if (r->ptr_in_flight > 0)
        r->ptr_in_flight--;
    if (!flag_set(r, WAL_RX_RF_SUSPENDED))
        wal_rx_refill_ring_trace(r->pdev);
}

void wal_rx_refill_ring_hp_done(ce_dma_compl *rec)
{
    wal_rx_host_refill_ring *h = rec != nullptr ? static_cast<wal_rx_host_refill_ring *>(rec->owner) : nullptr;
    if (h != nullptr)
        h->flags &= (uint8_t)~WAL_RX_HR_PTR_IN_FLIGHT;
}

void wal_rx_clear_flag_cb(ce_dma_compl *rec)
{
    wal_rx_host_ptr_ring *h = rec != nullptr ? static_cast<wal_rx_host_ptr_ring *>(rec->owner) : nullptr;
    if (h != nullptr)
        h->flags &= (uint8_t)~WAL_RX_HF_IN_FLIGHT;
}

/* ---- pointer mirroring ----------------------------------------------------------------- */

namespace {

/* One host-facing ring: fetch the host's pointer unless a fetch is in
 * flight, then forward the last fetched value to the MAC. */
void mirror(wal_rx_refill_ctx *r, wal_rx_host_ptr_ring *h, uint32_t kind, bool forward_always)
{
    if ((h->flags & WAL_RX_HF_CONFIGURED) == 0)
        return;
    if ((h->flags & WAL_RX_HF_IN_FLIGHT) != 0) {
        h->deferred++;
        if (!forward_always)
            return;
    } else if (dma(bus_of(h->local), h->host_addr, 4, &h->done_rec) == 0) {
        h->flags |= WAL_RX_HF_IN_FLIGHT;
        h->last_ms = now_ms();
    }
    if (flag_set(r, WAL_RX_RF_SUSPENDED))
        return;
    const uint32_t v = *(volatile uint32_t *)h->local & 0xFFFFu;
    if (v >= h->ring_words) {
        h->bad_ptrs++;
        return;
    }
    wal_rx_refill_ring_stats(r->pdev, kind, 1, v, v);
    mac_reg_write(h->mac_reg, v);
    h->written++;
}

/* The skips common to the mirroring timers; true when the timer runs. */
bool timer_may_run(wal_rx_refill_ctx *r)
{
    return r != nullptr && r->pdev != nullptr && r->pdev->mac_active != 0 && !pdev_stopping(r);
}

}  // namespace

void wal_rx_host_ring_tp_update(cmnos_timer *timer, uint32_t pdev)
{
    (void)timer;
    wal_pdev *p = (wal_pdev *)(uintptr_t)pdev;
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(p);
    if (r == nullptr)
        return;
    disarm(&r->host_timer);
    r->timer_bits &= (uint8_t)~WAL_RX_TB_HOST;
    if (!timer_may_run(r)) {
        r->host_tp_skips++;
        WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                 WAL_RX_REFILL_LOG_INFO,
                 "Skip host ring TP updating for inactive pdev %d",
                 p->mac_id);
        return;
    }
    mirror(r, &r->dest[0], p->mac_id == 0 ? 5u : 6u, true);
    mirror(r, &r->dest[1], 2u, true);
    r->timer_bits |= WAL_RX_TB_HOST;
    arm(&r->host_timer);
}

void wal_rx_monitor_ring_hp_update(cmnos_timer *timer, uint32_t pdev)
{
    (void)timer;
    wal_pdev *p = (wal_pdev *)(uintptr_t)pdev;
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(p);
    if (r == nullptr)
        return;
    disarm(&r->mon_timer);
    r->timer_bits &= (uint8_t)~WAL_RX_TB_MON;
    if (!timer_may_run(r)) {
        r->mon_skips++;
        WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                 WAL_RX_REFILL_LOG_INFO,
                 "Skip monitor ring HP updating for inactive pdev %d",
                 p->mac_id);
        return;
    }
    for (wal_rx_host_ptr_ring &m : r->mon)
        mirror(r, &m, 4u, false);
    r->timer_bits |= WAL_RX_TB_MON;
    arm(&r->mon_timer);
}

void wal_rx_refill_ring_hp_update(cmnos_timer *timer, uint32_t ring)
{
    (void)timer;
    wal_rx_host_refill_ring *h = (wal_rx_host_refill_ring *)(uintptr_t)ring;
    if (h == nullptr || (h->flags & WAL_RX_HR_CONFIGURED) == 0)
        return;
    disarm(&h->timer);
    h->timer_armed = 0;
    for (wal_rx_refill_ctx *r : g_ctx)
        if (r != nullptr && pdev_stopping(r)) {
            WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                     WAL_RX_REFILL_LOG_INFO,
                     "Skip refill ring HP updating on pdev %d",
                     r->pdev->mac_id);
            return;
        }
    if ((h->flags & WAL_RX_HR_PTR_IN_FLIGHT) != 0) {
        h->ptr_deferred++;
    } else if (dma(bus_of(&h->shadow[0]), h->hp_addr, 4, &h->hp_compl) == 0) {
        h->flags |= WAL_RX_HR_PTR_IN_FLIGHT;
        h->last_ptr_ms = now_ms();
    }
    /* The fetched head feeds the next replenish (the refill timer, a ring
     * interrupt, a completion or a kick). */
    h->timer_armed = 1;
    arm(&h->timer);
}

void wal_rx_refill_timer_arm(cmnos_timer *timer) { arm(timer); }

void wal_rx_host_ring_timer_start(wal_pdev *pdev)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr || (r->dest[0].flags & WAL_RX_HF_CONFIGURED) == 0 || (r->timer_bits & WAL_RX_TB_HOST) != 0)
        return;
    r->timer_bits |= WAL_RX_TB_HOST;
    arm(&r->host_timer);
}

void wal_rx_ring_intr_handler(wal_pdev *pdev, uint32_t bits)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr)
        return;
    if ((bits & 1u) != 0) {
        if (!any_pdev(WAL_RX_RF_PAUSED))
            for (wal_rx_host_refill_ring &h : g_host)
                if ((h.flags & WAL_RX_HR_CONFIGURED) != 0 && h.timer_armed == 0) {
                    r->intr_arms[0]++;
                    r->intr_ms[0] = now_ms();
                    h.timer_armed = 1;
                    arm(&h.timer);
                }
    }
    const bool running = !flag_set(r, WAL_RX_RF_SUSPENDED) && !flag_set(r, WAL_RX_RF_PAUSED);
    if ((bits & 2u) != 0 && (r->mon[0].flags & WAL_RX_HF_CONFIGURED) != 0 && running &&
        (r->timer_bits & WAL_RX_TB_MON) == 0) {
        r->intr_arms[1]++;
        r->intr_ms[1] = now_ms();
        r->timer_bits |= WAL_RX_TB_MON;
        arm(&r->mon_timer);
    }
    if ((bits & 8u) != 0 && (r->dest[0].flags & WAL_RX_HF_CONFIGURED) != 0 && running &&
        (r->timer_bits & WAL_RX_TB_HOST) == 0) {
        r->intr_arms[3]++;
        r->intr_ms[3] = now_ms();
        r->timer_bits |= WAL_RX_TB_HOST;
        arm(&r->host_timer);
    }
    if ((bits & 4u) != 0 && r->ring != nullptr && !flag_set(r, WAL_RX_RF_SUSPENDED)) {
        r->intr_arms[2]++;
        r->intr_ms[2] = now_ms();
        r->full_stamped = 0;
        r->timer_armed = 1;
        arm(&r->timer);
    }
}

uint32_t wal_rx_refill_ring_setup(uint32_t i, const wal_rx_refill_ring_params *p)
{
    if (i >= WAL_RX_HOST_REFILL_RINGS || p == nullptr || p->base == 0 || p->hp_addr == 0 || p->tp_addr == 0 ||
        p->entries < 1 || p->entries >= WAL_RX_HOST_REFILL_MAX_ENTRIES) {
        cmnos_error_trace_record();
        return 1;
    }
    wal_rx_host_refill_ring *h = &g_host[i];
    if ((h->flags & WAL_RX_HR_CONFIGURED) != 0)
        return 0;
    if (h->shadow == nullptr)
        h->shadow = static_cast<uint32_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8, 8));
    h->shadow[0] = h->shadow[1] = 0;
    for (uint32_t k = 0; k < WAL_RX_REFILL_PDEVS; k++) {
        h->pdev_rec[k] = wal_rx_refill_compl{};
        h->pdev_rec[k].hdr.cb = wal_rx_refill_copy_done;
        h->pdev_rec[k].ring_idx = (uint8_t)i;
    }
    h->base = p->base;
    h->hp_addr = p->hp_addr;
    h->tp_addr = p->tp_addr;
    h->size = WAL_RX_HOST_WORDS + WAL_RX_HOST_WORDS * p->entries;
    plat_timer_init(&h->timer, wal_rx_refill_ring_hp_update, (uint32_t)(uintptr_t)h);
    h->hp_compl.owner = h;
    h->hp_compl.cb = wal_rx_refill_ring_hp_done;
    for (wal_rx_refill_ctx *r : g_ctx)
        if (r != nullptr)
            r->host_mask |= (uint8_t)(1u << i);
    h->flags |= WAL_RX_HR_CONFIGURED;
    return 0;
}

void wal_rx_timers_stop(wal_pdev *pdev)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr)
        return;
    disarm(&r->mon_timer);
    disarm(&r->host_timer);
    disarm(&r->load_tick);
    r->timer_bits = 0;
    bool all_idle = true;
    for (wal_rx_refill_ctx *x : g_ctx)
        if (x != nullptr && !flag_set(x, WAL_RX_RF_SUSPENDED) && !flag_set(x, WAL_RX_RF_PAUSED) &&
            !flag_set(x, WAL_RX_RF_STOPPING) && x->suspended == 0)
            all_idle = false;
    if (!all_idle)
        return;
    for (wal_rx_host_refill_ring &h : g_host) {
        disarm(&h.timer);
        h.timer_armed = 0;
    }
}

void wal_rx_ce_pending_drain(wal_pdev *pdev)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    if (r == nullptr)
        return;
    r->drains++;
    ring_if *ring = nullptr;
    hif_ctx *hc = hif_ce_ctx_get();
    const uint32_t tid = cmnos_thread_get_current_id();
    if (hc != nullptr && tid < HIF_CE_PIPES)
        ring = hc->pipes[CE_DMA_ENGINE_RX].done_ring[tid];
    for (uint32_t round = 0;; round++) {
        int32_t ring_no = -1;
        const char *family = nullptr;
        for (uint32_t i = 0; i < WAL_RX_HOST_REFILL_RINGS && ring_no < 0; i++)
            if (g_host[i].pdev_rec[pdev->mac_id].busy != 0 || (g_host[i].flags & WAL_RX_HR_PTR_IN_FLIGHT) != 0) {
                ring_no = (int32_t)i;
                family = "refill";
            }
        for (uint32_t i = 0; i < 2 && ring_no < 0; i++)
            if ((r->dest[i].flags & WAL_RX_HF_IN_FLIGHT) != 0) {
                ring_no = (int32_t)i;
                family = "dest";
            }
        for (uint32_t i = 0; i < WAL_RX_MON_RINGS && ring_no < 0; i++)
            if ((r->mon[i].flags & WAL_RX_HF_IN_FLIGHT) != 0) {
                ring_no = (int32_t)i;
                family = "src";
            }
        if (ring_no < 0 && r->ptr_in_flight == 0)
            return;
        if (family == nullptr || family[0] == 'r')
            WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                     WAL_RX_REFILL_LOG_INFO,
                     "pdev %d CE pending in refill ring %d ",
                     pdev->mac_id,
                     ring_no < 0 ? 0 : ring_no);
        else if (family[0] == 'd')
            WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                     WAL_RX_REFILL_LOG_INFO,
                     "pdev %d CE pending in dest ring %d ",
                     pdev->mac_id,
                     ring_no);
        else
            WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
                     WAL_RX_REFILL_LOG_INFO,
                     "pdev %d CE pending in src ring %d ",
                     pdev->mac_id,
                     ring_no);
        uint32_t n = 0;
        const uint32_t timed_out = cmnos_ring_read_wait(ring, 0, WAL_RX_CE_DRAIN_WAIT_US, nullptr, &n);
        if (timed_out != 0)
            r->drain_services++;
        /* Completions that arrived, or the engine itself after a time-out:
         * their callbacks run here, on the pipe's owner. */
        if (ce_service_hook != nullptr)
            ce_service_hook(CE_DMA_ENGINE_RX);
        if (ce_service_hook == nullptr && round > 0)
            return; /* nothing can complete them */
    }
}

void wal_rx_refill_ring_trace(wal_pdev *pdev) { (void)wal_rx_ring_ptr_trace(pdev, 1, 2); }

/* Occupancy counters per ring kind (refill side) and of the status side. */
namespace {
struct ring_occ {
    uint32_t equal;
    uint32_t entries;
};
ring_occ g_occ[8];
ring_occ g_status_occ;
}  // namespace

void wal_rx_refill_ring_stats(wal_pdev *pdev, uint32_t kind, uint32_t dir, uint32_t first, uint32_t second)
{
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(pdev);
    const uint32_t size = r != nullptr && r->ring != nullptr ? r->ring->ring_sz : 0;
    if (dir == 1) {
        if (kind != 2 && kind != 4 && kind != 5 && kind != 6)
            return;
        if (first == second)
            g_occ[kind].equal++;
        const uint32_t d = second >= first ? second - first : second + size - first;
        g_occ[kind].entries += d / 2u;
        return;
    }
    const uint32_t d = first >= second ? first - second : first + size - second;
    g_status_occ.entries += d / 2u;
    if (size != 0 && (first + 2u) % size == second)
        g_status_occ.equal++;
}

/* ---- "WLAN BE" control messages ------------------------------------------------------------ */

namespace {

void post_status_buffers(wal_pdev *pdev) { wal_rx_status_buf_post(wal_rx_status_ctx_of(pdev), nullptr); }

void arm_host_refill_timers(void)
{
    for (wal_rx_host_refill_ring &h : g_host)
        if ((h.flags & WAL_RX_HR_CONFIGURED) != 0) {
            h.timer_armed = 1;
            arm(&h.timer);
        }
}

void disarm_host_refill_timers(void)
{
    for (wal_rx_host_refill_ring &h : g_host)
        if ((h.flags & WAL_RX_HR_CONFIGURED) != 0) {
            disarm(&h.timer);
            h.timer_armed = 0;
        }
}

void mon_timer_start(wal_rx_refill_ctx *r)
{
    if ((r->mon[0].flags & WAL_RX_HF_CONFIGURED) != 0 && (r->timer_bits & WAL_RX_TB_MON) == 0) {
        r->timer_bits |= WAL_RX_TB_MON;
        arm(&r->mon_timer);
    }
}

void status_ring_ptrs(wal_pdev *pdev, uint32_t *flags, uint32_t *hp, uint32_t *tp)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    *flags = c != nullptr ? c->cfg : 0;
    *hp = *tp = 0;
    if (c != nullptr && c->ring.ring_sz != 0)
        whal_sring_get_hp_tp(&c->ring, 1, hp, tp);
}

/* The status processing's suspended bit (bit 0 of its configuration
 * byte): while set, status interrupts are only counted. */
void status_suspended_set(wal_pdev *pdev, bool on)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr)
        return;
    c->cfg = on ? (uint8_t)(c->cfg | WAL_RX_STAT_CFG_SUSPENDED) : (uint8_t)(c->cfg & ~WAL_RX_STAT_CFG_SUSPENDED);
}

void resume(wal_rx_refill_ctx *r)
{
    wal_pdev *pdev = r->pdev;
    post_status_buffers(pdev);
    if (!flag_set(r, WAL_RX_RF_PAUSED)) {
        __atomic_fetch_and(&r->rx_flags, ~WAL_RX_RF_SUSPENDED, __ATOMIC_ACQ_REL);
        wal_rx_refill_replenish(r);
        r->resumes++;
        r->resume_ms = now_ms();
        arm_host_refill_timers();
        mon_timer_start(r);
        wal_rx_host_ring_timer_start(pdev);
    }
    r->suspended = 0;
    status_suspended_set(pdev, false);
    wal_rx_status_resume_reap(pdev);
    hist_add(r, 0);
    uint32_t flags = 0, hp = 0, tp = 0;
    status_ring_ptrs(pdev, &flags, &hp, &tp);
    trace(6, flags, hp, tp);
    if ((r->load_tick_period != 0 && r->load_tick_period != 0xFFFFu) || r->load_tick_cfg != 0) {
        r->load_tick_arms++;
        if (on_table_thread())
            cmnos_timer_arm(&r->load_tick, 1000000u, 1);
    }
}

void suspend(wal_rx_refill_ctx *r)
{
    wal_pdev *pdev = r->pdev;
    r->suspends++;
    r->suspend_ms = now_ms();
    r->suspended = 1;
    status_suspended_set(pdev, true);
    __atomic_fetch_or(&r->rx_flags, WAL_RX_RF_SUSPENDED, __ATOMIC_ACQ_REL);
    hist_add(r, 255);
    if (platform_get_fw_mode() != WAL_RX_FW_MODE_PKTGEN && pdev->whal != nullptr)
        whal_rx_intr_status_ack(pdev->whal,
                                pdev->mac_id == 0 ? WAL_RX_INTR_SNAP_MAC0 : WAL_RX_INTR_SNAP_MAC1,
                                hwio_read(pdev->mac_id == 0 ? WAL_RX_INTR_SNAP_MAC0 : WAL_RX_INTR_SNAP_MAC1));
    wal_rx_timers_stop(pdev);
    if (pdev_stopping(r))
        wal_rx_ce_pending_drain(pdev);
    wal_rx_status_reap(pdev);
    /* Entry and pointer copies still in flight: the last completion
     * finishes the suspend (wal_rx_refill_copy_done). */
    if (r->entries_in_flight != 0 || r->ptr_in_flight != 0) {
        __atomic_fetch_or(&r->rx_flags, WAL_RX_RF_SUSP_PENDING, __ATOMIC_ACQ_REL);
        return;
    }
    trace(2, pdev->mac_id, r->rx_flags, 0);
    r->suspend_signals++;
    kora_sem_up(&r->suspend_done);
}

}  // namespace

void rx_suspend_resume_msg(void *arg, uint64_t value, uint32_t pdev, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_pdev *p = (wal_pdev *)(uintptr_t)pdev;
    wal_rx_refill_ctx *r = wal_rx_refill_ctx_of(p);
    if (r == nullptr)
        return;
    uint32_t flags = 0, hp = 0, tp = 0;
    status_ring_ptrs(p, &flags, &hp, &tp);
    WLAN_LOG(WAL_RX_REFILL_LOG_MODULE,
             WAL_RX_REFILL_LOG_INFO,
             "rx_suspend_resume_msg on pdev:%d, data_value:%d, status ring flag %x, head %x, tail %x, ms:%x",
             p->mac_id,
             (uint32_t)value,
             flags,
             hp,
             tp,
             now_ms());
    if (value == 1)
        suspend(r);
    else
        resume(r);
}

void wal_rx_rings_pause_resume_all(void *arg, uint64_t value, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    for (wal_rx_refill_ctx *r : g_ctx) {
        if (r == nullptr)
            continue;
        if (value == 1) {
            r->pauses++;
            r->pause_ms = now_ms();
            __atomic_fetch_or(&r->rx_flags, WAL_RX_RF_PAUSED, __ATOMIC_ACQ_REL);
            if ((r->timer_bits & WAL_RX_TB_MON) != 0)
                disarm(&r->mon_timer);
            if ((r->timer_bits & WAL_RX_TB_HOST) != 0)
                disarm(&r->host_timer);
            r->timer_bits = 0;
        } else {
            __atomic_fetch_and(&r->rx_flags, ~WAL_RX_RF_PAUSED, __ATOMIC_ACQ_REL);
            wal_rx_refill_replenish(r);
            r->pause_resumes++;
            r->pause_resume_ms = now_ms();
            mon_timer_start(r);
            wal_rx_host_ring_timer_start(r->pdev);
        }
    }
    if (value == 1)
        disarm_host_refill_timers();
    else
        arm_host_refill_timers();
}

void wal_rx_refill_kick_msg(void *arg, uint64_t mask, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    for (uint32_t i = 0; i < WAL_RX_REFILL_PDEVS; i++)
        if ((mask >> i & 1u) != 0 && g_ctx[i] != nullptr)
            wal_rx_refill_replenish(g_ctx[i]);
}

void wal_rx_pdev_attach_msg(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < sizeof(wal_rx_pdev_attach_req))
        return;
    wal_rx_pdev_attach_req *m = static_cast<wal_rx_pdev_attach_req *>(payload);
    /* The set-up runs once per pdev: a pdev that has its context keeps it. */
    wal_rx_ctx *rx = wal_rx_ctx_of(m->pdev);
    if (rx == nullptr && m->pdev != nullptr)
        rx = wal_rx_attach(m->pdev);
    m->result = rx != nullptr ? 0u : 1u;
    /* The uplink load tick of the pdev runs on this thread. */
    if (rx != nullptr)
        wal_rx_ul_load_tick_start(m->pdev);
    /* The requester waits on its reply semaphore (the global barrier
     * would need a second party that this message has not got). */
    if (m->done != nullptr)
        kora_sem_up(m->done);
}

void wal_rx_delete_all_peer_hdlr(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    WLAN_LOG(
        WAL_RX_REFILL_LOG_MODULE, WAL_RX_REFILL_LOG_INFO, "wal_rx_delete_all_peer_hdlr vdev_id = %d", vdev->vdev_id);
    wal_pdev *pdev = vdev->pdev;
    if (pdev != nullptr) {
        wal_pdev_event evt = {};
        const uint32_t first = (uint32_t)(uintptr_t)vdev->peer_head;
        memcpy(evt.payload, &first, sizeof(first));
        wal_pdev_notify_event(pdev, &evt, WAL_RX_DEL_ALL_EVENT);
    }
    const uint32_t mac = pdev != nullptr ? pdev->mac_id : 0;
    wal_peer *own = mac < WAL_VDEV_MAX_PDEVS ? vdev->own_peer[mac] : nullptr;
    uint32_t count = 0;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        qcache_peer *e = wal_get_qcache_peer(p->sw_peer_id);
        if (p == own || e == nullptr || (e->qpeer_flags & QPEER_F_DEL_STEP1) != 0)
            continue;
        count++;
        wal_rx_ul_peer_list_remove(p);
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DEL_STEP1, __ATOMIC_ACQ_REL);
        const uint32_t rec[4] = {5u, vdev->vdev_id, p->sw_peer_id, count};
        wlan_dbg_trace_record(WAL_RX_REFILL_TRACE_MODULE, WAL_RX_REFILL_TRACE_EVT, 1, rec, sizeof(rec));
    }
    wal_vdev_delete_peers_next(vdev, 1);
}

const wal_rx_hist_entry *wal_rx_history_get(uint32_t *next)
{
    if (next != nullptr)
        *next = g_hist_next;
    return g_hist;
}
