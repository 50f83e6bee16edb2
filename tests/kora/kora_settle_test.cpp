/*
 * Tests of the stand-in's settle (the virtual clock's host answers a step
 * once the image's threads have done what it let them do): a thread that
 * runs keeps it from settling, a thread blocked in a signal wait does not,
 * a wake from outside the image is waited for until the woken thread has
 * done its work and waits again, a thread joining another counts as
 * waiting, and input the simulation holds due keeps it unsettled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint64_t kMs = 1000ULL * 1000;

using test_support::task;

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
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<uint32_t> done{0};
    std::atomic<bool> quit{false};
    task t;
    t.start([&] {
        for (;;) {
            kora_signal_wait(&sig, 1);
            kora_signal_clear(&sig, 1);
            if (quit.load())
                return;
            volatile uint32_t x = 0;
            for (uint32_t i = 0; i < 20000; i++)
                x += i;
            done.fetch_add(1);
        }
    });
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    constexpr uint32_t kRounds = 200;
    uint32_t wrong = 0;
    for (uint32_t r = 1; r <= kRounds; r++) {
        std::thread([&] { kora_signal_set(&sig, 1); }).join();
        ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
        if (done.load() != r)
            wrong++;
    }
    EXPECT_EQ(wrong, 0u);
    quit.store(true);
    kora_signal_set(&sig, 1);
    t.join();
    kora_signal_destroy(&sig);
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
