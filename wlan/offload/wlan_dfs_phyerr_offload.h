/*
 * The DFS PHY-error offload: radar detections reported to the host.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Logs the registration, announces service 113, registers the DFS command
 * table and installs wlan_phyerr_radar_event as the WAL DFS context's
 * radar callback; called once by the WLAN start-up. */
void wlan_dfs_phyerr_offload_register(wlan_ctx *dev);
/* The radar detector's report of one detection (radar detection record). */
void wlan_phyerr_radar_event(void *radar_info);
/* Detections reported so far. */
uint32_t wlan_phyerr_radar_event_count(void);
