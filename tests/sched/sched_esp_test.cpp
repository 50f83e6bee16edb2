/*
 * ESP air-time fractions: the wrapping counter difference, the shares of
 * the report, the weighted value of a busy channel, the period messages
 * and one report of the pdev's sums reaching the pdev's ESP update.
 */
#include <gtest/gtest.h>

#include "sched/sched_esp.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_pdev_ac_stats.h"

namespace {

TEST(Esp, CounterDifferenceAcrossAWrap)
{
    struct row {
        uint32_t old_v, new_v, delta;
    };
    for (const row &r : {row{10, 30, 20},
                         row{30, 30, 0},
                         row{0xFFFFFFF0u, 0x10u, 0x1Fu},
                         row{0xFFFFFFFFu, 0, 0},
                         row{1, 0, 0xFFFFFFFEu}})
        EXPECT_EQ(esp_counter_delta(r.old_v, r.new_v), r.delta) << r.old_v << " " << r.new_v;
}

TEST(Esp, SharesOfTheChannel)
{
    struct row {
        uint64_t cycles, busy, tx;
        uint16_t free_pct, others;
    };
    const row rows[] = {
        {1000, 850, 300, 15, 55},
        {1000, 0, 300, 100, 0},
        {1000, 850, 0, 15, 0},
        /* nothing counted: every share 0 */
        {0, 850, 300, 0, 0},
        /* counters that disagree: busy above the cycles, transmit above busy */
        {1000, 5000, 300, 0, 70},
        {1000, 100, 900, 90, 0},
    };
    for (const row &r : rows) {
        uint16_t f = 0xEEEE, o = 0xEEEE;
        esp_channel_pct(r.cycles, r.busy, r.tx, &f, &o);
        EXPECT_EQ(f, r.free_pct) << r.cycles << " " << r.busy << " " << r.tx;
        EXPECT_EQ(o, r.others) << r.cycles << " " << r.busy << " " << r.tx;
    }
    EXPECT_EQ(esp_pct_of_samples(25, 10), 250u);
    EXPECT_EQ(esp_pct_of_samples(25, 0), 0u);
    EXPECT_EQ(esp_pct_of_samples(0, 10), 0u);
    /* 40000 us over 1000000 with a = 100 */
    EXPECT_EQ(esp_air_time_share(40000, 100, 2000000, 1000000), 2u);
    EXPECT_EQ(esp_air_time_share(0, 100, 2000000, 1000000), 0u);
    EXPECT_EQ(esp_air_time_share(40000, 100, 1000000, 1000000), 0u) << "no elapsed time";
    EXPECT_EQ(esp_air_time_share(40000, 0, 1000000, 1000000 + 0xFFFFFFFFull - 1000000), 4u)
        << "a last report past now counts the 32-bit wrap";
}

TEST(Esp, ValueOfOneAc)
{
    struct row {
        uint32_t free_pct, others, share, a, value;
    };
    const row rows[] = {
        {15, 55, 2, 100, 33}, /* 1.8 + 15 + 0.9 x 18 */
        {15, 55, 2, 250, 2},  /* many TIDs: the share alone */
        {20, 55, 2, 100, 20}, /* free enough: the free share */
        {100, 0, 0, 0, 100},
        {19, 300, 200, 0, 100}, /* never above 100 */
    };
    for (const row &r : rows)
        EXPECT_EQ(esp_ac_value(r.free_pct, r.others, r.share, r.a), r.value) << r.free_pct << " " << r.share;
}

/* The rig's pdev; the ESP timers are armed on the scheduler thread's
 * timer list, as the scheduler thread arms them. */
bool listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

class EspPdev : public sched_trigger_test::TxSchedTest {
protected:
    timer_thread_support::timer_thread sched{sched_trigger_test::kSched};
    void SetUp() override
    {
        TxSchedTest::SetUp();
        kora_sim::set_virtual_clock(true);
    }
};

TEST_F(EspPdev, PeriodMessagesArmBothTimersOnlyWithBothPeriods)
{
    esp_ctxt *e = esp_ctxt_get(pdev);
    ASSERT_NE(e, nullptr);
    sched.run([&] {
        esp_timers_init(e);
        EXPECT_EQ(e->sample_period_ms, ESP_SAMPLE_PERIOD_DFLT_MS);
        EXPECT_EQ(e->report_period_ms, 0u);
        EXPECT_FALSE(listed(&e->report_timer)) << "nothing runs before a report period";
        const uint64_t p = (uintptr_t)pdev;
        struct row {
            uint32_t report, flags;
            uint32_t sample;
            uint16_t want_report;
            uint32_t include;
            bool armed;
        };
        const row rows[] = {
            {2000, 1, 50, 2000, 1, true},
            {0, 1, 50, 1000, 0, true},
            {0, 0, 50, 0, 0, false},
            {2000, 0, 0, 2000, 0, false},
            {3000, 3, 100, 3000, 1, true},
        };
        for (const row &r : rows) {
            SCOPED_TRACE(r.report);
            esp_sample_period_msg(nullptr, p, r.sample, 0);
            esp_report_period_msg(nullptr, p, r.report, r.flags);
            EXPECT_EQ(e->report_period_ms, r.want_report);
            EXPECT_EQ(e->include, r.include);
            EXPECT_EQ(listed(&e->report_timer), r.armed);
            EXPECT_EQ(listed(&e->sample_timer), r.armed);
        }
        esp_report_period_msg(nullptr, p, 0, 0);
        EXPECT_FALSE(listed(&e->sample_timer));
        /* A pdev without a context is ignored. */
        esp_report_period_msg(nullptr, 0, 1000, 1);
        EXPECT_EQ(esp_setting_set(pdev, 74, 0x12345), 0u);
        EXPECT_EQ(e->setting[1], 0x2345u);
        EXPECT_EQ(esp_setting_set(pdev, 76, 1), 3u);
    });
}

/* A report period that comes before the scheduler's first round (no
 * handlers set yet) still runs the sampling and the reports; the first
 * round's set-up later keeps the armed timers running. */
TEST_F(EspPdev, APeriodBeforeTheFirstRoundStillReports)
{
    esp_ctxt *e = esp_ctxt_get(pdev);
    ASSERT_NE(e, nullptr);
    const wal_pdev_esp_info *info = wal_pdev_esp_info_get(pdev->mac_id);
    ASSERT_NE(info, nullptr);
    sched.run([&] {
        cmnos_timer_init(&e->report_timer);
        cmnos_timer_init(&e->sample_timer);
        const uint32_t before = info->reports;
        esp_report_period_msg(nullptr, (uintptr_t)pdev, 1000, 0);
        ASSERT_TRUE(listed(&e->report_timer));
        sched.advance(1000u * 1000u);
        EXPECT_EQ(info->reports, before + 1) << "the report ran";
        EXPECT_TRUE(listed(&e->sample_timer)) << "and armed the next interval";
        esp_timers_init(e);
        EXPECT_TRUE(listed(&e->report_timer));
        sched.advance(1000u * 1000u);
        EXPECT_EQ(info->reports, before + 2);
        esp_report_period_msg(nullptr, (uintptr_t)pdev, 0, 0);
        EXPECT_FALSE(listed(&e->report_timer));
        EXPECT_FALSE(listed(&e->sample_timer));
    });
}

TEST_F(EspPdev, AReportHandsThePackedFractionsToThePdev)
{
    esp_ctxt *e = esp_ctxt_get(pdev);
    ASSERT_NE(e, nullptr);
    const wal_pdev_esp_info *info = wal_pdev_esp_info_get(pdev->mac_id);
    ASSERT_NE(info, nullptr);
    sched.run([&] {
        esp_timers_init(e);
        const uint32_t before = info->reports;
        e->sum_cycles = 1000;
        e->sum_busy = 850;
        e->sum_tx = 300;
        e->samples = 10;
        e->ac[2].tid_count_sum = 10; /* a = 100 for video */
        e->ac[2].air_time_us = 40000;
        e->ac[0].tid_count_sum = 30; /* a = 300 for best effort: the share alone */
        e->ac[0].air_time_us = 0;
        e->include = 1;
        e->last_report_us = cmnos_time_us();
        kora_sim::advance_ticks(kora_us_to_ticks(1000000));
        esp_report_timer(&e->report_timer, (uint32_t)(uintptr_t)e);
        EXPECT_EQ(info->reports, before + 1);
        EXPECT_EQ(info->include, 1u);
        EXPECT_EQ((info->packed >> 16) & 0xFFu, 33u) << "video";
        EXPECT_EQ(info->packed & 0xFFu, 0u) << "best effort";
        EXPECT_EQ((info->packed >> 8) & 0xFFu, 31u) << "background: 15 + 0.9 x 18";
        EXPECT_EQ(e->sum_cycles + e->samples + e->ac[2].air_time_us, 0u) << "a new interval";
        /* A free channel: every AC the free share. */
        e->sum_cycles = 1000;
        e->sum_busy = 300;
        esp_report_timer(&e->report_timer, (uint32_t)(uintptr_t)e);
        EXPECT_EQ(info->packed, 0x46464646u);
        /* No cycles since the last report: every share 0. */
        esp_report_timer(&e->report_timer, (uint32_t)(uintptr_t)e);
        EXPECT_EQ(info->packed, 0u);
        (void)cmnos_timer_disarm(&e->report_timer);
        (void)cmnos_timer_disarm(&e->sample_timer);
    });
}

}  // namespace
