/*
 * The statistics processor and link statistics.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The statistics module's attach (WLAN module init, "WLAN RT0"): per MAC a
 * record with the processor's callback, the three statistics records and
 * the 4096-byte report buffer; returns the module's context. */
void *wlan_stats_init(wlan_ctx *dev);

/* A request that reached the statistics entry points: the command id (or
 * 0x10000 + a device parameter id), the pdev id and the value. */
struct wlan_stats_call {
    uint32_t id;
    uint32_t pdev_id;
    uint32_t value;
};
#define WLAN_STATS_CALLS_KEPT 8u
struct wlan_stats_calls {
    uint32_t count;
    wlan_stats_call last[WLAN_STATS_CALLS_KEPT]; /* by count % WLAN_STATS_CALLS_KEPT */
};

/* The device table's statistics and link-statistics requests (0x16001,
 * 0x16004) and the statistics device parameters (30-33, 58, 59, 213).
 * Each call is recorded; no report is built and no event is sent. */
void wlan_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, uint32_t pdev_id);
void wlan_stats_pdev_param(wlan_ctx *dev, uint32_t param_id, uint32_t pdev_id, uint32_t value);
/* The big-data statistics request of a created vdev (command 0x502A):
 * recorded as {0x502A, vdev id, 0}; no report is built. */
#define WLAN_STATS_BIGDATA_REQ 0x502Au
void wlan_stats_bigdata_req(wlan_ctx *dev, uint32_t vdev_id);
/* The control-path statistics requests (0x1600f, 0x16012): recorded, no
 * event is sent. */
void wlan_ctrl_path_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, uint32_t pdev_id);
/* The calls recorded so far (tests); the reset forgets them. */
const wlan_stats_calls *wlan_stats_calls_get(void);
void wlan_stats_calls_reset(void);
