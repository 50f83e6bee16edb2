/*
 * WMI event buffers and sending.
 *
 * Senders on any WLAN thread take an event buffer by class from the WMI
 * context's pools (wmi_event_alloc), fill its TLVs and call wmi_event_send.
 * On "WLAN_HIF" (thread 0) the event goes to HTC at once; every other
 * thread posts message 58 to "WLAN_HIF", after the back-pressure hook has
 * had its say.  HTC's send completion (wmi_evt_send_done) runs on
 * "WLAN_HIF": events of thread 0 are completed and freed there, all others
 * go back to their allocating thread through message 60.
 *
 * What must never fail: an event handed to this module always comes back
 * to its pool, whether it reaches the host, is dropped, refused, never sent
 * by design (id bits 24-25 == 01, firmware mode 5) or its owner thread
 * cannot be reached; and no allocation writes past its descriptor's buffer.
 *
 * Locking rule: every piece of pool state (per-class counts, the large
 * pool's count, the general budget, the descriptors' in-use bits, the
 * deferred-free list), the in-flight count and the event history are
 * changed only under the context's evt_mutex (recursive).  Callbacks are
 * called with it released.
 */
#include "hostif/wmi/wmi.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define WMI_EVT_LOG_MODULE 0u
#define WMI_EVT_LOG_INFO 3u
#define WMI_EVT_LOG_ERR 5u

#define WMI_EVT_ID_NO_HIST 0x7001u
#define WMI_EVT_FW_MODE_NO_SEND 5u
#define WMI_EVT_THREAD_HIF 0u
#define WMI_EVT_THREAD_RT0 1u

/* ---- neighbours --------------------------------------------------------------- */

static uint32_t wmi_evt_default_msg_send(uint32_t thread_id, uint32_t msg_id, uint64_t p1, uint32_t p2,
                                         uint32_t p3)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr)
        return 0;
    return cmnos_thread_msg_send(t, msg_id, 0, p1, p2, p3);
}

static const wmi_evt_ops wmi_evt_default_ops = {htc_send, wmi_evt_default_msg_send, cmnos_thread_get_current_id};
static wmi_evt_ops wmi_evt_ops_cur = wmi_evt_default_ops;

void wmi_evt_ops_set(const wmi_evt_ops *ops)
{
    wmi_evt_ops_cur = ops ? *ops : wmi_evt_default_ops;
}

static uint32_t wmi_evt_tid(void)
{
    return wmi_evt_ops_cur.thread_id();
}

/* ---- history ---------------------------------------------------------------- */

static wmi_evt_hist_rec wmi_evt_hist[WMI_EVT_HIST_RECS];
static uint32_t wmi_evt_hist_idx;

const wmi_evt_hist_rec *wmi_evt_hist_get(uint32_t *next_idx)
{
    if (next_idx)
        *next_idx = __atomic_load_n(&wmi_evt_hist_idx, __ATOMIC_RELAXED);
    return wmi_evt_hist;
}

/* ---- classes and pools ------------------------------------------------------ */

/* Classes 0, 1 and 7 carry the sender's data and a completion callback. */
static bool wmi_evt_cls_has_cb(uint32_t cls)
{
    return cls == 0 || cls == 1 || cls == 7;
}

static bool wmi_evt_cls_general(uint32_t cls)
{
    return !wmi_evt_cls_has_cb(cls);
}

/* The classes that draw on the general budget. */
static bool wmi_evt_cls_budget(uint32_t cls)
{
    return cls == 2 || cls == 3 || cls == 4 || cls >= 8;
}

static bool wmi_evt_in_pool(const wmi_evt_buf *pool, uint32_t count, const wmi_evt_buf *e)
{
    return pool != nullptr && e >= pool && e < pool + count;
}

static uint8_t *wmi_evt_gen_buf(wmi_svc_ctx *c, const wmi_evt_buf *e)
{
    if (c->gen_bufs)
        return c->gen_bufs + (uint32_t)(e - c->gen_desc) * WMI_EVT_BUF_BYTES;
    return e->data ? e->data - HTC_HDR_LEN : nullptr;
}

/* True for a descriptor of one of the context's pools. */
static bool wmi_evt_is_desc(const wmi_svc_ctx *c, const wmi_evt_buf *e)
{
    return wmi_evt_in_pool(c->gen_desc, c->gen_count, e) || wmi_evt_in_pool(c->rsv_desc, c->rsv_count, e) ||
           wmi_evt_in_pool(c->log_desc, c->log_count, e) || wmi_evt_in_pool(c->cls7_desc, c->cls7_count, e) ||
           wmi_evt_in_pool(c->large_desc, c->large_desc_count, e);
}

static wmi_evt_buf *wmi_evt_first_free(wmi_evt_buf *pool, uint32_t count)
{
    for (uint32_t i = 0; pool && i < count; i++)
        if (!(pool[i].in_use & 1))
            return &pool[i];
    return nullptr;
}

static void wmi_evt_desc_take(wmi_svc_ctx *c, wmi_evt_buf *e, uint32_t cls, uint32_t tid)
{
    e->next = nullptr;
    e->len = 0;
    e->comp_arg = nullptr;
    e->owner_cb = nullptr;
    e->owner_arg = nullptr;
    e->cls = cls;
    e->in_use |= 1;
    e->hist_idx = WMI_EVT_HIST_NONE;
    e->thread_id = (uint8_t)tid;
    e->deferred_next = nullptr;
    e->large_n = 0;
    if (wmi_evt_cls_general(cls)) {
        uint8_t *buf = wmi_evt_gen_buf(c, e);
        e->data = buf ? buf + HTC_HDR_LEN : nullptr;
        e->payload = buf ? buf + WMI_EVT_GEN_HDR_BYTES : nullptr;
    } else {
        e->data = nullptr;
        e->comp_cb = nullptr;
    }
}

/* ---- deferred-free list ------------------------------------------------------ */

/* The list is changed under evt_mutex; its head is also stored atomically,
 * so that an allocation can see an empty list without taking the lock. */
static void wmi_evt_deferred_push(wmi_svc_ctx *c, wmi_evt_buf *e)
{
    kora_mutex_lock(&c->evt_mutex);
    e->deferred_next = c->deferred;
    __atomic_store_n(&c->deferred, e, __ATOMIC_RELAXED);
    kora_mutex_unlock(&c->evt_mutex);
}

/* True when e was on the list (and is now off it). */
static bool wmi_evt_deferred_remove(wmi_svc_ctx *c, wmi_evt_buf *e)
{
    bool found = false;
    kora_mutex_lock(&c->evt_mutex);
    for (wmi_evt_buf **pp = &c->deferred; *pp; pp = &(*pp)->deferred_next) {
        if (*pp == e) {
            __atomic_store_n(pp, e->deferred_next, __ATOMIC_RELAXED);
            e->deferred_next = nullptr;
            found = true;
            break;
        }
    }
    kora_mutex_unlock(&c->evt_mutex);
    return found;
}

/* An event pushed for this thread after the empty list was seen is freed
 * by the thread's next allocation, as one pushed after the walk is. */
static void wmi_evt_deferred_free_thread(wmi_svc_ctx *c, uint32_t tid)
{
    if (__atomic_load_n(&c->deferred, __ATOMIC_RELAXED) == nullptr)
        return;
    kora_mutex_lock(&c->evt_mutex);
    wmi_evt_buf **pp = &c->deferred;
    while (*pp) {
        wmi_evt_buf *e = *pp;
        if (e->thread_id == (uint8_t)tid) {
            __atomic_store_n(pp, e->deferred_next, __ATOMIC_RELAXED);
            e->deferred_next = nullptr;
            wmi_evt_buf_free(e);
        } else {
            pp = &e->deferred_next;
        }
    }
    kora_mutex_unlock(&c->evt_mutex);
}

/* ---- allocation ------------------------------------------------------------- */

wmi_evt_buf *wmi_event_buf_alloc(uint32_t cls, uint32_t size, uint32_t flags)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr)
        return nullptr;
    uint32_t tid = wmi_evt_tid();
    wmi_evt_deferred_free_thread(c, tid);

    /* A general buffer holds 372 payload bytes after the two headers;
     * more would be cleared and filled past its end. */
    if (cls >= WMI_EVT_CLASSES || (wmi_evt_cls_general(cls) && size > WMI_EVT_PAYLOAD_MAX)) {
        if (!(flags & WMI_EVT_ALLOC_SILENT))
            cmnos_error_trace_record();
        return nullptr;
    }

    kora_mutex_lock(&c->evt_mutex);
    wmi_evt_class *k = &c->cls[cls];
    uint32_t n = k->count;
    uint32_t lim = k->limit;
    wmi_evt_buf *pool = c->gen_desc;
    uint32_t pool_n = c->gen_count;
    bool spill = false;
    bool budget = false;
    bool fail = false;
    bool trace = false;

    switch (cls) {
    case 7:
        pool = c->cls7_desc, pool_n = c->cls7_count;
        fail = n >= lim;
        break;
    case 1:
        pool = c->log_desc, pool_n = c->log_count;
        fail = n + 1 >= lim;
        break;
    case 0:
        if (size == WMI_EVT_SIZE_RESERVE || n + 1 < lim) {
            pool = c->rsv_desc, pool_n = c->rsv_count;
        } else if (c->large.count < c->large.limit) {
            pool = c->large_desc, pool_n = c->large_desc_count;
            spill = true;
        } else {
            fail = true;
        }
        break;
    case 5:
    case 6:
        break;
    default:
        /* The budget keeps descriptors back for classes 5 and 6; it is
         * checked on every thread so that it can never wrap. */
        if (c->gen_budget == 0) {
            fail = true;
            trace = !(flags & WMI_EVT_ALLOC_SILENT);
        }
        budget = true;
        break;
    }
    if (!fail && !spill && n >= lim && cls <= 2)
        fail = true;
    if (fail) {
        kora_mutex_unlock(&c->evt_mutex);
        if (trace)
            cmnos_error_trace_record();
        return nullptr;
    }

    wmi_evt_buf *e = wmi_evt_first_free(pool, pool_n);
    if (e == nullptr || (wmi_evt_cls_general(cls) && wmi_evt_gen_buf(c, e) == nullptr)) {
        kora_mutex_unlock(&c->evt_mutex);
        cmnos_error_trace_record();
        return nullptr;
    }
    if (spill)
        c->large.count++;
    else
        k->count++;
    if (budget)
        c->gen_budget--;
    wmi_evt_desc_take(c, e, cls, tid);
    kora_mutex_unlock(&c->evt_mutex);

    if (wmi_evt_cls_general(cls))
        memset(e->payload, 0, size);
    return e;
}

wmi_evt_buf *wmi_event_alloc(uint32_t cls, uint32_t size)
{
    return wmi_event_buf_alloc(cls, size, 0);
}

/* ---- large events ------------------------------------------------------------ */

/* Descriptors a large event of size payload bytes spans: the headers sit
 * in the first buffer, so they count as well. */
static uint32_t wmi_evt_large_span(uint32_t size)
{
    return (size + WMI_EVT_GEN_HDR_BYTES + WMI_EVT_BUF_BYTES - 1) / WMI_EVT_BUF_BYTES;
}

static void wmi_evt_large_release(wmi_svc_ctx *c, wmi_evt_buf *first)
{
    uint32_t n = wmi_evt_large_span(first->len);
    uint32_t base = (uint32_t)(first - c->gen_desc);
    for (uint32_t i = 0; i < n && base + i < c->gen_count; i++)
        wmi_evt_buf_free(&c->gen_desc[base + i]);
}

/* Completion of the class-0 event that carries a large event. */
static void wmi_evt_large_done(void *arg, uint32_t status)
{
    (void)status;
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    wmi_evt_buf *first = (wmi_evt_buf *)arg;
    if (c == nullptr || !wmi_evt_in_pool(c->gen_desc, c->gen_count, first)) {
        cmnos_error_trace_record();
        return;
    }
    wmi_evt_large_release(c, first);
}

wmi_evt_buf *wmi_event_alloc_large(uint32_t size)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    uint32_t tid = wmi_evt_tid();
    if (c == nullptr || (tid != WMI_EVT_THREAD_HIF && tid != WMI_EVT_THREAD_RT0) || size == 0 ||
        size > WMI_EVT_MAX_LEN || c->gen_bufs == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    uint32_t n = wmi_evt_large_span(size);

    kora_mutex_lock(&c->evt_mutex);
    uint32_t start = c->gen_count;
    if (c->gen_budget >= n) {
        uint32_t run = 0;
        for (uint32_t i = 0; i < c->gen_count; i++) {
            run = (c->gen_desc[i].in_use & 1) ? 0 : run + 1;
            if (run == n) {
                start = i + 1 - n;
                break;
            }
        }
    }
    if (start == c->gen_count) {
        kora_mutex_unlock(&c->evt_mutex);
        cmnos_error_trace_record();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        wmi_evt_desc_take(c, &c->gen_desc[start + i], 4, tid);
    c->cls[4].count += n;
    c->gen_budget -= n;
    wmi_evt_buf *first = &c->gen_desc[start];
    first->len = (uint16_t)size;
    first->large_n = n;
    kora_mutex_unlock(&c->evt_mutex);

    memset(first->payload, 0, size);
    wmi_evt_buf *e = wmi_event_alloc(0, size);
    if (e == nullptr) {
        wmi_evt_large_release(c, first);
        cmnos_error_trace_record();
        return nullptr;
    }
    e->data = first->payload;
    e->comp_cb = wmi_evt_large_done;
    e->comp_arg = first;
    return e;
}

/* ---- free --------------------------------------------------------------------- */

void wmi_evt_buf_free(wmi_evt_buf *e)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr || e == nullptr)
        return;
    /* Threads 0 and 1 free any event; every other thread its own (those
     * come back to it through message 60). */
    uint32_t tid = wmi_evt_tid();
    if ((tid != WMI_EVT_THREAD_HIF && tid != WMI_EVT_THREAD_RT0 && (uint8_t)tid != e->thread_id) ||
        e->cls >= WMI_EVT_CLASSES) {
        cmnos_error_trace_record();
        return;
    }
    kora_mutex_lock(&c->evt_mutex);
    if (!(e->in_use & 1)) {
        kora_mutex_unlock(&c->evt_mutex);
        cmnos_error_trace_record();
        return;
    }
    wmi_evt_class *k = wmi_evt_in_pool(c->large_desc, c->large_desc_count, e) ? &c->large : &c->cls[e->cls];
    if (k->count > 0)
        k->count--;
    if (wmi_evt_cls_budget(e->cls))
        c->gen_budget++;
    e->in_use &= (uint16_t)~1u;
    e->len = 0;
    if (wmi_evt_cls_general(e->cls)) {
        uint8_t *buf = wmi_evt_gen_buf(c, e);
        e->data = buf ? buf + HTC_HDR_LEN : nullptr;
        e->payload = buf ? buf + WMI_EVT_GEN_HDR_BYTES : nullptr;
    } else {
        e->comp_cb = nullptr;
    }
    kora_mutex_unlock(&c->evt_mutex);
}

/* ---- completion ------------------------------------------------------------- */

static uint32_t wmi_evt_hdr_id(const wmi_evt_buf *e)
{
    const uint8_t *h = e->data;
    if (h == nullptr)
        return 0;
    return (uint32_t)h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)(h[3] & 3) << 24;
}

/* Runs on the owner thread (or on "WLAN_HIF" for its own events): the
 * sender's callbacks, then the buffer goes back to its pool. */
static void wmi_evt_finish(wmi_evt_buf *e, uint32_t status)
{
    if (wmi_evt_cls_has_cb(e->cls)) {
        if (e->comp_cb)
            e->comp_cb(e->comp_arg, status);
        else
            cmnos_error_trace_record();
    }
    if (e->owner_cb)
        e->owner_cb(e->owner_arg, status);
    wmi_evt_buf_free(e);
}

/* One event back from HTC (or never handed to it), on "WLAN_HIF". */
static void wmi_evt_complete(wmi_svc_ctx *c, wmi_evt_buf *e, uint32_t status)
{
    if (wmi_evt_cls_has_cb(e->cls)) {
        e->comp_arg = e->comp_arg_held;
        e->comp_arg_held = nullptr;
    }
    kora_mutex_lock(&c->evt_mutex);
    if (c->in_flight > 0)
        c->in_flight--;
    if (e->hist_idx >= 0 && (uint32_t)e->hist_idx < WMI_EVT_HIST_RECS)
        wmi_evt_hist[e->hist_idx].t_done = kora_timer_get_ticks();
    kora_mutex_unlock(&c->evt_mutex);

    if (wmi_evt_hdr_id(e) != WMI_DBGLOG_EVENTID)
        WLAN_LOG(WMI_EVT_LOG_MODULE, WMI_EVT_LOG_INFO, "WMI_EVT RT compl pEvt=%p th_id=%d", e, e->thread_id);

    if (e->thread_id == WMI_EVT_THREAD_HIF) {
        wmi_evt_finish(e, status);
        return;
    }
    bool deferred = wmi_evt_cls_general(e->cls) && e->owner_cb == nullptr;
    if (deferred)
        wmi_evt_deferred_push(c, e);
    if (wmi_evt_ops_cur.msg_send(e->thread_id, WMI_MSG_EVT_DONE, (uint64_t)(uintptr_t)e, status, deferred))
        return;
    /* The owner thread cannot be reached: complete the event here rather
     * than leave it out of its pool for ever. */
    cmnos_error_trace_record();
    if (!deferred || wmi_evt_deferred_remove(c, e))
        wmi_evt_finish(e, status);
}

void wmi_evt_send_done(uint32_t ep, hif_nbuf *list)
{
    (void)ep;
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    while (c && list) {
        hif_nbuf *next = list->next;
        list->next = nullptr;
        wmi_evt_buf *e = reinterpret_cast<wmi_evt_buf *>(list);
        /* Only our own descriptors are completed: anything else in the
         * list (a buffer HTC chained on) is not ours to free. */
        if (wmi_evt_is_desc(c, e) && (e->in_use & 1))
            wmi_evt_complete(c, e, WMI_EVT_STATUS_OK);
        else
            cmnos_error_trace_record();
        list = next;
    }
}

/*
 * Message 60 {event, status, deferred}.  A deferred event may already have
 * gone back to its pool (the thread's next allocation frees its deferred
 * events first) and even be in use again, so it is not looked at: the
 * thread's deferred events are freed instead.
 */
void wmi_evt_done_msg(void *arg, uint64_t evt, uint32_t status, uint32_t deferred)
{
    (void)arg;
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    wmi_evt_buf *e = (wmi_evt_buf *)(uintptr_t)evt;
    if (c == nullptr)
        return;
    if (deferred) {
        wmi_evt_deferred_free_thread(c, wmi_evt_tid());
        return;
    }
    if (e)
        wmi_evt_finish(e, status);
}

/* An event that will not be sent: the sender's callback is told, and the
 * buffer goes back at once. */
static void wmi_evt_release(wmi_evt_buf *e)
{
    if (wmi_evt_cls_has_cb(e->cls)) {
        if (e->comp_cb)
            e->comp_cb(e->comp_arg, WMI_EVT_STATUS_NOT_SENT);
        else
            cmnos_error_trace_record();
    }
    /* Whoever counted the event outstanding (the back-pressure filter)
     * hears of its end too. */
    if (e->owner_cb)
        e->owner_cb(e->owner_arg, WMI_EVT_STATUS_NOT_SENT);
    wmi_evt_buf_free(e);
}

/* ---- sending ------------------------------------------------------------------ */

int _WMI_SendEvent_HIF(wmi_evt_buf *e, uint32_t event_id, uint32_t len)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr || e == nullptr || e->data == nullptr || !(e->in_use & 1))
        return -1;
    bool cb_cls = wmi_evt_cls_has_cb(e->cls);
    const uint8_t *payload = cb_cls ? e->data : e->data + 4;

    kora_mutex_lock(&c->evt_mutex);
    if (event_id != WMI_EVT_ID_NO_HIST && event_id != WMI_DBGLOG_EVENTID) {
        uint32_t i = wmi_evt_hist_idx;
        wmi_evt_hist_rec *r = &wmi_evt_hist[i];
        memset(r, 0, sizeof(*r));
        r->event_id = event_id;
        r->thread_id = e->thread_id;
        r->t_sent = kora_timer_get_ticks();
        memcpy(r->payload, payload, len < sizeof(r->payload) ? len : sizeof(r->payload));
        r->len = (uint16_t)len;
        e->hist_idx = (int16_t)i;
        __atomic_store_n(&wmi_evt_hist_idx, (i + 1) % WMI_EVT_HIST_RECS, __ATOMIC_RELAXED);
    } else {
        e->hist_idx = WMI_EVT_HIST_NONE;
    }
    c->in_flight++;
    c->last_sent = e;
    kora_mutex_unlock(&c->evt_mutex);

    /* HTC reads the word of the completion argument as the end of the
     * buffer's storage (room for a credit trailer); the sender's data has
     * no such room, so the argument is held aside until completion. */
    if (cb_cls) {
        e->data -= 4;
        e->comp_arg_held = e->comp_arg;
        e->comp_arg = nullptr;
    }

    uint32_t ep = c->ep_ctrl;
    if (event_id == WMI_DBGLOG_EVENTID && c->ep_diag != WMI_EP_NOT_CONNECTED)
        ep = c->ep_diag;
    else if ((event_id == 0x3002u || event_id == 0x401Cu || event_id == 0x6019u || event_id == 0x1D026u) &&
             c->ep_dbg != WMI_EP_NOT_CONNECTED)
        ep = c->ep_dbg;

    e->data[0] = (uint8_t)event_id;
    e->data[1] = (uint8_t)(event_id >> 8);
    e->data[2] = (uint8_t)(event_id >> 16);
    e->data[3] = (uint8_t)((event_id >> 24) & 3);
    e->len = (uint16_t)(len + 4);
    if (event_id != WMI_DBGLOG_EVENTID)
        WLAN_LOG(WMI_EVT_LOG_MODULE, WMI_EVT_LOG_INFO, "WMI_EVT_SEND EvtId=0x%x ep=%d pEvt=%p len=%d", event_id, ep,
                 e, e->len);

    /* Ids of this kind exist only to be stamped; they complete here so
     * that their buffer is not lost. */
    if (((event_id >> 24) & 3) == 1) {
        wmi_evt_complete(c, e, WMI_EVT_STATUS_NOT_SENT);
        return 0;
    }
    if (ep >= HTC_EP_COUNT) {
        cmnos_error_trace_record();
        wmi_evt_complete(c, e, WMI_EVT_STATUS_NOT_SENT);
        return -1;
    }
    int r = wmi_evt_ops_cur.htc_send(0, ep, wmi_evt_nbuf(e));
    if (r != 0) {
        /* HTC gave it back as it was handed over: nothing will complete
         * it, so it is released here. */
        cmnos_error_trace_record();
        wmi_evt_complete(c, e, WMI_EVT_STATUS_NOT_SENT);
    }
    return r;
}

void wmi_evt_send_msg(void *arg, uint64_t evt, uint32_t event_id, uint32_t len)
{
    (void)arg;
    wmi_evt_buf *e = (wmi_evt_buf *)(uintptr_t)evt;
    if (e)
        _WMI_SendEvent_HIF(e, event_id, len);
}

static const msg_const wmi_evt_diag_send = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                            "wmi_svc:_WMI_SendEvent_HIF EventId=%d"};

void wmi_event_send(wmi_evt_buf *e, uint32_t event_id, uint32_t len)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr || e == nullptr)
        return;
    if (!(e->in_use & 1)) {
        cmnos_error_trace_record();
        return;
    }
    /* Cold-boot calibration talks to no host: the event is released. */
    if (platform_get_fw_mode() == WMI_EVT_FW_MODE_NO_SEND) {
        wmi_evt_release(e);
        return;
    }
    bool cb_cls = wmi_evt_cls_has_cb(e->cls);
    bool too_long = len > WMI_EVT_MAX_LEN || (!cb_cls && len > WMI_EVT_PAYLOAD_MAX);
    if (cb_cls && e->comp_cb == wmi_evt_large_done)
        too_long = too_long || len > ((wmi_evt_buf *)e->comp_arg)->len;
    if (too_long || e->data == nullptr) {
        WLAN_LOG(WMI_EVT_LOG_MODULE, WMI_EVT_LOG_ERR, "WMI_EVENT_SEND drop EventId = 0x%x, action:0x%x", event_id,
                 len);
        cmnos_error_trace_record();
        wmi_evt_release(e);
        return;
    }
    wmi_tlv_check_event(cb_cls ? e->data : e->data + 4, len, event_id);

    if (wmi_evt_tid() != WMI_EVT_THREAD_HIF) {
        if (c->send_hook) {
            uint32_t r = c->send_hook(c->send_hook_arg, event_id, e, len);
            if (r == WMI_EVT_HOOK_PENDING) {
                WLAN_LOG(WMI_EVT_LOG_MODULE, WMI_EVT_LOG_INFO, " pending EventId = 0x%x", event_id);
                return;
            }
            if (r != 0) {
                WLAN_LOG(WMI_EVT_LOG_MODULE, WMI_EVT_LOG_INFO, "WMI_EVENT_SEND drop EventId = 0x%x, action:0x%x",
                         event_id, r);
                wmi_evt_release(e);
                return;
            }
        }
        if (!wmi_evt_ops_cur.msg_send(WMI_EVT_THREAD_HIF, WMI_MSG_EVT_SEND, (uint64_t)(uintptr_t)e, event_id,
                                      len)) {
            cmnos_error_trace_record();
            wmi_evt_release(e);
        }
        return;
    }
    diag_msg_send_n(&wmi_evt_diag_send, 1, event_id);
    _WMI_SendEvent_HIF(e, event_id, len);
}

/* ---- memory ------------------------------------------------------------------- */

void *wmi_mem_alloc(uint32_t size)
{
    return cmnos_allocram(0, size, 0);
}
