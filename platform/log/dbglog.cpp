/*
 * The binary debug log: records, the buffer ring, upload and flush.
 *
 * Any thread writes records through wlan_log(); thread 0 ("WLAN_HIF")
 * hands closed buffers to the host (message 34) and runs flush requests
 * (message 154); the host's completions come back through the WMI log
 * event.  The WLAN layer's WMI-init runs wlan_log_init().  Writing a record
 * takes no lock on the normal path and must never fail: with no room and
 * the next buffer still with the host, the record is dropped and counted,
 * and the count reaches the host in word 4 of the buffer.
 *
 * A writer counts itself in its buffer's writers word before it looks at
 * the buffer and until its words are copied; the upload handler sends a
 * buffer only when that count is 0, so a record reserved just before the
 * buffer closed is never sent half-written.  While writers remain the
 * handler queues the upload again behind thread 0's other messages; when
 * that queue is full it marks the buffer as waiting, and thread 0 sends it
 * from its next upload message or flush timer run once the writers left.
 *
 * The flush timer is a thread timer of thread 0 ("WLAN_HIF"): it is armed
 * and disarmed only on that thread, whose timer run calls
 * wlan_log_flush_timer_hdlr.  A restart asked for on another thread (the
 * init, the host's resume) is handed to thread 0 as an upload message
 * without a buffer, which restarts the timer and sends nothing.  The init
 * arms it and uploads re-arm it, so the current buffer goes to the host at
 * most one flush period after the previous upload, in every firmware mode;
 * a flush request arms it when it is not running, since a flush ends only
 * with the upload of the buffer that was current when it was asked for.
 */
#include "platform/log/dbglog.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_wmi_ops.h"

wlan_log_state_t wlan_log_state;
volatile uint8_t wlan_log_suppress;
volatile uint32_t wlan_log_suspend[2];
uint32_t wlan_log_ftm_mode;

/*
 * The buffers are handed to the host in place, so the copy engine reads
 * them: they must lie in memory the memory-region table maps for DMA, which
 * the arenas do and the image's static data does not.  They come from
 * arena 0 and are kept for the next init (a WLAN restart) as long as the
 * arena still holds them.  A process whose arena 0 is not set up or has no
 * room for them (the log's own unit tests) has no copy engine to feed and
 * uses static ones.
 */
alignas(32) static uint32_t wlan_log_buf_mem[WLAN_LOG_NUM_BUFS][WLAN_LOG_BUF_WORDS];
alignas(32) static uint8_t wlan_log_flush_evt_mem[64];
static uint32_t *wlan_log_dma_bufs[WLAN_LOG_NUM_BUFS];
static uint8_t *wlan_log_dma_evt;
static uint32_t wlan_log_dma_arena;   /* start of the arena they came from */
static uint32_t wlan_log_dma_end;     /* one past the last of them */

/* Room asked for: every buffer and the event buffer, rounded up. */
#define WLAN_LOG_DMA_BYTES ((WLAN_LOG_NUM_BUFS + 1u) * (WLAN_LOG_BUF_BYTES + 64u))

void *wlan_log_alloc(uint32_t arena_flags, uint32_t bytes)
{
    return cmnos_allocram(arena_flags, bytes, 0);
}

/* Where buffer i and the flush-complete event buffer live. */
static void wlan_log_storage(uint32_t **bufs, uint8_t **evt)
{
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(0);
    bool kept = a != nullptr && a->start != 0 && wlan_log_dma_arena == a->start && a->current >= wlan_log_dma_end;
    if (!kept && (a == nullptr || a->start == 0 || a->remaining < WLAN_LOG_DMA_BYTES)) {
        for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++)
            bufs[i] = wlan_log_buf_mem[i];
        *evt = wlan_log_flush_evt_mem;
        return;
    }
    if (!kept) {
        for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++)
            wlan_log_dma_bufs[i] = (uint32_t *)wlan_log_alloc(0, WLAN_LOG_BUF_BYTES);
        wlan_log_dma_evt = (uint8_t *)wlan_log_alloc(0, 64);
        wlan_log_dma_arena = a->start;
        wlan_log_dma_end = (uint32_t)(uintptr_t)wlan_log_dma_evt + 64;
    }
    for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++)
        bufs[i] = wlan_log_dma_bufs[i];
    *evt = wlan_log_dma_evt;
}

#define S wlan_log_state

static inline bool wlan_log_suspended(void)
{
    return wlan_log_suspend[0] != 0 || wlan_log_suspend[1] != 0;
}

/* Meta records 0 (format) and 1 (the base time, which the buffer's start
 * writes). */
static void wlan_log_write_meta(wlan_log_buf_desc *d)
{
    d->buf[5] = 0;
    d->buf[6] = (0u << 16) | 4u;
    d->buf[7] = WLAN_LOG_META_FORMAT_ID;
    d->buf[8] = 0;
    d->buf[9] = (1u << 16) | 8u;
}

static uint32_t wlan_log_closed_inc(uint32_t c)
{
    return c + 1 > WLAN_LOG_MAX_CLOSED ? WLAN_LOG_MAX_CLOSED : c + 1;
}

/* Makes next the current buffer, with the base timestamp now.  A closed
 * buffer not yet sent holds the ring's oldest records: reusing it loses
 * them, and the buffer's drop count starts with how many were lost. */
static void wlan_log_switch_to(uint32_t next, uint64_t now)
{
    wlan_log_buf_desc *n = &S.bufs[next];
    const uint32_t lost = n->closed ? n->records + n->dropped : 0;
    n->records = 0;
    binlog_buf_start(n, n->init_fill, now, lost);
    S.switch_count++;
    binlog_switch_to(&wlan_log_ring, nullptr, next, 0);
}

wlan_log_buf_desc *wlan_log_switch_buffer(uint32_t need, uint64_t now)
{
    kora_rmutex_lock(&S.buf_lock);
    uint32_t cur = S.current;
    wlan_log_buf_desc *c = &S.bufs[cur];
    if (!c->closed && c->fill + need <= WLAN_LOG_BUF_WORDS) {
        kora_rmutex_unlock(&S.buf_lock);
        return c;
    }
    uint32_t next = (cur + 1) % WLAN_LOG_NUM_BUFS;
    if (S.bufs[next].in_flight) {
        kora_rmutex_unlock(&S.buf_lock);
        return c;
    }
    __atomic_store_n(&c->closed, 1, __ATOMIC_SEQ_CST);
    S.closed_count = wlan_log_closed_inc(S.closed_count);
    /* next may hold the oldest closed buffer: its records are lost and
     * counted as dropped in it. */
    if (cur == S.last_uploaded)
        S.last_uploaded = next;
    wlan_log_switch_to(next, now);
    kora_rmutex_unlock(&S.buf_lock);
    wlan_log_upload_check();
    return &S.bufs[next];
}

binlog_buf *wlan_log_ring_next(binlog_buf *, uint32_t need, uint64_t now) { return wlan_log_switch_buffer(need, now); }

/* ---- upload ------------------------------------------------------------------ */

/* What one upload handed to thread 0. */
enum wlan_log_handed { WLAN_LOG_HANDED_NONE, WLAN_LOG_HANDED_CLOSED, WLAN_LOG_HANDED_CURRENT };

static wlan_log_handed wlan_log_upload_one(uint32_t reason)
{
    if (__atomic_load_n(&S.in_flight_count, __ATOMIC_ACQUIRE) > WLAN_LOG_MAX_IN_FLIGHT) {
        S.throttle_count++;
        return WLAN_LOG_HANDED_NONE;
    }
    if (!S.enabled || !S.upload_enabled)
        return WLAN_LOG_HANDED_NONE;
    /* Without the WLAN_HIF thread nothing can carry a buffer yet. */
    cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
    if (t0 == nullptr)
        return WLAN_LOG_HANDED_NONE;

    bool not_ready = false;
    kora_rmutex_lock(&S.buf_lock);
    uint32_t prev = S.last_uploaded;
    uint32_t cand = (prev + 1) % WLAN_LOG_NUM_BUFS;
    bool was_current = cand == S.current;
    bool forced = reason == WLAN_LOG_UPLOAD_FORCED;
    wlan_log_buf_desc *d = &S.bufs[cand];
    if (!forced && (was_current || !d->closed)) {
        not_ready = !was_current;
        kora_rmutex_unlock(&S.buf_lock);
        if (not_ready)
            WLAN_LOG(0, 5, "No buffer is ready for upload !!");
        return WLAN_LOG_HANDED_NONE;
    }
    /* A forced switch onto a buffer the host still holds would rewrite it. */
    if (forced && was_current && S.bufs[(cand + 1) % WLAN_LOG_NUM_BUFS].in_flight) {
        kora_rmutex_unlock(&S.buf_lock);
        return WLAN_LOG_HANDED_NONE;
    }
    if (forced && was_current) {
        __atomic_store_n(&d->closed, 1, __ATOMIC_SEQ_CST);
        S.closed_count = wlan_log_closed_inc(S.closed_count);
    }
    d->in_flight = 1;
    S.last_uploaded = cand;
    __atomic_add_fetch(&S.in_flight_count, 1, __ATOMIC_ACQ_REL);
    S.upload_count++;
    if (S.closed_count > 0)
        S.closed_count--;
    if (forced && was_current)
        wlan_log_switch_to((cand + 1) % WLAN_LOG_NUM_BUFS, kora_timer_get_ticks());
    kora_rmutex_unlock(&S.buf_lock);

    if (!d->closed)
        return WLAN_LOG_HANDED_NONE;
    d->reason = reason;
    uint32_t sent = cmnos_thread_msg_send(t0, WLAN_LOG_MSG_UPLOAD, cmnos_thread_get_current_id(),
                                          d->dropped, (uint32_t)(uintptr_t)&d->reason,
                                          (uint32_t)(uintptr_t)d);
    if (sent)
        return was_current ? WLAN_LOG_HANDED_CURRENT : WLAN_LOG_HANDED_CLOSED;
    /* Thread 0's queue is full: give the buffer back, a later check retries. */
    kora_rmutex_lock(&S.buf_lock);
    if (S.last_uploaded == cand && d->in_flight) {
        d->in_flight = 0;
        S.last_uploaded = prev;
        __atomic_sub_fetch(&S.in_flight_count, 1, __ATOMIC_ACQ_REL);
        S.closed_count = wlan_log_closed_inc(S.closed_count);
    }
    kora_rmutex_unlock(&S.buf_lock);
    return WLAN_LOG_HANDED_NONE;
}

void wlan_log_upload(uint32_t reason) { (void)wlan_log_upload_one(reason); }

void wlan_log_upload_check(void)
{
    if (!S.enabled || !S.initialised || wlan_log_suspended())
        return;
    kora_rmutex_lock(&S.buf_lock);
    uint32_t reason = S.flush_reason;
    uint32_t closed = S.closed_count;
    uint32_t pending = S.pending_count;
    kora_rmutex_unlock(&S.buf_lock);
    /* The host's flush takes the current buffer too, without waiting for
     * the flush timer. */
    if (reason == WLAN_LOG_FLUSH_REASON_HOST && pending != 0)
        wlan_log_upload(WLAN_LOG_UPLOAD_FORCED);
    else if (reason <= 11)
        wlan_log_upload(reason);
    else if (closed > 11)
        wlan_log_upload(WLAN_LOG_UPLOAD_BACKLOG);
}

static bool wlan_log_is_desc(const wlan_log_buf_desc *d)
{
    for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++)
        if (d == &S.bufs[i])
            return true;
    return false;
}

/* Hands a buffer without writers to the host. */
static void wlan_log_upload_send(wlan_log_buf_desc *d)
{
    uint32_t fill = __atomic_load_n(&d->fill, __ATOMIC_ACQUIRE);
    uint32_t bytes = fill * 4 < WLAN_LOG_BUF_BYTES ? fill * 4 : WLAN_LOG_BUF_BYTES;
    /* Re-armed before the hand-over: the host may complete the buffer at
     * once, and whoever watches the send sees the timer already running. */
    wlan_log_flush_timer_restart();
    if (S.send)
        S.send(wlan_log_upload_complete, d, bytes, d->dropped);
}

/* Sends the buffers that waited for their writers and have none left. */
/* Set when a buffer is marked as waiting for its writers, cleared by a
 * scan that leaves none waiting: the scan runs only while it is set.  Both
 * happen on thread 0 (its upload messages and its flush timer). */
static bool wlan_log_some_wait;

static void wlan_log_upload_waiting(void)
{
    if (!__atomic_load_n(&wlan_log_some_wait, __ATOMIC_ACQUIRE))
        return;
    bool still = false;
    for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++) {
        wlan_log_buf_desc *d = &S.bufs[i];
        if (!__atomic_load_n(&d->waits_writers, __ATOMIC_ACQUIRE))
            continue;
        if (!binlog_buf_idle(d)) {
            still = true;
            continue;
        }
        __atomic_store_n(&d->waits_writers, 0, __ATOMIC_RELEASE);
        wlan_log_upload_send(d);
    }
    __atomic_store_n(&wlan_log_some_wait, still, __ATOMIC_RELEASE);
}

void wlan_log_upload_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    wlan_log_upload_waiting();
    wlan_log_buf_desc *d = (wlan_log_buf_desc *)(uintptr_t)p3;
    if (d == nullptr) {
        wlan_log_flush_timer_restart(); /* a restart handed over from another thread */
        return;
    }
    if (!wlan_log_is_desc(d))
        return;
    if (!binlog_buf_idle(d)) {
        /* A writer is still copying into it: come back after the others,
         * or, with thread 0's queue full, when thread 0 next looks. */
        cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
        if (t0 && cmnos_thread_msg_send(t0, WLAN_LOG_MSG_UPLOAD, 0, p1, p2, p3))
            return;
        __atomic_store_n(&d->waits_writers, 1, __ATOMIC_RELEASE);
        __atomic_store_n(&wlan_log_some_wait, true, __ATOMIC_RELEASE);
        wlan_log_flush_timer_restart();
        return;
    }
    wlan_log_upload_send(d);
}

static void wlan_log_send_flush_complete(uint32_t reason)
{
    g_plat_wmi_ops.log_flush_complete(reason, S.flush_evt_buf);
}

/* Sends the flush-complete events that end the flush in progress: one for
 * a flush of the log's own reason, one per host request the host's flush
 * answers.  The flush ends once the last of them has completed. */
static void wlan_log_flush_end(uint32_t reason)
{
    uint32_t n = reason == WLAN_LOG_FLUSH_REASON_HOST && S.host_answers > 1 ? S.host_answers : 1u;
    kora_rmutex_lock(&S.flush_lock);
    S.flush_ending = n;
    kora_rmutex_unlock(&S.flush_lock);
    for (uint32_t i = 0; i < n; i++)
        wlan_log_send_flush_complete(reason);
}

void wlan_log_upload_complete(wlan_log_buf_desc *d)
{
    bool stray = false;
    kora_rmutex_lock(&S.buf_lock);
    if (!wlan_log_is_desc(d) || !d->in_flight) {
        stray = true;
    } else {
        d->in_flight = 0;
        d->dropped = 0;
        d->records = 0;
        d->reason = 0;
        __atomic_store_n(&d->fill, d->init_fill, __ATOMIC_RELEASE);
        __atomic_store_n(&d->closed, 0, __ATOMIC_RELEASE);
        __atomic_sub_fetch(&S.in_flight_count, 1, __ATOMIC_ACQ_REL);
    }
    if (S.flush_reason <= 11 && S.pending_count != 0) {
        if (--S.pending_count == 0)
            wlan_log_flush_end(S.flush_reason);
    }
    kora_rmutex_unlock(&S.buf_lock);
    if (stray)
        WLAN_LOG(0, 5, "Upload completed but no buffer was set for Uploading !!");
    wlan_log_upload_check();
}

/* ---- flush timer ------------------------------------------------------------- */

void wlan_log_flush_timer_restart(void)
{
    cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
    if (t0 == nullptr)
        return; /* nothing carries a buffer yet; the first upload arms it */
    if (cmnos_thread_get_current() != t0) {
        cmnos_thread_msg_send(t0, WLAN_LOG_MSG_UPLOAD, cmnos_thread_get_current_id(), 0, 0, 0);
        return;
    }
    cmnos_timer_disarm(&S.flush_timer);
    S.flush_timer_armed = 0;
    if (!S.flush_timer_enabled || !S.upload_enabled)
        return;
    cmnos_timer_arm(&S.flush_timer, (uint64_t)S.flush_period_ms * 1000, 0);
    S.flush_timer_armed = 1;
}

/* The expiry hands over the oldest buffer the host lacks.  Without a
 * flush in progress nothing else takes a backlog of fewer than twelve
 * closed buffers (a completion's check uploads only for a flush or a
 * larger backlog), and one buffer a period falls behind a log that fills
 * a buffer a period: the records would reach the host ever later and the
 * newest never.  So while no flush runs, the expiry goes on in ring order
 * through every closed buffer up to the current one, which it closes and
 * hands over too, until the in-flight limit stops it; the buffers it
 * could not take go at the next expiry, which their uploads arm.  A flush
 * in progress drains its closed buffers through the completions, and its
 * expiry hands over one.  An expiry that hands over nothing (the in-flight
 * limit reached, the buffer after the current one still with the host,
 * thread 0's queue full) arms the timer again itself: no upload of its
 * own re-arms it, and the completions hand over nothing short of a flush
 * or a large backlog, so the current buffer would otherwise wait for
 * them. */
void wlan_log_flush_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    S.flush_timer_armed = 0;
    wlan_log_upload_waiting();
    if (wlan_log_suspended() || !S.enabled)
        return;
    for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++) {
        const wlan_log_handed h = wlan_log_upload_one(WLAN_LOG_UPLOAD_FORCED);
        if (h == WLAN_LOG_HANDED_NONE && i == 0)
            wlan_log_flush_timer_restart();
        if (h != WLAN_LOG_HANDED_CLOSED || S.flush_reason != WLAN_LOG_FLUSH_IDLE)
            return;
    }
}

/* ---- flush protocol ------------------------------------------------------------ */

void wlan_log_flush(uint32_t reason)
{
    if (!S.enabled || !S.initialised)
        return; /* "Premature return if cold boot ": a diag message, not open here */
    if (reason == 0)
        wlan_log_flush_req(0, 0);
    else if (S.flush_reason == WLAN_LOG_FLUSH_IDLE)
        wlan_log_flush_req(reason, 0);
}

void wlan_log_flush_req(uint32_t reason, uint32_t arg)
{
    cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
    if (t0 == nullptr || cmnos_thread_get_current() == t0) {
        wlan_log_flush_req_process(reason, arg);
        return;
    }
    uint8_t *p = (uint8_t *)cmnos_thread_msg_alloc(t0, WLAN_LOG_MSG_FLUSH, 8);
    p[0] = (uint8_t)reason;
    p[1] = p[2] = p[3] = 0;
    for (uint32_t i = 0; i < 4; i++)
        p[4 + i] = (uint8_t)(arg >> (8 * i));
    cmnos_thread_msg_post(t0);
}

void wlan_log_flush_msg_hdlr(void *arg, void *payload, uint16_t length)
{
    if (payload == nullptr || length < 8)
        return;
    const uint8_t *p = (const uint8_t *)payload;
    uint32_t a = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
    wlan_log_flush_req_process(p[0], a);
}

/* A flush for the host, answering its requests: what the host does not
 * have yet (the buffers in flight, the closed ones not handed over, the
 * current one when it holds records) goes first, and the flush ends with
 * the upload of the last of them; with nothing waiting, at once. */
static void wlan_log_host_flush(uint32_t requests)
{
    kora_rmutex_lock(&S.flush_lock);
    S.flush_reason = WLAN_LOG_FLUSH_REASON_HOST;
    S.host_answers = requests;
    kora_rmutex_unlock(&S.flush_lock);
    kora_rmutex_lock(&S.buf_lock);
    uint32_t waiting = __atomic_load_n(&S.in_flight_count, __ATOMIC_ACQUIRE);
    for (uint32_t i = 1; i <= S.closed_count; i++) {
        const wlan_log_buf_desc *b = &S.bufs[(S.last_uploaded + i) % WLAN_LOG_NUM_BUFS];
        if (b->closed && !b->in_flight)
            waiting++;
    }
    const wlan_log_buf_desc *cur = &S.bufs[S.current];
    if (__atomic_load_n(&cur->fill, __ATOMIC_ACQUIRE) > cur->init_fill)
        waiting++;
    S.pending_count = (uint8_t)(waiting < 0xFFu ? waiting : 0xFFu);
    kora_rmutex_unlock(&S.buf_lock);
    if (waiting == 0) {
        wlan_log_flush_end(WLAN_LOG_FLUSH_REASON_HOST);
        return;
    }
    wlan_log_upload(WLAN_LOG_UPLOAD_FORCED);
    if (!S.flush_timer_armed)
        wlan_log_flush_timer_restart();
}

void wlan_log_flush_req_process(uint32_t reason, uint32_t arg)
{
    if (wlan_log_suppress || !S.enabled || !S.initialised) {
        wlan_log_send_flush_complete(reason);
        return;
    }
    if (reason == 0) {
        /* A request that comes while a flush runs, its ending events still
         * with the host among them, is answered by a flush of its own
         * once that one has ended: the records logged before it may lie
         * in buffers the running flush does not wait for. */
        kora_rmutex_lock(&S.flush_lock);
        bool busy = S.flush_reason != WLAN_LOG_FLUSH_IDLE;
        if (busy)
            S.deferred_count++;
        kora_rmutex_unlock(&S.flush_lock);
        if (!busy)
            wlan_log_host_flush(1);
        return;
    }
    if (arg == 0 && S.flush_reason != WLAN_LOG_FLUSH_IDLE)
        return;
    kora_rmutex_lock(&S.flush_lock);
    S.flush_reason = (uint8_t)reason;
    kora_rmutex_unlock(&S.flush_lock);
    kora_rmutex_lock(&S.buf_lock);
    S.pending_count++;
    for (uint32_t i = 1; i <= S.closed_count; i++) {
        const wlan_log_buf_desc *b = &S.bufs[(S.last_uploaded + i) % WLAN_LOG_NUM_BUFS];
        if (b->closed && !b->in_flight)
            S.pending_count++;
    }
    kora_rmutex_unlock(&S.buf_lock);
    /* The flush ends with the upload of the buffer that is current now.
     * With nothing closed no switch may ever come to start the uploads, and
     * a timer that is not running (a restart the init handed to thread 0
     * not yet run, or a log initialised before thread 0 existed) would not
     * push it: arm it, so the current buffer goes within one flush period
     * and the flush completes.  An armed timer is left alone (it fires
     * sooner). */
    if (!S.flush_timer_armed)
        wlan_log_flush_timer_restart();
}

/* The completion of a flush-complete event.  Only the last of the events
 * that end the flush in progress ends it; an answer sent outside a flush
 * (the log suppressed or not set up) leaves the flush state alone, so
 * that a flush begun meanwhile goes on to its own end.  The host requests
 * that came while the flush ran then get a flush of their own. */
void wlan_log_flush_complete_done(uint32_t reason)
{
    (void)reason;
    kora_rmutex_lock(&S.flush_lock);
    if (S.flush_ending == 0 || --S.flush_ending != 0) {
        kora_rmutex_unlock(&S.flush_lock);
        return;
    }
    const uint32_t deferred = S.deferred_count;
    S.flush_reason = WLAN_LOG_FLUSH_IDLE;
    S.deferred_count = 0;
    S.pending_count = 0;
    S.host_answers = 0;
    kora_rmutex_unlock(&S.flush_lock);
    if (deferred != 0)
        wlan_log_host_flush(deferred);
}

void wlan_log_resume(void)
{
    wlan_log_suspend[0] = 0;
    if (wlan_log_suspend[1] == 0)
        wlan_log_flush_timer_restart();
    wlan_log_upload_check();
}

/* ---- init ---------------------------------------------------------------------- */

void wlan_log_level_tbl_init(void);

namespace {

bool g_early_marked;
uint32_t g_early_from;

/* The in-memory records of [g_early_from, end) into the binary log. */
void wlan_log_early_replay(uint32_t end)
{
    if (!g_early_marked)
        return;
    g_early_marked = false;
    /* Records the ring has already overwritten are gone. */
    uint32_t from = g_early_from;
    if (end - from > WLAN_LOG_MEM_RECS)
        from = end - WLAN_LOG_MEM_RECS;
    wlan_log_mem_rec r;
    for (uint32_t seq = from; seq != end; seq++)
        if (wlan_log_mem_read(seq, &r))
            wlan_log_record_at(r.desc_index, r.code, r.args, r.nargs, r.ticks, r.thread_id);
}

}  // namespace

void wlan_log_early_mark(void)
{
    if (g_early_marked || __atomic_load_n(&S.initialised, __ATOMIC_ACQUIRE))
        return;
    g_early_from = wlan_log_mem_written();
    g_early_marked = true;
}

void wlan_log_init(void)
{
    /* The init texts are diag messages; this image opens no diag channel. */
    if (wlan_log_ftm_mode) {
        S.enabled = 0;
        return;
    }
    if (!S.enabled) {
        wlan_log_level_tbl_init();
        wlan_log_cmd_register();
        uint32_t *bufs[WLAN_LOG_NUM_BUFS];
        uint8_t *evt;
        wlan_log_storage(bufs, &evt);
        memset(&S, 0, sizeof(S));
        S.hdr_words = WLAN_LOG_HDR_WORDS;
        S.send = g_plat_wmi_ops.log_send;
        for (uint32_t i = 0; i < WLAN_LOG_NUM_BUFS; i++) {
            wlan_log_buf_desc *d = &S.bufs[i];
            d->buf = bufs[i];
            memset(d->buf, 0, WLAN_LOG_BUF_BYTES);
            d->hdr_words = WLAN_LOG_HDR_WORDS;
            wlan_log_write_meta(d);
            d->init_fill = WLAN_LOG_INIT_FILL;
            binlog_buf_start(d, d->init_fill, kora_timer_get_ticks(), 0);
        }
        S.flush_evt_buf = evt;
        kora_rmutex_init(&S.buf_lock);
        S.current = 1;
        S.last_uploaded = 0;
        kora_rmutex_init(&S.flush_lock);
        S.flush_timer = cmnos_timer{0, 0, CMNOS_TIMER_NOT_LISTED, wlan_log_flush_timer_hdlr, 0, 1, 0, 0};
        S.flush_timer_enabled = 1;
        S.flush_period_ms = WLAN_LOG_FLUSH_PERIOD_MS;
        S.enabled = 1;
        S.pending_count = 0;
        S.flush_reason = WLAN_LOG_FLUSH_IDLE;
        S.deferred_count = 0;
        const uint32_t early_end = wlan_log_mem_written();
        __atomic_store_n(&S.initialised, 1, __ATOMIC_RELEASE);
        wlan_log_early_replay(early_end);
    }
    S.upload_enabled = 1;
    /* Thread 0's table binds these too; binding them again changes nothing. */
    cmnos_thread_msg_handler_set(WLAN_LOG_MSG_UPLOAD, wlan_log_upload_msg_hdlr, nullptr);
    cmnos_thread_msg_data_handler_set(WLAN_LOG_MSG_FLUSH, wlan_log_flush_msg_hdlr, nullptr);
    /* Uploads re-arm the flush timer, so something must arm it before the
     * first one: a buffer closes only when it is full, and a factory test
     * (no vdev ever goes down to ask for a flush) would otherwise see its
     * first records only once a dozen buffers had filled.  Armed here, the
     * current buffer reaches the host within one flush period of the init
     * and of every upload after it. */
    wlan_log_flush_timer_restart();
}

void wlan_log_deinit(void)
{
    __atomic_store_n(&S.initialised, 0, __ATOMIC_RELEASE);
    S.enabled = 0;
    S.upload_enabled = 0;
    wlan_log_levels = nullptr;
}
