// The CCE block of the hardware model on its own: the rule set comes into
// force only when the control word's commit bit rises while the block is
// held; the idle and PPDU-end bits read set unless a test holds them busy.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_mac_cce.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "tests/support/cce_block.h"

namespace {

class HwMacCce : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cce_block::fresh_model()); }
    void TearDown() override { cce_block::leave(); }
};

TEST_F(HwMacCce, OnlyACommitWhileHeldPutsTheRulesInForce)
{
    struct tcase {
        const char *what;
        std::vector<uint32_t> ctrl; /* control words written in order */
        uint32_t commits;
    };
    const tcase cases[] = {
        {"hold, then commit", {0x1, 0x3, 0x2}, 1},
        {"commit without a hold", {0x2}, 0},
        {"hold and commit at once", {0x3}, 0},
        {"the commit bit kept set", {0x1, 0x3, 0x3, 0x2}, 1},
        {"two changes", {0x1, 0x3, 0x2, 0x1, 0x3, 0x2}, 2},
        {"a hold released without a commit", {0x1, 0x0}, 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cce_block::fresh_model());
        hwio_write(cce_block::lsb_addr(4), 0xAB);
        hwio_write(cce_block::lsb_addr(4) + 4, 0xCD);
        hwio_write(cce_block::kValidLo, 1u << 4);
        hwio_write(cce_block::kGroupValid, 0x5);
        for (uint32_t w : c.ctrl)
            hwio_write(cce_block::kCtrl, w);
        EXPECT_EQ(hw_mac_cce::commits(), c.commits);
        const hw_mac_cce::rule want = c.commits != 0 ? hw_mac_cce::rule{0xAB, 0xCD, true} : hw_mac_cce::rule{};
        EXPECT_EQ(hw_mac_cce::active(4), want);
        EXPECT_EQ(hw_mac_cce::active_groups(), c.commits != 0 ? 0x5u : 0u);
        EXPECT_EQ(hwio_read(cce_block::kCtrl), c.ctrl.back()) << "the control word reads back";
    }
}

TEST_F(HwMacCce, TheIdleAndPpduEndBitsReadSetUnlessHeld)
{
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(hwio_read(cce_block::kDmacStatus[i]) & (1u << 7), 0u);
        EXPECT_NE(hwio_read(cce_block::kPpduEnd[i]) & 1u, 0u);
        hw_mac_cce::hold_ole_busy(i, true);
        hw_mac_cce::hold_ppdu_end(i, true);
        EXPECT_EQ(hwio_read(cce_block::kDmacStatus[i]) & (1u << 7), 0u);
        EXPECT_EQ(hwio_read(cce_block::kPpduEnd[i]) & 1u, 0u);
        EXPECT_NE(hwio_read(cce_block::kDmacStatus[i ^ 1u]) & (1u << 7), 0u) << "the other instance stays idle";
        hw_mac_cce::hold_ole_busy(i, false);
        hw_mac_cce::hold_ppdu_end(i, false);
        EXPECT_NE(hwio_read(cce_block::kDmacStatus[i]) & (1u << 7), 0u);
    }
}

}  // namespace
