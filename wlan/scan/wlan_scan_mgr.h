/*
 * The scan manager: between the scan scheduler and the engine handles.
 *
 * It starts the scheduler's active request on an engine handle (one per
 * MAC; this device scans with the first), keeps each request's progress so
 * that a preempted or suspended request resumes after the last channel it
 * visited, turns the state machine's reports into scheduler events,
 * cancels engines, and routes the beacons and probe responses received
 * during a scan to the engine.  Power-management votes are counted in the
 * manager (no arbiter client exists).  Everything runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "wlan/scan/wlan_scan_types.h"

struct wlan_ctx;
struct wlan_scan_handle;
struct wlan_scan_sch;

#define WLAN_SCAN_MAX_ENGINES 1u

struct wlan_scan_mgr {
    wlan_ctx *dev;
    wlan_scan_sch *sch;
    wlan_scan_handle *handles[WLAN_SCAN_MAX_ENGINES];
    uint32_t num_engines;
    wlan_scan_req *cur; /* the request being run */
    uint16_t policy;    /* 0: one engine for all channels */
    uint16_t scan_count;
    uint8_t start_pending;
    uint8_t pad[3];
    uint32_t pm_votes;     /* votes taken while scans run */
    uint32_t pm_vote_mode; /* last vote: 3, or 4 for a CCA measurement */
    uint32_t pm_withdrawals;
    uint32_t bcn_fail[4]; /* received frames ignored, by error code */
    uint32_t policy_sel;  /* the last recompute's selection */
};

/* The scan module's attach (WLAN module init, "WLAN RT0"): the scheduler,
 * the manager and one engine handle per MAC with its state machine;
 * returns the manager. */
void *wlan_scan_mgr_init(wlan_ctx *dev);
wlan_scan_mgr *wlan_scan_mgr_get(void);

/* 0, or a failure code (the scheduler then cancels the request). */
int32_t wlan_scan_mgr_start(wlan_scan_mgr *mgr, wlan_scan_req *req);
int32_t wlan_scan_mgr_cancel(wlan_scan_mgr *mgr, uint32_t requestor, uint32_t scan_id);
/* A state machine's report of its handle's request. */
void wlan_scan_mgr_event(wlan_scan_handle *h, uint32_t type, uint32_t reason, uint32_t freq, uint32_t arg,
                         uint32_t dwell);
/* A beacon or probe response heard on freq during a scan: 0 taken, else
 * the error code (1 no handle, 2 no request, 3 wrong channel). */
uint32_t wlan_scan_mgr_bcn_recv(wlan_scan_mgr *mgr, uint32_t freq, const uint8_t *frame, uint32_t len);
/* The scan policy of the vdevs up (0 none, 1 only 2.4 GHz, 2 only 5/6 GHz,
 * 3 both); a scan running when it is not 0 restarts silently at its next
 * channel, so that the engine takes the vdevs up into account.  1 when
 * the recompute cancelled the running scan for that. */
uint32_t wlan_scan_mgr_policy_recompute(wlan_scan_mgr *mgr, uint32_t caller);
/* A channel-mode change of caller: the recompute with caller
 * (caller & 15) | 32; 1 when it cancelled the scan. */
uint32_t wlan_scan_mgr_ch_mode_change(wlan_scan_mgr *mgr, uint32_t caller);
wlan_scan_handle *wlan_scan_mgr_get_handle(wlan_scan_mgr *mgr, uint32_t mac_index);
void wlan_scan_mgr_set_probe_cfg(wlan_scan_mgr *mgr, uint32_t flags);
/* Marks every handle as updating its channel list (on 1) or not. */
void wlan_scan_mgr_chlist_update(wlan_scan_mgr *mgr, uint32_t on);
/* Tells every handle the device list's record count. */
void wlan_scan_mgr_chan_count_set(wlan_scan_mgr *mgr, uint16_t count);
/* The channel of a beacon or probe response (DS parameter, else HT
 * operation) as MHz in the band of freq: 0 without either element or when
 * an element is shorter than its byte or runs past the frame. */
uint32_t wlan_scan_frame_chan_freq(const uint8_t *frame, uint32_t len, uint32_t freq);
