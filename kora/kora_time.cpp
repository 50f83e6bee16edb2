/*
 * K6 time of the Kora user library: the 19.2 MHz system counter, busy-wait,
 * sleep, the cycle counter and the RTOS timers; and the stand-in's virtual
 * clock, with the timed wait that every lock and signal object uses.
 *
 * On the target the counter is the always-on 19.2 MHz timer and the kernel
 * expires timers and timed waits.  Here the counter is CLOCK_MONOTONIC
 * counted from process start (or from KORA_CLOCK_BASE_NS), scaled to
 * 19.2 MHz and read through the time-stamp counter once that is calibrated
 * (a read costs tens of instructions, no system call); or, when
 * KORA_VIRTUAL_CLOCK=1 (read once) or kora_sim::set_virtual_clock(true), a
 * virtual counter that only kora_sim::advance_ticks (and kora_busywait_us)
 * moves.  Both clocks are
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
 * by a short real-time poll, so such a waiter is late by at most POLL_NS of
 * real time; the settle waits for it (timed_wait_due), so that it still runs
 * at the time its deadline fell, before the clock answers.
 *
 * Locking: g_vlock guards mode changes, advances and the waiter list; g_tlock
 * guards the timer table.  Order: g_vlock before g_tlock.  The running
 * counter's line is read without a lock (see real_ticks).
 */
#include <pthread.h>
#include <sched.h>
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

/* Without a line the start lies 2^32 cycles in the future, so that every
 * read is outside the window. */
alignas(64) kora_clock_line_t kora_clock_line = {0, 0, 0xFFFFFFFFu, 0, 0, 0};
uint64_t kora_clock_max;      /* the largest value handed out (atomic access) */
int32_t kora_clock_mode = -1; /* -1 not yet decided, 0 monotonic, 1 virtual (atomic access) */

uint64_t kora_clock_hand_out_raced(uint64_t t)
{
    uint64_t m = __atomic_load_n(&kora_clock_max, __ATOMIC_RELAXED);
    while (t > m) {
        if (__atomic_compare_exchange_n(&kora_clock_max, &m, t, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            return t;
    }
    return m;
}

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

/*
 * The running counter from the time-stamp counter.  CLOCK_MONOTONIC costs a
 * system call here (qemu gives i386 guests no vDSO), so the counter is read
 * from the processor's time-stamp counter, mapped to ticks by a line that
 * is calibrated against CLOCK_MONOTONIC:
 *
 *   ticks = map.ticks + ((tsc - map.tsc) * map.mult >> 32)
 *
 * valid for TSC_WINDOW cycles after map.tsc.  Until the first calibration
 * (CAL_NS after the first read) every read is a monotonic-clock read.  A
 * read past the window recalibrates: it takes a fresh pair of readings,
 * takes the rate over the whole time since the first pair and steers the
 * line so that its distance to the monotonic clock closes within the next
 * window, at most MAX_SLEW_PPM faster or slower, so the counter never
 * jumps.  A distance above STEP_TICKS is not steered: a line behind the
 * monotonic clock jumps forward to it; one ahead of it (a time-stamp
 * counter that is not steady) is given up for good, and the monotonic
 * clock serves every read from then on.
 *
 * Every value handed out passes through a shared maximum, so the counter
 * never goes backwards, across threads and processors either.
 *
 * Concurrency: the line is published under a sequence count (odd while it
 * is written); one reader at a time (g_cal_busy) recalibrates, the others
 * go on with the line they have, or, while it is being written, read the
 * monotonic clock.
 */
constexpr uint64_t CAL_NS = 500ULL * 1000 * 1000; /* first calibration after half a second */
constexpr uint64_t TSC_WINDOW = 1ULL << 31;       /* cycles of one line: 0.5 s or more (real_ticks tests d >> 31) */
constexpr int64_t MAX_SLEW_PPM = 10;
constexpr int64_t STEP_TICKS = KORA_TICKS_PER_SEC / 1000; /* 1 ms */

struct tsc_pair {
    uint64_t tsc;
    uint64_t ns;
};

struct tsc_line {
    uint64_t tsc;
    uint64_t ticks;
    uint32_t mult; /* ticks per cycle x 2^32; 0: no line */
};

std::atomic<uint32_t> g_cal_busy{0};
std::atomic<bool> g_tsc_given_up{false};
std::atomic<uint64_t> g_cal_first_ns{0}; /* the first pair; 0 until taken */
uint64_t g_cal_first_tsc;                /* under g_cal_busy */

inline uint64_t rdtsc() { return __builtin_ia32_rdtsc(); }

/* A monotonic-clock reading and the time-stamp counter at the same moment:
 * the best of three brackets. */
tsc_pair read_pair()
{
    tsc_pair best{0, 0};
    uint64_t best_span = ~0ULL;
    for (int i = 0; i < 3; i++) {
        uint64_t a = rdtsc();
        uint64_t ns = mono_ns();
        uint64_t b = rdtsc();
        if (b >= a && b - a < best_span) {
            best_span = b - a;
            best = {a + (b - a) / 2, ns};
        }
    }
    if (best_span == ~0ULL)
        best = {rdtsc(), mono_ns()};
    return best;
}

/* d cycles in ticks at the rate mult (any d). */
inline uint64_t scale(uint64_t d, uint32_t mult) { return (d >> 32) * mult + ((d & 0xFFFFFFFFu) * mult >> 32); }

uint64_t line_at(const tsc_line &l, uint64_t tsc) { return l.ticks + scale(tsc - l.tsc, l.mult); }

/* The line as published, or one with mult 0 while it is being written. */
tsc_line line_get()
{
    uint32_t s = __atomic_load_n(&kora_clock_line.seq, __ATOMIC_ACQUIRE);
    tsc_line l;
    l.tsc = (uint64_t)__atomic_load_n(&kora_clock_line.tsc_hi, __ATOMIC_RELAXED) << 32 |
            __atomic_load_n(&kora_clock_line.tsc_lo, __ATOMIC_RELAXED);
    l.ticks = (uint64_t)__atomic_load_n(&kora_clock_line.ticks_hi, __ATOMIC_RELAXED) << 32 |
              __atomic_load_n(&kora_clock_line.ticks_lo, __ATOMIC_RELAXED);
    l.mult = __atomic_load_n(&kora_clock_line.mult, __ATOMIC_RELAXED);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((s & 1) || __atomic_load_n(&kora_clock_line.seq, __ATOMIC_RELAXED) != s)
        l.mult = 0;
    return l;
}

void line_publish(const tsc_line &l)
{
    uint32_t s = __atomic_load_n(&kora_clock_line.seq, __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.seq, s + 1, __ATOMIC_RELAXED);
    std::atomic_thread_fence(std::memory_order_release);
    uint64_t tsc = l.mult != 0 ? l.tsc : 0xFFFFFFFF00000000ULL;
    __atomic_store_n(&kora_clock_line.tsc_lo, (uint32_t)tsc, __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.tsc_hi, (uint32_t)(tsc >> 32), __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.ticks_lo, (uint32_t)l.ticks, __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.ticks_hi, (uint32_t)(l.ticks >> 32), __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.mult, l.mult, __ATOMIC_RELAXED);
    __atomic_store_n(&kora_clock_line.seq, s + 2, __ATOMIC_RELEASE);
}

void tsc_give_up()
{
    g_tsc_given_up.store(true);
    line_publish({0, 0, 0});
}

/* Caller holds g_cal_busy: takes the first pair, or makes or renews the
 * line at this moment (old: the line in use, mult 0 when none). */
void calibrate(const tsc_line &old)
{
    if (g_tsc_given_up.load(std::memory_order_relaxed))
        return;
    tsc_pair p = read_pair();
    uint64_t first_ns = g_cal_first_ns.load(std::memory_order_relaxed);
    if (first_ns == 0) {
        g_cal_first_tsc = p.tsc;
        g_cal_first_ns.store(p.ns, std::memory_order_relaxed);
        return;
    }
    if (p.ns - first_ns < CAL_NS || p.tsc <= g_cal_first_tsc)
        return;
    /* The rate over everything since the first pair. */
    double rate = (double)(p.ns - first_ns) * (KORA_TICKS_PER_SEC / 1e9) / (double)(p.tsc - g_cal_first_tsc);
    if (!(rate > 0 && rate < 1)) {
        tsc_give_up(); /* a counter slower than 19.2 MHz, or one that stood still */
        return;
    }
    uint64_t exact = ns_to_ticks(p.ns - base_ns()) + g_offset.load();
    if (old.mult == 0) {
        line_publish({p.tsc, exact, (uint32_t)(rate * 4294967296.0)});
        return;
    }
    uint64_t now = line_at(old, p.tsc);
    int64_t err = (int64_t)(exact - now);
    if (err < -STEP_TICKS) {
        tsc_give_up(); /* the counter ran ahead of the monotonic clock */
        return;
    }
    if (err > STEP_TICKS) {
        line_publish({p.tsc, exact, (uint32_t)(rate * 4294967296.0)});
        return;
    }
    /* Steer: close err within one window, within MAX_SLEW_PPM. */
    double window_ticks = rate * (double)TSC_WINDOW;
    double slew = (double)err / window_ticks;
    double lim = MAX_SLEW_PPM / 1e6;
    slew = slew > lim ? lim : slew < -lim ? -lim : slew;
    const double mult = rate * (1 + slew) * 4294967296.0;
    if (!(mult >= 1 && mult < 4294967296.0)) {
        tsc_give_up(); /* a counter within a hair of 19.2 MHz leaves no room to steer */
        return;
    }
    line_publish({p.tsc, now, (uint32_t)mult});
}

__attribute__((noinline)) uint64_t real_ticks_slow(uint64_t tsc)
{
    tsc_line l = line_get();
    uint64_t t = 0;
    if (l.mult != 0 && tsc >= l.tsc)
        t = line_at(l, tsc);
    else
        l.mult = 0;
    /* Before the first line, a calibration is due once CAL_NS have passed. */
    bool due = l.mult != 0 || g_cal_first_ns.load(std::memory_order_relaxed) == 0;
    if (l.mult == 0) {
        uint64_t ns = mono_ns();
        t = ns_to_ticks(ns - base_ns()) + g_offset.load();
        due = due || ns - g_cal_first_ns.load(std::memory_order_relaxed) >= CAL_NS;
    }
    if (due && !g_tsc_given_up.load(std::memory_order_relaxed) &&
        g_cal_busy.exchange(1, std::memory_order_acquire) == 0) {
        calibrate(l);
        g_cal_busy.store(0, std::memory_order_release);
    }
    return kora_clock_hand_out(t);
}

/* The running counter: the line's value, past the slow path only at the
 * end of a window, before the first calibration and while a line is being
 * written. */
inline uint64_t real_ticks()
{
    uint64_t t;
    if (__builtin_expect(kora_clock_line_value(&t), 1))
        return kora_clock_hand_out(t);
    return real_ticks_slow(rdtsc());
}

/* Moves the running counter forward by delta (the virtual clock went past
 * it). */
void offset_add(uint64_t delta)
{
    while (g_cal_busy.exchange(1, std::memory_order_acquire) != 0)
        sched_yield();
    g_offset.fetch_add(delta);
    tsc_line l = line_get();
    if (l.mult != 0) {
        l.ticks += delta;
        line_publish(l);
    }
    g_cal_busy.store(0, std::memory_order_release);
}

/* A fork may have copied the flag of a calibration in another thread. */
void after_fork_child_clock() { g_cal_busy.store(0); }

__attribute__((constructor)) void capture_start()
{
    base_ns();
    pthread_atfork(nullptr, nullptr, after_fork_child_clock);
    if (g_cal_busy.exchange(1) == 0) {
        calibrate({0, 0, 0});
        g_cal_busy.store(0);
    }
}

__attribute__((noinline)) int mode_decide()
{
    int m = -1;
    const char *v = std::getenv("KORA_VIRTUAL_CLOCK");
    int want = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
    __atomic_compare_exchange_n(&kora_clock_mode, &m, want, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return __atomic_load_n(&kora_clock_mode, __ATOMIC_SEQ_CST);
}

inline bool virtual_on()
{
    int m = __atomic_load_n(&kora_clock_mode, __ATOMIC_RELAXED);
    if (__builtin_expect(m < 0, 0))
        m = mode_decide();
    return m == 1;
}

inline uint64_t now_ticks() { return virtual_on() ? g_vnow.load(std::memory_order_acquire) : real_ticks(); }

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

bool timed_wait_due()
{
    std::lock_guard<std::mutex> g(g_vlock);
    const uint64_t now = g_vnow.load();
    for (const vwaiter *w : vwaiters())
        if (w->deadline <= now)
            return true;
    return false;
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

bool next_deadline(uint64_t *tick)
{
    uint64_t first = NO_DEADLINE;
    {
        std::lock_guard<std::mutex> g(g_vlock);
        for (const vwaiter *w : vwaiters())
            first = w->deadline < first ? w->deadline : first;
    }
    {
        std::lock_guard<std::mutex> g(g_tlock);
        for (const rtos_timer &t : timers())
            if (t.armed && t.deadline < first)
                first = t.deadline;
    }
    if (first == NO_DEADLINE)
        return false;
    *tick = first;
    return true;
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

bool clock_calibrated() { return line_get().mult != 0; }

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
        __atomic_store_n(&kora_clock_mode, 1, __ATOMIC_SEQ_CST);
    } else {
        /* The monotonic counter continues from the virtual one. */
        uint64_t v = g_vnow.load();
        uint64_t r = real_ticks();
        if (v > r)
            offset_add(v - r);
        __atomic_store_n(&kora_clock_mode, 0, __ATOMIC_SEQ_CST);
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

uint64_t kora_timer_get_ticks_slow(void) { return now_ticks(); }

uint64_t kora_us_to_ticks(uint64_t us) { return us / 5 * 96 + us % 5 * 96 / 5; }

uint64_t kora_ticks_to_us(uint64_t ticks) { return ticks / 96 * 5 + ticks % 96 * 5 / 96; }

void kora_busywait_us(uint32_t us)
{
    uint64_t ticks = kora_us_to_ticks(us);
    if (virtual_on()) {
        kora_wait::raises_flush();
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
    return ticks_to_ns(real_ticks());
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
