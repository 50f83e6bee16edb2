/*
 * Tests of the Kora stand-in's locks (K5): mutual exclusion under
 * contention, recursion by the holder, KORA_EBUSY for other threads, a
 * zero-filled mutex, semaphores, barriers and wait/wake on a word.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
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
    void start(std::function<void()> fn) { test_support::task::start(std::move(fn), "lock_test"); }
};
using test_support::real_sleep_ms;

/* Runs fn on another kora thread and returns its result. */
int on_other_thread(std::function<int()> fn)
{
    int r = 0;
    task t;
    t.start([&] { r = fn(); });
    t.join();
    return r;
}

struct kinds {
    int (*init)(kora_mutex_t *);
    int (*lock)(kora_mutex_t *);
    int (*try_lock)(kora_mutex_t *);
    int (*unlock)(kora_mutex_t *);
};
const kinds KINDS[] = {
    {kora_mutex_init, kora_mutex_lock, kora_mutex_try_lock, kora_mutex_unlock},
    {kora_rmutex_init, kora_rmutex_lock, kora_rmutex_try_lock, kora_rmutex_unlock},
    {kora_pimutex_init, kora_pimutex_lock, kora_pimutex_try_lock, kora_pimutex_unlock},
};

class KoraMutexKinds : public testing::TestWithParam<int> {
protected:
    const kinds &k = KINDS[GetParam()];
};

}  // namespace

TEST(KoraMutex, FitsSixteenBytes) { EXPECT_EQ(sizeof(kora_mutex_t), 16u); }

TEST_P(KoraMutexKinds, ExclusionUnderContention)
{
    kora_mutex_t m;
    ASSERT_EQ(k.init(&m), KORA_EOK);
    constexpr int threads = 8, loops = 20000;
    volatile long counter = 0;  /* deliberately not atomic */
    std::vector<task> t(threads);
    for (auto &x : t)
        x.start([&] {
            for (int i = 0; i < loops; ++i) {
                k.lock(&m);
                counter = counter + 1;
                k.unlock(&m);
            }
        });
    for (auto &x : t)
        x.join();
    EXPECT_EQ(counter, static_cast<long>(threads) * loops);
    EXPECT_EQ(m.state, 0u);
    EXPECT_EQ(m.owner, 0);
}

TEST_P(KoraMutexKinds, HolderMayLockAgain)
{
    kora_mutex_t m;
    k.init(&m);
    ASSERT_EQ(k.lock(&m), KORA_EOK);
    ASSERT_EQ(k.lock(&m), KORA_EOK);
    ASSERT_EQ(k.try_lock(&m), KORA_EOK);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(m.owner, kora_thread_get_id());
    EXPECT_EQ(on_other_thread([&] { return k.try_lock(&m); }), KORA_EBUSY);
    k.unlock(&m);
    k.unlock(&m);
    EXPECT_EQ(on_other_thread([&] { return k.try_lock(&m); }), KORA_EBUSY);
    k.unlock(&m);
    EXPECT_EQ(on_other_thread([&] {
                  int r = k.try_lock(&m);
                  if (r == KORA_EOK)
                      k.unlock(&m);
                  return r;
              }),
              KORA_EOK);
}

TEST_P(KoraMutexKinds, LockBlocksUntilUnlock)
{
    kora_mutex_t m;
    k.init(&m);
    k.lock(&m);
    std::atomic<bool> got{false};
    task t;
    t.start([&] {
        k.lock(&m);
        got = true;
        k.unlock(&m);
    });
    real_sleep_ms(30);
    EXPECT_FALSE(got.load());
    k.unlock(&m);
    t.join();
    EXPECT_TRUE(got.load());
}

TEST_P(KoraMutexKinds, OnlyTheHolderUnlocks)
{
    kora_mutex_t m;
    k.init(&m);
    EXPECT_NE(k.unlock(&m), KORA_EOK);  /* not held */
    k.lock(&m);
    EXPECT_NE(on_other_thread([&] { return k.unlock(&m); }), KORA_EOK);
    EXPECT_EQ(on_other_thread([&] { return k.try_lock(&m); }), KORA_EBUSY);
    EXPECT_EQ(k.unlock(&m), KORA_EOK);
}

INSTANTIATE_TEST_SUITE_P(All, KoraMutexKinds, testing::Values(0, 1, 2));

TEST(KoraMutex, ZeroFilledNeverInitialisedIsFree)
{
    kora_mutex_t m;
    std::memset(&m, 0, sizeof(m));
    EXPECT_EQ(kora_mutex_try_lock(&m), KORA_EOK);
    EXPECT_EQ(on_other_thread([&] { return kora_mutex_try_lock(&m); }), KORA_EBUSY);
    EXPECT_EQ(kora_mutex_unlock(&m), KORA_EOK);
    EXPECT_EQ(kora_mutex_lock(&m), KORA_EOK);
    EXPECT_EQ(kora_mutex_unlock(&m), KORA_EOK);
    EXPECT_EQ(kora_mutex_destroy(&m), KORA_EOK);
}

TEST(KoraMutex, HostThreadsLockToo)
{
    kora_mutex_t m;
    kora_mutex_init(&m);
    long counter = 0;
    std::vector<std::thread> th;
    for (int i = 0; i < 4; ++i)
        th.emplace_back([&] {
            for (int j = 0; j < 10000; ++j) {
                kora_mutex_lock(&m);
                counter++;
                kora_mutex_unlock(&m);
            }
        });
    for (auto &x : th)
        x.join();
    EXPECT_EQ(counter, 40000);
}

/* ---- semaphores ---------------------------------------------------------------- */

TEST(KoraSem, Counts)
{
    kora_sem_t s;
    ASSERT_EQ(kora_sem_init(&s, 2), KORA_EOK);
    EXPECT_EQ(kora_sem_try_down(&s), KORA_EOK);
    EXPECT_EQ(kora_sem_try_down(&s), KORA_EOK);
    EXPECT_EQ(kora_sem_try_down(&s), KORA_EBUSY);
    kora_sem_up(&s);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(kora_sem_down(&s), KORA_EOK);
    EXPECT_EQ(kora_sem_try_down(&s), KORA_EBUSY);
}

TEST(KoraSem, DownBlocksUntilUp)
{
    kora_sem_t s;
    kora_sem_init(&s, 0);
    std::atomic<bool> got{false};
    task t;
    t.start([&] {
        kora_sem_down(&s);
        got = true;
    });
    real_sleep_ms(30);
    EXPECT_FALSE(got.load());
    kora_sem_up(&s);
    t.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(s.count, 0u);
}

TEST(KoraSem, ProducersAndConsumersBalance)
{
    kora_sem_t s;
    kora_sem_init(&s, 0);
    constexpr int n = 4, per = 5000;
    std::atomic<int> taken{0};
    std::vector<task> cons(n), prod(n);
    for (auto &c : cons)
        c.start([&] {
            for (int i = 0; i < per; ++i) {
                kora_sem_down(&s);
                taken++;
            }
        });
    for (auto &p : prod)
        p.start([&] {
            for (int i = 0; i < per; ++i)
                kora_sem_up(&s);
        });
    for (auto &p : prod)
        p.join();
    for (auto &c : cons)
        c.join();
    EXPECT_EQ(taken.load(), n * per);
    EXPECT_EQ(s.count, 0u);
}

TEST(KoraSem, DownTimeoutOnTheRealClock)
{
    kora_sem_t s;
    kora_sem_init(&s, 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kora_sem_down_timeout(&s, kora_us_to_ticks(10000)), KORA_ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9));
    kora_sem_up(&s);
    EXPECT_EQ(kora_sem_down_timeout(&s, kora_us_to_ticks(10000)), KORA_EOK);
}

TEST(KoraSem, DownTimeoutOnTheVirtualClock)
{
    kora_sim::set_virtual_clock(true);
    kora_sem_t s;
    kora_sem_init(&s, 0);
    std::atomic<int> rc{1};
    task t;
    t.start([&] { rc = kora_sem_down_timeout(&s, 500); });
    for (int i = 0; i < 5000 && kora_wait::virtual_waiters() < 1; ++i)
        real_sleep_ms(1);
    kora_sim::advance_ticks(499);
    real_sleep_ms(20);
    EXPECT_EQ(rc.load(), 1);
    kora_sim::advance_ticks(1);
    t.join();
    EXPECT_EQ(rc.load(), KORA_ETIMEDOUT);
    kora_sim::set_virtual_clock(false);
}

/* ---- barriers ---------------------------------------------------------------------- */

TEST(KoraBarrier, ExactlyOneSerialThreadPerRound)
{
    kora_barrier_t b;
    constexpr int n = 5, rounds = 50;
    ASSERT_EQ(kora_barrier_init(&b, n), KORA_EOK);
    std::atomic<int> ones[rounds] = {};
    std::atomic<int> arrived[rounds] = {};
    std::atomic<bool> early{false};
    std::vector<task> t(n);
    for (auto &x : t)
        x.start([&] {
            for (int r = 0; r < rounds; ++r) {
                arrived[r]++;
                if (kora_barrier_wait(&b) == 1)
                    ones[r]++;
                if (arrived[r].load() != n)
                    early = true;  /* released before all arrived */
            }
        });
    for (auto &x : t)
        x.join();
    EXPECT_FALSE(early.load());
    for (int r = 0; r < rounds; ++r)
        EXPECT_EQ(ones[r].load(), 1) << "round " << r;
    EXPECT_EQ(kora_barrier_init(&b, 0), KORA_EINVAL);
}

/* ---- wait and wake on a word ----------------------------------------------------------- */

TEST(KoraFutex, WaitWakeAndMismatch)
{
    volatile uint32_t word = 5;
    EXPECT_EQ(kora_futex_wait(&word, 4), KORA_EBUSY);
    EXPECT_EQ(kora_futex_wait_timeout(&word, 4, 100), KORA_EBUSY);

    /* rc stays 1 until the thread has seen the word change: the result of
     * its last wait, or KORA_EBUSY when the change came before it waited. */
    std::atomic<int> rc{1};
    std::atomic<bool> started{false};
    task t;
    t.start([&] {
        started = true;
        int r = KORA_EBUSY;
        while (word == 5)
            r = kora_futex_wait(&word, 5);
        rc = r;
    });
    while (!started.load())
        real_sleep_ms(1);
    real_sleep_ms(20);
    word = 6;
    int woken = 0;
    for (int i = 0; i < 1000 && rc.load() == 1; ++i) {
        woken += kora_futex_wake(&word, 1);
        real_sleep_ms(1);
    }
    t.join();
    EXPECT_NE(rc.load(), 1);
    EXPECT_LE(woken, 1);
    EXPECT_EQ(kora_futex_wake(&word, 10), 0);  /* nobody waits */
}

TEST(KoraFutex, WaitTimeoutOnBothClocks)
{
    volatile uint32_t word = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kora_futex_wait_timeout(&word, 0, kora_us_to_ticks(5000)), KORA_ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4));

    kora_sim::set_virtual_clock(true);
    std::atomic<int> rc{1};
    task t;
    t.start([&] {
        int r;
        do
            r = kora_futex_wait_timeout(&word, 0, 100);
        while (r == KORA_EOK && word == 0);  /* a wake may be spurious */
        rc = r;
    });
    for (int i = 0; i < 5000 && kora_wait::virtual_waiters() < 1; ++i)
        real_sleep_ms(1);
    kora_sim::advance_ticks(100);
    t.join();
    EXPECT_EQ(rc.load(), KORA_ETIMEDOUT);
    kora_sim::set_virtual_clock(false);
}
