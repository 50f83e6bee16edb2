// The PCIe-radio image's copy engines in a test process: the chip model,
// the windows of root port 0, the interrupt engine "IE" registered with
// GSLI, and the copy-engine driver started as init group 2 starts it, with
// its MHI device open; and the same taken down again.
#pragma once

#include <gtest/gtest.h>

#include "core/dal/dal_interrupt.h"
#include "core/gsli/gsli.h"
#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_hw.h"
#include "hw/hw_chip_ie.h"
#include "pcie_radio/platform/ce/ce_msi.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_ie.h"
#include "tests/support/test_support.h"

namespace pcie_ce {

inline void up()
{
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    pcie_ie::up();
    if (::testing::Test::HasFatalFailure())
        return;
    ce_msi_drv.mhi_opened = 0;
    ce_msi_drv.ie = nullptr;
    ce_drvinit();
    ASSERT_TRUE(test_support::poll_until([] { return ce_msi_drv.mhi_opened != 0; }));
}

inline void down()
{
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++)
        if (ce_dev_get(id) != nullptr)
            ce_deinit(ce_dev_get(id));
    pcie_ie::down();
    ce_pcie_ops_set(nullptr);
    ce_reg_window_base = CE_REG_WINDOW_BASE;
    rootpd_pcie_reset();
}

}  // namespace pcie_ce
