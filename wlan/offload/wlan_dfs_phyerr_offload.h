/*
 * The DFS PHY-error offload: the host switches radar handling on per
 * pdev, the radar detector's reports become radar-detection events
 * (0xA001), a per-vdev timer ends the channel availability check and
 * reports it (0xA002), and the PHY-error receive filter follows the DFS
 * state.  The commands run where the WMI dispatcher runs them; the radar
 * callback runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wal_pdev;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

/* State flags of a pdev's DFS. */
#define WLAN_DFS_F_RX_ON (1u << 0)
#define WLAN_DFS_F_PHYERR_FILTER (1u << 1)
#define WLAN_DFS_F_RADAR_FILTER (1u << 2)
#define WLAN_DFS_F_OFFLOAD (1u << 3)

/* Receive modes of wlan_dfs_set_rx_mode. */
#define WLAN_DFS_RX_OFF 2u
#define WLAN_DFS_RX_ON 3u
#define WLAN_DFS_RX_PHYERR_ON 4u
#define WLAN_DFS_RX_PHYERR_OFF 5u
#define WLAN_DFS_RX_RADAR_OFF 6u
#define WLAN_DFS_RX_RADAR_ON 7u
#define WLAN_DFS_RX_BAD_MODE 14u

/* The radar receive filter flag of the MAC (wal_rx_filter_set). */
#define WLAN_DFS_RADAR_RX_FILTER 0x2u

/* The record of the channel whose vdevs use the DFS receive. */
struct wlan_dfs_rx_ref {
    uint16_t chan;
    uint16_t users;
};

/* A pdev's DFS state. */
struct wlan_dfs_pdev_state {
    uint32_t flags;       /* WLAN_DFS_F_* */
    wlan_dfs_rx_ref *ref; /* null until first used */
    wlan_dfs_rx_ref ref_store;
};

/* A vdev's channel-availability-check timer. */
struct wlan_dfs_cac_ctx {
    cmnos_timer timer;
    cmnos_thread_blk *home; /* the thread whose list holds the timer */
    wlan_vdev *vdev;
    uint32_t param_a, param_b;
    uint32_t running; /* bit 0 */
};

/* Logs the registration, announces service 113, registers the DFS command
 * table and the DFS unit test (module 0x2B), and installs
 * wlan_phyerr_radar_event as the WAL DFS context's radar callback; called
 * once by the WLAN start-up. */
void wlan_dfs_phyerr_offload_register(wlan_ctx *dev);
const wmi_dispatch_tbl *wlan_dfs_wmi_tbl_get(void);
/* Forgets every pdev's state and CAC timer (tests lay the soc afresh). */
void wlan_dfs_phyerr_offload_reset(void);

/* The WAL's radar event (wal_dfs_radar_event): sent to the host as 0xA001
 * when the offload is on for its MAC and an up access point, or a station
 * marked DFS master, runs there. */
void wlan_phyerr_radar_event(void *radar_info);
/* Detections reported so far, and of them sent to the host. */
uint32_t wlan_phyerr_radar_event_count(void);
uint32_t wlan_phyerr_radar_sent_count(void);

/* 0xA001-0xA008. */
void wlan_dfs_phyerr_filter_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_dfs_phyerr_offload_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The state of MAC mac_id, or null. */
wlan_dfs_pdev_state *wlan_dfs_pdev_state_get(uint32_t mac_id);
/* Applies a receive mode to the pdev; 0, or WLAN_DFS_RX_BAD_MODE. */
uint32_t wlan_dfs_set_rx_mode(wlan_dfs_pdev_state *ctx, uint32_t mode, wal_pdev *pdev);
/* Counts the vdevs using the DFS receive on chan (start 1, stop 0). */
void wlan_dfs_rx_ref_update(uint32_t chan, uint32_t start, wlan_dfs_pdev_state *ctx, wal_pdev *pdev);
/* The offload-enabled bit of the MAC. */
uint32_t wlan_dfs_phyerr_offload_enabled(uint32_t mac_id);

/* The CAC timer of an access point or station vdev. */
wlan_dfs_cac_ctx *wlan_dfs_cac_vdev_attach(wlan_vdev *vdev);
void wlan_dfs_cac_vdev_detach(wlan_vdev *vdev);
wlan_dfs_cac_ctx *wlan_dfs_cac_ctx_get(const wlan_vdev *vdev);
/* Stores the two parameters and stops a running timer. */
void wlan_dfs_cac_params_set(wlan_vdev *vdev, uint32_t a, uint32_t b);
/* Arms the vdev's CAC timer for ms milliseconds on the calling thread
 * (attaching its context first); 0, or 2 without a context. */
uint32_t wlan_dfs_cac_start(wlan_vdev *vdev, uint32_t ms);
/* The timer's end: 0xA002 and mode 7. */
void wlan_dfs_cac_timeout(cmnos_timer *timer, uint32_t arg);

/* Unit-test module 0x2B {case, ...}. */
void wlan_dfs_phyerr_offload_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
