/*
 * Interrupt status and (sensitivity, polarity) trigger settings, the
 * signal announce of user domains, and the binding query tests use.
 */
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

constexpr uint32_t kN = 900;

class IntrConfig : public ::testing::Test {
protected:
    kora_signal_t sig_{};
    void SetUp() override { kora_signal_init(&sig_); }
    void TearDown() override
    {
        kora_intr_deregister(kN);
        kora_intr_clear(kN);
        kora_intr_set_trigger_config(kN, KORA_INTR_LEVEL, 0);
        kora_signal_destroy(&sig_);
    }
};

TEST_F(IntrConfig, StatusIsOneWhileRaised)
{
    int st = 7;
    ASSERT_EQ(kora_intr_status(kN, &st), KORA_EOK);
    EXPECT_EQ(st, 0);
    kora_intr_raise(kN);
    ASSERT_EQ(kora_intr_status(kN, &st), KORA_EOK);
    EXPECT_EQ(st, 1) << "raised before registration: pending";
    kora_intr_clear(kN);
    ASSERT_EQ(kora_intr_status(kN, &st), KORA_EOK);
    EXPECT_EQ(st, 0);
}

TEST_F(IntrConfig, EdgeDeliveryConsumesTheRaiseLevelKeepsIt)
{
    int st = 7;
    ASSERT_EQ(kora_intr_set_trigger_config(kN, KORA_INTR_EDGE, 1), KORA_EOK);
    ASSERT_EQ(kora_intr_register(kN, &sig_, 0x4), KORA_EOK);
    kora_intr_raise(kN);
    EXPECT_EQ(kora_signal_get(&sig_), 0x4u);
    ASSERT_EQ(kora_intr_status(kN, &st), KORA_EOK);
    EXPECT_EQ(st, 0);
    kora_intr_ack(kN);
    kora_intr_deregister(kN);

    kora_signal_clear(&sig_, 0xFFFFFFFF);
    ASSERT_EQ(kora_intr_set_trigger_config(kN, KORA_INTR_LEVEL, 0), KORA_EOK);
    ASSERT_EQ(kora_intr_register(kN, &sig_, 0x4), KORA_EOK);
    kora_intr_raise(kN);
    EXPECT_EQ(kora_signal_get(&sig_), 0x4u);
    ASSERT_EQ(kora_intr_status(kN, &st), KORA_EOK);
    EXPECT_EQ(st, 1);
}

TEST_F(IntrConfig, TriggerConfigReadsBackAndRefusesOtherValues)
{
    uint32_t s = 9, p = 9;
    for (uint32_t sens : {0u, 1u})
        for (uint32_t pol : {0u, 1u}) {
            ASSERT_EQ(kora_intr_set_trigger_config(kN, sens, pol), KORA_EOK);
            ASSERT_EQ(kora_intr_get_trigger_config(kN, &s, &p), KORA_EOK);
            EXPECT_EQ(s, sens);
            EXPECT_EQ(p, pol);
        }
    EXPECT_EQ(kora_intr_set_trigger_config(kN, 2, 0), KORA_EINVAL);
    EXPECT_EQ(kora_intr_set_trigger_config(kN, 0, 2), KORA_EINVAL);
    EXPECT_EQ(kora_intr_set_trigger_config(1024, 0, 0), KORA_EINVAL);
    EXPECT_EQ(kora_intr_get_trigger_config(1024, &s, &p), KORA_EINVAL);
    EXPECT_EQ(kora_intr_get_trigger_config(kN, nullptr, &p), KORA_EINVAL);
    EXPECT_EQ(kora_intr_status(1024, nullptr), KORA_EINVAL);
    /* The older single-value setting is the sensitivity. */
    ASSERT_EQ(kora_intr_set_trigger(kN, KORA_INTR_LEVEL), KORA_EOK);
    ASSERT_EQ(kora_intr_get_trigger_config(kN, &s, &p), KORA_EOK);
    EXPECT_EQ(s, (uint32_t)KORA_INTR_LEVEL);
    EXPECT_EQ(p, 1u) << "last set above";
}

TEST_F(IntrConfig, AnnounceCountsAndBindingShowsMaskAndOwner)
{
    uint64_t before = kora_sim::intr_signal_announces();
    EXPECT_EQ(kora_intr_signal_announce(&sig_, 2), KORA_EOK);
    EXPECT_EQ(kora_intr_signal_announce(nullptr, 2), KORA_EINVAL);
    EXPECT_EQ(kora_sim::intr_signal_announces(), before + 1);

    EXPECT_EQ(kora_sim::intr_bound_mask(kN), 0u);
    ASSERT_EQ(kora_intr_register(kN, &sig_, 0x20), KORA_EOK);
    kora_thread_t owner = 0;
    EXPECT_EQ(kora_sim::intr_bound_mask(kN, &owner), 0x20u);
    EXPECT_EQ(owner, kora_thread_get_id());
    EXPECT_EQ(kora_sim::intr_bound_mask(5000), 0u);
}

}  // namespace
