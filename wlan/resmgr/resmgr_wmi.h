/*
 * The resource manager's WMI commands.
 */
#pragma once

struct wlan_ctx;

/* Announces the resource manager's service (39) and registers its command
 * table; called once by the WLAN start-up. */
void resmgr_wmi_init(wlan_ctx *dev);
