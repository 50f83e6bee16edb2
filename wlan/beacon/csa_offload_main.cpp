/*
 * Channel-switch announcements.
 *
 * The WLAN start-up calls wlan_csa_wmi_register once on the platform
 * thread.  Service 20 is announced only while the channel-switch commands
 * have handlers in the WMI dispatch tables; this module registers none,
 * so the service stays off.
 */
#include "wlan/beacon/csa_offload_main.h"

#include "wlan/wlan_dev.h"

#define WMI_SERVICE_STA_CSA 20u

const uint32_t wlan_csa_wmi_cmds[WLAN_CSA_WMI_CMDS] = {0x1a001, 0x1a002, 0x5036};

void wlan_csa_wmi_register(wlan_ctx *dev)
{
    wlan_wmi_service_set_served(dev, WMI_SERVICE_STA_CSA, wlan_csa_wmi_cmds, WLAN_CSA_WMI_CMDS);
}

/* Only marks the offload ready: no per-MAC pdev handlers are
 * registered. */
static unsigned wlan_csa_offld_ready;

void wlan_csa_offload_init(wlan_ctx *dev)
{
    (void)dev;
    wlan_csa_offld_ready = 1;
}

unsigned wlan_csa_offload_ready(void)
{
    return wlan_csa_offld_ready;
}
