/*
 * Tests of the stand-in's settle (the virtual clock's host answers a step
 * once the image's threads have done what it let them do): a thread that
 * runs keeps it from settling, a thread blocked in a signal wait does not,
 * a wake from outside the image is waited for until the woken thread has
 * done its work and waits again, a thread joining another counts as
 * waiting while the other runs and as running once the other's entry has
 * ended until the join returns, input the simulation holds due keeps it unsettled, and a
 * thread woken inside a root-domain driver's method (the timer driver's
 * wait for an expiry) counts as running from that wake on; and a long step
 * moves the clock at the pace of a thread still at work and lets no timer
 * of a fast period fall far behind.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/timers.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint64_t kMs = 1000ULL * 1000;

using test_support::task;

/* An image thread that waits for bit 0 of sig, clears it, does some work
 * and counts it in done, until the fixture ends. */
struct signal_worker {
    kora_signal_t sig;
    std::atomic<uint32_t> done{0};
    std::atomic<bool> quit{false};
    task t;
    signal_worker()
    {
        kora_signal_init(&sig);
        t.start([this] {
            for (;;) {
                kora_signal_wait(&sig, 1);
                kora_signal_clear(&sig, 1);
                if (quit.load())
                    return;
                volatile uint32_t x = 0;
                for (uint32_t i = 0; i < 20000; i++)
                    x = x + i;
                done.fetch_add(1);
            }
        });
    }
    ~signal_worker()
    {
        quit.store(true);
        kora_signal_set(&sig, 1);
        t.join();
        kora_signal_destroy(&sig);
    }
};

}  // namespace

TEST(KoraSettle, ARunningThreadHoldsItOffAndABlockedOneDoesNot)
{
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* nothing of this test runs yet */
    kora_signal_t go;
    kora_signal_init(&go);
    std::atomic<bool> spin{true};
    task t;
    t.start([&] {
        while (spin.load()) {
        }
        kora_signal_wait(&go, 1);
    });
    const uint64_t late = kora_sim::settles_timed_out();
    EXPECT_FALSE(kora_sim::settle(50 * kMs, 2000 * kMs));
    EXPECT_EQ(kora_sim::settles_timed_out(), late + 1);
    spin.store(false);
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* now blocked in its wait */
    kora_signal_set(&go, 1);
    t.join();
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    kora_signal_destroy(&go);
}

/* A host thread (the hardware model's, the link's) wakes an image thread
 * that does some work and waits again: every settle after the wake sees
 * the work done, over many rounds. */
TEST(KoraSettle, AWakeFromOutsideIsWaitedForUntilTheWokenThreadWaitsAgain)
{
    signal_worker w;
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    constexpr uint32_t kRounds = 200;
    uint32_t wrong = 0;
    for (uint32_t r = 1; r <= kRounds; r++) {
        std::thread([&] { kora_signal_set(&w.sig, 1); }).join();
        ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
        if (w.done.load() != r)
            wrong++;
    }
    EXPECT_EQ(wrong, 0u);
}

/* A wake that comes while the woken thread is still on its way into its
 * wait (counted blocked, not yet asleep) sends it straight back to work:
 * the settle after that wake waits for the work.  The test sets the signal
 * the moment the settle before ends, when the waiter is often just there. */
TEST(KoraSettle, AWakeInTheGapBeforeTheWaitersSleepIsWaitedFor)
{
    signal_worker w;
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    constexpr uint32_t kRounds = 10000;
    uint32_t wrong = 0;
    for (uint32_t r = 1; r <= kRounds; r++) {
        kora_signal_set(&w.sig, 1);
        ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
        if (w.done.load() != r) {
            wrong++;
            while (w.done.load() != r) /* back in step for the next round */
                sched_yield();
        }
    }
    EXPECT_EQ(wrong, 0u) << "settles that ended before the woken thread's work was done";
}

/* A thread joining another that runs is itself not running; the one it
 * joins is. */
TEST(KoraSettle, AJoinCountsAsWaitingWhileTheJoinedThreadRuns)
{
    kora_signal_t go;
    kora_signal_init(&go);
    std::atomic<bool> spin{true};
    task worker, joiner;
    worker.start([&] {
        kora_signal_wait(&go, 1);
        while (spin.load()) {
        }
    });
    joiner.start([&] { worker.join(); });
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* the worker waits, the joiner joins */
    kora_signal_set(&go, 1);
    EXPECT_FALSE(kora_sim::settle(30 * kMs, 2000 * kMs)); /* the worker spins */
    spin.store(false);
    joiner.join();
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    kora_signal_destroy(&go);
}

namespace {
/* What a thread leaves behind after its entry has ended: a slow
 * thread-local destructor. */
struct slow_leftover {
    bool used = false;
    ~slow_leftover()
    {
        if (used)
            test_support::real_sleep_ms(150);
    }
};
thread_local slow_leftover tl_leftover;
}  // namespace

/* Once the joined thread's entry has ended, the joiner goes back to the
 * image's work when the system's join returns: a settle meanwhile waits
 * for it, however long the ended thread takes to go. */
TEST(KoraSettle, AJoinerCountsAsRunningFromTheJoinedEntrysEndUntilItIsBack)
{
    kora_signal_t go, rest;
    kora_signal_init(&go);
    kora_signal_init(&rest);
    std::atomic<bool> back{false};
    task worker, joiner;
    worker.start([&] {
        kora_signal_wait(&go, 1);
        tl_leftover.used = true;
    });
    joiner.start([&] {
        worker.join();
        back.store(true);
        kora_signal_wait(&rest, 1);
    });
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* the worker waits, the joiner joins */
    EXPECT_FALSE(back.load());
    kora_signal_set(&go, 1);
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    EXPECT_TRUE(back.load()) << "settled while the joiner was about to go back to work";
    kora_signal_set(&rest, 1);
    joiner.join();
    kora_signal_destroy(&go);
    kora_signal_destroy(&rest);
}

/* Input the simulation holds due for the image (the air's timed frames)
 * keeps the image unsettled until it is handed over. */
namespace {
std::atomic<bool> g_input_due{false};
bool input_due() { return g_input_due.load(); }
}  // namespace

TEST(KoraSettle, InputTheSimulationHoldsDueKeepsItFromSettling)
{
    kora_sim::set_settle_hold(input_due);
    g_input_due.store(true);
    EXPECT_FALSE(kora_sim::settle(2000 * kMs, 30 * kMs));
    std::thread deliver([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_input_due.store(false);
    });
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    deliver.join();
    kora_sim::set_settle_hold(nullptr);
    g_input_due.store(true);
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* no predicate: nothing held */
    g_input_due.store(false);
}

/* On the virtual clock a thread of the image waits for its timer's expiry
 * inside the timer driver's method, as the timer client's worker does; each
 * clock step past the expiry wakes it there, it takes the expiry, does its
 * work and arms the timer again.  Every settle after a step sees that work
 * done, over many rounds. */
TEST(KoraSettle, AThreadWokenInsideADriverMethodIsWaitedFor)
{
    kora_sim::set_virtual_clock(true);
    const int h = kora_kvi_open("/dev/timers", nullptr, 0);
    ASSERT_GE(h, 0);
    constexpr uint64_t kPeriodUs = 1000;
    volatile uint32_t timer = 0;
    kora_signal_t unused;
    kora_signal_init(&unused);
    const uint32_t def[6] = {(uint32_t)(uintptr_t)&timer, 0, 1, (uint32_t)(uintptr_t)&unused, 1, 0};
    ASSERT_EQ(kora_kvi_handle_invoke(h, TIMERS_DEF, def, 6), TIMERS_OK);
    /* The next expiry, a period after now. */
    auto arm = [&] {
        const uint64_t at = kora_timer_get_ticks() + kora_us_to_ticks(kPeriodUs);
        const uint32_t set[3] = {(uint32_t)(uintptr_t)&timer, (uint32_t)(at >> 32), (uint32_t)at};
        return kora_kvi_handle_invoke(h, TIMERS_SET_ABSOLUTE, set, 3);
    };
    std::atomic<uint32_t> done{0};
    std::atomic<bool> quit{false};
    task waiter;
    waiter.start([&] {
        ASSERT_EQ(arm(), TIMERS_OK);
        uint32_t note[TIMERS_NOTE_WORDS];
        const uint32_t wait[1] = {(uint32_t)(uintptr_t)note};
        while (!quit.load()) {
            if (kora_kvi_handle_invoke(h, TIMERS_WAIT, wait, 1) != TIMERS_OK)
                continue;
            volatile uint32_t x = 0;
            for (uint32_t i = 0; i < 20000; i++)
                x += i;
            done.fetch_add(1);
            (void)arm();
        }
    });
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    constexpr uint32_t kRounds = 200;
    uint32_t early = 0;
    for (uint32_t r = 1; r <= kRounds; r++) {
        kora_sim::advance_ticks(kora_us_to_ticks(kPeriodUs));
        ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
        if (done.load() != r)
            early++;
    }
    EXPECT_EQ(early, 0u) << "settles that ended before the expiry's work was done";
    quit.store(true);
    kora_sim::advance_ticks(kora_us_to_ticks(kPeriodUs));
    waiter.join();
    const uint32_t undef[1] = {(uint32_t)(uintptr_t)&timer};
    (void)kora_kvi_handle_invoke(h, TIMERS_UNDEF, undef, 1);
    kora_kvi_close(h);
    kora_signal_destroy(&unused);
    kora_sim::set_virtual_clock(false);
}

/* A clock step stops at each time inside it that something falls due: an
 * image thread's timed waits of 5 ms each end 5, 10 and 15 ms into a 20 ms
 * step, not all at its end, and input the simulation holds for 12 ms into
 * the step is waited for with the clock standing at that time. */
namespace {
std::atomic<uint64_t> g_input_at{0};
std::atomic<uint64_t> g_input_seen_at{0};
bool input_next(uint64_t *tick)
{
    if (g_input_seen_at.load() != 0)
        return false;
    *tick = g_input_at.load();
    return true;
}
bool input_held()
{
    const uint64_t now = kora_timer_get_ticks();
    if (g_input_seen_at.load() == 0 && now >= g_input_at.load())
        g_input_seen_at.store(now);
    return false;
}
}  // namespace

TEST(KoraSettle, AStepStopsAtEachTimeSomethingFallsDueInIt)
{
    kora_sim::set_virtual_clock(true);
    const uint64_t ms = kora_us_to_ticks(1000);
    kora_signal_t never;
    kora_signal_init(&never);
    uint64_t woke[3] = {};
    std::atomic<uint64_t> start{0};
    std::atomic<bool> done{false};
    task t;
    t.start([&] {
        start.store(kora_timer_get_ticks());
        for (uint64_t &w : woke) {
            uint32_t out = 0;
            (void)kora_signal_wait_timeout(&never, 1, 5 * ms, &out);
            w = kora_timer_get_ticks();
        }
        done.store(true);
    });
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* in its first wait */
    const uint64_t t0 = start.load();
    g_input_at.store(t0 + 12 * ms);
    g_input_seen_at.store(0);
    kora_sim::set_next_input(input_next);
    kora_sim::set_settle_hold(input_held);
    kora_sim::step(20 * ms, 2000 * kMs, 2000 * kMs);
    EXPECT_EQ(kora_timer_get_ticks(), t0 + 20 * ms);
    for (int more = 0; more < 3 && !done.load(); more++) /* a step that missed the waits ends them */
        kora_sim::step(20 * ms, 2000 * kMs, 2000 * kMs);
    t.join();
    kora_sim::set_settle_hold(nullptr);
    kora_sim::set_next_input(nullptr);
    EXPECT_EQ(woke[0], t0 + 5 * ms);
    EXPECT_EQ(woke[1], t0 + 10 * ms);
    EXPECT_EQ(woke[2], t0 + 15 * ms);
    EXPECT_EQ(g_input_seen_at.load(), t0 + 12 * ms);
    kora_signal_destroy(&never);
    kora_sim::set_virtual_clock(false);
}

namespace {

/* The calling thread's processor time in ns. */
uint64_t thread_cpu_ns()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

/* A long step whose first time due wakes a thread that then works longer
 * than the step's processor time: the settles give up, and the clock goes
 * on at the pace of that work instead of jumping to the step's end while
 * the thread is still at it (a timer's notification measured across such a
 * jump looks seconds long). */
TEST(KoraSettle, ALongStepMovesAThreadStillAtWorkOnlyAtThePaceOfItsWork)
{
    kora_sim::set_virtual_clock(true);
    const uint64_t ms = kora_us_to_ticks(1000);
    kora_signal_t never;
    kora_signal_init(&never);
    std::atomic<uint64_t> began{0}, ended{0};
    std::atomic<bool> waiting{false};
    task t;
    t.start([&] {
        waiting.store(true);
        uint32_t out = 0;
        (void)kora_signal_wait_timeout(&never, 1, ms, &out);
        began.store(kora_timer_get_ticks());
        const uint64_t cpu0 = thread_cpu_ns();
        while (thread_cpu_ns() - cpu0 < 60 * kMs) {
        }
        ended.store(kora_timer_get_ticks());
    });
    ASSERT_TRUE(test_support::poll_until([&] { return waiting.load(); }));
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* in its wait */
    const uint64_t t0 = kora_timer_get_ticks();
    kora_sim::step(10000 * ms, 5 * kMs, 2000 * kMs);
    t.join();
    EXPECT_EQ(kora_timer_get_ticks(), t0 + 10000 * ms);
    EXPECT_EQ(began.load(), t0 + ms);
    /* 60 ms of the thread's processor time, with some of the rest of the
     * process's: far from the 10 s of the step. */
    EXPECT_LT(ended.load() - began.load(), 1000 * ms);
    EXPECT_GE(ended.load() - began.load(), 5 * ms);
    kora_signal_destroy(&never);
    kora_sim::set_virtual_clock(false);
}

/* A long step over a periodic timer faster than the step has legs for:
 * every expiry still comes close to its time, none after the rest of the
 * step moved at once. */
TEST(KoraSettle, ALongStepOverAFastPeriodicTimerLetsNoExpiryComeFarLate)
{
    kora_sim::set_virtual_clock(true);
    const uint64_t ms = kora_us_to_ticks(1000);
    const uint64_t period = kora_us_to_ticks(100);
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t tm = 0;
    ASSERT_EQ(kora_timer_create(&tm, &sig, 1), KORA_EOK);
    std::atomic<bool> quit{false};
    std::atomic<uint64_t> seen{0};
    uint64_t widest = 0, last = 0;
    task t;
    t.start([&] {
        for (;;) {
            kora_signal_wait(&sig, 3);
            kora_signal_clear(&sig, 3);
            if (quit.load())
                return;
            const uint64_t now = kora_timer_get_ticks();
            if (last != 0 && now - last > widest)
                widest = now - last;
            last = now;
            seen.fetch_add(1);
        }
    });
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    const uint64_t t0 = kora_timer_get_ticks();
    ASSERT_EQ(kora_timer_start(tm, period, period), KORA_EOK);
    kora_sim::step(10000 * ms, 2000 * kMs, 2000 * kMs);
    EXPECT_EQ(kora_timer_get_ticks(), t0 + 10000 * ms);
    ASSERT_EQ(kora_timer_stop(tm), KORA_EOK);
    quit.store(true);
    kora_signal_set(&sig, 2);
    t.join();
    /* Expiries through the whole step, none later than a hundredth of the
     * step after the one before. */
    EXPECT_GT(seen.load(), 0u);
    EXPECT_GE(last + 100 * ms, t0 + 10000 * ms);
    EXPECT_LT(widest, 100 * ms);
    EXPECT_EQ(kora_timer_delete(tm), KORA_EOK);
    kora_signal_destroy(&sig);
    kora_sim::set_virtual_clock(false);
}
