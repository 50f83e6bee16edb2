/*
 * HIF event back-pressure: per-priority fill of the "WLAN_HIF" queue,
 * admission of WMI events, share shifting, drop and episode history.
 *
 * Callers: the WMI event send hook on the sending threads, WAL before it
 * posts a peer event, completions on "WLAN_HIF", the dump on request.
 * Must never fail or divide: capacity 0 counts as a full queue.
 *
 * Locking rule: none; outstanding counts are atomic, the rest is heuristic
 * state that tolerates a lost update.
 */
#include "hostif/hif/wal_hif_prio_mgr.h"

#include <cstring>

#include "hostif/hif/hif.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

#define PRIO_LOG_MODULE 4
#define PRIO_LOG_INFO 3

namespace {

/* Thresholds from the shares (a low, b high), in percent of the queue. */
constexpr uint8_t lp_on_of(uint32_t a) { return (uint8_t)(a * 90 / 100); }
constexpr uint8_t lp_off_of(uint32_t a) { return (uint8_t)(a * 70 / 100); }
constexpr uint8_t hp_on_of(uint32_t b) { return (uint8_t)(b * 80 / 100); }
constexpr uint8_t hp_off_of(uint32_t b) { return (uint8_t)(b * 70 / 100); }

/* Usable before set-up: a real capacity and the starting shares, so that
 * an event admitted before "WLAN_HIF" set-up neither divides by zero nor
 * meets thresholds of 0. */
wal_hif_prio_state g_prio = [] {
    wal_hif_prio_state s{};
    s.capacity = WAL_HIF_PRIO_QUEUE_LEN;
    s.lp_share = WAL_HIF_PRIO_START_SHARE;
    s.hp_share = WAL_HIF_PRIO_START_SHARE;
    s.lp_on = lp_on_of(WAL_HIF_PRIO_START_SHARE);
    s.lp_off = lp_off_of(WAL_HIF_PRIO_START_SHARE);
    s.hp_on = hp_on_of(WAL_HIF_PRIO_START_SHARE);
    s.hp_off = hp_off_of(WAL_HIF_PRIO_START_SHARE);
    return s;
}();

wal_hif_prio_notify_fn g_notify[2];

/* HTT indications weigh 5, WMI events 3.  A queue without capacity is
 * full whatever it holds. */
uint32_t fill_of(uint32_t htt, uint32_t wmi, uint32_t capacity)
{
    if (capacity == 0)
        return 100;
    uint64_t f = ((uint64_t)htt * 5 + (uint64_t)wmi * 3) * 100 / capacity;
    return f > 0xFFFFu ? 0xFFFFu : (uint32_t)f;
}

uint32_t load(const uint32_t *p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }

void dec_nonzero(uint32_t *p)
{
    uint32_t v = __atomic_load_n(p, __ATOMIC_RELAXED);
    while (v != 0 && !__atomic_compare_exchange_n(p, &v, v - 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

uint16_t sat16(uint32_t v) { return v > 0xFFFFu ? 0xFFFFu : (uint16_t)v; }

/* Free elements of the "WLAN_HIF" queue; an absent thread holds nothing. */
uint32_t hif_queue_free(uint32_t capacity)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(0);
    if (t == nullptr || t->reserved != 0)
        return capacity;
    return cmnos_thread_msg_free_slots(t);
}

uint16_t ce_free(uint32_t pipe)
{
    return g_hif_ops.src_free != nullptr ? sat16(g_hif_ops.src_free(pipe)) : 0;
}

void episode_begin(wal_hif_prio_state *s)
{
    wal_hif_prio_mgr_notify(0);
    s->episode_start = kora_timer_get_ticks();
    wal_hif_prio_hist *h = &s->hist[s->hist_idx % WAL_HIF_PRIO_HIST_RECS];
    memset(h, 0, sizeof(*h));
    h->hp_wmi_start = sat16(load(&s->hp_wmi));
    h->lp_wmi_start = sat16(load(&s->lp_wmi));
    h->hp_htt_start = sat16(load(&s->hp_htt));
    h->lp_htt_start = sat16(load(&s->lp_htt));
    h->ce1_free = ce_free(1);
    h->ce2_free = ce_free(2);
}

void episode_end(wal_hif_prio_state *s)
{
    wal_hif_prio_mgr_notify(1);
    wal_hif_prio_hist *h = &s->hist[s->hist_idx % WAL_HIF_PRIO_HIST_RECS];
    h->duration = kora_timer_get_ticks() - s->episode_start;
    s->hist_idx = (uint8_t)((s->hist_idx + 1) % WAL_HIF_PRIO_HIST_RECS);
}

/* Events the host can lose without losing state: statistics and debug
 * output (WMI id group = id >> 12).  Everything else is high priority. */
constexpr uint32_t kLowPrioGroups[] = {
    0x09,  /* statistics */
    0x1D,  /* debug log, echo and debug messages */
};

}  // namespace

wal_hif_prio_state *wal_hif_prio_mgr_get(void)
{
    return &g_prio;
}

void wal_hif_prio_mgr_set_shares(uint32_t a, uint32_t b)
{
    wal_hif_prio_state *s = &g_prio;
    s->lp_share = (uint8_t)(a > 100 ? 100 : a);
    s->hp_share = (uint8_t)(b > 100 ? 100 : b);
    s->lp_on = lp_on_of(s->lp_share);
    s->lp_off = lp_off_of(s->lp_share);
    s->hp_on = hp_on_of(s->hp_share);
    s->hp_off = hp_off_of(s->hp_share);
}

void wal_hif_prio_mgr_set_capacity(uint32_t capacity)
{
    g_prio.capacity = sat16(capacity);
}

void wal_hif_prio_mgr_init(void)
{
    wal_hif_prio_state *s = &g_prio;
    memset(s, 0, sizeof(*s));
    uint32_t cap = WAL_HIF_PRIO_QUEUE_LEN;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(0);
    /* A FIFO of n + 1 slots holds n messages. */
    if (t != nullptr && t->reserved == 0 && t->main_fifo.size > 1)
        cap = t->main_fifo.size - 1;
    wal_hif_prio_mgr_set_capacity(cap);
    wal_hif_prio_mgr_set_shares(WAL_HIF_PRIO_START_SHARE, WAL_HIF_PRIO_START_SHARE);
}

uint32_t wal_hif_prio_mgr_admit(uint32_t high_priority, void *item)
{
    (void)item;
    wal_hif_prio_state *s = &g_prio;
    uint32_t cap = s->capacity;
    uint32_t qfree = hif_queue_free(cap);
    uint32_t hp_fill = fill_of(load(&s->hp_htt), load(&s->hp_wmi), cap);
    uint32_t lp_fill = fill_of(load(&s->lp_htt), load(&s->lp_wmi), cap);

    if (hp_fill > s->hp_on) {
        s->hp_pressure = 1;
        /* The low share never goes below 0. */
        if (s->hp_share < WAL_HIF_PRIO_HP_SHARE_MAX && s->lp_share >= WAL_HIF_PRIO_SHARE_STEP)
            wal_hif_prio_mgr_set_shares(s->lp_share - WAL_HIF_PRIO_SHARE_STEP, s->hp_share + WAL_HIF_PRIO_SHARE_STEP);
    } else if (s->hp_pressure && hp_fill < s->hp_off) {
        if (s->hp_share > WAL_HIF_PRIO_START_SHARE)
            wal_hif_prio_mgr_set_shares(s->lp_share + WAL_HIF_PRIO_SHARE_STEP, s->hp_share - WAL_HIF_PRIO_SHARE_STEP);
        if (s->hp_share <= WAL_HIF_PRIO_START_SHARE)
            s->hp_pressure = 0;
    }

    if (lp_fill > s->lp_on)
        s->lp_pressure = 1;
    else if (s->lp_pressure && lp_fill < s->lp_off)
        s->lp_pressure = 0;

    uint32_t total = hp_fill + lp_fill;
    uint32_t in_use = cap > qfree ? cap - qfree : 0;
    if (total > s->peak_fill) {
        s->peak_fill = sat16(total);
        s->peak_in_use = sat16(in_use);
    }

    uint32_t drop = (!high_priority && s->lp_pressure) ? 1u : 0u;
    uint32_t active = (s->hp_pressure || s->lp_pressure) ? 1u : 0u;
    if (active != s->active) {
        s->active = active;
        if (active)
            episode_begin(s);
        else
            episode_end(s);
    }
    if (active) {
        wal_hif_prio_hist *h = &s->hist[s->hist_idx % WAL_HIF_PRIO_HIST_RECS];
        if (drop)
            h->drops++;
        if (high_priority)
            h->hp_offers = sat16(h->hp_offers + 1u);
        else
            h->lp_offers = sat16(h->lp_offers + 1u);
        if (total > h->peak_fill) {
            h->peak_fill = sat16(total);
            h->peak_in_use = sat16(in_use);
        }
    }
    return drop;
}

uint32_t wal_hif_prio_mgr_htt_admit(void *item)
{
    wal_hif_prio_state *s = &g_prio;
    __atomic_fetch_add(&s->htt_offers, 1u, __ATOMIC_RELAXED);
    __atomic_fetch_add(&s->posted[WAL_HIF_PRIO_MSG_PEER_ADD_DEL], 1u, __ATOMIC_RELAXED);
    (void)wal_hif_prio_mgr_admit(1, item);
    __atomic_fetch_add(&s->hp_htt, 1u, __ATOMIC_RELAXED);
    return 0;
}

void wal_hif_prio_mgr_peer_event_handled(void)
{
    wal_hif_prio_state *s = &g_prio;
    __atomic_fetch_add(&s->handled[WAL_HIF_PRIO_MSG_PEER_ADD_DEL], 1u, __ATOMIC_RELAXED);
    dec_nonzero(&s->hp_htt);
}

void wal_hif_prio_mgr_event_done(void *arg, uint32_t status)
{
    (void)status;
    wal_hif_prio_state *s = &g_prio;
    dec_nonzero(arg != nullptr ? &s->hp_wmi : &s->lp_wmi);
}

void wal_hif_prio_mgr_record_drop(uint32_t event_id)
{
    wal_hif_prio_state *s = &g_prio;
    s->wmi_drops++;
    uint32_t i = s->drop_idx % WAL_HIF_PRIO_DROP_RECS;
    wal_hif_prio_drop *d = &s->drop[i];
    if (d->count != 0 && d->event_id == event_id) {
        if (d->count < 255)
            d->count++;
        return;
    }
    i = (i + 1) % WAL_HIF_PRIO_DROP_RECS;
    s->drop_idx = i;
    s->drop[i].event_id = event_id;
    s->drop[i].count = 1;
}

void wal_hif_prio_mgr_dump(void)
{
    const wal_hif_prio_state *s = &g_prio;
    WLAN_LOG(PRIO_LOG_MODULE, PRIO_LOG_INFO, "htt_in %d, wmi_drop %d, htt_drop %d, max_hif_ele %d, max_full_per %d bp_time:%d",
             s->htt_offers, s->wmi_drops, s->htt_drops, s->peak_in_use, s->peak_fill, (uint32_t)s->episode_start);
    const uint32_t *p = s->posted;
    const uint32_t *h = s->handled;
    WLAN_LOG(PRIO_LOG_MODULE, PRIO_LOG_INFO,
             "Inc msg cnt bp:%d, stats:%d, add_del_ba%d, string_setup:%d, peer_add_del:%d, unknown:%d", p[0], p[1],
             p[2], p[3], p[4], p[5]);
    WLAN_LOG(PRIO_LOG_MODULE, PRIO_LOG_INFO,
             "Dec msg cnt bp:%d, stats:%d, add_del_ba%d, string_setup:%d, peer_add_del:%d, unknown:%d", h[0], h[1],
             h[2], h[3], h[4], h[5]);
    for (uint32_t i = 0; i < WAL_HIF_PRIO_DROP_RECS; i++) {
        if (s->drop[i].count != 0)
            WLAN_LOG(PRIO_LOG_MODULE, PRIO_LOG_INFO, "WMI_Event 0x%x\tDrop_cnt %d", s->drop[i].event_id,
                     s->drop[i].count);
    }
    for (uint32_t i = 0; i < WAL_HIF_PRIO_HIST_RECS; i++) {
        const wal_hif_prio_hist *r = &s->hist[i];
        uint32_t enq = (uint32_t)r->hp_wmi_start + r->lp_wmi_start + r->hp_htt_start + r->lp_htt_start;
        WLAN_LOG(PRIO_LOG_MODULE, PRIO_LOG_INFO,
                 "bp_dur %u, drop_cnt %d, hp_ingress %d, lp_ingress %d, ce1 %d, ce2 %d, fifo_ele_max %d, fifo_max %d, "
                 "evt_enqd_cnt %d",
                 (uint32_t)r->duration, r->drops, r->hp_offers, r->lp_offers, r->ce1_free, r->ce2_free,
                 r->peak_in_use, r->peak_fill, enq);
    }
}

void wal_hif_prio_mgr_notify_register(uint32_t rt, wal_hif_prio_notify_fn fn)
{
    g_notify[rt ? 1 : 0] = fn;
}

void wal_hif_prio_mgr_notify(uint32_t state)
{
    wal_hif_prio_notify_fn fn = g_notify[cmnos_thread_is_not_rt() ? 0 : 1];
    if (fn != nullptr)
        fn(state);
}

uint32_t wal_hif_prio_mgr_event_is_high(uint32_t event_id)
{
    uint32_t grp = (event_id >> 12) & 0xFFFu;
    for (uint32_t g : kLowPrioGroups)
        if (grp == g)
            return 0;
    return 1;
}

uint32_t wmi_event_send_hook(void *arg, uint32_t event_id, wmi_evt_buf *evt, uint32_t len)
{
    (void)arg, (void)len;
    uint32_t high = wal_hif_prio_mgr_event_is_high(event_id);
    if (wal_hif_prio_mgr_admit(high, evt)) {
        wal_hif_prio_mgr_record_drop(event_id);
        return WAL_HIF_PRIO_STATUS_DROP;
    }
    /* A sender's own completion stays: such an event is simply not
     * counted, so that no count is left behind that nothing takes back. */
    if (evt != nullptr && evt->owner_cb == nullptr) {
        wal_hif_prio_state *s = &g_prio;
        __atomic_fetch_add(high ? &s->hp_wmi : &s->lp_wmi, 1u, __ATOMIC_RELAXED);
        evt->owner_cb = wal_hif_prio_mgr_event_done;
        evt->owner_arg = reinterpret_cast<void *>((uintptr_t)high);
    }
    return 0;
}
