/*
 * Off-channel slots for Bluetooth (wlan_coex_ocs.cpp): the WLAN coex
 * policy asks the coex MAC's off-channel scheduler for periods in which
 * the WLAN vdevs are away, so that BT gets the air.  A periodic BT request
 * (duration per interval), a one-shot request driven by the OCS manager
 * for A2DP starts, and a 250 ms request for a BT calibration; the
 * scheduler's callback tells the coex engine when a period starts and
 * ends.  Every call runs on the coex owner thread.
 *
 * Requests go to the scheduler with options 4 (kept in the future), the
 * priority, 16383 in the half-word at offset 6, start, duration and
 * interval, on any channel.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct resmgr_chreq;
struct resmgr_ocs;

/* The OCS manager: expected BT start and its deadline (start + 33000),
 * its timer, the state and the no-start-time flag. */
struct wlan_coex_ocs_mgr {
    uint32_t exp_start_us;
    uint32_t exp_deadline_us;
    cmnos_timer timer;
    uint8_t state; /* WLAN_COEX_OCS_ST_* */
    uint8_t pad[3];
    uint32_t no_start_time;
};

#define WLAN_COEX_OCS_ST_IDLE 0u
#define WLAN_COEX_OCS_ST_PENDING 1u /* request pending for an expected BT start */
#define WLAN_COEX_OCS_ST_ONESHOT 2u /* one-shot pending after a BT start report */
#define WLAN_COEX_OCS_ST_PAUSED 3u
#define WLAN_COEX_OCS_ST_A2DP_WAIT 5u /* waiting for A2DP to start, timer armed */
#define WLAN_COEX_OCS_ST_RUNNING 6u   /* the granted period has begun */
#define WLAN_COEX_OCS_ST_ENDED 8u
#define WLAN_COEX_OCS_ST_ENDED_EARLY 9u

/* BT OCS request states (wlan_coex_ctx.bt_ocs_state). */
#define WLAN_COEX_BT_OCS_NONE 0u
#define WLAN_COEX_BT_OCS_STARTED 1u
#define WLAN_COEX_BT_OCS_PAUSED 2u

/* Error bits ORed into the coex error accumulator. */
#define WLAN_COEX_OCS_ERR_NO_START 0x4u
#define WLAN_COEX_OCS_ERR_NOT_MAC0 0x8u
#define WLAN_COEX_OCS_ERR_EXISTS 0x10u

#define WLAN_COEX_OCS_ONESHOT_US 30000u
#define WLAN_COEX_OCS_CAL_US 250000u
#define WLAN_COEX_OCS_DEADLINE_US 33000u
#define WLAN_COEX_OCS_RETRY_US 23000u
#define WLAN_COEX_OCS_REARM_US 28000u
/* Durations above the first enable the leaky-AP null pause (mask 2),
 * below the second disable it. */
#define WLAN_COEX_OCS_LEAKY_ON_US 120000u
#define WLAN_COEX_OCS_LEAKY_OFF_US 70000u
#define WLAN_COEX_OCS_LEAKY_MASK_SCAN 0x1u
#define WLAN_COEX_OCS_LEAKY_MASK_OCS 0x2u

/* Sets up the OCS manager and its timer (the policy's module init). */
void wlan_coex_ocs_init(void);
/* Disarms the manager's timer and forgets it (the policy's forget). */
void wlan_coex_ocs_forget(void);
/* The manager (null before the module init). */
wlan_coex_ocs_mgr *wlan_coex_ocs_mgr_get(void);

/* The periodic BT request: 0 or the scheduler's start status, -1 when one
 * exists already (error bit 4) or none could be started (error bit 2). */
int32_t wlan_coex_ocs_req_start(uint32_t dur_us, uint32_t intvl_us);
/* 0, or 255 without a started request (error bit 4). */
int32_t wlan_coex_ocs_req_update(uint32_t dur_us, uint32_t intvl_us);
/* Stops the request (kept for reuse); state 2. */
void wlan_coex_ocs_req_pause(void);
/* 0, or -1 without a request. */
int32_t wlan_coex_ocs_stop(void);
/* The engine's slot form of the stop (arguments unused). */
int32_t wlan_coex_ocs_stop_slot(uint32_t reason, uint32_t arg);
/* The 250 ms request of a BT calibration: start (status, or -1 while one
 * exists) and stop (0, or -1 without one). */
int32_t wlan_coex_cal_ocs_start(void);
int32_t wlan_coex_cal_ocs_stop(void);
/* The one-shot request of the manager at start_us: 0, or -1. */
int32_t wlan_coex_ocs_oneshot_start(uint32_t start_us);
int32_t wlan_coex_ocs_oneshot_update(uint32_t start_us);
/* The OCS manager: stimulus 4 gives the state, 255 is a stimulus refused
 * while idle, else 0. */
int32_t WLAN_COEX_OCS_MGR(uint32_t stimulus, uint32_t time_us);
/* The scheduler's callback of the policy's requests. */
void wlan_coex_ocs_req_cb(resmgr_chreq *chreq, uint32_t event, void *arg);
/* The manager's timer. */
void wlan_coex_ocs_timer_handler(cmnos_timer *timer, uint32_t arg);
/* The leaky-AP null pause of the connected stations: mode 1 sets mask in
 * the bitmap and enables it, 0 clears the mask and disables it when the
 * bitmap became empty, 2 only clears the mask. */
void wlan_coex_leaky_ap_null(uint32_t mode, uint32_t mask);
/* The priority a BT request gets now. */
uint32_t wlan_coex_ocs_priority(void);
/* The concurrency manager hears of BT's OCS (module 4, flag active). */
void wlan_coex_concurrency_notify(uint32_t active);
/* The recompute of the manager after a scheduler run (chan_value: the
 * coex status the run reports); acts only while the manager is not idle. */
void WLAN_COEX_OCS_RECOMP(uint32_t chan_value);
/* The resource manager's event handler of the policy (kinds 1, 3, 4). */
void wlan_coex_resmgr_event(void *arg, const uint32_t *evt);
/* Registers it once: 0, 11 when registered already (logged only), 14
 * without a resource manager. */
uint32_t wlan_coex_resmgr_register(void);
/* The OCS-kick timer: after a period's end the recompute runs. */
void wlan_coex_ocs_kick(cmnos_timer *timer, uint32_t arg);
