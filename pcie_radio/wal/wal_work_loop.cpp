/*
 * The WLAN work loop's start of the PCIe-radio image (see
 * wal_work_loop.h): platform_init calls it on the platform thread.
 */
#include "pcie_radio/wal/wal_work_loop.h"

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wlan/wlan_main.h"

void mac_core_work_loop_init(void)
{
    const uint32_t mode = platform_get_fw_mode();
    switch (mode) {
    case 0:
    case 5: wlan_main_init(); return;
    case 1:
        wlan_thread_pktgen_enable();
        wlan_main_init();
        return;
    case 2: return;
    default: PCIE_LOG(5, 5, "mac_core_work_loop_init: invalid wlan_driver_mode 0x%x", mode); return;
    }
}
