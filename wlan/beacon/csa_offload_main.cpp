/*
 * Channel-switch announcements.
 *
 * The WLAN start-up calls wlan_csa_wmi_register once on the platform
 * thread.  In this form it only announces the service: the command table
 * joins the dispatch list together with its handlers.
 */
#include "wlan/beacon/csa_offload_main.h"

#include "wlan/wlan_dev.h"

#define WMI_SERVICE_STA_CSA 20u

void wlan_csa_wmi_register(wlan_ctx *dev)
{
    wlan_wmi_service_set(dev, WMI_SERVICE_STA_CSA);
}

/* This form only marks the offload ready: its per-MAC pdev handlers join
 * with the channel-switch offload. */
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
