/*
 * The hardware model's workers in the virtual clock's settle: a worker
 * (hw_model::start_worker) that runs keeps the image unsettled as an image
 * thread does, one waiting on its worker_cv (a plain or a timed wait, as
 * the air's thread polls) does not, and a notify from outside is waited
 * for until the worker has done its work, handed it to an image thread and
 * that thread has done its part and waits again.  A model thread stays in
 * the leak checker's sight at exit on a host id that came round.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "hw/hw_thread.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/host_id_reuse.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint64_t kMs = 1000ULL * 1000;

using test_support::task;

/* Work of some length that the compiler keeps. */
void some_work()
{
    volatile uint32_t x = 0;
    for (uint32_t i = 0; i < 20000; i++)
        x += i;
}

}  // namespace

TEST(HwWorkerSettle, ARunningWorkerHoldsItOffAndAWaitingOneDoesNot)
{
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)); /* nothing of this test runs yet */
    std::mutex mu;
    hw_model::worker_cv cv;
    std::atomic<bool> spin{true};
    bool polling = true, quit = false;
    hw_model::host_thread w = hw_model::start_worker([&] {
        while (spin.load()) {
        }
        std::unique_lock<std::mutex> lk(mu);
        while (polling)
            cv.wait_for(lk, std::chrono::milliseconds(1));
        cv.wait(lk, [&] { return quit; });
    });
    const uint64_t late = kora_sim::settles_timed_out();
    EXPECT_FALSE(kora_sim::settle(50 * kMs, 2000 * kMs)) << "the worker spins";
    EXPECT_EQ(kora_sim::settles_timed_out(), late + 1);
    spin.store(false);
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)) << "the worker polls on a timed wait";
    {
        std::lock_guard<std::mutex> g(mu);
        polling = false;
    }
    cv.notify_all();
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)) << "the worker waits";
    {
        std::lock_guard<std::mutex> g(mu);
        quit = true;
    }
    cv.notify_all();
    w.join();
    EXPECT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs)) << "the worker ended";
}

/* A host thread (the link's, the clock's) gives the worker a job; the
 * worker does it and hands the rest to an image thread by a signal, as the
 * model raises an interrupt.  Every settle after the notify sees both
 * parts done, over many rounds. */
TEST(HwWorkerSettle, ANotifyIsWaitedForUntilTheWorkAndWhatItHandsOnAreDone)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    std::atomic<uint32_t> image_done{0}, worker_done{0};
    std::atomic<bool> image_quit{false};
    task image;
    image.start([&] {
        for (;;) {
            kora_signal_wait(&sig, 1);
            kora_signal_clear(&sig, 1);
            if (image_quit.load())
                return;
            some_work();
            image_done.fetch_add(1);
        }
    });
    std::mutex mu;
    hw_model::worker_cv cv;
    uint32_t jobs = 0;
    bool quit = false;
    hw_model::host_thread w = hw_model::start_worker([&] {
        std::unique_lock<std::mutex> lk(mu);
        for (;;) {
            cv.wait(lk, [&] { return quit || jobs != 0; });
            if (quit)
                return;
            jobs--;
            lk.unlock();
            some_work();
            worker_done.fetch_add(1);
            kora_signal_set(&sig, 1);
            lk.lock();
        }
    });
    ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
    constexpr uint32_t kRounds = 200;
    uint32_t early = 0;
    for (uint32_t r = 1; r <= kRounds; r++) {
        std::thread([&] {
            {
                std::lock_guard<std::mutex> g(mu);
                jobs++;
            }
            cv.notify_all();
        }).join();
        ASSERT_TRUE(kora_sim::settle(2000 * kMs, 2000 * kMs));
        if (worker_done.load() != r || image_done.load() != r)
            early++;
    }
    EXPECT_EQ(early, 0u) << "settles that ended before the round's work was done";
    {
        std::lock_guard<std::mutex> g(mu);
        quit = true;
    }
    cv.notify_all();
    w.join();
    image_quit.store(true);
    kora_signal_set(&sig, 1);
    image.join();
    kora_signal_destroy(&sig);
}

TEST(HwThread, ALiveModelThreadOnTheHostIdOfAJoinedOneHasItsThreadLocalsSeenAtExit)
{
    /* The leak checker finds a thread by its host id: a model thread that
     * took the id of one joined before it must still be found, or its
     * thread-locals' records are reported as leaks and the process fails
     * at exit. */
    if (const std::string why = host_id_reuse::cannot_show(); !why.empty())
        GTEST_SKIP() << why;
    const long limit = host_id_reuse::host_id_limit();
    auto start = [](std::function<void()> body, std::function<void()> *join) {
        auto t = std::make_shared<hw_model::host_thread>(hw_model::start_thread(std::move(body)));
        *join = [t] { t->join(); };
        return true;
    };
    EXPECT_EXIT(host_id_reuse::exit_with_a_thread_on_a_reused_id(limit,
                                                                 start,
                                                                 [] {
                                                                     for (;;)
                                                                         pause();
                                                                 }),
                ::testing::ExitedWithCode(0),
                "");
}
