/*
 * Timer client: the image's side of the root domain's timer driver
 * "/dev/timers".
 *
 * Callers on any thread define a timer (what its expiry does), start it,
 * stop or undefine it; each call is one KVI invocation and returns the
 * driver's result.  The driver queues expiries to this domain; the worker
 * thread "TIMER_CLIENT_<process id>" (priority 90) collects them (method
 * 300) and delivers them one after the other: a kora signal, a DALSYS event
 * trigger or a function call.  It times every delivery, keeps the last 8
 * in timer_cb_hist, warns above timer_cb_warn_ticks and stops the domain
 * above a nonzero timer_cb_fatal_ticks.
 *
 * timer_client_user_init (init group 0) opens the driver and starts the
 * worker.  A caller that defines a timer before it (device-framework events
 * and init guards may run ahead of group 0 in tests and tools) runs the
 * same start-up first.  The start must not fail: a failed open or thread
 * creation stops the domain.
 *
 * Stopping (timer_clr_64, timer_undef) also waits out a delivery of the
 * same timer that the worker has already taken, unless the caller is that
 * delivery, so that nothing of the timer arrives after they return; the
 * worker's current timer id and a sequence word carry that hand-shake.
 * The worker takes an expiry inside the driver and names it as its
 * current one only after the call returns; a stop in between would find
 * no delivery under way.  So every stop, and every start before its
 * driver call, is written to a ring of timer changes, and the worker,
 * once it has named its timer, reads the changes made since it asked:
 * when the last one of its timer is a stop, the expiry it holds is
 * dropped.  A stop either sees the worker's timer named (and waits) or
 * the worker sees the stop (and drops), as each writes its word before it
 * reads the other's.
 */
#include "core/timer/timer_client.h"

#include <cstdio>

#include "core/dal/dalsys.h"
#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"

timer_group_type timer_default_group;
timer_group_type timer_non_defer_group;
timer_cb_hist_t timer_cb_hist;
uint64_t timer_cb_warn_ticks = 19200;        /* 1 ms */
uint64_t timer_cb_fatal_ticks = 38400000;    /* 2 s */
volatile uint32_t timer_cb_late_reports;
int timer_client_handle = -1;
int timer_client_pid;
kora_thread_t timer_client_worker_tid;

namespace {

constexpr uint32_t TIMER_WORKER_PRIORITY = 90;
constexpr uint32_t TIMER_WORKER_STACK = 4088;
constexpr uint32_t TIMER_WORKER_STACK_BLOCK = 4096;

enum : uint32_t {
    M_GROUP_SET_DEFERRABLE = 256,
    M_GROUP_ENABLE = 258,
    M_GET_FIRST_EXPIRY = 261,
    M_GET_TIME = 263,
    M_DEF2 = 268,
    M_DEF_GROUP = 269,
    M_DEF = 270,
    M_SET = 273,
    M_SET_ABSOLUTE = 274,
    M_GET = 276,
    M_IS_ACTIVE = 279,
    M_EXPIRES_AT = 280,
    M_GET_START = 283,
    M_UNDEF = 286,
    M_PAUSE = 287,
    M_RESUME = 288,
    M_GET_SYS_TIME = 291,
    M_SET_SYS_TIME = 293,
    M_CLR = 295,
    M_WAIT = 300,
};

enum { START_NOT = 0, START_RUNNING = 1, START_DONE = 2 };
volatile uint32_t timer_start_state;

/* The timer the worker is delivering now (0: none); timer_delivery_seq
 * moves on after every delivery and is the futex word stoppers wait on. */
volatile uint32_t timer_delivering;
volatile uint32_t timer_delivery_seq;

/* The changes of timers (stops, and starts), newest at timer_change_seq;
 * a wait sees the last TIMER_CHANGES of them. */
constexpr uint32_t TIMER_CHANGES = 256;
struct timer_change {
    uint32_t id;
    uint32_t stopped;
};
timer_change timer_changes[TIMER_CHANGES];
volatile uint32_t timer_change_seq;
kora_mutex_t timer_change_lock;

void change_note(uint32_t id, bool stopped)
{
    if (id == 0)
        return;
    kora_mutex_lock(&timer_change_lock);
    const uint32_t seq = __atomic_load_n(&timer_change_seq, __ATOMIC_SEQ_CST);
    timer_changes[seq % TIMER_CHANGES] = {id, stopped ? 1u : 0u};
    __atomic_store_n(&timer_change_seq, seq + 1, __ATOMIC_SEQ_CST);
    kora_mutex_unlock(&timer_change_lock);
}

/* True when the last change of timer id since change from was a stop.
 * More changes than the ring holds hide the oldest: the expiry is then
 * delivered, as it would be without the ring. */
bool stopped_since(uint32_t id, uint32_t from)
{
    kora_mutex_lock(&timer_change_lock);
    const uint32_t to = __atomic_load_n(&timer_change_seq, __ATOMIC_SEQ_CST);
    bool stopped = false;
    if (to - from <= TIMER_CHANGES) {
        for (uint32_t s = from; s != to; s++) {
            const timer_change &c = timer_changes[s % TIMER_CHANGES];
            if (c.id == id)
                stopped = c.stopped != 0;
        }
    }
    kora_mutex_unlock(&timer_change_lock);
    return stopped;
}

inline uint32_t w(const void *p) { return (uint32_t)(uintptr_t)p; }
inline uint32_t hi(uint64_t v) { return (uint32_t)(v >> 32); }
inline uint32_t lo(uint64_t v) { return (uint32_t)v; }

int tc_call(uint32_t method, const uint32_t *args, uint32_t n)
{
    return kora_kvi_handle_invoke(timer_client_handle, method, args, n);
}

uint64_t sclk_to_ticks(uint32_t sclk) { return (uint64_t)sclk * TIMER_SCLK_TICKS; }
uint32_t ticks_to_sclk(uint64_t ticks) { return (uint32_t)(ticks / TIMER_SCLK_TICKS); }

const msg_const late_msg = {(uint16_t)__LINE__, 0, 0x4,
                            "timer_client:timer_client_user_init:callback fn = 0x%x took %d ticks, process = %d"};
const msg_const not_init_msg = {(uint16_t)__LINE__, 0, 0x4, "timer_client:timer_client:Timer system not initialized"};
const msg_const cancel_msg = {(uint16_t)__LINE__, 0, 0x4,
                              "timer_client:timer_client:kora_signal_wait_cancellable returned KORA_ECANCEL"};

void deliver(const timer_cb_info &n)
{
    switch (n.notify_type) {
    case TIMER_KORA_SIGNAL_TYPE:
        kora_signal_set((kora_signal_t *)n.sigs_obj, n.sigs);
        return;
    case TIMER_KORA_SIGNAL2_TYPE:
        kora_signal2_set((kora_signal2_t *)n.sigs_obj, n.sigs);
        return;
    case TIMER_LORN_SIGNAL_TYPE:
    case TIMER_LORN_SIGNAL2_TYPE:
        ERR_FATAL("Signal type cannot be lorn type. Cb type: %d, sigs_obj: 0x%x, sigs: 0x%x", n.notify_type,
                  n.sigs_obj, n.sigs);
    case TIMER_FUNC1_CB_TYPE:
        if (n.func != nullptr)
            ((timer_t1_cb_type)n.func)(n.data);
        return;
    case TIMER_FUNC2_CB_TYPE:
        if (n.func != nullptr)
            ((timer_t2_cb_type)n.func)(n.sigs, n.data);
        return;
    case TIMER_DALSYS_EVENT_TYPE:
        DALSYS_EventCtrlEx((DALSYSEventHandle)n.sigs_obj, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
        return;
    default:
        return; /* not a kind this client delivers */
    }
}

void record(const timer_cb_info &n, uint64_t start, uint64_t dur)
{
    timer_cb_hist_ent *e = &timer_cb_hist.ent[timer_cb_hist.idx];
    bool fn = n.notify_type == TIMER_FUNC1_CB_TYPE || n.notify_type == TIMER_FUNC2_CB_TYPE;
    e->timer = n.timer;
    e->notify_type = n.notify_type;
    e->sigs_or_func = fn ? w(n.func) : w(n.sigs_obj);
    e->mask_or_data = fn ? n.data : n.sigs;
    e->start = start;
    e->duration = dur;
    timer_cb_hist.idx = (timer_cb_hist.idx + 1) % TIMER_CB_HIST_LEN;
}

void timer_worker(void *)
{
    for (;;) {
        timer_cb_info n = {};
        uint32_t a[1] = {w(&n)};
        const uint32_t asked = __atomic_load_n(&timer_change_seq, __ATOMIC_SEQ_CST);
        int rc = tc_call(M_WAIT, a, 1);
        if (rc == 1 || rc == 2)
            continue;
        if (rc != 0)
            continue; /* a refused wait delivers nothing */
        __atomic_store_n(&timer_delivering, n.timer, __ATOMIC_SEQ_CST);
        if (stopped_since(n.timer, asked)) {
            /* Stopped after the driver handed the expiry out. */
            __atomic_store_n(&timer_delivering, 0, __ATOMIC_SEQ_CST);
            __atomic_add_fetch(&timer_delivery_seq, 1, __ATOMIC_SEQ_CST);
            kora_futex_wake(&timer_delivery_seq, 0x7FFFFFFF);
            continue;
        }
        uint64_t start = kora_timer_get_ticks();
        deliver(n);
        uint64_t dur = kora_timer_get_ticks() - start;
        __atomic_store_n(&timer_delivering, 0, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&timer_delivery_seq, 1, __ATOMIC_SEQ_CST);
        kora_futex_wake(&timer_delivery_seq, 0x7FFFFFFF);
        record(n, start, dur);
        if (dur > timer_cb_warn_ticks) {
            __atomic_add_fetch(&timer_cb_late_reports, 1, __ATOMIC_SEQ_CST);
            diag_msg_send_n(&late_msg, 3, w(n.sigs_obj), (uint32_t)dur, (uint32_t)timer_client_pid);
        }
        if (timer_cb_fatal_ticks != 0 && dur > timer_cb_fatal_ticks)
            ERR_FATAL("(timer_cb_info *)=0x%x; notification took %d ticks, process = %d", &n, dur,
                      timer_client_pid);
    }
}

/* Waits until the worker is not delivering timer id (unless we are it). */
void wait_out_delivery(uint32_t id)
{
    if (id == 0 || kora_thread_get_id() == timer_client_worker_tid)
        return;
    for (;;) {
        uint32_t seq = __atomic_load_n(&timer_delivery_seq, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&timer_delivering, __ATOMIC_SEQ_CST) != id)
            return;
        kora_futex_wait(&timer_delivery_seq, seq);
    }
}

[[noreturn]] void worker_start_failed(void)
{
    kora_console_printf("timer_client_user_init : CreateWorkerThread failed\n");
    ERR_FATAL("timer_client_user_init : CreateWorkerThread failed\n", 0, 0, 0);
}

void worker_create(void)
{
    void *block = fw_malloc(TIMER_WORKER_STACK_BLOCK);
    if (block == nullptr)
        worker_start_failed();
    void *stack = (void *)(((uintptr_t)block + 7) & ~(uintptr_t)7);

    char name[20];
    snprintf(name, sizeof name, "TIMER_CLIENT_%u", (unsigned)timer_client_pid);
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_priority(&attr, TIMER_WORKER_PRIORITY);
    kora_thread_attr_set_stack(&attr, stack, TIMER_WORKER_STACK);
    if (kora_thread_create(&timer_client_worker_tid, &attr, timer_worker, nullptr) != KORA_EOK)
        worker_start_failed();
}

int group_set(timer_group_ptr group, uint32_t flag)
{
    uint32_t a[2] = {w(group), flag};
    return tc_call(M_GROUP_SET_DEFERRABLE, a, 2);
}

void client_start(void)
{
    timer_client_pid = kora_process_get_id();
    int h = kora_kvi_open("/dev/timers", nullptr, 0);
    if (h < 0) {
        kora_console_printf("timer_client_user_init: kvi_open failed\n");
        ERR_FATAL("timer_client_user_init :kvi_open failed\n", 0, 0, 0);
    }
    timer_client_handle = h;
    worker_create();
    group_set(&timer_default_group, 1);
    group_set(&timer_non_defer_group, 0);
}

/* The first caller runs the start-up; the others wait until it is done. */
void client_ensure(void)
{
    uint32_t state = __atomic_load_n(&timer_start_state, __ATOMIC_ACQUIRE);
    if (state == START_DONE)
        return;
    state = START_NOT;
    if (__atomic_compare_exchange_n(&timer_start_state, &state, START_RUNNING, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        client_start();
        __atomic_store_n(&timer_start_state, START_DONE, __ATOMIC_RELEASE);
        kora_futex_wake(&timer_start_state, 0x7FFFFFFF);
        return;
    }
    while ((state = __atomic_load_n(&timer_start_state, __ATOMIC_ACQUIRE)) != START_DONE)
        kora_futex_wait(&timer_start_state, state);
}

uint64_t out64_call(uint32_t method, uint32_t extra)
{
    uint64_t v = 0;
    uint32_t a[2] = {w(&v), extra};
    tc_call(method, a, 2);
    return v;
}

uint64_t timer_out64(timer_ptr_type timer, uint32_t method)
{
    uint64_t v = 0;
    uint32_t a[2] = {w(timer), w(&v)};
    tc_call(method, a, 2);
    return v;
}

timer_error_type timer_only(timer_ptr_type timer, uint32_t method)
{
    uint32_t a[1] = {w(timer)};
    return (timer_error_type)tc_call(method, a, 1);
}

}  // namespace

void timer_client_user_init(void)
{
    client_ensure();
}

timer_error_type timer_group_set_deferrable(timer_group_ptr group, bool deferrable)
{
    if (group == nullptr)
        return TE_INVALID_PARAMETERS;
    if ((group == &timer_default_group && !deferrable) || (group == &timer_non_defer_group && deferrable))
        return TE_INVALID_PARAMETERS;
    client_ensure();
    return (timer_error_type)group_set(group, deferrable ? 1 : 0);
}

timer_error_type timer_group_enable(timer_group_ptr group)
{
    if (group == nullptr)
        return TE_INVALID_PARAMETERS;
    client_ensure();
    uint32_t a[1] = {w(group)};
    return (timer_error_type)tc_call(M_GROUP_ENABLE, a, 1);
}

timer_error_type timer_def(timer_ptr_type timer, timer_group_ptr group, timer_notify_type type,
                           void *sigs_func_addr, uint32_t sigs_mask_data)
{
    if (timer == nullptr)
        return TE_INVALID_PARAMETERS;
    client_ensure();
    uint32_t a[6] = {w(timer), w(group != nullptr ? group : &timer_default_group), (uint32_t)type,
                     w(sigs_func_addr), sigs_mask_data, 1};
    return (timer_error_type)tc_call(M_DEF, a, 6);
}

timer_error_type timer_def2(timer_ptr_type timer, timer_group_ptr group, kora_signal_t *sigs_obj, uint32_t sigs,
                            timer_t2_cb_type func, uint32_t data, uint32_t option)
{
    if (timer == nullptr || option > 1)
        return TE_INVALID_PARAMETERS;
    client_ensure();
    uint32_t a[7] = {w(timer), w(group != nullptr ? group : &timer_default_group), w(sigs_obj), sigs,
                     w((void *)func), data, option};
    return (timer_error_type)tc_call(M_DEF2, a, 7);
}

void timer_def2_checked(timer_ptr_type timer, timer_group_ptr group, kora_signal_t *sigs_obj, uint32_t sigs,
                        timer_t2_cb_type func, uint32_t data, uint32_t option)
{
    if (timer_def2(timer, group, sigs_obj, sigs, func, data, option) == TE_INVALID_PARAMETERS)
        ERR_FATAL("Invalid parameters passed timer=0x%x; tcb=0x%x; func=0x%x", timer, sigs_obj, func);
}

timer_error_type timer_def_group(timer_ptr_type timer, timer_group_ptr group, uint32_t flag)
{
    if (timer == nullptr || flag > 1)
        return TE_INVALID_PARAMETERS;
    if (__atomic_load_n(&timer_start_state, __ATOMIC_ACQUIRE) != START_DONE) {
        diag_msg_send_n(&not_init_msg, 0);
        return TE_TIMER_MODULE_NOT_INITIALIZED;
    }
    uint32_t a[3] = {w(timer), w(group != nullptr ? group : &timer_default_group), flag};
    return (timer_error_type)tc_call(M_DEF_GROUP, a, 3);
}

void timer_def_group_checked(timer_ptr_type timer, timer_group_ptr group, uint32_t flag)
{
    if (timer_def_group(timer, group, flag) == TE_INVALID_PARAMETERS)
        ERR_FATAL("Invalid parameters passed timer=0x%x; group=0x%x", timer, group, 0);
}

timer_error_type timer_set_64(timer_ptr_type timer, uint64_t time, uint64_t reload, timer_unit_type unit)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_set_64", timer, 0, 0);
    client_ensure();
    change_note(*timer, false);
    uint32_t a[6] = {w(timer), hi(time), lo(time), hi(reload), lo(reload), (uint32_t)unit};
    return (timer_error_type)tc_call(M_SET, a, 6);
}

timer_error_type timer_set(timer_ptr_type timer, uint32_t time, uint32_t reload, timer_unit_type unit)
{
    if (unit == T_TICK)
        return timer_set_64(timer, sclk_to_ticks(time), sclk_to_ticks(reload), unit);
    return timer_set_64(timer, time, reload, unit);
}

timer_error_type timer_set_absolute(timer_ptr_type timer, uint64_t tick)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_set_absolute", timer, 0, 0);
    client_ensure();
    change_note(*timer, false);
    uint32_t a[3] = {w(timer), hi(tick), lo(tick)};
    return (timer_error_type)tc_call(M_SET_ABSOLUTE, a, 3);
}

timer_error_type timer_clr_64(timer_ptr_type timer, timer_unit_type unit, uint64_t *rem)
{
    if (rem != nullptr)
        *rem = 0;
    if (timer == nullptr)
        return TE_INVALID_PARAMETERS;
    client_ensure();
    uint32_t id = *timer;
    uint64_t left = 0;
    uint32_t a[3] = {w(timer), (uint32_t)unit, w(&left)};
    int rc = tc_call(M_CLR, a, 3);
    /* "Cannot expire later" includes a delivery the worker has already
     * taken: callers (event timers) rely on nothing arriving after this. */
    if (rc == TE_SUCCESS) {
        change_note(id, true);
        wait_out_delivery(id);
    }
    if (rem != nullptr)
        *rem = rc == TE_SUCCESS ? left : 0;
    return (timer_error_type)rc;
}

uint64_t timer_clr_64(timer_ptr_type timer, timer_unit_type unit)
{
    uint64_t left = 0;
    if (timer_clr_64(timer, unit, &left) != TE_SUCCESS)
        return 0;
    return left;
}

uint32_t timer_clr(timer_ptr_type timer, timer_unit_type unit)
{
    uint64_t left = timer_clr_64(timer, unit);
    return unit == T_TICK ? ticks_to_sclk(left) : (uint32_t)left;
}

timer_error_type timer_undef(timer_ptr_type timer)
{
    if (timer == nullptr)
        return TE_INVALID_PARAMETERS;
    client_ensure();
    uint32_t id = *timer;
    timer_error_type rc = timer_only(timer, M_UNDEF);
    /* The owner may free what the notification points at once this
     * returns: wait out a delivery in flight (unless it is ours). */
    if (rc == TE_SUCCESS) {
        change_note(id, true);
        wait_out_delivery(id);
    }
    return rc;
}

uint64_t timer_get_64(timer_ptr_type timer, timer_unit_type unit)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_get_64", timer, 0, 0);
    client_ensure();
    uint64_t left = 0;
    uint32_t a[3] = {w(timer), (uint32_t)unit, w(&left)};
    if (tc_call(M_GET, a, 3) != TE_SUCCESS)
        return 0;
    return left;
}

uint32_t timer_get(timer_ptr_type timer, timer_unit_type unit)
{
    uint64_t left = timer_get_64(timer, unit);
    return unit == T_TICK ? ticks_to_sclk(left) : (uint32_t)left;
}

uint8_t timer_is_active(timer_ptr_type timer)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_is_active", timer, 0, 0);
    client_ensure();
    return (uint8_t)timer_only(timer, M_IS_ACTIVE);
}

uint64_t timer_expires_at_64(timer_ptr_type timer)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_expires_at_64", timer, 0, 0);
    client_ensure();
    return timer_out64(timer, M_EXPIRES_AT);
}

uint64_t timer_get_start_64(timer_ptr_type timer)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_get_start_64", timer, 0, 0);
    client_ensure();
    return timer_out64(timer, M_GET_START);
}

uint32_t timer_expires_at(timer_ptr_type timer) { return ticks_to_sclk(timer_expires_at_64(timer)); }
uint32_t timer_get_start(timer_ptr_type timer) { return ticks_to_sclk(timer_get_start_64(timer)); }

timer_error_type timer_pause(timer_ptr_type timer)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_pause", timer, 0, 0);
    client_ensure();
    return timer_only(timer, M_PAUSE);
}

timer_error_type timer_resume(timer_ptr_type timer)
{
    if (timer == nullptr)
        ERR_FATAL("timer 0x%x is NULL for timer_resume", timer, 0, 0);
    client_ensure();
    change_note(*timer, false);
    return timer_only(timer, M_RESUME);
}

uint64_t timer_get_first_expiry(timer_group_ptr group)
{
    client_ensure();
    return out64_call(M_GET_FIRST_EXPIRY, w(group));
}

uint64_t timer_remaining_to_next(void)
{
    uint64_t next = timer_get_first_expiry(nullptr);
    uint64_t now = kora_timer_get_ticks();
    return (next > now ? next : now) - now;
}

uint32_t timer_remaining_to_next_sclk(void) { return ticks_to_sclk(timer_remaining_to_next()); }

uint64_t timer_get_time(void)
{
    client_ensure();
    return out64_call(M_GET_TIME, 0);
}

uint32_t timer_get_time_sclk(void) { return ticks_to_sclk(timer_get_time()); }

uint64_t timer_get_sys_time(void)
{
    client_ensure();
    return out64_call(M_GET_SYS_TIME, 0);
}

uint32_t timer_get_sys_time_sclk(void) { return ticks_to_sclk(timer_get_sys_time()); }

timer_error_type timer_set_sys_time(uint64_t ticks)
{
    client_ensure();
    uint32_t a[2] = {hi(ticks), lo(ticks)};
    return (timer_error_type)tc_call(M_SET_SYS_TIME, a, 2);
}

timer_error_type timer_set_sys_time_sclk(uint32_t sclk) { return timer_set_sys_time(sclk_to_ticks(sclk)); }

uint32_t timer_client_nop(void) { return 0; }

/* ---- sleep ------------------------------------------------------------------ */

namespace {

constexpr uint32_t TIMER_SLEEP_SIG = 0x80000000u;

void sleep_expired(uint32_t, uint32_t data)
{
    kora_signal_set((kora_signal_t *)(uintptr_t)data, TIMER_SLEEP_SIG);
}

}  // namespace

void timer_client_sleep(uint64_t duration, timer_unit_type unit, bool non_deferrable)
{
    client_ensure();
    if (timer_client_handle < 0)
        ERR_FATAL("Timer system not initialized", 0, 0, 0);
    kora_signal_t sig;
    kora_signal_init(&sig);
    timer_type t = 0;
    timer_group_ptr group = non_deferrable ? &timer_non_defer_group : &timer_default_group;
    timer_def2_checked(&t, group, nullptr, 0, sleep_expired, w(&sig), 1);
    if (timer_set_64(&t, duration, 0, unit) != TE_SUCCESS) {
        timer_undef(&t);
        kora_signal_destroy(&sig);
        return;
    }
    uint32_t bits = 0;
    if (kora_signal_wait_cancellable(&sig, TIMER_SLEEP_SIG, &bits) == KORA_ECANCELED) {
        diag_msg_send_n(&cancel_msg, 0);
        /* The timer still points at this frame: stop and undefine it (which
         * waits out a delivery already taken) before the frame goes. */
        timer_clr_64(&t, unit);
        timer_undef(&t);
        kora_signal_destroy(&sig);
        return;
    }
    kora_signal_clear(&sig, TIMER_SLEEP_SIG);
    kora_signal_destroy(&sig);
    timer_undef(&t);
}
