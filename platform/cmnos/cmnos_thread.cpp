/*
 * WLAN thread framework (cmnos threads): creation, start barrier, lookup,
 * signal-table registration, priorities, mutexes and barriers, and the
 * orderly deletion of all threads.
 *
 * The WLAN main init (on the platform thread) calls cmnos_threads_init,
 * then cmnos_thread_create once per started table row, then
 * cmnos_threads_start_wait.  Each new thread runs the trampoline, which
 * stores its block under the thread-local key and defines its two timers,
 * then its init function, which registers its rows and calls
 * cmnos_thread_setup before entering the loop (cmnos_thread_loop.cpp).
 * cmnos_threads_delete runs on the platform thread.
 *
 * Locking: the thread list and the foreign blocks are written only while
 * the creation lock (a semaphore) is held or before any thread runs; the
 * barrier count is guarded by the barrier lock; the barrier list by the
 * module mutex.  A thread's signal table is written by that thread only.
 * Creation must not fail: an RTOS refusal stops the image.
 */
#include "platform/cmnos/cmnos_thread.h"

#include <cstring>

#include "core/timer/timer_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

cmnos_sig_tbl cmnos_sig_tbls[CMNOS_THREAD_MAX_THREADS];

static cmnos_thread_blk *cmnos_thread_list;
static uint32_t cmnos_thread_created;

kora_tls_key_t cmnos_thread_key;
volatile uint32_t cmnos_thread_key_ready;
__thread cmnos_thread_self_t cmnos_thread_self;
uint32_t cmnos_thread_self_gen = 1;
static kora_mutex_t cmnos_thread_key_lock;

/* Start-up: barrier semaphore and lock, start token, creation lock. */
static kora_sem_t cmnos_thread_barrier_sem;
static kora_mutex_t cmnos_thread_barrier_lock;
static uint32_t cmnos_thread_barrier_count;
static uint32_t cmnos_thread_barrier_parties;
static kora_sem_t cmnos_thread_start_token;
static kora_sem_t cmnos_thread_create_lock;

static kora_mutex_t cmnos_thread_module_lock;
static uint32_t cmnos_thread_module_lock_ready;
static cmnos_barrier *cmnos_barrier_list;
static cmnos_barrier cmnos_global_sync_barrier;

/* ---- thread-local key ------------------------------------------------------ */

/* Created on first use: foreign threads may register before the table
 * threads exist. */
static kora_tls_key_t cmnos_thread_key_make(void)
{
    kora_mutex_lock(&cmnos_thread_key_lock);
    if (!cmnos_thread_key_ready) {
        int rc = kora_tls_create_key(&cmnos_thread_key, nullptr);
        A_ASSERT(rc == KORA_EOK);
        __atomic_store_n(&cmnos_thread_key_ready, 1u, __ATOMIC_RELEASE);
    }
    kora_mutex_unlock(&cmnos_thread_key_lock);
    return cmnos_thread_key;
}

/* The calling thread's block and its id word, together. */
static void cmnos_thread_self_set(kora_tls_key_t key, const void *blk, uint32_t thread_id)
{
    /* Read first: a key deleted meanwhile leaves the word stale too. */
    const uint32_t gen = __atomic_load_n(&cmnos_thread_self_gen, __ATOMIC_ACQUIRE);
    kora_tls_set_specific(key, blk);
    cmnos_thread_self.id = blk != nullptr ? thread_id : CMNOS_THREAD_ID_NONE;
    cmnos_thread_self.gen = gen;
}

/* ---- lookup ------------------------------------------------------------------ */

cmnos_thread_blk *cmnos_thread_get_by_id(uint32_t thread_id)
{
    if (thread_id >= CMNOS_THREAD_MAX_THREADS)
        return nullptr;
    return cmnos_sig_tbls[thread_id].blk;
}

cmnos_thread_blk *cmnos_thread_find_by_name(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (cmnos_thread_blk *b = cmnos_thread_list; b; b = b->next) {
        if (b->name && strncmp(b->name, name, CMNOS_THREAD_NAME_CMP_MAX) == 0)
            return b;
    }
    return nullptr;
}

cmnos_thread_blk *cmnos_thread_list_head(void)
{
    return cmnos_thread_list;
}

uint32_t cmnos_thread_count(void)
{
    return cmnos_thread_created;
}

static cmnos_thread_blk *cmnos_thread_find_by_kora_id(uint32_t tid)
{
    for (cmnos_thread_blk *b = cmnos_thread_list; b; b = b->next) {
        if (b->kora_tid == tid)
            return b;
    }
    return nullptr;
}

void cmnos_thread_register_foreign(uint32_t thread_id, const char *name)
{
    /* Only the four head fields exist: nothing may read further. */
    uint32_t *pseudo = (uint32_t *)cmnos_allocram_soc_arena(4 * sizeof(uint32_t));
    pseudo[0] = 1;
    pseudo[1] = (uint32_t)kora_thread_get_id();
    pseudo[2] = thread_id;
    pseudo[3] = (uint32_t)(uintptr_t)name;
    cmnos_thread_self_set(cmnos_thread_key_make(), pseudo, thread_id);
}

void cmnos_thread_set_current(cmnos_thread_blk *blk)
{
    cmnos_thread_self_set(cmnos_thread_key_make(), blk, blk != nullptr ? blk->thread_id : CMNOS_THREAD_ID_NONE);
}

void cmnos_thread_forget_current(void)
{
    if (__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        cmnos_thread_self_set(cmnos_thread_key, nullptr, CMNOS_THREAD_ID_NONE);
}

/* A thread outside the table (an interrupt service thread) becomes the
 * WLAN thread of that id and name for the lookups and the log. */
void cmnos_thread_register_current(uint32_t thread_id, const char *name)
{
    cmnos_thread_register_foreign(thread_id, name);
}

bool cmnos_thread_is_not_rt(void)
{
    uint32_t id = cmnos_thread_get_current_id();
    return id != 8 && id != 1;
}

/* ---- priorities ---------------------------------------------------------------- */

void cmnos_thread_set_priority(uint32_t kora_tid, uint32_t priority)
{
    kora_thread_set_priority((kora_thread_t)kora_tid, (int32_t)(priority & 0xFFFF));
}

void cmnos_thread_raise_priority(void)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    A_ASSERT(me != nullptr);
    cmnos_thread_set_priority(me->kora_tid, CMNOS_THREAD_RAISED_PRIORITY);
}

/* ---- mutexes and barriers ------------------------------------------------------ */

void cmnos_mutex_init(kora_mutex_t *m)
{
    if (!cmnos_thread_module_lock_ready) {
        kora_mutex_init(&cmnos_thread_module_lock);
        cmnos_thread_module_lock_ready = 1;
    }
    kora_mutex_init(m);
}

void cmnos_barrier_init(cmnos_barrier *b, uint32_t parties)
{
    kora_barrier_init(&b->barrier, parties);
    kora_mutex_lock(&cmnos_thread_module_lock);
    b->next = cmnos_barrier_list;
    cmnos_barrier_list = b;
    kora_mutex_unlock(&cmnos_thread_module_lock);
}

cmnos_barrier *cmnos_global_barrier(void)
{
    return &cmnos_global_sync_barrier;
}

void cmnos_global_obj_sync(void)
{
    kora_barrier_wait(&cmnos_global_sync_barrier.barrier);
}

/* ---- signal tables --------------------------------------------------------------- */

void cmnos_sig_tbl_init(cmnos_sig_tbl *tbl, cmnos_thread_blk *blk, uint32_t priority,
                        cmnos_sig_row *rows, uint32_t *order, uint32_t row_cap,
                        cmnos_sig_disp *disp, uint32_t disp_cap)
{
    tbl->row_count = 0;
    tbl->order = order;
    tbl->rows = rows;
    tbl->disp_count = 0;
    tbl->disp = disp;
    tbl->blk = blk;
    tbl->priority = priority;
    tbl->hooks_pre = nullptr;
    tbl->hooks_post = nullptr;
    tbl->row_cap = row_cap;
    tbl->disp_cap = disp_cap;
}

uint32_t cmnos_sig_tbl_add(cmnos_sig_tbl *tbl, uint32_t bit, cmnos_sig_handler_t handler, void *arg)
{
    A_ASSERT(tbl->row_count < tbl->row_cap);
    uint32_t i = tbl->row_count++;
    tbl->rows[i].bit = bit;
    tbl->rows[i].handler = handler;
    tbl->rows[i].arg = arg;
    tbl->order[i] = i;
    return i;
}

/* One dispatcher per thread id: a row carries only its argument, so the
 * thread id is in the function itself. */
template <uint32_t Id>
static uint32_t cmnos_thread_dispatcher(void *index)
{
    return cmnos_thread_dispatch(Id, (uint32_t)(uintptr_t)index);
}

static const cmnos_sig_handler_t cmnos_thread_dispatchers[CMNOS_THREAD_MAX_THREADS] = {
    cmnos_thread_dispatcher<0>, cmnos_thread_dispatcher<1>,  cmnos_thread_dispatcher<2>,
    cmnos_thread_dispatcher<3>, cmnos_thread_dispatcher<4>,  cmnos_thread_dispatcher<5>,
    cmnos_thread_dispatcher<6>, cmnos_thread_dispatcher<7>,  cmnos_thread_dispatcher<8>,
    cmnos_thread_dispatcher<9>, cmnos_thread_dispatcher<10>, cmnos_thread_dispatcher<11>,
};

uint32_t cmnos_sig_tbl_add_dispatched(cmnos_sig_tbl *tbl, uint32_t bit, cmnos_sig_handler_t handler,
                                      void *arg)
{
    A_ASSERT(tbl->blk != nullptr && tbl->blk->thread_id < CMNOS_THREAD_MAX_THREADS);
    A_ASSERT(tbl->disp_count < tbl->disp_cap);
    uint32_t d = tbl->disp_count++;
    tbl->disp[d].handler = handler;
    tbl->disp[d].arg = arg;
    tbl->disp[d].bit = bit;
    return cmnos_sig_tbl_add(tbl, bit, cmnos_thread_dispatchers[tbl->blk->thread_id],
                             (void *)(uintptr_t)d);
}

uint32_t cmnos_thread_dispatch(uint32_t thread_id, uint32_t index)
{
    if (thread_id >= CMNOS_THREAD_MAX_THREADS) {
        cmnos_error_trace_record();
        return 0;
    }
    cmnos_sig_tbl *tbl = &cmnos_sig_tbls[thread_id];
    A_ASSERT(index < tbl->disp_count);
    return tbl->disp[index].handler(tbl->disp[index].arg);
}

void cmnos_sig_tbl_add_common(cmnos_sig_tbl *tbl, cmnos_thread_exit_hook_t exit_hook, bool with_timers)
{
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, (void *)exit_hook);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, tbl->blk);
    if (!with_timers)
        return;
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_TIMER_A, cmnos_thread_timer_handler, tbl->blk);
    cmnos_sig_tbl_add(tbl, CMNOS_THREAD_SIG_TIMER_B, cmnos_thread_timer_handler, tbl->blk);
}

void cmnos_thread_signal_handler_set(uint32_t thread_id, uint32_t bit, void *handler)
{
    if (bit == CMNOS_INTR_UNBOUND_BIT || thread_id >= CMNOS_THREAD_MAX_THREADS)
        return;
    cmnos_sig_tbl *tbl = &cmnos_sig_tbls[thread_id];
    bool matched = false;
    for (uint32_t i = 0; i < tbl->disp_count; i++) {
        if (tbl->disp[i].bit == bit) {
            tbl->disp[i].arg = handler;
            matched = true;
        }
    }
    if (matched)
        return;
    for (uint32_t i = 0; i < tbl->row_count; i++) {
        if (tbl->rows[i].bit == bit)
            tbl->rows[i].arg = handler;
    }
}

/* ---- wait hooks ---------------------------------------------------------------- */

static cmnos_wait_hook_node **cmnos_thread_hook_list(uint32_t thread_id, uint32_t code)
{
    if (thread_id >= CMNOS_THREAD_MAX_THREADS)
        return nullptr;
    if (code == CMNOS_THREAD_WAIT_HOOK_PRE)
        return &cmnos_sig_tbls[thread_id].hooks_pre;
    if (code == CMNOS_THREAD_WAIT_HOOK_POST)
        return &cmnos_sig_tbls[thread_id].hooks_post;
    return nullptr;
}

void cmnos_thread_wait_hook_add(uint32_t thread_id, uint32_t code, cmnos_wait_hook_node *node,
                                cmnos_wait_hook_fn_t handler, void *arg)
{
    cmnos_wait_hook_node **list = cmnos_thread_hook_list(thread_id, code);
    A_ASSERT(list != nullptr);
    node->flags = 1;
    node->handler = handler;
    node->arg = arg;
    node->next = *list;
    *list = node;
}

void cmnos_thread_wait_hooks_run(uint32_t thread_id, uint32_t code)
{
    cmnos_wait_hook_node **list = cmnos_thread_hook_list(thread_id, code);
    if (list == nullptr)
        return;
    for (cmnos_wait_hook_node *n = *list; n; n = n->next) {
        if (n->flags & 1)
            n->handler(n->arg, code);
    }
}

/* ---- creation and start barrier --------------------------------------------------- */

void cmnos_threads_init(uint32_t nthreads)
{
    kora_sem_init(&cmnos_thread_barrier_sem, 0);
    kora_mutex_init(&cmnos_thread_barrier_lock);
    cmnos_thread_barrier_count = 0;
    cmnos_thread_barrier_parties = nthreads;
    kora_sem_init(&cmnos_thread_start_token, 0);
    kora_sem_init(&cmnos_thread_create_lock, 1);
    cmnos_thread_key_make();
    cmnos_mutex_init(&cmnos_thread_park_record()->lock);
    kora_sem_init(&cmnos_thread_park_record()->sem, 0);
    cmnos_barrier_init(&cmnos_global_sync_barrier, 2);
}

static void cmnos_thread_trampoline(void *arg)
{
    cmnos_thread_blk *created = (cmnos_thread_blk *)arg;
    /* The token says the creator has written our RTOS id into the block. */
    kora_sem_down(&cmnos_thread_start_token);
    kora_sem_up(&cmnos_thread_create_lock);
    cmnos_thread_blk *me = cmnos_thread_find_by_kora_id((uint32_t)kora_thread_get_id());
    A_ASSERT(me == created);
    cmnos_thread_self_set(cmnos_thread_key, me, me->thread_id);
    cmnos_thread_timers_define(me);
    me->init_fn(me);
    kora_thread_exit(0);
}

cmnos_thread_blk *cmnos_thread_create(const char *name, uint32_t thread_id, uint32_t priority,
                                      uint32_t stack_bytes, cmnos_thread_init_fn_t init_fn,
                                      uint32_t word6, uint32_t word7)
{
    A_ASSERT(thread_id < CMNOS_THREAD_MAX_THREADS);
    /* The stack first: it only needs bytes, and its start is moved up to 8
     * below.  The block holds 64-bit signal words that must sit on 8 bytes
     * whatever the arena's own alignment. */
    uint8_t *stack = (uint8_t *)cmnos_allocram_soc_arena(stack_bytes);
    cmnos_thread_blk *blk =
        (cmnos_thread_blk *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(cmnos_thread_blk), 8);
    memset(blk, 0, sizeof(*blk));
    uint32_t skip = (uint32_t)((8 - ((uintptr_t)stack & 7)) & 7);
    memset(stack, CMNOS_THREAD_STACK_MAGIC_PATTERN, stack_bytes);
    blk->stack = stack;
    blk->stack_size = stack_bytes - skip;
    blk->name = name;
    blk->thread_id = thread_id;
    blk->word6 = word6;
    blk->word7 = word7;
    blk->init_fn = init_fn;
    kora_signal64_init(&blk->sig_obj);
    blk->sig = &blk->sig_obj;
    blk->next = cmnos_thread_list;
    cmnos_thread_list = blk;
    cmnos_thread_created++;
    cmnos_sig_tbls[thread_id].blk = blk;

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_priority(&attr, (int32_t)priority);
    kora_thread_attr_set_stack(&attr, stack + skip, blk->stack_size);

    kora_sem_down(&cmnos_thread_create_lock);
    kora_thread_t tid = 0;
    int rc = kora_thread_create(&tid, &attr, cmnos_thread_trampoline, blk);
    A_ASSERT(rc == KORA_EOK);
    blk->kora_tid = (uint32_t)tid;
    kora_sem_up(&cmnos_thread_start_token);
    return blk;
}

/* The creator waits at the same turnstile as the threads and passes it on
 * like them: it may arrive before some of them, and keeping the token would
 * strand those still waiting. */
void cmnos_threads_start_wait(void)
{
    kora_sem_down(&cmnos_thread_barrier_sem);
    kora_sem_up(&cmnos_thread_barrier_sem);
}

/* Every thread but the last waits; the last one opens the turnstile and each
 * waiter passes the token on once, so nobody runs a loop before all have
 * reached it. */
void cmnos_thread_barrier_wait(void)
{
    kora_mutex_lock(&cmnos_thread_barrier_lock);
    bool last = ++cmnos_thread_barrier_count >= cmnos_thread_barrier_parties;
    kora_mutex_unlock(&cmnos_thread_barrier_lock);
    if (!last)
        kora_sem_down(&cmnos_thread_barrier_sem);
    kora_sem_up(&cmnos_thread_barrier_sem);
}

/* ---- deletion ------------------------------------------------------------------ */

void cmnos_threads_delete(void)
{
    WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete\n");
    for (cmnos_thread_blk *b = cmnos_thread_list; b; b = b->next) {
        WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: send exit to 0x%x thread app id\n",
                 b->thread_id);
        cmnos_thread_signal_raise(b->sig, CMNOS_THREAD_SIG_EXIT);
    }
    for (cmnos_thread_blk *b = cmnos_thread_list; b; b = b->next) {
        WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: wait for thread app id 0x%x to exit\n",
                 b->thread_id);
        kora_thread_join((kora_thread_t)b->kora_tid, nullptr);
        WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: thread app id 0x%x is done\n",
                 b->thread_id);
        timer_undef(&b->timer_a);
        timer_undef(&b->timer_b);
    }
    for (cmnos_thread_blk *b = cmnos_thread_list; b; b = b->next)
        kora_signal64_destroy(b->sig);

    kora_mutex_lock(&cmnos_thread_key_lock);
    if (cmnos_thread_key_ready) {
        __atomic_store_n(&cmnos_thread_key_ready, 0u, __ATOMIC_RELEASE);
        __atomic_add_fetch(&cmnos_thread_self_gen, 1u, __ATOMIC_RELEASE);
        kora_tls_delete_key(cmnos_thread_key);
    }
    kora_mutex_unlock(&cmnos_thread_key_lock);
    /* The start semaphores are plain words here: nothing to release. */

    WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: clean up mutex locks\n");
    kora_mutex_destroy(&cmnos_thread_module_lock);
    cmnos_thread_module_lock_ready = 0;
    WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: clean up thread barriers\n");
    cmnos_barrier_list = nullptr;
    WLAN_LOG(CMNOS_THREAD_LOG_MODULE, 4, "cmnos_threads_delete: do global cleanups\n");
    cmnos_thread_list = nullptr;
    cmnos_thread_created = 0;
    for (uint32_t i = 0; i < CMNOS_THREAD_MAX_THREADS; i++)
        cmnos_sig_tbls[i] = cmnos_sig_tbl{};
}
