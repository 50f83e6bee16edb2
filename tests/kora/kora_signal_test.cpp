/*
 * Tests of the Kora stand-in's signal objects (K4): a set from another
 * thread (or a host signal handler) wakes a waiter, bits stay set until
 * cleared, cancellable waits, timed waits on both clocks, the 64-bit kind
 * and its take, and no lost wake-up under a long ping-pong or a stream of
 * raises taken by a sleeping owner.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"
#include "kora/kora_wait.h"

namespace {

struct task : test_support::task {
    void start(std::function<void()> fn) { test_support::task::start(std::move(fn), "sig_test"); }
};
using test_support::real_sleep_ms;

/* Waits (real time, bounded) until n threads sit in a virtual-clock wait. */
bool wait_virtual_waiters(int n)
{
    for (int i = 0; i < 5000; ++i) {
        if (kora_wait::virtual_waiters() >= n)
            return true;
        real_sleep_ms(1);
    }
    return false;
}

/* Turns the virtual clock on for one test. */
class KoraSignalVirtual : public testing::Test {
protected:
    void SetUp() override { kora_sim::set_virtual_clock(true); }
    void TearDown() override { kora_sim::set_virtual_clock(false); }
};

}  // namespace

TEST(KoraSignal, SetFromAnotherThreadWakesWaiter)
{
    kora_signal_t sig;
    ASSERT_EQ(kora_signal_init(&sig), KORA_EOK);
    std::atomic<uint32_t> got{0};
    task t;
    t.start([&] { got = kora_signal_wait(&sig, 0x4); });
    real_sleep_ms(20);
    EXPECT_EQ(got.load(), 0u);
    kora_signal_set(&sig, 0x4 | 0x1);
    t.join();
    EXPECT_EQ(got.load(), 0x5u);  /* every bit set at that moment */
    kora_signal_destroy(&sig);
}

TEST(KoraSignal, OtherBitsDoNotWake)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<bool> done{false};
    task t;
    t.start([&] {
        kora_signal_wait(&sig, 0x1);
        done = true;
    });
    kora_signal_set(&sig, 0x10);
    real_sleep_ms(30);
    EXPECT_FALSE(done.load());
    kora_signal_set(&sig, 0x1);
    t.join();
    EXPECT_TRUE(done.load());
}

TEST(KoraSignal, BitsStayUntilCleared)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_signal_set(&sig, 0x3);
    EXPECT_EQ(kora_signal_wait(&sig, 0x1), 0x3u);
    EXPECT_EQ(kora_signal_wait(&sig, 0x1), 0x3u);
    EXPECT_EQ(kora_signal_get(&sig), 0x3u);
    kora_signal_clear(&sig, 0x1);
    EXPECT_EQ(kora_signal_get(&sig), 0x2u);
    uint32_t out = 0;
    EXPECT_EQ(kora_signal_wait_timeout(&sig, 0x1, 0, &out), KORA_ETIMEDOUT);
    EXPECT_EQ(kora_signal_wait_timeout(&sig, 0x2, 0, &out), KORA_EOK);
    EXPECT_EQ(out, 0x2u);
}

TEST(KoraSignal, ZeroFilledObjectWorks)
{
    kora_signal_t sig;
    std::memset(&sig, 0, sizeof(sig));
    task t;
    std::atomic<uint32_t> got{0};
    t.start([&] { got = kora_signal_wait(&sig, 0x80000000u); });
    kora_signal_set(&sig, 0x80000000u);
    t.join();
    EXPECT_EQ(got.load(), 0x80000000u);
}

TEST(KoraSignal, CancelEndsCancellableWait)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<int> rc{1};
    task t;
    t.start([&] {
        uint32_t out;
        rc = kora_signal_wait_cancellable(&sig, 0x1, &out);
    });
    real_sleep_ms(20);
    EXPECT_EQ(rc.load(), 1);
    EXPECT_EQ(kora_signal_cancel(&sig), KORA_EOK);
    t.join();
    EXPECT_EQ(rc.load(), KORA_ECANCELED);

    /* A cancellation waits for the next cancellable wait, and only one. */
    kora_signal_cancel(&sig);
    uint32_t out = 0;
    EXPECT_EQ(kora_signal_wait_cancellable(&sig, 0x1, &out), KORA_ECANCELED);
    kora_signal_set(&sig, 0x1);
    EXPECT_EQ(kora_signal_wait_cancellable(&sig, 0x1, &out), KORA_EOK);
    EXPECT_EQ(out, 0x1u);
    /* Plain waits ignore cancellations. */
    kora_signal_cancel(&sig);
    EXPECT_EQ(kora_signal_wait(&sig, 0x1), 0x1u);
}

TEST(KoraSignal, CancellableWaitReturnsBits)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    uint32_t out = 0;
    task t;
    std::atomic<int> rc{1};
    t.start([&] { rc = kora_signal_wait_cancellable(&sig, 0x6, &out); });
    kora_signal_set(&sig, 0x2);
    t.join();
    EXPECT_EQ(rc.load(), KORA_EOK);
    EXPECT_EQ(out, 0x2u);
}

TEST(KoraSignal, TimedWaitTimesOutOnTheRealClock)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    kora_signal_set(&sig, 0x100);
    uint32_t out = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kora_signal_wait_timeout(&sig, 0x1, kora_us_to_ticks(20000), &out), KORA_ETIMEDOUT);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(ms.count(), 19);
    EXPECT_LT(ms.count(), 2000);
    EXPECT_EQ(out, 0x100u);
}

TEST(KoraSignal, TimedWaitWokenBeforeTimeout)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<int> rc{1};
    uint32_t out = 0;
    task t;
    t.start([&] { rc = kora_signal_wait_timeout(&sig, 0x8, KORA_TICKS_PER_SEC * 60, &out); });
    real_sleep_ms(10);
    kora_signal_set(&sig, 0x8);
    t.join();
    EXPECT_EQ(rc.load(), KORA_EOK);
    EXPECT_EQ(out, 0x8u);
}

TEST_F(KoraSignalVirtual, TimedWaitFollowsTheVirtualClock)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<int> rc{1};
    task t;
    t.start([&] {
        uint32_t out;
        rc = kora_signal_wait_timeout(&sig, 0x1, 1000, &out);
    });
    ASSERT_TRUE(wait_virtual_waiters(1));
    real_sleep_ms(30);  /* real time alone never ends it */
    kora_sim::advance_ticks(999);
    real_sleep_ms(30);
    EXPECT_EQ(rc.load(), 1);
    kora_sim::advance_ticks(1);
    t.join();
    EXPECT_EQ(rc.load(), KORA_ETIMEDOUT);
}

TEST_F(KoraSignalVirtual, SetStillWakesAVirtualTimedWait)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<int> rc{1};
    task t;
    t.start([&] {
        uint32_t out;
        rc = kora_signal_wait_timeout(&sig, 0x1, 1000, &out);
    });
    ASSERT_TRUE(wait_virtual_waiters(1));
    kora_signal_set(&sig, 0x1);
    t.join();
    EXPECT_EQ(rc.load(), KORA_EOK);
}

TEST(KoraSignal2, SameBehaviour)
{
    kora_signal2_t sig;
    ASSERT_EQ(kora_signal2_init(&sig), KORA_EOK);
    std::atomic<uint32_t> got{0};
    task t;
    t.start([&] { got = kora_signal2_wait(&sig, 0x20); });
    kora_signal2_set(&sig, 0x20);
    t.join();
    EXPECT_EQ(got.load(), 0x20u);
}

TEST(KoraSignal64, HighBitsWakeAndStay)
{
    kora_signal64_t sig;
    ASSERT_EQ(kora_signal64_init(&sig), KORA_EOK);
    std::atomic<uint64_t> got{0};
    const uint64_t hi = 1ULL << 40;
    task t;
    t.start([&] { got = kora_signal64_wait(&sig, hi); });
    real_sleep_ms(10);
    kora_signal64_set(&sig, hi | 1);
    t.join();
    EXPECT_EQ(got.load(), hi | 1);
    EXPECT_EQ(kora_signal64_get(&sig), hi | 1);
    kora_signal64_clear(&sig, hi);
    EXPECT_EQ(kora_signal64_get(&sig), 1u);
    uint64_t out = 0;
    EXPECT_EQ(kora_signal64_wait_timeout(&sig, hi, kora_us_to_ticks(1000), &out), KORA_ETIMEDOUT);
    EXPECT_EQ(kora_signal64_wait_timeout(&sig, 1, kora_us_to_ticks(1000), &out), KORA_EOK);
    EXPECT_EQ(out, 1u);
    kora_signal64_cancel(&sig);
    EXPECT_EQ(kora_signal64_wait_cancellable(&sig, hi, &out), KORA_ECANCELED);
    kora_signal64_set(&sig, 1ULL << 63);
    EXPECT_EQ(kora_signal64_wait_cancellable(&sig, 1ULL << 63, &out), KORA_EOK);
    EXPECT_EQ(out, (1ULL << 63) | 1);
    EXPECT_EQ(kora_signal64_destroy(&sig), KORA_EOK);
}

TEST(KoraSignal64, TakeClearsOnlyItsMaskAndSaysWhetherItSlept)
{
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    int waited = -1;
    /* Nothing up: a take that may not block returns 0 at once. */
    EXPECT_EQ(kora_signal64_take(&sig, 0xF0, 0, &waited), 0u);
    EXPECT_EQ(waited, 0);
    kora_signal64_set(&sig, 0x0F);
    EXPECT_EQ(kora_signal64_take(&sig, 0xF0, 0, &waited), 0u);
    EXPECT_EQ(kora_signal64_get(&sig), 0x0Fu) << "bits outside the mask stay";
    /* Bits up: every bit is returned, only the mask's are cleared. */
    kora_signal64_set(&sig, (1ULL << 63) | 0x30);
    EXPECT_EQ(kora_signal64_take(&sig, 0xF0 | (1ULL << 63), 1, &waited), (1ULL << 63) | 0x3F);
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(kora_signal64_get(&sig), 0x0Fu);
    /* Blocking: the owner sleeps until a bit of its mask comes. */
    std::atomic<uint64_t> got{0};
    task t;
    std::atomic<long> sleeper{0};
    t.start([&] {
        sleeper = test_support::kernel_tid();
        got = kora_signal64_take(&sig, 0x100, 1, &waited);
    });
    ASSERT_TRUE(test_support::poll_until([&] { return sleeper != 0 && test_support::thread_asleep(sleeper); }));
    kora_signal64_set(&sig, 0x10);
    real_sleep_ms(5);
    EXPECT_EQ(got.load(), 0u) << "a bit outside the mask does not end the take";
    kora_signal64_set(&sig, 0x100);
    t.join();
    EXPECT_EQ(got.load(), 0x11Fu);
    EXPECT_EQ(waited, 1);
    EXPECT_EQ(kora_signal64_get(&sig), 0x1Fu);
    EXPECT_EQ(kora_signal64_take(nullptr, 1, 1, &waited), 0u);
    EXPECT_EQ(kora_signal64_take(&sig, 0, 1, nullptr), 0u);
}

TEST(KoraSignal64, AnObjectOffEightBytesActsAsOneOnThem)
{
    /* i386 lays 64-bit words on 4 bytes: records place signal objects
     * either way, and every step must act the same on both. */
    alignas(8) unsigned char store[2][24];
    for (int off : {0, 4}) {
        SCOPED_TRACE(off);
        kora_signal64_t *sig = reinterpret_cast<kora_signal64_t *>(store[off / 4] + off);
        ASSERT_EQ(kora_signal64_init(sig), KORA_EOK);
        kora_signal64_set(sig, (1ULL << 40) | 0x3);
        EXPECT_EQ(kora_signal64_get(sig), (1ULL << 40) | 0x3);
        int waited = -1;
        EXPECT_EQ(kora_signal64_take(sig, 1ULL << 40, 1, &waited), (1ULL << 40) | 0x3);
        EXPECT_EQ(waited, 0);
        kora_signal64_clear(sig, 0x1);
        EXPECT_EQ(kora_signal64_get(sig), 0x2u);
        std::atomic<uint64_t> got{0};
        task t;
        std::atomic<long> sleeper{0};
        t.start([&] {
            sleeper = test_support::kernel_tid();
            got = kora_signal64_take(sig, 1ULL << 63, 1, &waited);
        });
        /* The owner must be asleep before the raise: the take says so. */
        ASSERT_TRUE(test_support::poll_until([&] { return sleeper != 0 && test_support::thread_asleep(sleeper); }));
        kora_signal64_set(sig, 1ULL << 63);
        t.join();
        EXPECT_EQ(got.load(), (1ULL << 63) | 0x2);
        EXPECT_EQ(waited, 1);
        EXPECT_EQ(kora_signal64_get(sig), 0x2u);
    }
}

TEST(KoraSignal64, EveryRaiseIsTakenOnceByASleepingOwner)
{
    /* Four raisers set one bit each, each waiting until its last raise was
     * taken; the owner takes with a blocking take and counts.  A raise that
     * found nobody asleep while the owner was going to sleep would hang
     * this; a raise taken twice or lost would miscount. */
    kora_signal64_t sig;
    kora_signal64_init(&sig);
    constexpr int raisers = 4, rounds = 5000;
    std::atomic<uint32_t> taken[raisers] = {};
    std::atomic<bool> stop{false};
    task owner;
    owner.start([&] {
        while (!stop.load()) {
            uint64_t b =
                kora_signal64_take(&sig, (1ULL << raisers) | ((1ULL << raisers) - 1) | (1ULL << 40), 1, nullptr);
            for (int i = 0; i < raisers; ++i)
                if (b & (1ULL << (i == 3 ? 40 : i)))
                    taken[i]++;
        }
    });
    task t[raisers];
    for (int i = 0; i < raisers; ++i)
        t[i].start([&, i] {
            const uint64_t bit = 1ULL << (i == 3 ? 40 : i);
            for (uint32_t r = 1; r <= rounds; ++r) {
                kora_signal64_set(&sig, bit);
                while (taken[i].load() < r)
                    std::this_thread::yield();
            }
        });
    for (auto &x : t)
        x.join();
    stop = true;
    kora_signal64_set(&sig, 1ULL << raisers);
    owner.join();
    for (int i = 0; i < raisers; ++i)
        EXPECT_EQ(taken[i].load(), (uint32_t)rounds) << "raiser " << i;
}

TEST(KoraSignal, PingPongLosesNoWakeup)
{
    /* Two threads hand a token back and forth; a set lost between a
     * waiter's check and its sleep would hang this. */
    kora_signal_t ping, pong;
    kora_signal_init(&ping);
    kora_signal_init(&pong);
    constexpr int rounds = 20000;
    task t;
    t.start([&] {
        for (int i = 0; i < rounds; ++i) {
            kora_signal_wait(&ping, 1);
            kora_signal_clear(&ping, 1);
            kora_signal_set(&pong, 1);
        }
    });
    for (int i = 0; i < rounds; ++i) {
        kora_signal_set(&ping, 1);
        kora_signal_wait(&pong, 1);
        kora_signal_clear(&pong, 1);
    }
    t.join();
}

TEST(KoraSignal, ManyWaitersOnDifferentBits)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    constexpr int n = 8;
    std::atomic<int> woke{0};
    task t[n];
    for (int i = 0; i < n; ++i)
        t[i].start([&, i] {
            kora_signal_wait(&sig, 1u << i);
            woke++;
        });
    for (int i = 0; i < n; ++i)
        kora_signal_set(&sig, 1u << i);
    for (auto &x : t)
        x.join();
    EXPECT_EQ(woke.load(), n);
}

static kora_signal_t g_handler_sig;
static void on_sigusr2(int) { kora_signal_set(&g_handler_sig, 0x2); }

TEST(KoraSignal, SetFromAHostSignalHandler)
{
    kora_signal_init(&g_handler_sig);
    struct sigaction sa, old;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_sigusr2;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
    std::atomic<uint32_t> got{0};
    task t;
    t.start([&] { got = kora_signal_wait(&g_handler_sig, 0x2); });
    real_sleep_ms(10);
    /* The handler runs on a host thread created last: under qemu-i386 user
     * emulation a thread returning from a handler takes up the thread-local
     * block of the newest thread, which is then its own. */
    std::thread([] { raise(SIGUSR2); }).join();
    t.join();
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_EQ(got.load(), 0x2u);
}
