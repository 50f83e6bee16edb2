/*
 * WLAN threads of the PCIe-radio image: creation, the start barrier,
 * lookup, signals and deletion (see cmnos_thread.h).
 *
 * The WLAN main init calls cmnos_threads_init and then cmnos_thread_create
 * per started row, on the platform thread; blocks and stacks come from the
 * soc arena.  Each new thread runs the trampoline: it waits until its
 * creator has written the RTOS id into the block, opens the spawn gate for
 * the next creation, keeps its block under the thread-local key, defines
 * its OS timer and runs its body.  cmnos_thread_setup, called by the body, allocates the
 * FIFOs and waits at the barrier; the last arrival releases all.
 *
 * What must never fail: creation (a refusal stops the image) and the block
 * lookups (ids above 9 and names that no thread has give null).
 */
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/cmnos/cmnos_thread_testing.h"

#include <cstring>

#include "core/memheap/malloc.h"
#include "core/timer/timer_client.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/util/sm_pool.h"

kora_tls_key_t cmnos_thread_key;
volatile uint32_t cmnos_thread_key_ready;
cmnos_thread_pools_rec cmnos_thread_pools;

namespace {

cmnos_thread_blk *g_list;
cmnos_thread_blk *g_by_id[CMNOS_THREAD_IDS];
uint32_t g_created;
/* The threads have ended; their blocks, signals and timers are kept. */
bool g_stopped;
uint32_t g_notified[CMNOS_THREAD_IDS];

kora_mutex_t g_barrier_lock;
kora_sem_t g_barrier_sem;
uint32_t g_arrived;
uint32_t g_expected;
/* Creation one at a time: the creator takes the spawn gate, creates the
 * thread and posts the start signal; the new thread waits for the signal
 * (its RTOS id is then in its block) and opens the gate for the next. */
kora_sem_t g_spawn_gate;
kora_sem_t g_start_signal;
kora_sem_t g_done_sem;
kora_mutex_t g_ctx_lock;

/* The soc arena, the caller of cmnos_thread_create recorded. */
constexpr uint32_t k_soc_flags = 3u | 2u << CMNOS_ALLOCRAM_DEPTH_SHIFT;

void pools_unlink(void)
{
    sm_pool_unlink(cmnos_thread_pools.dsr);
    sm_pool_unlink(cmnos_thread_pools.isr);
    sm_pool_unlink(cmnos_thread_pools.msgs);
    cmnos_thread_pools = {};
}

[[noreturn]] void thread_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("cmnos_thread", function, line);
}

void key_make(void)
{
    if (__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        return;
    if (kora_tls_create_key(&cmnos_thread_key, nullptr) != KORA_EOK)
        thread_assert("cmnos_thread_key_make", __LINE__);
    __atomic_store_n(&cmnos_thread_key_ready, 1u, __ATOMIC_RELEASE);
}

void fifo_alloc(cmnos_msg_fifo *f, uint32_t slots)
{
    memset(f, 0, sizeof(*f));
    kora_mutex_init(&f->lock);
    f->slot = static_cast<uint64_t *>(fw_calloc(slots, sizeof(uint64_t)));
    if (f->slot == nullptr)
        thread_assert("cmnos_thread_setup", __LINE__);
    f->size = slots;
    f->low_free = slots - 1;
}

void trampoline(void *arg)
{
    cmnos_thread_blk *me = static_cast<cmnos_thread_blk *>(arg);
    kora_sem_down(&g_start_signal);
    kora_sem_up(&g_spawn_gate);
    kora_tls_set_specific(cmnos_thread_key, me);
    cmnos_timer_thread_init(me);
    me->init_fn(me);
    kora_thread_exit(0);
}

}  // namespace

void cmnos_threads_init(uint32_t nthreads)
{
    kora_sem_init(&g_done_sem, 0);
    kora_mutex_init(&g_ctx_lock);
    kora_sem_init(&g_start_signal, 0);
    kora_sem_init(&g_spawn_gate, 1);
    key_make();
    kora_mutex_init(&g_barrier_lock);
    kora_sem_init(&g_barrier_sem, 0);
    g_arrived = 0;
    g_expected = nthreads;
    pools_unlink();
    cmnos_thread_pools.dsr = sm_pool_create(1024, 2048, 64, "DSR durations");
    cmnos_thread_pools.isr = sm_pool_create_default(128, 0, "ISR durations");
    cmnos_thread_pools.msgs = sm_pool_create_default(512, 0x80000, "thread messages");
    sm_pool_reset(cmnos_thread_pools.dsr);
    sm_pool_reset(cmnos_thread_pools.isr);
    sm_pool_reset(cmnos_thread_pools.msgs);
}

namespace {

cmnos_counted_start *g_counted_head;

}  // namespace

cmnos_counted_start cmnos_thread_start_objs[2];

void cmnos_thread_list_add(cmnos_counted_start *obj, uint32_t count)
{
    if (obj == nullptr)
        return;
    obj->count = count;
    obj->remaining = count;
    obj->waiters = 0;
    if (g_counted_head == nullptr) {
        obj->next = obj;
        g_counted_head = obj;
        return;
    }
    cmnos_counted_start *o = g_counted_head;
    do {
        if (o == obj)
            return;
        o = o->next;
    } while (o != g_counted_head);
    obj->next = g_counted_head->next;
    g_counted_head->next = obj;
}

cmnos_counted_start *cmnos_counted_start_list(void) { return g_counted_head; }

void cmnos_thread_spawn_settle(void)
{
    kora_sem_down(&g_spawn_gate);
    kora_sem_up(&g_spawn_gate);
}

cmnos_thread_blk *cmnos_thread_create(const char *name, uint32_t thread_id, uint32_t priority, uint32_t stack_bytes,
                                      cmnos_thread_init_fn_t init_fn, uint32_t word_a, uint32_t word_b)
{
    if (thread_id >= CMNOS_THREAD_IDS || stack_bytes == 0)
        thread_assert("cmnos_thread_create", __LINE__);
    /* Block and stack from the soc arena, which stops the image rather
     * than refuse. */
    auto *blk = static_cast<cmnos_thread_blk *>(
        cmnos_allocram_base_with_alignment_recurse(k_soc_flags, sizeof(cmnos_thread_blk), alignof(cmnos_thread_blk)));
    auto *stack = static_cast<uint8_t *>(
        cmnos_allocram_base_with_alignment_recurse(k_soc_flags | CMNOS_ALLOCRAM_NO_CLEAR, stack_bytes, 0));
    /* The usable stack starts at the 8-byte aligned base; the bytes the
     * alignment takes are not the thread's. */
    const uint32_t pad = (uint32_t)(-(uintptr_t)stack & 7u);
    if (pad >= stack_bytes)
        thread_assert("cmnos_thread_spawn", __LINE__);
    const uint32_t usable = stack_bytes - pad;
    memset(stack, CMNOS_THREAD_STACK_MARKER, usable);
    blk->stack = stack + pad;
    blk->stack_bytes = usable;
    blk->name = name;
    blk->thread_id = thread_id;
    blk->word_a = word_a;
    blk->word_b = word_b;
    blk->init_fn = init_fn;
    blk->cur_row = CMNOS_THREAD_NO_ROW;
    kora_signal64_init(&blk->sig);
    blk->next = g_list;
    g_list = blk;
    g_stopped = false;
    g_by_id[thread_id] = blk;
    g_created++;

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_priority(&attr, static_cast<int32_t>(priority));
    kora_thread_attr_set_stack(&attr, blk->stack, usable);
    kora_thread_t tid = 0;
    kora_sem_down(&g_spawn_gate);
    if (kora_thread_create(&tid, &attr, trampoline, blk) != KORA_EOK)
        thread_assert("cmnos_thread_spawn", __LINE__);
    blk->kora_tid = static_cast<uint32_t>(tid);
    kora_sem_up(&g_start_signal);
    return blk;
}

void cmnos_thread_setup(const cmnos_thread_setup_rec *rec)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr || rec == nullptr || rec->fifo_slots < 2)
        thread_assert("cmnos_thread_setup", __LINE__);
    me->handlers = rec->handlers;
    me->handler_count = rec->handler_count;
    me->bitmap_bits = rec->bitmap_bits;
    me->max_msgs = rec->max_msgs;
    fifo_alloc(&me->shared_fifo, rec->fifo_slots);
    fifo_alloc(&me->private_fifo, rec->fifo_slots);
    /* A turnstile: the last arrival opens it, each waiter passes it on. */
    kora_mutex_lock(&g_barrier_lock);
    bool last = ++g_arrived >= g_expected;
    kora_mutex_unlock(&g_barrier_lock);
    if (!last)
        kora_sem_down(&g_barrier_sem);
    kora_sem_up(&g_barrier_sem);
}

uint32_t cmnos_thread_barrier_arrived(void) { return __atomic_load_n(&g_arrived, __ATOMIC_ACQUIRE); }

uint32_t cmnos_thread_barrier_expected(void) { return g_expected; }

cmnos_thread_blk *cmnos_thread_get_by_id(uint32_t thread_id)
{
    return thread_id < CMNOS_THREAD_IDS ? g_by_id[thread_id] : nullptr;
}

void cmnos_thread_id_bind(uint32_t thread_id, cmnos_thread_blk *blk)
{
    if (thread_id < CMNOS_THREAD_IDS)
        g_by_id[thread_id] = blk;
}

cmnos_thread_blk *cmnos_thread_find_by_name(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (cmnos_thread_blk *b = g_list; b != nullptr; b = b->next) {
        if (b->name != nullptr && strcmp(b->name, name) == 0)
            return b;
    }
    return nullptr;
}

cmnos_thread_blk *cmnos_thread_list_head(void) { return g_list; }

uint32_t cmnos_thread_count(void) { return g_created; }

void cmnos_thread_signal_raise(cmnos_thread_blk *thread, uint32_t signal)
{
    if (thread == nullptr || signal > 63)
        return;
    kora_signal64_set(&thread->sig, 1ull << signal);
}

void cmnos_thread_sig_rt(void) { cmnos_thread_signal_raise(cmnos_thread_get_by_id(1), CMNOS_THREAD_SIG_NOTIFY); }

void cmnos_thread_sig_others(void)
{
    for (cmnos_thread_blk *b = g_list; b != nullptr; b = b->next) {
        if (b->thread_id != 1)
            cmnos_thread_signal_raise(b, CMNOS_THREAD_SIG_NOTIFY);
    }
}

uint32_t cmnos_thread_notify_sig_hdlr(void *arg)
{
    (void)arg;
    uint32_t id = cmnos_thread_get_current_id();
    if (id < CMNOS_THREAD_IDS)
        __atomic_fetch_add(&g_notified[id], 1u, __ATOMIC_RELAXED);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t cmnos_thread_notify_count(uint32_t thread_id)
{
    return thread_id < CMNOS_THREAD_IDS ? __atomic_load_n(&g_notified[thread_id], __ATOMIC_RELAXED) : 0;
}

uint32_t cmnos_thread_stack_check(cmnos_thread_blk *thread)
{
    if (thread == nullptr || thread->stack == nullptr)
        return 0;
    return thread->stack[0] == CMNOS_THREAD_STACK_MARKER ? 0u : 2u;
}

uint32_t cmnos_thread_exit_sig_hdlr(void *exit_cb)
{
    if (exit_cb != nullptr)
        reinterpret_cast<void (*)(void)>(exit_cb)();
    cmnos_timer_thread_stop(cmnos_thread_get_current());
    kora_thread_exit(0);
}

void cmnos_threads_stop(void)
{
    if (g_stopped)
        return;
    PCIE_LOG(1, 4, "cmnos_threads_delete\n");
    for (cmnos_thread_blk *b = g_list; b != nullptr; b = b->next)
        cmnos_thread_signal_raise(b, CMNOS_THREAD_SIG_EXIT);
    for (cmnos_thread_blk *b = g_list; b != nullptr; b = b->next)
        kora_thread_join(static_cast<kora_thread_t>(b->kora_tid), nullptr);
    g_stopped = true;
}

namespace {
cmnos_thread_blk g_identity[CMNOS_THREAD_IDENTITIES];
}  // namespace

bool cmnos_thread_set_identity(uint32_t thread_id, const char *name)
{
    if (thread_id < CMNOS_THREAD_IDS || thread_id - CMNOS_THREAD_IDS >= CMNOS_THREAD_IDENTITIES)
        return false;
    key_make();
    cmnos_thread_blk *b = &g_identity[thread_id - CMNOS_THREAD_IDS];
    b->thread_id = thread_id;
    b->name = name;
    b->kora_tid = static_cast<uint32_t>(kora_thread_get_id());
    kora_tls_set_specific(cmnos_thread_key, b);
    return true;
}

bool cmnos_thread_stand_in(uint32_t thread_id)
{
    cmnos_thread_blk *b = cmnos_thread_get_by_id(thread_id);
    if (!g_stopped || b == nullptr || cmnos_thread_get_current() != nullptr ||
        !__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        return false;
    kora_tls_set_specific(cmnos_thread_key, b);
    return true;
}

void cmnos_thread_stand_in_end(void)
{
    if (__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE))
        kora_tls_set_specific(cmnos_thread_key, nullptr);
}

void cmnos_threads_delete(void)
{
    cmnos_threads_stop();
    g_stopped = false;
    for (cmnos_thread_blk *b = g_list; b != nullptr; b = b->next) {
        timer_undef(&b->os_timer);
        kora_signal64_destroy(&b->sig);
    }
    g_list = nullptr;
    g_created = 0;
    memset(g_by_id, 0, sizeof(g_by_id));
    pools_unlink();
}
