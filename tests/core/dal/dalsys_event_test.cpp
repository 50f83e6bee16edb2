/*
 * DALSYS events: plain, timeout and callback events, the control commands
 * and the multiple wait.  Tests that need the timer run in a child on the
 * virtual clock and report what they saw on stderr.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/dal/dalsys.h"
#include "core/timer/timer_client.h"
#include "kora/kora_sim.h"
#include "tests/core/dal/dalsys_test_threads.h"

using namespace dalsys_test;

namespace {

// The event lives in the caller's storage, which must last until the event is destroyed.
DALSYSEventHandle make(DALSYSEventObj *obj, uint32_t attr)
{
    DALSYSEventHandle h = nullptr;
    EXPECT_EQ(DALSYS_EventCreate(attr, &h, obj), DAL_SUCCESS);
    return h;
}

// Looks at the trigger bit without consuming it. It fits only events that keep a signal in the
// union; a callback event stores its function there.
bool pending(DALSYSEventObj *e) { return (kora_signal_get(&e->u.signal) & DALSYS_EVENT_SIG_TRIGGERED) != 0; }

void trigger(DALSYSEventHandle h)
{
    EXPECT_EQ(DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0), DAL_SUCCESS);
}

// For example, 10 ms are passed on as 10000 microseconds, the unit in which the waits below give
// their timeout.
uint64_t ms_ticks(uint64_t ms) { return kora_us_to_ticks(ms * 1000); }

}  // namespace

TEST(DalsysEventWait, TwoTriggersFromAnotherThreadGiveOneWake)
{
    DALSYSEventObj a, t;
    DALSYSEventHandle ha = make(&a, DALSYS_EVENT_ATTR_NORMAL);
    DALSYSEventHandle ht = make(&t, DALSYS_EVENT_ATTR_NORMAL);
    static thread_slot th;
    // The lambda captures nothing, so the event handle reaches it as the thread argument. Its two
    // triggers set the same bit, which can hold only one wake.
    run(&th, 100, [](void *h) {
        DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
        DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    }, ha);
    EXPECT_EQ(DALSYS_EventWait(ha), DAL_SUCCESS);
    EXPECT_FALSE(pending(&a)) << "the second trigger folded into the first";
    /* A second wait would sleep: a multiple wait on {t, a} with only t set
     * reports t, not a leftover of a. */
    trigger(ht);
    DALSYSEventHandle both[2] = {ht, ha};
    // The value 99 is no valid index, so it shows whether the wait wrote a result.
    uint32_t idx = 99;
    EXPECT_EQ(DALSYS_EventMultipleWait(both, 2, DALSYS_EVENT_TIMEOUT_INFINITE, &idx), DAL_SUCCESS);
    EXPECT_EQ(idx, 0u);
    DALSYS_DestroyObject(ha);
    DALSYS_DestroyObject(ht);
}

TEST(DalsysEventWait, MultipleWaitWithTheSecondAlreadySetReturnsItAtOnce)
{
    DALSYSEventObj a, b;
    DALSYSEventHandle ev[2] = {make(&a, 0), make(&b, 0)};
    trigger(ev[1]);
    uint32_t idx = 99;
    EXPECT_EQ(DALSYS_EventMultipleWait(ev, 2, DALSYS_EVENT_TIMEOUT_INFINITE, &idx), DAL_SUCCESS);
    EXPECT_EQ(idx, 1u);
    EXPECT_FALSE(pending(&b)) << "the wait consumed b";
    // During a multiple wait each event points at the waiter's signal. The pointer has to be
    // cleared before the wait returns, or a later trigger would use a signal that no longer serves
    // anyone.
    EXPECT_EQ(a.group_signal, nullptr);
    EXPECT_EQ(b.group_signal, nullptr) << "unlinked after the wait";
    DALSYS_DestroyObject(ev[0]);
    DALSYS_DestroyObject(ev[1]);
}

namespace {

// Passed through a static object, because the thread function cannot capture the test's local
// variables.
struct late_trigger {
    DALSYSEventObj *link_seen; /* trigger once this event is linked */
    DALSYSEventHandle fire;
};

}  // namespace

TEST(DalsysEventWait, MultipleWaitSleepsUntilAnotherThreadTriggers)
{
    DALSYSEventObj a, b, c;
    DALSYSEventHandle ev[3] = {make(&a, 0), make(&b, 0), make(&c, 0)};
    static late_trigger lt;
    lt = {&c, ev[2]};
    static thread_slot th;
    start(&th, 100, [](void *) {
        // Triggering only after the event is linked makes the wake arrive during the wait. An
        // earlier trigger would test the path where an event is already set.
        spin_until([] { return __atomic_load_n(&lt.link_seen->group_signal, __ATOMIC_ACQUIRE) != nullptr; });
        DALSYS_EventCtrlEx(lt.fire, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    }, nullptr);
    uint32_t idx = 99;
    EXPECT_EQ(DALSYS_EventMultipleWait(ev, 3, 5000, &idx), DAL_SUCCESS)
        << "without a timeout event the timeout value has no effect";
    EXPECT_EQ(idx, 2u);
    EXPECT_EQ(a.timer, nullptr);
    join(&th);
    for (auto h : ev)
        DALSYS_DestroyObject(h);
}

TEST(DalsysEventWait, TimeoutEventWithInfiniteTimeoutIsAPlainEvent)
{
    DALSYSEventObj t, a;
    DALSYSEventHandle ev[2] = {make(&a, 0), make(&t, DALSYS_EVENT_ATTR_TIMEOUT)};
    trigger(ev[1]);
    uint32_t idx = 99;
    EXPECT_EQ(DALSYS_EventMultipleWait(ev, 2, DALSYS_EVENT_TIMEOUT_INFINITE, &idx), DAL_SUCCESS);
    EXPECT_EQ(idx, 1u);
    // A timer is made only for a finite timeout, so here the trigger alone ends the wait.
    EXPECT_EQ(t.timer, nullptr) << "no timer started";
    DALSYS_DestroyObject(ev[0]);
    DALSYS_DestroyObject(ev[1]);
}

// One case of a refused wait. The first event is a timeout event in each case, and these fields
// describe the second; attr1 counts only when both flags are false.
struct mw_refusal {
    const char *name;
    uint32_t attr1;     /* attribute of the second event */
    bool null_second;
    bool second_timeout_too;
    uint32_t timeout;
    DALResult expect;
};

class DalsysEventRefusal : public ::testing::TestWithParam<mw_refusal> {};

TEST_P(DalsysEventRefusal, MultipleWaitChecksEveryEvent)
{
    const mw_refusal &c = GetParam();
    DALSYSEventObj a, b;
    DALSYSEventHandle ev[2] = {make(&a, DALSYS_EVENT_ATTR_TIMEOUT), nullptr};
    if (!c.null_second)
        ev[1] = make(&b, c.second_timeout_too ? DALSYS_EVENT_ATTR_TIMEOUT : c.attr1);
    trigger(ev[0]); /* a wait that got past the checks would return at once */
    uint32_t idx = 99;
    EXPECT_EQ(DALSYS_EventMultipleWait(ev, 2, c.timeout, &idx), c.expect);
    // The index is left alone too, so a caller cannot take it for an answer.
    EXPECT_EQ(idx, 99u);
    EXPECT_EQ(a.timer, nullptr) << "no timer for a refused wait";
    EXPECT_TRUE(pending(&a)) << "a refused wait consumes nothing";
    DALSYS_DestroyObject(ev[0]);
    DALSYS_DestroyObject(ev[1]);
}

// Each name becomes part of the test name, so it must be unique and made of letters and digits.
// The zero timeout differs from the others: it returns the time-out code and not DAL_ERROR, even
// though the first event is already triggered.
INSTANTIATE_TEST_SUITE_P(
    Cases, DalsysEventRefusal,
    ::testing::Values(mw_refusal{"ZeroTimeout", 0, false, false, 0, DALSYS_EVENT_WAIT_TIMEOUT},
                      mw_refusal{"NullEvent", 0, true, false, 10, DAL_ERROR},
                      mw_refusal{"CallbackEvent", DALSYS_EVENT_ATTR_CALLBACK, false, false, 10, DAL_ERROR},
                      mw_refusal{"WorkloopEvent", DALSYS_EVENT_ATTR_WORKLOOP, false, false, 10, DAL_ERROR},
                      mw_refusal{"TimerEvent", DALSYS_EVENT_ATTR_TIMER, false, false, 10, DAL_ERROR},
                      mw_refusal{"TwoTimeoutEvents", 0, false, true, 10, DAL_ERROR}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DalsysEventWait, OnlyTheOwnerMayWaitOnAll)
{
    DALSYSEventObj a, b;
    static DALSYSEventHandle ev[2];
    ev[0] = make(&a, 0);
    ev[1] = make(&b, 0);
    // With one event set, a wait that skipped the owner check would succeed at once and clear the
    // bit. The bit still being set shows that the refusal came first.
    trigger(ev[1]);
    static DALResult r;
    static thread_slot th;
    run(&th, 100, [](void *) {
        uint32_t idx;
        r = DALSYS_EventMultipleWait(ev, 2, DALSYS_EVENT_TIMEOUT_INFINITE, &idx);
    }, nullptr);
    EXPECT_EQ(r, DAL_ERROR);
    EXPECT_TRUE(pending(&b));
    uint32_t idx = 99;
    // These calls come from the owner, so the refusal is due to the count of zero and the null
    // array.
    EXPECT_EQ(DALSYS_EventMultipleWait(ev, 0, DALSYS_EVENT_TIMEOUT_INFINITE, &idx), DAL_ERROR);
    EXPECT_EQ(DALSYS_EventMultipleWait(nullptr, 2, DALSYS_EVENT_TIMEOUT_INFINITE, &idx), DAL_ERROR);
    DALSYS_DestroyObject(ev[0]);
    DALSYS_DestroyObject(ev[1]);
}

TEST(DalsysEventControl, ReownMovesOnlyOwnerFollowingSignalEvents)
{
    DALSYSEventObj plain, follow, tmo;
    static DALSYSEventHandle ev[3];
    ev[0] = make(&plain, 0);
    // Of the two events without a timeout, only this one may change owner through the command. The
    // plain one stays with the thread that created it, while the timeout event moves without the
    // attribute.
    ev[1] = make(&follow, DALSYS_EVENT_ATTR_OWNER_FOLLOWS);
    ev[2] = make(&tmo, DALSYS_EVENT_ATTR_TIMEOUT);
    static kora_thread_t other;
    static thread_slot th;
    run(&th, 100, [](void *) {
        other = kora_thread_get_id();
        for (auto h : ev)
            DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_REOWN, 0, nullptr, 0);
    }, nullptr);
    uint32_t me = (uint32_t)kora_thread_get_id();
    EXPECT_EQ(plain.owner, me);
    EXPECT_EQ(follow.owner, (uint32_t)other);
    EXPECT_EQ(tmo.owner, (uint32_t)other);

    /* Init makes the caller the owner of any kind and drops a trigger. */
    trigger(ev[1]);
    // The event belongs to the other thread at this point, so the owner check below shows a real
    // change back.
    EXPECT_EQ(DALSYS_EventInit(ev[1]), DAL_SUCCESS);
    EXPECT_EQ(follow.owner, me);
    EXPECT_FALSE(pending(&follow));
    EXPECT_EQ(DALSYS_EventInit(nullptr), DAL_ERROR);
    for (auto h : ev)
        DALSYS_DestroyObject(h);
}

namespace {

struct cb_seen {
    void *ctx;
    uint32_t param;
    void *payload;
    uint32_t size;
    int calls;
};
cb_seen seen;

// Adds to the old call count while replacing the other fields, so a repeated call would show up as
// 2.
void on_cb(void *ctx, uint32_t param, void *payload, uint32_t size)
{
    seen = {ctx, param, payload, size, seen.calls + 1};
}

}  // namespace

TEST(DalsysEventControl, CallbackEventCallsItsFunctionOnTheTrigger)
{
    DALSYSEventObj cb, plain;
    DALSYSEventHandle h = make(&cb, DALSYS_EVENT_ATTR_CALLBACK);
    EXPECT_EQ(DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 1, nullptr, 0), DAL_ERROR)
        << "no function yet";
    int ctx_word = 0;
    // Left unfilled, since only the address and the size are passed on and compared.
    uint8_t payload[6];
    ASSERT_EQ(DALSYS_SetupCallbackEvent(h, on_cb, &ctx_word), DAL_SUCCESS);
    seen = {};
    EXPECT_EQ(DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_TRIGGER, 0x55, payload, sizeof payload), DAL_SUCCESS);
    // Checked without any waiting: the function runs inside the trigger call, on the thread that
    // triggers.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.ctx, &ctx_word);
    EXPECT_EQ(seen.param, 0x55u);
    EXPECT_EQ(seen.payload, payload);
    EXPECT_EQ(seen.size, sizeof payload);
    /* Reset leaves a callback event alone. */
    EXPECT_EQ(DALSYS_EventCtrlEx(h, DALSYS_EVENT_CTRL_RESET, 0, nullptr, 0), DAL_SUCCESS);
    EXPECT_EQ(cb.u.cb.func, on_cb);

    DALSYSEventHandle p = make(&plain, 0);
    EXPECT_EQ(DALSYS_SetupCallbackEvent(p, on_cb, nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_EventWait(h), DAL_ERROR) << "nothing to wait on";
    DALSYS_DestroyObject(h);
    DALSYS_DestroyObject(p);
}

/* ---- timeout events on the virtual clock ---------------------------------- */

namespace {

// Tells the clock thread to stop. It is set with release and read with acquire.
volatile uint32_t clock_done;

// A timeout event and a plain one are waited on, and nothing triggers either, so only the timer
// can end the wait.
void timeout_child()
{
    // The virtual clock moves only through advance_ticks and applies to the whole process, which
    // is why this runs in a child.
    kora_sim::set_virtual_clock(true);
    timer_client_user_init();
    static DALSYSEventObj t;
    static DALSYSEventObj a;
    static DALSYSEventHandle ev[2];
    ev[0] = make(&a, 0);
    ev[1] = make(&t, DALSYS_EVENT_ATTR_TIMEOUT);
    static thread_slot th;
    // While the main thread sleeps in the wait, this thread moves the time on in steps of 1 ms.
    // Without it the timeout would never come due.
    start(&th, 100, [](void *) {
        while (!__atomic_load_n(&clock_done, __ATOMIC_ACQUIRE)) {
            kora_sim::advance_ticks(ms_ticks(1));
            std::this_thread::yield();
        }
    }, nullptr);
    // Taken just before the wait, so the measured time cannot be shorter than the wait itself.
    uint64_t t0 = kora_timer_get_ticks();
    uint32_t idx = 99;
    DALResult r = DALSYS_EventMultipleWait(ev, 2, 10000, &idx);
    uint64_t waited = kora_timer_get_ticks() - t0;
    __atomic_store_n(&clock_done, 1u, __ATOMIC_RELEASE);
    join(&th);
    DALSYS_DestroyObject(ev[0]);
    DALSYS_DestroyObject(ev[1]);
    // The timeout of 10000 is 10 ms. Only a lower limit is checked, because the clock thread may
    // step on before the waiter gets to run.
    fprintf(stderr, "r=%d idx=%u long_enough=%d\n", r, idx, waited >= ms_ticks(10));
    _exit(0);
}

}  // namespace

TEST(DalsysEventTimer, TimeoutEventEndsTheWaitWithMinusTwo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(timeout_child(), ::testing::ExitedWithCode(0), "r=-2 idx=99 long_enough=1");
}

namespace {

/* The race of a time-out against another event: the timer's delivery is
 * held (on the timeout event's mutex) while the wait returns through the
 * other event, then let go. */
struct race {
    DALSYSEventObj t, a;
    DALSYSEventHandle ev[2];
    volatile uint32_t done;
};
// Global because the helper threads reach the events through it.
race rc;

// Forces one order of events: the wait is linked, the timer comes due and its delivery blocks, the
// other event ends the wait, and only then may the delivery go on.
void race_helper(void *)
{
    spin_until([] { return __atomic_load_n(&rc.a.group_signal, __ATOMIC_ACQUIRE) != nullptr; });
    // Must be locked before the clock moves, or the delivery could finish before it can be held
    // back.
    kora_mutex_lock(&rc.t.lock);
    // 20 ms is beyond the 10 ms timeout of the wait, so the timer is certain to be due.
    kora_sim::advance_ticks(ms_ticks(20)); /* the timer is due; its delivery blocks */
    // State 2 is taken as the sign that another thread is blocked on this mutex, here the timer's
    // delivery.
    spin_until([] { return __atomic_load_n(&rc.t.lock.state, __ATOMIC_ACQUIRE) == 2; });
    DALSYS_EventCtrlEx(rc.ev[1], DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    // The bit clears when the wait consumes the event. Unlocking earlier could let the time-out
    // win the race.
    spin_until([] { return (kora_signal_get(&rc.a.u.signal) & DALSYS_EVENT_SIG_TRIGGERED) == 0; });
    kora_mutex_unlock(&rc.t.lock);
}

void clock_helper(void *)
{
    while (!__atomic_load_n(&rc.done, __ATOMIC_ACQUIRE)) {
        kora_sim::advance_ticks(ms_ticks(1));
        std::this_thread::yield();
    }
}

}  // namespace

void stale_child()
{
    kora_sim::set_virtual_clock(true);
    timer_client_user_init();
    rc.ev[0] = make(&rc.t, DALSYS_EVENT_ATTR_TIMEOUT);
    rc.ev[1] = make(&rc.a, 0);
    static thread_slot th;
    start(&th, 100, race_helper, nullptr);
    uint32_t idx = 99;
    DALResult r1 = DALSYS_EventMultipleWait(rc.ev, 2, 10000, &idx);
    join(&th);
    // Read after the helper has let the mutex go. A trigger left behind here would make the next
    // wait return at once.
    int stale = (kora_signal_get(&rc.t.u.signal) & DALSYS_EVENT_SIG_TRIGGERED) != 0;

    /* The next wait runs its full time. */
    start(&th, 100, clock_helper, nullptr);
    uint64_t t0 = kora_timer_get_ticks();
    uint32_t idx2 = 99;
    // Nothing triggers the events this time, so a correct wait lasts 10 ms and returns -2. If it
    // ended early, a leftover of the first timer would have ended it.
    DALResult r2 = DALSYS_EventMultipleWait(rc.ev, 2, 10000, &idx2);
    uint64_t waited = kora_timer_get_ticks() - t0;
    __atomic_store_n(&rc.done, 1u, __ATOMIC_RELEASE);
    join(&th);
    DALSYS_DestroyObject(rc.ev[0]);
    DALSYS_DestroyObject(rc.ev[1]);
    fprintf(stderr, "r1=%d idx=%u stale=%d r2=%d full=%d\n", r1, idx, stale, r2, waited >= ms_ticks(10));
    _exit(0);
}

TEST(DalsysEventTimer, AStoppedTimerNeverEndsTheNextWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first wait returns 0 with index 1, the plain event. The second reports the time-out
    // after its full length, with no stale trigger in between.
    EXPECT_EXIT(stale_child(), ::testing::ExitedWithCode(0), "r1=0 idx=1 stale=0 r2=-2 full=1");
}
