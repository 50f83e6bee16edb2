/*
 * The control layer's event history: a ring of small records that modules
 * append to as things happen, for a debugger or a crash dump to read.  The
 * power-management arbiter appends a record of type 2 for every vote of a
 * client of module 8.
 *
 * Appends come from "WLAN BE", the thread that owns the votes; no lock is
 * taken.  The ring only keeps the last WLAN_CTRL_EVT_HIST_LEN records; it
 * is not sent to the host.
 */
#pragma once

#include <cstdint>

#define WLAN_CTRL_EVT_HIST_LEN 32u
/* Record types. */
#define WLAN_CTRL_EVT_PM_VOTE 2u

struct wlan_pm_arb_client;

/* 16 bytes, little-endian as stored. */
struct wlan_ctrl_evt_rec {
    uint8_t type;     /* WLAN_CTRL_EVT_* */
    uint8_t vdev_mac; /* bits 0-3 the vdev id, bits 4-7 the MAC id */
    uint8_t old_req;  /* the client's request bits before the vote */
    uint8_t new_req;  /* the request voted */
    uint32_t caller;  /* the caller's return address */
    uint64_t ts_us;   /* microsecond clock */
};
static_assert(sizeof(wlan_ctrl_evt_rec) == 16, "event history record is 16 bytes");

struct wlan_ctrl_evt_hist {
    uint32_t idx;   /* next slot, wraps after WLAN_CTRL_EVT_HIST_LEN - 1 */
    uint32_t count; /* records appended since the last clear */
    wlan_ctrl_evt_rec rec[WLAN_CTRL_EVT_HIST_LEN];
};

/* The control layer's history. */
wlan_ctrl_evt_hist *wlan_ctrl_evt_hist_get(void);
/* Appends a record of type 2 for client's vote of request on MAC mac_id
 * (the client's current request bits are the old ones).  Nothing for a
 * null history or client. */
void wlan_ctrl_evt_hist_add(wlan_ctrl_evt_hist *hist, const wlan_pm_arb_client *client, uint32_t mac_id,
                            uint32_t request, uint32_t caller_tag);
/* Empties the history (tests, WLAN off). */
void wlan_ctrl_evt_hist_clear(wlan_ctrl_evt_hist *hist);
