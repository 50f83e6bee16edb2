/*
 * The event trace ring (see wlan_dbg_trace.h for who drives it).
 *
 * A record is one atomic increment of the write counter, which gives the
 * recorder its slot, and a copy of at most 48 bytes; no lock and no
 * allocation, because every layer records from its hot paths.  Streaming
 * is driven by the recorders themselves: the one that first sees more than
 * a chunk waiting sets the send-requested flag (atomically, so only one
 * raises) and signals "WLAN_HIF"; the chunk sender there clears the flag.
 *
 * What must never fail: nothing here asserts; the filter tables are only
 * indexed through checked indexes, and a record never copies more than 40
 * data bytes nor reads a null data pointer.
 *
 * Locking rule: the counter, the flags, the last and first-unsent slots
 * are touched with atomics only; the suspend change holds the filter's
 * mutex, and only it writes the suspend word, the state word and the
 * generation.
 */
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/debug/wlan_dbg_trace_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log.h"

#define WLAN_DBG_TRACE_LOG_MODULE 3u
#define WLAN_DBG_TRACE_LOG_INFO 3u

static wlan_dbg_trace_ctl wlan_dbg_trace;
static wlan_dbg_trace_filter wlan_dbg_trace_flt;

static void wlan_dbg_trace_filter_reset(wlan_dbg_trace_filter *f)
{
    kora_mutex_init(&f->mutex);
    f->state = 0;
    f->suspend = 0;
    f->suspend_gen = 0;
    memset(f->module_en, 0, sizeof(f->module_en));
    f->module_en[0] = WLAN_DBG_TRACE_INIT_MODULE_EN;
    memset(f->cat_mask, 0, sizeof(f->cat_mask));
    for (uint32_t m = WLAN_DBG_TRACE_INIT_CAT_FIRST; m <= WLAN_DBG_TRACE_INIT_CAT_LAST; m++)
        f->cat_mask[m] = WLAN_DBG_TRACE_INIT_CAT_MASK;
}

void wlan_dbg_trace_init(void)
{
    wlan_dbg_trace_ctl *c = &wlan_dbg_trace;
    /* The record array lives as long as the image: a later WLAN start
     * finds it and starts it over instead of taking another one from an
     * arena that never frees.  Recorders test the ring pointer first, so
     * it goes last. */
    uint8_t *recs = __atomic_exchange_n(&c->recs, (uint8_t *)nullptr, __ATOMIC_ACQ_REL);
    if (recs == nullptr)
        recs = (uint8_t *)cmnos_allocram(WLAN_DBG_TRACE_ARENA, WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE,
                                         0);
    memset(recs, 0, WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE);
    c->num_recs = WLAN_DBG_TRACE_NUM_RECS;
    c->rec_size = WLAN_DBG_TRACE_REC_SIZE;
    c->last_slot = 0;
    c->wr_cnt = 0;
    c->first_unsent = 0;
    c->flags = WLAN_DBG_TRACE_F_INIT;
    wlan_dbg_trace_filter_reset(&wlan_dbg_trace_flt);
    __atomic_store_n(&c->recs, recs, __ATOMIC_RELEASE);
}

void wlan_dbg_trace_forget(void)
{
    wlan_dbg_trace_ctl *c = &wlan_dbg_trace;
    __atomic_store_n(&c->recs, (uint8_t *)nullptr, __ATOMIC_RELEASE);
    c->flags = 0;
}

static bool wlan_dbg_trace_pass(uint32_t module, uint32_t category)
{
    const wlan_dbg_trace_filter *f = &wlan_dbg_trace_flt;
    uint32_t m = module & (WLAN_DBG_TRACE_MODULES - 1);
    if (category >= WLAN_DBG_TRACE_CATEGORIES)
        return false;
    if (((f->cat_mask[m] >> category) & 1u) == 0)
        return false;
    return ((f->module_en[m / 32u] >> (m % 32u)) & 1u) != 0;
}

static void wlan_dbg_trace_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* Raises the chunk signal once per request when more than a chunk waits. */
static void wlan_dbg_trace_kick(wlan_dbg_trace_ctl *c, uint32_t slot)
{
    uint32_t flags = __atomic_load_n(&c->flags, __ATOMIC_ACQUIRE);
    if (flags & (WLAN_DBG_TRACE_F_STREAM_OFF | WLAN_DBG_TRACE_F_SEND_REQ))
        return;
    uint32_t first = __atomic_load_n(&c->first_unsent, __ATOMIC_RELAXED);
    uint32_t waiting = (slot - first) & (WLAN_DBG_TRACE_NUM_RECS - 1);
    if (waiting <= WLAN_DBG_TRACE_CHUNK_RECS)
        return;
    uint32_t old = __atomic_fetch_or(&c->flags, WLAN_DBG_TRACE_F_SEND_REQ, __ATOMIC_ACQ_REL);
    if (old & (WLAN_DBG_TRACE_F_SEND_REQ | WLAN_DBG_TRACE_F_STREAM_OFF))
        return;
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(WLAN_DBG_TRACE_SIG_THREAD);
    if (hif != nullptr)
        cmnos_thread_signal_raise(hif->sig, WLAN_DBG_TRACE_SIG);
}

void wlan_dbg_trace_record(uint32_t module, uint32_t event_id, uint32_t category,
                           const void *data, uint32_t length)
{
    wlan_dbg_trace_ctl *c = &wlan_dbg_trace;
    uint8_t *recs = __atomic_load_n(&c->recs, __ATOMIC_ACQUIRE);
    if (recs == nullptr || !wlan_dbg_trace_pass(module, category))
        return;
    uint32_t cnt = __atomic_fetch_add(&c->wr_cnt, 1u, __ATOMIC_ACQ_REL);
    uint32_t slot = cnt & (WLAN_DBG_TRACE_NUM_RECS - 1);
    __atomic_store_n(&c->last_slot, slot, __ATOMIC_RELAXED);

    uint8_t *r = recs + slot * WLAN_DBG_TRACE_REC_SIZE;
    uint32_t gen = __atomic_load_n(&wlan_dbg_trace_flt.suspend_gen, __ATOMIC_RELAXED);
    uint32_t w0 = (module & WLAN_DBG_TRACE_W0_MODULE_MASK) |
                  ((gen & 7u) << WLAN_DBG_TRACE_W0_GEN_SHIFT) |
                  (((cnt >> WLAN_DBG_TRACE_CNT_LAP_SHIFT) & 3u) << WLAN_DBG_TRACE_W0_LAP_SHIFT);
    wlan_dbg_trace_put32(r, w0);
    wlan_dbg_trace_put32(r + 4, event_id);
    uint32_t n = length < WLAN_DBG_TRACE_DATA_MAX ? length : WLAN_DBG_TRACE_DATA_MAX;
    if (data != nullptr && n != 0)
        memcpy(r + 8, data, n);

    wlan_dbg_trace_kick(c, slot);
}

void wlan_dbg_trace_stream_start(void)
{
    wlan_dbg_trace_ctl *c = &wlan_dbg_trace;
    __atomic_store_n(&c->first_unsent, __atomic_load_n(&c->last_slot, __ATOMIC_RELAXED),
                     __ATOMIC_RELAXED);
    __atomic_store_n(&c->flags, WLAN_DBG_TRACE_F_STREAMING, __ATOMIC_RELEASE);
}

void wlan_dbg_trace_set_module_mask(uint32_t word_index, uint32_t value)
{
    if (word_index >= WLAN_DBG_TRACE_MODULE_WORDS)
        return;
    __atomic_store_n(&wlan_dbg_trace_flt.module_en[word_index], value, __ATOMIC_RELAXED);
}

void wlan_dbg_trace_set_category_mask(uint32_t module, uint32_t value)
{
    if (module >= WLAN_DBG_TRACE_MODULES)
        return;
    __atomic_store_n(&wlan_dbg_trace_flt.cat_mask[module], (uint8_t)value, __ATOMIC_RELAXED);
}

void wlan_dbg_trace_suspend(uint32_t enable)
{
    wlan_dbg_trace_filter *f = &wlan_dbg_trace_flt;
    kora_mutex_lock(&f->mutex);
    uint32_t was = f->suspend & 1u;
    f->suspend = (f->suspend & ~1u) | (enable != 0 ? 1u : 0u);
    if (f->suspend != 0)
        f->state = 0;
    /* Each suspend and each resume starts a new generation, so the host
     * can tell records on either side of a suspend apart even when the
     * ring has lapped in between. */
    if ((f->suspend & 1u) != was)
        __atomic_store_n(&f->suspend_gen, f->suspend_gen + 1u, __ATOMIC_RELAXED);
    WLAN_LOG(WLAN_DBG_TRACE_LOG_MODULE, WLAN_DBG_TRACE_LOG_INFO,
             "suspend_en:%d, module %d, evt_trace_in_suspend %d", enable, 0, f->suspend);
    kora_mutex_unlock(&f->mutex);
}

uint32_t wlan_dbg_trace_send_chunk(void *arg)
{
    (void)arg;
    wlan_dbg_trace_ctl *c = &wlan_dbg_trace;
    uint8_t *recs = __atomic_load_n(&c->recs, __ATOMIC_ACQUIRE);
    uint32_t first = __atomic_load_n(&c->first_unsent, __ATOMIC_RELAXED);
    uint32_t last = __atomic_load_n(&c->last_slot, __ATOMIC_RELAXED);
    uint32_t waiting = (last - first) & (WLAN_DBG_TRACE_NUM_RECS - 1);
    if (recs != nullptr && waiting >= WLAN_DBG_TRACE_CHUNK_RECS) {
        uint32_t to_end = WLAN_DBG_TRACE_NUM_RECS - first;
        uint32_t n = to_end < WLAN_DBG_TRACE_CHUNK_RECS ? to_end : WLAN_DBG_TRACE_CHUNK_RECS;
        void *p = recs + first * WLAN_DBG_TRACE_REC_SIZE;
        plat_dump_wal_ops_get()->pkt_info_post(p, WLAN_DBG_TRACE_PKT_TYPE, n * WLAN_DBG_TRACE_REC_SIZE);
        __atomic_store_n(&c->first_unsent, (first + n) & (WLAN_DBG_TRACE_NUM_RECS - 1),
                         __ATOMIC_RELAXED);
    }
    __atomic_fetch_and(&c->flags, ~WLAN_DBG_TRACE_F_SEND_REQ, __ATOMIC_ACQ_REL);
    return CMNOS_SIG_RES_CONTINUE;
}

const wlan_dbg_trace_ctl *wlan_dbg_trace_ctl_get(void)
{
    return &wlan_dbg_trace;
}

const wlan_dbg_trace_filter *wlan_dbg_trace_filter_get(void)
{
    return &wlan_dbg_trace_flt;
}
