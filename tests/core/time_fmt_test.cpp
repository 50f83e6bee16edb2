/*
 * Diag timestamps: field arithmetic, unit conversions, the calendar against
 * the standard library's civil calendar, and the time reads on the local
 * time-of-day bases.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/timer/time_conv.h"
#include "core/timer/time_svc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/time_genoff.h"

namespace {

constexpr time_type ts(uint64_t units, uint64_t sub) { return units << 16 | sub; }

TEST(TimeConv, AddAndSubCarryBetweenTheFields)
{
    struct Case {
        time_type a, b, sum, diff;
    } cases[] = {
        {ts(5, 30000), ts(2, 30000), ts(8, 10848), ts(3, 0)},
        {ts(5, 100), ts(2, 200), ts(7, 300), ts(2, 49052)},
        {ts(0, 49151), ts(0, 1), ts(1, 0), ts(0, 49150)},
        {ts(1, 0), ts(0, 0), ts(1, 0), ts(1, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timestamp_add(c.a, c.b), c.sum) << std::hex << c.a << " + " << c.b;
        EXPECT_EQ(timestamp_sub(c.a, c.b), c.diff) << std::hex << c.a << " - " << c.b;
    }
}

TEST(TimeConv, UnitConversionsFollowTheFixedRules)
{
    EXPECT_EQ(ms_to_timestamp(5), ts(4, 0));
    EXPECT_EQ(ms_to_timestamp(1), ts(0, 4 * 9831));
    EXPECT_EQ(ms_to_timestamp(1001), ts(800, 4 * 9831));
    EXPECT_EQ(timestamp_to_ms(ts(4, 0)), 5u);
    EXPECT_EQ(timestamp_to_ms(ts(800, 0)), 1000u);
    EXPECT_EQ(us_to_timestamp(1250), ts(1, 0));
    EXPECT_EQ(us_to_timestamp(2500 + 255), ts(2, 10000));
    EXPECT_EQ(timestamp_to_us(ts(2, 10000)), 2500u + 255u);
    EXPECT_EQ(secs_to_timestamp(3), 3ull * 52428800ull);
    EXPECT_EQ(secs_to_timestamp(3), ts(2400, 0));
    EXPECT_EQ(timestamp_to_secs(ts(2400, 0) + ts(799, 0)), 3u);
    /* Whole milliseconds survive a round trip. */
    for (uint64_t ms : {0ull, 1ull, 2ull, 3ull, 4ull, 999ull, 123456789ull})
        EXPECT_EQ(timestamp_to_ms(ms_to_timestamp(ms)), ms) << ms;
    /* 19.2 MHz ticks: 24000 per unit, 2.048 sub-units per tick. */
    EXPECT_EQ(timestamp_add_sclk(ts(1, 0), 24000 * 3 + 1000), ts(4, 2048));
}

TEST(TimeConvDeath, AnSclkCountBeyondTheScalingStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint64_t limit = 28630ull * 4294967296ull + 263854647ull;
    EXPECT_EQ(timestamp_add_sclk(0, limit - 1) >> 16, (limit - 1) / 24000);
    EXPECT_EXIT(timestamp_add_sclk(0, limit), ::testing::ExitedWithCode(3), "");
}

TEST(TimeCalendar, DayZeroIsTheSixthOfJanuary1980)
{
    time_julian_type d{};
    secs_to_julian(0, &d);
    EXPECT_EQ(d.year, 1980);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 6);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 0);
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(d.day_of_week, 6);   /* Sunday, Monday = 0 */
    EXPECT_EQ(julian_to_secs(&d), 0u);
    /* The five days are added in 64 bits: the last second does not wrap
     * back to 1980. */
    secs_to_julian(0xFFFFFFFFu, &d);
    EXPECT_EQ(d.year, 2116);
}

/* The standard civil calendar is the oracle: every date from 1980 to the
 * end of 2099 (where every fourth year is a leap year). */
TEST(TimeCalendar, RoundTripsAgainstTheCivilCalendar)
{
    using namespace std::chrono;
    const sys_seconds origin = sys_days{1980y / January / 6};
    const uint32_t last = (uint32_t)(sys_seconds{sys_days{2099y / December / 31}} - origin).count() + 86399;
    std::vector<uint32_t> samples = {0, 1, 59, 60, 3599, 3600, 86399, 86400, last};
    /* Around every leap day and year end of the range. */
    for (int y = 1980; y <= 2099; y++) {
        const sys_days ends[] = {sys_days{year_month_day_last{year{y}, month_day_last{February}}},
                                 sys_days{year{y} / December / 31}};
        for (sys_days day : ends) {
            int64_t s = (sys_seconds{day} - origin).count();
            for (int64_t off : {-1ll, 0ll, 86399ll, 86400ll})
                if (s + off >= 0 && s + off <= last)
                    samples.push_back((uint32_t)(s + off));
        }
    }
    for (uint64_t s = 0; s <= last; s += 7777777)
        samples.push_back((uint32_t)s);
    for (uint32_t s : samples) {
        sys_seconds t = origin + seconds{s};
        sys_days dp = floor<days>(t);
        year_month_day ymd{dp};
        hh_mm_ss<seconds> hms{t - dp};
        time_julian_type d{};
        secs_to_julian(s, &d);
        ASSERT_EQ(d.year, (int)ymd.year()) << s;
        ASSERT_EQ(d.month, (unsigned)ymd.month()) << s;
        ASSERT_EQ(d.day, (unsigned)ymd.day()) << s;
        ASSERT_EQ(d.hour, hms.hours().count()) << s;
        ASSERT_EQ(d.minute, hms.minutes().count()) << s;
        ASSERT_EQ(d.second, hms.seconds().count()) << s;
        ASSERT_EQ(d.day_of_week, weekday{dp}.iso_encoding() - 1) << s;
        ASSERT_EQ(julian_to_secs(&d), s);
    }
}

TEST(TimeCalendar, AMonthOutsideTheYearAddsNothing)
{
    time_julian_type d = {1981, 13, 1, 0, 0, 0, 0};
    time_julian_type jan = {1981, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(julian_to_secs(&d), julian_to_secs(&jan));
    d.month = 0;
    EXPECT_EQ(julian_to_secs(&d), julian_to_secs(&jan));
}

class TimeReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        /* A whole number of 5 ms (four units): every conversion is exact. */
        uint64_t now = kora_timer_get_ticks();
        kora_sim::advance_ticks(96000 - now % 96000);
        for (uint32_t b = 0; b < TIME_GENOFF_PUBLIC_BASES; b++)
            time_genoff_store(b, 0);
        rootpd_time_genoff_clear();
    }
    void TearDown() override
    {
        for (uint32_t b = 0; b < TIME_GENOFF_PUBLIC_BASES; b++)
            time_genoff_store(b, 0);
        kora_sim::set_virtual_clock(was_virtual_);
    }
    bool was_virtual_ = false;
};

TEST_F(TimeReads, TimeGetReadsBaseOneWhenItHasAnOffsetElseBaseTwo)
{
    const uint64_t now = kora_timer_get_ticks();
    time_genoff_store(2, 7000);
    time_type t;
    time_get(&t);
    EXPECT_EQ(timestamp_to_ms(t), (now + 7000ull * 19200) / 19200);
    time_genoff_store(1, 90000);
    time_get(&t);
    EXPECT_EQ(timestamp_to_ms(t), (now + 90000ull * 19200) / 19200);
    uint64_t ms = 0;
    time_get_ms(&ms);
    EXPECT_EQ(ms, (now + 90000ull * 19200) / 19200);
    EXPECT_EQ(time_get_secs(), (uint32_t)((now / 19200 + 90000) / 1000));
    EXPECT_EQ(time_genoff_get_sum(1), 90000u);
    EXPECT_EQ(time_genoff_get_sum(18), 0u);
    EXPECT_EQ(time_genoff_get_base(17), time_genoff_get_base(17));
    EXPECT_EQ(time_genoff_get_base(18), nullptr);
}

TEST_F(TimeReads, JulianOfTheCurrentTime)
{
    /* Base 1 set so that now is 2026-12-17 12:00:00. */
    using namespace std::chrono;
    int64_t want = (sys_seconds{sys_days{2026y / December / 17}} + hours{12} -
                    sys_seconds{sys_days{1980y / January / 6}}).count();
    uint64_t up_ms = kora_timer_get_ticks() / 19200;
    time_genoff_store(1, (uint64_t)want * 1000 - up_ms);
    time_julian_type d{};
    time_get_julian(&d);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 17);
    EXPECT_EQ(d.hour, 12);
    EXPECT_EQ(d.minute, 0);
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(d.day_of_week, 3);   /* a Thursday */
}

TEST_F(TimeReads, TheCachedReadHoldsForOneMillisecondOfTicks)
{
    time_type a, b, c;
    time_get_cached(&a);
    kora_sim::advance_ticks(1);
    time_get_cached(&b);
    EXPECT_EQ(a, b);
    kora_sim::advance_ticks(19200);
    time_get_cached(&c);
    EXPECT_NE(c, a);
}

TEST_F(TimeReads, SetsGoToTheDriverAndBadUnitsAreRefused)
{
    uint64_t v = 0x123456789ull;
    time_genoff_args_struct_type set = {1, &v, TIME_UNIT_MSEC, TIME_GENOFF_OPR_SET};
    time_genoff_opr(&set);
    auto sets = rootpd_time_genoff_sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].base, 1u);
    EXPECT_EQ(sets[0].unit, (uint32_t)TIME_UNIT_MSEC);
    EXPECT_EQ(sets[0].value, 0x123456789ull);
    /* A get of unit 5 writes nothing; neither does an operation of 0. */
    uint64_t out = 0xAAAA;
    time_genoff_args_struct_type bad = {2, &out, 5, TIME_GENOFF_OPR_GET};
    time_genoff_opr(&bad);
    EXPECT_EQ(out, 0xAAAAu);
    time_genoff_args_struct_type none = {2, &out, TIME_UNIT_MSEC, 0};
    time_genoff_opr(&none);
    EXPECT_EQ(out, 0xAAAAu);
    EXPECT_EQ(rootpd_time_genoff_sets().size(), 1u);
}

TEST_F(TimeReads, TheSclkSourceIsZeroWithoutTheTimeClient)
{
    time_type t = 1;
    time_get_sclk(&t);
    EXPECT_EQ(t, 0u);
}

}  // namespace
