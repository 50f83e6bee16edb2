/*
 * Time base and thread timers.
 *
 * The list tests drive a thread block of their own on the test thread: its
 * hooks read the virtual clock and record every wake-up programming and
 * stop, so the order of handlers and the programmed ticks are checked
 * exactly.  The overrun and double-arm stops run in children that end for
 * real (exit code 3).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// Holds the absolute ticks handed to the wake_at hook, in call order. The last element is
// therefore the wake-up currently programmed, and the periodic test uses it to decide when to run
// the list next.
std::vector<uint64_t> g_wakes;
uint32_t g_stops;
std::vector<std::string> g_ran;
// Runs parallel to g_ran: entry i is the clock reading when the i-th handler started.
std::vector<uint64_t> g_ran_at;

// The hooks are plain function pointers and ignore the block they are given, so what they record
// lives in globals that SetUp must clear for each test.
void wake_at(cmnos_thread_blk *, uint64_t tick) { g_wakes.push_back(tick); }
void stop(cmnos_thread_blk *) { g_stops++; }

// The argument is a character code, so a timer set up with 'a' shows up as "a" and a whole run
// order can be compared as a list of strings.
void note(cmnos_timer *, uint32_t arg)
{
    g_ran.push_back(std::string(1, (char)arg));
    g_ran_at.push_back(kora_timer_get_ticks());
}

/* Takes 300 us of the thread's time. */
void busy300(cmnos_timer *t, uint32_t arg)
{
    // Recorded before the clock moves, so g_ran_at holds the start of the handler and not its end
    // 300 us later.
    note(t, arg);
    kora_sim::advance_ticks(kora_us_to_ticks(300));
}

// Gives each test a new block with an empty list, which runs only when the test calls run_at. The
// timers are locals of the test bodies and the list links them by pointer, so the list must not be
// run once a test body has returned.
class CmnosTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests read t0 once and then expect exact ticks from several arm calls, which works
        // only if the clock stands still between those calls.
        kora_sim::set_virtual_clock(true);
        blk_ = new cmnos_thread_blk{};
        // The same id comes back as the argument of the overrun log record and as the key of the
        // run history, so the tests that expect 3 depend on it.
        blk_->thread_id = 3;
        blk_->timers.head = nullptr;
        blk_->timers.wake_at = wake_at;
        // The list reads the same clock, and below uses the same conversion, as the expected
        // values in the tests, so rounding cannot make the two sides differ.
        blk_->timers.now = kora_timer_get_ticks;
        blk_->timers.stop = stop;
        blk_->timers.us_to_ticks = kora_us_to_ticks;
        g_wakes.clear();
        g_stops = 0;
        g_ran.clear();
        g_ran_at.clear();
    }
    void TearDown() override { delete blk_; }
    /* Moves the clock to tick and runs the list as the loop would. */
    void run_at(uint64_t tick)
    {
        // The signed difference handles a tick that has already passed: with the clock at 1000 and
        // tick 900 it is -100, so the clock stays put and the list runs at once. An unsigned
        // comparison would instead advance the clock by nearly 2^64 ticks.
        uint64_t now = kora_timer_get_ticks();
        if ((int64_t)(tick - now) > 0)
            kora_sim::advance_ticks(tick - now);
        cmnos_timer_run(blk_);
    }
    cmnos_thread_blk *blk_ = nullptr;
};

// A timer is inserted in front of those with an equal expiry, so arming a, b, c for the same tick
// gives the list c, b, a, late. Code that arms several timers for one moment cannot rely on first
// armed, first run.
TEST_F(CmnosTimer, EqualExpiriesRunInReverseArmingOrder)
{
    cmnos_timer a, b, c, late;
    cmnos_timer_setfn(&a, note, 'a');
    cmnos_timer_setfn(&b, note, 'b');
    cmnos_timer_setfn(&c, note, 'c');
    cmnos_timer_setfn(&late, note, 'z');
    uint64_t t0 = kora_timer_get_ticks();
    cmnos_timer_arm_on(blk_, &late, 2000, 0);
    cmnos_timer_arm_on(blk_, &a, 1000, 0);
    cmnos_timer_arm_on(blk_, &b, 1000, 0);
    cmnos_timer_arm_on(blk_, &c, 1000, 0);
    /* late, then each equal expiry becomes the new head and is programmed. */
    uint64_t e1 = t0 + kora_us_to_ticks(1000);
    EXPECT_EQ(g_wakes, (std::vector<uint64_t>{t0 + kora_us_to_ticks(2000), e1, e1, e1}));
    run_at(e1);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"c", "b", "a"}));
    // A one-shot that has run carries the not-listed marker in next. That marker differs from
    // nullptr, which is the next of the last timer still on the list.
    EXPECT_EQ(a.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(blk_->timers.head, &late);
    // After the due handlers have run, the wake-up is programmed again for the timer that is now
    // the head.
    EXPECT_EQ(g_wakes.back(), t0 + kora_us_to_ticks(2000));
    EXPECT_EQ(blk_->timers.handlers_run, 3u);
}

TEST_F(CmnosTimer, InsertionKeepsAscendingExpiries)
{
    cmnos_timer t[5];
    // Sorted by expiry the indices are 1 (100), 4 (200), 2 (300), 3 (400) and 0 (500), which gives
    // the expected run order below.
    const uint32_t us[5] = {500, 100, 300, 400, 200};
    for (int i = 0; i < 5; i++) {
        cmnos_timer_setfn(&t[i], note, '0' + i);
        cmnos_timer_arm_on(blk_, &t[i], us[i], 0);
    }
    // One pass at the latest expiry must run all five timers, not just the head.
    run_at(kora_timer_get_ticks() + kora_us_to_ticks(500));
    EXPECT_EQ(g_ran, (std::vector<std::string>{"1", "4", "2", "3", "0"}));
    EXPECT_EQ(blk_->timers.head, nullptr);
}

// The next expiry is counted from the previous expiry, not from the end of the handler. The first
// run starts at t0 + 1000 us and ends at 1300 us, yet the second is due at 2000 us and not at 2300
// us.
TEST_F(CmnosTimer, Periodic1000UsDoesNotDriftWhenItsHandlerTakes300Us)
{
    cmnos_timer p;
    cmnos_timer_setfn(&p, busy300, 'p');
    uint64_t t0 = kora_timer_get_ticks();
    cmnos_timer_arm_on(blk_, &p, 1000, 1);
    for (int i = 0; i < 20; i++) {
        // Taking back() of an empty vector is undefined, so the test stops here if arming
        // programmed no wake-up.
        ASSERT_FALSE(g_wakes.empty());
        run_at(g_wakes.back());
    }
    ASSERT_EQ(g_ran_at.size(), 20u);
    for (size_t i = 0; i < g_ran_at.size(); i++)
        EXPECT_EQ(g_ran_at[i], t0 + (i + 1) * kora_us_to_ticks(1000)) << "expiry " << i;
    // The period is kept in ticks, although the arm call takes microseconds.
    EXPECT_EQ(p.period, kora_us_to_ticks(1000));
    cmnos_timer_disarm_on(blk_, &p);
}

TEST_F(CmnosTimer, DisarmingTheHeadReprogramsAndTheLastRunsStop)
{
    cmnos_timer a, b, c;
    cmnos_timer_setfn(&a, note, 'a');
    cmnos_timer_setfn(&b, note, 'b');
    cmnos_timer_setfn(&c, note, 'c');
    uint64_t t0 = kora_timer_get_ticks();
    cmnos_timer_arm_on(blk_, &a, 100, 0);
    cmnos_timer_arm_on(blk_, &b, 200, 0);
    cmnos_timer_arm_on(blk_, &c, 300, 0);
    // Only a, the first one armed, became the head. Timers b and c went in behind it, and an
    // insertion that leaves the head alone programs nothing.
    EXPECT_EQ(g_wakes.size(), 1u);
    /* A middle one: no new programming. */
    EXPECT_EQ(cmnos_timer_disarm_on(blk_, &b), 0u);
    EXPECT_EQ(g_wakes.size(), 1u);
    EXPECT_EQ(b.next, CMNOS_TIMER_NOT_LISTED);
    // Disarming resets both signs of a listed timer: next, and the marker that
    // cmnos_timer_is_armed looks at.
    EXPECT_EQ(b.marker, 0xFFFFu);
    cmnos_timer_disarm_on(blk_, &a);
    ASSERT_EQ(g_wakes.size(), 2u);
    // With b already gone, removing a makes c the head, so the new wake-up is for 300 us and not
    // 200 us.
    EXPECT_EQ(g_wakes.back(), t0 + kora_us_to_ticks(300));
    EXPECT_EQ(g_stops, 0u);
    cmnos_timer_disarm_on(blk_, &c);
    // The stop hook runs only when the list becomes empty; while a timer remained, the wake-up was
    // moved instead.
    EXPECT_EQ(g_stops, 1u);
    EXPECT_EQ(blk_->timers.head, nullptr);
    /* Disarming an unlisted timer changes no list. */
    cmnos_timer_disarm_on(blk_, &c);
    EXPECT_EQ(g_stops, 1u);
    // The clock goes past all three expiries to show that no disarmed timer is still reachable
    // from the list.
    run_at(t0 + kora_us_to_ticks(1000));
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(CmnosTimer, DisarmedPeriodicTimerStopsRepeating)
{
    cmnos_timer p;
    cmnos_timer_setfn(&p, note, 'p');
    cmnos_timer_arm_on(blk_, &p, 100, 1);
    cmnos_timer_disarm_on(blk_, &p);
    // Disarming clears the period, whereas arming as a one-shot leaves the field as it is.
    EXPECT_EQ(p.period, 0u);
    run_at(kora_timer_get_ticks() + kora_us_to_ticks(1000));
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(CmnosTimer, ArmFlagsOfAListedTimer)
{
    cmnos_timer t;
    cmnos_timer_setfn(&t, note, 'i');
    // Flags have to be assigned after cmnos_timer_setfn, which writes the field itself and leaves
    // it at 1.
    t.flags = CMNOS_TIMER_F_ARM_IGNORE;
    uint64_t t0 = kora_timer_get_ticks();
    cmnos_timer_arm_on(blk_, &t, 100, 0);
    // With the ignore flag the second call changes nothing at all: the expiry stays at 100 us, and
    // the repeat request does not reach the period field.
    cmnos_timer_arm_on(blk_, &t, 900, 1);
    EXPECT_EQ(t.expiry, t0 + kora_us_to_ticks(100));
    EXPECT_EQ(t.period, 0u);
    EXPECT_EQ(t.next, nullptr);

    cmnos_timer r;
    cmnos_timer_setfn(&r, note, 'r');
    r.flags = CMNOS_TIMER_F_ARM_REARM;
    cmnos_timer_arm_on(blk_, &r, 50, 0);
    EXPECT_EQ(blk_->timers.head, &r);
    // With the re-arm flag the timer is taken out and inserted again by its new expiry. Timer r
    // was the head at 50 us and at 700 us must end up behind t, which is due at 100 us.
    cmnos_timer_arm_on(blk_, &r, 700, 0);
    EXPECT_EQ(r.expiry, t0 + kora_us_to_ticks(700));
    EXPECT_EQ(blk_->timers.head, &t);
    EXPECT_EQ(t.next, &r);
    EXPECT_EQ(r.next, nullptr);
    run_at(t0 + kora_us_to_ticks(700));
    EXPECT_EQ(g_ran, (std::vector<std::string>{"i", "r"}));
}

TEST_F(CmnosTimer, OneShotReArmKeepsThePeriodField)
{
    cmnos_timer t;
    cmnos_timer_setfn(&t, note, 'x');
    cmnos_timer_arm_on(blk_, &t, 100, 1);
    cmnos_timer_disarm_on(blk_, &t);
    // The disarm above has zeroed the period, so a recognisable value is put in by hand to show
    // that the one-shot arm does not write the field.
    t.period = 77;
    cmnos_timer_arm_on(blk_, &t, 100, 0);
    EXPECT_EQ(t.period, 77u);
    cmnos_timer_disarm_on(blk_, &t);
}

TEST(CmnosTimerInit, InitialisersAndIsArmed)
{
    cmnos_timer t;
    t.marker = 0;
    cmnos_timer_setfn(&t, note, 9);
    EXPECT_EQ(t.flags, 1u);
    EXPECT_EQ(t.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(t.arg, 9u);
    // The check looks at the marker and not at the list: this timer was never armed, but
    // cmnos_timer_setfn does not give it the 0xFFFF that means unarmed. cmnos_timer_init does, as
    // the next timer shows.
    EXPECT_TRUE(cmnos_timer_is_armed(&t));
    cmnos_timer u;
    u.marker = 0;
    cmnos_timer_init(&u);
    EXPECT_FALSE(cmnos_timer_is_armed(&u));
    u.marker = 5;
    EXPECT_TRUE(cmnos_timer_is_armed(&u));
    u.marker = 0xFFFF;
    EXPECT_FALSE(cmnos_timer_is_armed(&u));
    cmnos_timer p;
    plat_timer_init(&p, note, 1);
    // plat_timer_init leaves the flags at 0, where cmnos_timer_setfn leaves 1.
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.handler, note);
}

/* ---- stops ------------------------------------------------------------------- */

/* Clearly over the limit: the millisecond clock rounds each reading down,
 * so a run of exactly 5001 ms reads as 5000 or 5001 depending on where the
 * clock stands when it starts. */
void overrun(cmnos_timer *, uint32_t)
{
    kora_sim::advance_ticks(kora_us_to_ticks(5002ULL * 1000));
}

// Advances 5000000 - 1000 = 4999000 us, or 4999 ms, which is 2 ms short of the fatal 5001 ms.
void short_run(cmnos_timer *, uint32_t)
{
    kora_sim::advance_ticks(kora_us_to_ticks(5000ULL * 1000 - 1000));
}

TEST_F(CmnosTimer, HandlerOverrunningIsFatalAfterTheLog)
{
    // Taken before the child starts, because the parent uses this name to read the child's record
    // after it has ended.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cmnos_timer t;
            cmnos_timer_setfn(&t, overrun, 0);
            cmnos_timer_arm_on(blk_, &t, 10, 0);
            run_at(kora_timer_get_ticks() + kora_us_to_ticks(10));
        },
        ExitedWithCode(EXIT_CODE_FATAL), "line=723 .*file=<cmnos_timer>");
    expect_fatal_record(read_record(rec));
}

// The exit hook prints the newest log record at the moment of the stop, so the test passes only if
// the thread id was logged before the fatal error and nothing was logged after it.
TEST_F(CmnosTimer, OverrunLogsThreadIdBeforeStopping)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::set_exit_hook([](const uint8_t *, size_t) {
                // Records are numbered from 0, so the newest is the written count minus one. The
                // check for zero keeps n - 1 from wrapping when nothing has been logged.
                wlan_log_mem_rec r{};
                uint32_t n = wlan_log_mem_written();
                if (n && wlan_log_mem_read(n - 1, &r))
                    fprintf(stderr, "log code=0x%x n=%u arg0=%u fmt=<%s>\n", r.code, r.nargs, r.args[0],
                            wlan_log_desc_at(r.desc_index)->fmt);
            });
            cmnos_timer t;
            cmnos_timer_setfn(&t, overrun, 0);
            cmnos_timer_arm_on(blk_, &t, 10, 0);
            run_at(kora_timer_get_ticks() + kora_us_to_ticks(10));
        },
        ExitedWithCode(EXIT_CODE_FATAL), "log .* n=1 arg0=3 fmt=<cmnos timer thread_id %d>");
    read_record(rec);
}

TEST_F(CmnosTimer, RunJustUnder5001MsIsNotFatal)
{
    cmnos_timer t;
    cmnos_timer_setfn(&t, short_run, 0);
    cmnos_timer_arm_on(blk_, &t, 10, 0);
    run_at(kora_timer_get_ticks() + kora_us_to_ticks(10));
    EXPECT_EQ(blk_->timers.handlers_run, 1u);
    // The history is looked up by thread id, and the first run goes into entry 0, after which idx
    // reads 1.
    EXPECT_EQ(cmnos_timer_hist_get(3)->ent[0].timer, &t);
    /* 4999 ms moved by the handler, read from millisecond stamps taken at
     * either end (each rounded down, and a loaded machine adds real time
     * between them): below the 5001 ms that is fatal. */
    EXPECT_GE(cmnos_timer_hist_get(3)->ent[0].dur_ms, 4998u);
    EXPECT_LE(cmnos_timer_hist_get(3)->ent[0].dur_ms, 5000u);
    EXPECT_EQ(cmnos_timer_hist_get(3)->idx, 1u);
}

// The flags value left by cmnos_timer_setfn selects neither ignoring nor re-arming, so the second
// arm of a listed timer is fatal. The output pattern is empty, which leaves the exit code and the
// record as the evidence.
TEST_F(CmnosTimer, ArmingAListedTimerWithoutFlagsStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            cmnos_timer t;
            cmnos_timer_setfn(&t, note, 0);
            cmnos_timer_arm_on(blk_, &t, 10, 0);
            cmnos_timer_arm_on(blk_, &t, 20, 0);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "");
    expect_fatal_record(read_record(rec));
}

/* ---- time base --------------------------------------------------------------- */

struct conv_row {
    uint64_t rate;
    uint64_t ticks;
    // The factor is microseconds per tick scaled by 2^31, since 500000 * 2^32 equals 1000000 *
    // 2^31. That is why the low half of the product is shifted right by 31, and why the high tick
    // word counts as 2 * F.
    uint64_t f_us;
    uint64_t us;
};

TEST(CmnosTime, ConversionTable)
{
    /* F = floor(500000 * 2^32 / rate); us = (2 * (t >> 32)) * F + ((t & 0xFFFFFFFF) * F) >> 31. */
    const conv_row rows[] = {
        {19200000, 0, 111848106ULL, 0},
        {19200000, 19200000, 111848106ULL, 999999},         /* F is floored */
        {19200000, 19200, 111848106ULL, 999},
        {19200000, 0x100000000ULL, 111848106ULL, 223696212ULL},
        {1000000, 12345, 2147483648ULL, 12345},          /* exact rate */
        {32768, 32768, 65536000000ULL, 1000000},
        {0, 12345, 0, 0},
    };
    // At 19.2 MHz the exact factor is 111848106.67. Flooring it makes one second of ticks come out
    // as 999999.99, hence 999999. At 1 MHz the factor is exactly 2^31 and ticks equal
    // microseconds. A rate of 0 gives factor 0, so each conversion with it yields 0 and there is
    // no division by zero.
    for (const conv_row &r : rows) {
        uint64_t f = cmnos_time_factor_for_rate(CMNOS_TIME_UNIT_US, r.rate);
        EXPECT_EQ(f, r.f_us) << "rate " << r.rate;
        EXPECT_EQ(cmnos_time_convert(r.ticks, f), r.us) << "rate " << r.rate << " ticks " << r.ticks;
    }
    // For milliseconds the factor is a thousand times smaller: 500 * 2^32 / 19200000 = 111848.1,
    // floored.
    EXPECT_EQ(cmnos_time_factor_for_rate(CMNOS_TIME_UNIT_MS, 19200000), 111848ULL);
    EXPECT_EQ(cmnos_time_factor_get(CMNOS_TIME_UNIT_US), 111848106ULL);
    EXPECT_EQ(cmnos_time_factor_get(CMNOS_TIME_UNIT_MS), 111848ULL);
}

}  // namespace
