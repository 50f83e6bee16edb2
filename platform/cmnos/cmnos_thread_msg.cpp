/*
 * Inter-thread messages of the WLAN threads.
 *
 * Each thread has a main FIFO (messages from other threads, and from
 * itself when asked) and a self FIFO; all threads share the handler table
 * cmnos_comm_fn_tbl indexed by message id.  Any thread sends a call
 * (cmnos_thread_msg_send) or reserves room for a payload, fills it and
 * commits it (reserve or alloc, then post).  The owner
 * drains its main FIFO from its loop on signal 56; a commit to the self
 * FIFO drains it at once on the caller's thread, nested in the caller's
 * handler.
 *
 * Locking: a FIFO's mutex is held from reserve to commit and during a
 * send, so writers on other threads queue behind a reservation.  Only the
 * owner reads; the read index moves under the reader lock.  The write
 * index is published with release order after the slots it covers.
 *
 * What must never fail: a message id beyond the table must never index
 * it.  Send and reserve are the doors through which ids enter, and their
 * callers already live with a refusal (a full FIFO), so an id of 198 or
 * more is refused there the same way: send returns 0, reserve null, and
 * nothing is written.  Alloc promises a payload, so it stops the image on
 * any refusal.  An id in a slot was checked when it was written; a bad one
 * at the drain means the ring itself is damaged, and the drain asserts.
 */
/* One module split by concern: its records name the module. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "cmnos_thread"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

cmnos_comm_fn cmnos_comm_fn_tbl[CMNOS_THREAD_MSG_MAX_ID];
uint8_t cmnos_thread_msg_alloc_fail_tid;

#define CMNOS_MSG_KIND_SHIFT 24
#define CMNOS_MSG_ID_MASK 0x00FFFFFFu

static inline uint64_t cmnos_msg_slot(uint32_t lo, uint32_t hi)
{
    return (uint64_t)lo | ((uint64_t)hi << 32);
}

static inline uint32_t cmnos_msg_slots_for(uint32_t length)
{
    return (length + 7) / 8;
}

/* ---- handler table ----------------------------------------------------------- */

void cmnos_thread_msg_fn_set(uint32_t msg_id, cmnos_msg_fn_t handler, void *arg)
{
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    cmnos_comm_fn_tbl[msg_id].handler = (void *)handler;
    cmnos_comm_fn_tbl[msg_id].arg = arg;
}

void cmnos_thread_msg_handler_set(uint32_t msg_id, cmnos_msg_call_fn_t handler, void *arg)
{
    cmnos_thread_msg_fn_set(msg_id, cmnos_msg_fn_call(handler), arg);
}

void cmnos_thread_msg_data_handler_set(uint32_t msg_id, cmnos_msg_data_fn_t handler, void *arg)
{
    cmnos_thread_msg_fn_set(msg_id, cmnos_msg_fn_data(handler), arg);
}

static const cmnos_comm_fn *cmnos_msg_fn(const cmnos_thread_blk *thread, uint32_t msg_id)
{
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    const cmnos_comm_fn *tbl = thread->handlers ? thread->handlers : cmnos_comm_fn_tbl;
    if (thread->handlers)
        A_ASSERT(msg_id < thread->handler_count);
    return &tbl[msg_id];
}

/* ---- FIFOs --------------------------------------------------------------------- */

static void cmnos_msg_fifo_init(cmnos_msg_fifo *f, uint32_t n)
{
    memset(f, 0, sizeof(*f));
    kora_mutex_init(&f->mutex);
    kora_mutex_init(&f->reader_lock);
    f->alloc = cmnos_allocram_soc_arena((n + 1) * 8 + 7);
    f->buf = (uint64_t *)(((uintptr_t)f->alloc + 7) & ~(uintptr_t)7);
    f->size = n + 1;
    f->low_water = n;
}

void cmnos_thread_msg_fifos_alloc(cmnos_thread_blk *blk, const cmnos_thread_setup_cfg *cfg)
{
    uint32_t self_slots = cfg->self_fifo_bytes == 0 ? CMNOS_THREAD_MSG_SELF_DEFAULT_SLOTS
                                                    : cmnos_msg_slots_for(cfg->self_fifo_bytes);
    cmnos_msg_fifo_init(&blk->main_fifo, 4 * cfg->main_fifo_msgs);
    cmnos_msg_fifo_init(&blk->self_fifo, self_slots);
}

static uint32_t cmnos_msg_free(const cmnos_msg_fifo *f)
{
    uint32_t r = __atomic_load_n(&f->saved_read_idx, __ATOMIC_ACQUIRE);
    return (r + f->size - f->write_idx - 1) % f->size;
}

static void cmnos_msg_low_water(cmnos_msg_fifo *f, uint32_t free_slots)
{
    if (free_slots < f->low_water)
        f->low_water = free_slots;
}

uint32_t cmnos_thread_msg_free_slots(cmnos_thread_blk *thread)
{
    if (thread == nullptr)
        return 0;
    kora_mutex_lock(&thread->main_fifo.mutex);
    uint32_t f = cmnos_msg_free(&thread->main_fifo);
    kora_mutex_unlock(&thread->main_fifo.mutex);
    return f;
}

/* ---- send ----------------------------------------------------------------------- */

uint32_t cmnos_thread_msg_send(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t flags, uint64_t p1,
                               uint32_t p2, uint32_t p3)
{
    (void)flags; /* only the message trace reads the low five bits */
    A_ASSERT(thread != nullptr);
    if (msg_id >= CMNOS_THREAD_MSG_MAX_ID)
        return 0;
    if (cmnos_thread_get_current() == thread && msg_id != CMNOS_THREAD_MSG_ID_QUEUED) {
        const cmnos_comm_fn *fn = cmnos_msg_fn(thread, msg_id);
        if (fn->handler)
            ((cmnos_msg_call_fn_t)fn->handler)(fn->arg, p1, p2, p3);
        return 1;
    }
    cmnos_msg_fifo *f = &thread->main_fifo;
    kora_mutex_lock(&f->mutex);
    if (cmnos_msg_free(f) < 4) {
        kora_mutex_unlock(&f->mutex);
        return 0;
    }
    uint32_t w = f->write_idx;
    f->buf[w] = cmnos_msg_slot(msg_id | (CMNOS_THREAD_MSG_KIND_CALL << CMNOS_MSG_KIND_SHIFT), 0);
    f->buf[(w + 1) % f->size] = p1;
    f->buf[(w + 2) % f->size] = cmnos_msg_slot(p2, 0);
    f->buf[(w + 3) % f->size] = cmnos_msg_slot(p3, 0);
    __atomic_store_n(&f->write_idx, (w + 4) % f->size, __ATOMIC_RELEASE);
    cmnos_msg_low_water(f, cmnos_msg_free(f));
    kora_mutex_unlock(&f->mutex);
    cmnos_thread_signal_raise(thread->sig, CMNOS_THREAD_SIG_MSG);
    return 1;
}

/* ---- reserve and commit ------------------------------------------------------------ */

static cmnos_msg_fifo *cmnos_msg_fifo_for(cmnos_thread_blk *thread, uint32_t self_flag)
{
    if (cmnos_thread_get_current() == thread && self_flag == 0)
        return &thread->self_fifo;
    return &thread->main_fifo;
}

/* Where a payload of n slots (plus header) can start, or -1. */
static int32_t cmnos_msg_place(cmnos_msg_fifo *f, uint32_t n, uint32_t free_slots)
{
    uint32_t r = __atomic_load_n(&f->saved_read_idx, __ATOMIC_ACQUIRE);
    uint32_t w = f->write_idx;
    if (r > w)
        return free_slots > n ? (int32_t)w : -1;
    uint32_t tail = f->size - w - (r == 0 ? 1 : 0);
    if (tail > n)
        return (int32_t)w;
    if (r >= 1 && r - 1 > n) {
        /* The marker is in place before the reader can see the new index. */
        f->buf[w] = cmnos_msg_slot(CMNOS_THREAD_MSG_WRAP_LO, CMNOS_THREAD_MSG_WRAP_HI);
        __atomic_store_n(&f->write_idx, 0u, __ATOMIC_RELEASE);
        return 0;
    }
    return -1;
}

void *cmnos_thread_msg_reserve_ex(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length,
                                  uint32_t self_flag)
{
    A_ASSERT(thread != nullptr);
    /* Refused before the mutex: the caller gets nothing to commit. */
    if (msg_id >= CMNOS_THREAD_MSG_MAX_ID)
        return nullptr;
    cmnos_msg_fifo *f = cmnos_msg_fifo_for(thread, self_flag);
    uint32_t n = cmnos_msg_slots_for(length);
    kora_mutex_lock(&f->mutex);
    uint32_t free_slots = cmnos_msg_free(f);
    int32_t at = cmnos_msg_place(f, n, free_slots);
    if (at < 0) {
        WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 5,
                 "LACK ROOM IN %s THREAD'S MSG QUEUE FIFO (need %d, have %d); readIndex=%d writeIndex=%d",
                 thread->name, n + 1, free_slots, f->saved_read_idx, f->write_idx);
        kora_mutex_unlock(&f->mutex);
        return nullptr;
    }
    cmnos_msg_low_water(f, free_slots);
    f->buf[at] = cmnos_msg_slot(msg_id | (CMNOS_THREAD_MSG_KIND_DATA << CMNOS_MSG_KIND_SHIFT), length);
    f->resv_len = n + 1;
    f->resv_flags |= 1;
    return &f->buf[at + 1];
}

void *cmnos_thread_msg_reserve(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length)
{
    return cmnos_thread_msg_reserve_ex(thread, msg_id, length, 0);
}

void *cmnos_thread_msg_alloc_ex(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length, uint32_t mode)
{
    void *payload = cmnos_thread_msg_reserve_ex(thread, msg_id, length, mode == 1 ? 1 : 0);
    if (payload != nullptr)
        return payload;
    uint32_t caller = cmnos_thread_get_current_id();
    WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 5,
             "CMNOS_Buf_Alloc_Failure Buffer_Full_thread_id = %d Current_thread_id = %d \n",
             thread->thread_id, caller == CMNOS_THREAD_ID_NONE ? 65535u : caller);
    cmnos_thread_msg_alloc_fail_tid = (uint8_t)thread->kora_tid;
    A_ASSERT(payload != nullptr);
    return payload;
}

void *cmnos_thread_msg_alloc(cmnos_thread_blk *thread, uint32_t msg_id, uint32_t length)
{
    return cmnos_thread_msg_alloc_ex(thread, msg_id, length, 0);
}

void cmnos_thread_msg_post_ex(cmnos_thread_blk *thread, uint32_t self_flag)
{
    A_ASSERT(thread != nullptr);
    cmnos_msg_fifo *f = cmnos_msg_fifo_for(thread, self_flag);
    A_ASSERT(f->resv_flags & 1);
    __atomic_store_n(&f->write_idx, (f->write_idx + f->resv_len) % f->size, __ATOMIC_RELEASE);
    f->resv_flags &= ~1u;
    cmnos_msg_low_water(f, cmnos_msg_free(f));
    kora_mutex_unlock(&f->mutex);
    if (f == &thread->main_fifo)
        cmnos_thread_signal_raise(thread->sig, CMNOS_THREAD_SIG_MSG);
    else
        cmnos_thread_msg_process(thread, f);
}

void cmnos_thread_msg_post(cmnos_thread_blk *thread)
{
    cmnos_thread_msg_post_ex(thread, 0);
}

/* ---- drain ------------------------------------------------------------------------ */

static uint64_t cmnos_msg_take(cmnos_msg_fifo *f)
{
    kora_mutex_lock(&f->reader_lock);
    uint64_t v = f->buf[f->read_idx];
    f->read_idx = (f->read_idx + 1) % f->size;
    kora_mutex_unlock(&f->reader_lock);
    return v;
}

static void cmnos_msg_hist_begin(cmnos_thread_blk *thread, uint32_t msg_id)
{
    cmnos_thread_hist_ent *e = &thread->msg_hist[thread->msg_hist_idx];
    e->id = msg_id;
    e->start_ms = (uint32_t)cmnos_time_ms();
    e->end_ms = 0xFFFFFFFFu;
}

static void cmnos_msg_hist_end(cmnos_thread_blk *thread)
{
    cmnos_thread_hist_ent *e = &thread->msg_hist[thread->msg_hist_idx];
    e->end_ms = (uint32_t)cmnos_time_ms();
    if (e->end_ms - e->start_ms >= CMNOS_THREAD_LONG_RUN_MS) {
        thread->msg_long[thread->msg_long_idx] = *e;
        if (++thread->msg_long_idx > CMNOS_THREAD_LONG_RUN_LEN - 1)
            thread->msg_long_idx = 0;
    }
    thread->msg_hist_idx = (uint16_t)((thread->msg_hist_idx + 1) % CMNOS_THREAD_HIST_LEN);
}

/* Reads the message at the read index and runs its handler. */
static void cmnos_msg_handle_one(cmnos_thread_blk *thread, cmnos_msg_fifo *f)
{
    uint64_t head = cmnos_msg_take(f);
    uint32_t lo = (uint32_t)head;
    uint32_t kind = lo >> CMNOS_MSG_KIND_SHIFT;
    if (kind == 0xFF) {
        kora_mutex_lock(&f->reader_lock);
        f->read_idx = 0;
        kora_mutex_unlock(&f->reader_lock);
        return;
    }
    if (kind != CMNOS_THREAD_MSG_KIND_CALL && kind != CMNOS_THREAD_MSG_KIND_DATA)
        return;
    uint32_t msg_id = lo & CMNOS_MSG_ID_MASK;
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    const cmnos_comm_fn *fn = cmnos_msg_fn(thread, msg_id);
    if (kind == CMNOS_THREAD_MSG_KIND_DATA) {
        uint32_t length = (uint32_t)(head >> 32);
        void *payload = &f->buf[f->read_idx];
        kora_mutex_lock(&f->reader_lock);
        f->read_idx += cmnos_msg_slots_for(length);
        if (f->read_idx >= f->size)
            f->read_idx = 0;
        kora_mutex_unlock(&f->reader_lock);
        cmnos_msg_hist_begin(thread, msg_id);
        if (fn->handler)
            ((cmnos_msg_data_fn_t)fn->handler)(fn->arg, payload, (uint16_t)length);
    } else {
        uint64_t p1 = cmnos_msg_take(f);
        uint32_t p2 = (uint32_t)cmnos_msg_take(f);
        uint32_t p3 = (uint32_t)cmnos_msg_take(f);
        cmnos_msg_hist_begin(thread, msg_id);
        if (fn->handler)
            ((cmnos_msg_call_fn_t)fn->handler)(fn->arg, p1, p2, p3);
    }
    A_ASSERT(thread->stack[0] == CMNOS_THREAD_STACK_MAGIC_PATTERN);
    cmnos_msg_hist_end(thread);
}

static bool cmnos_msg_empty(const cmnos_msg_fifo *f)
{
    return f->read_idx == __atomic_load_n(&f->write_idx, __ATOMIC_ACQUIRE);
}

uint32_t cmnos_thread_msg_process(cmnos_thread_blk *thread, cmnos_msg_fifo *f)
{
    f->nesting++;
    uint64_t start_ms = cmnos_time_ms();
    uint32_t taken = 0;
    uint32_t result = 0;
    while (!cmnos_msg_empty(f)) {
        if (taken >= thread->max_msgs_per_drain ||
            (taken >= 1 && cmnos_time_ms() - start_ms >= CMNOS_THREAD_MSG_DRAIN_BUDGET_MS)) {
            result = 1;
            break;
        }
        cmnos_msg_handle_one(thread, f);
        taken++;
        /* A nested drain must not free a payload its outer handler uses. */
        if (f->nesting == 1)
            __atomic_store_n(&f->saved_read_idx, f->read_idx, __ATOMIC_RELEASE);
    }
    f->nesting--;
    return result;
}

static cmnos_thread_msg_drained_fn_t cmnos_msg_drained_hook;

cmnos_thread_msg_drained_fn_t cmnos_thread_msg_drained_hook_set(cmnos_thread_msg_drained_fn_t fn)
{
    return __atomic_exchange_n(&cmnos_msg_drained_hook, fn, __ATOMIC_ACQ_REL);
}

uint32_t cmnos_thread_msg_drain(cmnos_thread_blk *thread)
{
    if (cmnos_thread_msg_process(thread, &thread->main_fifo))
        return CMNOS_SIG_RES_AGAIN;
    const cmnos_thread_msg_drained_fn_t hook = __atomic_load_n(&cmnos_msg_drained_hook, __ATOMIC_ACQUIRE);
    if (hook != nullptr && thread->main_fifo.nesting == 0)
        hook(thread);
    return 0;
}

uint32_t cmnos_thread_msg_drain_handler(void *blk)
{
    return cmnos_thread_msg_drain((cmnos_thread_blk *)blk);
}
