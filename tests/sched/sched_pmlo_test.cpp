/*
 * The per-AC air-time estimate's arithmetic: OBSS samples and their
 * window, the non-Wi-Fi share, the calibration reset on a large OBSS
 * change, payload ratios, the latency-based share and the ordering.
 */
#include <gtest/gtest.h>

#include "sched/sched_pmlo.h"

namespace {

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
    for (uint32_t i = 0; i < 3; i++) {
        pmlo_obss_push(&w, samples[i]);
        EXPECT_EQ(w.avg, avgs[i]);
        EXPECT_EQ(w.count, i + 1);
    }
    for (uint32_t i = 3; i < PMLO_OBSS_WINDOW; i++)
        pmlo_obss_push(&w, 30);
    EXPECT_EQ(w.sum, 10u + 20 + 30 * 13);
    EXPECT_EQ(w.avg, w.sum / 15);
    /* Full: the oldest sample (10) leaves. */
    pmlo_obss_push(&w, 40);
    EXPECT_EQ(w.sum, 20u + 30 * 13 + 40);
    EXPECT_EQ(w.avg, w.sum / 15);
    EXPECT_EQ(w.count, PMLO_OBSS_WINDOW);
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
    for (const row &r :
         {row{20, 27, true}, row{20, 26, false}, row{20, 13, true}, row{20, 14, false}, row{0, 90, false}}) {
        pmlo_obss_window w{};
        w.prev_avg = r.prev;
        w.avg = r.cur;
        EXPECT_EQ(pmlo_obss_changed(&w), r.reset) << r.prev << " -> " << r.cur;
        EXPECT_EQ(w.prev_avg, r.cur);
    }
}

TEST(Pmlo, PayloadRatioAndEffectiveShare)
{
    struct row {
        uint32_t share, overhead, ratio, effective, free_after;
    };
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
