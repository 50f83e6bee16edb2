/*
 * Channel-switch announcements.
 *
 * The WLAN start-up calls wlan_csa_wmi_register once on the platform
 * thread.  It only announces the service: the command table is not
 * registered.
 */
#include "wlan/beacon/csa_offload_main.h"

#include "wlan/wlan_dev.h"

#define WMI_SERVICE_STA_CSA 20u

void wlan_csa_wmi_register(wlan_ctx *dev)
{
    wlan_wmi_service_set(dev, WMI_SERVICE_STA_CSA);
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
