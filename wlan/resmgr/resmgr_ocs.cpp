/*
 * The off-channel scheduler: one instance per MAC, on "WLAN RT0".
 *
 * Flow.  The resource manager's channel-request API lands in the
 * resmgr_ocs_chreq_* entries: a started request joins the priority list of
 * its channel's allocation and asks for a run.  A run (TSF timer or deferred
 * timer) serves the current window: it grants the scheduled requests whose
 * time has come, completes the granted ones whose time is over and re-arms
 * the periodic ones.  When the window is over it recomputes: every
 * allocation builds a window out of its pending requests, the allocations
 * are ranked (no overlap first, then earlier start, then priority, then the
 * request order) and the winner becomes the current window.  When the
 * winner lies on another channel, the OCS's own switch request goes in
 * front of it; its grant asks the channel manager to move the MAC, which
 * reports back through resmgr_ocs_chan_switched.
 *
 * Callbacks of requests run from inside a run.  They may stop, update or
 * delete requests, never free records of a window that is being walked:
 * deletes only mark, and the purge pass frees.  The channel manager is
 * asked only after a run has finished, because it may answer at once.
 *
 * All times are 32-bit microseconds; every comparison goes through the
 * signed difference, so the scheduler keeps working across the wrap.
 */
#include "wlan/resmgr/resmgr_ocs.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wlan/resmgr/channel_mgr.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"

#define OCS_LOG_MODULE 6u
#define OCS_LOG_INFO 3u
#define OCS_LOG(...) WLAN_LOG(OCS_LOG_MODULE, OCS_LOG_INFO, __VA_ARGS__)

/* Gap below which a later request still joins a slot, on top of the
 * channel-switch time. */
#define OCS_JOIN_GAP_US 4096u
/* Extra room a slice needs before another window when the MAC must first
 * move to the slice's channel. */
#define OCS_SLICE_GUARD_US 1024u
/* Home channels the quota recalculation looks at. */
#define OCS_MAX_HOME_CHANS 4u

// The cast keeps the low 32 bits of the platform time, so the scheduler's clock wraps about every
// 71.6 minutes (2^32 microseconds).
static uint32_t ocs_default_time(void) { return (uint32_t)plat_get_time_us(); }

// A pointer with external linkage, so the clock can be replaced from outside. Each time reading in
// the scheduler goes through it; the timers themselves still run on platform time.
resmgr_ocs_time_fn resmgr_ocs_time = ocs_default_time;

/* ---- time --------------------------------------------------------------------------- */

static inline int32_t tdiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }
static inline bool t_le(uint32_t a, uint32_t b) { return tdiff(a, b) <= 0; }
static inline bool t_lt(uint32_t a, uint32_t b) { return tdiff(a, b) < 0; }
static inline uint32_t t_max(uint32_t a, uint32_t b) { return t_lt(a, b) ? b : a; }
static inline uint32_t t_min(uint32_t a, uint32_t b) { return t_lt(a, b) ? a : b; }
// Plain unsigned minimum for durations and counts. Points in time must use t_min and t_max
// instead, or the result turns around at the clock's wrap.
static inline uint32_t u_min(uint32_t a, uint32_t b) { return a < b ? a : b; }
static inline uint32_t u_max(uint32_t a, uint32_t b) { return a > b ? a : b; }

/* ---- configuration ------------------------------------------------------------------ */

static const resmgr_cfg *ocs_cfg(const resmgr_ocs *ocs)
{
    // Fallback for an instance without a resource manager or configuration. All such instances
    // share this one copy, filled on first use without a lock, which relies on the scheduler
    // staying on a single thread.
    static resmgr_cfg dflt;
    static bool dflt_set;
    if (ocs->rm != nullptr && ocs->rm->cfg != nullptr)
        return ocs->rm->cfg;
    if (!dflt_set) {
        memset(&dflt, 0, sizeof(dflt));
        dflt.min_quota = 20;
        dflt.total_quota = 100;
        dflt.single_home_quota = 100;
        dflt.dual_home_quota = 50;
        dflt.default_latency_us = 102400;
        dflt.leave_extra_us = 4000;
        dflt.dyn_max = 70;
        dflt.min_cat_dur_band0 = RESMGR_OCS_MIN_CAT_DUR_US;
        dflt.min_cat_dur_band1 = RESMGR_OCS_MIN_CAT_DUR_US;
        dflt.early_grant_us = 10240;
        dflt.commit_horizon_us = 102400;
        dflt.fixed_merge_us = 102400;
        dflt.dtim_ext_us = 5000;
        dflt_set = true;
    }
    return &dflt;
}

// Only the value 1 pauses; an instance without an off-channel manager cannot be paused.
static bool ocs_paused(const resmgr_ocs *ocs) { return ocs->ocm != nullptr && ocs->ocm->paused == 1; }

/* ---- pools -------------------------------------------------------------------------- */

static void *ocs_take(pool_mgr_pool *pool, size_t size)
{
    if (pool == nullptr)
        return nullptr;
    // The record is cleared again on the way out, because callers set only some fields: a zero
    // pprev means an entry is in no window, and zero next and prev mean a request is in no list.
    void *e = _pool_alloc(pool);
    if (e != nullptr)
        memset(e, 0, size);
    return e;
}

static void ocs_give(pool_mgr_pool *pool, void *e)
{
    // Null is accepted for both arguments, so a caller that got only some of its records can hand
    // all of them back without checking each one.
    if (pool != nullptr && e != nullptr)
        pool_mgr_free_to_pool(pool, e);
}

resmgr_ocs_pools *resmgr_ocs_pools_create(uint32_t max_vdevs, uint32_t num_vdevs)
{
    auto *p = static_cast<resmgr_ocs_pools *>(cmnos_allocram_soc_arena(sizeof(resmgr_ocs_pools)));
    // A request takes one record from each of the four request pools, so these share one count.
    // Four vdevs give 15 + 3 * 4 = 27 requests and 4 + 5 = 9 allocations, for all MACs together
    // since the instances share the pools.
    const uint32_t nreq = 15u + 3u * max_vdevs;
    const uint32_t nalloc = num_vdevs + 5u;
    const uint32_t flags = POOL_MGR_F_ZERO_ON_FREE | POOL_MGR_F_ARENA_SOC;
    p->chreq = pool_mgr_create(sizeof(resmgr_chreq), nreq, flags, 0, 0);
    p->chan = pool_mgr_create(sizeof(resmgr_chan), nreq, flags, 0, 0);
    p->entry = pool_mgr_create(sizeof(resmgr_ocs_sch_entry), nreq, flags, 0, 0);
    p->params = pool_mgr_create(sizeof(resmgr_chreq_params), nreq, flags, 0, 0);
    // An allocation, its window and its array of priority lists are taken and returned together,
    // hence the common count here as well.
    p->alloc = pool_mgr_create(sizeof(resmgr_ocs_chan_alloc), nalloc, flags, 0, 0);
    p->win = pool_mgr_create(sizeof(resmgr_ocs_window), nalloc, flags, 0, 0);
    p->prio = pool_mgr_create(RESMGR_OCS_PRIO_LIST_BYTES, nalloc, flags, 0, 0);
    return p;
}

/* ---- trace ring --------------------------------------------------------------------- */

void resmgr_ocs_trace(resmgr_ocs *ocs, uint32_t type, const resmgr_chan *chan, uint32_t arg1, uint32_t arg2,
                      resmgr_chreq *chreq)
{
    if (ocs == nullptr)
        return;
    // trace_idx names the slot written next, so the newest record lies one behind it;
    // resmgr_ocs_chreq_create relies on that to complete its own record later.
    resmgr_ocs_trace_rec *r = &ocs->trace[ocs->trace_idx % RESMGR_OCS_TRACE_RECS];
    r->type = type;
    r->time = resmgr_ocs_time();
    r->ocs = ocs;
    // The channel is copied because the request's channel record goes back to its pool while the
    // trace stays. The request is kept only as a pointer, good for telling records apart but not
    // for reading through after a delete.
    if (chan != nullptr)
        r->chan = *chan;
    else
        memset(&r->chan, 0, sizeof(r->chan));
    r->arg1 = arg1;
    r->arg2 = arg2;
    r->chreq = chreq;
    ocs->trace_idx = (uint8_t)((ocs->trace_idx + 1u) % RESMGR_OCS_TRACE_RECS);
}

uint8_t resmgr_ocs_trace_index(const resmgr_ocs *ocs) { return ocs != nullptr ? ocs->trace_idx : 0; }

const resmgr_ocs_trace_rec *resmgr_ocs_trace_get(const resmgr_ocs *ocs, uint32_t i)
{
    if (ocs == nullptr || i >= RESMGR_OCS_TRACE_RECS)
        return nullptr;
    return &ocs->trace[i];
}

/* ---- timers ------------------------------------------------------------------------- */

static void ocs_timer_arm(resmgr_ocs *ocs, cmnos_timer *t, uint32_t us)
{
    // An instance created on a thread without timers has no timer block. Arming then does nothing,
    // and runs happen only when something calls resmgr_ocs_run directly.
    if (ocs->timer_blk == nullptr)
        return;
    // Disarming first makes a second arm replace the earlier expiry.
    cmnos_timer_disarm_on(ocs->timer_blk, t);
    cmnos_timer_arm_on(ocs->timer_blk, t, us, 0);
}

static void ocs_tsf_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    resmgr_ocs_run(reinterpret_cast<resmgr_ocs *>((uintptr_t)arg));
}

static void ocs_defer_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *ocs = reinterpret_cast<resmgr_ocs *>((uintptr_t)arg);
    // Cleared before the run, so that a kick made by a callback during the run arms the timer
    // again. Cleared afterwards, it would make that kick vanish.
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_DEFER_ARMED;
    resmgr_ocs_run(ocs);
}

// Asks for a run soon through a zero-delay timer and not by a direct call, since callers are often
// request callbacks inside a run. Kicks made before the timer fires fold into one run.
void resmgr_ocs_kick(resmgr_ocs *ocs)
{
    if (ocs == nullptr || (ocs->flags & RESMGR_OCS_F_DEFER_ARMED))
        return;
    ocs->flags |= RESMGR_OCS_F_DEFER_ARMED;
    ocs_timer_arm(ocs, &ocs->defer_timer, 0);
}

/* ---- schedule entries and windows --------------------------------------------------- */

static bool entry_linked(const resmgr_ocs_sch_entry *e) { return e != nullptr && e->pprev != nullptr; }

static void win_fix_tail(resmgr_ocs_window *w)
{
    // Found by walking from the head, so the tail is right whatever the caller changed in the
    // chain; the cost grows with the number of entries.
    resmgr_ocs_sch_entry *t = w->head;
    while (t != nullptr && t->next != nullptr)
        t = t->next;
    w->tail = t;
}

// pprev holds the address of the pointer that leads to e, either the window's head or the previous
// entry's next. Unlinking therefore needs no search, and w serves only to correct the tail.
static void win_unlink(resmgr_ocs_window *w, resmgr_ocs_sch_entry *e)
{
    // An entry that is in no window is left alone, so callers may unlink without asking first.
    if (!entry_linked(e))
        return;
    *e->pprev = e->next;
    if (e->next != nullptr)
        e->next->pprev = e->pprev;
    // Only the links are cleared. The start and end times stay readable, and chreq_rearm uses them
    // after the entry has left the window.
    e->next = nullptr;
    e->pprev = nullptr;
    if (w != nullptr)
        win_fix_tail(w);
}

// pp must be a link inside w's own chain (its head or some entry's next), and e must be in no
// window, because its old links are overwritten.
static void win_insert_at(resmgr_ocs_window *w, resmgr_ocs_sch_entry **pp, resmgr_ocs_sch_entry *e)
{
    e->next = *pp;
    e->pprev = pp;
    if (*pp != nullptr)
        (*pp)->pprev = &e->next;
    *pp = e;
    win_fix_tail(w);
}

/* Behind every entry that starts no later than e. */
static void win_insert_sorted(resmgr_ocs_window *w, resmgr_ocs_sch_entry *e)
{
    // Equal starts keep their order of arrival, which also makes win_sort stable.
    resmgr_ocs_sch_entry **pp = &w->head;
    while (*pp != nullptr && t_le((*pp)->start, e->start))
        pp = &(*pp)->next;
    win_insert_at(w, pp, e);
}

// Rebuilds the chain by inserting each entry anew. Needed after any change of start times in
// place, because the insertions and the conflict checks between windows rely on ascending starts.
static void win_sort(resmgr_ocs_window *w)
{
    resmgr_ocs_sch_entry *e = w->head;
    w->head = nullptr;
    w->tail = nullptr;
    while (e != nullptr) {
        resmgr_ocs_sch_entry *n = e->next;
        e->next = nullptr;
        e->pprev = nullptr;
        win_insert_sorted(w, e);
        e = n;
    }
}

/* ---- priority lists ----------------------------------------------------------------- */

static void plist_remove(resmgr_chreq *r)
{
    resmgr_ocs_chan_alloc *a = r->alloc;
    if (a == nullptr)
        return;
    // The list is picked by the request's present priority, so a request has to come off before
    // its priority or start changes; afterwards the search would look in the wrong list.
    resmgr_ocs_prio_list *l = &a->prio[r->priority];
    if (r->prev != nullptr)
        r->prev->next = r->next;
    else if (l->head == r)
        l->head = r->next;
    else
        return; /* not listed */
    if (r->next != nullptr)
        r->next->prev = r->prev;
    else
        l->tail = r->prev;
    r->next = nullptr;
    r->prev = nullptr;
}

/* Behind the last request whose start is not later than its own. */
static void plist_insert(resmgr_chreq *r)
{
    // Needs alloc, priority and start_tsf set, and the request in no list. The scan runs from the
    // tail: with starts 100 and 300 listed, 200 passes 300, stops at 100 and goes between them.
    // ocs_build_slot relies on this order when it stops at the first distant request.
    resmgr_ocs_prio_list *l = &r->alloc->prio[r->priority];
    resmgr_chreq *p = l->tail;
    while (p != nullptr && t_lt(r->start_tsf, p->start_tsf))
        p = p->prev;
    r->prev = p;
    r->next = p != nullptr ? p->next : l->head;
    if (p != nullptr)
        p->next = r;
    else
        l->head = r;
    if (r->next != nullptr)
        r->next->prev = r;
    else
        l->tail = r;
}

// Looks at the priority lists only; the window can still hold the switch request or folded
// any-channel entries, so the freeing pass checks that separately.
static bool alloc_is_empty(const resmgr_ocs_chan_alloc *a)
{
    for (uint32_t p = 0; p < RESMGR_OCS_PRIO_LEVELS; p++)
        if (a->prio[p].head != nullptr)
            return false;
    return true;
}

// A null allocation counts as not any-channel, which lets callers ask about a request that has not
// been started.
static bool alloc_is_any(const resmgr_ocs_chan_alloc *a) { return a != nullptr && (a->marks & RESMGR_OCS_ALLOC_M_ANY_CHAN); }

// Judges by the request's channel record, so it works before the request has an allocation.
static bool chreq_is_any(const resmgr_chreq *r) { return r->chan == nullptr || r->chan->chan_mhz == RESMGR_CHAN_ANY; }

/* ---- virtual channels --------------------------------------------------------------- */

static resmgr_vc_list *ocs_vc_list(const resmgr_ocs *ocs)
{
    if (ocs->rm == nullptr || ocs->rm->vcm == nullptr)
        return nullptr;
    return resmgr_vcm_find_vc(ocs->rm, ocs->pdev);
}

static virtual_chan *ocs_find_vc(const resmgr_ocs *ocs, const resmgr_chan *c)
{
    // Any-channel and an unset channel have no virtual channel by definition, so the list is not
    // searched for them.
    if (c == nullptr || c->chan_mhz == RESMGR_CHAN_ANY || c->chan_mhz == 0)
        return nullptr;
    resmgr_vc_list *list = ocs_vc_list(ocs);
    return list != nullptr ? resmgr_vcm_find_vc_by_chan(list, c) : nullptr;
}

static virtual_chan *ocs_find_sec_vc(const resmgr_ocs *ocs, uint16_t mhz, uint16_t freq2)
{
    if (mhz == 0)
        return nullptr;
    resmgr_chan c = {mhz, freq2, 0};
    return ocs_find_vc(ocs, &c);
}

static bool vc_switch_pending(const virtual_chan *vc) { return vc != nullptr && (vc->flags & VC_F_SWITCH_PENDING); }

static uint16_t alloc_mhz(const resmgr_ocs_chan_alloc *a)
{
    if (a == nullptr)
        return RESMGR_CHAN_ANY;
    // The virtual channel's frequency comes before the stored copy, since the virtual channel may
    // have moved after the allocation was made.
    if (a->vc != nullptr)
        return a->vc->chan.chan_mhz;
    return a->chan.chan_mhz;
}

// Zero means that the allocation has no secondary channel.
static uint16_t alloc_sec_mhz(const resmgr_ocs_chan_alloc *a)
{
    if (a->sec_vc != nullptr)
        return a->sec_vc->chan.chan_mhz;
    return a->sec_chan_mhz;
}

/* Whether allocation a holds the channel (chan, secondary) whose virtual
 * channels are vc and sec_vc.  Channels without a virtual channel match by
 * their own fields. */
static bool alloc_matches(const resmgr_ocs_chan_alloc *a, const resmgr_chan *chan, virtual_chan *vc, uint16_t sec_mhz,
                          uint16_t sec_freq2, virtual_chan *sec_vc)
{
    const bool any = chan == nullptr || chan->chan_mhz == RESMGR_CHAN_ANY;
    // Any-channel work pairs only with the any-channel allocation, never with one that holds a
    // real channel.
    if (alloc_is_any(a) || any)
        return alloc_is_any(a) && any;
    // Once an allocation has a virtual channel, identity of that object decides and the stored
    // fields no longer count. That keeps the match while the virtual channel changes frequency.
    if (a->vc != nullptr) {
        if (vc != a->vc)
            return false;
    } else if (a->chan.chan_mhz != chan->chan_mhz || a->chan.band_center_freq2 != chan->band_center_freq2 ||
               (a->chan.flags & RESMGR_CHAN_F_DFS) != (chan->flags & RESMGR_CHAN_F_DFS)) {
        return false;
    }
    // The secondary channel has to agree as well: a request without one does not join an
    // allocation that has one, even on the same primary channel.
    if (sec_mhz == 0)
        return a->sec_vc == nullptr && a->sec_chan_mhz == 0;
    if (a->sec_vc != nullptr)
        return sec_vc == a->sec_vc;
    return a->sec_chan_mhz == sec_mhz && a->sec_band_center_freq2 == sec_freq2;
}

/* An allocation made before its channel had a virtual channel matches by
 * the channel's fields and takes the virtual channel on. */
static resmgr_ocs_chan_alloc *ocs_find_alloc(const resmgr_ocs *ocs, const resmgr_chan *chan, uint16_t sec_mhz,
                                             uint16_t sec_freq2)
{
    // Although ocs is const, the search can change the allocation it returns by filling in a
    // virtual channel that has appeared since the allocation was made.
    virtual_chan *vc = ocs_find_vc(ocs, chan);
    virtual_chan *sec_vc = ocs_find_sec_vc(ocs, sec_mhz, sec_freq2);
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next) {
        if (!alloc_matches(a, chan, vc, sec_mhz, sec_freq2, sec_vc))
            continue;
        if (a->vc == nullptr && vc != nullptr)
            a->vc = vc;
        if (a->sec_vc == nullptr && sec_vc != nullptr)
            a->sec_vc = sec_vc;
        a->vc_ref = a->vc != nullptr || a->sec_vc != nullptr;
        return a;
    }
    return nullptr;
}

/* The allocation of the MAC's current channel (or of the previous one when
 * there is no current channel). */
static resmgr_ocs_chan_alloc *ocs_alloc_of_cur(const resmgr_ocs *ocs)
{
    if (ocs->cur_chan.chan_mhz != RESMGR_CHAN_ANY)
        return ocs_find_alloc(ocs, &ocs->cur_chan, ocs->cur_sec_chan_mhz, ocs->cur_sec_freq2);
    if (ocs->prev_chan.chan_mhz != RESMGR_CHAN_ANY && ocs->prev_chan.chan_mhz != 0)
        return ocs_find_alloc(ocs, &ocs->prev_chan, ocs->prev_sec_chan_mhz, ocs->prev_sec_freq2);
    // Neither channel is known here and cur_chan is any-channel, so this yields the any-channel
    // allocation or null.
    return ocs_find_alloc(ocs, &ocs->cur_chan, 0, 0);
}

static bool alloc_on_cur_chan(const resmgr_ocs *ocs, const resmgr_ocs_chan_alloc *a)
{
    // While a switch is under way cur_chan still names the old channel, so no allocation may count
    // as the one the MAC is on.
    if (ocs->flags & RESMGR_OCS_F_CHAN_CHANGE)
        return false;
    return a != nullptr && a == ocs_find_alloc(ocs, &ocs->cur_chan, ocs->cur_sec_chan_mhz, ocs->cur_sec_freq2);
}

static bool alloc_needs_switch(const resmgr_ocs *ocs, const resmgr_ocs_chan_alloc *a)
{
    // A virtual channel about to change needs a switch even when the MAC already sits on its
    // allocation, since the allocation stays the same while its frequency moves.
    if (vc_switch_pending(a->vc) || vc_switch_pending(a->sec_vc))
        return true;
    return a != ocs_find_alloc(ocs, &ocs->cur_chan, ocs->cur_sec_chan_mhz, ocs->cur_sec_freq2);
}

/* Time the MAC needs to go from allocation a to allocation b. */
static uint32_t ocs_latency(const resmgr_ocs *ocs, const resmgr_ocs_chan_alloc *a, const resmgr_ocs_chan_alloc *b)
{
    if (b == nullptr)
        return 0;
    // Staying costs nothing unless the virtual channel itself has a switch pending.
    if (b == a && !vc_switch_pending(b->vc))
        return 0;
    uint32_t t = 0;
    // Leaving a real channel costs its switch_out_us, plus leave_extra_us when flagged. With
    // switch_out_us 500 and the fallback 4000, leaving costs 4500 before the move itself is added.
    if (a != nullptr && !alloc_is_any(a) && a->vc != nullptr) {
        t = a->vc->switch_out_us;
        if (a->vc->flags & VC_F_LEAVE_EXTRA)
            t += ocs_cfg(ocs)->leave_extra_us;
    }
    // Going to any-channel adds no move time. A real target adds chan_switch_us, except when the
    // MAC comes from no real allocation and the target is the channel it is on or was last on.
    if (!alloc_is_any(b)) {
        const bool from_nowhere = a == nullptr || alloc_is_any(a);
        const bool skip = from_nowhere && b == ocs_alloc_of_cur(ocs) && !vc_switch_pending(b->vc);
        if (!skip)
            t += ocs->chan_switch_us;
    }
    return t;
}

/* ---- allocations -------------------------------------------------------------------- */

static void ocs_recalc_quotas(resmgr_ocs *ocs);

static void ocs_log_resources(const resmgr_chreq *r)
{
    OCS_LOG("RESMGR_OCS_RESOURCES  req_id = 0x%x ch_req_addr = 0x%x ch_alloc_addr = 0x%x state = 0x%x priority = 0x%x",
            r->req_id, r, r->alloc, r->state, r->priority);
    OCS_LOG("RESMGR_OCS_RESOURCES chan_mhz = %d sec_chan_mhz = %d, band_center_freq2 = %d",
            r->chan != nullptr ? r->chan->chan_mhz : RESMGR_CHAN_ANY, r->sec_chan_mhz, r->sec_band_center_freq2);
}

static resmgr_ocs_chan_alloc *ocs_alloc_get(resmgr_ocs *ocs, resmgr_chreq *r)
{
    // Find or create: requests for the same channel pair share one allocation and so compete
    // inside one window.
    resmgr_ocs_chan_alloc *a = ocs_find_alloc(ocs, r->chan, r->sec_chan_mhz, r->sec_band_center_freq2);
    if (a != nullptr)
        return a;
    a = static_cast<resmgr_ocs_chan_alloc *>(ocs_take(ocs->pools->alloc, sizeof(resmgr_ocs_chan_alloc)));
    auto *w = static_cast<resmgr_ocs_window *>(ocs_take(ocs->pools->win, sizeof(resmgr_ocs_window)));
    auto *p = static_cast<resmgr_ocs_prio_list *>(ocs_take(ocs->pools->prio, RESMGR_OCS_PRIO_LIST_BYTES));
    // All three records or none. A partly built allocation must not reach the list, since later
    // passes use its window and lists without checking them.
    if (a == nullptr || w == nullptr || p == nullptr) {
        ocs_give(ocs->pools->alloc, a);
        ocs_give(ocs->pools->win, w);
        ocs_give(ocs->pools->prio, p);
        cmnos_error_trace_record();
        return nullptr;
    }
    a->win = w;
    a->prio = p;
    w->alloc = a;
    // Starts the latency clock: alloc_budget counts the time without service from here until the
    // first window has been committed.
    w->time_word = ocs->now;
    // The any-channel allocation keeps no secondary and no virtual channel; alloc_matches decides
    // on the mark alone.
    if (chreq_is_any(r)) {
        a->marks |= RESMGR_OCS_ALLOC_M_ANY_CHAN;
        a->chan.chan_mhz = RESMGR_CHAN_ANY;
    } else {
        a->chan = *r->chan;
        a->sec_chan_mhz = r->sec_chan_mhz;
        a->sec_band_center_freq2 = r->sec_band_center_freq2;
        a->vc = ocs_find_vc(ocs, r->chan);
        a->sec_vc = ocs_find_sec_vc(ocs, r->sec_chan_mhz, r->sec_band_center_freq2);
        a->vc_ref = a->vc != nullptr || a->sec_vc != nullptr;
    }
    a->prev = ocs->alloc_tail;
    if (ocs->alloc_tail != nullptr)
        ocs->alloc_tail->next = a;
    else
        ocs->alloc_head = a;
    ocs->alloc_tail = a;
    // Counts real channels only. It feeds the busy decision in ocs_program_timeout, and
    // ocs_alloc_free takes it back under the same condition.
    if (!alloc_is_any(a))
        ocs->real_alloc_count++;
    // Set before the log call, which prints it.
    r->alloc = a;
    ocs_log_resources(r);
    // A new home or any-channel allocation changes how the home channels share time, so the quotas
    // follow at once and not at the next recompute.
    if (alloc_is_any(a) || virtual_chan_is_home(a->vc))
        ocs_recalc_quotas(ocs);
    return a;
}

// The caller guarantees empty priority lists and an empty window, because requests and entries
// still attached would keep pointers into returned records.
static void ocs_alloc_free(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a)
{
    if (a->prev != nullptr)
        a->prev->next = a->next;
    else
        ocs->alloc_head = a->next;
    if (a->next != nullptr)
        a->next->prev = a->prev;
    else
        ocs->alloc_tail = a->prev;
    // Both pointers outlive a run, so they must let go of the record before the pool can hand it
    // out again.
    if (ocs->cur_alloc == a)
        ocs->cur_alloc = nullptr;
    if (ocs->chosen_alloc == a)
        ocs->chosen_alloc = nullptr;
    // The quota recalculation is only flagged here, because the caller is still walking the
    // allocation list; the run does it after its passes.
    if (alloc_is_any(a))
        ocs->flags |= RESMGR_OCS_F_RECALC_QUOTA;
    else if (ocs->real_alloc_count > 0)
        ocs->real_alloc_count--;
    ocs_give(ocs->pools->prio, a->prio);
    ocs_give(ocs->pools->win, a->win);
    ocs_give(ocs->pools->alloc, a);
}

resmgr_ocs_chan_alloc *resmgr_ocs_find_alloc_by_vc(const resmgr_ocs *ocs, const virtual_chan *vc)
{
    if (ocs == nullptr || vc == nullptr)
        return nullptr;
    // Compares the primary virtual channel only; an allocation that uses vc as its secondary is
    // not found.
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
        if (a->vc == vc)
            return a;
    return nullptr;
}

void resmgr_ocs_vc_freed(resmgr_ocs *ocs, const virtual_chan *vc)
{
    if (ocs == nullptr || vc == nullptr)
        return;
    // Drops each reference to a virtual channel that is going away. The allocations live on and
    // match by their stored channel fields until ocs_find_alloc finds them a new virtual channel.
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next) {
        if (a->vc == vc)
            a->vc = nullptr;
        if (a->sec_vc == vc)
            a->sec_vc = nullptr;
        if (a->vc == nullptr && a->sec_vc == nullptr)
            a->vc_ref = 0;
    }
}

/* ---- parameters --------------------------------------------------------------------- */

/* The DTIM extension applies when the request is periodic and its first
 * occurrence lies on the DTIM. */
static void chreq_eval_dtim(const resmgr_ocs *ocs, resmgr_chreq *r, uint32_t base_duration)
{
    // Starts from the plain duration each time, so repeated evaluation does not pile up
    // extensions: a base of 20000 with the fallback dtim_ext_us gives 25000 on a DTIM occurrence
    // and 20000 again on the next one off it.
    r->duration_us = base_duration;
    r->flags &= (uint16_t)~RESMGR_CHREQ_F_DTIM_ALIGNED;
    if (r->interval_us != 0 && r->dtim_period != 0 && r->dtim_start_tsf == r->start_tsf) {
        r->flags |= RESMGR_CHREQ_F_DTIM_ALIGNED;
        r->duration_us = base_duration + ocs_cfg(ocs)->dtim_ext_us;
    }
}

static void chreq_apply_params(const resmgr_ocs *ocs, resmgr_chreq *r, const resmgr_chreq_params *p)
{
    // Callers applying a postponed update pass the request's own params record, which needs no
    // copy.
    if (r->params != p)
        *r->params = *p;
    // The flags are rebuilt from the options. Only these two survive, so a pending update and the
    // DTIM alignment are dropped; chreq_eval_dtim sets the alignment anew below.
    const uint16_t keep = RESMGR_CHREQ_F_CB_DONE | RESMGR_CHREQ_F_DTIM_EXPIRED;
    uint16_t f = r->flags & keep;
    if (p->options & RESMGR_CHREQ_OPT_WHOLE_DURATION)
        f |= RESMGR_CHREQ_F_WHOLE_DUR;
    if (p->options & RESMGR_CHREQ_OPT_FIXED_START)
        f |= RESMGR_CHREQ_F_FIXED_START;
    if (p->options & RESMGR_CHREQ_OPT_KEEP_FUTURE)
        f |= RESMGR_CHREQ_F_KEEP_FUTURE;
    if (p->options & RESMGR_CHREQ_OPT_END_VALID)
        f |= RESMGR_CHREQ_F_END_VALID;
    r->flags = f;
    r->miss_tolerance = p->miss_tolerance;
    // Changes which priority list the request belongs to, so a listed request must have been taken
    // off beforehand and goes back afterwards.
    r->priority = p->priority;
    r->dtim_period = p->dtim_period;
    // Without the option the secondary fields are cleared, whatever the caller left in the
    // parameters.
    if (p->options & RESMGR_CHREQ_OPT_SEC_CHAN) {
        r->sec_chan_mhz = p->sec_chan_mhz;
        r->sec_band_center_freq2 = p->sec_band_center_freq2;
    } else {
        r->sec_chan_mhz = 0;
        r->sec_band_center_freq2 = 0;
    }
    r->start_tsf = p->start_tsf;
    r->interval_us = p->interval_us;
    r->end_tsf = p->end_tsf;
    r->dtim_start_tsf = p->dtim_start_tsf;
    r->max_lateness_us = p->max_lateness_us;
    // Has to follow the start, interval and DTIM fields it reads. The occurrence's end comes after
    // it because the duration may have grown: start 1000000 with 20000 plus an extension of 5000
    // ends at 1025000.
    chreq_eval_dtim(ocs, r, p->duration_us);
    r->occ_end_tsf = r->start_tsf + r->duration_us;
}

/* ---- request API -------------------------------------------------------------------- */

static void chreq_free(resmgr_ocs *ocs, resmgr_chreq *r)
{
    // State 0 is what start, update, stop and delete refuse. The request record goes back last
    // because its fields name the other three, and it must already be off its list and out of
    // every window.
    r->state = 0;
    ocs_give(ocs->pools->chan, r->chan);
    ocs_give(ocs->pools->entry, r->entry);
    ocs_give(ocs->pools->params, r->params);
    ocs_give(ocs->pools->chreq, r);
}

resmgr_chreq *resmgr_ocs_chreq_create(resmgr_ocs *ocs, const resmgr_chan *chan, const resmgr_chreq_params *params,
                                      resmgr_chreq_cb cb, void *arg)
{
    if (ocs == nullptr)
        return nullptr;
    // Traced before the arguments are checked, so refused creations show up in the ring too, with
    // no request attached.
    resmgr_ocs_trace(ocs, RESMGR_OCS_TRACE_CREATE, chan, params != nullptr ? params->start_tsf : 0,
                     params != nullptr ? params->duration_us : 0, nullptr);
    if (chan == nullptr || params == nullptr)
        return nullptr;
    /* The priority indexes the allocation's list array: refuse what lies
     * beyond it here, before it is ever used. */
    if (params->priority >= ocs->num_prio) {
        cmnos_error_trace_record();
        return nullptr;
    }
    auto *r = static_cast<resmgr_chreq *>(ocs_take(ocs->pools->chreq, sizeof(resmgr_chreq)));
    auto *c = static_cast<resmgr_chan *>(ocs_take(ocs->pools->chan, sizeof(resmgr_chan)));
    auto *e = static_cast<resmgr_ocs_sch_entry *>(ocs_take(ocs->pools->entry, sizeof(resmgr_ocs_sch_entry)));
    auto *p = static_cast<resmgr_chreq_params *>(ocs_take(ocs->pools->params, sizeof(resmgr_chreq_params)));
    // All four records or none. The pools are sized alike, so normally they run out together.
    if (r == nullptr || c == nullptr || e == nullptr || p == nullptr) {
        ocs_give(ocs->pools->chreq, r);
        ocs_give(ocs->pools->chan, c);
        ocs_give(ocs->pools->entry, e);
        ocs_give(ocs->pools->params, p);
        return nullptr;
    }
    *c = *chan;
    r->chan = c;
    r->entry = e;
    // The entry points back to its request for the whole life of both; the window walks reach
    // requests only through it.
    e->chreq = r;
    r->params = p;
    r->cb = cb;
    r->cb_arg = arg;
    r->ocs = ocs;
    r->state = RESMGR_CHREQ_STATE_CREATED;
    // Needs r->params in place, since the parameters are copied there. The request is still in no
    // list, so setting its priority and start moves nothing.
    chreq_apply_params(ocs, r, params);
    // The manager's counter is shared by all MACs and wraps at 8 bits, so the id helps in reading
    // logs but does not identify a request for good.
    r->req_id = ocs->ocm != nullptr ? ocs->ocm->req_id++ : ocs->req_id++;
    // Completes the trace record written on entry, when the request did not exist yet. The newest
    // record is one behind the index; adding the ring size before subtracting one turns index 0
    // into the last slot.
    ocs->trace[(ocs->trace_idx + RESMGR_OCS_TRACE_RECS - 1u) % RESMGR_OCS_TRACE_RECS].chreq = r;
    OCS_LOG("RESMGR_OCS_CHREQ_CREATE: req_id = 0x%x chan_req_addr = 0x%x chan_mhz = %d, sec_chan_mhz = %d prioirty = %d ",
            r->req_id, r, c->chan_mhz, r->sec_chan_mhz, r->priority);
    OCS_LOG("RESMGR_OCS_CHREQ_CREATE: start_tsf = 0x%x duration_usec = %d interval = %d dtim_start_tsf = 0x%x dtim_period = %d end_tsf = 0x%x",
            r->start_tsf, r->duration_us, r->interval_us, r->dtim_start_tsf, r->dtim_period, r->end_tsf);
    return r;
}

int32_t resmgr_ocs_chreq_start(resmgr_ocs *ocs, resmgr_chreq *r)
{
    resmgr_ocs_trace(ocs, RESMGR_OCS_TRACE_START, r != nullptr ? r->chan : nullptr,
                     r != nullptr ? r->start_tsf : 0, r != nullptr ? r->duration_us : 0, r);
    // A request marked for deletion cannot be revived: the purge pass will free it whatever its
    // state says.
    if (ocs == nullptr || r == nullptr || r->state == 0 || (r->marks & RESMGR_CHREQ_M_PURGE))
        return -1;
    OCS_LOG("CHREQ_START: chreq=0x%x chan(2)|sec_chan(2)=0x%08x req_id(1)|prio(1)|freq2(2)=0x%08x", r,
            ((uint32_t)r->chan->chan_mhz << 16) | r->sec_chan_mhz,
            ((uint32_t)r->req_id << 24) | ((uint32_t)r->priority << 16) | r->chan->band_center_freq2);
    OCS_LOG("CHREQ_START: start_tsf=0x%x dur_usec=%d interval=%d dtim_start_tsf=0x%x dtim_period=%d end_tsf=0x%x",
            r->start_tsf, r->duration_us, r->interval_us, r->dtim_start_tsf, r->dtim_period, r->end_tsf);
    /* A request that sits in the window being served carries on. */
    if (entry_linked(r->entry))
        return 0;
    // Only the first start finds an allocation and joins a list. A stopped or finished request is
    // still listed, so restarting it just resets its state.
    if (r->state == RESMGR_CHREQ_STATE_CREATED) {
        // This may run outside a run, where ocs->now is old; a new allocation stamps its latency
        // clock with it.
        ocs->now = resmgr_ocs_time();
        resmgr_ocs_chan_alloc *a = ocs_alloc_get(ocs, r);
        if (a == nullptr)
            return -1;
        r->alloc = a;
        plist_insert(r);
        // Counted once per listed request and taken back by the purge pass. The instance total
        // leaves out any-channel requests and feeds the busy decision in ocs_program_timeout.
        if (r->cb != nullptr) {
            a->cb_count++;
            if (!alloc_is_any(a))
                ocs->cb_count++;
        }
    }
    r->state = RESMGR_CHREQ_STATE_PENDING;
    // The new occurrence has reported nothing yet; with the flag left set, its completion would be
    // silent.
    r->flags &= (uint16_t)~RESMGR_CHREQ_F_CB_DONE;
    ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
    resmgr_ocs_kick(ocs);
    return 0;
}

static void chreq_log_update(const resmgr_chreq *r)
{
    OCS_LOG("CHREQ_UPDATE: chreq=0x%x chan(2)|sec_chan(2)=0x%08x start_tsf=0x%x dur_usec=%d interval=%d req_id(1)|prio(1)|dtim_period(2)=0x%08x dtim_start_tsf=0x%x end_tsf=0x%x ",
            r, ((uint32_t)r->chan->chan_mhz << 16) | r->sec_chan_mhz, r->start_tsf, r->duration_us, r->interval_us,
            ((uint32_t)r->req_id << 24) | ((uint32_t)r->priority << 16) | r->dtim_period, r->dtim_start_tsf,
            r->end_tsf);
}

uint32_t resmgr_ocs_chreq_update(resmgr_ocs *ocs, resmgr_chreq *r, const resmgr_chreq_params *params)
{
    resmgr_ocs_trace(ocs, RESMGR_OCS_TRACE_UPDATE, r != nullptr ? r->chan : nullptr,
                     params != nullptr ? params->start_tsf : 0, params != nullptr ? params->duration_us : 0, r);
    if (ocs == nullptr || r == nullptr || params == nullptr || r->state == 0)
        return 14;
    // The priority indexes the allocation's list array, so the range is checked here as it is at
    // creation.
    if (params->priority >= ocs->num_prio)
        return 14;
    // Beyond the created state the request sits in its allocation's list, and the list operations
    // below need that allocation.
    if (r->state != RESMGR_CHREQ_STATE_CREATED && r->alloc == nullptr)
        return 14;
    switch (r->state) {
    case RESMGR_CHREQ_STATE_SCHEDULED:
    case RESMGR_CHREQ_STATE_GRANTED:
        /* The occurrence being served keeps its shape; the new one starts
         * when it ends. */
        *r->params = *params;
        // chreq_rearm and chreq_complete look for this flag when the occurrence is over. A second
        // update before then overwrites the first, so the last one counts.
        r->flags |= RESMGR_CHREQ_F_UPDATE_PENDING;
        return 0;
    case RESMGR_CHREQ_STATE_CREATED:
        // In no list yet, so the values can change in place and no run is needed.
        chreq_apply_params(ocs, r, params);
        return 0;
    default:
        // Off the list with the old priority and start, back on with the new ones. The state is
        // left alone: a stopped or finished request takes the values but still needs a start.
        plist_remove(r);
        chreq_apply_params(ocs, r, params);
        plist_insert(r);
        chreq_log_update(r);
        ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
        resmgr_ocs_kick(ocs);
        return 0;
    }
}

// Only marks. The entry stays in its window until ocs_complete_walk takes it out, so this can be
// called from a callback while that window is being walked. Created and finished requests keep
// their state.
static void chreq_stop(resmgr_ocs *ocs, resmgr_chreq *r)
{
    if (r->state == RESMGR_CHREQ_STATE_PENDING || r->state == RESMGR_CHREQ_STATE_SCHEDULED ||
        r->state == RESMGR_CHREQ_STATE_GRANTED)
        r->state = RESMGR_CHREQ_STATE_STOP;
    ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
}

void resmgr_ocs_chreq_stop(resmgr_ocs *ocs, resmgr_chreq *r)
{
    resmgr_ocs_trace(ocs, RESMGR_OCS_TRACE_STOP, r != nullptr ? r->chan : nullptr, r != nullptr ? r->state : 0, 0, r);
    if (ocs == nullptr || r == nullptr || r->state == 0)
        return;
    OCS_LOG("CHREQ_STOP: chreq=0x%x chan=%d req_id(1)|state(1)|sec_chan(2)=0x%08x", r, r->chan->chan_mhz,
            ((uint32_t)r->req_id << 24) | ((uint32_t)r->state << 16) | r->sec_chan_mhz);
    chreq_stop(ocs, r);
    // The STOPPED event comes from the run requested here and not from inside this call.
    resmgr_ocs_kick(ocs);
}

void resmgr_ocs_chreq_delete(resmgr_ocs *ocs, resmgr_chreq *r)
{
    resmgr_ocs_trace(ocs, RESMGR_OCS_TRACE_DELETE, r != nullptr ? r->chan : nullptr, r != nullptr ? r->state : 0, 0,
                     r);
    // The switch request is refused because it is part of the instance and did not come from a
    // pool.
    if (ocs == nullptr || r == nullptr || r->state == 0 || r == &ocs->switch_req)
        return;
    OCS_LOG("CHREQ_DELETE: chreq=0x%x chan=%d req_id(1)|state(1)|sec_chan(2)=0x%08x", r, r->chan->chan_mhz,
            ((uint32_t)r->req_id << 24) | ((uint32_t)r->state << 16) | r->sec_chan_mhz);
    // A request that was never started is in no list, window or count, so it can go back at once.
    if (r->state == RESMGR_CHREQ_STATE_CREATED) {
        chreq_free(ocs, r);
    } else {
        chreq_stop(ocs, r);
        // Freed by the purge pass of a later run. Until then the callback can still receive
        // STOPPED, so its argument has to outlive this call.
        r->marks |= RESMGR_CHREQ_M_PURGE;
        ocs->flags |= RESMGR_OCS_F_RECOMPUTE | RESMGR_OCS_F_PURGE;
    }
    resmgr_ocs_kick(ocs);
}

uint32_t resmgr_ocs_chreq_is_any_chan(const resmgr_chreq *r)
{
    // Answers 0 before the first start, when the request has no allocation yet.
    return r != nullptr && alloc_is_any(r->alloc) ? 1u : 0u;
}

void resmgr_ocs_recalc_quota(resmgr_ocs *ocs)
{
    // Sets the flag without asking for a run; the quotas are redone the next time a run gets as
    // far as recomputing.
    if (ocs != nullptr)
        ocs->flags |= RESMGR_OCS_F_RECALC_QUOTA;
}

/* ---- occurrences -------------------------------------------------------------------- */

static void chreq_callback(resmgr_chreq *r, uint32_t event)
{
    // Marks the occurrence as reported so that later passes stay quiet. Grants do not come through
    // here: ocs_grant calls the callback itself, which leaves the completion still to be reported.
    r->flags |= RESMGR_CHREQ_F_CB_DONE;
    if (r->cb != nullptr)
        r->cb(r, event, r->cb_arg);
}

static void chreq_terminate(resmgr_chreq *r)
{
    r->state = RESMGR_CHREQ_STATE_DONE;
    // Turns the request into a one-shot before the callback runs, so nothing re-arms it and the
    // callback sees its final form.
    r->interval_us = 0;
    chreq_callback(r, RESMGR_CHREQ_EV_TERMINATED);
}

uint32_t resmgr_ocs_prio2_gap(const resmgr_ocs *ocs, uint32_t interval, uint32_t duration, uint32_t entry_len)
{
    // The gap must at least hold a channel switch, the shortest useful window elsewhere and the
    // join gap; a smaller one would just be joined into the same slot by ocs_build_slot.
    const uint32_t floor = (ocs != nullptr ? ocs->chan_switch_us + ocs->min_cat_dur : 0u) + OCS_JOIN_GAP_US;
    /* An occurrence longer than its period leaves no idle time to share,
     * and a zero duration has no ratio to scale by. */
    const uint32_t idle = duration < interval ? interval - duration : 0u;
    uint32_t share = idle;
    if (duration != 0) {
        // Scales the idle time by the share actually served: interval 100000, duration 20000 and
        // 10000 served give 80000 * 10000 / 20000 = 40000. The product can pass 32 bits, hence the
        // wide type, and more than full service is capped at the idle time.
        const uint64_t scaled = (uint64_t)idle * entry_len / duration;
        share = scaled < idle ? (uint32_t)scaled : idle;
    }
    return u_max(share, floor);
}

/* Next occurrence of a periodic request after the one that just ended
 * (served: it ran to its end). */
static void chreq_rearm(resmgr_ocs *ocs, resmgr_chreq *r, bool served)
{
    const uint32_t now = ocs->now;
    // The end time ends a periodic request here, between occurrences; ocs_stop_expiry_pass does
    // the same only for one-shot requests.
    if ((r->flags & RESMGR_CHREQ_F_END_VALID) && t_le(r->end_tsf, now)) {
        chreq_terminate(r);
        return;
    }
    // Start, priority or both are about to change, so the request leaves its list first and is
    // inserted again at the end.
    plist_remove(r);
    // A postponed update replaces the whole schedule: the new start is taken as given and not
    // advanced by the interval.
    if (r->flags & RESMGR_CHREQ_F_UPDATE_PENDING) {
        r->flags &= (uint16_t)~RESMGR_CHREQ_F_UPDATE_PENDING;
        chreq_apply_params(ocs, r, r->params);
        OCS_LOG("CHREQ_UPDATE chreq=0x%x chan(2)|sec_chan(2)=0x%08x start_tsf=0x%x dur_usec=0x%x interval=%d req_id(1)|prio(1)|purge(1)|dtim_period(1)=0x%08x dtim_start_tsf=0x%x, end_tsf=0x%x",
                r, ((uint32_t)r->chan->chan_mhz << 16) | r->sec_chan_mhz, r->start_tsf, r->duration_us,
                r->interval_us,
                ((uint32_t)r->req_id << 24) | ((uint32_t)r->priority << 16) | ((uint32_t)r->marks << 8) |
                    r->dtim_period,
                r->dtim_start_tsf, r->end_tsf);
    } else if (r->interval_us != 0) {
        if (t_le(r->start_tsf, now)) {
            // The entry is in no window any more, but its times still tell when the service really
            // began and ended.
            const resmgr_ocs_sch_entry *e = r->entry;
            // A served request of priority 2 floats: its next start counts from the real end of
            // service and not from its original grid.
            if (r->priority == 2 && served) {
                r->start_tsf = e->end + resmgr_ocs_prio2_gap(ocs, r->interval_us, r->params->duration_us,
                                                             e->end - e->start);
            } else {
                // Jumps to the first grid point after now, skipping missed periods in one step:
                // start 1000, interval 100000 and now 250000 give k = 2 + 1 = 3 and the new start
                // 301000.
                const uint64_t k = (uint64_t)(uint32_t)(now - r->start_tsf) / r->interval_us + 1u;
                r->start_tsf += (uint32_t)(k * r->interval_us);
            }
        }
        // Misses in a row, held at 255 so that the count does not wrap to 0. ocs_req_first weighs
        // them against the request's tolerance.
        if (served)
            r->consec_miss = 0;
        else if (r->consec_miss < 0xFF)
            r->consec_miss++;
        // The DTIM time moves on its own grid of interval times period. A zero period, or a step
        // beyond 32 bits, leaves it where it is.
        const uint64_t step = (uint64_t)r->interval_us * r->dtim_period;
        if (step != 0 && step <= 0xFFFFFFFFu && t_lt(r->dtim_start_tsf, now)) {
            const uint64_t k = (uint64_t)(uint32_t)(now - r->dtim_start_tsf) / step + 1u;
            r->dtim_start_tsf += (uint32_t)(k * step);
        }
        // Uses the unextended duration from the parameters. With a period of 3, only the
        // occurrence that meets the advanced DTIM time gets the extension.
        chreq_eval_dtim(ocs, r, r->params->duration_us);
    }
    if ((r->flags & RESMGR_CHREQ_F_DTIM_ALIGNED) && served)
        r->flags |= RESMGR_CHREQ_F_DTIM_EXPIRED;
    r->occ_end_tsf = r->start_tsf + r->duration_us;
    r->state = RESMGR_CHREQ_STATE_PENDING;
    r->flags &= (uint16_t)~RESMGR_CHREQ_F_CB_DONE;
    plist_insert(r);
    // The re-armed occurrence is only a candidate; it gets a window when the run requested here
    // recomputes.
    ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
    resmgr_ocs_kick(ocs);
}

/* The occurrence of r is over (its entry already left the window); served:
 * it was granted up to its end. */
static void chreq_complete(resmgr_ocs *ocs, resmgr_chreq *r, bool served)
{
    OCS_LOG("RESMGR_OCS_CHREQ_COMPLETE  curr_time = 0x%x ch_req_addr = 0x%x", ocs->now, r);
    // Read before the callback, which may change the state.
    const bool stopped = r->state == RESMGR_CHREQ_STATE_STOP;
    if (!(r->flags & RESMGR_CHREQ_F_CB_DONE))
        chreq_callback(r, stopped ? RESMGR_CHREQ_EV_STOPPED : RESMGR_CHREQ_EV_COMPLETE);
    r->flags |= RESMGR_CHREQ_F_CB_DONE;
    // The switch request belongs to no list, a deleted one waits for the purge, and a stopped one
    // must not come back by itself, so none of them is re-armed.
    if (r == &ocs->switch_req || stopped || (r->marks & RESMGR_CHREQ_M_PURGE))
        return;
    if (r->interval_us != 0) {
        chreq_rearm(ocs, r, served);
    } else if (r->flags & RESMGR_CHREQ_F_UPDATE_PENDING) {
        r->flags &= (uint16_t)~RESMGR_CHREQ_F_UPDATE_PENDING;
        plist_remove(r);
        chreq_apply_params(ocs, r, r->params);
        plist_insert(r);
    }
}

/* ---- run: grant and complete --------------------------------------------------------- */

static void ocs_grant(resmgr_ocs *ocs, resmgr_chreq *r)
{
    // Set before the callback, so that a stop made inside it turns GRANTED into STOP and is not
    // overwritten on return.
    r->state = RESMGR_CHREQ_STATE_GRANTED;
    OCS_LOG("CHREQ_GRANT cur_time=0x%x chreq=0x%x", ocs->now, r);
    if (r->cb != nullptr)
        r->cb(r, RESMGR_CHREQ_EV_GRANT, r->cb_arg);
}

/* The OCS was idle with a window: only fixed-start requests keep it. */
static void ocs_trim_idle_window(resmgr_ocs *ocs, resmgr_ocs_window *w)
{
    // Flexible entries go back to pending for the next recompute. The window then ends with the
    // fixed-start entries that have begun or start before its end, or keeps its end when there are
    // none.
    const uint32_t now = ocs->now;
    bool have_end = false;
    uint32_t end = w->end;
    for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
        n = e->next;
        resmgr_chreq *r = e->chreq;
        if (r->flags & RESMGR_CHREQ_F_FIXED_START) {
            // A fixed entry whose time has fully passed is marked done but stays linked; the
            // completion walk that follows removes and reports it.
            if (t_le(e->end, now)) {
                r->state = RESMGR_CHREQ_STATE_DONE;
            } else if (t_le(e->start, now) || t_le(e->start, end)) {
                // The first fixed entry sets the end and later ones extend it: entries ending at
                // 30000 and 45000 give 45000, even if the window had run to 80000.
                end = have_end ? t_max(end, e->end) : e->end;
                have_end = true;
            }
            continue;
        }
        // Stopped and finished entries stay linked, so that the completion walk can report them.
        if (r->state == RESMGR_CHREQ_STATE_STOP || r->state == RESMGR_CHREQ_STATE_DONE)
            continue;
        win_unlink(w, e);
        r->state = RESMGR_CHREQ_STATE_PENDING;
    }
    if (have_end)
        w->end = end;
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_IDLE;
}

static void ocs_grant_walk(resmgr_ocs *ocs, resmgr_ocs_window *w)
{
    const uint32_t now = ocs->now;
    if ((ocs->flags & RESMGR_OCS_F_IDLE) && t_lt(now, w->end))
        ocs_trim_idle_window(ocs, w);
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_IDLE;
    // Callbacks leave the entries linked, because stops and deletes only mark, so the saved next
    // entry stays valid across a grant.
    for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
        n = e->next;
        resmgr_chreq *r = e->chreq;
        if (r->state == RESMGR_CHREQ_STATE_GRANTED)
            continue;
        // The MAC is not on the window's channel yet, so only the switch request may be granted;
        // the others wait until the switch is over.
        if ((ocs->flags & RESMGR_OCS_F_CHAN_CHANGE) && r != &ocs->switch_req) {
            OCS_LOG("RESMGR_OCS_CURR_CAT_WINDOW: Channel change pending, flags = 0x%x", ocs->flags);
            continue;
        }
        if (r->state != RESMGR_CHREQ_STATE_SCHEDULED)
            continue;
        if (t_le(e->start, now)) {
            // A fixed-start request whose end has passed is finished without a grant. Any other
            // request that is due is granted, however late.
            if ((r->flags & RESMGR_CHREQ_F_FIXED_START) && t_lt(e->end, now))
                r->state = RESMGR_CHREQ_STATE_DONE;
            else
                ocs_grant(ocs, r);
        } else if ((r->flags & RESMGR_CHREQ_F_KEEP_FUTURE) && !alloc_is_any(r->alloc) &&
                   (uint32_t)(e->start - now) <= ocs_cfg(ocs)->early_grant_us) {
            // Grants a keep-future request ahead of time when it is near enough: with the fallback
            // early_grant_us of 10240, a start 8000 away is granted now. The end stays, so this
            // occurrence grows by 8000.
            e->start = now;
            ocs_grant(ocs, r);
        }
    }
}

static void ocs_switch_done(resmgr_ocs *ocs, int32_t status);

/* Returns true when the window is over (nothing scheduled or granted left). */
static bool ocs_complete_walk(resmgr_ocs *ocs, resmgr_ocs_window *w)
{
    const uint32_t now = ocs->now;
    for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
        n = e->next;
        resmgr_chreq *r = e->chreq;
        // Anything neither scheduled nor granted, such as stopped or finished requests, leaves the
        // window as unserved.
        bool done = r->state != RESMGR_CHREQ_STATE_SCHEDULED && r->state != RESMGR_CHREQ_STATE_GRANTED;
        bool served = false;
        // Only a granted request that reached its end counts as served, which resets its miss
        // count when it is re-armed.
        if (!done && r->state == RESMGR_CHREQ_STATE_GRANTED && t_le(e->end, now)) {
            r->state = RESMGR_CHREQ_STATE_DONE;
            done = true;
            served = true;
        }
        if (!done)
            continue;
        // Unlinked before the completion is reported: resmgr_ocs_chreq_start takes a linked entry
        // as still being served, so a restart from the callback would otherwise have no effect.
        win_unlink(w, e);
        chreq_complete(ocs, r, served);
        n = w->head; /* the callback may have changed the window: walk again */
    }
    // Second look at what is left: the latest end still needed, and whether anything besides the
    // switch request remains.
    bool have = false;
    bool only_switch = true;
    uint32_t latest = 0;
    for (resmgr_ocs_sch_entry *e = w->head; e != nullptr; e = e->next) {
        const uint8_t s = e->chreq->state;
        if (e->chreq != &ocs->switch_req)
            only_switch = false;
        if (s == RESMGR_CHREQ_STATE_SCHEDULED || s == RESMGR_CHREQ_STATE_GRANTED) {
            latest = have ? t_max(latest, e->end) : e->end;
            have = true;
        }
    }
    // The window only shrinks here. If the remaining entries end at 50000 in a window reaching
    // 80000, it now ends at 50000 and other channels get their turn sooner.
    if (have && t_lt(latest, w->end))
        w->end = latest;
    // The requests that called for the move are gone, so the move itself has lost its purpose.
    if ((ocs->flags & RESMGR_OCS_F_CHAN_CHANGE) && only_switch) {
        // SWITCH_REQ set with switch_call cleared means the channel manager has already been
        // asked. It gets an abort, and the change stays pending until resmgr_ocs_chan_switched
        // reports the outcome.
        if ((ocs->flags & RESMGR_OCS_F_SWITCH_REQ) && !ocs->switch_call) {
            if (ocs->cm != nullptr)
                chan_mgr_sm_event(ocs->cm, CHAN_MGR_EV_ABORT, 0, nullptr);
        } else {
            /* The channel manager was never asked: nothing to abort. */
            ocs->switch_call = 0;
            ocs_switch_done(ocs, -1);
        }
    }
    return w->head == nullptr;
}

/* ---- passes ------------------------------------------------------------------------- */

static void ocs_stop_expiry_pass(resmgr_ocs *ocs)
{
    const uint32_t now = ocs->now;
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next) {
        for (int p = (int)RESMGR_OCS_PRIO_LEVELS - 1; p >= 0; p--) {
            for (resmgr_chreq *r = a->prio[p].head, *n; r != nullptr; r = n) {
                // Saved first, because re-arming takes the request off this list and puts it back
                // at another place.
                n = r->next;
                if (r->state == RESMGR_CHREQ_STATE_STOP) {
                    // A stopped request stays listed until it is restarted or deleted, so each run
                    // meets it again; the flag keeps the event to a single report.
                    if (!(r->flags & RESMGR_CHREQ_F_CB_DONE))
                        chreq_callback(r, RESMGR_CHREQ_EV_STOPPED);
                    continue;
                }
                /* Lateness counts from a start that has passed, so a huge
                 * tolerance never wraps into "late"; a request exactly
                 * within its tolerance is still served. */
                if (r->state == RESMGR_CHREQ_STATE_PENDING && (r->flags & RESMGR_CHREQ_F_FIXED_START) &&
                    t_le(r->start_tsf, now) && (uint32_t)(now - r->start_tsf) > r->max_lateness_us &&
                    !entry_linked(r->entry)) {
                    OCS_LOG("RESMGR_OCS_CHREQ_COMPLETE  curr_time = 0x%x ch_req_addr = 0x%x", now, r);
                    // A fixed start missed for good still ends with COMPLETE, without a grant
                    // before it. With start 1000 and a tolerance of 5000, now = 6000 still waits
                    // and 6001 gives up.
                    chreq_callback(r, RESMGR_CHREQ_EV_COMPLETE);
                    // A periodic request moves to its next occurrence and the miss is counted; a
                    // one-shot is finished.
                    if (r->interval_us != 0 && !(r->marks & RESMGR_CHREQ_M_PURGE))
                        chreq_rearm(ocs, r, false);
                    else
                        r->state = RESMGR_CHREQ_STATE_DONE;
                    continue;
                }
                // One-shot requests whose end time has come are terminated even if they were never
                // served. Periodic ones are checked in chreq_rearm.
                if ((r->state == RESMGR_CHREQ_STATE_CREATED || r->state == RESMGR_CHREQ_STATE_PENDING) &&
                    (r->flags & RESMGR_CHREQ_F_END_VALID) && r->interval_us == 0 && t_le(r->end_tsf, now)) {
                    OCS_LOG("RESMGR_OCS_CHREQ_TERMINATE: req_id = 0x%x cur_ch_req = 0x%x state = %d", r->req_id, r,
                            r->state);
                    chreq_terminate(r);
                }
            }
        }
    }
}

static void ocs_purge_pass(resmgr_ocs *ocs)
{
    if (!(ocs->flags & RESMGR_OCS_F_PURGE))
        return;
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_PURGE;
    // Marked entries leave the windows first, so that no window still points to a record when the
    // second loop frees it.
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
        for (resmgr_ocs_sch_entry *e = a->win->head, *n; e != nullptr; e = n) {
            n = e->next;
            if (e->chreq->marks & RESMGR_CHREQ_M_PURGE)
                win_unlink(a->win, e);
        }
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next) {
        for (uint32_t p = 0; p < RESMGR_OCS_PRIO_LEVELS; p++) {
            for (resmgr_chreq *r = a->prio[p].head, *n; r != nullptr; r = n) {
                n = r->next;
                if (!(r->marks & RESMGR_CHREQ_M_PURGE))
                    continue;
                plist_remove(r);
                // Takes back what the first start counted, under the same conditions.
                if (r->cb != nullptr) {
                    if (a->cb_count > 0)
                        a->cb_count--;
                    if (!alloc_is_any(a) && ocs->cb_count > 0)
                        ocs->cb_count--;
                }
                /* An entry still linked elsewhere (a folded any-channel
                 * request) must leave before the record goes. */
                if (entry_linked(r->entry) && ocs->cur_alloc != nullptr)
                    win_unlink(ocs->cur_alloc->win, r->entry);
                // The one place where a started request is freed. It runs after the walks and
                // callbacks of the run, when no loop outside this one holds a pointer to the
                // request.
                chreq_free(ocs, r);
            }
        }
    }
}

static void ocs_empty_alloc_pass(resmgr_ocs *ocs)
{
    // The current allocation normally survives even when empty, since its window is in use and the
    // recompute measures switch times from it. After a failed switch it may go like any other.
    const bool refresh = (ocs->flags & RESMGR_OCS_F_REFRESH_CUR) != 0;
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head, *n; a != nullptr; a = n) {
        n = a->next;
        if (a == ocs->cur_alloc && !refresh)
            continue;
        // Both must be empty: the window can hold entries of requests listed elsewhere, such as
        // folded any-channel requests.
        if (!alloc_is_empty(a) || a->win->head != nullptr)
            continue;
        ocs_alloc_free(ocs, a);
    }
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_REFRESH_CUR;
}

/* Requests of the current allocation that became pending while its window
 * is served and fit in it. */
static void ocs_insert_eligible(resmgr_ocs *ocs)
{
    resmgr_ocs_chan_alloc *a = ocs->cur_alloc;
    if (a == nullptr || ocs_paused(ocs))
        return;
    // With the virtual channel both busy and about to switch, no new work joins the window.
    if (a->vc != nullptr && (a->vc->flags & VC_F_BUSY) && (a->vc->flags & VC_F_SWITCH_PENDING))
        return;
    resmgr_ocs_window *w = a->win;
    for (int p = (int)RESMGR_OCS_PRIO_LEVELS - 1; p >= 0; p--) {
        for (resmgr_chreq *r = a->prio[p].head; r != nullptr; r = r->next) {
            if (r->state != RESMGR_CHREQ_STATE_PENDING || entry_linked(r->entry))
                continue;
            uint32_t start = r->start_tsf;
            // A flexible request starts now. A fixed one keeps its start, and a keep-future one
            // does so as long as that lies ahead.
            if (!(r->flags & RESMGR_CHREQ_F_FIXED_START) &&
                !((r->flags & RESMGR_CHREQ_F_KEEP_FUTURE) && t_lt(ocs->now, start)))
                start = ocs->now;
            const uint32_t end = start + r->duration_us;
            // The whole occurrence must fit: in a window from 10000 to 50000 at now = 20000, a
            // duration of 25000 ends at 45000 and joins, while 35000 would end at 55000 and waits
            // for the next recompute.
            if (!t_le(w->start, start) || !t_lt(start, w->end) || !t_le(end, w->end))
                continue;
            r->entry->start = start;
            r->entry->end = end;
            win_insert_sorted(w, r->entry);
            // Not granted here. The timeout computed at the end of this run includes the new
            // entry's start, which brings the run that grants it.
            r->state = RESMGR_CHREQ_STATE_SCHEDULED;
        }
    }
}

/* ---- quotas ------------------------------------------------------------------------- */

static void ocs_notify(resmgr_ocs *ocs, uint32_t id)
{
    if (ocs->rm == nullptr)
        return;
    const uint32_t evt[2] = {id, (uint32_t)(uintptr_t)ocs->pdev};
    resmgr_notify_evt(ocs->rm, evt);
}

static void ocs_recalc_quotas(resmgr_ocs *ocs)
{
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_RECALC_QUOTA;
    resmgr_vc_list *list = ocs_vc_list(ocs);
    if (list == nullptr)
        return;
    virtual_chan *home[OCS_MAX_HOME_CHANS];
    const uint32_t n = u_min(resmgr_vcm_get_home_vcs(list, home, OCS_MAX_HOME_CHANS), OCS_MAX_HOME_CHANS);
    OCS_LOG("RESMGR_OCS_RECAL_QUOTAS  num_home_chans = %d tracking_interval = %d", n, ocs->tracking_interval);
    for (uint32_t i = 0; i < n; i++) {
        virtual_chan *vc = home[i];
        resmgr_ocs_chan_alloc *a = resmgr_ocs_find_alloc_by_vc(ocs, vc);
        // A home channel without an allocation ends the recalculation without the event.
        // ocs_alloc_get repeats it when that allocation is made.
        if (a == nullptr)
            return;
        const uint32_t pct = vc->override_pct != 0 ? vc->override_pct : vc->req_chan_time;
        // A percentage of the tracking interval: 50 percent of 102400 is 51200. The product is
        // formed in 64 bits so that long intervals do not overflow.
        a->quota = (uint32_t)((uint64_t)pct * ocs->tracking_interval / 100u);
        a->latency = vc->latency;
        OCS_LOG("RESMGR_OCS_RECAL_QUOTAS  chan_mhz = %d latency = %d", vc->chan.chan_mhz, a->latency);
        OCS_LOG("RESMGR_OCS_ALLOCATED_QUOTA_STATS  chan_mhz = %d req_chan_time_percentage = %d chan_time_quota = %d",
                vc->chan.chan_mhz, pct, a->quota);
    }
    ocs_notify(ocs, RESMGR_EVT_QUOTAS_RECALCULATED);
}

/* ---- recompute ---------------------------------------------------------------------- */

static void ocs_flush_window(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a)
{
    // Dissolves the window without reporting anything; scheduled requests become pending again.
    // The switch request is left out because it is in no priority list, where pending requests are
    // looked for.
    resmgr_ocs_window *w = a->win;
    for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
        n = e->next;
        e->next = nullptr;
        e->pprev = nullptr;
        if (e->chreq->state == RESMGR_CHREQ_STATE_SCHEDULED && e->chreq != &ocs->switch_req)
            e->chreq->state = RESMGR_CHREQ_STATE_PENDING;
    }
    w->head = nullptr;
    w->tail = nullptr;
    w->occupied = 0;
    a->marks &= (uint8_t)~RESMGR_OCS_ALLOC_M_WINDOW;
}

// The candidate window of one priority level. Its entries are chained through next alone, so they
// do not count as linked into a window until win_take_slot moves them.
struct ocs_slot {
    bool occupied;
    uint8_t fixed;
    uint32_t start;
    uint32_t end;
    resmgr_ocs_sch_entry *head;
};

static void slot_append(ocs_slot *s, resmgr_ocs_sch_entry *e)
{
    resmgr_ocs_sch_entry **pp = &s->head;
    while (*pp != nullptr)
        pp = &(*pp)->next;
    // pprev is left untouched, since the slot is no window and nothing is unlinked from it.
    e->next = nullptr;
    *pp = e;
}

static void ocs_build_slot(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a, uint32_t prio, ocs_slot *s)
{
    const uint32_t now = ocs->now;
    const uint32_t lat = ocs_latency(ocs, ocs->cur_alloc, a);
    const resmgr_cfg *cfg = ocs_cfg(ocs);
    memset(s, 0, sizeof(*s));
    // The list is ordered by start, so the slot begins with the earliest request and grows towards
    // later ones.
    for (resmgr_chreq *r = a->prio[prio].head; r != nullptr; r = r->next) {
        if (r->state != RESMGR_CHREQ_STATE_PENDING && r->state != RESMGR_CHREQ_STATE_SCHEDULED)
            continue;
        const bool fixed = (r->flags & RESMGR_CHREQ_F_FIXED_START) != 0;
        uint32_t start = r->start_tsf;
        uint32_t end = r->occ_end_tsf;
        // A flexible request is planned from now, or from its own start with keep-future. The
        // switch time is added so that the full duration remains after the move: now 100000,
        // duration 20000 and switch time 3000 end at 123000.
        if (!fixed) {
            if (!((r->flags & RESMGR_CHREQ_F_KEEP_FUTURE) && t_lt(now, start)))
                start = now;
            end = start + r->duration_us + lat;
        }
        if (!s->occupied) {
            s->occupied = true;
            s->start = start;
            s->end = end;
            s->fixed = fixed;
        } else if (t_le(start, s->end)) {
            s->end = t_max(s->end, end);
        } else if ((uint32_t)(start - s->end) < ocs->chan_switch_us + OCS_JOIN_GAP_US ||
                   (s->fixed && fixed && t_lt(start, s->start + cfg->fixed_merge_us))) {
            s->end = end;
        } else {
            // The first request too far away closes the slot; it and those behind it wait for a
            // later window.
            break;
        }
        r->entry->start = start;
        r->entry->end = end;
        slot_append(s, r->entry);
    }
}

static void win_take_slot(resmgr_ocs_window *w, ocs_slot *s)
{
    // Entries get real window links here, in order of start among those already present.
    for (resmgr_ocs_sch_entry *e = s->head, *n; e != nullptr; e = n) {
        n = e->next;
        e->next = nullptr;
        e->pprev = nullptr;
        win_insert_sorted(w, e);
    }
    s->head = nullptr;
}

/* Builds the window of allocation a out of its pending requests. */
static void ocs_build_window(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a)
{
    ocs_slot slots[RESMGR_OCS_PRIO_LEVELS];
    int base = -1;
    for (int p = (int)RESMGR_OCS_PRIO_LEVELS - 1; p >= 0; p--) {
        ocs_build_slot(ocs, a, (uint32_t)p, &slots[p]);
        // The slot that starts first becomes the base. Going down from the highest priority with a
        // strict comparison gives equal starts to the higher priority.
        if (slots[p].occupied && (base < 0 || t_lt(slots[p].start, slots[base].start)))
            base = p;
    }
    resmgr_ocs_window *w = a->win;
    if (base < 0)
        return;
    w->occupied = 1;
    // Stays the base slot's priority even when slots of higher priority join below; ocs_pick and
    // win_lead compare against this value.
    w->priority = (uint8_t)base;
    w->fixed_start = slots[base].fixed;
    w->start = slots[base].start;
    w->end = slots[base].end;
    win_take_slot(w, &slots[base]);
    for (int p = (int)RESMGR_OCS_PRIO_LEVELS - 1; p >= 0; p--) {
        ocs_slot *s = &slots[p];
        if (p == base || !s->occupied)
            continue;
        // A higher-priority slot starting inside the window may extend it, while a lower one must
        // fit whole. From 0 to 30000, a higher slot 20000 to 50000 moves the end to 50000, and a
        // lower one 25000 to 35000 then fits. Going downwards lets lower slots see the extended
        // end.
        if (p > base && t_le(w->start, s->start) && t_lt(s->start, w->end)) {
            w->end = t_max(w->end, s->end);
            win_take_slot(w, s);
        } else if (p < base && t_le(w->start, s->start) && t_le(s->end, w->end)) {
            win_take_slot(w, s);
        }
    }
    /* Entries of slots that did not join wait for a later recompute. */
    for (int p = 0; p < (int)RESMGR_OCS_PRIO_LEVELS; p++)
        for (resmgr_ocs_sch_entry *e = slots[p].head, *n; e != nullptr; e = n) {
            n = e->next;
            e->next = nullptr;
            e->pprev = nullptr;
        }
    a->marks |= RESMGR_OCS_ALLOC_M_WINDOW;
}

static void ocs_sort_allocs(resmgr_ocs *ocs)
{
    // Insertion sort from the tail, so allocations with equal starts keep their order. The
    // recompute then compares windows from the earliest on.
    resmgr_ocs_chan_alloc *a = ocs->alloc_head;
    ocs->alloc_head = nullptr;
    ocs->alloc_tail = nullptr;
    while (a != nullptr) {
        resmgr_ocs_chan_alloc *n = a->next;
        resmgr_ocs_chan_alloc *p = ocs->alloc_tail;
        const bool has = (a->marks & RESMGR_OCS_ALLOC_M_WINDOW) != 0;
        /* Allocations with windows by start, the others behind them. */
        while (p != nullptr) {
            const bool phas = (p->marks & RESMGR_OCS_ALLOC_M_WINDOW) != 0;
            if (!has || (phas && t_le(p->win->start, a->win->start)))
                break;
            p = p->prev;
        }
        a->prev = p;
        a->next = p != nullptr ? p->next : ocs->alloc_head;
        if (p != nullptr)
            p->next = a;
        else
            ocs->alloc_head = a;
        if (a->next != nullptr)
            a->next->prev = a;
        else
            ocs->alloc_tail = a;
        a = n;
    }
}

/* First whole-duration entry of at least the window's priority, else the
 * first entry. */
static resmgr_ocs_sch_entry *win_lead(const resmgr_ocs_window *w, bool whole_only)
{
    // Whole-duration requests lead because they lose everything when cut, while others can be
    // shortened.
    for (resmgr_ocs_sch_entry *e = w->head; e != nullptr; e = e->next)
        if ((e->chreq->flags & RESMGR_CHREQ_F_WHOLE_DUR) && e->chreq->priority >= w->priority)
            return e;
    return whole_only ? nullptr : w->head;
}

/* Request order: true when x goes before y. */
static bool ocs_req_first(const resmgr_ocs *ocs, const resmgr_ocs_sch_entry *x, const resmgr_ocs_sch_entry *y)
{
    const resmgr_chreq *rx = x->chreq;
    const resmgr_chreq *ry = y->chreq;
    // No conflict: x can finish and the MAC can move before y starts, so x goes first whatever the
    // priorities.
    if (t_lt(x->start + rx->duration_us + ocs_latency(ocs, rx->alloc, ry->alloc), y->start))
        return true;
    if (t_lt(y->start + ry->duration_us + ocs_latency(ocs, ry->alloc, rx->alloc), x->start))
        return false;
    if (rx->priority != ry->priority)
        return rx->priority > ry->priority;
    const bool dx = (rx->flags & RESMGR_CHREQ_F_DTIM_ALIGNED) != 0;
    const bool dy = (ry->flags & RESMGR_CHREQ_F_DTIM_ALIGNED) != 0;
    // Both lie on their DTIM: x goes first unless it is flagged as having had a DTIM served.
    if (dx && dy)
        return !(rx->flags & RESMGR_CHREQ_F_DTIM_EXPIRED);
    if (dx != dy)
        return dx;
    // The margin left before too many misses; the smaller one goes first. Tolerance 3 with 2
    // misses leaves 1 and beats tolerance 2 with none. Signed, because misses may exceed the
    // tolerance; equal margins favour x.
    const int mx = (int)rx->miss_tolerance - (int)rx->consec_miss;
    const int my = (int)ry->miss_tolerance - (int)ry->consec_miss;
    return mx <= my;
}

/* Whether window x may go before window y; *end is where x must end. */
static bool ocs_go_first(const resmgr_ocs *ocs, const resmgr_ocs_chan_alloc *x, const resmgr_ocs_chan_alloc *y,
                         uint32_t *end)
{
    const resmgr_ocs_window *wx = x->win;
    const uint32_t now = ocs->now;
    const uint32_t lxy = ocs_latency(ocs, x, y);
    const uint32_t mcd = ocs->min_cat_dur;
    // Begins with x's full length and cuts it at the first request of y that x does not outrank.
    uint32_t e_end = wx->end;
    bool cut = false;
    for (const resmgr_ocs_sch_entry *ye = y->win->head; ye != nullptr; ye = ye->next) {
        // y's entries are sorted by start, so once one begins after x has ended and the MAC has
        // moved, the later ones do too.
        if (!t_lt(ye->start, e_end + lxy))
            break;
        /* X keeps the time when it holds a request that outranks this one
         * over the overlap. */
        bool outranks = false;
        for (const resmgr_ocs_sch_entry *xe = wx->head; xe != nullptr; xe = xe->next) {
            if (!t_lt(xe->start, ye->end) || !t_lt(ye->start, xe->end))
                continue;
            const uint8_t px = xe->chreq->priority;
            const uint8_t py = ye->chreq->priority;
            if (px > py || (px == py && (xe->chreq->flags & RESMGR_CHREQ_F_WHOLE_DUR)))
                outranks = true;
        }
        if (outranks)
            continue;
        // x must stop early enough for the move: if y's request starts at 40000 and the switch
        // takes 3000, x ends at 37000.
        e_end = ye->start - lxy;
        cut = true;
        break;
    }
    if (cut) {
        bool some = false;
        for (const resmgr_ocs_sch_entry *xe = wx->head; xe != nullptr; xe = xe->next) {
            const bool whole = (xe->chreq->flags & RESMGR_CHREQ_F_WHOLE_DUR) != 0;
            // After the cut x must still be worth serving: a whole-duration request counts only if
            // it finishes in time, any other if it at least starts.
            if (t_lt(xe->start, e_end) && (!whole || t_le(xe->end, e_end)))
                some = true;
        }
        if (!some || !t_lt(wx->start, e_end))
            return false;
        // When the MAC is elsewhere, the time left must be longer than the move to x, or nothing
        // could be served after arriving.
        if (!alloc_on_cur_chan(ocs, x) && tdiff(e_end, now) <= (int32_t)ocs_latency(ocs, ocs->cur_alloc, x))
            return false;
    }
    *end = e_end;
    // Staying on the current channel costs no switch, so even a short remainder is worth using and
    // the minimum duration does not apply.
    if (x == ocs->cur_alloc && !alloc_needs_switch(ocs, x))
        return true;
    const uint32_t len = e_end - wx->start;
    if (len < mcd)
        return false;
    // With a start ahead the move happens before the window opens, and on the current channel
    // there is none, so the bare minimum is enough.
    if (t_lt(now, wx->start) || alloc_on_cur_chan(ocs, x))
        return true;
    // The window is already open and the move eats into it: with a minimum of 10240 and a switch
    // of 3000, at least 13240 is needed.
    return len >= mcd + ocs_latency(ocs, ocs->cur_alloc, x);
}

static uint32_t alloc_budget(const resmgr_ocs *ocs, const resmgr_ocs_chan_alloc *a)
{
    // On its channel the allocation is being served, so its whole latency allowance is available.
    if (alloc_on_cur_chan(ocs, a))
        return a->latency;
    const uint32_t since = (uint32_t)(ocs->now - a->win->time_word);
    if (tdiff(ocs->now, a->win->time_word) < 0)
        return a->latency;
    // The time the allocation can still wait: with latency 100000 and 70000 since its last window
    // ended, 30000 remain, and after 120000 nothing does.
    return since >= a->latency ? 0u : a->latency - since;
}

static uint32_t alloc_slice(const resmgr_ocs_chan_alloc *a)
{
    // Without a quota, as for a channel that is not home, the window's own length is the fair
    // share.
    return a->quota != 0 ? a->quota : a->win->end - a->win->start;
}

/* Equal starts and priorities: the two windows share the time. */
static resmgr_ocs_chan_alloc *ocs_share(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a, resmgr_ocs_chan_alloc *b)
{
    const uint32_t mcd = ocs->min_cat_dur;
    resmgr_ocs_sch_entry *wa = win_lead(a->win, true);
    resmgr_ocs_sch_entry *wb = win_lead(b->win, true);
    if (wa == nullptr && wb == nullptr) {
        // No request insists on its whole duration, so the allocation closer to its latency limit
        // goes first; equal budgets choose b.
        resmgr_ocs_chan_alloc *f = alloc_budget(ocs, a) < alloc_budget(ocs, b) ? a : b;
        // Limited by both budget and share, but neither counts below the minimum. With a minimum
        // of 10240, budget 30000 and quota 50000 give 30000, and budget 0 gives 10240.
        const uint32_t slice = u_min(u_max(alloc_budget(ocs, f), mcd), u_max(alloc_slice(f), mcd));
        f->win->end = t_min(f->win->end, f->win->start + slice);
        return f;
    }
    if (wa == nullptr)
        wa = a->win->head;
    if (wb == nullptr)
        wb = b->win->head;
    const bool a_first = ocs_req_first(ocs, wa, wb);
    resmgr_ocs_chan_alloc *win = a_first ? a : b;
    resmgr_ocs_chan_alloc *los = a_first ? b : a;
    resmgr_ocs_sch_entry *wr = a_first ? wa : wb;
    // Time before the winner's leading request, less a switch in each direction, in case the loser
    // can use it first. Signed and wide, because the result is negative when that request starts
    // right away.
    int64_t room = (int64_t)tdiff(wr->start, los->win->start) - ocs_latency(ocs, los, win) - ocs_latency(ocs, win, los);
    if (!alloc_on_cur_chan(ocs, los))
        room -= OCS_SLICE_GUARD_US;
    if (room > (int64_t)mcd) {
        // With the leading request 60000 after the start, 3000 per switch and the MAC elsewhere,
        // room is 60000 - 6000 - 1024 = 52976. The loser gets that or less, as its budget and
        // share allow.
        const uint32_t slice = u_min(u_min((uint32_t)room, u_max(alloc_budget(ocs, los), mcd)),
                                     u_max(alloc_slice(los), mcd));
        const uint32_t end = los->win->start + slice;
        bool fits = true;
        // The slice must not cut a whole-duration request in two; if it would, the loser gets
        // nothing now.
        for (resmgr_ocs_sch_entry *e = los->win->head; e != nullptr; e = e->next)
            if ((e->chreq->flags & RESMGR_CHREQ_F_WHOLE_DUR) && t_lt(e->start, end) && t_lt(end, e->end))
                fits = false;
        if (fits) {
            los->win->end = t_min(los->win->end, end);
            return los;
        }
    }
    // The winner's window must reach the end of the request that won it.
    win->win->end = t_max(win->win->end, wr->end);
    return win;
}

/* Pairwise choice between the window chosen so far (a) and the next (b). */
static resmgr_ocs_chan_alloc *ocs_pick(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *a, resmgr_ocs_chan_alloc *b)
{
    resmgr_ocs_window *wa = a->win;
    resmgr_ocs_window *wb = b->win;
    // Windows that do not collide, switch time included, are served in order of time without
    // regard to priority.
    if (t_le(wa->end + ocs_latency(ocs, a, b), wb->start))
        return a;
    if (t_le(wb->end + ocs_latency(ocs, b, a), wa->start))
        return b;
    resmgr_ocs_chan_alloc *x;
    resmgr_ocs_chan_alloc *y;
    // x is the natural first: the earlier start, or the higher priority on equal starts. Full
    // equality leads to sharing.
    if (wa->start != wb->start) {
        x = t_lt(wa->start, wb->start) ? a : b;
    } else if (wa->priority != wb->priority) {
        x = wa->priority > wb->priority ? a : b;
    } else {
        return ocs_share(ocs, a, b);
    }
    y = x == a ? b : a;
    uint32_t end;
    // end is used only when the answer is true; the function can return false without having set
    // it.
    if (ocs_go_first(ocs, x, y, &end)) {
        x->win->end = end;
        return x;
    }
    if (ocs_go_first(ocs, y, x, &end)) {
        y->win->end = end;
        return y;
    }
    // Neither order leaves a usable window, so the natural first is kept uncut.
    return x;
}

/* Recompute: returns true with *defer set when the winner lies beyond the
 * commit horizon. */
static bool ocs_recompute(resmgr_ocs *ocs, uint32_t *defer)
{
    const uint32_t now = ocs->now;
    OCS_LOG("RESMGR_OCS_RECOMPUTE_SCHEDULE: ocs_ins = %d", ocs->mac_id);
    ocs_notify(ocs, RESMGR_EVT_SCHED_RECOMPUTED);
    // Returns before anything is flushed, so the allocations keep their windows while paused; the
    // acknowledgement follows at the end of the run.
    if (ocs_paused(ocs)) {
        OCS_LOG("RESMGR_OCS %d has been paused", ocs->mac_id);
        ocs->flags |= RESMGR_OCS_F_PAUSE_ACK;
        return false;
    }
    // All windows are emptied before any is built: an any-channel entry may sit in another
    // allocation's window, and building reuses its links.
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
        ocs_flush_window(ocs, a);
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
        ocs_build_window(ocs, a);
    ocs_sort_allocs(ocs);

    resmgr_ocs_chan_alloc *best = nullptr;
    resmgr_ocs_chan_alloc *any = nullptr;
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next) {
        if (!(a->marks & RESMGR_OCS_ALLOC_M_WINDOW))
            continue;
        if (alloc_is_any(a)) {
            // Set aside, because any-channel work can often ride along with the winner and need
            // not compete for time.
            any = a;
            continue;
        }
        best = best == nullptr ? a : ocs_pick(ocs, best, a);
    }
    if (any != nullptr) {
        const uint16_t sec = best != nullptr ? alloc_sec_mhz(best) : 0;
        if (best == nullptr) {
            // Folding needs both channels of the winner at 3000 MHz or above, or no secondary. A
            // winner at 2412 MHz has to compete with the any-channel window instead.
            best = any;
        } else if (alloc_mhz(best) >= 3000 && (sec == 0 || sec >= 3000)) {
            /* The MAC stays on the winner's channel for any-channel work. */
            resmgr_ocs_window *wa = any->win;
            for (resmgr_ocs_sch_entry *e = wa->head, *n; e != nullptr; e = n) {
                n = e->next;
                e->next = nullptr;
                e->pprev = nullptr;
                // A folded entry takes the winner's whole window, whatever duration it asked for.
                e->start = best->win->start;
                e->end = best->win->end;
                win_insert_sorted(best->win, e);
            }
            wa->head = nullptr;
            wa->tail = nullptr;
        } else {
            best = ocs_pick(ocs, best, any);
        }
    }
    if (best == nullptr) {
        ocs->cur_alloc = nullptr;
        ocs->chosen_alloc = nullptr;
        return false;
    }
    resmgr_ocs_window *w = best->win;
    // A start far ahead is not committed, since better candidates may appear first. With the
    // fallback of 102400, a window starting 150000 from now is put off until its start.
    if (t_lt(now + ocs_cfg(ocs)->commit_horizon_us, w->start)) {
        /* Nothing is committed: no window may look like one being served. */
        for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
            ocs_flush_window(ocs, a);
        ocs->cur_alloc = nullptr;
        ocs->chosen_alloc = nullptr;
        *defer = w->start;
        return true;
    }
    OCS_LOG("RESMGR_OCS_WIN_CAT_DUR  duration = %d, chan_mhz = %d", w->end - w->start, alloc_mhz(best));
    for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr; a = a->next)
        if (a != best)
            ocs_flush_window(ocs, a);
    for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
        n = e->next;
        // The window may have been cut after it was built, so its entries are now fitted to the
        // final end.
        resmgr_chreq *r = e->chreq;
        /* A zero-length occurrence at the window's end still fits. */
        if (t_lt(e->start, w->end) || (e->start == e->end && e->start == w->end)) {
            if (t_le(e->end, w->end)) {
                r->state = RESMGR_CHREQ_STATE_SCHEDULED;
                continue;
            }
            // With the end cut to 37000, a flexible entry from 20000 to 50000 is shortened to end
            // at 37000. A whole-duration one drops out below and waits for another window.
            if (!(r->flags & RESMGR_CHREQ_F_WHOLE_DUR)) {
                e->end = w->end;
                r->state = RESMGR_CHREQ_STATE_SCHEDULED;
                continue;
            }
        }
        win_unlink(w, e);
        r->state = RESMGR_CHREQ_STATE_PENDING;
    }
    // The planned moment of leaving the channel; alloc_budget measures the time without service
    // from it.
    w->time_word = w->end;
    ocs->cur_alloc = best;
    ocs->chosen_alloc = best;
    return false;
}

/* Puts the OCS's switch request in front of the current window. */
static void ocs_schedule_switch(resmgr_ocs *ocs, resmgr_ocs_chan_alloc *from)
{
    // Expects a current allocation with a committed window; the run checks both before calling.
    resmgr_ocs_chan_alloc *a = ocs->cur_alloc;
    resmgr_ocs_window *w = a->win;
    if (alloc_is_any(a)) {
        memset(&ocs->next_chan, 0, sizeof(ocs->next_chan));
        ocs->next_chan.chan_mhz = RESMGR_CHAN_ANY;
        ocs->next_sec_chan_mhz = 0;
        ocs->next_sec_freq2 = 0;
    } else {
        // The target is read from the virtual channel when there is one, because the allocation's
        // copy can be out of date when the virtual channel is moving.
        if (a->vc != nullptr) {
            ocs->next_chan.chan_mhz = a->vc->chan.chan_mhz;
            ocs->next_chan.band_center_freq2 = a->vc->chan.band_center_freq2;
            ocs->next_chan.flags = (a->vc->flags & VC_F_DFS) ? RESMGR_CHAN_F_DFS : 0u;
        } else {
            ocs->next_chan = a->chan;
        }
        ocs->next_sec_chan_mhz = alloc_sec_mhz(a);
        ocs->next_sec_freq2 = a->sec_vc != nullptr ? a->sec_vc->chan.band_center_freq2 : a->sec_band_center_freq2;
    }
    const uint32_t sw = ocs_latency(ocs, from, a);
    resmgr_chreq *sr = &ocs->switch_req;
    resmgr_ocs_sch_entry *se = sr->entry;
    win_unlink(w, se);
    // The move should end when the window opens, but cannot begin in the past. With now 100000 and
    // 3000 to switch, a window at 104000 gives 101000 to 104000, and one at 100000 gives 100000 to
    // 103000.
    se->start = t_max(ocs->now, w->start - sw);
    se->end = se->start + sw;
    sr->state = RESMGR_CHREQ_STATE_SCHEDULED;
    sr->flags &= (uint16_t)~RESMGR_CHREQ_F_CB_DONE;
    sr->duration_us = sw;
    *sr->chan = ocs->next_chan;
    for (resmgr_ocs_sch_entry *e = w->head; e != nullptr; e = e->next) {
        // Fixed starts stay where they are. Flexible entries that would begin during the move are
        // pushed behind it.
        resmgr_chreq *r = e->chreq;
        if ((r->flags & RESMGR_CHREQ_F_FIXED_START) || !t_lt(e->start, se->end))
            continue;
        e->start = se->end;
        const uint32_t end = e->start + r->duration_us;
        // Keeps the full duration if it fits in the window. Otherwise the entry runs to the
        // window's end or its own old end, and its end does not fall before its start.
        e->end = t_le(end, w->end) ? end : t_max(e->end, t_max(w->end, e->start));
    }
    win_sort(w);
    // Put at the very front after sorting, so that it precedes even a fixed entry with an earlier
    // start.
    win_insert_at(w, &w->head, se);
    if (t_lt(w->end, se->end))
        w->end = se->end;
    ocs->switch_time = sw;
    // From here until the switch is reported, no other request is granted and no recompute takes
    // place.
    ocs->flags |= RESMGR_OCS_F_CHAN_CHANGE;
}

/* ---- next timeout ------------------------------------------------------------------- */

static void ocs_program_timeout(resmgr_ocs *ocs)
{
    const uint32_t now = ocs->now;
    bool have = false;
    uint32_t next = 0;
    // Keeps the earliest time offered. Callers pass only times that are not before now, so the
    // delay computed below cannot turn into a huge unsigned value.
    auto consider = [&](uint32_t t) {
        next = have ? t_min(next, t) : t;
        have = true;
    };
    resmgr_ocs_chan_alloc *cur = ocs->cur_alloc;
    const bool change = (ocs->flags & RESMGR_OCS_F_CHAN_CHANGE) != 0;
    if (cur != nullptr) {
        for (resmgr_ocs_sch_entry *e = cur->win->head; e != nullptr; e = e->next) {
            resmgr_chreq *r = e->chreq;
            /* While the MAC moves only the switch request counts: the
             * channel manager's answer restarts the runs. */
            if (change && r != &ocs->switch_req)
                continue;
            // Without a callback there is nobody to tell about a start or an end, so such a
            // request does not wake the scheduler by itself.
            if (r->cb == nullptr)
                continue;
            if (r->state == RESMGR_CHREQ_STATE_SCHEDULED)
                consider(t_max(e->start, now));
            else if (r->state == RESMGR_CHREQ_STATE_GRANTED && t_lt(now, e->end))
                consider(e->end);
        }
        if (!change && cur->win->head != nullptr) {
            // The window's end matters only when something waits for it: a requested recompute or
            // a pending request that could use the time.
            bool other = (ocs->flags & RESMGR_OCS_F_RECOMPUTE) != 0;
            for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr && !other; a = a->next)
                for (uint32_t p = 0; p < RESMGR_OCS_PRIO_LEVELS && !other; p++)
                    for (resmgr_chreq *r = a->prio[p].head; r != nullptr; r = r->next)
                        if (r->state == RESMGR_CHREQ_STATE_PENDING && (a != cur || r->cb != nullptr)) {
                            other = true;
                            break;
                        }
            if (other)
                consider(t_max(cur->win->end, now));
        }
    }
    // Zero means that no recompute was put off; the run sets this time when the winner lies beyond
    // the commit horizon.
    if (!change && (ocs->flags & RESMGR_OCS_F_RECOMPUTE) && ocs->defer_recompute_time != 0)
        consider(t_max(ocs->defer_recompute_time, now));

    /* Requests waiting without any window to wait behind would never be
     * looked at again: come back after a minimum catch-up duration. */
    if (!have && !change) {
        bool waiting = false;
        for (resmgr_ocs_chan_alloc *a = ocs->alloc_head; a != nullptr && !waiting; a = a->next)
            for (uint32_t p = 0; p < RESMGR_OCS_PRIO_LEVELS && !waiting; p++)
                for (resmgr_chreq *r = a->prio[p].head; r != nullptr; r = r->next)
                    if (r->state == RESMGR_CHREQ_STATE_PENDING) {
                        waiting = true;
                        break;
                    }
        if (waiting) {
            ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
            // Spaced by the minimum duration and not immediate, so that requests which cannot be
            // placed do not make the scheduler spin.
            consider(now + ocs->min_cat_dur);
        }
    }
    if (ocs->timer_blk != nullptr)
        cmnos_timer_disarm_on(ocs->timer_blk, &ocs->tsf_timer);
    if (have) {
        OCS_LOG("RESMGR_OCS_TSF_TIMEOUT_US next_tsftime = %x", next);
        OCS_LOG("RESMGR_OCS_NEXT_TSFTIME  next_tsf_time = 0x%x", next);
        ocs->next_event = next;
        ocs->flags &= (uint16_t)~RESMGR_OCS_F_IDLE;
        ocs_timer_arm(ocs, &ocs->tsf_timer, next - now);
    } else {
        /* Waiting for the channel manager is not idleness: the window
         * stays as it is for the switched handler. */
        if (!change)
            ocs->flags |= RESMGR_OCS_F_IDLE;
        // Nothing has a definite time, so the timer is set to the fixed fallback timeout.
        ocs_timer_arm(ocs, &ocs->tsf_timer, RESMGR_OCS_TSF_TIMEOUT_US);
    }
    const bool single = ocs->rm != nullptr && ocs->rm->dev != nullptr && resmgr_single_sched(ocs->rm);
    // A single real channel is not busy by itself unless a real-channel request has a callback or
    // the device runs a single scheduler.
    const bool busy = ocs->real_alloc_count >= 2 || ocs->cb_count > 0 || (single && ocs->real_alloc_count >= 1);
    if (busy && have && next != now) {
        OCS_LOG("RESMGR_OCS_NEXT_SCH_INTERVAL = %d", next - now);
        ocs->pm_vote = 0;
    } else if (busy && have) {
        // The vote is 3 only while busy with something due at this very moment; in the other cases
        // it is 0.
        ocs->pm_vote = 3;
    } else {
        ocs->pm_vote = 0;
    }
}

/* ---- the run ------------------------------------------------------------------------ */

static void ocs_ack_pause(resmgr_ocs *ocs)
{
    // The mask keeps the shift inside the 8-bit field. Clearing the bit tells whoever asked for
    // the pause that this MAC now holds still.
    if (ocs->ocm != nullptr)
        ocs->ocm->pause_req_bits &= (uint8_t)~(1u << (ocs->mac_id & 7u));
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_PAUSE_ACK;
}

static void ocs_run_tail(resmgr_ocs *ocs, uint32_t entry_time)
{
    // Last look at the schedule: every pass that can add, remove or move entries has to be over
    // before the next timeout is chosen.
    ocs_program_timeout(ocs);
    if (ocs->flags & RESMGR_OCS_F_PAUSE_ACK)
        ocs_ack_pause(ocs);
    OCS_LOG("OCS_INVOKED: ins=%d last_sch=0x%x entry=0x%x exit=0x%x next_sch=%d", ocs->mac_id, ocs->next_event,
            entry_time, resmgr_ocs_time(), (ocs->flags & RESMGR_OCS_F_IDLE) ? 0u : ocs->next_event - ocs->now);
    if (ocs->switch_call) {
        // Cleared before the call because the answer can arrive inside it, and because
        // ocs_complete_walk reads a cleared flag together with SWITCH_REQ as a question already
        // put.
        ocs->switch_call = 0;
        if (ocs->cm != nullptr)
            chan_mgr_switch_req(ocs->cm, ocs, &ocs->next_chan, ocs->next_sec_chan_mhz, ocs->next_sec_freq2,
                                ocs->switch_time);
    }
}

void resmgr_ocs_run(resmgr_ocs *ocs)
{
    if (ocs == nullptr)
        return;
    const uint32_t entry_time = resmgr_ocs_time();
    ocs->now = entry_time;
    resmgr_ocs_window *w = ocs->cur_alloc != nullptr ? ocs->cur_alloc->win : nullptr;
    const bool change = (ocs->flags & RESMGR_OCS_F_CHAN_CHANGE) != 0;
    const bool empty = w == nullptr || w->head == nullptr;
    // A run with nothing to do changes no state and arms no timer; the next kick brings the
    // scheduler back.
    if (!change && empty && !(ocs->flags & RESMGR_OCS_F_RECOMPUTE)) {
        /* Nothing scheduled: a pause asked for now holds at once. */
        if (ocs_paused(ocs))
            ocs_ack_pause(ocs);
        OCS_LOG("OCS_INVOKED: ins=%d last_sch=0x%x entry=0x%x exit=0x%x next_sch=%d", ocs->mac_id, ocs->next_event,
                entry_time, resmgr_ocs_time(), 0);
        return;
    }
    bool finished = true;
    // Grants come before completions, so a request whose start and end have both passed is still
    // granted and then completed in the same run.
    if (w != nullptr && !(!change && empty)) {
        ocs_grant_walk(ocs, w);
        finished = ocs_complete_walk(ocs, w);
    }
    if (ocs->flags & RESMGR_OCS_F_CHAN_CHANGE)
        finished = false;
    if (!finished) {
        // Without the flag nothing has changed since the window was built, so there is nothing new
        // to fit in.
        if (ocs->flags & RESMGR_OCS_F_RECOMPUTE)
            ocs_insert_eligible(ocs);
        // The order matters: expiry callbacks may delete requests, the purge then frees them, and
        // allocations emptied by that are freed last.
        ocs_stop_expiry_pass(ocs);
        ocs_purge_pass(ocs);
        ocs_empty_alloc_pass(ocs);
        ocs_run_tail(ocs, entry_time);
        return;
    }
    // The window is over and a new one will be chosen, so an earlier postponement no longer
    // applies.
    ocs->defer_recompute_time = 0;
    ocs_stop_expiry_pass(ocs);
    ocs_purge_pass(ocs);
    ocs_empty_alloc_pass(ocs);
    /* Cleared after the passes: what they re-armed joins this recompute. */
    ocs->flags &= (uint16_t)~RESMGR_OCS_F_RECOMPUTE;
    // After the passes, since freeing the any-channel allocation also asks for new quotas, and
    // before the recompute, which uses them to share time.
    if (ocs->flags & RESMGR_OCS_F_RECALC_QUOTA)
        ocs_recalc_quotas(ocs);
    resmgr_ocs_chan_alloc *from = ocs_alloc_of_cur(ocs);
    uint32_t defer = 0;
    if (ocs_recompute(ocs, &defer)) {
        OCS_LOG("RESMGR_OCS_TSF_TIMEOUT_US defer_sch_time = %x", defer);
        ocs->defer_recompute_time = defer;
        // Nothing was committed. With the flag set again, the timer at the postponed time leads
        // straight back to a recompute.
        ocs->flags |= RESMGR_OCS_F_RECOMPUTE;
    } else if (!ocs_paused(ocs) && ocs->cur_alloc != nullptr && alloc_needs_switch(ocs, ocs->cur_alloc)) {
        ocs_schedule_switch(ocs, from);
    }
    ocs_run_tail(ocs, entry_time);
}

/* ---- channel switch ----------------------------------------------------------------- */

static void ocs_switch_req_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    (void)chreq;
    auto *ocs = static_cast<resmgr_ocs *>(arg);
    // The completion of the switch request carries no news: the outcome comes from the channel
    // manager.
    if (event != RESMGR_CHREQ_EV_GRANT)
        return;
    OCS_LOG("RESMGR_OCS_CH_SWITCH_REQ");
    ocs->flags |= RESMGR_OCS_F_SWITCH_REQ;
    // Only noted here, inside the walk over the window; ocs_run_tail makes the call.
    ocs->switch_call = 1;
}

static void ocs_switch_done(resmgr_ocs *ocs, int32_t status)
{
    // May be called outside a run, where ocs->now is old.
    ocs->now = resmgr_ocs_time();
    resmgr_ocs_window *w = ocs->cur_alloc != nullptr ? ocs->cur_alloc->win : nullptr;
    resmgr_chreq *sr = &ocs->switch_req;
    if (status == 0) {
        // prev_chan keeps the last real channel, so a stay on any-channel does not erase it;
        // ocs_alloc_of_cur falls back on it.
        if (ocs->cur_chan.chan_mhz != RESMGR_CHAN_ANY) {
            ocs->prev_chan = ocs->cur_chan;
            ocs->prev_sec_chan_mhz = ocs->cur_sec_chan_mhz;
            ocs->prev_sec_freq2 = ocs->cur_sec_freq2;
        }
        ocs->cur_chan = ocs->next_chan;
        ocs->cur_sec_chan_mhz = ocs->next_sec_chan_mhz;
        ocs->cur_sec_freq2 = ocs->next_sec_freq2;
        if (w != nullptr) {
            const bool any = alloc_is_any(ocs->cur_alloc);
            for (resmgr_ocs_sch_entry *e = w->head; e != nullptr; e = e->next) {
                if (e->chreq == sr || (e->chreq->flags & RESMGR_CHREQ_F_FIXED_START) || !t_lt(ocs->now, e->start))
                    continue;
                const uint32_t ahead = e->start - ocs->now;
                // The MAC arrived early, so flexible entries begin now. With now 102000, an entry
                // from 104000 to 124000 keeps its end and gains 2000 on a real channel, while on
                // any-channel it keeps its length and ends at 122000.
                e->start = ocs->now;
                if (any)
                    e->end -= ahead;
            }
            win_sort(w);
        }
        // The next completion walk takes the finished switch entry out of the window.
        if (sr->state == RESMGR_CHREQ_STATE_SCHEDULED || sr->state == RESMGR_CHREQ_STATE_GRANTED)
            sr->state = RESMGR_CHREQ_STATE_DONE;
    } else {
        if (w != nullptr) {
            // The switch failed, so everything in the window ends unserved. Periodic requests are
            // re-armed with the miss counted, and each request with a callback that has not
            // reported yet is told.
            for (resmgr_ocs_sch_entry *e = w->head, *n; e != nullptr; e = n) {
                n = e->next;
                resmgr_chreq *r = e->chreq;
                win_unlink(w, e);
                if (r == sr)
                    continue;
                // A stopped request keeps its state, so that it is reported as STOPPED and is not
                // re-armed.
                if (r->state != RESMGR_CHREQ_STATE_STOP)
                    r->state = RESMGR_CHREQ_STATE_DONE;
                chreq_complete(ocs, r, false);
                // The callback may have changed the window, so the walk starts over; each pass has
                // removed one entry, so it comes to an end.
                n = w->head;
            }
        }
        win_unlink(w, sr->entry);
        sr->state = RESMGR_CHREQ_STATE_DONE;
        // REFRESH_CUR lets the next run free the current allocation if it is empty, which is
        // otherwise not allowed.
        ocs->flags |= RESMGR_OCS_F_RECOMPUTE | RESMGR_OCS_F_REFRESH_CUR;
    }
    ocs->flags &= (uint16_t)~(RESMGR_OCS_F_CHAN_CHANGE | RESMGR_OCS_F_SWITCH_REQ);
    // Only a kick, because this can be reached from within a run's completion walk, where a nested
    // run would change the window under it.
    resmgr_ocs_kick(ocs);
}

void resmgr_ocs_chan_switched(void *arg, uint32_t mac_id, int32_t status)
{
    (void)mac_id;
    auto *ocs = static_cast<resmgr_ocs *>(arg);
    if (ocs == nullptr)
        return;
    // A status of 0 is success; any other value takes the failure path, as an abort or a refused
    // switch would.
    OCS_LOG("RESMGR_OCS_CHANNEL_SWITCHED  status = %d", status);
    ocs_switch_done(ocs, status);
}

/* ---- creation and lookups ----------------------------------------------------------- */

resmgr_ocs *resmgr_ocs_create(resmgr *rm, resmgr_ocm *ocm, resmgr_ocs_pools *pools, wal_pdev *pdev, uint8_t mac_id)
{
    A_ASSERT(pools != nullptr);
    auto *ocs = static_cast<resmgr_ocs *>(cmnos_allocram_soc_arena(sizeof(resmgr_ocs)));
    memset(ocs, 0, sizeof(*ocs));
    ocs->rm = rm;
    ocs->ocm = ocm;
    ocs->pools = pools;
    ocs->pdev = pdev;
    ocs->mac_id = mac_id;
    // The MAC starts on no real channel, so the first real window always brings a switch.
    ocs->cur_chan.chan_mhz = RESMGR_CHAN_ANY;
    ocs->prev_chan.chan_mhz = RESMGR_CHAN_ANY;
    ocs->next_chan.chan_mhz = RESMGR_CHAN_ANY;
    ocs->tracking_interval = RESMGR_OCS_TRACKING_INTERVAL_US;
    ocs->min_cat_dur = RESMGR_OCS_MIN_CAT_DUR_US;
    ocs->num_prio = RESMGR_OCS_PRIO_LEVELS;
    ocs->chan_switch_us = RESMGR_OCS_DEF_CHAN_SWITCH_US;
    ocs->flags = RESMGR_OCS_F_IDLE;

    // The switch request is built from records inside the instance, so a move does not depend on
    // free pool records, and none of these may be given back to a pool.
    resmgr_chreq *sr = &ocs->switch_req;
    sr->chan = &ocs->switch_chan;
    sr->chan->chan_mhz = RESMGR_CHAN_ANY;
    sr->entry = &ocs->switch_entry;
    sr->entry->chreq = sr;
    sr->params = &ocs->switch_params;
    sr->params->value = RESMGR_OCS_SWITCH_REQUESTOR;
    // The highest level, so no ordinary request outranks it.
    sr->priority = (uint8_t)(RESMGR_OCS_PRIO_LEVELS - 1u);
    sr->cb = ocs_switch_req_cb;
    sr->cb_arg = ocs;
    sr->ocs = ocs;
    sr->state = RESMGR_CHREQ_STATE_CREATED;

    // The timer argument is 32 bits wide, so the instance must lie at an address that fits in 32
    // bits.
    plat_timer_init(&ocs->tsf_timer, ocs_tsf_timer_fn, (uint32_t)(uintptr_t)ocs);
    plat_timer_init(&ocs->defer_timer, ocs_defer_timer_fn, (uint32_t)(uintptr_t)ocs);
    // The timers belong to the thread that creates the instance, which therefore has to be the one
    // the scheduler runs on. If it has no timers, timer_blk stays null and kicks bring no run.
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (cmnos_thread_has_timers(blk))
        ocs->timer_blk = blk;
    // Created last, so that the channel manager receives an instance that is already fully set up.
    if (rm != nullptr && rm->dev != nullptr)
        ocs->cm = chan_mgr_create(rm->dev, ocs);
    return ocs;
}

wlan_pdev *resmgr_ocs_get_wlan_pdev(const resmgr_ocs *ocs)
{
    // The MAC number indexes the device's pdev array, so it is checked against the array's size as
    // well as the pointers on the way.
    if (ocs == nullptr || ocs->rm == nullptr || ocs->rm->dev == nullptr || ocs->mac_id >= WLAN_NUM_MACS)
        return nullptr;
    return ocs->rm->dev->pdevs[ocs->mac_id];
}

// A null instance also answers 0, which a caller cannot tell from the first MAC.
uint8_t resmgr_ocs_mac_id(const resmgr_ocs *ocs) { return ocs != nullptr ? ocs->mac_id : 0; }

// Points into the instance, so the contents change when a switch succeeds; copy them to keep a
// value.
const resmgr_chan *resmgr_ocs_get_cur_chan(const resmgr_ocs *ocs) { return ocs != nullptr ? &ocs->cur_chan : nullptr; }

// A later run may free this allocation, so the pointer should not be held across runs. It is null
// when no window has been committed.
resmgr_ocs_chan_alloc *resmgr_ocs_get_cur_alloc(const resmgr_ocs *ocs) { return ocs != nullptr ? ocs->cur_alloc : nullptr; }
