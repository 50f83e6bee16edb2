/*
 * The station side of the quiet element: the quiet period the station's
 * access point announces (the host passes it on with 0x5018).
 *
 * wlan_quiet_ie_sta_set keeps the period per station vdev, arms the quiet
 * timer for the next start and registers the quiet-start query with the
 * WAL (event handler kind 5), which tells the station power-save code how
 * far the next interval is.  At each start the vdev's transmission is
 * paused for module 82 for the duration; at the end the pause is released
 * and, with a period longer than the duration, the next interval follows
 * one period after this one's start.  Each configuration is reported to the
 * host in event 0x4A001.  Disabling releases the pause, stops the timer and
 * removes the query.  The wake rules inside an interval (what the station
 * power-save machine is told besides the query) are not run here.
 *
 * Runs on the thread of the vdev commands ("WLAN BE"); the timer runs on
 * the same thread's list.  No lock.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;

/* Transmit pause module of the station quiet interval. */
#define WLAN_QUIET_STA_PAUSE_MODULE 82u
/* The quiet report: event 0x4A001, TLV 0x40E of 28 bytes. */
#define WLAN_QUIET_STA_EVENTID 0x4A001u
#define WLAN_QUIET_STA_TLV_TAG 0x40Eu
#define WLAN_QUIET_STA_REPORT_LEN 32u

/* flags */
#define WLAN_QUIET_STA_F_ENABLED 0x1u
#define WLAN_QUIET_STA_F_ALL_TIDS_BLOCKED 0x2u
#define WLAN_QUIET_STA_F_SUSPEND_ALLOWED 0x4u

struct wlan_quiet_sta {
    uint8_t in_use;
    uint8_t flags; /* WLAN_QUIET_STA_F_* */
    uint16_t count;
    uint32_t vdev_id;
    uint32_t enabled;       /* the host's enable word */
    uint64_t next_start_us; /* as given: from the configuration on */
    uint64_t period_us;
    uint64_t duration_us;
    uint64_t start_abs_us; /* the next (or running) interval's start on the clock */
    cmnos_timer quiet_timer;
    cmnos_timer guard_timer;
};

/* (vdev, next start, period, duration (µs), enable word, the vdev that
 * owns the period, 16-bit count).  Only station vdevs; others change
 * nothing. */
void wlan_quiet_ie_sta_set(wlan_vdev *vdev, uint64_t next_start_us, uint64_t period_us, uint64_t duration_us,
                           uint32_t enabled, wlan_vdev *owner, uint16_t count);
/* Takes the vdev's context when it has none (station up): zeroed, both
 * timers initialised and idle, no period.  0, or 14 for a vdev outside the
 * table or not a station; a context already taken is kept as it is. */
uint32_t wlan_quiet_ie_sta_init(wlan_vdev *vdev);
/* The vdev's period (null outside the table or before first use). */
const wlan_quiet_sta *wlan_quiet_ie_sta_get(const wlan_vdev *vdev);
/* Stops and frees the vdev's context (vdev down and delete). */
void wlan_quiet_ie_sta_free(wlan_vdev *vdev);
/* The clock the intervals are measured on (µs); null: the system time. */
void wlan_quiet_ie_sta_clock_set(uint64_t (*now_us_fn)(void));

/* The offload unit test of group 4: arguments {type, vdev id, duration
 * (µs), period (µs)} set a quiet period on an up station vdev whose first
 * interval starts one period from now. */
void wlan_quiet_ie_sta_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
