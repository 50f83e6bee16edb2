/*
 * The scan manager: the device's scan handles and their policy.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The scan module's attach (WLAN module init, "WLAN RT0"): the scan
 * manager, scheduler, engine and state-machine records; returns the scan
 * manager's handle, kept in the module init's context. */
void *wlan_scan_mgr_init(wlan_ctx *dev);
