/*
 * The model's MAC state registers: both read ready until a test holds one
 * not ready, writes do not change them, every read is in the read log,
 * and the blocks sit beside the MAC's other modelled registers.
 */
#include <gtest/gtest.h>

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
        hwio_write(kIdle, 0);
        EXPECT_EQ(hwio_read(kStatus), r.status);
        EXPECT_EQ(hwio_read(kIdle), r.idle);
    }
    EXPECT_FALSE(hw_mac_state::hold_not_ready(0x9000u, true));
}

TEST_F(HwMacState, EveryReadIsLoggedInOrder)
{
    hwio_read(kIdle);
    hwio_read(kStatus);
    hwio_read(kStatus + 4); /* a neighbour is plain storage, not logged */
    const auto log = hw_mac_state::read_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].addr, kIdle);
    EXPECT_EQ(log[0].value, hw_mac_state::IDLE_READY);
    EXPECT_EQ(log[1].addr, kStatus);
    for (uint32_t i = 0; i < hw_mac_state::READ_LOG_SIZE + 5; i++)
        hwio_read(kStatus);
    EXPECT_EQ(hw_mac_state::read_log().size(), hw_mac_state::READ_LOG_SIZE) << "bounded";
}

TEST_F(HwMacState, InstallsBesideTheMacsOtherModelledRegisters)
{
    EXPECT_TRUE(hw_mac_tsf::install());
    EXPECT_TRUE(hw_mac_xmit::installed());
    EXPECT_TRUE(hw_mac_state::install()) << "a second install changes nothing";
    hw_mac_tsf::uninstall();
}

}  // namespace
