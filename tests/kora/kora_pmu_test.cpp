/*
 * Performance monitor: counters rise while enabled, stand still while
 * disabled, restart at configuration and reset; bus latency is consistent.
 */
#include <gtest/gtest.h>

#include "kora/kora.h"

namespace {

/* Counters are 32 bits and wrap, as the hardware's: "later" is measured
 * modulo 2^32. */
uint32_t since(uint32_t before, uint32_t after) { return after - before; }

/* Lets processor cycles pass (under the virtual clock it advances it). */
void spend() { kora_busywait_us(200); }

class Pmu : public ::testing::Test {
protected:
    void SetUp() override
    {
        kora_pmu_enable(0);
        for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
            ASSERT_EQ(kora_pmu_config(c, c), KORA_EOK);
        ASSERT_EQ(kora_pmu_reset(), KORA_EOK);
    }
    void TearDown() override { kora_pmu_enable(0); }
};

TEST_F(Pmu, CountersStartAtZeroAndStayThereUntilEnabled)
{
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
        EXPECT_EQ(kora_pmu_read(c), 0u) << c;
    spend();
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
        EXPECT_EQ(kora_pmu_read(c), 0u) << c;
}

TEST_F(Pmu, CountersRiseWhileEnabled)
{
    ASSERT_EQ(kora_pmu_enable(1), KORA_EOK);
    uint32_t prev[KORA_PMU_COUNTERS];
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
        prev[c] = kora_pmu_read(c);
    for (int round = 0; round < 5; round++) {
        spend();
        for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++) {
            uint32_t now = kora_pmu_read(c);
            EXPECT_GT(since(prev[c], now), 0u) << "counter " << c << " round " << round;
            EXPECT_LT(since(prev[c], now), 0x80000000u) << "counter " << c << " went back";
            prev[c] = now;
        }
    }
}

TEST_F(Pmu, CountersFreezeWhileDisabledAndContinueFromThere)
{
    kora_pmu_enable(1);
    spend();
    ASSERT_EQ(kora_pmu_enable(0), KORA_EOK);
    uint32_t frozen[KORA_PMU_COUNTERS];
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++) {
        frozen[c] = kora_pmu_read(c);
        EXPECT_NE(frozen[c], 0u) << c;
    }
    spend();
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
        EXPECT_EQ(kora_pmu_read(c), frozen[c]) << c;
    /* Disabling twice changes nothing; enabling continues, not restarts. */
    kora_pmu_enable(0);
    EXPECT_EQ(kora_pmu_read(0), frozen[0]);
    kora_pmu_enable(1);
    spend();
    uint32_t after = kora_pmu_read(0);
    EXPECT_GT(since(frozen[0], after), 0u);
    EXPECT_LT(since(frozen[0], after), 0x80000000u);
}

/* The cycle counter holds exactly the cycles spent enabled: no fewer than
 * were read inside the enabled spans, no more than around them. */
TEST_F(Pmu, CycleCounterCountsOnlyEnabledSpans)
{
    ASSERT_EQ(kora_pmu_config(0, 0), KORA_EOK);
    uint64_t inside = 0, around = 0;
    for (int i = 0; i < 2; i++) {
        uint64_t t0 = kora_cycles_get();
        kora_pmu_enable(1);
        uint64_t t1 = kora_cycles_get();
        spend();
        uint64_t t2 = kora_cycles_get();
        kora_pmu_enable(0);
        uint64_t t3 = kora_cycles_get();
        inside += t2 - t1;
        around += t3 - t0;
        spend(); /* disabled: must not count */
    }
    uint32_t counted = kora_pmu_read(0);
    ASSERT_GT(inside, 0u);
    EXPECT_GE(counted, inside);
    EXPECT_LE(counted, around);
}

TEST_F(Pmu, ResetAndConfigureRestartFromZero)
{
    kora_pmu_enable(1);
    spend();
    kora_pmu_enable(0);
    ASSERT_NE(kora_pmu_read(3), 0u);
    ASSERT_EQ(kora_pmu_config(3, 0), KORA_EOK);
    EXPECT_EQ(kora_pmu_read(3), 0u);
    EXPECT_NE(kora_pmu_read(2), 0u);
    ASSERT_EQ(kora_pmu_reset(), KORA_EOK);
    for (uint32_t c = 0; c < KORA_PMU_COUNTERS; c++)
        EXPECT_EQ(kora_pmu_read(c), 0u) << c;
}

TEST_F(Pmu, CycleEventCountsAtLeastAsFastAsOthers)
{
    /* Counter 0 counts event 0 (cycles); the others count events that
     * happen at most once a cycle. */
    kora_pmu_enable(1);
    spend();
    kora_pmu_enable(0);
    uint32_t cycles = kora_pmu_read(0);
    for (uint32_t c = 1; c < KORA_PMU_COUNTERS; c++)
        EXPECT_LE(kora_pmu_read(c), cycles) << c;
}

TEST_F(Pmu, BadCounterIsRejected)
{
    EXPECT_EQ(kora_pmu_config(KORA_PMU_COUNTERS, 0), KORA_EINVAL);
    EXPECT_EQ(kora_pmu_config(0xFFFFFFFF, 0), KORA_EINVAL);
    EXPECT_EQ(kora_pmu_read(KORA_PMU_COUNTERS), 0u);
}

TEST(BusLatency, AverageNeverExceedsMaximum)
{
    const uint32_t masters[] = {0, 1, 2, 7, 8, 31, 255, 0xFFFFFFFF};
    for (uint32_t m : masters) {
        uint32_t avg = 0, max = 0;
        ASSERT_EQ(kora_bus_latency_read(m, &avg, &max), KORA_EOK) << m;
        EXPECT_GT(avg, 0u) << m;
        EXPECT_LE(avg, max) << m;
    }
}

TEST(BusLatency, NullPointersAreRejected)
{
    uint32_t v = 0;
    EXPECT_EQ(kora_bus_latency_read(0, nullptr, &v), KORA_EINVAL);
    EXPECT_EQ(kora_bus_latency_read(0, &v, nullptr), KORA_EINVAL);
    EXPECT_EQ(kora_bus_latency_read(0, nullptr, nullptr), KORA_EINVAL);
}

}  // namespace
