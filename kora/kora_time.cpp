/*
 * K6 time of the Kora user library: the 19.2 MHz system counter, busy-wait,
 * sleep, the cycle counter and the RTOS timers; and the stand-in's virtual
 * clock, with the timed wait that every lock and signal object uses.
 *
 * On the target the counter is the always-on 19.2 MHz timer and the kernel
 * expires timers and timed waits.  Here the counter is CLOCK_MONOTONIC
 * counted from process start (or from KORA_CLOCK_BASE_NS), scaled to
 * 19.2 MHz; or, when KORA_VIRTUAL_CLOCK=1 (read once) or
 * kora_sim::set_virtual_clock(true), a virtual counter that only
 * kora_sim::advance_ticks (and kora_busywait_us) moves.  Both clocks are
 * one tick domain: switching keeps the counter monotonic, so deadlines taken
 * on one clock stay meaningful on the other.
 *
 * RTOS timers set mask bits on a signal object at expiry.  On the monotonic
 * clock a service thread (a plain host thread, all host signals blocked)
 * expires them; on the virtual clock advance_ticks expires them itself, in
 * the advancing thread, before it returns.  Expiry happens under g_tlock, so
 * once kora_timer_stop or kora_timer_delete returns, the timer sets nothing.
 *
 * Timed waits (wait_word) on the virtual clock register their word and
 * deadline in the waiter list; advance_ticks wakes the words whose deadline it
 * passed.  A wake that falls between a waiter's check and its sleep is caught
 * by a short real-time poll, so such a waiter is late by at most POLL_NS.
 *
 * Locking: g_vlock guards mode changes, advances and the waiter list; g_tlock
 * guards the timer table.  Order: g_vlock before g_tlock.
 */
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"

namespace {

using kora_wait::NO_DEADLINE;

constexpr int64_t POLL_NS = 10 * 1000 * 1000;

/* ---- the tick domain --------------------------------------------------------------- */

uint64_t mono_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

/* 19.2 MHz: 12 ticks every 625 ns. */
uint64_t ns_to_ticks(uint64_t ns) { return ns / 625 * 12 + ns % 625 * 12 / 625; }
uint64_t ticks_to_ns(uint64_t t) { return t / 12 * 625 + t % 12 * 625 / 12; }

std::atomic<uint64_t> g_base_ns{0};  /* process start on the monotonic clock */
std::atomic<uint64_t> g_offset{0};   /* keeps the monotonic counter past the virtual one */
std::atomic<uint64_t> g_vnow{0};     /* the virtual counter */
std::atomic<int> g_mode{-1};         /* -1 not yet decided, 0 monotonic, 1 virtual */

/* KORA_CLOCK_BASE_NS names the monotonic clock's value that is tick 0: a
 * launcher sets it to the moment it started the process, so that its own
 * time stamps and the image's (log records among them) are one clock.  A
 * value that is not a number or lies in the future is ignored. */
uint64_t base_from_env(uint64_t now)
{
    const char *v = std::getenv("KORA_CLOCK_BASE_NS");
    if (v == nullptr || *v == '\0')
        return now;
    char *end = nullptr;
    errno = 0;
    unsigned long long b = std::strtoull(v, &end, 10);
    if (errno != 0 || *end != '\0' || b == 0 || b > now)
        return now;
    return b;
}

uint64_t base_ns()
{
    uint64_t b = g_base_ns.load();
    if (b == 0) {
        uint64_t now = base_from_env(mono_ns());
        g_base_ns.compare_exchange_strong(b, now);
        b = g_base_ns.load();
    }
    return b;
}

__attribute__((constructor)) void capture_start() { base_ns(); }

uint64_t real_ticks() { return ns_to_ticks(mono_ns() - base_ns()) + g_offset.load(); }

bool virtual_on()
{
    int m = g_mode.load();
    if (m < 0) {
        const char *v = std::getenv("KORA_VIRTUAL_CLOCK");
        int want = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
        g_mode.compare_exchange_strong(m, want);
        m = g_mode.load();
    }
    return m == 1;
}

uint64_t now_ticks() { return virtual_on() ? g_vnow.load() : real_ticks(); }

/* ---- timed waits under the virtual clock ------------------------------------------- */

struct vwaiter {
    volatile uint32_t *addr;
    uint64_t deadline;
};

std::mutex g_vlock;
/* Never freed (threads may still wait while the process exits), and made on
 * first use (static constructors elsewhere may already wait). */
std::vector<vwaiter *> &vwaiters()
{
    static auto *v = new std::vector<vwaiter *>;
    return *v;
}

void vwaiter_remove(vwaiter *w)
{
    for (size_t i = 0; i < vwaiters().size(); ++i) {
        if (vwaiters()[i] == w) {
            vwaiters()[i] = vwaiters().back();
            vwaiters().pop_back();
            return;
        }
    }
}

/* Caller holds g_vlock. */
void wake_due_waiters(uint64_t now, bool all)
{
    for (vwaiter *w : vwaiters()) {
        if (all || w->deadline <= now)
            kora_wait::futex_wake(w->addr, INT_MAX);
    }
}

/* ---- RTOS timers -------------------------------------------------------------------- */

struct rtos_timer {
    bool used = false;
    bool armed = false;
    kora_signal_t *sig = nullptr;
    uint32_t mask = 0;
    uint64_t deadline = 0;
    uint64_t period = 0;
};

std::mutex g_tlock;
std::vector<rtos_timer> &timers() /* never freed, made on first use, as above */
{
    static auto *v = new std::vector<rtos_timer>;
    return *v;
}
volatile uint32_t g_tseq;         /* the service thread sleeps on it */
bool g_service_running;           /* under g_tlock */

/* Caller holds g_tlock.  Expires every armed timer due at now; a periodic
 * timer that missed several periods fires once (its bits are sticky) and
 * moves past now.  Returns the next deadline. */
uint64_t fire_due_locked(uint64_t now)
{
    uint64_t next = NO_DEADLINE;
    for (rtos_timer &t : timers()) {
        if (!t.armed)
            continue;
        if (t.deadline <= now) {
            kora_signal_set(t.sig, t.mask);
            if (t.period == 0) {
                t.armed = false;
                continue;
            }
            t.deadline += ((now - t.deadline) / t.period + 1) * t.period;
        }
        if (t.deadline < next)
            next = t.deadline;
    }
    return next;
}

void *timer_service(void *)
{
    for (;;) {
        uint32_t s = __atomic_load_n(&g_tseq, __ATOMIC_SEQ_CST);
        int64_t sleep_ns = -1;
        if (!virtual_on()) {
            uint64_t next;
            uint64_t now;
            {
                std::lock_guard<std::mutex> g(g_tlock);
                now = real_ticks();
                next = fire_due_locked(now);
            }
            if (next != NO_DEADLINE)
                sleep_ns = static_cast<int64_t>(ticks_to_ns(next - now)) + 1000;
        }
        kora_wait::futex_wait(&g_tseq, s, sleep_ns);
    }
    return nullptr;
}

void after_fork_child() { g_service_running = false; }

/* Caller holds g_tlock. */
void ensure_service_locked()
{
    if (g_service_running)
        return;
    static bool atfork_done;
    if (!atfork_done) {
        pthread_atfork(nullptr, nullptr, after_fork_child);
        atfork_done = true;
    }
    pthread_attr_t pa;
    pthread_attr_init(&pa);
    pthread_attr_setdetachstate(&pa, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&pa, 256 * 1024);
    /* Host signals are for the image's threads, never for this one. */
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t th;
    if (pthread_create(&th, &pa, timer_service, nullptr) == 0) {
        g_service_running = true;
        pthread_setname_np(th, "kora_timers");
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&pa);
}

rtos_timer *timer_locked(kora_timer_t t)
{
    if (t < 0 || static_cast<size_t>(t) >= timers().size() || !timers()[t].used)
        return nullptr;
    return &timers()[t];
}

}  // namespace

/* ---- the stand-in's own hooks ------------------------------------------------------- */

namespace kora_wait {

uint64_t deadline_after(uint64_t ticks)
{
    if (ticks == NO_DEADLINE)
        return NO_DEADLINE;
    uint64_t now = now_ticks();
    return ticks > NO_DEADLINE - now ? NO_DEADLINE : now + ticks;
}

int wait_word(volatile uint32_t *addr, uint32_t expected, uint64_t deadline)
{
    if (deadline == NO_DEADLINE) {
        futex_wait(addr, expected, -1);
        return 0;
    }
    for (;;) {
        int r;
        if (virtual_on()) {
            vwaiter w{addr, deadline};
            {
                std::lock_guard<std::mutex> g(g_vlock);
                if (g_vnow.load() >= deadline)
                    return KORA_ETIMEDOUT;
                vwaiters().push_back(&w);
            }
            r = futex_wait(addr, expected, POLL_NS);
            std::lock_guard<std::mutex> g(g_vlock);
            vwaiter_remove(&w);
        } else {
            uint64_t now = real_ticks();
            if (now >= deadline)
                return KORA_ETIMEDOUT;
            r = futex_wait(addr, expected, static_cast<int64_t>(ticks_to_ns(deadline - now)));
        }
        /* A timeout of the sleep only means: look at the clock again.  A
         * wake that leaves the word as it was and finds the deadline passed
         * is the clock's own wake (advance_ticks): report the timeout, so
         * that a caller who takes a wake for "look again" does not start a
         * fresh wait from the new time. */
        if (r != -ETIMEDOUT) {
            if (__atomic_load_n(addr, __ATOMIC_SEQ_CST) == expected && now_ticks() >= deadline)
                return KORA_ETIMEDOUT;
            return 0;
        }
    }
}

void timers_fire_due(uint64_t now)
{
    std::lock_guard<std::mutex> g(g_tlock);
    fire_due_locked(now);
}

void timers_kick(void)
{
    __atomic_fetch_add(&g_tseq, 1, __ATOMIC_SEQ_CST);
    futex_wake(&g_tseq, 1);
}

int virtual_waiters(void)
{
    std::lock_guard<std::mutex> g(g_vlock);
    return static_cast<int>(vwaiters().size());
}

}  // namespace kora_wait

namespace kora_sim {

bool virtual_clock() { return virtual_on(); }

void set_virtual_clock(bool on)
{
    std::lock_guard<std::mutex> g(g_vlock);
    bool was = virtual_on();
    if (on == was)
        return;
    if (on) {
        uint64_t r = real_ticks();
        if (r > g_vnow.load())
            g_vnow.store(r);
        g_mode.store(1);
    } else {
        /* The monotonic counter continues from the virtual one. */
        uint64_t v = g_vnow.load();
        uint64_t raw = ns_to_ticks(mono_ns() - base_ns());
        if (v > raw && v - raw > g_offset.load())
            g_offset.store(v - raw);
        g_mode.store(0);
        wake_due_waiters(0, true); /* they re-read the clock */
    }
    kora_wait::timers_kick();
}

void advance_ticks(uint64_t ticks)
{
    if (!virtual_on())
        return;
    std::lock_guard<std::mutex> g(g_vlock);
    uint64_t now = g_vnow.load();
    now = ticks > ~0ULL - now ? ~0ULL : now + ticks;
    g_vnow.store(now);
    kora_wait::timers_fire_due(now);
    wake_due_waiters(now, false);
}

}  // namespace kora_sim

/* ---- the counter ----------------------------------------------------------------------- */

uint64_t kora_timer_get_ticks(void) { return now_ticks(); }

uint64_t kora_us_to_ticks(uint64_t us) { return us / 5 * 96 + us % 5 * 96 / 5; }

uint64_t kora_ticks_to_us(uint64_t ticks) { return ticks / 96 * 5 + ticks % 96 * 5 / 96; }

void kora_busywait_us(uint32_t us)
{
    uint64_t ticks = kora_us_to_ticks(us);
    if (virtual_on()) {
        /* Nobody else would move the clock: the wait moves it itself. */
        kora_sim::advance_ticks(ticks);
        return;
    }
    uint64_t end = real_ticks() + ticks;
    while (real_ticks() < end)
        __builtin_ia32_pause();
}

/* A nominal 1 GHz processor: nanoseconds of the running clock. */
uint64_t kora_cycles_get(void)
{
    if (virtual_on())
        return ticks_to_ns(g_vnow.load());
    return mono_ns() - base_ns() + ticks_to_ns(g_offset.load());
}

void kora_sleep_ticks(uint64_t ticks)
{
    uint64_t deadline = kora_wait::deadline_after(ticks);
    if (deadline == NO_DEADLINE) {
        for (;;)
            pause();
    }
    volatile uint32_t word = 0;  /* nobody changes it: only the clock ends the wait */
    while (kora_wait::wait_word(&word, 0, deadline) != KORA_ETIMEDOUT) {
    }
}

/* ---- RTOS timers --------------------------------------------------------------------- */

int kora_timer_create(kora_timer_t *t, kora_signal_t *sig, uint32_t mask)
{
    if (t == nullptr || sig == nullptr)
        return KORA_EINVAL;
    std::lock_guard<std::mutex> g(g_tlock);
    ensure_service_locked();
    size_t i = 0;
    while (i < timers().size() && timers()[i].used)
        ++i;
    if (i == timers().size())
        timers().emplace_back();
    rtos_timer &r = timers()[i];
    r = rtos_timer{};
    r.used = true;
    r.sig = sig;
    r.mask = mask;
    *t = static_cast<kora_timer_t>(i);
    return KORA_EOK;
}

int kora_timer_start(kora_timer_t t, uint64_t ticks, uint64_t period_ticks)
{
    std::lock_guard<std::mutex> g(g_tlock);
    rtos_timer *r = timer_locked(t);
    if (r == nullptr)
        return KORA_EINVAL;
    ensure_service_locked();  /* again after a fork */
    uint64_t now = now_ticks();
    r->deadline = ticks > NO_DEADLINE - now ? NO_DEADLINE : now + ticks;
    r->period = period_ticks;
    r->armed = true;
    if (virtual_on()) {
        if (ticks == 0)
            fire_due_locked(now);  /* already due: the clock need not move */
    } else {
        kora_wait::timers_kick();
    }
    return KORA_EOK;
}

int kora_timer_stop(kora_timer_t t)
{
    std::lock_guard<std::mutex> g(g_tlock);
    rtos_timer *r = timer_locked(t);
    if (r == nullptr)
        return KORA_EINVAL;
    r->armed = false;
    return KORA_EOK;
}

int kora_timer_delete(kora_timer_t t)
{
    std::lock_guard<std::mutex> g(g_tlock);
    rtos_timer *r = timer_locked(t);
    if (r == nullptr)
        return KORA_EINVAL;
    *r = rtos_timer{};
    return KORA_EOK;
}
