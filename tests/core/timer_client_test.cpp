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
#include "rootpd/timers.h"

namespace {

// What on_expiry notes about a delivery. A test passes the object's address as the timer's 32-bit
// data word, so the object must lie where an address fits in 32 bits and must outlive the timer.
// The fields are volatile because the worker thread writes them while the test thread reads.
struct fired {
    kora_signal_t done;
    volatile kora_thread_t thread;
    volatile uint32_t data;
    volatile uint32_t calls;
};

// Reads its argument back as the address of a fired and fills that in. The signal is set last, so
// a test that has waited on done sees the thread, data and count of that delivery already written.
void on_expiry(uint32_t arg)
{
    fired *f = (fired *)(uintptr_t)arg;
    f->thread = kora_thread_get_id();
    f->data = arg;
    __atomic_add_fetch(&f->calls, 1, __ATOMIC_SEQ_CST);
    kora_signal_set(&f->done, 1);
}

// Finds the worker by its name, which ends in the process id. The result points into the caller's
// vector, so that vector must stay alive and unchanged while it is used. No match and two matches
// both give null, so one null check in a test also catches a second worker.
const kora_sim::thread_info *worker_info(std::vector<kora_sim::thread_info> &all)
{
    char name[20];
    // The prefix takes 13 of the 20 bytes and the terminator one, which leaves room for a process
    // id of six digits before snprintf cuts it short.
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

// Goes through microseconds, the unit the conversion takes: ms_ticks(250) asks for the ticks in
// 250000 us.
uint64_t ms_ticks(uint64_t ms) { return kora_us_to_ticks(ms * 1000); }

}  // namespace

// Init is called twice on purpose: the second call must not start another worker, and worker_info
// would return null if it did.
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
    // A local is good enough here because the timer is undefined before the function returns, so
    // nothing is left that points into this frame.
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
    // A define on a word that is zero makes a new timer, while one on a live word changes that
    // timer in place. The saved value tells the two apart.
    timer_type before = t;
    ASSERT_EQ(timer_def(&t, nullptr, TIMER_DALSYS_EVENT_TYPE, ev, 0), TE_SUCCESS);
    EXPECT_EQ(t, before);
    ASSERT_EQ(timer_set_64(&t, 500, 0, T_USEC), TE_SUCCESS);
    EXPECT_EQ(DALSYS_EventWait(ev), DAL_SUCCESS);
    EXPECT_EQ(timer_undef(&t), TE_SUCCESS);
    // The event goes after the timer that refers to it has been undefined. In the other order an
    // expiry could be delivered to a destroyed event.
    DALSYS_DestroyObject(ev);
}

namespace {

/* The worker held once it has taken the expiry of timer id, until the
 * test lets it go: bit 1 of sig says it is held, bit 2 lets it go. */
struct held_take {
    kora_signal_t sig;
    volatile uint32_t id;
};
held_take g_held;
// Hook for the driver's take, given the words of the expiry just taken. Expiries of other timers
// pass straight through. For the chosen one it reports that the worker is held, then blocks until
// the test sets bit 2.
void hold_take(const uint32_t *note)
{
    if (note[TIMERS_NOTE_TIMER] != g_held.id)
        return;
    // Zeroing the id makes the hold happen once: a later expiry of the same timer no longer
    // matches and is not held up.
    g_held.id = 0;
    kora_signal_set(&g_held.sig, 1);
    kora_signal_wait(&g_held.sig, 2);
    // Takes back the release bit, so a later hold on this signal would have to wait for a release
    // of its own.
    kora_signal_clear(&g_held.sig, 2);
}

}  // namespace

/* A timer stopped (cleared or undefined) while the worker holds the expiry
 * it has already taken and not yet delivered: nothing of the timer arrives
 * after the stop returned, so its owner may free what the timer points
 * at. */
TEST(TimerClient, AStopWhileTheWorkerHoldsATakenExpiryLeavesNothingToArriveAfterIt)
{
    timer_client_user_init();
    const struct {
        const char *what;
        bool undef;
    } cases[] = {{"cleared", false}, {"undefined", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Static, so a delivery that came too late would still write to live memory and show up in
        // the count. Being static they also carry over from the first case to the second, which is
        // why the counts and signals are reset below.
        static fired f, g;
        f.calls = g.calls = 0;
        kora_signal_init(&f.done);
        kora_signal_init(&g.done);
        timer_type t = 0, u = 0;
        timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&f);
        timer_def(&u, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&g);
        kora_signal_init(&g_held.sig);
        // The id is known once timer_def has filled in t, and it must be in place before the hook
        // is installed and the timer started, or the expiry could slip past unheld.
        g_held.id = t;
        rootpd_timers_on_take(hold_take);
        ASSERT_EQ(timer_set_64(&t, 1, 0, T_TICK), TE_SUCCESS);
        // Returns once the worker has taken t's expiry and sits in the hook, so the stop below
        // falls between the take and the delivery.
        kora_signal_wait(&g_held.sig, 1);
        if (c.undef)
            EXPECT_EQ(timer_undef(&t), TE_SUCCESS);
        else
            (void)timer_clr_64(&t, T_TICK);
        // Read after the stop returned and before the worker is let go. It separates a delivery
        // made before the stop from one made after it, which the final count alone could not do.
        const uint32_t at_stop = f.calls;
        // The worker is let go after the stop has returned, so the stop has to finish while the
        // worker is still held. A stop that waited for the worker here would hang the test.
        kora_signal_set(&g_held.sig, 2);
        /* A later timer that fires: the worker is past the held expiry by
         * the time it delivers this one. */
        ASSERT_EQ(timer_set_64(&u, 1, 0, T_TICK), TE_SUCCESS);
        kora_signal_wait(&g.done, 1);
        rootpd_timers_on_take(nullptr);
        EXPECT_EQ(at_stop, 0u);
        EXPECT_EQ(f.calls, 0u) << "the expiry taken before the stop was delivered after it";
        EXPECT_EQ(g.calls, 1u);
        timer_undef(&u);
        if (!c.undef)
            timer_undef(&t);
    }
}

namespace {

/* The worker held once as its next wait begins, before it looks for a due
 * timer: bit 1 says it is held, bit 2 lets it go. */
kora_signal_t g_wait_sig;
volatile bool g_hold_wait;
// Hook that runs as the worker begins a wait. The atomic exchange reads and drops the flag in one
// step, so one wait is held for each time a test raises it and later waits go straight on.
void hold_wait(void)
{
    if (!__atomic_exchange_n(&g_hold_wait, false, __ATOMIC_SEQ_CST))
        return;
    kora_signal_set(&g_wait_sig, 1);
    kora_signal_wait(&g_wait_sig, 2);
    kora_signal_clear(&g_wait_sig, 2);
}

}  // namespace

/* A timer stopped and started again while the worker is on its way to
 * take expiries: the expiry of the new start is delivered. */
TEST(TimerClient, ATimerStoppedAndStartedAgainBeforeTheWorkerTakesItsExpiryIsDelivered)
{
    timer_client_user_init();
    static fired f, g;
    f.calls = g.calls = 0;
    kora_signal_init(&f.done);
    kora_signal_init(&g.done);
    kora_signal_init(&g_wait_sig);
    // The flag and the signal are ready before the hook is installed, because the worker may enter
    // the hook as soon as it is there.
    g_hold_wait = true;
    rootpd_timers_on_wait(hold_wait);
    /* Each define moves the worker on to a new wait. */
    timer_type t = 0, u = 0;
    timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&f);
    timer_def(&u, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, (uint32_t)(uintptr_t)&g);
    kora_signal_wait(&g_wait_sig, 1);
    (void)timer_clr_64(&t, T_TICK);
    // The clear above and both starts happen while the worker is held, so it finds the two
    // expiries when it next looks. A stop that left a mark against t's id would make it drop this
    // new start.
    ASSERT_EQ(timer_set_64(&t, 0, 0, T_TICK), TE_SUCCESS);
    ASSERT_EQ(timer_set_64(&u, 1, 0, T_TICK), TE_SUCCESS);
    kora_signal_set(&g_wait_sig, 2);
    /* u expires after t: the worker is past t by the time it delivers u. */
    kora_signal_wait(&g.done, 1);
    rootpd_timers_on_wait(nullptr);
    // One call exactly: the expiry of the new start is neither lost to the earlier stop nor
    // delivered twice.
    EXPECT_EQ(f.calls, 1u);
    timer_undef(&t);
    timer_undef(&u);
}

// A word of zero means no timer. Set and undef report it as a bad parameter, while clear returns
// the time left and so answers 0, the same as for a timer that is not running.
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
    // Undef zeroes the caller's word, so the old value has to be copied first to play the part of
    // a stale copy.
    timer_type stale = first;
    ASSERT_EQ(timer_undef(&first), TE_SUCCESS);
    ASSERT_EQ(timer_def(&second, nullptr, TIMER_FUNC1_CB_TYPE, (void *)on_expiry, 0), TE_SUCCESS);
    EXPECT_NE(second, stale);
    EXPECT_EQ(timer_set_64(&stale, 1, 0, T_SEC), TE_INVALID_PARAMETERS);
    // Here the timer is live, so the refusal comes from the unit and not from the word.
    EXPECT_EQ(timer_set_64(&second, 1, 0, (timer_unit_type)4), TE_INVALID_PARAMETERS);
    timer_undef(&second);
}

// The two built-in groups accept the setting they already have and refuse the opposite: the
// default group stays deferrable and the other stays non-deferrable. A group word owned by the
// caller can be marked deferrable.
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

// A 1000 ms timer is cleared after 250 ms of virtual time, so 750 ms are left, reported as 750000
// in the unit asked for. The clock then runs 2000 ms on, well past the old expiry, and the count
// must still be 0.
TEST(TimerClientClock, ClearReturnsTheTimeLeftAndStopsTheTimer)
{
    // The threadsafe style starts the test program afresh for the child instead of going on from a
    // fork. The child so gets its own worker thread and can switch to the virtual clock without
    // touching the parent.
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

// A first time and a reload of 10 ms give expiries at 10, 20 and 30 ms. The clear comes 4 ms into
// the next period, which leaves 6 ms.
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
                // Without this the next wait would return at once on the old bit, and the clock
                // would move on before the worker had delivered that period.
                kora_signal_clear(&f.done, 1);
            }
            kora_sim::advance_ticks(ms_ticks(4));
            uint64_t left = timer_clr_64(&t, T_MSEC);
            fprintf(stderr, "calls=%u left=%llu\n", f.calls, (unsigned long long)left);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "calls=3 left=6");
}

/* ---- through the driver ---- */

#include "core/err/err_kvi_client.h"
#include "core/timer/time_genoff_client.h"
#include "core/timer/timetick_sclk64_user.h"
#include "rootpd/timers.h"
#include "tests/core/err_test_util.h"

namespace {

// Words of the newest logged driver call with this method number whose first word is the address
// of the caller's timer variable. That first word is the variable's address, not the timer id in
// it. With no match the result is empty, so a test comparing words or their count fails cleanly.
std::vector<uint32_t> last_call(uint32_t method, const void *timer)
{
    auto log = rootpd_timers_log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->method == method && !it->words.empty() && it->words[0] == (uint32_t)(uintptr_t)timer)
            return it->words;
    return {};
}

struct seen {
    kora_signal_t done;
    volatile uint32_t a, b, calls;
};
void f1(uint32_t data)
{
    seen *s = (seen *)(uintptr_t)data;
    s->a = data;
    s->calls = s->calls + 1;
    kora_signal_set(&s->done, 1);
}
// Global because f2 receives two plain words, and neither is an address it could follow to find
// its record, as f1 does.
seen g5;
void f2(uint32_t mask, uint32_t data)
{
    g5.a = mask;
    g5.b = data;
    g5.calls = g5.calls + 1;
    kora_signal_set(&g5.done, 1);
}

const timer_cb_hist_ent *hist_of(uint32_t id)
{
    /* Newest first. */
    for (uint32_t k = 1; k <= TIMER_CB_HIST_LEN; k++) {
        // The slot before idx holds the newest record. Adding the length before subtracting k
        // keeps the unsigned sum from wrapping below zero: with idx 0 and k 1 it gives the last
        // slot.
        const timer_cb_hist_ent &e = timer_cb_hist.ent[(timer_cb_hist.idx + TIMER_CB_HIST_LEN - k) % TIMER_CB_HIST_LEN];
        if (e.timer == id)
            return &e;
    }
    return nullptr;
}

}  // namespace

TEST(TimerClientDriver, InitOpensTimersAndMarksTheGroups)
{
    timer_client_user_init();
    EXPECT_GE(timer_client_handle, 0);
    EXPECT_EQ(timer_client_pid, kora_process_get_id());
    EXPECT_EQ(rootpd_timers_group_deferrable((uint32_t)(uintptr_t)&timer_default_group), 1);
    EXPECT_EQ(rootpd_timers_group_deferrable((uint32_t)(uintptr_t)&timer_non_defer_group), 0);
    /* The worker reaches the driver's wait on its own thread, soon. */
    for (int i = 0; i < 10000 && rootpd_timers_waits() == 0; i++)
        test_support::real_sleep_ms(1);
    // The loop above gives the worker up to 10000 naps of 1 ms to get there, and ends early once a
    // wait has been counted.
    EXPECT_GT(rootpd_timers_waits(), 0u) << "the worker waits in the driver";
}

TEST(TimerClientDriver, SleepClockSetOfTenSends5860TicksToMethod273)
{
    /* 5860 ticks pass quickly on the real clock: the expiry may run. */
    static seen s;
    timer_type t = 0;
    ASSERT_EQ(timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)f1, (uint32_t)(uintptr_t)&s), TE_SUCCESS);
    ASSERT_EQ(timer_set(&t, 10, 0, T_TICK), TE_SUCCESS);
    // The words are the timer's address, the time as high and low halves, the reload as high and
    // low halves, then the unit. In timer_set a T_TICK count is in sleep clock ticks and is
    // multiplied by 586, so 10 becomes 5860.
    std::vector<uint32_t> want = {(uint32_t)(uintptr_t)&t, 0, 5860, 0, 0, T_TICK};
    EXPECT_EQ(last_call(273, &t), want);
    /* Other units pass unchanged. */
    ASSERT_EQ(timer_set(&t, 10, 3, T_MSEC), TE_SUCCESS);
    want = {(uint32_t)(uintptr_t)&t, 0, 10, 0, 3, T_MSEC};
    EXPECT_EQ(last_call(273, &t), want);
    /* 64-bit times go high word first. */
    ASSERT_EQ(timer_set_64(&t, 0x100000002ULL, 0, T_SEC), TE_SUCCESS);
    want = {(uint32_t)(uintptr_t)&t, 1, 2, 0, 0, T_SEC};
    EXPECT_EQ(last_call(273, &t), want);
    EXPECT_EQ(timer_is_active(&t), 1u);
    timer_clr_64(&t, T_TICK);
    EXPECT_EQ(timer_is_active(&t), 0u);
    EXPECT_EQ(timer_undef(&t), TE_SUCCESS);
    EXPECT_EQ(last_call(286, &t).size(), 1u);
    // The way back divides by 586 and rounds down: 1171 is one short of 2 * 586 and gives 1, while
    // 1172 gives 2.
    EXPECT_EQ(timetick_ticks_to_sclk(1171), 1u);
    EXPECT_EQ(timetick_ticks_to_sclk(1172), 2u);
    EXPECT_EQ(timetick_sclk_to_ticks(10), 5860u);
}

TEST(TimerClientDriver, NullTimersGetSixOrStop)
{
    // Starts at 7 so that the zero seen afterwards proves the refused clear still wrote the time
    // left.
    uint64_t rem = 7;
    EXPECT_EQ(timer_clr_64(nullptr, T_MSEC, &rem), TE_INVALID_PARAMETERS);
    EXPECT_EQ(rem, 0u);
    EXPECT_EQ(timer_def2(nullptr, nullptr, nullptr, 0, f2, 0, 1), TE_INVALID_PARAMETERS);
    timer_type t = 0;
    EXPECT_EQ(timer_def2(&t, nullptr, nullptr, 0, f2, 0, 2), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_def_group(&t, nullptr, 2), TE_INVALID_PARAMETERS);
    EXPECT_EQ(timer_client_nop(), 0u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This query returns a plain count with no code for a bad parameter, so a null timer ends the
    // process with code 3, which is why it needs a child.
    EXPECT_EXIT({ timer_is_active(nullptr); }, ::testing::ExitedWithCode(3), "");
}

TEST(TimerClientDriver, NotifyKindsAreDeliveredAndRecorded)
{
    timer_client_user_init();
    kora_signal_t s1;
    kora_signal_init(&s1);
    kora_signal2_t s2;
    kora_signal2_init(&s2);
    static seen s4;
    kora_signal_init(&s4.done);
    kora_signal_init(&g5.done);
    DALSYSEventObj obj;
    DALSYSEventHandle ev;
    ASSERT_EQ(DALSYS_EventCreate(DALSYS_EVENT_ATTR_NORMAL, &ev, &obj), DAL_SUCCESS);

    timer_type t1 = 0, t2 = 0, t4 = 0, t5 = 0, t7 = 0;
    ASSERT_EQ(timer_def(&t1, nullptr, TIMER_KORA_SIGNAL_TYPE, &s1, 0x11), TE_SUCCESS);
    ASSERT_EQ(timer_def(&t2, nullptr, TIMER_KORA_SIGNAL2_TYPE, &s2, 0x22), TE_SUCCESS);
    ASSERT_EQ(timer_def(&t4, nullptr, TIMER_FUNC1_CB_TYPE, (void *)f1, (uint32_t)(uintptr_t)&s4), TE_SUCCESS);
    ASSERT_EQ(timer_def2(&t5, nullptr, nullptr, 0x55, f2, 0x66, 1), TE_SUCCESS);
    ASSERT_EQ(timer_def(&t7, nullptr, TIMER_DALSYS_EVENT_TYPE, ev, 0), TE_SUCCESS);
    // The five timers are started before the first wait, so their expiries can queue up together.
    // Kinds 3 and 6 have a test of their own, because delivering one ends the process.
    for (timer_type *t : {&t1, &t2, &t4, &t5, &t7})
        ASSERT_EQ(timer_set_64(t, 0, 0, T_TICK), TE_SUCCESS);
    EXPECT_EQ(kora_signal_wait(&s1, 0x11), 0x11u);
    EXPECT_EQ(kora_signal2_wait(&s2, 0x22) & 0x22, 0x22u);
    kora_signal_wait(&s4.done, 1);
    kora_signal_wait(&g5.done, 1);
    EXPECT_EQ(DALSYS_EventWait(ev), DAL_SUCCESS);
    EXPECT_EQ(s4.a, (uint32_t)(uintptr_t)&s4);
    EXPECT_EQ(g5.a, 0x55u);
    EXPECT_EQ(g5.b, 0x66u);
    // The undefines must come before the return and before the event is destroyed, since s1, s2
    // and the event object live in this frame.
    for (timer_type *t : {&t1, &t2, &t4, &t5, &t7})
        EXPECT_EQ(timer_undef(t), TE_SUCCESS);
    DALSYS_DestroyObject(ev);
}

TEST(TimerClientDriver, HistoryKeepsTheSignalOrTheFunctionPair)
{
    timer_client_user_init();
    kora_signal_t s1;
    kora_signal_init(&s1);
    static seen s4;
    kora_signal_init(&s4.done);
    timer_type a = 0, b = 0;
    ASSERT_EQ(timer_def(&a, nullptr, TIMER_KORA_SIGNAL_TYPE, &s1, 0x4), TE_SUCCESS);
    ASSERT_EQ(timer_def(&b, nullptr, TIMER_FUNC1_CB_TYPE, (void *)f1, (uint32_t)(uintptr_t)&s4), TE_SUCCESS);
    // Copies of the ids, because the undefines below zero a and b and the history is searched by
    // id after that.
    uint32_t ida = a, idb = b;
    timer_set_64(&a, 0, 0, T_TICK);
    kora_signal_wait(&s1, 0x4);
    timer_set_64(&b, 0, 0, T_TICK);
    kora_signal_wait(&s4.done, 1);
    /* A third delivery after both proves their records are written. */
    kora_signal_clear(&s1, 0x4);
    timer_set_64(&a, 0, 0, T_TICK);
    kora_signal_wait(&s1, 0x4);
    timer_undef(&a);
    timer_undef(&b);
    const timer_cb_hist_ent *ea = hist_of(ida), *eb = hist_of(idb);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(ea->notify_type, (uint32_t)TIMER_KORA_SIGNAL_TYPE);
    EXPECT_EQ(ea->sigs_or_func, (uint32_t)(uintptr_t)&s1);
    EXPECT_EQ(ea->mask_or_data, 0x4u);
    EXPECT_EQ(eb->notify_type, (uint32_t)TIMER_FUNC1_CB_TYPE);
    EXPECT_EQ(eb->sigs_or_func, (uint32_t)(uintptr_t)f1);
    EXPECT_EQ(eb->mask_or_data, (uint32_t)(uintptr_t)&s4);
    EXPECT_LT(timer_cb_hist.idx, (uint32_t)TIMER_CB_HIST_LEN);
}

class TimerClientLorn : public ::testing::TestWithParam<uint32_t> {};

// The child starts a timer of the given kind and then sleeps for about 2^60 ticks, so exit code 3
// can only come from the stop. The record it leaves must hold the kind, the object word and the
// data word in that order.
TEST_P(TimerClientLorn, LornKindsStopTheDomain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string p = err_test::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            timer_client_user_init();
            static timer_type t = 0;
            timer_def(&t, nullptr, (timer_notify_type)GetParam(), (void *)0x1234, 0x55);
            timer_set_64(&t, 0, 0, T_TICK);
            kora_sleep_ticks(~0ULL >> 4);
        },
        ::testing::ExitedWithCode(3), "");
    host::exit_record r = err_test::read_record(p);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM1), GetParam());
    EXPECT_EQ(r.u32(err_test::ERR_PARAM2), 0x1234u);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM3), 0x55u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TimerClientLorn, ::testing::Values(3u, 6u));

namespace {
volatile uint64_t g_take;
kora_signal_t g_slow_done;
// Moves the virtual clock on from inside the callback, so the delivery seems to last exactly
// g_take ticks. The signal comes after the move, so a test that has waited on it knows the clock
// has already advanced.
void slow(uint32_t)
{
    kora_sim::advance_ticks(g_take);
    kora_signal_set(&g_slow_done, 1);
}
}  // namespace

namespace {
// Body of the child for the late delivery test. For each length it runs one slow delivery of t,
// then a quick one of u, and prints the duration and the number of new reports. u is there because
// its delivery shows that the worker has finished the bookkeeping for t.
[[noreturn]] void late_child()
{
    kora_sim::set_virtual_clock(true);
    timer_client_user_init();
    static timer_type t = 0;
    static timer_type u = 0;
    static seen s;
    kora_signal_init(&s.done);
    kora_signal_init(&g_slow_done);
    timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)slow, 0);
    timer_def(&u, nullptr, TIMER_FUNC1_CB_TYPE, (void *)f1, (uint32_t)(uintptr_t)&s);
    static const uint64_t takes[2] = {19200ULL, 19201ULL};
    for (uint64_t take : takes) {
        // The counter runs on through both rounds, so each round prints the difference from this
        // value.
        uint32_t before = timer_cb_late_reports;
        g_take = take;
        timer_set_64(&t, 0, 0, T_TICK);
        /* Nothing else may move the clock until the slow delivery is
         * measured: clearing its timer waits out a delivery under way. */
        kora_signal_wait(&g_slow_done, 1);
        kora_signal_clear(&g_slow_done, 1);
        timer_clr_64(&t, T_TICK);
        /* A delivery after it: by then its record and report are done. */
        timer_set_64(&u, 1, 0, T_TICK);
        kora_sim::advance_ticks(1);
        kora_signal_wait(&s.done, 1);
        kora_signal_clear(&s.done, 1);
        const timer_cb_hist_ent *e = hist_of(t);
        fprintf(stderr, "take=%llu dur=%llu reported=%u\n", (unsigned long long)take,
                e ? (unsigned long long)e->duration : 0ULL, timer_cb_late_reports - before);
    }
    _exit(0);
}
}  // namespace

// The limit itself is still allowed: 19200 ticks adds no report and 19201 adds one. Both lengths
// are recorded in the history whether reported or not.
TEST(TimerClientClock, DeliveryLateBy19200IsNotReportedBy19201Is)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(late_child(), ::testing::ExitedWithCode(0),
                "take=19200 dur=19200 reported=0\ntake=19201 dur=19201 reported=1");
}

// With the limit at 1000, a delivery of 1001 ticks must end the process with code 3. The error
// record then carries the measured length and the process id. The limit is set before the timer
// starts, so it is in force for that delivery.
TEST(TimerClientClock, DeliveryAboveTheFatalLimitStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string p = err_test::arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            errPdInit();
            timer_client_user_init();
            timer_cb_fatal_ticks = 1000;
            static timer_type t = 0;
            g_take = 1001;
            timer_def(&t, nullptr, TIMER_FUNC1_CB_TYPE, (void *)slow, 0);
            timer_set_64(&t, 0, 0, T_TICK);
            kora_sleep_ticks(~0ULL >> 4);
        },
        ::testing::ExitedWithCode(3), "");
    host::exit_record r = err_test::read_record(p);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM2), 1001u);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM3), (uint32_t)kora_process_get_id());
}

TEST(TimerClientSleep, UsesTheGroupOfItsFlagAndReturnsAfterTheTime)
{
    timer_client_user_init();
    // The log may hold defines from earlier calls. Clearing it leaves the two sleeps as the source
    // of the groups collected below, in call order.
    rootpd_timers_log_clear();
    uint32_t before = rootpd_timers_defined();
    timer_client_sleep(50, T_USEC, true);
    timer_client_sleep(50, T_USEC, false);
    std::vector<uint32_t> groups;
    for (const auto &c : rootpd_timers_log())
        if (c.method == 268)
            groups.push_back(c.words[1]);
    std::vector<uint32_t> want = {(uint32_t)(uintptr_t)&timer_non_defer_group,
                                  (uint32_t)(uintptr_t)&timer_default_group};
    EXPECT_EQ(groups, want);
    EXPECT_EQ(rootpd_timers_defined(), before) << "each sleep undefines its timer";
}

TEST(TimerClientSleep, CancelledSleepStopsAndUndefinesItsTimer)
{
    timer_client_user_init();
    rootpd_timers_log_clear();
    uint32_t before = rootpd_timers_defined();
    volatile bool back = false;
    test_support::task sleeper;
    sleeper.start([&] {
        // An hour is far longer than the test should take, so a prompt return shows that the
        // cancel ended the sleep.
        timer_client_sleep(3600, T_SEC, false);
        back = true;
    });
    /* The sleeper's signal object is the data of its define. */
    uint32_t sig = 0, word = 0;
    // Takes at least two passes. One pass finds the define and keeps its timer address in word. A
    // later pass sees the set of that timer and puts 1 in sig as a mark, and the define loop then
    // swaps the mark for the signal's address. Waiting for the set means the timer is already
    // running when the sleep is cancelled.
    while (sig == 0) {
        for (const auto &c : rootpd_timers_log())
            if (c.method == 273 && word != 0 && c.words[0] == word)
                sig = 1;
        for (const auto &c : rootpd_timers_log())
            if (c.method == 268 && c.words.size() == 7) {
                word = c.words[0];
                if (sig == 1)
                    sig = c.words[5];
            }
        if (sig == 0)
            test_support::real_sleep_ms(1);
    }
    kora_signal_cancel((kora_signal_t *)(uintptr_t)sig);
    // The lambda uses back by reference, and the log checks below need the sleeper's last calls,
    // so the thread must have ended first.
    sleeper.join();
    EXPECT_TRUE(back);
    EXPECT_EQ(last_call(295, (void *)(uintptr_t)word).size(), 3u) << "stopped";
    EXPECT_EQ(last_call(286, (void *)(uintptr_t)word).size(), 1u) << "undefined";
    EXPECT_EQ(rootpd_timers_defined(), before) << "nothing left pointing at the dead frame";
}

// A null callback is refused before anything else is looked at, even without init. A malformed
// handle gets an error code, but an out-of-range base or an empty slot ends the process with code
// 3.
TEST(TimeGenoff, AttachChecksBeforeInit)
{
    EXPECT_EQ(time_genoff_attach_cb(0, nullptr, nullptr), TIME_GENOFF_NULL_CB);
    auto cb = [](uint32_t, uint64_t, void *) {};
    // Another test in the same process may have run the init already, so this refusal is checked
    // only when it has not.
    if (!time_genoff_client_initialized()) {
        EXPECT_EQ(time_genoff_attach_cb(0, cb, nullptr), TIME_GENOFF_REFUSED);
    }
    uint32_t h = time_genoff_dynamic_base_make(3);
    EXPECT_EQ(time_genoff_attach_cb(h ^ 0x10000, cb, nullptr), TIME_GENOFF_BAD_HANDLE);
    // Keeps the upper bits made for the real slot and puts 12 in the low byte, so the two parts no
    // longer belong together.
    EXPECT_EQ(time_genoff_attach_cb((h & ~0xFFu) | 12, cb, nullptr), TIME_GENOFF_BAD_HANDLE);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(time_genoff_attach_cb(100, cb, nullptr), ::testing::ExitedWithCode(3), "");
    /* Slot 8 was never made: a well-formed handle to an empty slot stops. */
    const uint32_t empty8 = ((0x5A3Cu ^ 8u) << 16) | 8u;
    // For slot 8 the upper half is 0x5A3C ^ 8 = 0x5A34, so the handle is 0x5A340008. It passes the
    // form check and gets as far as the empty slot.
    EXPECT_EXIT(time_genoff_attach_cb(empty8, cb, nullptr), ::testing::ExitedWithCode(3), "");
}

// One base takes 18 callbacks: rc[0] to rc[17] are 0 and rc[18] is 9. It runs in a child so that
// the filled base and the init do not carry over into other tests. The printed priority stays -1
// if no thread has the expected name, so the match also proves that the client thread exists.
TEST(TimeGenoff, NineteenthCallbackOnOneBaseIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DALSYS_InitMod();
            time_genoff_client_init();
            auto cb = [](uint32_t, uint64_t, void *) {};
            int rc[19];
            for (int i = 0; i < 19; i++)
                rc[i] = time_genoff_attach_cb(5, cb, nullptr);
            char name[20];
            snprintf(name, sizeof name, "TIME_CLIENT_%u", (unsigned)kora_process_get_id());
            int prio = -1;
            for (const auto &t : kora_sim::threads())
                if (t.name == name)
                    prio = t.priority;
            fprintf(stderr, "first=%d eighteenth=%d nineteenth=%d prio=%d init=%u\n", rc[0], rc[17], rc[18], prio,
                    time_genoff_client_initialized());
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "first=0 eighteenth=0 nineteenth=9 prio=161 init=1");
}
