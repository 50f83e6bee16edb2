/*
 * Generic callback thread "gen_cb_ctxt": runs deferred calls.
 *
 * Any thread may post a function with one 32-bit argument; the thread calls
 * them later in its own context, in posting order.  Start-up starts it in
 * init group 0 (after the watchdog), and it lives as long as the image.  A
 * thread that cannot be started stops the image (through the task
 * launcher's fatal path); a post never fails loudly: without memory for
 * the item the call is dropped.
 *
 * Locking rule: the queue's own lock serialises posters and the thread.
 * The thread clears its work bit before it drains the queue, so an item
 * posted during a drain is either taken by that drain or wakes the thread
 * again, never left behind.
 */
#include "core/gen_cb/gen_cb.h"

#include "core/memheap/malloc.h"
#include "core/queue/queue.h"
#include "core/startup/init_fns.h"
#include "core/tms/tms_utils.h"
#include "kora/kora.h"

#define GEN_CB_WORK_BIT 0x1u
#define GEN_CB_STACK_SIZE 2048
#define GEN_CB_PRIORITY 205

/* gen_cb_ctxt.started */
#define GEN_CB_IDLE 0u
#define GEN_CB_STARTING 1u /* queue and signal being set up */
#define GEN_CB_READY 2u

/* One deferred call, from the heap; the link must stay first. */
struct gen_cb_item {
    q_link_type link;
    gen_cb_fn fn;
    uint32_t arg;
    uint32_t rsvd;
};
static_assert(sizeof(gen_cb_item) == 16, "work item is 16 bytes");

struct gen_cb_ctxt_type {
    kora_signal_t sig;
    q_type queue;
    uint32_t started;
};

static gen_cb_ctxt_type gen_cb_ctxt;

static void gen_cb_drain(void)
{
    gen_cb_item *item;
    while ((item = (gen_cb_item *)q_get(&gen_cb_ctxt.queue)) != nullptr) {
        item->fn(item->arg);
        fw_free(item);
    }
}

static void gen_cb_task(void *)
{
    for (;;) {
        uint32_t bits = kora_signal_wait(&gen_cb_ctxt.sig, GEN_CB_WORK_BIT);
        if (!(bits & GEN_CB_WORK_BIT))
            continue;
        kora_signal_clear(&gen_cb_ctxt.sig, GEN_CB_WORK_BIT);
        gen_cb_drain();
    }
}

void gen_cb_init(void)
{
    uint32_t expected = GEN_CB_IDLE;
    if (!__atomic_compare_exchange_n(&gen_cb_ctxt.started, &expected, GEN_CB_STARTING, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;
    q_init(&gen_cb_ctxt.queue);
    kora_signal_init(&gen_cb_ctxt.sig);
    __atomic_store_n(&gen_cb_ctxt.started, GEN_CB_READY, __ATOMIC_RELEASE);
    tms_utils_task_launch("gen_cb_ctxt", GEN_CB_STACK_SIZE, GEN_CB_PRIORITY, gen_cb_task, nullptr, 1);
}

/* A post that comes before start-up has started the thread starts it, so
 * that the queue it lands in exists and the call is not lost. */
static void gen_cb_ready(void)
{
    gen_cb_init();
    while (__atomic_load_n(&gen_cb_ctxt.started, __ATOMIC_ACQUIRE) != GEN_CB_READY)
        kora_sleep_ticks(1);
}

void gen_cb_post(gen_cb_fn fn, uint32_t arg)
{
    if (fn == nullptr)
        return;
    gen_cb_ready();
    gen_cb_item *item = (gen_cb_item *)fw_malloc(sizeof(gen_cb_item));
    if (item == nullptr)
        return;
    item->fn = fn;
    item->arg = arg;
    item->rsvd = 0;
    q_link(item, &item->link);
    q_put(&gen_cb_ctxt.queue, &item->link);
    kora_signal_set(&gen_cb_ctxt.sig, GEN_CB_WORK_BIT);
}
