/*
 * The scan scheduler: the queue of scan requests, one active at a time.
 *
 * Requests come from the host's start command and from firmware modules
 * (wlan_scan_sch_start); each is copied into a request of the pool with its
 * own parameter block and extra-IE bytes, queued by absolute priority and
 * run through the manager's start (the ops table).  The manager reports
 * each step of the active request (wlan_scan_sch_event): the scheduler
 * fixes the event up (first start, restart after preemption, resume after
 * suspension), frees, requeues or keeps the request, calls the registered
 * requesters, sends the host event and starts the next request.  A
 * periodic timer dequeues requests that waited past their max_scan_time.
 *
 * All on "WLAN RT0".
 */
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/wlan_vdev.h"

// Moves each request between three places: the fixed pool, a list sorted by priority, and the
// single active slot. A run ends in wlan_scan_sch_event, which empties the slot, frees the request
// or puts it back into the list, and then starts the next head, so one call can work through
// several requests. Preemption, suspension and cancellation all use the same manager cancel and
// differ just in the flag set on the request beforehand. Suspension holds requests in the queue,
// whereas suppression takes them out and fails them.
#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u

/* Default period of the pending-timeout pass. */
#define WLAN_SCAN_PENDING_PERIOD_MS 1000u
/* Requestors that skip bits let run while scans are suspended. */
#define WLAN_SCAN_SKIP_REQ_A 5u
#define WLAN_SCAN_SKIP_REQ_B 46u
#define WLAN_SCAN_MAX_REQUESTOR 150u

// Set by wlan_scan_sch_init for the entry points that are not handed a scheduler, such as the
// periodic timer and the channel-switch mark.
static wlan_scan_sch *g_sch;

wlan_scan_sch *wlan_scan_sch_get_ctx(void) { return g_sch; }

void wlan_scan_sch_forget(void) { g_sch = nullptr; }

static uint32_t default_time_ms(void) { return (uint32_t)cmnos_time_ms(); }
// Time is read through this pointer, so another clock can be put in its place; the ages and
// time-outs in this module follow it.
wlan_scan_time_fn wlan_scan_time_ms = default_time_ms;

static uint32_t now_ms(void) { return wlan_scan_time_ms(); }

// The timer argument is unused and the scheduler comes from g_sch, so a tick after
// wlan_scan_sch_forget does nothing.
static void pending_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    (void)arg;
    if (g_sch != nullptr)
        wlan_scan_sch_pending_timeout(g_sch);
}

// Must run on the thread that is to own the periodic timer, because the current thread's block is
// remembered for arming it. Clearing the whole structure leaves the queue empty and every request
// free.
void wlan_scan_sch_init(wlan_scan_sch *sch, wlan_scan_mgr *mgr, const wlan_scan_sch_mgr_ops *ops)
{
    memset(sch, 0, sizeof(*sch));
    sch->mgr = mgr;
    sch->ops = ops;
    sch->pending_period_ms = WLAN_SCAN_PENDING_PERIOD_MS;
    // Absolute priorities, one column per requested level 0 to 4. The slot index is the vdev's
    // ic_opmode and the row its sub_opmode; slots left without rows yield priority 0.
    static const uint32_t rows0[1][5] = {{40, 50, 80, 110, 140}};
    static const uint32_t rows1[3][5] = {{30, 70, 100, 130, 150}, {0, 0, 0, 0, 0}, {30, 70, 100, 130, 150}};
    static const uint32_t rows2[4][5] = {
        {30, 70, 100, 130, 150}, {30, 70, 100, 130, 150}, {0, 0, 0, 0, 0}, {30, 70, 100, 130, 150}};
    static const uint32_t rows4[1][5] = {{0, 0, 100, 0, 130}};
    sch->prio[0].rows = 1;
    memcpy(sch->prio[0].row, rows0, sizeof(rows0));
    sch->prio[1].rows = 3;
    memcpy(sch->prio[1].row, rows1, sizeof(rows1));
    sch->prio[2].rows = 4;
    memcpy(sch->prio[2].row, rows2, sizeof(rows2));
    sch->prio[4].rows = 1;
    memcpy(sch->prio[4].row, rows4, sizeof(rows4));
    // Each request owns one parameter block and one IE buffer for good. These links are made once
    // here, and req_alloc carries them over whenever it clears a request.
    for (uint32_t i = 0; i < WLAN_SCAN_REQS; i++) {
        sch->reqs[i].params = &sch->params[i];
        sch->reqs[i].ie = sch->ie_pool[i];
    }
    cmnos_timer_init(&sch->pending_timer);
    cmnos_timer_setfn(&sch->pending_timer, pending_timer_fn, 0);
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    // On a thread without timers timer_ready stays 0, and pending_timer_update then does nothing.
    if (cmnos_thread_has_timers(blk)) {
        sch->timer_blk = blk;
        sch->timer_ready = 1;
    }
    g_sch = sch;
}

/* ---- helpers -------------------------------------------------------------------------- */

static bool bit_get(const uint32_t *words, uint32_t bit) { return (words[bit >> 5] >> (bit & 31)) & 1u; }

// Two sources can suppress the same id, and it stays suppressed until both have let go. The start
// path reads the combined words, so this must run after a change to either source.
static void suppress_recompute(wlan_scan_sch *sch)
{
    for (uint32_t i = 0; i < WLAN_SCAN_SUPPRESS_WORDS; i++)
        sch->suppress_req_or[i] = sch->suppress_req[0][i] | sch->suppress_req[1][i];
    sch->suppress_vdev_or = sch->suppress_vdev[0] | sch->suppress_vdev[1];
}

// Scans are suspended as long as at least one requestor's bit is set.
static bool suspended(const wlan_scan_sch *sch)
{
    for (uint32_t w : sch->suspend_req)
        if (w != 0)
            return true;
    return false;
}

/* Whether requestor may run while scans are suspended. */
static bool may_run(const wlan_scan_sch *sch, uint32_t requestor)
{
    // Bit 0 withdraws every exemption, whatever the other bits say: a mask of 2 lets requestor 5
    // run, a mask of 3 lets nobody run.
    if (sch->suspend_skip & 1u)
        return false;
    return ((sch->suspend_skip & 2u) && requestor == WLAN_SCAN_SKIP_REQ_A) ||
           ((sch->suspend_skip & 4u) && requestor == WLAN_SCAN_SKIP_REQ_B);
}

static void log_suspended(const wlan_scan_sch *sch, uint32_t requestor)
{
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_SUSPENDEDsuspend_skip_module_bitmap=0x%x, suspend_all_count=%d, requestor=%d",
             sch->suspend_skip,
             sch->suspend_all_count,
             requestor);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_SUSPEND bitmap_95_64=0x%x, bitmap_63_32=0x%x, bitmap_31_0=0x%x",
             sch->suspend_req[2],
             sch->suspend_req[1],
             sch->suspend_req[0]);
}

// Takes the first free slot and clears it except for its parameter and IE pointers. The parameter
// block keeps its old contents, which wlan_scan_sch_start overwrites in full. Returns null when
// all slots are taken.
static wlan_scan_req *req_alloc(wlan_scan_sch *sch)
{
    for (auto &r : sch->reqs)
        if (!r.in_use) {
            wlan_scan_params *p = r.params;
            uint8_t *ie = r.ie;
            memset(&r, 0, sizeof(r));
            r.params = p;
            r.ie = ie;
            r.in_use = 1;
            return &r;
        }
    return nullptr;
}

// Just opens the slot for reuse; the fields remain until the next req_alloc clears them.
static void req_free(wlan_scan_req *r) { r->in_use = 0; }

// A neighbour takes over the link, or head and tail move when the request is at an end. The
// request's own links are cleared so that it can be inserted again later.
static void queue_unlink(wlan_scan_sch *sch, wlan_scan_req *r)
{
    if (r->prev != nullptr)
        r->prev->next = r->next;
    else if (sch->head == r)
        sch->head = r->next;
    if (r->next != nullptr)
        r->next->prev = r->prev;
    else if (sch->tail == r)
        sch->tail = r->prev;
    r->next = r->prev = nullptr;
}

/* Descending absolute priority; a new request goes after those of its
 * priority, a preempted or suspended one before them. */
static void queue_insert(wlan_scan_sch *sch, wlan_scan_req *r)
{
    // The state decides the place among equals, so callers set it before inserting.
    const bool front = r->state == WLAN_SCAN_REQ_PREEMPTED || r->state == WLAN_SCAN_REQ_SUSPENDED;
    wlan_scan_req *at = sch->head;
    // With 130, 100, 100 queued, a new request of 100 goes to the end, while a preempted one of
    // 100 goes right after 130 and so runs next among its equals.
    while (at != nullptr && (at->abs_priority > r->abs_priority || (!front && at->abs_priority == r->abs_priority)))
        at = at->next;
    r->next = at;
    // When no later request was found the new one goes behind the tail, which is null for an empty
    // queue and makes it the head as well.
    r->prev = at != nullptr ? at->prev : sch->tail;
    if (r->prev != nullptr)
        r->prev->next = r;
    else
        sch->head = r;
    if (at != nullptr)
        at->prev = r;
    else
        sch->tail = r;
}

// Keeps the timer running exactly while requests wait, so it has to be called after changes to the
// queue. pending_running prevents a second arming, which would put off the tick each time a
// request arrives.
static void pending_timer_update(wlan_scan_sch *sch)
{
    if (!sch->timer_ready)
        return;
    if (sch->head != nullptr && !sch->pending_running) {
        // The period is given to the timer in microseconds: 1000 ms becomes 1,000,000. The cast
        // makes the product 64 bits wide.
        cmnos_timer_arm_on(sch->timer_blk, &sch->pending_timer, (uint64_t)sch->pending_period_ms * 1000u, 1);
        sch->pending_running = 1;
    } else if (sch->head == nullptr && sch->pending_running) {
        cmnos_timer_disarm_on(sch->timer_blk, &sch->pending_timer);
        sch->pending_running = 0;
    }
}

// Builds an event from scratch for a request, whether queued or active. Without a vdev pointer the
// id comes from the request's parameters.
static void evt_of_req(wlan_scan_event *e, const wlan_scan_req *r, uint32_t type, uint32_t reason, uint32_t freq)
{
    memset(e, 0, sizeof(*e));
    e->type = type;
    e->reason = reason;
    e->freq = freq;
    e->requestor = r->requestor;
    e->req_sub_id = r->req_sub_id;
    e->scan_id = r->scan_id;
    e->vdev_id = r->vdev != nullptr ? r->vdev->vdev_id : r->params->vdev_id;
}

// A hidden event reaches no requester. An internal failure goes just to entries registered under
// the failing requestor's id, and other events go to every entry, which must pick out its own by
// the ids inside.
static void callbacks(wlan_scan_sch *sch, const wlan_scan_event *e)
{
    if (e->reason == WLAN_SCAN_REASON_HIDDEN)
        return;
    for (uint32_t i = 0; i < sch->num_requesters; i++) {
        const wlan_scan_requester &q = sch->requesters[i];
        if (e->reason == WLAN_SCAN_REASON_INTERNAL_FAILURE && q.id != e->requestor)
            continue;
        q.cb(sch, e, q.arg);
    }
}

/* A queued request leaves the queue: dequeued event with reason, freed. */
static void dequeue_report(wlan_scan_sch *sch, wlan_scan_req *r, uint32_t reason)
{
    // Unlinked first, so that callbacks see the queue without it, and freed last, so that a start
    // made by a callback cannot take this slot while its end is still being reported. The timer is
    // left to the callers, which update it once after their whole pass.
    queue_unlink(sch, r);
    r->flags |= WLAN_SCAN_REQ_F_CANCELLED;
    wlan_scan_event e;
    evt_of_req(&e, r, WLAN_SCAN_EVT_DEQUEUED, reason, 0);
    callbacks(sch, &e);
    wlan_scan_event_send(sch, &e);
    req_free(r);
}

static uint32_t home_freq(const wlan_vdev *v)
{
    return v != nullptr && v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
}

/* ---- start ---------------------------------------------------------------------------- */

uint32_t wlan_scan_sch_abs_priority(const wlan_scan_sch *sch, const wlan_vdev *vdev, uint32_t priority)
{
    // Out-of-range modes or levels give 0, the lowest priority, rather than an error.
    if (vdev == nullptr || vdev->ic_opmode >= WLAN_SCAN_PRIO_SLOTS || priority >= WLAN_SCAN_PRIO_LEVELS)
        return 0;
    const wlan_scan_prio_slot &s = sch->prio[vdev->ic_opmode];
    if (s.rows == 0)
        return 0;
    // A sub_opmode beyond the table uses the last row: ic_opmode 2 with sub_opmode 7 reads row 3,
    // where level 4 is 150.
    const uint32_t row = vdev->sub_opmode < s.rows ? vdev->sub_opmode : s.rows - 1u;
    return s.row[row][priority];
}

/* Copies the extra IEs into the request, keeping only the elements the
 * IE bitmap and the vendor OUIs allow when the request filters them. */
static uint32_t ies_copy(wlan_scan_params *p, uint8_t *dst)
{
    // The result is not longer than ie_len, which the caller has already checked against the
    // buffer size.
    const uint8_t *src = p->ie_data;
    const uint32_t len = p->ie_len;
    if (!(p->scan_flags & WLAN_SCAN_F_FILTER_IES)) {
        memcpy(dst, src, len);
        return len;
    }
    uint32_t out = 0;
    for (uint32_t off = 0; off + 2 <= len;) {
        const uint8_t id = src[off], n = src[off + 1];
        // An element whose length runs past the input ends the copy; the complete ones before it
        // are kept.
        if (off + 2u + n > len)
            break;
        // One bit per element id: id 45 is bit 5 of byte 5.
        bool keep = (p->ie_bitmap[id >> 3] >> (id & 7)) & 1u;
        // Vendor elements ignore the bitmap. They need at least four data bytes, and these must
        // equal one of the listed values.
        if (id == 221) {
            keep = false;
            if (n >= 4) {
                // The OUI and the type byte after it are packed with the first byte lowest: 00 50
                // F2 01 becomes 0x01F25000, the form that vendor_oui entries must have.
                const uint32_t oui = (uint32_t)src[off + 2] | (uint32_t)src[off + 3] << 8 |
                                     (uint32_t)src[off + 4] << 16 | (uint32_t)src[off + 5] << 24;
                for (uint32_t i = 0; i < p->num_vendor_oui; i++)
                    keep = keep || p->vendor_oui[i] == oui;
            }
        }
        if (keep) {
            // The output position does not overtake the input position, so kept elements close up
            // over dropped ones; memmove also permits the two buffers to overlap.
            memmove(dst + out, src + off, 2u + n);
            out += 2u + n;
        }
        off += 2u + n;
    }
    return out;
}

// Called after the queue or the suspension state has changed: it either starts the head or makes
// the active request give way to it. Only the head is looked at, so a request allowed to run waits
// behind a head that is not.
static void determine_high_pri(wlan_scan_sch *sch)
{
    wlan_scan_req *h = sch->head;
    if (h != nullptr && suspended(sch) && !may_run(sch, h->requestor)) {
        log_suspended(sch, h->requestor);
        return;
    }
    wlan_scan_req *a = sch->active;
    if (a != nullptr) {
        // Preemption takes a strictly higher priority: with 100 active, a head of 100 waits and
        // one of 130 preempts. A run already ending by cancel or preemption is not cancelled
        // again.
        if (h != nullptr && h->abs_priority > a->abs_priority && a->scan_id != 0 &&
            !(a->flags & WLAN_SCAN_REQ_F_CANCELLED) && !(a->flags & WLAN_SCAN_REQ_F_PREEMPT)) {
            // Set before the cancel because the completion is turned into a preemption by this
            // flag. The waiting head is started later, from that completion event.
            a->flags |= WLAN_SCAN_REQ_F_PREEMPT;
            (void)sch->ops->cancel(sch->mgr, a->requestor, a->scan_id);
        } else {
            WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_DETERM_HIGH_PRI cur scan not completed");
        }
        return;
    }
    // With an empty queue there is simply nothing to do, so that result is not logged as an error.
    const int32_t st = wlan_scan_sch_start_next(sch);
    if (st != 0 && st != WLAN_SCAN_SCH_EMPTY)
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SCH_START_NEW_REQ_FAILED error_code=%d", st);
}

// Returns 0 once the request is queued, even if the start tried right away fails; that outcome
// arrives as events. Passing *scan_id as 0 asks for an id to be assigned, which is written back
// before any event can carry it.
int32_t wlan_scan_sch_start(wlan_scan_sch *sch, const wlan_scan_params *params, uint32_t requestor, uint32_t req_sub_id,
                            uint32_t priority, uint32_t *scan_id)
{
    uint32_t err = 0;
    wlan_vdev *v = nullptr;
    if (sch == nullptr || params == nullptr || scan_id == nullptr) {
        err = 1;
    } else {
        v = wlan_vdev_get(params->vdev_id);
        if (v == nullptr || priority >= WLAN_SCAN_PRIO_LEVELS || params->ie_len > WLAN_SCAN_IE_MAX ||
            (params->ie_len != 0 && params->ie_data == nullptr))
            err = 2;
        else if (v->vdev_state & WLAN_VDEV_STATE_FREE)
            err = 3;
    }
    // A slot is taken only after the arguments have passed, so the error path has nothing to give
    // back.
    wlan_scan_req *r = err == 0 ? req_alloc(sch) : nullptr;
    if (err == 0 && r == nullptr)
        err = 4;
    if (err != 0) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_SCH_START_FAIL err_code = %d(1:invalid scan_id or params, 2:misc, 3:vdev_invalid, "
                 "4:no_mem_new_req, 5:chunk_copy_fail, 6:param_pool_alloc_fail), scan_id=0x%x, requestor_id=0x%x, "
                 "req_sub_id=0x%x, requested_priority=%d, ie_len=%d",
                 err,
                 scan_id != nullptr ? *scan_id : 0u,
                 requestor,
                 req_sub_id,
                 priority,
                 params != nullptr ? params->ie_len : 0u);
        return WLAN_SCAN_SCH_ERR_STATUS;
    }
    // Assigned ids use the low 12 bits of the counter and therefore repeat after 4096 requests:
    // counter 0x1001 gives the same id as counter 1.
    if (*scan_id == 0) {
        *scan_id = WLAN_SCAN_ID_FW_BASE | (sch->id_counter & 0xFFFu);
        sch->id_counter++;
    }
    // From here on the request works on its own copy, and the channel filter and IE filter below
    // change that copy, not the caller's parameters.
    memcpy(r->params, params, sizeof(*params));
    wlan_scan_params *p = r->params;
    wlan_scan_params_prepare(p);
    r->created_ms = now_ms();
    r->max_scan_time = p->max_scan_time;
    r->vdev = v;
    r->requestor = requestor;
    r->req_sub_id = req_sub_id;
    r->priority = priority;
    r->abs_priority = wlan_scan_sch_abs_priority(sch, v, priority);
    r->scan_id = *scan_id;
    // A queued state places the request behind others of the same priority in queue_insert.
    r->state = WLAN_SCAN_REQ_QUEUED;
    r->mgr.pos_2g = r->mgr.pos_5g = WLAN_SCAN_POS_NONE;
    // With no channel left to scan the request ends here. It was not queued, so no event is sent
    // and the error status is the caller's sole notice.
    if (wlan_scan_filter_chan_list(sch, p) == 0) {
        req_free(r);
        return WLAN_SCAN_SCH_ERR_STATUS;
    }
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_START scan_id = 0x%x requestor_id = 0x%x req_sub_id = 0x%x requested_priority = %d "
             "absolute_priority = %d actv_time_5g = %d actv_time_2g = %d pass_time = %d",
             r->scan_id,
             requestor,
             req_sub_id,
             priority,
             r->abs_priority,
             p->dwell_time_active,
             p->dwell_time_active_2g,
             p->dwell_time_passive);
    // The IE bytes move into the request's buffer because the caller's may be gone when the scan
    // runs. The parameters are prepared again as both IE length and pointer have changed.
    if (p->ie_len != 0) {
        p->ie_len = (uint16_t)ies_copy(p, r->ie);
        p->ie_data = r->ie;
        wlan_scan_params_prepare(p);
    } else {
        p->ie_data = nullptr;
    }
    // The request must be complete at this point: the last of these calls may start it and deliver
    // events before returning.
    queue_insert(sch, r);
    pending_timer_update(sch);
    determine_high_pri(sch);
    return 0;
}

// Moves the head into the active slot and runs it. A head held back by suspension stays queued and
// gives -1, while a suppressed head is taken out and failed.
int32_t wlan_scan_sch_start_next(wlan_scan_sch *sch)
{
    if (sch->active != nullptr)
        return WLAN_SCAN_SCH_BUSY;
    wlan_scan_req *r = sch->head;
    if (r == nullptr)
        return WLAN_SCAN_SCH_EMPTY;
    if (suspended(sch) && !may_run(sch, r->requestor)) {
        log_suspended(sch, r->requestor);
        return -1;
    }
    queue_unlink(sch, r);
    // Set before anything is reported, since wlan_scan_sch_event acts on an event only when its id
    // is that of the active request.
    sch->active = r;
    pending_timer_update(sch);
    const uint32_t vdev_id = r->vdev != nullptr ? r->vdev->vdev_id : 0xFFu;
    if ((r->requestor < 160 && bit_get(sch->suppress_req_or, r->requestor)) ||
        (vdev_id < 32 && ((sch->suppress_vdev_or >> vdev_id) & 1u))) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_SCH_SUPPRESS_MATCH scan_id=0x%x, requestor=0x%x, vdev_id=0x%x, suppress_vdev_id_bitmap=0x%x "
                 "suppress_mod_bitmap[0:2] 0x%x 0x%x 0x%x",
                 r->scan_id,
                 r->requestor,
                 vdev_id,
                 sch->suppress_vdev_or,
                 sch->suppress_req_or[0],
                 sch->suppress_req_or[1],
                 sch->suppress_req_or[2]);
        // The requester still gets a start and a completion, both marked as internal failure. The
        // completion frees the request and starts the next head from within, so r must not be used
        // afterwards.
        wlan_scan_event e;
        evt_of_req(&e, r, WLAN_SCAN_EVT_STARTED, WLAN_SCAN_REASON_INTERNAL_FAILURE, home_freq(r->vdev));
        wlan_scan_sch_event(sch, &e);
        // Built anew because the fix-up may have rewritten the type and reason of the first event.
        evt_of_req(&e, r, WLAN_SCAN_EVT_COMPLETED, WLAN_SCAN_REASON_INTERNAL_FAILURE, home_freq(r->vdev));
        wlan_scan_sch_event(sch, &e);
        return 0;
    }
    const int32_t st = sch->ops->start(sch->mgr, r);
    // After a failed start the manager's cancel reports the request as completed, which empties
    // the active slot and lets the queue move on. The error is returned all the same, although
    // another request may be active by then.
    if (st != 0)
        (void)sch->ops->cancel(sch->mgr, r->requestor, r->scan_id);
    return st;
}

/* ---- events --------------------------------------------------------------------------- */

/* The fix-up of an event of the active request. */
static void event_fixup(wlan_scan_sch *sch, wlan_scan_req *r, wlan_scan_event *e)
{
    (void)sch;
    // The engine knows just start and completion; the request's flags tell which kind it is. A
    // suspended request resumes, one started before restarts, and the first start of all sets the
    // started flag that later runs are recognised by.
    if (e->type == WLAN_SCAN_EVT_STARTED) {
        if (r->flags & WLAN_SCAN_REQ_F_SUSPEND) {
            e->type = WLAN_SCAN_EVT_RESUMED;
            r->flags &= ~WLAN_SCAN_REQ_F_SUSPEND;
        } else if (r->flags & WLAN_SCAN_REQ_F_STARTED) {
            e->type = WLAN_SCAN_EVT_RESTARTED;
            r->flags &= ~WLAN_SCAN_REQ_F_PREEMPT;
            if (r->mgr.restart_silent)
                e->reason = WLAN_SCAN_REASON_HIDDEN;
        } else {
            if (e->reason != WLAN_SCAN_REASON_INTERNAL_FAILURE)
                e->reason = WLAN_SCAN_REASON_MAX;
            r->flags |= WLAN_SCAN_REQ_F_STARTED;
        }
        r->state = WLAN_SCAN_REQ_RUNNING;
    } else if (e->type == WLAN_SCAN_EVT_COMPLETED) {
        // A real cancel outranks preemption and suspension, so a request cancelled while it is
        // giving way ends for good and does not return to the queue.
        if (r->flags & WLAN_SCAN_REQ_F_CANCELLED) {
            WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_EVENT_COMPLETED really cancelled scan_id %d", r->scan_id);
        } else if (r->flags & WLAN_SCAN_REQ_F_PREEMPT) {
            e->type = WLAN_SCAN_EVT_PREEMPTED;
            e->reason = r->mgr.restart_silent ? WLAN_SCAN_REASON_HIDDEN : WLAN_SCAN_REASON_PREEMPTED;
        } else if (r->flags & WLAN_SCAN_REQ_F_SUSPEND) {
            e->type = WLAN_SCAN_EVT_SUSPENDED;
            e->reason = WLAN_SCAN_REASON_SUSPENDED;
        }
    }
}

// Handles a report in a fixed order: fix up the event, settle the request's place, tell the
// requesters and the host, free the request, start the next one. For example, a completion of a
// request of priority 100 that was marked preempted becomes a preempted event, the request goes
// back to the queue, and the head of 130 is started. Events whose id is not the active one are
// passed on without touching the queue.
void wlan_scan_sch_event(wlan_scan_sch *sch, wlan_scan_event *e)
{
    wlan_scan_req *r = sch->active;
    const bool mine = r != nullptr && r->scan_id == e->scan_id;
    bool ended = false;
    if (mine) {
        event_fixup(sch, r, e);
        e->last_word = e->last_word != 0 ? e->last_word : 0u;
        if (e->type == WLAN_SCAN_EVT_COMPLETED) {
            r->state = WLAN_SCAN_REQ_COMPLETED;
            // Emptied before the callbacks, so a callback that starts a scan finds the slot free
            // and may fill it at once.
            sch->active = nullptr;
            ended = true;
        } else if (e->type == WLAN_SCAN_EVT_PREEMPTED || e->type == WLAN_SCAN_EVT_SUSPENDED) {
            // The state goes first, because queue_insert uses it to put the request ahead of its
            // equals.
            r->state = e->type == WLAN_SCAN_EVT_PREEMPTED ? WLAN_SCAN_REQ_PREEMPTED : WLAN_SCAN_REQ_SUSPENDED;
            sch->active = nullptr;
            queue_insert(sch, r);
            ended = true;
        }
    }
    callbacks(sch, e);
    if (e->type == WLAN_SCAN_EVT_PREEMPTED && e->reason != WLAN_SCAN_REASON_HIDDEN)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_INTERN_EVT (PREEMPTED) scan_id=0x%x, preempted_by scan_id=0x%x, reason=%d",
                 e->scan_id,
                 sch->head != nullptr ? sch->head->scan_id : 0u,
                 e->reason);
    if (e->reason != WLAN_SCAN_REASON_HIDDEN)
        wlan_scan_event_send(sch, e);
    // Freed after the callbacks and the host event, so that a scan started by a callback gets a
    // different slot and r->state still belongs to this request.
    if (mine && r->state == WLAN_SCAN_REQ_COMPLETED)
        req_free(r);
    // While the channel list is being updated, the next request is left in the queue for a later
    // start, resume or event to pick up.
    if (!ended || (e->flags & WLAN_SCAN_EVT_F_CHLIST_UPDATE))
        return;
    // A callback may already have started a scan. The timer is brought up to date here because
    // wlan_scan_sch_start_next, which would otherwise do it, is not called.
    if (sch->active != nullptr || sch->head == nullptr) {
        pending_timer_update(sch);
        return;
    }
    const int32_t st = wlan_scan_sch_start_next(sch);
    if (st != 0 && st != WLAN_SCAN_SCH_EMPTY)
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SCH_NEXT_SCAN_FAILED error_code=%d", st);
}

/* ---- cancel and time-out -------------------------------------------------------------- */

static bool cancel_match(const wlan_scan_req *r, uint32_t type, uint32_t vdev_id, uint32_t scan_id)
{
    // A request without a vdev gets an id that no real vdev has.
    const uint32_t v = r->vdev != nullptr ? r->vdev->vdev_id : 0xFFFFFFFFu;
    switch (type) {
    // Only the low 24 bits of the given id are compared, so whatever the caller put into the top
    // byte is ignored.
    case WLAN_SCAN_CANCEL_SINGLE: return r->scan_id == (scan_id & 0xFFFFFFu);
    case WLAN_SCAN_CANCEL_VDEV: return v == vdev_id;
    case WLAN_SCAN_CANCEL_VDEV_HOST: return v == vdev_id && r->requestor == WLAN_SCAN_REQUESTOR_HOST;
    case WLAN_SCAN_CANCEL_ALL: return true;
    default: return false;
    }
}

// Removes matching queued requests at once, but only asks the manager to stop a matching active
// one, whose end is reported by event. The type sits in the top byte of request_type: 0x02000000
// is type 2. Finding no match is not an error; an unknown type is, and it matches nothing.
int32_t wlan_scan_sch_cancel(wlan_scan_sch *sch, uint32_t vdev_id, uint32_t requestor, uint32_t request_type,
                             uint32_t scan_id)
{
    const uint32_t type = request_type >> 24;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_CANCEL scan_id=0x%x, requestor_id=0x%x, vdev_id=%d, req_type=%d",
             scan_id,
             requestor,
             vdev_id,
             type);
    uint32_t matched = 0, already = 0;
    for (wlan_scan_req *r = sch->head; r != nullptr;) {
        // Read before the request can be unlinked, which clears its next pointer.
        wlan_scan_req *next = r->next;
        if (cancel_match(r, type, vdev_id, scan_id)) {
            matched = 1;
            dequeue_report(sch, r, WLAN_SCAN_REASON_CANCELLED);
        }
        r = next;
    }
    int32_t st = 0;
    wlan_scan_req *a = sch->active;
    if (a != nullptr && cancel_match(a, type, vdev_id, scan_id)) {
        matched = 1;
        // The first cancel is still on its way to its completion, so a repeated one is noted in
        // the log and not passed on.
        if (a->flags & WLAN_SCAN_REQ_F_CANCELLED) {
            already = 1;
        } else {
            a->flags |= WLAN_SCAN_REQ_F_CANCELLED;
            st = sch->ops->cancel(sch->mgr, requestor, a->scan_id);
        }
    }
    pending_timer_update(sch);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_CANCEL scan_id=0x%x, requestor_id=0x%x, vdev_id=%d, req_type=%d, is_already_cancelled=%d, "
             "is_match_found=%d",
             scan_id,
             requestor,
             vdev_id,
             type,
             already,
             matched);
    if (type != WLAN_SCAN_CANCEL_SINGLE && type != WLAN_SCAN_CANCEL_VDEV && type != WLAN_SCAN_CANCEL_VDEV_HOST &&
        type != WLAN_SCAN_CANCEL_ALL)
        return WLAN_SCAN_SCH_ERR_STATUS;
    return st;
}

// Covers waiting requests; the active one is not looked at. The age runs from created_ms, which is
// not renewed when a request is requeued, so time spent running before a preemption counts as
// well.
void wlan_scan_sch_pending_timeout(wlan_scan_sch *sch)
{
    const uint32_t now = now_ms();
    for (wlan_scan_req *r = sch->head; r != nullptr;) {
        wlan_scan_req *next = r->next;
        // The subtraction stays right when the clock wraps: created at 0xFFFFFF00 and checked at
        // 0x00000100, the age is 512 ms.
        if ((int32_t)(now - r->created_ms) >= (int32_t)r->max_scan_time) {
            WLAN_LOG(SCAN_LOG_MODULE,
                     SCAN_LOG_INFO,
                     "SCAN_SCH_ENGINE_STOP_DUE_TO_TIMEOUT  evt_scan_id=0x%x, evt_reason=0x%x",
                     r->scan_id,
                     WLAN_SCAN_REASON_TIMEDOUT);
            dequeue_report(sch, r, WLAN_SCAN_REASON_TIMEDOUT);
        }
        r = next;
    }
    pending_timer_update(sch);
}

/* ---- requesters, suppression, suspension ---------------------------------------------- */

void wlan_scan_sch_unregister(wlan_scan_sch *sch, uint32_t id, wlan_scan_sch_cb cb)
{
    for (uint32_t i = 0; i < sch->num_requesters; i++)
        if (sch->requesters[i].id == id && sch->requesters[i].cb == cb) {
            // The last entry fills the gap, so the table stays dense but the calling order of
            // requesters can change.
            sch->requesters[i] = sch->requesters[--sch->num_requesters];
            return;
        }
}

// A repeated registration of the same id and callback replaces the old entry, including its
// argument, so no requester is called twice for one event. A full table or a null callback gives
// 2.
int32_t wlan_scan_sch_register(wlan_scan_sch *sch, uint32_t id, wlan_scan_sch_cb cb, void *arg)
{
    wlan_scan_sch_unregister(sch, id, cb);
    if (sch->num_requesters >= WLAN_SCAN_REQUESTERS || cb == nullptr)
        return 2;
    sch->requesters[sch->num_requesters++] = {cb, arg, id};
    return 0;
}

// Class 2 addresses one requestor, class 4 one vdev and class 8 everything; other classes or ids
// out of range change nothing. The bits are tested when a request is about to start, so a scan
// already running goes on.
void wlan_scan_sch_suppress_req(wlan_scan_sch *sch, uint32_t cls, uint32_t id, uint32_t disable)
{
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_SUPPRESS_REQ req_mod_id=%d, sch_class=0x%x, id=0x%x, is_disable_scan=%d",
             id,
             cls,
             id,
             disable);
    if (cls == 2 && id < 160) {
        uint32_t &w = sch->suppress_req[0][id >> 5];
        // Requestor 46 is bit 14 of word 1.
        w = disable ? w | (1u << (id & 31)) : w & ~(1u << (id & 31));
    } else if (cls == 4 && id < 32) {
        sch->suppress_vdev[0] = disable ? sch->suppress_vdev[0] | (1u << id) : sch->suppress_vdev[0] & ~(1u << id);
    } else if (cls == 8) {
        for (uint32_t &w : sch->suppress_req[0])
            w = disable ? 0xFFFFFFFFu : 0u;
        sch->suppress_vdev[0] = disable ? 0xFFFFFFFFu : 0u;
    }
    suppress_recompute(sch);
}

// Each requestor holds at most one suspension, so repeating the call has no effect, not even with
// another mode. The mode is added to the skip mask, which may_run consults.
void wlan_scan_sch_suspend(wlan_scan_sch *sch, uint32_t requestor, uint32_t mode)
{
    if (requestor > WLAN_SCAN_MAX_REQUESTOR || bit_get(sch->suspend_req, requestor))
        return;
    // Taken before this requestor's own bit is set, or it would be false every time.
    const bool first = !suspended(sch);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_SUSPEND requestor_id=0x%x, suspend_skip_module_bitmap[curr:new]=0x%x:0x%x, "
             "suspend_all_count=%d",
             requestor,
             sch->suspend_skip,
             sch->suspend_skip | mode,
             sch->suspend_all_count);
    sch->suspend_req[requestor >> 5] |= 1u << (requestor & 31);
    // Counted so that bit 0 of the mask outlives one holder: with two suspensions of mode 1, the
    // first resume leaves a count of 1 and the bit stays.
    if (mode == 1)
        sch->suspend_all_count++;
    sch->suspend_skip |= mode;
    wlan_scan_req *a = sch->active;
    // The active scan is paused only when the scheduler goes from running to suspended, and not if
    // its requestor is exempt. The flag turns the coming completion into a suspended event and
    // sends the request back to the queue.
    if (first && a != nullptr && !may_run(sch, a->requestor) && !(a->flags & WLAN_SCAN_REQ_F_CANCELLED)) {
        a->flags |= WLAN_SCAN_REQ_F_SUSPEND;
        (void)sch->ops->cancel(sch->mgr, a->requestor, a->scan_id);
    }
}

// Undoes one requestor's suspension; without one on record the call is ignored. The mode should be
// the one given to suspend, since it selects which part of the skip mask is released.
void wlan_scan_sch_resume(wlan_scan_sch *sch, uint32_t requestor, uint32_t mode)
{
    if (requestor > WLAN_SCAN_MAX_REQUESTOR || !bit_get(sch->suspend_req, requestor))
        return;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_RESUME requestor_id=0x%x, suspend_skip_module_bitmap[cur:new]=0x%x:0x%x, suspend_all_count=%d",
             requestor,
             sch->suspend_skip,
             sch->suspend_skip & ~mode,
             sch->suspend_all_count);
    sch->suspend_req[requestor >> 5] &= ~(1u << (requestor & 31));
    if (mode == 1) {
        if (sch->suspend_all_count != 0)
            sch->suspend_all_count--;
        if (sch->suspend_all_count == 0)
            sch->suspend_skip &= ~1u;
    } else {
        sch->suspend_skip &= ~mode;
    }
    // With the last holder gone no exemption has a meaning any more, so the mask starts from zero
    // for the next suspension.
    if (!suspended(sch))
        sch->suspend_skip = 0;
    // Still suspended and without exemptions, no queued request could start, so the queue is not
    // looked at.
    if (suspended(sch) && sch->suspend_skip == 0)
        return;
    // A request that was suspended waits ahead of its equals, so it is normally the one picked up
    // here unless something of higher priority has arrived.
    determine_high_pri(sch);
}

/* ---- lookups -------------------------------------------------------------------------- */

uint32_t wlan_scan_sch_get_active_req(const wlan_scan_sch *sch, uint32_t unused)
{
    (void)unused;
    return sch != nullptr && sch->active != nullptr ? sch->active->scan_id : WLAN_SCAN_ID_NONE;
}

// Band 0 lists every channel and any other value just those at 2.4 GHz. The list is cut off at max
// entries, and the return value is the number written.
uint32_t wlan_scan_sch_get_chan_freqs(const wlan_scan_sch *sch, uint32_t band, uint16_t *out, uint32_t max)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < sch->num_chans && n < max; i++)
        if (band == 0 || wlan_scan_is_2g(sch->chans[i].mhz))
            out[n++] = sch->chans[i].mhz;
    return n;
}

uint32_t wlan_scan_sch_chan_supported(const wlan_scan_sch *sch, uint32_t freq)
{
    for (uint32_t i = 0; i < sch->num_chans; i++)
        if (sch->chans[i].mhz == freq)
            return 1;
    return 0;
}

/* ---- probe bars of channel switches ---------------------------------------------------- */

#define WLAN_SCAN_PROBE_BAR_MS (WLAN_SCAN_PROBE_BAR_US / 1000u)

// Bars probing on a passive channel for a limited time. A frequency that is unknown or not passive
// is no error and gives 0 without a mark; 3 means no scheduler and 2 no vdev or handle.
uint32_t wlan_scan_sch_csa_chan_mark(uint32_t freq, uint32_t vdev_id)
{
    wlan_scan_sch *sch = g_sch;
    uint32_t status = 0;
    const wlan_vdev *v = sch != nullptr ? wlan_vdev_get(vdev_id) : nullptr;
    wlan_scan_handle *h = v != nullptr ? wlan_scan_mgr_get_handle(sch->mgr, v->mac_id) : nullptr;
    if (sch == nullptr)
        status = 3;
    else if (h == nullptr)
        status = 2;
    if (status != 0) {
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SCH_CSA_FAILED status=0x%x", status);
        return status;
    }
    bool marked = false;
    for (uint32_t i = 0; i < sch->num_chans; i++) {
        wlan_scan_chan &c = sch->chans[i];
        if (c.mhz == freq && (c.flags & WLAN_SCAN_CHAN_PASSIVE)) {
            c.flags |= WLAN_SCAN_CHAN_PROBE_BAR;
            // Marking a barred channel again renews its time, so the bar then counts from the
            // latest mark.
            c.mark_time = now_ms();
            marked = true;
        }
    }
    // A timer already armed was set for an older mark and fires earlier than this one needs; its
    // handler then arms it again for what is left.
    if (marked && !h->mark_armed) {
        cmnos_timer_arm(&h->mark_timer, WLAN_SCAN_PROBE_BAR_US, 0);
        h->mark_armed = 1;
    }
    return 0;
}

/* Each bar ends 30 minutes after its mark: the timer clears the bars that
 * are that old and re-arms for the oldest of the rest, so no bar outlasts
 * its 30 minutes. */
void wlan_scan_sch_csa_mark_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    // The timer argument carries the address of the handle that owns the timer.
    auto *h = reinterpret_cast<wlan_scan_handle *>((uintptr_t)arg);
    // The one-shot timer has fired, so the flag is dropped before deciding whether to arm it
    // again.
    h->mark_armed = 0;
    wlan_scan_sch *sch = h->sch;
    const uint32_t now = now_ms();
    uint32_t oldest = 0;
    bool left = false;
    for (uint32_t i = 0; i < sch->num_chans; i++) {
        wlan_scan_chan &c = sch->chans[i];
        if (!(c.flags & WLAN_SCAN_CHAN_PROBE_BAR))
            continue;
        // Unsigned subtraction keeps the age right across a wrap of the millisecond clock.
        const uint32_t age = now - c.mark_time;
        if (age >= WLAN_SCAN_PROBE_BAR_MS) {
            c.flags &= (uint16_t)~WLAN_SCAN_CHAN_PROBE_BAR;
            continue;
        }
        oldest = left && oldest > age ? oldest : age;
        left = true;
    }
    if (left) {
        // The oldest remaining bar is the next to end. With bars 5 and 20 minutes old the timer is
        // set to 30 - 20 = 10 minutes, that is 600,000 ms or 600,000,000 microseconds. Every
        // remaining age is below the limit, so the difference is above zero.
        cmnos_timer_arm(&h->mark_timer, (uint64_t)(WLAN_SCAN_PROBE_BAR_MS - oldest) * 1000u, 0);
        h->mark_armed = 1;
    }
}
