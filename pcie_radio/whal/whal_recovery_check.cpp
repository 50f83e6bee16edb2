/*
 * MAC recovery checks (see whal_recovery_check.h), read through the
 * handle's MAC window.  A handle without a window or with a MAC id beyond
 * the counters reads nothing and answers 0.
 */
#include "pcie_radio/whal/whal_recovery_check.h"

#include "chips/pcie/mac_recovery.h"
#include "hw/hwio.h"
#include "pcie_radio/whal/whal_dev.h"

uint32_t whal_mxi_last_state;

namespace {
uint32_t g_mxi[WHAL_RECOVERY_MACS], g_txpcu[WHAL_RECOVERY_MACS];

bool usable(const whal_dev *d) { return d != nullptr && d->base != 0 && whal_dev_mac_id(d) < WHAL_RECOVERY_MACS; }
}  // namespace

uint32_t whal_mxi_recovery_check(whal_dev *dev)
{
    if (!usable(dev))
        return 0;
    whal_mxi_last_state = hwio_read(dev->base + MAC_MXI_STATE) & MAC_MXI_STATE_MASK;
    if (whal_mxi_last_state != MAC_MXI_STATE_RECOVERING)
        return 0;
    g_mxi[whal_dev_mac_id(dev)]++;
    return 1;
}

uint32_t whal_txpcu_recovery_check(whal_dev *dev)
{
    if (!usable(dev))
        return 0;
    hwio_write(dev->base + MAC_TXPCU_DBG_SEL, MAC_TXPCU_DBG_SEL_VALUE);
    if (!(hwio_read(dev->base + MAC_TXPCU_DBG_FLAG) & MAC_TXPCU_DBG_FLAG_BIT))
        return 0;
    if (((hwio_read(dev->base + MAC_TXPCU_STATE) >> MAC_TXPCU_STATE_SHIFT) & MAC_TXPCU_STATE_MASK) !=
        MAC_TXPCU_STATE_RECOVERING)
        return 0;
    g_txpcu[whal_dev_mac_id(dev)]++;
    return 1;
}

uint32_t whal_mxi_recovery_count(uint32_t mac) { return mac < WHAL_RECOVERY_MACS ? g_mxi[mac] : 0; }
uint32_t whal_txpcu_recovery_count(uint32_t mac) { return mac < WHAL_RECOVERY_MACS ? g_txpcu[mac] : 0; }

void whal_recovery_counts_reset(void)
{
    for (uint32_t m = 0; m < WHAL_RECOVERY_MACS; m++)
        g_mxi[m] = g_txpcu[m] = 0;
    whal_mxi_last_state = 0;
}
