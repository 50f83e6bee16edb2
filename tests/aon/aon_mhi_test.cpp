// The MHI device of the always-on core as the host drives it: the boot
// from RESET through READY to M0, MHICTRL states, doorbells, device_wake,
// the PCIe notifications and the system error.
#include <gtest/gtest.h>

#include "tests/support/aon_mhi.h"

using aon_test::aon_mhi;

TEST(AonMhi, TheHostBringsTheDeviceFromResetThroughReadyToM0)
{
    aon_mhi chip;
    ASSERT_TRUE(chip.start());
    EXPECT_EQ(chip.status(), 0u) << "RESET";
    size_t before = chip.msis().size();
    hw_chip::mhi_host_cfg cfg;
    cfg.to_m0 = false;
    std::string why;
    ASSERT_TRUE(hw_chip::mhi_host_start(chip.core(), cfg, &why)) << why << chip.dump();
    EXPECT_EQ(chip.status(), 0x101u) << "READY, state 1";
    EXPECT_EQ(chip.msis_on(cfg.vector, before), 2u) << "the reset's two MSIs on the +0x220 vector";
    EXPECT_TRUE(chip.in_order({"mhi_sm_run_state_machine: mhi_reset",
                               "mhi_core_reset: Resetting MHI Core",
                               "mhi_core_reset: Reset complete"}))
        << chip.dump();
    EXPECT_EQ(chip.core().mhi_read(hw_aon::MHI_CTRL) & hw_aon::MHI_CTRL_RESET_BIT, 0u) << "the reset bit cleared";

    ASSERT_TRUE(chip.ask(hw_chip::MHI_STATE_M0));
    EXPECT_TRUE(chip.has("State transition Ready -> M0")) << chip.dump();
    EXPECT_EQ(chip.state(), 2u);
    EXPECT_EQ(chip.status(), 0x201u);
    EXPECT_FALSE(chip.core().ended());
}
