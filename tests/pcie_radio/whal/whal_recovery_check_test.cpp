// The MAC recovery checks against the chip model: the MXI state's value
// that counts as recovering (only its low 12 bits), and the TXPCU check's
// debug selection and its answer while the debug byte lacks the flag.
#include <gtest/gtest.h>

#include "chips/pcie/mac_recovery.h"
#include "hw/hwio.h"
#include "pcie_radio/whal/whal_recovery_check.h"
#include "tests/support/pcie_mac.h"

namespace {

struct MacRecoveryCheck : ::testing::Test {
    void SetUp() override
    {
        dev = pcie_mac::fresh_mac0();
        whal_recovery_counts_reset();
    }
    void TearDown() override { whal_recovery_counts_reset(); }
    whal_dev *dev = nullptr;
};

TEST_F(MacRecoveryCheck, MxiCountsOnlyTheRecoveringState)
{
    struct kase {
        uint32_t word;
        uint32_t want;
    };
    const kase cases[] = {{529, 1}, {0xABC00000u | 529, 1}, {530, 0}, {0, 0}, {529 | 0x1000, 1}, {529 + 0x800, 0}};
    uint32_t counted = 0;
    for (const kase &c : cases) {
        SCOPED_TRACE(c.word);
        hwio_write(dev->base + MAC_MXI_STATE, c.word);
        EXPECT_EQ(whal_mxi_recovery_check(dev), c.want);
        EXPECT_EQ(whal_mxi_last_state, c.word & 0xFFFu);
        counted += c.want;
        EXPECT_EQ(whal_mxi_recovery_count(0), counted);
    }
    whal_dev none{};
    EXPECT_EQ(whal_mxi_recovery_check(&none), 0u) << "no window";
    EXPECT_EQ(whal_mxi_recovery_check(nullptr), 0u);
}

TEST_F(MacRecoveryCheck, TxpcuSelectsItsDebugWordAndAnswersNoWithoutTheFlag)
{
    hwio_write(dev->base + MAC_TXPCU_STATE, MAC_TXPCU_STATE_RECOVERING << MAC_TXPCU_STATE_SHIFT);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_txpcu_recovery_check(dev), 0u) << "the selected debug byte has no bit 5";
    EXPECT_EQ(pcie_mac::writes_to(MAC_TXPCU_DBG_SEL), (std::vector<uint32_t>{0x01000000u}));
    EXPECT_EQ(whal_txpcu_recovery_count(0), 0u);
}

}  // namespace
