/*
 * The WLAN log call, kept in memory.
 *
 * Every layer calls wlan_log() through WLAN_LOG, from any thread, on hot
 * paths and on the way to a stop: it must be cheap, take no lock and never
 * fail.  A record names its message by descriptor index and carries the
 * packed code, the system tick, the writer's cmnos thread id and up to nine
 * argument words.  Each record goes to the binary log (dbglog.cpp), whose
 * buffers travel to the host, and also to a ring in memory that tests and
 * debuggers read back (wlan_log_mem.h): a tap that sees every record,
 * before the level gate and before wlan_log_init, so a module's tests can
 * read what it logged without an uploaded buffer.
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

struct wlan_log_mem_slot {
    uint32_t stamp;        /* seq + 1 once complete, 0 while being written */
    wlan_log_mem_rec rec;
};

static wlan_log_mem_slot wlan_log_mem_ring[WLAN_LOG_MEM_RECS];
static uint32_t wlan_log_mem_next;

/* The count in the code is the record's; never more than the caller gave. */
static uint32_t wlan_log_nargs(uint32_t code, uint32_t given)
{
    uint32_t n = code & 0xFu;
    if (n > WLAN_LOG_MAX_ARGS)
        n = WLAN_LOG_MAX_ARGS;
    return n < given ? n : given;
}

void wlan_log(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs)
{
    /* One clock read and one thread lookup serve both copies of the record. */
    const uint64_t now = kora_timer_get_ticks();
    const uint32_t tid = cmnos_thread_get_current_id();
    uint32_t seq = __atomic_fetch_add(&wlan_log_mem_next, 1, __ATOMIC_RELAXED);
    wlan_log_mem_slot *slot = &wlan_log_mem_ring[seq % WLAN_LOG_MEM_RECS];
    __atomic_store_n(&slot->stamp, 0, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    wlan_log_mem_rec *r = &slot->rec;
    uint32_t n = args != nullptr ? wlan_log_nargs(code, nargs) : 0;
    r->desc_index = desc_index;
    r->code = code;
    r->ticks = now;
    r->thread_id = tid;
    r->nargs = n;
    for (uint32_t i = 0; i < n; i++)
        r->args[i] = args[i];
    __atomic_store_n(&slot->stamp, seq + 1, __ATOMIC_RELEASE);
    wlan_log_record_at(desc_index, code, args, nargs, now, tid);
}

uint32_t wlan_log_mem_written(void)
{
    return __atomic_load_n(&wlan_log_mem_next, __ATOMIC_ACQUIRE);
}

bool wlan_log_mem_read(uint32_t seq, wlan_log_mem_rec *out)
{
    const wlan_log_mem_slot *slot = &wlan_log_mem_ring[seq % WLAN_LOG_MEM_RECS];
    if (__atomic_load_n(&slot->stamp, __ATOMIC_ACQUIRE) != seq + 1)
        return false;
    memcpy(out, &slot->rec, sizeof(*out));
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return __atomic_load_n(&slot->stamp, __ATOMIC_RELAXED) == seq + 1;
}
