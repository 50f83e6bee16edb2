/*
 * The model's MAC state registers: both read ready until a test holds one
 * not ready, the idle word answers the read that follows a status read
 * (other reads of its address are the scheduler's pending bits or plain
 * storage), every read of the pair is in the read log, and the blocks sit
 * beside the MAC's other modelled registers.
 */
#include <gtest/gtest.h>

#include "hw/hw_hwsch.h"
#include "hw/hw_mac_state.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

constexpr uint32_t kStatus = hw_mac_state::MAC_WINDOW + hw_mac_state::R_STATUS;
constexpr uint32_t kIdle = hw_mac_state::MAC_WINDOW + hw_mac_state::R_IDLE;

class HwMacState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hw_mac_state::install());
        hw_mac_state::read_log_clear();
    }
    void TearDown() override
    {
        hw_mac_state::hold_not_ready(hw_mac_state::R_STATUS, false);
        hw_mac_state::hold_not_ready(hw_mac_state::R_IDLE, false);
        hw_mac_state::uninstall();
    }
};

TEST_F(HwMacState, BothReadReadyUntilHeldAndWritesDoNotChangeThem)
{
    struct row {
        bool status_held, idle_held;
        uint32_t status, idle;
    } rows[] = {{false, false, 0x00800000u, 0x1FFFFFu},
                {true, false, 0u, 0x1FFFFFu},
                {false, true, 0x00800000u, 0x0FFFFFu},
                {true, true, 0u, 0x0FFFFFu}};
    for (const row &r : rows) {
        hw_mac_state::hold_not_ready(hw_mac_state::R_STATUS, r.status_held);
        hw_mac_state::hold_not_ready(hw_mac_state::R_IDLE, r.idle_held);
        hwio_write(kStatus, 0xFFFFFFFFu);
        hwio_write(kIdle, 5);
        EXPECT_EQ(hwio_read(kStatus), r.status);
        EXPECT_EQ(hwio_read(kIdle), r.idle);
        EXPECT_EQ(hwio_read(kIdle), 5u) << "without a status read: the register's own value";
    }
    EXPECT_FALSE(hw_mac_state::hold_not_ready(0x9000u, true));
}

TEST_F(HwMacState, EveryReadOfThePairIsLoggedInOrder)
{
    hwio_read(kIdle); /* not latched: plain storage, not logged */
    hwio_read(kStatus);
    hwio_read(kStatus + 4); /* a neighbour is plain storage, not logged */
    hwio_read(kIdle);
    const auto log = hw_mac_state::read_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].addr, kStatus);
    EXPECT_EQ(log[1].addr, kIdle);
    EXPECT_EQ(log[1].value, hw_mac_state::IDLE_READY);
    for (uint32_t i = 0; i < hw_mac_state::READ_LOG_SIZE + 5; i++)
        hwio_read(kStatus);
    EXPECT_EQ(hw_mac_state::read_log().size(), hw_mac_state::READ_LOG_SIZE) << "bounded";
}

TEST(HwMacStateHwsch, WithTheSchedulerModelTheIdleWordFollowsAStatusReadAndPendingBitsStay)
{
    hw_hwsch::install();
    ASSERT_TRUE(hw_mac_state::install());
    hw_model::poke(kIdle, 0x4u); /* a pending bit of ring 2 */
    EXPECT_EQ(hwio_read(kIdle), 0x4u);
    EXPECT_EQ(hwio_read(kStatus), hw_mac_state::STATUS_READY_BIT);
    EXPECT_EQ(hwio_read(kIdle), hw_mac_state::IDLE_READY);
    EXPECT_EQ(hwio_read(kIdle), 0x4u);
    hwio_write(kIdle, 0x4u); /* still the scheduler's write-one-to-clear register */
    EXPECT_EQ(hwio_read(kIdle), 0u);
    hw_mac_state::uninstall();
    hw_hwsch::uninstall();
}

TEST_F(HwMacState, InstallsBesideTheMacsOtherModelledRegisters)
{
    EXPECT_TRUE(hw_mac_tsf::install());
    EXPECT_TRUE(hw_mac_xmit::installed());
    EXPECT_TRUE(hw_mac_state::install()) << "a second install changes nothing";
    hw_mac_tsf::uninstall();
}

}  // namespace
