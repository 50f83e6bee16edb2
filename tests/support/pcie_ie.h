// The PCIe-radio image's interrupt engine "IE" in a test process, over the
// chip model's windows that the caller mapped: registered with GSLI with
// its MHI device open, as init group 0 leaves it; and taken down again.
#pragma once

#include <gtest/gtest.h>

#include "core/dal/dal_interrupt.h"
#include "core/gsli/gsli.h"
#include "hw/hw_chip_ie.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "rootpd/pcie_mhi.h"

namespace pcie_ie {

inline void up()
{
    hw_chip::ie_reset();
    mhi_kvi_open();
    gsli_init();
    ie_state = {};
    ie_dev_opened = 0;
    ie_config.client_info[0] = MHI_CLIENT_WLAN;
    ie_config.client_info[1] = 0;
    ASSERT_EQ(IE_InitMHI(), 0);
}

/* The MSIs in flight delivered, the group handlers and the GSLI registration gone. */
inline void down()
{
    rootpd_mhi_flush();
    for (uint32_t i = 0; i < 3; i++)
        if (ie_state.intc[i] != nullptr)
            DalInterruptController_Unregister(ie_state.intc[i], ROOTPD_MHI_MSI_BASE + 2 + i);
    GSLI_Deregister("IE");
}

}  // namespace pcie_ie
