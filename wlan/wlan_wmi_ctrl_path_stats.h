/*
 * Control-path statistics (0x1600f, answered by 0x1600e) and the PHY's
 * statistics request (0x16012, the TPC record answered by 0x1600f).
 */
#pragma once

#include <cstdint>

#include "wlan/wlan_dev.h"

struct wmi_parsed_ent;

#define WLAN_CP_STATS_REQ_CMDID 0x1600Fu
#define WLAN_HALPHY_STATS_REQ_CMDID 0x16012u
#define WLAN_CP_STATS_EVENTID 0x1600Eu
#define WLAN_CP_STATS_FIXED_TAG 0x388u
#define WLAN_CP_STATS_BUF_BYTES 4096u
#define WLAN_CP_STATS_LIMIT 4000u
#define WLAN_CP_STATS_MASK 0x1FFFFEu
#define WLAN_CP_STATS_ARENAS 17u
#define WLAN_CP_STATS_ARENA_UNKNOWN 25u

#define WLAN_CP_ACTION_GET 1u
#define WLAN_CP_ACTION_RESET 2u
#define WLAN_CP_ACTION_PERIOD 5u

#define WLAN_CP_MAX_IDS 32u

/* One MAC's response context. */
struct wmi_evt_buf;

struct wlan_cp_stats_ctx {
    uint8_t *buf; /* WLAN_CP_STATS_BUF_BYTES, pool 0 */
    uint32_t used;
    uint32_t req_id;
    uint32_t bitmap;      /* ids still to serve */
    uint32_t cursor;      /* within the id being served */
    uint32_t in_progress; /* events of a response are on their way */
    uint32_t more;
    uint32_t n_pdev, n_vdev, n_peer;
    uint32_t pdev_ids[WLAN_CP_MAX_IDS];
    uint32_t vdev_ids[WLAN_CP_MAX_IDS];
    uint32_t peer_mac[WLAN_CP_MAX_IDS][2];
    uint32_t period_ms; /* bit 12, action 5 */
    wmi_evt_buf *next;  /* the event taken for the buffer after a more-data one */
    /* counters */
    uint32_t requests, dropped_busy, resets, buf_fails, events_sent, completions;
    uint64_t buf_fail_us;
};

/* The contexts' attach (module init, "WLAN RT0"): one per MAC with its
 * 4096-byte buffer. */
void wlan_cp_stats_init(wlan_ctx *dev);
wlan_cp_stats_ctx *wlan_cp_stats_ctx_get(uint32_t mac_id);

/* The device table's requests 0x1600f and 0x16012 ("WLAN RT0").
 * 0x1600f: fixed {bitmap, request id, action, period}, then the pdev id
 * array, the vdev id array and the peer address array (two words each).
 * 0x16012: fixed {bitmap, request id, action}, then the pdev id array. */
void wlan_ctrl_path_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, const wmi_parsed_ent *tlvs);

/* The arena name list (id = position) and its unknown name. */
const char *wlan_cp_stats_arena_name(uint32_t id);
/* The id of an arena name (the text after "WMI_CTRL_PATH_STATS_ARENA_"),
 * WLAN_CP_STATS_ARENA_UNKNOWN when it is not in the list. */
uint32_t wlan_cp_stats_arena_id(const char *name);

/* Non-zero while the PHY's statistics command of a 0x16012 get runs. */
extern uint32_t g_halphy_stats_in_req;
