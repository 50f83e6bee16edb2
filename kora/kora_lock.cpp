/*
 * K5 locks of the Kora user library: mutexes (plain, recursive, priority
 * inheritance), counting semaphores, barriers, and wait/wake on a word.
 *
 * The firmware embeds these records in its own (a mutex in 16 bytes), takes
 * them from any thread, and relies on a zero-filled record being a free
 * lock.  On the target the kernel queues the waiters; here every object is
 * its own futex word (raw SYS_futex, no pthread object anywhere), and a
 * blocked thread sleeps in the kernel until the word changes.
 *
 * Every mutex kind is recursive for its holder, as the target's mutex is:
 * the holder may lock again and must unlock as often (the error path's
 * crash-record lock relies on it).  A try-lock by another thread gets
 * KORA_EBUSY.  Priority inheritance is recorded as the kind only: the
 * stand-in does not schedule by priority.
 */
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "kora/kora_wait.h"

/* ---- raw futex ----------------------------------------------------------------- */

namespace kora_wait {

/* The i386 futex call takes the 32-bit timespec; spelled out here so that a
 * 64-bit time_t build cannot change what the kernel reads. */
/* A wake of at least this many is a wake of every waiter. */
constexpr int WAKE_ALL = INT_MAX / 2;

struct ts32 {
    int32_t tv_sec;
    int32_t tv_nsec;
};

/* ---- how busy the image's threads are ---------------------------------------------
 *
 * The virtual clock's host steps the clock only once the image has done
 * what the last step let it do (kora_sim::settle): every thread made by
 * kora_thread_create blocked in a futex wait, and no wake on its way to a
 * thread.  g_running counts the threads made and not blocked (the creator
 * counts a new thread before it starts), and so the simulation's workers
 * that carry the image's work (kora_sim::sim_thread_counted); g_inflight
 * the threads a wake made runnable that have not yet run.  A waker adds
 * what it may wake before the call and corrects after it, and a woken
 * thread counts itself running before it takes its wake off, so neither
 * count lets a woken thread look blocked. */
std::atomic<int32_t> g_running{0};
std::atomic<int32_t> g_inflight{0};
thread_local bool tl_counted;

std::atomic<uint32_t> g_image_threads{0};
void thread_counted_created() { g_running.fetch_add(1); }
void image_thread_created() { g_image_threads.fetch_add(1); }
bool image_threads_made() { return g_image_threads.load() != 0; }
void thread_counted_gone() { g_running.fetch_sub(1); }
void thread_counted_start() { tl_counted = true; }
void thread_counted_end()
{
    raises_flush();
    if (tl_counted) {
        tl_counted = false;
        g_running.fetch_sub(1);
    }
}
bool outside_begin()
{
    raises_flush();
    if (!tl_counted)
        return false;
    tl_counted = false;
    g_running.fetch_sub(1);
    return true;
}
void outside_end(bool was)
{
    if (!was)
        return;
    g_running.fetch_add(1);
    tl_counted = true;
}
bool counted_here() { return tl_counted; }
bool threads_quiet() { return g_running.load() <= 0 && g_inflight.load() <= 0; }

/* ---- counted threads on their way into a wait ----------------------------------------
 *
 * A counted thread counts itself blocked just before its futex call.  If a
 * waker changes the word and wakes in that gap, the kernel finds nobody to
 * wake and the thread's call comes straight back (the word differs): for
 * that gap it looks blocked with no wake in flight, and a settle could end
 * while it is about to run on.  So each counted thread announces its wait
 * in a slot (word and expected value) before it counts itself blocked, and
 * a waker that wakes every waiter of a word it changed counts each thread
 * announced on that word with the old value as in flight, until that
 * thread is back. */
enum : uint32_t { SLOT_IDLE = 0, SLOT_GOING = 1, SLOT_OWED = 2 };
struct sleep_slot {
    std::atomic<uintptr_t> addr{0};
    std::atomic<uint32_t> expected{0};
    std::atomic<uint32_t> state{SLOT_IDLE};
    std::atomic<bool> taken{false};
};
constexpr int SLEEP_SLOTS = 1024;
sleep_slot g_slots[SLEEP_SLOTS];
std::atomic<int> g_slots_high{0}; /* slots [0, high) have been taken */

/* The thread's slot for its life, given back when it ends. */
struct slot_owner {
    sleep_slot *slot = nullptr;
    ~slot_owner()
    {
        if (slot != nullptr)
            slot->taken.store(false);
    }
};
thread_local slot_owner tl_slot;

sleep_slot *own_slot()
{
    if (tl_slot.slot != nullptr)
        return tl_slot.slot;
    for (int i = 0; i < SLEEP_SLOTS; i++) {
        bool free = false;
        if (g_slots[i].taken.compare_exchange_strong(free, true)) {
            int high = g_slots_high.load();
            while (high < i + 1 && !g_slots_high.compare_exchange_weak(high, i + 1)) {
            }
            tl_slot.slot = &g_slots[i];
            return tl_slot.slot;
        }
    }
    return nullptr; /* more counted threads than slots: no announcement */
}

void owe_going(volatile uint32_t *addr)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    const uint32_t now = __atomic_load_n(addr, __ATOMIC_SEQ_CST);
    const int high = g_slots_high.load();
    for (int i = 0; i < high; i++) {
        sleep_slot &s = g_slots[i];
        if (s.addr.load() != a || s.state.load() != SLOT_GOING || s.expected.load() == now)
            continue;
        g_inflight.fetch_add(1);
        uint32_t going = SLOT_GOING;
        if (!s.state.compare_exchange_strong(going, SLOT_OWED))
            g_inflight.fetch_sub(1);
    }
}

int futex_wait(volatile uint32_t *addr, uint32_t expected, int64_t rel_ns)
{
    ts32 ts;
    ts32 *tp = nullptr;
    if (rel_ns >= 0) {
        constexpr int64_t cap = 1000000LL * 1000000000LL; /* 10^6 s */
        if (rel_ns > cap)
            rel_ns = cap;
        ts.tv_sec = static_cast<int32_t>(rel_ns / 1000000000LL);
        ts.tv_nsec = static_cast<int32_t>(rel_ns % 1000000000LL);
        tp = &ts;
    }
    int saved = errno;
    const bool counted = tl_counted;
    raises_flush();
    sleep_slot *slot = counted ? own_slot() : nullptr;
    if (slot != nullptr) {
        slot->expected.store(expected);
        slot->addr.store(reinterpret_cast<uintptr_t>(addr));
        slot->state.store(SLOT_GOING);
    }
    if (counted)
        g_running.fetch_sub(1);
    long r = syscall(SYS_futex, addr, FUTEX_WAIT, expected, tp, nullptr, 0);
    int rc = r == 0 ? 0 : (errno == EAGAIN || errno == ETIMEDOUT ? -errno : 0);
    if (counted)
        g_running.fetch_add(1);
    if (slot != nullptr) {
        const uint32_t was = slot->state.exchange(SLOT_IDLE);
        slot->addr.store(0);
        if (was == SLOT_OWED)
            g_inflight.fetch_sub(1);
    }
    if (r == 0)
        g_inflight.fetch_sub(1);
    errno = saved;
    return rc;
}

int futex_wake(volatile uint32_t *addr, int n)
{
    int saved = errno;
    const int32_t ahead = n < 1 ? 0 : (n > 64 ? 64 : n);
    g_inflight.fetch_add(ahead);
    if (n >= WAKE_ALL)
        owe_going(addr);
    long r = syscall(SYS_futex, addr, FUTEX_WAKE, n, nullptr, nullptr, 0);
    const int32_t woken = r < 0 ? 0 : static_cast<int32_t>(r);
    g_inflight.fetch_add(woken - ahead);
    errno = saved;
    return woken;
}

}  // namespace kora_wait

namespace {
std::atomic<uint64_t> g_settle_late{0};
std::atomic<bool (*)(void)> g_settle_hold{nullptr};

bool quiet()
{
    if (!kora_wait::threads_quiet() || kora_wait::timed_wait_due())
        return false;
    bool (*due)(void) = g_settle_hold.load();
    return due == nullptr || !due();
}

}  // namespace

void kora_sim::set_settle_hold(bool (*due)(void)) { g_settle_hold.store(due); }

namespace {
std::atomic<bool (*)(uint64_t *)> g_next_input{nullptr};
}  // namespace

void kora_sim::set_next_input(bool (*next)(uint64_t *tick)) { g_next_input.store(next); }

bool kora_sim::next_input(uint64_t *tick)
{
    bool (*next)(uint64_t *) = g_next_input.load();
    return next != nullptr && next(tick);
}

bool kora_sim::next_deadline(uint64_t *tick) { return kora_wait::next_deadline(tick); }

namespace {

uint64_t ns_of(clockid_t c)
{
    timespec t;
    clock_gettime(c, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

bool kora_sim::settle(uint64_t busy_ns, uint64_t max_ns)
{
    const uint64_t real0 = ns_of(CLOCK_MONOTONIC);
    const uint64_t cpu0 = ns_of(CLOCK_PROCESS_CPUTIME_ID);
    for (;;) {
        /* Quiet twice around a yield: a look taken while a thread of the
         * image is just being woken from outside waits one more turn. */
        if (quiet()) {
            sched_yield();
            if (quiet())
                return true;
        }
        if (ns_of(CLOCK_PROCESS_CPUTIME_ID) - cpu0 >= busy_ns || ns_of(CLOCK_MONOTONIC) - real0 >= max_ns) {
            g_settle_late.fetch_add(1);
            return false;
        }
        const timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
}

void kora_sim::sim_thread_counted() { kora_wait::thread_counted_created(); }
bool kora_sim::image_threads_started() { return kora_wait::image_threads_made(); }
void kora_sim::sim_thread_uncounted() { kora_wait::thread_counted_gone(); }
void kora_sim::sim_thread_begin() { kora_wait::thread_counted_start(); }
void kora_sim::sim_thread_end() { kora_wait::thread_counted_end(); }

int kora_sim::sim_wait(volatile uint32_t *word, uint32_t expected, int64_t rel_ns)
{
    const int rc = kora_wait::futex_wait(word, expected, rel_ns);
    return rc == -EAGAIN ? 0 : rc;
}

int kora_sim::sim_wake(volatile uint32_t *word, int n) { return kora_wait::futex_wake(word, n); }

namespace {

/* The processor time ns of the process stands for on the counter
 * (19.2 MHz: ns × 12 / 625). */
uint64_t ticks_of_ns(uint64_t ns) { return ns / 625 * 12 + ns % 625 * 12 / 625; }

}  // namespace

void kora_sim::step(uint64_t ticks, uint64_t busy_ns, uint64_t max_ns)
{
    /* The step's processor time and real time are shared by its legs, and
     * each leg's settle gets at least SETTLE_BUSY_MIN_NS of processor time
     * and SETTLE_REAL_MIN_NS of real time.  A leg that did not settle lets
     * the next one move the clock only as far as the image worked on it
     * (the processor time that settle took, at least SETTLE_BUSY_MIN_NS):
     * a thread still at work when a settle gives up sees the clock move at
     * the pace of its work, never by the rest of a long step at once.
     * Past STEP_LEGS_MAX legs (a long step over a fast periodic timer) a
     * leg still ends at the next time due but takes at least a
     * STEP_LEGS_MAX-th of the step, so a step has at most twice that many
     * legs and nothing falls due more than that share late. */
    constexpr uint32_t STEP_LEGS_MAX = 4096;
    constexpr uint64_t SETTLE_BUSY_MIN_NS = 1000ULL * 1000;
    constexpr uint64_t SETTLE_REAL_MIN_NS = 20ULL * 1000 * 1000;
    const uint64_t real0 = ns_of(CLOCK_MONOTONIC);
    const uint64_t cpu0 = ns_of(CLOCK_PROCESS_CPUTIME_ID);
    const uint64_t leg_min = ticks / STEP_LEGS_MAX;
    uint32_t legs = 0;
    uint64_t unsettled_max = ~0ULL; /* the next leg's bound after a settle gave up */
    if (ticks == 0) {
        (void)settle(busy_ns, max_ns);
        return;
    }
    for (uint64_t left = ticks; left != 0;) {
        uint64_t leg = left, due = 0;
        const uint64_t now = kora_timer_get_ticks();
        const uint64_t at_least = ++legs < STEP_LEGS_MAX ? 1 : leg_min;
        if (next_input(&due) && due > now && due - now < leg)
            leg = due - now;
        if (next_deadline(&due) && due > now && due - now < leg)
            leg = due - now;
        if (leg < at_least)
            leg = at_least < left ? at_least : left;
        if (leg > unsettled_max)
            leg = unsettled_max;
        advance_ticks(leg);
        left -= leg;
        const uint64_t cpu = ns_of(CLOCK_PROCESS_CPUTIME_ID) - cpu0, real = ns_of(CLOCK_MONOTONIC) - real0;
        const uint64_t busy = cpu + SETTLE_BUSY_MIN_NS < busy_ns ? busy_ns - cpu : SETTLE_BUSY_MIN_NS;
        const uint64_t wait = real + SETTLE_REAL_MIN_NS < max_ns ? max_ns - real : SETTLE_REAL_MIN_NS;
        const uint64_t before = ns_of(CLOCK_PROCESS_CPUTIME_ID);
        if (settle(busy, wait)) {
            unsettled_max = ~0ULL;
        } else {
            const uint64_t used = ns_of(CLOCK_PROCESS_CPUTIME_ID) - before;
            const uint64_t worked = ticks_of_ns(used > SETTLE_BUSY_MIN_NS ? used : SETTLE_BUSY_MIN_NS);
            unsettled_max = worked != 0 ? worked : 1;
        }
    }
}

uint64_t kora_sim::settles_timed_out() { return g_settle_late.load(); }

using kora_wait::futex_wait;
using kora_wait::futex_wake;

namespace {

enum : uint32_t { M_FREE = 0, M_LOCKED = 1, M_CONTENDED = 2 };
enum : uint32_t { KIND_PLAIN = 0, KIND_RECURSIVE = 1, KIND_PI = 2 };

uint32_t cas(volatile uint32_t *p, uint32_t expected, uint32_t desired)
{
    __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected; /* the old value */
}

int mutex_init(kora_mutex_t *m, uint32_t kind)
{
    if (m == nullptr)
        return KORA_EINVAL;
    m->state = M_FREE;
    m->owner = 0;
    m->count = 0;
    m->kind = kind;
    return KORA_EOK;
}

/* The calling thread's id, kept in kora_lock_self for every lock and
 * unlock (a thread's id never changes; 0 is no thread's). */
inline kora_thread_t self_id()
{
    kora_thread_t id = kora_lock_self;
    if (__builtin_expect(id == 0, 0))
        id = kora_lock_self = kora_thread_get_id();
    return id;
}

void take_ownership(kora_mutex_t *m, kora_thread_t me)
{
    __atomic_store_n(&m->owner, me, __ATOMIC_RELAXED);
    m->count = 1;
}

int mutex_lock(kora_mutex_t *m)
{
    if (m == nullptr)
        return KORA_EINVAL;
    kora_thread_t me = self_id();
    /* Only this thread ever stores its own id, so the relaxed read is safe. */
    if (__atomic_load_n(&m->owner, __ATOMIC_RELAXED) == me) {
        m->count = m->count + 1;
        return KORA_EOK;
    }
    uint32_t c = cas(&m->state, M_FREE, M_LOCKED);
    if (c != M_FREE) {
        /* Drepper's three-state mutex: mark contended, sleep, retry. */
        do {
            if (c == M_CONTENDED || cas(&m->state, M_LOCKED, M_CONTENDED) != M_FREE)
                futex_wait(&m->state, M_CONTENDED, -1);
        } while ((c = cas(&m->state, M_FREE, M_CONTENDED)) != M_FREE);
    }
    take_ownership(m, me);
    return KORA_EOK;
}

int mutex_try_lock(kora_mutex_t *m)
{
    if (m == nullptr)
        return KORA_EINVAL;
    kora_thread_t me = self_id();
    if (__atomic_load_n(&m->owner, __ATOMIC_RELAXED) == me) {
        m->count = m->count + 1;
        return KORA_EOK;
    }
    if (cas(&m->state, M_FREE, M_LOCKED) != M_FREE)
        return KORA_EBUSY;
    take_ownership(m, me);
    return KORA_EOK;
}

int mutex_unlock(kora_mutex_t *m)
{
    if (m == nullptr)
        return KORA_EINVAL;
    if (__atomic_load_n(&m->owner, __ATOMIC_RELAXED) != self_id() || m->count == 0)
        return KORA_EFAILED; /* not the holder */
    m->count = m->count - 1;
    if (m->count > 0)
        return KORA_EOK;
    __atomic_store_n(&m->owner, 0, __ATOMIC_RELAXED);
    if (__atomic_fetch_sub(&m->state, 1, __ATOMIC_SEQ_CST) != M_LOCKED)
        kora_mutex_unlock_wake(m);
    return KORA_EOK;
}

}  // namespace

__thread kora_thread_t kora_lock_self;

void kora_mutex_unlock_wake(kora_mutex_t *m)
{
    __atomic_store_n(&m->state, M_FREE, __ATOMIC_SEQ_CST);
    futex_wake(&m->state, 1);
}

/* ---- mutexes ------------------------------------------------------------------ */

int kora_mutex_init(kora_mutex_t *m) { return mutex_init(m, KIND_PLAIN); }

int kora_mutex_destroy(kora_mutex_t *m)
{
    if (m == nullptr)
        return KORA_EINVAL;
    return __atomic_load_n(&m->state, __ATOMIC_SEQ_CST) == M_FREE ? KORA_EOK : KORA_EBUSY;
}

int kora_mutex_lock_slow(kora_mutex_t *m) { return mutex_lock(m); }
int kora_mutex_try_lock(kora_mutex_t *m) { return mutex_try_lock(m); }
int kora_mutex_unlock_slow(kora_mutex_t *m) { return mutex_unlock(m); }

int kora_rmutex_init(kora_rmutex_t *m) { return mutex_init(m, KIND_RECURSIVE); }
int kora_rmutex_try_lock(kora_rmutex_t *m) { return mutex_try_lock(m); }

int kora_pimutex_init(kora_pimutex_t *m) { return mutex_init(m, KIND_PI); }
int kora_pimutex_try_lock(kora_pimutex_t *m) { return mutex_try_lock(m); }

/* ---- semaphores ------------------------------------------------------------------ */
/* count is the futex word; waiters tells up() whether to make the wake call. */

int kora_sem_init(kora_sem_t *s, uint32_t count)
{
    if (s == nullptr)
        return KORA_EINVAL;
    s->count = count;
    s->waiters = 0;
    return KORA_EOK;
}

int kora_sem_up(kora_sem_t *s)
{
    if (s == nullptr)
        return KORA_EINVAL;
    __atomic_fetch_add(&s->count, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&s->waiters, __ATOMIC_SEQ_CST) != 0)
        futex_wake(&s->count, 1);
    return KORA_EOK;
}

static bool sem_take(kora_sem_t *s)
{
    uint32_t c = __atomic_load_n(&s->count, __ATOMIC_SEQ_CST);
    while (c != 0) {
        if (__atomic_compare_exchange_n(&s->count, &c, c - 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return true;
    }
    return false;
}

static int sem_down_until(kora_sem_t *s, uint64_t deadline)
{
    if (s == nullptr)
        return KORA_EINVAL;
    for (;;) {
        if (sem_take(s))
            return KORA_EOK;
        __atomic_fetch_add(&s->waiters, 1, __ATOMIC_SEQ_CST);
        /* Sleeps only while the count is still 0: an up() in between makes
         * the wait return at once. */
        int rc = kora_wait::wait_word(&s->count, 0, deadline);
        __atomic_fetch_sub(&s->waiters, 1, __ATOMIC_SEQ_CST);
        if (rc == KORA_ETIMEDOUT)
            return sem_take(s) ? KORA_EOK : KORA_ETIMEDOUT;
    }
}

int kora_sem_down(kora_sem_t *s) { return sem_down_until(s, kora_wait::NO_DEADLINE); }

int kora_sem_try_down(kora_sem_t *s)
{
    if (s == nullptr)
        return KORA_EINVAL;
    return sem_take(s) ? KORA_EOK : KORA_EBUSY;
}

int kora_sem_down_timeout(kora_sem_t *s, uint64_t ticks)
{
    return sem_down_until(s, kora_wait::deadline_after(ticks));
}

/* ---- barriers ---------------------------------------------------------------------- */
/* generation is the futex word; the last arrival resets count before it
 * moves generation on, so the next round starts from zero. */

int kora_barrier_init(kora_barrier_t *b, uint32_t threshold)
{
    if (b == nullptr || threshold == 0)
        return KORA_EINVAL;
    b->threshold = threshold;
    b->count = 0;
    b->generation = 0;
    b->reserved = 0;
    return KORA_EOK;
}

int kora_barrier_wait(kora_barrier_t *b)
{
    if (b == nullptr || b->threshold == 0)
        return KORA_EINVAL;
    uint32_t gen = __atomic_load_n(&b->generation, __ATOMIC_SEQ_CST);
    uint32_t n = __atomic_add_fetch(&b->count, 1, __ATOMIC_SEQ_CST);
    if (n >= b->threshold) {
        __atomic_store_n(&b->count, 0, __ATOMIC_SEQ_CST);
        __atomic_fetch_add(&b->generation, 1, __ATOMIC_SEQ_CST);
        futex_wake(&b->generation, INT_MAX);
        return 1;
    }
    while (__atomic_load_n(&b->generation, __ATOMIC_SEQ_CST) == gen)
        futex_wait(&b->generation, gen, -1);
    return 0;
}

/* ---- wait and wake on a word ---------------------------------------------------------- */

int kora_futex_wait(volatile uint32_t *addr, uint32_t expected)
{
    if (addr == nullptr)
        return KORA_EINVAL;
    if (__atomic_load_n(addr, __ATOMIC_SEQ_CST) != expected)
        return KORA_EBUSY;
    return futex_wait(addr, expected, -1) == -EAGAIN ? KORA_EBUSY : KORA_EOK;
}

int kora_futex_wait_timeout(volatile uint32_t *addr, uint32_t expected, uint64_t ticks)
{
    if (addr == nullptr)
        return KORA_EINVAL;
    if (__atomic_load_n(addr, __ATOMIC_SEQ_CST) != expected)
        return KORA_EBUSY;
    /* As a futex wait: a wake (or a spurious return) gives KORA_EOK and the
     * caller re-checks its word; only the deadline gives KORA_ETIMEDOUT. */
    return kora_wait::wait_word(addr, expected, kora_wait::deadline_after(ticks));
}

int kora_futex_wake(volatile uint32_t *addr, int n)
{
    if (addr == nullptr || n < 0)
        return KORA_EINVAL;
    return futex_wake(addr, n);
}
