/*
 * The WLAN log call: the in-memory copy and the binary log's record.
 *
 * Every layer calls wlan_log() through WLAN_LOG, from any thread, on hot
 * paths and on the way to a stop: it must be cheap, take no lock and never
 * fail.  A record names its message by descriptor index and carries the
 * packed code, the system tick, the writer's cmnos thread id and up to nine
 * argument words.  Each record is written here into the binary log's
 * current buffer (dbglog.cpp keeps the buffers, switches and uploads
 * them), and also, before wlan_log_init or while someone asked for it
 * (wlan_log_mem_keep: the tests), into a ring in memory read back through
 * wlan_log_mem.h: a tap that sees every record, before the level gate, so
 * the records of the start-up are replayed into the first buffer and a
 * module's tests can read what it logged without an uploaded buffer.
 * Once the binary log is up, a record asked for by nobody else costs no
 * more than its binary copy.
 *
 * Concurrency: a writer takes its sequence number with one atomic add and
 * owns that ring slot; the slot's stamp is cleared before and set after the
 * fill, so a reader that sees the same stamp before and after its copy got
 * a whole record.  A writer lapped by the ring simply overwrites.
 */
#include "platform/log/wlan_log.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log_mem.h"
#include "types/wlan_binlog.h"

/* Each id is shared by the log calls of one area of the firmware. */
const char *const wlan_log_module_names[WLAN_LOG_MODULE_IDS] = {
    "wlan_platform",  /* 0 */
    "cmnos_thread",   /* 1 */
    "wal_tx",         /* 2 */
    "hif",            /* 3 */
    "htc",            /* 4 */
    "wal",            /* 5 */
    "wlan_ctrl",      /* 6 */
    "wal_tx_compl",   /* 7 */
    "sched",          /* 8 */
    "htt",            /* 9 */
    "wal_emlsr",      /* 10 */
    "wal_coex",       /* 11 */
    "whal",           /* 12 */
    nullptr,          /* 13 */
    nullptr,          /* 14 */
    nullptr,          /* 15 */
    nullptr,          /* 16 */
    nullptr,          /* 17 */
    nullptr,          /* 18 */
    "sm",             /* 19 */
    "wlan_dev",       /* 20 */
    "wlan_vdev_mgr",  /* 21 */
    "wlan_cp",        /* 22 */
    "wlan_peer_rate", /* 23 */
    "wlan_scan",      /* 24 */
    nullptr,          /* 25 */
    nullptr,          /* 26 */
    nullptr,          /* 27 */
    nullptr,          /* 28 */
    nullptr,          /* 29 */
    nullptr,          /* 30 */
    nullptr,          /* 31 */
    nullptr,          /* 32 */
    nullptr,          /* 33 */
    nullptr,          /* 34 */
    nullptr,          /* 35 */
    nullptr,          /* 36 */
    nullptr,          /* 37 */
    nullptr,          /* 38 */
    nullptr,          /* 39 */
    nullptr,          /* 40 */
    nullptr,          /* 41 */
    nullptr,          /* 42 */
    nullptr,          /* 43 */
    nullptr,          /* 44 */
    "cmnos_intr",     /* 45 */
    nullptr,          /* 46 */
    "ce",             /* 47 */
};

struct wlan_log_mem_slot {
    uint32_t stamp; /* seq + 1 once complete, 0 while being written */
    wlan_log_mem_rec rec;
};

static wlan_log_mem_slot wlan_log_mem_ring[WLAN_LOG_MEM_RECS];
static uint32_t wlan_log_mem_next;
static uint32_t wlan_log_mem_asked;

/* The in-memory copy is written: asked for, or the binary log not up yet. */
static inline __attribute__((always_inline)) bool wlan_log_mem_tap(void)
{
    return __atomic_load_n(&wlan_log_mem_asked, __ATOMIC_RELAXED) != 0 ||
           !__atomic_load_n(&wlan_log_state.initialised, __ATOMIC_ACQUIRE);
}

/* Words of the record: the code's count, at most nine. */
static inline uint32_t wlan_log_rec_words(uint32_t code)
{
    uint32_t n = code & 0xFu;
    return n > WLAN_LOG_MAX_ARGS ? WLAN_LOG_MAX_ARGS : n;
}

/* Argument words the caller gave that the record carries. */
static inline uint32_t wlan_log_given(const uint32_t *args, uint32_t nargs, uint32_t n)
{
    return args != nullptr ? (nargs < n ? nargs : n) : 0;
}

static inline uint32_t wlan_log_module_level(uint32_t m)
{
    return (wlan_log_levels->active[m / 8] >> (4 * (m % 8))) & 0xFu;
}

/* The binary log's gates: on, initialised (INIT_SEEN: the caller has just
 * seen it so), not suppressed, and the level passes its module's. */
template <bool INIT_SEEN = false>
static inline __attribute__((always_inline)) bool wlan_log_put_passes(uint32_t code)
{
    if (wlan_log_suppress || !wlan_log_state.enabled ||
        (!INIT_SEEN && !__atomic_load_n(&wlan_log_state.initialised, __ATOMIC_ACQUIRE)))
        return false;
    uint32_t level = (code >> 4) & 0x1Fu;
    return level >= WLAN_LOG_LEVEL_ALWAYS || wlan_log_module_level((code >> 9) & 0x7Fu) <= level;
}

/* As binlog_reserve, after the gates; the usual case (room in the current
 * buffer, no other writer in between) runs straight through in line.
 * Returns the record's words with the writer counted in *dp's buffer (the
 * caller writes the header and the n argument words, then calls
 * wlan_log_put_done), or nullptr when the record is gated or dropped. */
template <bool INIT_SEEN = false>
static inline __attribute__((always_inline)) uint32_t *wlan_log_put_begin(uint32_t code, uint32_t n, const uint64_t *at,
                                                                          wlan_log_buf_desc **dp)
{
    if (!wlan_log_put_passes<INIT_SEEN>(code))
        return nullptr;
    binlog_buf *d;
    uint32_t *w = binlog_reserve_fast(&wlan_log_ring, n + 3, at, &d);
    if (w != nullptr)
        *dp = static_cast<wlan_log_buf_desc *>(d);
    return w;
}

/* The record in d is whole: counts it and lets the buffer go. */
static inline void wlan_log_put_done(wlan_log_buf_desc *d)
{
    __atomic_add_fetch(&d->records, 1, __ATOMIC_RELAXED);
    binlog_writer_out(d);
}

/* The binary copy alone: n record words, the first given of them from args,
 * the rest 0. */
static void wlan_log_put(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t n, uint32_t given,
                         uint64_t now, uint32_t tid)
{
    wlan_log_buf_desc *d;
    uint32_t *w = wlan_log_put_begin(code, n, &now, &d);
    if (w == nullptr)
        return;
    binlog_put_header(w, d, now, desc_index, tid, (code >> 4) & 0x1Fu, n);
    uint32_t i = 0;
    for (; i < given; i++)
        w[3 + i] = args[i];
    for (; i < n; i++)
        w[3 + i] = 0;
    wlan_log_put_done(d);
}

/* The in-memory copy's slot for the next sequence number, its stamp
 * cleared while the record is filled; *seq gets the number. */
static inline __attribute__((always_inline)) wlan_log_mem_rec *wlan_log_mem_begin(uint32_t desc_index, uint32_t code,
                                                                                  uint64_t now, uint32_t tid,
                                                                                  uint32_t given, uint32_t *seq)
{
    *seq = __atomic_fetch_add(&wlan_log_mem_next, 1, __ATOMIC_RELAXED);
    wlan_log_mem_slot *slot = &wlan_log_mem_ring[*seq % WLAN_LOG_MEM_RECS];
    __atomic_store_n(&slot->stamp, 0, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    wlan_log_mem_rec *r = &slot->rec;
    r->desc_index = desc_index;
    r->code = code;
    r->ticks = now;
    r->thread_id = tid;
    r->nargs = given;
    return r;
}

static inline void wlan_log_mem_done(uint32_t seq)
{
    wlan_log_mem_slot *slot = &wlan_log_mem_ring[seq % WLAN_LOG_MEM_RECS];
    __atomic_store_n(&slot->stamp, seq + 1, __ATOMIC_RELEASE);
}

/* A call that gives fewer argument words than its code counts: the
 * in-memory copy keeps those given, the binary record pads with 0. */
static __attribute__((noinline)) void wlan_log_short(uint32_t desc_index, uint32_t code, const uint32_t *args,
                                                     uint32_t n, uint32_t given, uint64_t now, uint32_t tid)
{
    if (!wlan_log_mem_tap()) {
        wlan_log_put(desc_index, code, args, n, given, now, tid);
        return;
    }
    uint32_t seq;
    wlan_log_mem_rec *r = wlan_log_mem_begin(desc_index, code, now, tid, given, &seq);
    for (uint32_t i = 0; i < given; i++)
        r->args[i] = args[i];
    wlan_log_put(desc_index, code, args, n, given, now, tid);
    wlan_log_mem_done(seq);
}

/* The record of a code that counts N words, with args holding them, while
 * the in-memory copy is written: both copies carry one thread lookup and
 * one clock read, taken before the gates (the copy sees every record). */
template <uint32_t N>
static __attribute__((noinline)) void wlan_log_fixed_tapped(uint32_t desc_index, uint32_t code, const uint32_t *args)
{
    const uint32_t tid = cmnos_thread_get_current_id();
    const uint64_t now = kora_timer_get_ticks();
    uint32_t seq = 0;
    wlan_log_mem_rec *r = wlan_log_mem_begin(desc_index, code, now, tid, N, &seq);
    if constexpr (N != 0)
        memcpy(r->args, args, N * 4);
    wlan_log_buf_desc *d;
    uint32_t *w = wlan_log_put_begin(code, N, &now, &d);
    if (w != nullptr) {
        binlog_put_header(w, d, now, desc_index, tid, (code >> 4) & 0x1Fu, N);
        if constexpr (N != 0)
            memcpy(&w[3], args, N * 4);
        wlan_log_put_done(d);
    }
    wlan_log_mem_done(seq);
}

/* The record of a code that counts N words, with args holding them.  With
 * no in-memory copy, the gates and the reservation come first: a record
 * the level drops reads neither the clock nor the writer, and one that
 * passes reads them once it has its words.  The stamp is the line's value
 * without the hand-out's ordering: a record's order is its place in the
 * buffer, and a stamp before the buffer's start is the start. */
template <uint32_t N>
static inline __attribute__((always_inline)) void wlan_log_fixed(uint32_t desc_index, uint32_t code,
                                                                 const uint32_t *args)
{
    if (__builtin_expect(wlan_log_mem_tap(), 0)) {
        wlan_log_fixed_tapped<N>(desc_index, code, args);
        return;
    }
    /* No tap: the binary log is initialised (the tap's test saw it). */
    wlan_log_buf_desc *d;
    uint32_t *w = wlan_log_put_begin<true>(code, N, nullptr, &d);
    if (w == nullptr)
        return;
    binlog_put_header(
        w, d, kora_timer_get_ticks_stamp(), desc_index, cmnos_thread_get_current_id(), (code >> 4) & 0x1Fu, N);
    /* A copy of a size known here is a few wide moves. */
    if constexpr (N != 0)
        memcpy(&w[3], args, N * 4);
    wlan_log_put_done(d);
}

#define WLAN_LOG_FN_DEF_(n)                                                                                            \
    WLAN_LOG_CALL void wlan_log_##n(uint32_t desc_index, uint32_t code, const uint32_t *args)                          \
    {                                                                                                                  \
        wlan_log_fixed<n>(desc_index, code, args);                                                                     \
    }
WLAN_LOG_FOR_EACH_COUNT_(WLAN_LOG_FN_DEF_)
#undef WLAN_LOG_FN_DEF_

void wlan_log(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs)
{
    const uint32_t n = wlan_log_rec_words(code);
    const uint32_t given = wlan_log_given(args, nargs, n);
    if (given == n) {
        wlan_log_fns[n](desc_index, code, args);
        return;
    }
    wlan_log_short(desc_index, code, args, n, given, kora_timer_get_ticks(), cmnos_thread_get_current_id());
}

void wlan_log_record(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs)
{
    wlan_log_record_at(desc_index, code, args, nargs, kora_timer_get_ticks(), cmnos_thread_get_current_id());
}

/* Kept out of the compiler's view of wlan_log(), which writes its record
 * in line rather than through this call (clang has no noipa: not inlined
 * there). */
#if defined(__clang__)
#define WLAN_LOG_OUT_OF_VIEW __attribute__((noinline))
#else
#define WLAN_LOG_OUT_OF_VIEW __attribute__((noipa))
#endif
WLAN_LOG_OUT_OF_VIEW void wlan_log_record_at(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs,
                                             uint64_t now, uint32_t tid)
{
    const uint32_t n = wlan_log_rec_words(code);
    wlan_log_put(desc_index, code, args, n, wlan_log_given(args, nargs, n), now, tid);
}

uint32_t wlan_log_mem_written(void) { return __atomic_load_n(&wlan_log_mem_next, __ATOMIC_ACQUIRE); }

void wlan_log_mem_keep(bool on) { __atomic_store_n(&wlan_log_mem_asked, on ? 1u : 0u, __ATOMIC_RELAXED); }

bool wlan_log_mem_kept(void) { return __atomic_load_n(&wlan_log_mem_asked, __ATOMIC_RELAXED) != 0; }

bool wlan_log_mem_read(uint32_t seq, wlan_log_mem_rec *out)
{
    const wlan_log_mem_slot *slot = &wlan_log_mem_ring[seq % WLAN_LOG_MEM_RECS];
    if (__atomic_load_n(&slot->stamp, __ATOMIC_ACQUIRE) != seq + 1)
        return false;
    memcpy(out, &slot->rec, sizeof(*out));
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return __atomic_load_n(&slot->stamp, __ATOMIC_RELAXED) == seq + 1;
}
