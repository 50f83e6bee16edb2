/*
 * TDMA transmit schedules (see wal_tdma.h).
 *
 * A schedule added with a start in the past first moves forward by whole
 * intervals to the first occurrence after now (an interval of 0 is
 * refused).  Its slot is linked into the pdev's list before the first
 * slot that starts later, so equal starts keep their arrival order.
 * While an EDCA schedule is in the list, the gaps of at least 201 µs
 * between neighbouring slots (and after the last one up to the first
 * slot's next occurrence) are filled with gap slots 100 µs inside each
 * edge; the gap slots are rebuilt whenever the list changes.
 *
 * The slot timer (1 ms, periodic) programs a slot's EDCA from 3000 µs
 * before its start, once, and switches to it at its start; a schedule's
 * slot then moves on by the interval until the repeat count is reached,
 * when the slot and the schedule end.  With no slot left the EDCA is
 * reset and the timer stops.
 */
#include "wal/wal_tdma.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

#define WAL_TDMA_LOG_MODULE 2u
#define WAL_TDMA_LOG_INFO 2u
#define WAL_TDMA_LOG_ERR 1u

static wal_tdma_sched g_tdma_sched[WAL_TDMA_MAX_SCHEDULES];
static wal_tdma_slot_cfg g_tdma_slot_cfg[WAL_TDMA_MAX_SCHEDULES];
/* The WAL-wide flag word (bit 19 while the alternation runs). */
static uint32_t g_wal_flags;
static wal_tdma_list g_tdma_list[3];

/* The fixed EDCA values of kind 0 per AC (BE, BK, VI, VO), and of kinds 1
 * and 2 for every AC. */
static const uint16_t k_edca_kind0[4][3] = {{9, 10, 8}, {9, 10, 15}, {5, 7, 5}, {5, 7, 5}};
static const uint16_t k_edca_kind1[3] = {4, 8, 1};
static const uint16_t k_edca_kind2[3] = {256, 1024, 8};

wal_tdma_list *wal_tdma_list_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= 3)
        return nullptr;
    return &g_tdma_list[pdev->mac_id];
}

static wal_tdma_slot *slot_alloc(wal_tdma_list *l)
{
    for (uint32_t i = 0; i < WAL_TDMA_SLOT_POOL; i++) {
        if (!l->pool[i].in_use) {
            wal_tdma_slot *s = &l->pool[i];
            memset(s, 0, sizeof(*s));
            s->in_use = 1;
            s->idx = i;
            return s;
        }
    }
    return nullptr;
}

static void unlink_slot(wal_tdma_list *l, wal_tdma_slot *s)
{
    wal_tdma_slot *prev = nullptr;
    for (wal_tdma_slot *c = l->head; c != nullptr; prev = c, c = c->next) {
        if (c != s)
            continue;
        if (prev != nullptr)
            prev->next = c->next;
        else
            l->head = c->next;
        if (l->tail == c)
            l->tail = prev;
        l->slots--;
        s->next = nullptr;
        return;
    }
}

static void link_ordered(wal_tdma_list *l, wal_tdma_slot *s)
{
    wal_tdma_slot *prev = nullptr, *c = l->head;
    while (c != nullptr && c->start <= s->start) {
        prev = c;
        c = c->next;
    }
    s->next = c;
    if (prev != nullptr)
        prev->next = s;
    else
        l->head = s;
    if (c == nullptr)
        l->tail = s;
    l->slots++;
}

static void drop_gaps(wal_tdma_list *l)
{
    wal_tdma_slot *c = l->head;
    while (c != nullptr) {
        wal_tdma_slot *n = c->next;
        if (c->kind == WAL_TDMA_SLOT_GAP) {
            unlink_slot(l, c);
            if (l->cur == c)
                l->cur = nullptr;
            c->in_use = 0;
        }
        c = n;
    }
}

static bool any_edca(const wal_tdma_list *l)
{
    for (const wal_tdma_slot *c = l->head; c != nullptr; c = c->next)
        if (c->kind == WAL_TDMA_SCHED_EDCA)
            return true;
    return false;
}

/* Links a gap slot after a when the room up to next_start allows one. */
static int32_t gap_after(wal_tdma_list *l, wal_tdma_slot *a, uint64_t next_start)
{
    if (next_start < a->end || next_start - a->end < WAL_TDMA_GAP_MIN_US)
        return 0;
    wal_tdma_slot *g = slot_alloc(l);
    if (g == nullptr) {
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_ERR, "TDMA: slot pool allocation failure");
        return 2;
    }
    g->start = a->end + WAL_TDMA_GAP_GUARD_US;
    g->end = next_start - WAL_TDMA_GAP_GUARD_US;
    g->kind = WAL_TDMA_SLOT_GAP;
    g->next = a->next;
    a->next = g;
    if (l->tail == a)
        l->tail = g;
    l->slots++;
    return 0;
}

/* Rebuilds the gap slots: 0, or 2 when the pool ran out. */
static int32_t fill_gaps(wal_tdma_list *l)
{
    drop_gaps(l);
    if (!any_edca(l) || l->head == nullptr)
        return 0;
    for (wal_tdma_slot *c = l->head; c != nullptr && c->next != nullptr;) {
        wal_tdma_slot *n = c->next;
        if (gap_after(l, c, n->start) != 0)
            return 2;
        c = n;
    }
    const wal_tdma_slot *first = l->head;
    if (first->sched != nullptr)
        return gap_after(l, l->tail, first->start + (uint64_t)first->sched->interval_ms * 1000u);
    return 0;
}

static void slot_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_tdma_slot_timer_run(pdev, wal_pdev_get_global_tsf64(pdev));
}

wal_tdma_sched *wal_tdma_schedule_add_at(wal_pdev *pdev, uint32_t edca, uint8_t id, uint64_t start, uint32_t repeat_cnt,
                                         uint32_t duration_ms, uint32_t interval_ms, wal_tdma_edca *params,
                                         uint64_t now)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr)
        return nullptr;
    wal_tdma_sched *e = nullptr;
    for (wal_tdma_sched &s : g_tdma_sched) {
        if (s.start != 0 && s.id == id && s.pdev_idx == pdev->mac_id) {
            WLAN_LOG(WAL_TDMA_LOG_MODULE,
                     WAL_TDMA_LOG_ERR,
                     "TDMA: Updating an existing schedule, ID: %d, is not supported",
                     (uint32_t)id);
            return nullptr;
        }
        if (s.start == 0 && e == nullptr)
            e = &s;
    }
    if (e == nullptr) {
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_ERR, "TDMA: Cannot add beyond a maximum of 10 active schedules");
        return nullptr;
    }
    if (interval_ms == 0 || start == 0) {
        WLAN_LOG(WAL_TDMA_LOG_MODULE,
                 WAL_TDMA_LOG_ERR,
                 "TDMA: schedule %d refused: interval %d start 0x%x",
                 (uint32_t)id,
                 interval_ms,
                 (uint32_t)start);
        return nullptr;
    }
    const uint64_t ivl = (uint64_t)interval_ms * 1000u;
    if (start < now)
        start += ivl * ((now - start) / ivl + 1);
    wal_tdma_slot *s = slot_alloc(l);
    if (s == nullptr) {
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_ERR, "TDMA: slot pool allocation failure");
        return nullptr;
    }
    memset(e, 0, sizeof(*e));
    memset(&g_tdma_slot_cfg[e - g_tdma_sched], 0, sizeof(g_tdma_slot_cfg[0]));
    e->start = start;
    e->repeat_cnt = repeat_cnt;
    e->duration_ms = duration_ms;
    e->interval_ms = interval_ms;
    e->id = id;
    e->pdev_idx = (uint8_t)pdev->mac_id;
    e->kind = edca != 0 ? WAL_TDMA_SCHED_EDCA : WAL_TDMA_SCHED_PLAIN;
    e->edca = params;
    e->slot = s;
    s->start = start;
    s->end = start + (uint64_t)duration_ms * 1000u;
    s->sched = e;
    s->kind = e->kind;
    link_ordered(l, s);
    if (e->kind == WAL_TDMA_SCHED_EDCA && fill_gaps(l) != 0) {
        unlink_slot(l, s);
        s->in_use = 0;
        e->start = 0;
        (void)fill_gaps(l);
        return nullptr;
    }
    l->active++;
    l->cnt.added++;
    l->cnt.added_kind[e->kind == WAL_TDMA_SCHED_PLAIN ? 0 : 1]++;
    WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA: Schedule added");
    if (e->kind == WAL_TDMA_SCHED_EDCA && !(l->flags & 1u)) {
        cmnos_timer_init(&l->slot_timer);
        cmnos_timer_setfn(&l->slot_timer, slot_timer_fn, (uint32_t)(uintptr_t)pdev);
        cmnos_timer_arm(&l->slot_timer, 1000, 1);
        l->flags |= 1u;
    }
    return e;
}

wal_tdma_sched *wal_tdma_schedule_add(wal_pdev *pdev, uint32_t edca, uint8_t id, uint64_t start, uint32_t repeat_cnt,
                                      uint32_t duration_ms, uint32_t interval_ms, wal_tdma_edca *params)
{
    return wal_tdma_schedule_add_at(
        pdev, edca, id, start, repeat_cnt, duration_ms, interval_ms, params, wal_pdev_get_global_tsf64(pdev));
}

static void edca_program(wal_tdma_list *l, const wal_tdma_slot *s)
{
    const uint32_t kind = s->kind;
    if (kind == WAL_TDMA_SCHED_EDCA && l->last_edca_kind == WAL_TDMA_SCHED_EDCA)
        l->cnt.edca_resets++;
    for (uint32_t ac = 0; ac < 4; ac++) {
        const uint16_t *v = kind == WAL_TDMA_SLOT_GAP      ? k_edca_kind0[ac]
                            : kind == WAL_TDMA_SCHED_PLAIN ? k_edca_kind1
                                                           : k_edca_kind2;
        if (kind != WAL_TDMA_SLOT_GAP && s->sched != nullptr && s->sched->edca != nullptr && s->sched->edca->valid)
            v = s->sched->edca->ac[ac];
        memcpy(l->last_edca[ac], v, sizeof(l->last_edca[ac]));
    }
    l->last_edca_kind = kind;
    l->cnt.edca_updates++;
    WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA_EDCA: EDCA config update for slot : %d", s->idx);
}

void wal_tdma_slot_timer_run(wal_pdev *pdev, uint64_t now)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr)
        return;
    wal_tdma_slot *s = l->head;
    if (s == nullptr) {
        if (l->flags & 1u)
            (void)cmnos_timer_disarm(&l->slot_timer);
        l->flags &= (uint8_t)~1u;
        l->last_edca_kind = 0;
        l->cnt.edca_resets++;
        return;
    }
    if (!s->edca_done && now + WAL_TDMA_EDCA_LEAD_US >= s->start) {
        edca_program(l, s);
        s->edca_done = 1;
    }
    if (now < s->start)
        return;
    WLAN_LOG(WAL_TDMA_LOG_MODULE,
             WAL_TDMA_LOG_INFO,
             "TDMA: Switching from slot %d to slot %d at start time %d",
             l->cur != nullptr ? l->cur->idx : 0xFFu,
             s->idx,
             (uint32_t)s->start);
    l->cnt.switches++;
    l->cur = s;
    unlink_slot(l, s);
    wal_tdma_sched *e = s->sched;
    if (e == nullptr) {
        s->in_use = 0;
        l->cur = nullptr;
    } else {
        e->occurrences++;
        if (e->repeat_cnt == 0 || e->occurrences < e->repeat_cnt) {
            s->start += (uint64_t)e->interval_ms * 1000u;
            s->end = s->start + (uint64_t)e->duration_ms * 1000u;
            e->start = s->start;
            s->edca_done = 0;
            link_ordered(l, s);
        } else {
            s->in_use = 0;
            l->cur = nullptr;
            e->start = 0;
            e->slot = nullptr;
            if (l->active > 0)
                l->active--;
        }
    }
    (void)fill_gaps(l);
}

void wal_tdma_reset(wal_pdev *pdev)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr)
        return;
    if (l->flags & 1u)
        (void)cmnos_timer_disarm(&l->slot_timer);
    memset(l, 0, sizeof(*l));
    g_wal_flags &= ~WAL_TDMA_WAL_FLAG;
    for (wal_tdma_sched &s : g_tdma_sched)
        if (s.pdev_idx == pdev->mac_id) {
            memset(&s, 0, sizeof(s));
            memset(&g_tdma_slot_cfg[&s - g_tdma_sched], 0, sizeof(g_tdma_slot_cfg[0]));
        }
}

wal_tdma_slot_cfg *wal_tdma_sched_cfg(const wal_tdma_sched *sched)
{
    if (sched < g_tdma_sched || sched >= g_tdma_sched + WAL_TDMA_MAX_SCHEDULES)
        return nullptr;
    return &g_tdma_slot_cfg[sched - g_tdma_sched];
}

uint32_t wal_tdma_schedules_of(const wal_pdev *pdev, wal_tdma_sched **out, uint32_t max)
{
    uint32_t n = 0;
    if (pdev == nullptr)
        return 0;
    for (wal_tdma_sched &s : g_tdma_sched)
        if (s.start != 0 && s.pdev_idx == pdev->mac_id) {
            if (out != nullptr && n < max)
                out[n] = &s;
            n++;
        }
    return n;
}

/* ---- the transmit/receive alternation ----------------------------------------------------- */

/* Log words are 32 bits: a switch time goes as its low word. */

uint32_t wal_tdma_flags(void) { return g_wal_flags; }

/* The transmit queue of TID 17 of the first vdev's BSS peer (bits 1-5 of
 * its queue word), or 0xFFFFFFFF without one. */
static uint32_t tdma_queue(wal_pdev *pdev)
{
    const auto *v = static_cast<wal_vdev *>(pdev->vdev_list_head);
    wal_tid *t = v != nullptr && v->bss_peer != nullptr ? wal_peer_get_tid(v->bss_peer, 17) : nullptr;
    return t != nullptr ? (t->sched_word >> 1) & 0x1Fu : 0xFFFFFFFFu;
}

static uint32_t queue_switch(wal_pdev *pdev, wal_tdma_txrx *x, uint64_t at, uint32_t flags, wal_local_composite_cb_t cb)
{
    const wal_tdma_switch_params p = {at, flags, x->queue};
    x->next = at;
    return wal_local_composite_seq_send(nullptr, WAL_LOCAL_COMPOSITE_SEQ_TDMA_TXRX_SWITCH, pdev, cb, &p, sizeof(p));
}

uint32_t wal_tdma_txrx_start(wal_pdev *pdev, uint32_t enable, uint32_t tx_ms, uint32_t rx_ms, uint32_t guard_us)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr)
        return 3;
    wal_tdma_txrx *x = &l->txrx;
    x->tx_ms = tx_ms;
    x->rx_ms = rx_ms;
    x->guard_us = guard_us;
    if (!enable)
        return 0;
    x->queue = tdma_queue(pdev);
    g_wal_flags |= WAL_TDMA_WAL_FLAG;
    const uint64_t at = wal_pdev_get_global_tsf64(pdev) + (uint64_t)rx_ms * 1000u;
    const uint32_t st = queue_switch(pdev, x, at, WAL_TDMA_SWITCH_TO_TX, wal_tdma_switch_complete);
    A_ASSERT(st == 0);
    WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA : Queueing a switch to TX at 0x%llx", (uint32_t)at);
    return 0;
}

void wal_tdma_switch_complete(void *ctx, uint32_t flags)
{
    auto *pdev = static_cast<wal_pdev *>(ctx);
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr)
        return;
    wal_tdma_txrx *x = &l->txrx;
    const bool to_rx = (flags & WAL_TDMA_SWITCH_TO_RX) != 0;
    x->state = to_rx ? WAL_TDMA_STATE_RX : WAL_TDMA_STATE_TX;
    const uint64_t at = x->next + x->guard_us + (uint64_t)(to_rx ? x->rx_ms : x->tx_ms) * 1000u;
    const uint32_t st =
        queue_switch(pdev, x, at, to_rx ? WAL_TDMA_SWITCH_TO_TX : WAL_TDMA_SWITCH_TO_RX, wal_tdma_switch_complete);
    A_ASSERT(st == 0);
    if (to_rx)
        WLAN_LOG(WAL_TDMA_LOG_MODULE,
                 WAL_TDMA_LOG_INFO,
                 "TDMA : Switched to RX. Queueing a switch to TX at 0x%llx",
                 (uint32_t)at);
    else
        WLAN_LOG(WAL_TDMA_LOG_MODULE,
                 WAL_TDMA_LOG_INFO,
                 "TDMA : Switched to TX. Queueing a switch to RX at 0x%llx",
                 (uint32_t)at);
}

uint32_t wal_tdma_single_switch(wal_pdev *pdev, uint32_t kind, uint32_t delay_ms)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l == nullptr || kind < WAL_TDMA_STATE_RX || kind > WAL_TDMA_STATE_NONE)
        return 3;
    wal_tdma_txrx *x = &l->txrx;
    x->guard_us = WAL_TDMA_SINGLE_GUARD_US;
    const uint32_t flags = kind == WAL_TDMA_STATE_TX   ? WAL_TDMA_SWITCH_TO_TX
                           : kind == WAL_TDMA_STATE_RX ? WAL_TDMA_SWITCH_TO_RX
                                                       : 0u;
    const uint64_t at = wal_pdev_get_global_tsf64(pdev) + (uint64_t)delay_ms * 1000u;
    if (queue_switch(pdev, x, at, flags, wal_tdma_single_switch_complete) != 0)
        return 2;
    x->single = 1;
    return 0;
}

void wal_tdma_stop_request(wal_pdev *pdev)
{
    wal_tdma_list *l = wal_tdma_list_get(pdev);
    if (l != nullptr)
        l->txrx.stop = 1;
}

void wal_tdma_single_switch_complete(void *ctx, uint32_t flags)
{
    wal_tdma_list *l = wal_tdma_list_get(static_cast<wal_pdev *>(ctx));
    if (l == nullptr)
        return;
    wal_tdma_txrx *x = &l->txrx;
    x->single = 0;
    if (flags & WAL_TDMA_SWITCH_TO_TX) {
        x->state = WAL_TDMA_STATE_TX;
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA : Switched to TX.");
    } else if (flags & WAL_TDMA_SWITCH_TO_RX) {
        x->state = WAL_TDMA_STATE_RX;
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA : Switched to RX.");
    }
    if (x->stop || (flags & (WAL_TDMA_SWITCH_TO_TX | WAL_TDMA_SWITCH_TO_RX)) == 0) {
        x->state = WAL_TDMA_STATE_NONE;
        x->stop = 0;
        WLAN_LOG(WAL_TDMA_LOG_MODULE, WAL_TDMA_LOG_INFO, "TDMA : Switched to NOTXRX.");
    }
}
