// SAWF weighting of a TID's MSDU queues: urgency by service class, the
// throughput term, the split of a scheduled amount into 4-bit share
// weights and the multi-user modes a service class forbids.
#include <gtest/gtest.h>

#include <cstdint>

#include "sched/sched_sawf_weight.h"

namespace {

struct queue_rig {
    sched_sawf_class cls{};
    sched_sawf_stats st{};
    sched_sawf_msduq q{};
    queue_rig()
    {
        q.cls = &cls;
        q.stats = &st;
    }
};

class SawfWeight : public testing::Test {
protected:
    void SetUp() override { sched_algo_sawf_wcfg_reset(); }
    sched_sawf_cnt &cnt() { return *sched_algo_sawf_cnt_get(); }
};

TEST_F(SawfWeight, DelayAndIntervalUrgency)
{
    const struct {
        uint16_t bound;
        uint32_t waited_tu;
        float want;
        bool none;
    } rows[] = {
        {0xFFFF, 500, 0.0f, true},
        {0, 500, 0.0f, true},
        {100, 10, 0.0f, false},     /* 10 ms of 100: below 400 per mille */
        {100, 400, 4090.0f, false}, /* 409.6 ms, whole ms: 4090 per mille */
        {50, 25, 500.0f, false},
    };
    for (const auto &r : rows) {
        queue_rig g;
        g.cls.delay_ms = r.bound;
        g.q.hol_word = 1000u << 12;
        const uint16_t before = cnt().no_delay_bound;
        EXPECT_FLOAT_EQ(sched_algo_sawf_delay_urgency(&g.q, 1000 + r.waited_tu), r.want) << r.bound;
        EXPECT_EQ(cnt().no_delay_bound - before, r.none ? 1 : 0) << r.bound;
    }
    queue_rig g;
    g.cls.si_ms = 20;
    g.q.last_srv_ms = 100;
    EXPECT_FLOAT_EQ(sched_algo_sawf_interval_urgency(&g.q, 110), 0.0f) << "half an interval";
    EXPECT_FLOAT_EQ(sched_algo_sawf_interval_urgency(&g.q, 130), 1500.0f);
    g.cls.si_ms = 0xFFFF;
    EXPECT_FLOAT_EQ(sched_algo_sawf_interval_urgency(&g.q, 130), 0.0f);
    EXPECT_EQ(cnt().no_si, 1u);
}

/* The minimum-throughput term: 0 while the queue is served as fast as it
 * fills, 0 above the class maximum, the ratio while below the minimum. */
TEST_F(SawfWeight, ThroughputTermFollowsTheServedAndIngressRates)
{
    const struct {
        uint32_t served, ingress, min, max;
        float weight;
        uint16_t sched_sawf_cnt::*counter;
    } rows[] = {
        {1000, 1000, 100, 0, 0.5f, &sched_sawf_cnt::no_rate},         /* ingress equals served: the credit term */
        {1000, 5000, 100, 50, 0.0f, &sched_sawf_cnt::rate_above_max}, /* 80 kbit/s above the maximum of 50 */
        {1000, 5000, 400, 0, 5000.0f, &sched_sawf_cnt::min_checked},  /* 400 of 80: ratio 5000 */
        {1000, 5000, 40, 0, 0.5f, &sched_sawf_cnt::min_checked},      /* minimum met: the credit term */
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.min);
        sched_algo_sawf_wcfg_reset();
        queue_rig g;
        g.cls.min_tput = r.min;
        g.cls.max_tput = r.max;
        g.st.served = r.served;
        g.st.ingress = r.ingress;
        g.q.fcredit = 50.0f;
        queue_rig other; /* keeps a positive credit term */
        other.q.fcredit = 50.0f;
        other.cls.si_ms = other.cls.delay_ms = 0xFFFF;
        g.cls.si_ms = g.cls.delay_ms = 0xFFFF;
        sched_sawf_tid t{};
        t.q[0] = &g.q;
        t.q[3] = &other.q;
        float maxima[SCHED_SAWF_TERMS] = {};
        uint32_t flags = 1u << 9;
        ASSERT_EQ(sched_algo_sawf_msduq_weights(&t, 100, 0, 100000, 0, maxima, &flags), 0);
        EXPECT_EQ(cnt().*r.counter, 1u);
        EXPECT_FLOAT_EQ(g.q.weight, r.weight);
        EXPECT_EQ(flags, 0u);
    }
}

TEST_F(SawfWeight, NoPositiveCreditMeansNoWeights)
{
    queue_rig a, b;
    a.cls.si_ms = a.cls.delay_ms = b.cls.si_ms = b.cls.delay_ms = 0xFFFF;
    sched_sawf_tid t{};
    t.q[1] = &a.q;
    t.q[2] = &b.q;
    float maxima[SCHED_SAWF_TERMS] = {};
    EXPECT_EQ(sched_algo_sawf_msduq_weights(&t, 100, 0, 100000, 0, maxima, nullptr), -1);
    EXPECT_EQ(cnt().no_weight, 1u);
}

/* Weights 1, 1, 2 over 1000 units with 100, 500 and 500 pending: the first
 * queue takes its 100 (10 %) and pays it from its credit, the third its
 * 500 in the second round, the second the 400 left; the 4-bit weights
 * follow the shares, none below 1. */
TEST_F(SawfWeight, SplitFillsTheQueuesByWeightThenByCredit)
{
    queue_rig q[3];
    const float w[3] = {1, 1, 2};
    const uint32_t pending[3] = {100, 500, 500};
    sched_sawf_tid t{};
    t.mode_byte = 1;
    t.units = 10;
    t.unit_size = 100;
    for (int i = 0; i < 3; i++) {
        q[i].q.weight = w[i];
        q[i].st.served = pending[i];
        t.q[i] = &q[i].q;
        t.q_byte[i] = 1;
    }
    q[0].st.credit = 1000;
    uint32_t out[SCHED_SAWF_MSDUQS] = {};
    ASSERT_EQ(sched_algo_sawf_msduq_split(&t, out), 0);
    EXPECT_EQ(q[0].st.credit, 900u) << "the first queue is assigned 100";
    EXPECT_EQ(out[0], 1u) << "10 % of 15";
    EXPECT_EQ(out[1], 6u) << "40 %";
    EXPECT_EQ(out[2], 7u) << "50 %";
    EXPECT_LE(out[0] + out[1] + out[2], 15u);
    EXPECT_EQ(t.q_byte[1], (uint8_t)(1u | 6u << 1));
    EXPECT_EQ(out[3] + out[4], 0u) << "no queue there";
}

TEST_F(SawfWeight, SplitWithNothingToSplitFails)
{
    queue_rig a, b;
    sched_sawf_tid t{};
    t.mode_byte = 1;
    t.units = 4;
    t.unit_size = 100;
    t.q[0] = &a.q;
    t.q[1] = &b.q;
    uint32_t out[SCHED_SAWF_MSDUQS];
    EXPECT_EQ(sched_algo_sawf_msduq_split(&t, out), -1) << "all weights 0";
    a.q.weight = 1;
    t.mode_byte = 0;
    EXPECT_EQ(sched_algo_sawf_msduq_split(&t, out), -1) << "split not enabled";
    t.mode_byte = 1;
    t.units = 0;
    EXPECT_EQ(sched_algo_sawf_msduq_split(&t, out), -1) << "no amount";
}

TEST_F(SawfWeight, ServiceClassKeepsTheTidOutOfTheModesItForbids)
{
    queue_rig g;
    g.cls.disabled_modes = SCHED_SAWF_NO_DL_OFDMA;
    g.st.served = 10;
    sched_sawf_tid t{};
    t.q[2] = &g.q;
    const struct {
        uint32_t sawf_on, sawf_tid, mode, ul_flags, want;
    } rows[] = {{1, 1, 4, 0, 1},
                {1, 1, 5, 0, 1},
                {1, 1, 1, 0, 0},
                {1, 1, 0, 0, 0},
                {0, 1, 4, 0, 0},
                {1, 0, 4, 0, 0},
                {1, 1, 8, 1u << 5, 1},
                {1, 1, 6, 1u << 6, 1},
                {1, 1, 6, 1u << 5, 0}};
    for (const auto &r : rows)
        EXPECT_EQ(sched_algo_sawf_mode_disabled(r.sawf_on, r.sawf_tid, &t, r.mode, r.ul_flags), r.want) << r.mode;
    g.st.served = 0;
    EXPECT_EQ(sched_algo_sawf_mode_disabled(1, 1, &t, 4, 0), 0u) << "a queue without served bytes";
}

}  // namespace
