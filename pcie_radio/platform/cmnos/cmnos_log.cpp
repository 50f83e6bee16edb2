/*
 * The in-memory log and the binary log of the PCIe-radio image (see
 * cmnos_log.h).  A slot's stamp is cleared before and set after its fill,
 * so a reader that sees the record's own stamp got a whole record.
 */
#include "pcie_radio/platform/cmnos/cmnos_log.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"

volatile uint32_t cmnos_dbg_msg_threshold = 1;
const wlan_log_level_tbl *cmnos_log_levels;
cmnos_dbglog_ctx cmnos_dbglog;
namespace {
binlog_buf *ring_next(binlog_buf *b, uint32_t need, uint64_t now);
}
const binlog_ring cmnos_dbglog_ring = {cmnos_dbglog.bufs, sizeof(cmnos_dbglog_buf), &cmnos_dbglog.current, ring_next};

namespace {

struct slot {
    uint32_t stamp; /* seq + 1 once complete */
    cmnos_log_rec rec;
};
slot g_ring[CMNOS_LOG_RECS];
uint32_t g_next;

}  // namespace

namespace {

cmnos_dbglog_ctx &L = cmnos_dbglog;

/* How long the open waits for a record being written when the log goes on
 * (a writer completes one within a few words; this covers one kept from
 * running for a scheduling slice on a loaded core). */
constexpr uint32_t kOpenWaitSpins = 1u << 24;

/* A fresh buffer: its meta words, the base time now, no records. */
void buf_fresh(cmnos_dbglog_buf &b, uint64_t now)
{
    memcpy(b.buf + CMNOS_DBGLOG_HDR_WORDS, L.meta, (L.first - CMNOS_DBGLOG_HDR_WORDS) * 4);
    binlog_buf_start(&b, L.first, now, 0);
}

void upload_ask(void)
{
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    if (hif == nullptr || __atomic_exchange_n(&L.pending[1], 1u, __ATOMIC_ACQ_REL) != 0)
        return;
    if (!cmnos_thread_msg_send(hif, CMNOS_DBGLOG_MSG_UPLOAD, 0, 0, 0))
        __atomic_store_n(&L.pending[1], 0u, __ATOMIC_RELEASE);
}

/* Closes buffer cur (when still current) and makes the next open one
 * current; false when none is free.  Under the log lock. */
bool switch_locked(uint32_t cur, uint64_t now)
{
    if (__atomic_load_n(&L.current, __ATOMIC_SEQ_CST) != cur)
        return true;
    for (uint32_t k = 1; k < L.nbufs; k++) {
        const uint32_t i = (cur + k) % L.nbufs;
        cmnos_dbglog_buf &n = L.bufs[i];
        if (__atomic_load_n(&n.closed, __ATOMIC_ACQUIRE) != CMNOS_DBGLOG_OPEN)
            continue;
        buf_fresh(n, now);
        L.bufs[cur].closed_at = ++L.closes;
        __atomic_add_fetch(&L.full, 1u, __ATOMIC_RELAXED);
        binlog_switch_to(&cmnos_dbglog_ring, &L.bufs[cur], i, CMNOS_DBGLOG_CLOSED);
        return true;
    }
    return false;
}

/* The ring's switch (binlog_ring.h): now is the time of the record that
 * asks (the new buffer's base). */
binlog_buf *ring_next(binlog_buf *b, uint32_t, uint64_t now)
{
    const uint32_t cur = (uint32_t)(static_cast<cmnos_dbglog_buf *>(b) - L.bufs);
    kora_mutex_lock(&L.lock);
    const bool ok = switch_locked(cur, now);
    binlog_buf *d = ok ? binlog_current(&cmnos_dbglog_ring) : b;
    kora_mutex_unlock(&L.lock);
    if (ok)
        upload_ask();
    return d;
}

void dbglog_put(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs, uint32_t tid, uint64_t now)
{
    binlog_buf *d;
    uint32_t *w = binlog_reserve_fast(&cmnos_dbglog_ring, 3 + nargs, &now, &d);
    if (w == nullptr)
        return; /* no free buffer: dropped, counted where it did not fit */
    binlog_put_header(w, d, now, desc_index, tid, (code >> 4) & 0x1Fu, nargs);
    for (uint32_t i = 0; i < nargs; i++)
        w[3 + i] = args[i];
    binlog_writer_out(d);
}

void no_log_note(void)
{
    static const msg_const desc = {__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "dbglog_flush_req: no debug log"};
    L.no_log++;
    diag_msg_send0(&desc);
}

cmnos_timer g_check_timer;

void check_expiry(cmnos_timer *, void *) { dbglog_flush_check(); }

void progress_note(void)
{
    __atomic_add_fetch(&L.progress, 1u, __ATOMIC_SEQ_CST);
    (void)kora_futex_wake(&L.progress, 1 << 30);
}

}  // namespace

void cmnos_log_write(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs)
{
    const wlan_log_level_tbl *levels = __atomic_load_n(&cmnos_log_levels, __ATOMIC_ACQUIRE);
    if (levels != nullptr && !wlan_log_level_passes(levels, code))
        return;
    uint32_t seq = __atomic_fetch_add(&g_next, 1u, __ATOMIC_SEQ_CST);
    slot &s = g_ring[seq % CMNOS_LOG_RECS];
    /* The cleared stamp is seen by all before the log's on byte is read:
     * an open that turns the log on after that read finds this slot being
     * written, never the stamp of the record it held before. */
    __atomic_store_n(&s.stamp, 0u, __ATOMIC_SEQ_CST);
    /* Whether the binary log is on is read before the record is published:
     * the open copies in exactly the published records whose writer found
     * it off. */
    s.rec.to_binary = __atomic_load_n(&L.on, __ATOMIC_SEQ_CST);
    s.rec.ticks = kora_timer_get_ticks();
    s.rec.desc_index = desc_index;
    s.rec.code = code;
    s.rec.thread_id = cmnos_thread_get_current_id();
    s.rec.nargs = nargs > WLAN_LOG_MAX_ARGS ? WLAN_LOG_MAX_ARGS : nargs;
    for (uint32_t i = 0; i < s.rec.nargs; i++)
        s.rec.args[i] = args[i];
    __atomic_store_n(&s.stamp, seq + 1, __ATOMIC_RELEASE);
    if (s.rec.to_binary)
        dbglog_put(desc_index,
                   code,
                   args,
                   s.rec.nargs,
                   s.rec.thread_id < CMNOS_DBGLOG_THREAD_NONE ? s.rec.thread_id : CMNOS_DBGLOG_THREAD_NONE,
                   s.rec.ticks);
}

uint32_t cmnos_log_written(void) { return __atomic_load_n(&g_next, __ATOMIC_ACQUIRE); }

bool cmnos_log_read(uint32_t seq, cmnos_log_rec *out)
{
    const slot &s = g_ring[seq % CMNOS_LOG_RECS];
    if (__atomic_load_n(&s.stamp, __ATOMIC_ACQUIRE) != seq + 1)
        return false;
    *out = s.rec;
    return __atomic_load_n(&s.stamp, __ATOMIC_ACQUIRE) == seq + 1;
}

bool cmnos_dbglog_open(uint32_t *const *bufs, uint32_t n, uint32_t first)
{
    if (bufs == nullptr || n < 2 || n > CMNOS_DBGLOG_BUFS || first < CMNOS_DBGLOG_HDR_WORDS + 2 ||
        first - CMNOS_DBGLOG_HDR_WORDS > CMNOS_DBGLOG_META_MAX || first >= CMNOS_DBGLOG_WORDS)
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (bufs[i] == nullptr)
            return false;
    __atomic_store_n(&L.on, (uint8_t)0, __ATOMIC_SEQ_CST);
    memset(L.bufs, 0, sizeof L.bufs);
    L.nbufs = n;
    L.first = first;
    memcpy(L.meta, bufs[0] + CMNOS_DBGLOG_HDR_WORDS, (first - CMNOS_DBGLOG_HDR_WORDS) * 4);
    for (uint32_t i = 0; i < n; i++) {
        L.bufs[i].buf = bufs[i];
        buf_fresh(L.bufs[i], kora_timer_get_ticks());
    }
    L.current = 0;
    L.full = 0;
    L.pending[0] = 0;
    L.pending[1] = 0;
    kora_mutex_init(&L.lock);
    /* The records written before, as far as the in-memory log holds them,
     * go in once logging is on (the first buffer's time starts at the
     * oldest): every record whose writer found the log off, waiting for
     * one still being written; a writer that found it on puts its record
     * in itself. */
    const uint32_t before = cmnos_log_written();
    uint32_t from = before > CMNOS_DBGLOG_REPLAY_MAX ? before - CMNOS_DBGLOG_REPLAY_MAX : 0;
    if (before > CMNOS_LOG_RECS && from < before - CMNOS_LOG_RECS)
        from = before - CMNOS_LOG_RECS;
    cmnos_log_rec r;
    for (uint32_t s0 = from; s0 < before; s0++) {
        if (!cmnos_log_read(s0, &r))
            continue;
        cmnos_dbglog_buf &b = L.bufs[0];
        b.base = r.ticks;
        b.buf[first - 2] = (uint32_t)r.ticks;
        b.buf[first - 1] = (uint32_t)(r.ticks >> 32);
        break;
    }
    __atomic_store_n(&L.on, (uint8_t)1, __ATOMIC_SEQ_CST);
    const uint32_t end = cmnos_log_written();
    /* What the ring had already let go when the log went on is not the
     * open's to copy. */
    if (end > CMNOS_LOG_RECS && from < end - CMNOS_LOG_RECS)
        from = end - CMNOS_LOG_RECS;
    for (uint32_t seq = from; seq < end; seq++) {
        const slot &sl = g_ring[seq % CMNOS_LOG_RECS];
        /* The slot's writer took seq before the log went on: it completes
         * the record within a few words.  Until then the slot shows 0
         * (being written) or the stamp of an earlier record it held.  A
         * writer kept from running past the wait loses its record, which
         * is counted dropped, as is one that records written since the
         * log went on overwrote in the ring before it was copied. */
        bool complete = false;
        for (uint32_t spin = 0; spin < kOpenWaitSpins && !complete; spin++) {
            const uint32_t stamp = __atomic_load_n(&sl.stamp, __ATOMIC_ACQUIRE);
            complete = stamp != 0 && (int32_t)(stamp - (seq + 1)) >= 0;
        }
        if (!complete || !cmnos_log_read(seq, &r)) {
            kora_mutex_lock(&L.lock);
            __atomic_add_fetch(&L.bufs[L.current].dropped, 1u, __ATOMIC_RELAXED);
            kora_mutex_unlock(&L.lock);
            continue;
        }
        if (r.to_binary)
            continue;
        dbglog_put(r.desc_index,
                   r.code,
                   r.args,
                   r.nargs,
                   r.thread_id < CMNOS_DBGLOG_THREAD_NONE ? r.thread_id : CMNOS_DBGLOG_THREAD_NONE,
                   r.ticks);
    }
    return true;
}

void cmnos_dbglog_close(void)
{
    __atomic_store_n(&L.on, (uint8_t)0, __ATOMIC_SEQ_CST);
    L.nbufs = 0;
}

void cmnos_dbglog_send_set(cmnos_dbglog_send_fn fn) { __atomic_store_n(&L.send, fn, __ATOMIC_RELEASE); }

void cmnos_dbglog_buf_done(void *w)
{
    for (uint32_t i = 0; i < L.nbufs; i++) {
        cmnos_dbglog_buf &b = L.bufs[i];
        if (b.buf != w || __atomic_load_n(&b.closed, __ATOMIC_ACQUIRE) != CMNOS_DBGLOG_WITH_HOST)
            continue;
        kora_mutex_lock(&L.lock);
        buf_fresh(b, kora_timer_get_ticks());
        __atomic_store_n(&b.closed, (uint32_t)CMNOS_DBGLOG_OPEN, __ATOMIC_RELEASE);
        __atomic_sub_fetch(&L.full, 1u, __ATOMIC_RELAXED);
        L.returned++;
        kora_mutex_unlock(&L.lock);
        progress_note();
        /* Closed buffers that waited for an event buffer go now. */
        if (__atomic_load_n(&L.full, __ATOMIC_ACQUIRE) != 0)
            upload_ask();
        return;
    }
}

void cmnos_dbglog_buf_lost(void *w)
{
    for (uint32_t i = 0; i < L.nbufs; i++) {
        cmnos_dbglog_buf &b = L.bufs[i];
        if (b.buf != w || __atomic_load_n(&b.closed, __ATOMIC_ACQUIRE) != CMNOS_DBGLOG_WITH_HOST)
            continue;
        /* The records from the first on: three header words, then the
         * argument bytes the third word's low byte gives. */
        const uint32_t fill = __atomic_load_n(&b.fill, __ATOMIC_ACQUIRE);
        uint32_t recs = 0;
        for (uint32_t at = L.first; at + 3 <= fill; recs++)
            at += 3 + (b.buf[at + 2] & 0xFFu) / 4;
        kora_mutex_lock(&L.lock);
        __atomic_add_fetch(&L.bufs[L.current].dropped, recs + b.dropped, __ATOMIC_RELAXED);
        L.lost++;
        kora_mutex_unlock(&L.lock);
        return;
    }
}

void cmnos_dbglog_link_reset(void)
{
    for (uint32_t i = 0; i < L.nbufs; i++)
        if (__atomic_load_n(&L.bufs[i].closed, __ATOMIC_ACQUIRE) == CMNOS_DBGLOG_WITH_HOST)
            cmnos_dbglog_buf_done(L.bufs[i].buf);
    __atomic_store_n(&L.pending[0], 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&L.pending[1], 0u, __ATOMIC_RELEASE);
}

void cmnos_dbglog_upload(void)
{
    __atomic_store_n(&L.pending[1], 0u, __ATOMIC_RELEASE);
    const cmnos_dbglog_send_fn send = __atomic_load_n(&L.send, __ATOMIC_ACQUIRE);
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE) || send == nullptr)
        return;
    /* In the order they closed; one that a writer is still in holds the
     * ones after it back for a later upload. */
    for (;;) {
        cmnos_dbglog_buf *oldest = nullptr;
        kora_mutex_lock(&L.lock);
        for (uint32_t i = 0; i < L.nbufs; i++) {
            cmnos_dbglog_buf &c = L.bufs[i];
            if (__atomic_load_n(&c.closed, __ATOMIC_ACQUIRE) == CMNOS_DBGLOG_CLOSED &&
                (oldest == nullptr || (int32_t)(c.closed_at - oldest->closed_at) < 0))
                oldest = &c;
        }
        kora_mutex_unlock(&L.lock);
        if (oldest == nullptr || !binlog_buf_idle(oldest))
            return;
        cmnos_dbglog_buf &b = *oldest;
        const uint32_t fill = __atomic_load_n(&b.fill, __ATOMIC_ACQUIRE);
        binlog_buf_seal(b.buf, CMNOS_DBGLOG_HDR_WORDS, fill * 4, b.dropped);
        __atomic_store_n(&b.closed, (uint32_t)CMNOS_DBGLOG_WITH_HOST, __ATOMIC_RELEASE);
        if (!send(reinterpret_cast<uint8_t *>(b.buf + 3), (fill - 3) * 4, b.buf)) {
            /* Not now (no event buffer, no host): a later upload takes it. */
            if (__atomic_load_n(&b.closed, __ATOMIC_ACQUIRE) == CMNOS_DBGLOG_WITH_HOST)
                __atomic_store_n(&b.closed, (uint32_t)CMNOS_DBGLOG_CLOSED, __ATOMIC_RELEASE);
            L.send_refused++;
            return;
        }
        L.sent++;
    }
}

void cmnos_dbglog_flush(uint32_t reason, uint32_t arg)
{
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE))
        return;
    kora_mutex_lock(&L.lock);
    const uint32_t cur = __atomic_load_n(&L.current, __ATOMIC_ACQUIRE);
    if (__atomic_load_n(&L.bufs[cur].fill, __ATOMIC_ACQUIRE) > L.first)
        (void)switch_locked(cur, kora_timer_get_ticks());
    const uint32_t upto = L.closes;
    kora_mutex_unlock(&L.lock);
    L.last_reason = reason;
    cmnos_dbglog_upload();
    L.flushes++;
    /* A stop's flush (reason 0 with its ticket) tells its waiter what it
     * closed. */
    if (reason == 0 && arg != 0) {
        __atomic_store_n(&L.stop_upto, upto, __ATOMIC_SEQ_CST);
        __atomic_store_n(&L.stop_done, arg, __ATOMIC_SEQ_CST);
    }
    progress_note();
}

namespace {

void flush_on_hif(uint32_t reason, uint32_t arg)
{
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    if (cmnos_thread_get_current_id() == 0 || hif == nullptr) {
        cmnos_dbglog_flush(reason, arg);
        return;
    }
    uint8_t *p = static_cast<uint8_t *>(cmnos_thread_msg_buf_alloc(hif, CMNOS_DBGLOG_MSG_FLUSH, 8));
    if (p == nullptr)
        return;
    __atomic_add_fetch(&L.pending[0], 1u, __ATOMIC_ACQ_REL);
    memset(p, 0, 8);
    p[0] = (uint8_t)reason;
    memcpy(p + 4, &arg, 4);
    cmnos_thread_msg_post_ex(hif);
}

}  // namespace

namespace {

/* Buffers closed at or before close count upto that have not come back. */
uint32_t out_upto(uint32_t upto)
{
    uint32_t n = 0;
    kora_mutex_lock(&L.lock);
    for (uint32_t i = 0; i < L.nbufs; i++) {
        const cmnos_dbglog_buf &b = L.bufs[i];
        const uint32_t st = __atomic_load_n(&b.closed, __ATOMIC_ACQUIRE);
        n += st != CMNOS_DBGLOG_OPEN && (int32_t)(b.closed_at - upto) <= 0;
    }
    kora_mutex_unlock(&L.lock);
    return n;
}

/* Waits while the progress word still reads seen, until deadline (ticks);
 * false once the deadline has passed. */
bool progress_wait(uint32_t seen, uint64_t deadline)
{
    const uint64_t now = kora_timer_get_ticks();
    if (now >= deadline)
        return false;
    (void)kora_futex_wait_timeout(&L.progress, seen, deadline - now);
    return true;
}

}  // namespace

bool cmnos_dbglog_stop_hand_over(uint64_t budget_ticks)
{
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE) || L.nbufs == 0 ||
        __atomic_load_n(&L.send, __ATOMIC_ACQUIRE) == nullptr || cmnos_thread_get_by_id(0) == nullptr ||
        cmnos_thread_get_current_id() == 0)
        return true;
    const uint64_t deadline = kora_timer_get_ticks() + budget_ticks;
    uint32_t ticket = __atomic_add_fetch(&L.stop_tickets, 1u, __ATOMIC_SEQ_CST);
    if (ticket == 0)
        ticket = __atomic_add_fetch(&L.stop_tickets, 1u, __ATOMIC_SEQ_CST);
    flush_on_hif(0, ticket);
    for (;;) {
        const uint32_t seen = __atomic_load_n(&L.progress, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&L.stop_done, __ATOMIC_SEQ_CST) == ticket &&
            out_upto(__atomic_load_n(&L.stop_upto, __ATOMIC_SEQ_CST)) == 0)
            return true;
        if (!progress_wait(seen, deadline))
            return false;
    }
}

bool cmnos_dbglog_last_hand_over(uint64_t budget_ticks, void (*poll)(void))
{
    if (cmnos_thread_get_current_id() != 0)
        return false;
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE) || L.nbufs == 0 ||
        __atomic_load_n(&L.send, __ATOMIC_ACQUIRE) == nullptr)
        return true;
    const uint64_t deadline = kora_timer_get_ticks() + budget_ticks;
    cmnos_dbglog_flush(0, 0);
    kora_mutex_lock(&L.lock);
    const uint32_t upto = L.closes;
    kora_mutex_unlock(&L.lock);
    for (;;) {
        if (poll != nullptr)
            poll();
        if (out_upto(upto) == 0)
            return true;
        if (kora_timer_get_ticks() >= deadline)
            return false;
        /* No WLAN_HIF takes the upload asked for at a completion. */
        cmnos_dbglog_upload();
        kora_sleep_ticks(1);
    }
}

void dbglog_flush_params_set(uint32_t reason, const void *params)
{
    const auto *p = static_cast<const uint8_t *>(params);
    if (p != nullptr && reason == CMNOS_DBGLOG_REASON_PARAMS5) {
        L.params[0] = reason;
        memcpy(&L.params[1], p, 5 * 4);
    } else if (p != nullptr && reason == CMNOS_DBGLOG_REASON_PARAMS2) {
        L.params[0] = reason;
        L.params[1] = p[0];
        L.params[2] = p[1];
    } else {
        L.params[0] = 0;
    }
}

void dbglog_flush_req(uint32_t reason, const void *params)
{
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE) || L.nbufs == 0) {
        no_log_note();
        return;
    }
    if (reason == 0) {
        flush_on_hif(0, 0);
        return;
    }
    if (L.host_level <= CMNOS_DBGLOG_HOST_FLUSH_MAX)
        return;
    if (params != nullptr)
        dbglog_flush_params_set(reason, params);
    flush_on_hif(reason, L.params[0] != 0 ? L.params[1] : 0);
}

void dbglog_flush_check(void)
{
    if (!__atomic_load_n(&L.on, __ATOMIC_ACQUIRE) || L.nbufs == 0 ||
        __atomic_load_n(&L.pending[0], __ATOMIC_ACQUIRE) != 0 || __atomic_load_n(&L.pending[1], __ATOMIC_ACQUIRE) != 0)
        return;
    const uint8_t level = L.host_level;
    if (level <= CMNOS_DBGLOG_HOST_FLUSH_MAX)
        flush_on_hif(level, 0);
    else if (__atomic_load_n(&L.full, __ATOMIC_ACQUIRE) > CMNOS_DBGLOG_FULL_MANY)
        flush_on_hif(CMNOS_DBGLOG_REASON_FULL, 0);
}

void cmnos_dbglog_timer_start(void)
{
    cmnos_timer_setfn(&g_check_timer, check_expiry, nullptr);
    cmnos_timer_arm(&g_check_timer, (uint64_t)CMNOS_DBGLOG_CHECK_MS * 1000u, 1);
}

void cmnos_dbglog_upload_msg_hdlr(void *, uint64_t, uint64_t, uint64_t) { cmnos_dbglog_upload(); }

void cmnos_dbglog_flush_msg_hdlr(void *, void *payload, uint32_t bytes)
{
    if (__atomic_load_n(&L.pending[0], __ATOMIC_ACQUIRE) != 0)
        __atomic_sub_fetch(&L.pending[0], 1u, __ATOMIC_ACQ_REL);
    if (payload == nullptr || bytes < 8)
        return;
    const auto *p = static_cast<const uint8_t *>(payload);
    uint32_t arg;
    memcpy(&arg, p + 4, 4);
    cmnos_dbglog_flush(p[0], arg);
}
