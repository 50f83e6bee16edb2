/*
 * Tests of the Kora stand-in's time (K6): the 19.2 MHz counter and its
 * conversions, busy-wait, sleep, the virtual clock, and RTOS timers on both
 * clocks (a stopped or deleted timer never fires; a periodic one fires on
 * every period).
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"
#include "kora/kora_wait.h"

namespace {

struct task : test_support::task {
    void start(std::function<void()> fn) { test_support::task::start(std::move(fn), "time_test"); }
};
using test_support::real_sleep_ms;

class KoraVirtual : public testing::Test {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ASSERT_TRUE(kora_sim::virtual_clock());
    }
    void TearDown() override { kora_sim::set_virtual_clock(false); }
};

bool wait_virtual_waiters(int n)
{
    for (int i = 0; i < 5000; ++i) {
        if (kora_wait::virtual_waiters() >= n)
            return true;
        real_sleep_ms(1);
    }
    return false;
}

}  // namespace

/* ---- the counter on the real clock ---------------------------------------------------- */

TEST(KoraTime, Conversions)
{
    EXPECT_EQ(kora_us_to_ticks(0), 0u);
    EXPECT_EQ(kora_us_to_ticks(5), 96u);
    EXPECT_EQ(kora_us_to_ticks(1), 19u);  /* 19.2, truncated */
    EXPECT_EQ(kora_us_to_ticks(1000000), KORA_TICKS_PER_SEC);
    EXPECT_EQ(kora_us_to_ticks(3600ULL * 1000000), 3600 * KORA_TICKS_PER_SEC);
    EXPECT_EQ(kora_ticks_to_us(KORA_TICKS_PER_SEC), 1000000u);
    EXPECT_EQ(kora_ticks_to_us(96), 5u);
    EXPECT_EQ(kora_ticks_to_us(95), 4u);
    EXPECT_EQ(kora_ticks_to_us(kora_us_to_ticks(123456785)), 123456785u);  /* whole ticks */
}

TEST(KoraTime, CounterRunsAtNineteenPointTwoMegahertz)
{
    if (kora_sim::virtual_clock())
        GTEST_SKIP() << "the real clock is off (KORA_VIRTUAL_CLOCK=1)";
    // Each tick reading is bracketed by two readings of the monotonic clock,
    // so the tick difference must lie between the inner and the outer span
    // however the machine schedules this thread.
    using sc = std::chrono::steady_clock;
    auto a0 = sc::now();
    uint64_t t0 = kora_timer_get_ticks();
    auto b0 = sc::now();
    real_sleep_ms(50);
    auto a1 = sc::now();
    uint64_t t1 = kora_timer_get_ticks();
    auto b1 = sc::now();
    auto us = [](sc::duration d) {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    uint64_t lo = kora_us_to_ticks(us(a1 - b0));
    uint64_t hi = kora_us_to_ticks(us(b1 - a0) + 1);
    EXPECT_GE(t1 - t0 + 20, lo);  // one microsecond of rounding on each side
    EXPECT_LE(t1 - t0, hi + 20);
}

TEST(KoraTime, CounterIsMonotonic)
{
    uint64_t last = kora_timer_get_ticks();
    uint64_t cyc = kora_cycles_get();
    for (int i = 0; i < 100000; ++i) {
        uint64_t now = kora_timer_get_ticks();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GT(kora_cycles_get(), cyc);
}

/* Half a second after its first read the counter is read through the
 * time-stamp counter: it keeps the monotonic clock's rate, never goes back
 * as seen from any thread, and still continues from the virtual clock. */
TEST(KoraTime, CalibratedCounterKeepsRateAndOrderAcrossThreads)
{
    if (kora_sim::virtual_clock())
        GTEST_SKIP() << "the real clock is off (KORA_VIRTUAL_CLOCK=1)";
    (void)kora_timer_get_ticks();
    for (int i = 0; i < 300 && !kora_sim::clock_calibrated(); ++i) {
        real_sleep_ms(10);
        (void)kora_timer_get_ticks();
    }
    ASSERT_TRUE(kora_sim::clock_calibrated());

    using sc = std::chrono::steady_clock;
    auto us = [](sc::duration d) {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    auto a0 = sc::now();
    uint64_t t0 = kora_timer_get_ticks();
    auto b0 = sc::now();
    real_sleep_ms(50);
    auto a1 = sc::now();
    uint64_t t1 = kora_timer_get_ticks();
    auto b1 = sc::now();
    /* The line's rate comes from half a second or more of both clocks. */
    EXPECT_GE(t1 - t0 + 40, kora_us_to_ticks(us(a1 - b0)));
    EXPECT_LE(t1 - t0, kora_us_to_ticks(us(b1 - a0) + 1) + 40);

    /* A value published by one thread is never ahead of what another
     * thread reads after it saw that value. */
    std::atomic<uint64_t> published{0};
    std::atomic<int> backwards{0};
    std::vector<std::unique_ptr<task>> readers;
    for (int r = 0; r < 4; ++r) {
        readers.push_back(std::make_unique<task>());
        readers.back()->start([&] {
            for (int i = 0; i < 20000; ++i) {
                uint64_t seen = published.load();
                uint64_t now = kora_timer_get_ticks();
                if (now < seen)
                    backwards++;
                uint64_t p = published.load();
                while (now > p && !published.compare_exchange_weak(p, now)) {
                }
            }
        });
    }
    for (auto &r : readers)
        r->join();
    EXPECT_EQ(backwards.load(), 0);

    /* The virtual clock runs ahead; back on the running counter, the
     * counter continues from it and keeps running. */
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(KORA_TICKS_PER_SEC * 100);
    uint64_t v = kora_timer_get_ticks();
    kora_sim::set_virtual_clock(false);
    uint64_t after = kora_timer_get_ticks();
    EXPECT_GE(after, v);
    real_sleep_ms(5);
    EXPECT_GT(kora_timer_get_ticks(), after);
    EXPECT_TRUE(kora_sim::clock_calibrated());
}

TEST(KoraTime, BusyWaitAndSleepTakeTheirTime)
{
    auto c0 = std::chrono::steady_clock::now();
    kora_busywait_us(2000);
    EXPECT_GE(std::chrono::steady_clock::now() - c0, std::chrono::microseconds(2000));
    c0 = std::chrono::steady_clock::now();
    uint64_t t0 = kora_timer_get_ticks();
    kora_sleep_ticks(kora_us_to_ticks(5000));
    EXPECT_GE(std::chrono::steady_clock::now() - c0, std::chrono::microseconds(5000));
    EXPECT_GE(kora_timer_get_ticks() - t0, kora_us_to_ticks(5000));
}

/* ---- RTOS timers on the real clock -------------------------------------------------------- */

TEST(KoraTimer, OneShotFires)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x4), KORA_EOK);
    uint64_t t0 = kora_timer_get_ticks();
    ASSERT_EQ(kora_timer_start(t, kora_us_to_ticks(2000), 0), KORA_EOK);
    uint32_t out = 0;
    ASSERT_EQ(kora_signal_wait_timeout(&sig, 0x4, KORA_TICKS_PER_SEC * 5, &out), KORA_EOK);
    EXPECT_GE(kora_timer_get_ticks() - t0, kora_us_to_ticks(2000));
    kora_signal_clear(&sig, 0x4);
    EXPECT_EQ(kora_signal_wait_timeout(&sig, 0x4, kora_us_to_ticks(20000), &out), KORA_ETIMEDOUT);
    EXPECT_EQ(kora_timer_delete(t), KORA_EOK);
}

TEST(KoraTimer, PeriodicFiresRepeatedly)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x1), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, kora_us_to_ticks(1000), kora_us_to_ticks(1000)), KORA_EOK);
    for (int i = 0; i < 5; ++i) {
        uint32_t out = 0;
        ASSERT_EQ(kora_signal_wait_timeout(&sig, 0x1, KORA_TICKS_PER_SEC * 5, &out), KORA_EOK) << i;
        kora_signal_clear(&sig, 0x1);
    }
    EXPECT_EQ(kora_timer_delete(t), KORA_EOK);
}

TEST(KoraTimer, StoppedTimerNeverFiresLater)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x1), KORA_EOK);
    /* A fast periodic timer, stopped at random points of its period. */
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(kora_timer_start(t, kora_us_to_ticks(100), kora_us_to_ticks(100)), KORA_EOK);
        std::this_thread::sleep_for(std::chrono::microseconds(100 + 37 * i));
        ASSERT_EQ(kora_timer_stop(t), KORA_EOK);
        kora_signal_clear(&sig, 0x1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ASSERT_EQ(kora_signal_get(&sig), 0u) << "a set after stop, round " << i;
    }
    EXPECT_EQ(kora_timer_delete(t), KORA_EOK);
    EXPECT_EQ(kora_timer_stop(t), KORA_EINVAL);
    EXPECT_EQ(kora_timer_start(t, 1, 0), KORA_EINVAL);
}

TEST(KoraTimer, DeletedTimerNeverFires)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x1), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, kora_us_to_ticks(100 * 1000), 0), KORA_EOK);
    ASSERT_EQ(kora_timer_delete(t), KORA_EOK);
    ASSERT_EQ(kora_signal_get(&sig), 0u);  /* (only a 100 ms stall could set it) */
    real_sleep_ms(150);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    EXPECT_EQ(kora_timer_create(nullptr, &sig, 1), KORA_EINVAL);
    EXPECT_EQ(kora_timer_create(&t, nullptr, 1), KORA_EINVAL);
}

/* ---- the virtual clock ---------------------------------------------------------------------- */

TEST_F(KoraVirtual, OnlyAdvanceMovesTheCounter)
{
    uint64_t t0 = kora_timer_get_ticks();
    real_sleep_ms(20);
    EXPECT_EQ(kora_timer_get_ticks(), t0);
    kora_sim::advance_ticks(12345);
    EXPECT_EQ(kora_timer_get_ticks(), t0 + 12345);
    uint64_t c0 = kora_cycles_get();
    kora_sim::advance_ticks(KORA_TICKS_PER_SEC);
    EXPECT_EQ(kora_cycles_get() - c0, 1000000000u);  /* the nominal 1 GHz */
}

TEST_F(KoraVirtual, BusyWaitAdvancesTheClock)
{
    uint64_t t0 = kora_timer_get_ticks();
    auto c0 = std::chrono::steady_clock::now();
    kora_busywait_us(10 * 1000 * 1000);  /* ten seconds: must not spin */
    EXPECT_LT(std::chrono::steady_clock::now() - c0, std::chrono::seconds(1));
    EXPECT_EQ(kora_timer_get_ticks() - t0, kora_us_to_ticks(10 * 1000 * 1000));
}

TEST_F(KoraVirtual, SwitchingBackKeepsTheCounterMonotonic)
{
    kora_sim::advance_ticks(KORA_TICKS_PER_SEC * 100);
    uint64_t v = kora_timer_get_ticks();
    kora_sim::set_virtual_clock(false);
    EXPECT_GE(kora_timer_get_ticks(), v);
    kora_sim::set_virtual_clock(true);
    EXPECT_GE(kora_timer_get_ticks(), v);
}

TEST_F(KoraVirtual, SleepEndsWhenTheClockPassesIt)
{
    std::atomic<bool> woke{false};
    task t;
    t.start([&] {
        kora_sleep_ticks(1000);
        woke = true;
    });
    ASSERT_TRUE(wait_virtual_waiters(1));
    kora_sim::advance_ticks(600);
    real_sleep_ms(30);
    EXPECT_FALSE(woke.load());
    kora_sim::advance_ticks(400);
    t.join();
    EXPECT_TRUE(woke.load());
}

TEST_F(KoraVirtual, BusyWaitEndsAnotherThreadsSleep)
{
    std::atomic<bool> woke{false};
    task t;
    t.start([&] {
        kora_sleep_ticks(kora_us_to_ticks(500));
        woke = true;
    });
    ASSERT_TRUE(wait_virtual_waiters(1));
    kora_busywait_us(500);
    t.join();
    EXPECT_TRUE(woke.load());
}

TEST_F(KoraVirtual, OneShotTimerFiresAtItsDeadline)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x8), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, 1000, 0), KORA_EOK);
    real_sleep_ms(20);
    kora_sim::advance_ticks(999);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    kora_sim::advance_ticks(1);
    EXPECT_EQ(kora_signal_get(&sig), 0x8u);  /* set before advance_ticks returns */
    kora_signal_clear(&sig, 0x8);
    kora_sim::advance_ticks(100000);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    EXPECT_EQ(kora_timer_delete(t), KORA_EOK);
}

TEST_F(KoraVirtual, PeriodicTimerFiresEveryPeriod)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x1), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, 100, 50), KORA_EOK);
    kora_sim::advance_ticks(100);
    EXPECT_EQ(kora_signal_get(&sig), 0x1u);
    for (int i = 0; i < 10; ++i) {
        kora_signal_clear(&sig, 0x1);
        kora_sim::advance_ticks(49);
        EXPECT_EQ(kora_signal_get(&sig), 0u) << i;
        kora_sim::advance_ticks(1);
        EXPECT_EQ(kora_signal_get(&sig), 0x1u) << i;
    }
    /* A long step past many periods sets the (sticky) bits and keeps the
     * period's phase. */
    kora_signal_clear(&sig, 0x1);
    kora_sim::advance_ticks(50 * 1000 + 10);
    EXPECT_EQ(kora_signal_get(&sig), 0x1u);
    kora_signal_clear(&sig, 0x1);
    kora_sim::advance_ticks(39);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    kora_sim::advance_ticks(1);
    EXPECT_EQ(kora_signal_get(&sig), 0x1u);
    EXPECT_EQ(kora_timer_delete(t), KORA_EOK);
}

TEST_F(KoraVirtual, PeriodicTimerWakesAWaitingThread)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x2), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, 10, 10), KORA_EOK);
    constexpr int n = 20;
    kora_signal_t ack;
    kora_signal_init(&ack);
    std::atomic<int> count{0};
    task th;
    th.start([&] {
        for (int i = 0; i < n; ++i) {
            kora_signal_wait(&sig, 0x2);
            kora_signal_clear(&sig, 0x2);
            count++;
            kora_signal_set(&ack, 1);
        }
    });
    for (int i = 0; i < n; ++i) {
        kora_sim::advance_ticks(10);
        uint32_t out;
        ASSERT_EQ(kora_signal_wait_timeout(&ack, 1, ~0ULL, &out), KORA_EOK);
        kora_signal_clear(&ack, 1);
    }
    th.join();
    EXPECT_EQ(count.load(), n);
    kora_timer_delete(t);
}

TEST_F(KoraVirtual, StoppedAndDeletedTimersNeverFire)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t a, b;
    ASSERT_EQ(kora_timer_create(&a, &sig, 0x1), KORA_EOK);
    ASSERT_EQ(kora_timer_create(&b, &sig, 0x2), KORA_EOK);
    EXPECT_NE(a, b);
    kora_timer_start(a, 100, 100);
    kora_timer_start(b, 100, 0);
    kora_sim::advance_ticks(50);
    EXPECT_EQ(kora_timer_stop(a), KORA_EOK);
    EXPECT_EQ(kora_timer_delete(b), KORA_EOK);
    kora_sim::advance_ticks(10000);
    EXPECT_EQ(kora_signal_get(&sig), 0u);

    /* A stopped timer starts again from now. */
    kora_timer_start(a, 100, 0);
    kora_sim::advance_ticks(99);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    kora_sim::advance_ticks(1);
    EXPECT_EQ(kora_signal_get(&sig), 0x1u);
    kora_timer_delete(a);
}

TEST_F(KoraVirtual, ZeroTicksFiresAtOnce)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_timer_t t;
    ASSERT_EQ(kora_timer_create(&t, &sig, 0x40), KORA_EOK);
    ASSERT_EQ(kora_timer_start(t, 0, 0), KORA_EOK);
    EXPECT_EQ(kora_signal_get(&sig), 0x40u);
    kora_timer_delete(t);
}
