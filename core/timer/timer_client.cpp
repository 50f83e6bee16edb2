/*
 * Timer client: defines, starts, stops and delivers the image's timers.
 *
 * Callers on any thread define a timer (what its expiry does), start it for
 * a time and stop or undefine it.  Each defined timer owns a kora RTOS timer
 * that sets the timer's bit on the worker's signal object; the worker thread
 * "TIMER_CLIENT_<process id>" (priority 90) wakes, checks which timers are
 * really due and delivers them one after the other: a kora signal, a DALSYS
 * event trigger or a function call.  The worker starts with
 * timer_client_user_init (init group 0) or with the first timer defined
 * before that, whichever comes first; its start must not fail (it stops the
 * image if it does).
 *
 * On the target the root domain's timer driver "/dev/timers" keeps the
 * timer lists and queues expiries to the worker; this form keeps them in
 * the client on kora timers.  The full client (driver methods, delivery
 * history and time limits, sleep, the remaining operations) replaces the
 * inside behind the same calls.
 *
 * Locking rule: timer_lock guards the slot table and every slot; it is
 * never held while a notification is delivered, so a callback may define,
 * start and stop timers itself.
 */
#include "core/timer/timer_client.h"

#include <cstdio>

#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"

timer_group_type timer_default_group;
timer_group_type timer_non_defer_group;

namespace {

constexpr uint32_t TIMER_SLOTS = 128;
constexpr uint32_t TIMER_WORKER_PRIORITY = 90;
constexpr uint32_t TIMER_WORKER_STACK = 4088;
constexpr uint32_t TIMER_WORKER_STACK_BLOCK = 4096;

constexpr uint32_t TIMER_GROUP_DEFERRABLE = 0x1;
constexpr uint32_t TIMER_GROUP_ENABLED = 0x2;

enum { WORKER_NOT_STARTED = 0, WORKER_STARTING = 1, WORKER_RUNNING = 2 };

struct timer_slot {
    uint32_t id;       /* what the owner's word holds; 0 when the slot is free */
    uint32_t notify;   /* timer_notify_type */
    void *obj;         /* signal object, DALSYS event or function */
    uint32_t data;     /* mask or function data */
    timer_group_ptr group;
    uint64_t expiry;   /* system tick of the next expiry while armed */
    uint64_t period;   /* reload in ticks, 0 for one-shot */
    kora_timer_t ktimer;
    uint8_t ktimer_made;
    uint8_t armed;
    uint8_t delivering; /* the worker is delivering this slot's expiry now */
    uint8_t gen;        /* tells a reused slot from its earlier timers */
};

timer_slot timer_slots[TIMER_SLOTS];
kora_mutex_t timer_lock;
kora_signal_t timer_worker_sig;        /* bit (slot & 31) per slot */
volatile uint32_t timer_worker_state;
kora_thread_t timer_worker_tid;
volatile uint32_t timer_delivery_seq;  /* moves on after every delivery */

struct timer_note {
    uint32_t notify;
    void *obj;
    uint32_t data;
};

uint32_t slot_bit(uint32_t i) { return 1u << (i & 31); }

/* Caller holds timer_lock.  The slot the word names, or null. */
timer_slot *slot_of(const timer_type *timer)
{
    uint32_t id = *timer;
    uint32_t idx = (id & 0xFFu) - 1;
    if (id == 0 || idx >= TIMER_SLOTS || timer_slots[idx].id != id)
        return nullptr;
    return &timer_slots[idx];
}

bool unit_valid(timer_unit_type unit) { return (uint32_t)unit <= T_SEC; }

uint64_t mul_sat(uint64_t a, uint64_t b) { return a > ~0ULL / b ? ~0ULL : a * b; }

uint64_t to_ticks(uint64_t t, timer_unit_type unit)
{
    switch (unit) {
    case T_TICK: return t;
    case T_USEC: return kora_us_to_ticks(t);
    case T_MSEC: return kora_us_to_ticks(mul_sat(t, 1000));
    default: return kora_us_to_ticks(mul_sat(t, 1000000));
    }
}

uint64_t from_ticks(uint64_t ticks, timer_unit_type unit)
{
    switch (unit) {
    case T_TICK: return ticks;
    case T_USEC: return kora_ticks_to_us(ticks);
    case T_MSEC: return kora_ticks_to_us(ticks) / 1000;
    default: return kora_ticks_to_us(ticks) / 1000000;
    }
}

void deliver(const timer_note &n)
{
    switch (n.notify) {
    case TIMER_KORA_SIGNAL_TYPE:
        kora_signal_set((kora_signal_t *)n.obj, n.data);
        return;
    case TIMER_KORA_SIGNAL2_TYPE:
        kora_signal2_set((kora_signal2_t *)n.obj, n.data);
        return;
    case TIMER_LORN_SIGNAL_TYPE:
    case TIMER_LORN_SIGNAL2_TYPE:
        ERR_FATAL("Signal type cannot be lorn type. Cb type: %d, sigs_obj: 0x%x, sigs: 0x%x",
                  n.notify, n.obj, n.data);
    case TIMER_FUNC1_CB_TYPE:
        ((timer_t1_cb_type)n.obj)(n.data);
        return;
    case TIMER_DALSYS_EVENT_TYPE:
        DALSYS_EventCtrlEx((DALSYSEventHandle)n.obj, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
        return;
    default:
        return; /* not a kind this client delivers */
    }
}

/* A kora timer fired for the slot's bit: deliver if the slot is really due
 * (it may have been stopped or started again since). */
void deliver_if_due(uint32_t i)
{
    timer_slot *s = &timer_slots[i];
    kora_mutex_lock(&timer_lock);
    if (s->id == 0 || !s->armed || kora_timer_get_ticks() < s->expiry) {
        kora_mutex_unlock(&timer_lock);
        return;
    }
    timer_note n = {s->notify, s->obj, s->data};
    if (s->period != 0)
        s->expiry += s->period;
    else
        s->armed = 0;
    s->delivering = 1;
    kora_mutex_unlock(&timer_lock);

    deliver(n);

    kora_mutex_lock(&timer_lock);
    s->delivering = 0;
    __atomic_add_fetch(&timer_delivery_seq, 1, __ATOMIC_SEQ_CST);
    kora_mutex_unlock(&timer_lock);
    kora_futex_wake(&timer_delivery_seq, 0x7FFFFFFF);
}

void timer_worker(void *)
{
    for (;;) {
        uint32_t bits = kora_signal_wait(&timer_worker_sig, ~0u);
        kora_signal_clear(&timer_worker_sig, bits);
        for (uint32_t i = 0; i < TIMER_SLOTS; i++) {
            if (bits & slot_bit(i))
                deliver_if_due(i);
        }
    }
}

[[noreturn]] void worker_start_failed(void)
{
    printf("timer_client_user_init : CreateWorkerThread failed\n");
    ERR_FATAL("timer_client_user_init : CreateWorkerThread failed\n", 0, 0, 0);
}

void worker_create(void)
{
    kora_mutex_init(&timer_lock);
    kora_signal_init(&timer_worker_sig);

    void *block = fw_malloc(TIMER_WORKER_STACK_BLOCK);
    if (block == nullptr)
        worker_start_failed();
    void *stack = (void *)(((uintptr_t)block + 7) & ~(uintptr_t)7);

    char name[20];
    snprintf(name, sizeof name, "TIMER_CLIENT_%u", (unsigned)kora_process_get_id());
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_priority(&attr, TIMER_WORKER_PRIORITY);
    kora_thread_attr_set_stack(&attr, stack, TIMER_WORKER_STACK);
    if (kora_thread_create(&timer_worker_tid, &attr, timer_worker, nullptr) != KORA_EOK)
        worker_start_failed();
}

/* The first caller starts the worker; the others wait until it runs. */
void worker_ensure(void)
{
    uint32_t state = __atomic_load_n(&timer_worker_state, __ATOMIC_ACQUIRE);
    if (state == WORKER_RUNNING)
        return;
    state = WORKER_NOT_STARTED;
    if (__atomic_compare_exchange_n(&timer_worker_state, &state, WORKER_STARTING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        worker_create();
        __atomic_store_n(&timer_worker_state, WORKER_RUNNING, __ATOMIC_RELEASE);
        kora_futex_wake(&timer_worker_state, 0x7FFFFFFF);
        return;
    }
    while ((state = __atomic_load_n(&timer_worker_state, __ATOMIC_ACQUIRE)) != WORKER_RUNNING)
        kora_futex_wait(&timer_worker_state, state);
}

/* Caller holds timer_lock.  A free slot with its kora timer, or null. */
timer_slot *slot_claim(void)
{
    for (uint32_t i = 0; i < TIMER_SLOTS; i++) {
        timer_slot *s = &timer_slots[i];
        if (s->id != 0 || s->delivering)
            continue;
        if (!s->ktimer_made) {
            if (kora_timer_create(&s->ktimer, &timer_worker_sig, slot_bit(i)) != KORA_EOK)
                return nullptr;
            s->ktimer_made = 1;
        }
        s->gen = (uint8_t)(s->gen + 1);
        s->id = ((uint32_t)s->gen << 8) | (i + 1);
        return s;
    }
    return nullptr;
}

}  // namespace

void timer_client_user_init(void)
{
    worker_ensure();
    timer_group_set_deferrable(&timer_default_group, true);
    timer_group_set_deferrable(&timer_non_defer_group, false);
}

timer_error_type timer_group_set_deferrable(timer_group_ptr group, bool deferrable)
{
    if (group == nullptr)
        return TE_INVALID_PARAMETERS;
    if ((group == &timer_default_group && !deferrable) ||
        (group == &timer_non_defer_group && deferrable))
        return TE_INVALID_PARAMETERS;
    if (deferrable)
        __atomic_or_fetch(group, TIMER_GROUP_DEFERRABLE, __ATOMIC_SEQ_CST);
    else
        __atomic_and_fetch(group, ~TIMER_GROUP_DEFERRABLE, __ATOMIC_SEQ_CST);
    return TE_SUCCESS;
}

timer_error_type timer_group_enable(timer_group_ptr group)
{
    if (group == nullptr)
        return TE_INVALID_PARAMETERS;
    __atomic_or_fetch(group, TIMER_GROUP_ENABLED, __ATOMIC_SEQ_CST);
    return TE_SUCCESS;
}

timer_error_type timer_def(timer_ptr_type timer, timer_group_ptr group, timer_notify_type type,
                           void *sigs_func_addr, uint32_t sigs_mask_data)
{
    if (timer == nullptr)
        return TE_INVALID_PARAMETERS;
    worker_ensure();
    kora_mutex_lock(&timer_lock);
    timer_slot *s = slot_of(timer);
    if (s != nullptr)
        kora_timer_stop(s->ktimer); /* a redefine stops it */
    else
        s = slot_claim();
    if (s == nullptr) {
        kora_mutex_unlock(&timer_lock);
        return TE_FAIL;
    }
    s->notify = type;
    s->obj = sigs_func_addr;
    s->data = sigs_mask_data;
    s->group = group != nullptr ? group : &timer_default_group;
    s->armed = 0;
    s->period = 0;
    *timer = s->id;
    kora_mutex_unlock(&timer_lock);
    return TE_SUCCESS;
}

timer_error_type timer_set_64(timer_ptr_type timer, uint64_t time, uint64_t reload,
                              timer_unit_type unit)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_set_64", timer, 0, 0);
    if (!unit_valid(unit))
        return TE_INVALID_PARAMETERS;
    worker_ensure();
    uint64_t ticks = to_ticks(time, unit);
    uint64_t period = to_ticks(reload, unit);
    kora_mutex_lock(&timer_lock);
    timer_slot *s = slot_of(timer);
    if (s == nullptr) {
        kora_mutex_unlock(&timer_lock);
        return TE_INVALID_PARAMETERS;
    }
    uint64_t now = kora_timer_get_ticks();
    s->expiry = ticks > ~0ULL - now ? ~0ULL : now + ticks;
    s->period = period;
    s->armed = 1;
    kora_timer_start(s->ktimer, ticks, period);
    kora_mutex_unlock(&timer_lock);
    return TE_SUCCESS;
}

uint64_t timer_clr_64(timer_ptr_type timer, timer_unit_type unit)
{
    if (timer == nullptr || !unit_valid(unit))
        return 0;
    worker_ensure();
    kora_mutex_lock(&timer_lock);
    timer_slot *s = slot_of(timer);
    if (s == nullptr) {
        kora_mutex_unlock(&timer_lock);
        return 0;
    }
    uint64_t left = 0;
    if (s->armed) {
        uint64_t now = kora_timer_get_ticks();
        left = s->expiry > now ? s->expiry - now : 0;
    }
    s->armed = 0;
    kora_timer_stop(s->ktimer);
    /* "Cannot expire later" includes a delivery the worker has already
     * taken: callers (event timers) rely on nothing arriving after this. */
    while (s->delivering && kora_thread_get_id() != timer_worker_tid) {
        uint32_t seq = __atomic_load_n(&timer_delivery_seq, __ATOMIC_SEQ_CST);
        kora_mutex_unlock(&timer_lock);
        kora_futex_wait(&timer_delivery_seq, seq);
        kora_mutex_lock(&timer_lock);
    }
    kora_mutex_unlock(&timer_lock);
    return from_ticks(left, unit);
}

timer_error_type timer_undef(timer_ptr_type timer)
{
    if (timer == nullptr)
        return TE_INVALID_PARAMETERS;
    worker_ensure();
    kora_mutex_lock(&timer_lock);
    timer_slot *s = slot_of(timer);
    if (s == nullptr) {
        kora_mutex_unlock(&timer_lock);
        return TE_INVALID_PARAMETERS;
    }
    kora_timer_stop(s->ktimer);
    s->armed = 0;
    s->id = 0;
    *timer = 0;
    /* The owner may free what the notification points at once this
     * returns: wait out a delivery in flight (unless it is ours). */
    while (s->delivering && kora_thread_get_id() != timer_worker_tid) {
        uint32_t seq = __atomic_load_n(&timer_delivery_seq, __ATOMIC_SEQ_CST);
        kora_mutex_unlock(&timer_lock);
        kora_futex_wait(&timer_delivery_seq, seq);
        kora_mutex_lock(&timer_lock);
    }
    kora_mutex_unlock(&timer_lock);
    return TE_SUCCESS;
}

/* ---- First forms for the OS abstraction of diag (osal) ------------------
 * To be completed by the timer client's own work (driver methods 295, 276
 * and the sleep's diag reports): the least behaviour osal needs now. */

timer_error_type timer_clr_64(timer_ptr_type timer, timer_unit_type unit, uint64_t *rem)
{
    if (rem != nullptr)
        *rem = 0;
    if (timer == nullptr || !unit_valid(unit))
        return TE_INVALID_PARAMETERS;
    worker_ensure();
    kora_mutex_lock(&timer_lock);
    bool defined = slot_of(timer) != nullptr;
    kora_mutex_unlock(&timer_lock);
    if (!defined)
        return TE_INVALID_PARAMETERS;
    /* The stop itself is the first form's, so both forms stop alike. */
    uint64_t left = timer_clr_64(timer, unit);
    if (rem != nullptr)
        *rem = left;
    return TE_SUCCESS;
}

uint64_t timer_get_64(timer_ptr_type timer, timer_unit_type unit)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_get_64", timer, 0, 0);
    if (!unit_valid(unit))
        return 0;
    worker_ensure();
    kora_mutex_lock(&timer_lock);
    timer_slot *s = slot_of(timer);
    uint64_t left = 0;
    if (s != nullptr && s->armed) {
        uint64_t now = kora_timer_get_ticks();
        left = s->expiry > now ? s->expiry - now : 0;
    }
    kora_mutex_unlock(&timer_lock);
    return from_ticks(left, unit);
}

namespace {

constexpr uint32_t TIMER_SLEEP_SIG = 0x80000000u;

void sleep_expired(uint32_t data) { kora_signal_set((kora_signal_t *)(uintptr_t)data, TIMER_SLEEP_SIG); }

}  // namespace

void timer_client_sleep(uint64_t duration, timer_unit_type unit, bool non_deferrable)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    timer_type t = 0;
    timer_group_ptr group = non_deferrable ? &timer_non_defer_group : &timer_default_group;
    if (timer_def(&t, group, TIMER_FUNC1_CB_TYPE, (void *)sleep_expired,
                  (uint32_t)(uintptr_t)&sig) == TE_INVALID_PARAMETERS)
        ERR_FATAL("Invalid parameters passed timer=0x%x; tcb=0x%x; func=0x%x", &t, &sig, sleep_expired);
    if (timer_set_64(&t, duration, 0, unit) != TE_SUCCESS) {
        timer_undef(&t);
        kora_signal_destroy(&sig);
        return;
    }
    uint32_t bits = 0;
    if (kora_signal_wait_cancellable(&sig, TIMER_SLEEP_SIG, &bits) == KORA_EOK)
        kora_signal_clear(&sig, TIMER_SLEEP_SIG);
    /* Undefined after a cancelled wait too: the timer points at this frame. */
    timer_undef(&t);
    kora_signal_destroy(&sig);
}
