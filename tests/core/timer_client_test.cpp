/*
 * Timer client: the worker thread, delivery of each notification kind, and
 * stopping.  Tests that need exact times run in a child on the virtual
 * clock and report what they saw on stderr.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/dal/dalsys.h"
#include "core/timer/timer_client.h"
#include "kora/kora_sim.h"

namespace {

struct fired {
    kora_signal_t done;
    volatile kora_thread_t thread;
    volatile uint32_t data;
    volatile uint32_t calls;
};

void on_expiry(uint32_t arg)
{
    fired *f = (fired *)(uintptr_t)arg;
    f->thread = kora_thread_get_id();
    f->data = arg;
    __atomic_add_fetch(&f->calls, 1, __ATOMIC_SEQ_CST);
    kora_signal_set(&f->done, 1);
}

const kora_sim::thread_info *worker_info(std::vector<kora_sim::thread_info> &all)
{
    char name[20];
    snprintf(name, sizeof name, "TIMER_CLIENT_%u", (unsigned)kora_process_get_id());
    const kora_sim::thread_info *found = nullptr;
    int n = 0;
    for (const auto &t : all) {
        if (t.name == name) {
            found = &t;
            n++;
        }
    }
    return n == 1 ? found : nullptr; /* exactly one */
}

uint64_t ms_ticks(uint64_t ms) { return kora_us_to_ticks(ms * 1000); }

}  // namespace

TEST(TimerClient, InitStartsOneWorkerThread)
{
    timer_client_user_init();
    timer_client_user_init();
    auto all = kora_sim::threads();
    const kora_sim::thread_info *w = worker_info(all);
    ASSERT_NE(w, nullptr) << "one TIMER_CLIENT thread";
    EXPECT_EQ(w->priority, 90);
    EXPECT_EQ(w->stack_size, 4088u);
    EXPECT_EQ(w->stack_addr % 8, 0u);
    EXPECT_TRUE(w->live);
}

TEST(TimerClient, FunctionExpiryRunsOnTheWorkerThread)
{
    fired f = {};
    kora_signal_init(&f.done);
    timer_type t = 0;
    ASSERT_EQ(timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&f),
              TE_SUCCESS);
    EXPECT_NE(t, 0u);
    ASSERT_EQ(timer_set_64(&t, 1, 0, T_MSEC), TE_SUCCESS);
    kora_signal_wait(&f.done, 1);
    auto all = kora_sim::threads();
    const kora_sim::thread_info *w = worker_info(all);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.thread, w->id);
    EXPECT_EQ(f.data, (uint32_t)(uintptr_t)&f);
    EXPECT_EQ(timer_clr_64(&t, T_MSEC), 0u) << "a one-shot timer that fired has nothing left";
    EXPECT_EQ(timer_undef(&t), TE_SUCCESS);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(f.calls, 1u);
}

TEST(TimerClient, SignalAndEventExpiries)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    timer_type t = 0;
    ASSERT_EQ(timer_def(&t, &timer_non_defer_group, TIMER_KORA_SIGNAL_TYPE, &sig, 0x30), TE_SUCCESS);
    ASSERT_EQ(timer_set_64(&t, 0, 0, T_TICK), TE_SUCCESS);
    EXPECT_EQ(kora_signal_wait(&sig, 0x30) & 0x30, 0x30u);

    /* Redefining the same word keeps the timer and changes what it does. */
    DALSYSEventObj obj;
    DALSYSEventHandle ev;
    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &ev, &obj), DAL_SUCCESS);
    timer_type before = t;
    ASSERT_EQ(timer_def(&t, nullptr, TIMER_DALSYS_EVENT_TYPE, ev, 0), TE_SUCCESS);
    EXPECT_EQ(t, before);
    ASSERT_EQ(timer_set_64(&t, 500, 0, T_USEC), TE_SUCCESS);
    EXPECT_EQ(DALSYS_EventWait(ev), DAL_SUCCESS);
    EXPECT_EQ(timer_undef(&t), TE_SUCCESS);
    DALSYS_DestroyObject(ev);
}

TEST(TimerClient, UndefinedOrNullTimersAreRefused)
{
    timer_type t = 0;
    EXPECT_EQ(timer_def(nullptr, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, 0),
              TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_set_64(&t, 1, 0, T_MSEC), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_clr_64(&t, T_MSEC), 0u);
    EXPECT_EQ(timer_clr_64(nullptr, T_MSEC), 0u);
    EXPECT_EQ(timer_undef(&t), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_undef(nullptr), TE_INVALID_PARAMETERS);

    /* A word left from an undefined timer does not reach the slot's next
     * owner. */
    timer_type first = 0, second = 0;
    ASSERT_EQ(timer_def(&first, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, 0), TE_SUCCESS);
    timer_type stale = first;
    ASSERT_EQ(timer_undef(&first), TE_SUCCESS);
    ASSERT_EQ(timer_def(&second, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, 0), TE_SUCCESS);
    EXPECT_NE(second, stale);
    EXPECT_EQ(timer_set_64(&stale, 1, 0, T_SEC), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_set_64(&second, 1, 0, (timer_unit_type)4), TE_INVALID_PARAMETERS);
    timer_undef(&second);
}

TEST(TimerClient, GroupChecks)
{
    EXPECT_EQ(timer_group_set_deferrable(nullptr, true), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_group_set_deferrable(&timer_default_group, false), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_group_set_deferrable(&timer_non_defer_group, true), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_group_set_deferrable(&timer_default_group, true), TE_SUCCESS);
    EXPECT_EQ(timer_group_set_deferrable(&timer_non_defer_group, false), TE_SUCCESS);
    timer_group_type own = 0;
    EXPECT_EQ(timer_group_set_deferrable(&own, true), TE_SUCCESS);
    EXPECT_EQ(timer_group_enable(&own), TE_SUCCESS);
    EXPECT_EQ(timer_group_enable(nullptr), TE_INVALID_PARAMETERS);
}

TEST(TimerClientClock, ClearReturnsTheTimeLeftAndStopsTheTimer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            static fired f = {};
            kora_signal_init(&f.done);
            timer_type t = 0;
            timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&f);
            timer_set_64(&t, 1000, 0, T_MSEC);
            kora_sim::advance_ticks(ms_ticks(250));
            uint64_t left_us = timer_clr_64(&t, T_USEC);
            kora_sim::advance_ticks(ms_ticks(2000));

            /* A later timer that does fire: the worker has passed any
             * delivery of the stopped one by the time it delivers this. */
            static fired g = {};
            kora_signal_init(&g.done);
            timer_type u = 0;
            timer_def(&u, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&g);
            timer_set_64(&u, 5, 0, T_MSEC);
            kora_sim::advance_ticks(ms_ticks(5));
            kora_signal_wait(&g.done, 1);
            fprintf(stderr, "left=%llu calls=%u\n", (unsigned long long)left_us, f.calls);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "left=750000 calls=0");
}

TEST(TimerClientClock, ReloadFiresEveryPeriod)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            static fired f = {};
            kora_signal_init(&f.done);
            timer_type t = 0;
            timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&f);
            timer_set_64(&t, 10, 10, T_MSEC);
            for (int i = 0; i < 3; i++) {
                kora_sim::advance_ticks(ms_ticks(10));
                kora_signal_wait(&f.done, 1);
                kora_signal_clear(&f.done, 1);
            }
            kora_sim::advance_ticks(ms_ticks(4));
            uint64_t left = timer_clr_64(&t, T_MSEC);
            fprintf(stderr, "calls=%u left=%llu\n", f.calls, (unsigned long long)left);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "calls=3 left=6");
}
