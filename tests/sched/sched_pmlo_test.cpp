/*
 * The per-AC air-time estimate's arithmetic: OBSS samples and their
 * window, the non-Wi-Fi share, the calibration reset on a large OBSS
 * change, payload ratios, the latency-based share and the ordering.
 */
#include <gtest/gtest.h>

#include "sched/sched_pmlo.h"

namespace {

// Own receive time is taken out of the preamble receive time before dividing: (600 - 100) x 100 /
// 1000 = 50. An own count above the preamble count gives 0 instead of a wrapped difference, zero
// cycles give 0 instead of a division by zero, and 5000 over 1000 is held at 100.
TEST(Pmlo, SharesOfOneSample)
{
    struct row {
        uint32_t pre, my, cycles, obss;
    };
    for (const row &r : {row{600, 100, 1000, 50}, row{100, 600, 1000, 0}, row{600, 100, 0, 0}, row{5000, 0, 1000, 100}})
        EXPECT_EQ(pmlo_obss_sample(r.pre, r.my, r.cycles), r.obss) << r.pre << " " << r.my << " " << r.cycles;
    struct nrow {
        uint64_t busy, pre, tx, cycles;
        uint32_t share;
    };
    // Non-Wi-Fi time is the busy time left after preamble receive and transmit: 900 - 300 - 200 =
    // 400 of 1000 cycles, so 40. Busy at or below the other two gives 0, which the 400 and 500
    // rows check on either side of equality.
    for (const nrow &r : {nrow{900, 300, 200, 1000, 40},
                          nrow{400, 300, 200, 1000, 0},
                          nrow{500, 300, 200, 1000, 0},
                          nrow{900, 300, 200, 0, 0},
                          nrow{9000, 0, 0, 1000, 100}})
        EXPECT_EQ(pmlo_non_wifi_share(r.busy, r.pre, r.tx, r.cycles), r.share) << r.busy;
}

TEST(Pmlo, ObssWindowAveragesWhileFillingAndOnceFull)
{
    pmlo_obss_window w{};
    const uint32_t avgs[] = {10, 15, 20};
    const uint32_t samples[] = {10, 20, 30};
    // While the window fills, the divisor is the number of samples held, not the window size: 10 /
    // 1, 30 / 2, 60 / 3.
    for (uint32_t i = 0; i < 3; i++) {
        pmlo_obss_push(&w, samples[i]);
        EXPECT_EQ(w.avg, avgs[i]);
        EXPECT_EQ(w.count, i + 1);
    }
    // Twelve more samples fill the 15 slots. With the earlier 30 that makes thirteen of them, so
    // the sum is 420 and the average 28.
    for (uint32_t i = 3; i < PMLO_OBSS_WINDOW; i++)
        pmlo_obss_push(&w, 30);
    EXPECT_EQ(w.sum, 10u + 20 + 30 * 13);
    EXPECT_EQ(w.avg, w.sum / 15);
    /* Full: the oldest sample (10) leaves. */
    pmlo_obss_push(&w, 40);
    EXPECT_EQ(w.sum, 20u + 30 * 13 + 40);
    EXPECT_EQ(w.avg, w.sum / 15);
    EXPECT_EQ(w.count, PMLO_OBSS_WINDOW);
    // The sixteenth push wrapped round to slot 0 and replaced the 10 there, which moves the sum
    // from 420 to 450 and leaves slot 1 as the next to go.
    EXPECT_EQ(w.pos, 1u);
    /* A sample above 100 is taken as 100; a bad position stays inside. */
    w.pos = 200;
    pmlo_obss_push(&w, 1000);
    EXPECT_EQ(w.sample[0], 100u);
}

TEST(Pmlo, LargeObssChangeResetsTheCalibration)
{
    struct row {
        uint16_t prev, cur;
        bool reset;
    };
    // From 20, a move of 7 in either direction resets and a move of 6 does not. A previous average
    // of 0 gives no reset, however large the new one.
    for (const row &r :
         {row{20, 27, true}, row{20, 26, false}, row{20, 13, true}, row{20, 14, false}, row{0, 90, false}}) {
        pmlo_obss_window w{};
        w.prev_avg = r.prev;
        w.avg = r.cur;
        EXPECT_EQ(pmlo_obss_changed(&w), r.reset) << r.prev << " -> " << r.cur;
        // The current average becomes the reference whether or not a reset was due, so the next
        // call compares with the latest value.
        EXPECT_EQ(w.prev_avg, r.cur);
    }
}

TEST(Pmlo, PayloadRatioAndEffectiveShare)
{
    struct row {
        uint32_t share, overhead, ratio, effective, free_after;
    };
    // The ratio is the part of the share left after overhead: (40 - 10) x 100 / 40 = 75. The
    // effective share is then 40 x 75 / 100 = 30, and the 10 given up moves the free share from 50
    // to 60. In the last row 90 is given up, and 50 + 90 is held at 100.
    const row rows[] = {
        {40, 10, 75, 30, 60},
        {40, 2, 95, 40, 50}, /* above 90: unchanged */
        {0, 10, 0, 0, 50},
        {10, 20, 0, 10, 50}, /* overhead above the share */
        {100, 10, 90, 90, 60},
        {100, 90, 10, 10, 100},
    };
    for (const row &r : rows) {
        const uint32_t ratio = pmlo_payload_ratio(r.share, r.overhead);
        EXPECT_EQ(ratio, r.ratio) << r.share << " " << r.overhead;
        uint32_t f = 50;
        EXPECT_EQ(pmlo_effective_share(ratio, r.share, &f), r.effective) << r.share;
        EXPECT_EQ(f, r.free_after) << r.share;
    }
}

TEST(Pmlo, LatencyBasedShare)
{
    struct row {
        uint32_t us, share;
    };
    // The share falls by 36 over the first 1000 us, so 500 us gives 100 - 18 = 82, and it falls
    // more slowly after that. From 10000 us the rows expect 0, including the largest 32-bit
    // latency, which must not overflow into a share.
    for (const row &r :
         {row{500, 82}, row{1000, 64}, row{2000, 40}, row{5000, 26}, row{10000, 0}, row{0, 100}, row{0xFFFFFFFFu, 0}})
        EXPECT_EQ(pmlo_latency_share(r.us), r.share) << r.us;
}

TEST(Pmlo, OrderingKeepsLowerPrioritiesBelowHigherOnes)
{
    struct row {
        uint8_t in[4];
        uint32_t margin[4];
        uint8_t out[4];
    };
    // Index order is not priority order: 1 is lowest, then 0, 2 and 3. In the first row AC 2 has
    // 40, so AC 0 drops from 50 to 40 and AC 1 from 60 to 40. In the second row AC 2 has the
    // larger margin and rises to AC 0's 50, and AC 1 drops to 50.
    const row rows[] = {
        {{50, 60, 40, 70}, {10, 10, 10, 10}, {40, 40, 40, 70}},
        /* a higher AC with the larger margin is raised instead */
        {{50, 60, 40, 70}, {10, 10, 20, 10}, {50, 50, 50, 70}},
        {{10, 5, 20, 30}, {10, 10, 10, 10}, {10, 5, 20, 30}},
        {{200, 200, 200, 200}, {10, 10, 10, 10}, {100, 100, 100, 100}},
    };
    for (const row &r : rows) {
        uint8_t e[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
        pmlo_order(e, r.margin);
        for (uint32_t ac = 0; ac < 4; ac++)
            EXPECT_EQ(e[ac], r.out[ac]) << "ac " << ac << " of " << +r.in[0];
    }
}

}  // namespace

/* ---- on the scheduler rig's pdev ------------------------------------------------------- */

#include "kora/kora_sim.h"
#include "tests/support/sched_trigger_fixture.h"

namespace {

// Assembles the word byte by byte, least significant first, so the checks depend on neither the
// host's byte order nor the buffer's alignment.
uint32_t pmlo_rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Runs the estimate on a real pdev context with a virtual clock. The base set-up has to come
// first, because the context is looked up from its pdev.
class PmloPdev : public sched_trigger_test::TxSchedTest {
protected:
    timer_thread_support::timer_thread sched{sched_trigger_test::kSched};
    pmlo_ctxt *p = nullptr;
    void SetUp() override
    {
        TxSchedTest::SetUp();
        kora_sim::set_virtual_clock(true);
        p = pmlo_ctxt_get(pdev);
        ASSERT_NE(p, nullptr);
    }
    // Overwrites the interval's accumulated counters directly, so a test picks exact shares
    // without running the sampling. Building an estimate clears the cycle sum, so call this again
    // before each one.
    void sums(uint64_t cycles, uint64_t busy, uint64_t pre, uint64_t my, uint64_t tx)
    {
        p->sum_cycles = cycles;
        p->sum_busy = busy;
        p->sum_pre_rx = pre;
        p->sum_my_rx = my;
        p->sum_tx = tx;
    }
};

TEST_F(PmloPdev, PeriodMessageArmsThePeriodicEstimateOrOnlyDisarmsIt)
{
    EXPECT_EQ(p->period_ms, PMLO_PERIOD_DFLT_MS);
    sched.run([&] {
        pmlo_stats_timer_update_hdlr(nullptr, (uintptr_t)pdev, 250, 0);
        EXPECT_NE(p->est_timer.next, CMNOS_TIMER_NOT_LISTED);
        // A nonzero period is what makes the timer repeat, so the interval is checked as well as
        // the listing.
        EXPECT_EQ(p->est_timer.period, kora_us_to_ticks(250000)) << "periodic, 250000 us";
        EXPECT_EQ(p->est_armed, 1u);
        pmlo_stats_timer_update_hdlr(nullptr, (uintptr_t)pdev, 0, 0);
        EXPECT_EQ(p->est_timer.next, CMNOS_TIMER_NOT_LISTED);
        EXPECT_EQ(p->period_ms, 0u);
        /* A pdev without a context changes nothing. */
        pmlo_stats_timer_update_hdlr(nullptr, 0, 250, 0);
        EXPECT_EQ(p->est_timer.next, CMNOS_TIMER_NOT_LISTED);
    });
}

// With no cycles accumulated there is nothing to divide by, so the free share at byte 37 is also
// 0, not 100.
TEST_F(PmloPdev, TheFirstEstimateAfterAStartGivesEveryShareZero)
{
    uint8_t m[PMLO_ESTIMATE_BYTES];
    p->period_ms = 1000;
    pmlo_estimate_build(p, m);
    EXPECT_EQ(pmlo_rd32(m + 4), pdev->mac_id);
    EXPECT_EQ(pmlo_rd32(m + 16), 0u) << "no estimate";
    EXPECT_EQ(m[36] | m[37] | m[38] | m[39], 0);
    EXPECT_EQ(pmlo_rd32(m + 8), 0u);
}

TEST_F(PmloPdev, LightTrafficGivesTheFreeShareToEveryAc)
{
    uint8_t m[PMLO_ESTIMATE_BYTES];
    p->period_ms = 1000;
    // Busy is 300 of 1000 cycles, so the free share is 70, or 0x46 in each byte of the packed
    // word. Preamble and own receive are equal, which leaves no OBSS part.
    sums(1000, 300, 100, 100, 100); /* non-Wi-Fi 10, own receive 10, transmit 10 */
    pmlo_estimate_build(p, m);
    EXPECT_EQ(m[36], 0u);
    EXPECT_EQ(m[37], 70u) << "free";
    EXPECT_EQ(pmlo_rd32(m + 16), 0x46464646u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(pmlo_rd32(m + 40 + 4 * i), PMLO_TC_LIGHT) << i;
        EXPECT_EQ(pmlo_rd32(m + 64 + 4 * i), 10u) << i;
    }
    EXPECT_EQ(p->sum_cycles, 0u) << "a new interval";
}

TEST_F(PmloPdev, ObssAboveTenTakesTheLatencyBasedShare)
{
    uint8_t m[PMLO_ESTIMATE_BYTES];
    p->period_ms = 1000;
    sums(1000, 400, 300, 100, 100); /* own receive 10, transmit 10, no non-Wi-Fi */
    // Setting both averages to 20 passes the limit of 10 without looking like a change, so this
    // first estimate does not reset the calibration.
    p->obss.avg = p->obss.prev_avg = 20;
    ctx->chan_lat[3].avg_chan_lat = 1000; /* voice */
    pmlo_estimate_build(p, m);
    EXPECT_EQ(m[36], 20u);
    EXPECT_EQ(m[37], 60u);
    const uint32_t e = pmlo_rd32(m + 16);
    // The packed word holds AC 3 in its top byte, while the per-AC words from offset 20 on start
    // with voice. 1000 us maps to a share of 64; the free share is 100 - 40 = 60, or 0x3C.
    EXPECT_EQ(e >> 24, 64u) << "voice: the latency-based share";
    EXPECT_EQ(e & 0xFFFFFFu, 0x3C3C3Cu) << "the others: the free share";
    EXPECT_EQ(pmlo_rd32(m + 20), 1000u) << "voice first";
    EXPECT_EQ(pmlo_rd32(m + 40), PMLO_TC_CHAN_LAT);
    EXPECT_EQ(pmlo_rd32(m + 64), 20u) << "error margin of the latency case";
    EXPECT_EQ(p->cal[3].count, 1u);
    /* OBSS 20 -> 27 restarts every calibration window. */
    sums(1000, 400, 300, 100, 100);
    p->obss.avg = 27;
    pmlo_estimate_build(p, m);
    // Without the reset this would be the second latency, giving a count of 2 and a sum of 2000.
    EXPECT_EQ(p->cal[3].count, 1u) << "cleared, then this estimate's latency";
    EXPECT_EQ(p->cal[3].sum, 1000u);
}

TEST(Pmlo, CalibrationWindowAveragesItsLatencies)
{
    pmlo_cal c{};
    EXPECT_EQ(pmlo_cal_push(&c, 0), 0u) << "a latency of 0 is not taken";
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(pmlo_cal_push(&c, 1000), 1000u);
    EXPECT_EQ(pmlo_cal_push(&c, 2000), 1500u);
    // Ten pushes of 1500 fill the remaining slots of 12, for a sum of 18000.
    for (uint32_t i = 2; i < PMLO_CAL_SLOTS; i++)
        (void)pmlo_cal_push(&c, 1500);
    EXPECT_EQ(c.count, PMLO_CAL_SLOTS);
    /* Full: the slot at the position leaves and takes the new average. */
    const uint32_t avg = pmlo_cal_push(&c, 2700);
    EXPECT_EQ(avg, (1000u + 2000 + 1500 * 10 - 1000 + 2700) / 12);
    // The slot keeps the smoothed value, 19700 / 12 = 1641, and not the raw 2700, so a single
    // spike weighs less in later averages.
    EXPECT_EQ(c.slot[0], avg);
}

}  // namespace
