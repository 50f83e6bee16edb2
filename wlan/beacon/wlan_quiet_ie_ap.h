/*
 * The access-point side of the quiet element: a firmware module asks for
 * a quiet interval of an access-point vdev, and the schedule keeps when it
 * starts and how long it lasts.  The host's quiet setting (command 0x700D)
 * is kept per vdev here as well.
 *
 * Runs on the thread of the vdev commands ("WLAN RT0"), whose timer list
 * carries the quiet timer.  At the start of an interval the MAC's
 * transmission is halted (wal_pdev_tx_halt) with the pdev's quiet bit set
 * (wal_pdev_quiet_tx_set), and the vdev paused for module 17; at its end
 * all are released and a periodic setting
 * schedules the next interval.  While an interval is scheduled the
 * quiet-start query (WAL event handler kind 5) answers the time to its
 * start.  While a schedule runs, the vdev's event 19 (moved to another
 * MAC) moves the halt of an interval in progress to the new MAC.  The
 * schedule does not place the Quiet element in the beacon templates: the
 * beacon construction asks wlan_quiet_ie_ap_bcn_ie for the element of each
 * beacon, computed from the state kept here.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;
struct wal_pdev;

/* The host's quiet setting of a vdev. */
struct wlan_quiet_ap_cfg {
    uint32_t period;
    uint32_t duration_ms;
    uint32_t offset_ms;
    uint32_t flags; /* bit 0 start, bit 2 beacon-time work */
    uint32_t configured;
};

/* AP quiet context states. */
#define WLAN_QUIET_AP_IDLE 1u
#define WLAN_QUIET_AP_WAIT 2u
#define WLAN_QUIET_AP_QUIET 3u
#define WLAN_QUIET_AP_MAX_US 30000000u
#define WLAN_QUIET_AP_MAX_COUNT 200u
/* The vdev pause module of the quiet interval. */
#define WLAN_QUIET_AP_PAUSE_MODULE 17u
/* What the callback is told. */
#define WLAN_QUIET_AP_CB_CANCELLED 1u
#define WLAN_QUIET_AP_CB_START 2u
#define WLAN_QUIET_AP_CB_END 3u
/* Flags. */
#define WLAN_QUIET_AP_F_SCHEDULED 0x1u
#define WLAN_QUIET_AP_F_PAUSED 0x2u
#define WLAN_QUIET_AP_F_HALTED 0x4u

struct wlan_quiet_ap {
    uint8_t state; /* WLAN_QUIET_AP_* (0 before the first use) */
    uint8_t flags; /* WLAN_QUIET_AP_F_* */
    uint8_t vdev_id;
    uint8_t timer_ready;
    void (*cb)(wlan_vdev *vdev, uint32_t status);
    uint32_t duration_us;
    uint64_t start_us; /* the interval's start on the clock (µs) */
    cmnos_timer timer;
    /* The Quiet element of the last beacon that announced the interval. */
    uint8_t ie_count;
    uint8_t ie_period;
    uint16_t ie_duration; /* TU */
    uint16_t ie_offset;   /* TU */
    uint16_t pad;
    wal_pdev *halted_pdev; /* the MAC the interval halted */
};

/* The vdev's records (null outside the vdev table). */
wlan_quiet_ap_cfg *wlan_quiet_ie_ap_cfg(const wlan_vdev *vdev);
const wlan_quiet_ap *wlan_quiet_ie_ap_get(const wlan_vdev *vdev);

/* Schedules a quiet interval of duration_us after count beacons: 1 with
 * *start_us set, 0 when refused (not an access point, duration above
 * 30,000,000 µs, count above 200).  A running schedule is cancelled first
 * (its callback told 1). */
uint32_t wlan_quiet_ie_ap_schedule(wlan_vdev *vdev, uint32_t duration_us, uint32_t count, uint64_t *start_us,
                                   void (*cb)(wlan_vdev *vdev, uint32_t status));
/* Ends a running schedule (its callback told 1); nothing when idle. */
void wlan_quiet_ie_ap_cancel(wlan_vdev *vdev);

/* The Quiet element of the vdev's next beacon (id 40, length 6) into out:
 * 8 when the scheduled interval starts at least one whole beacon interval
 * after that beacon's transmission (the next TBTT), the quiet count being
 * those whole intervals; 0 (nothing written) otherwise.  With a periodic
 * setting the period, duration and offset come from it (ms in TU),
 * without one the period and offset are 0 and the duration is the
 * interval's.  The values are kept in the vdev's quiet state. */
#define WLAN_QUIET_IE_LEN 8u
uint32_t wlan_quiet_ie_ap_bcn_ie(const wlan_vdev *vdev, uint8_t out[WLAN_QUIET_IE_LEN]);
/* The offload unit test of group 3: arguments {type, vdev id, duration
 * (µs), beacon count} schedule an interval whose callback only logs. */
void wlan_quiet_ie_ap_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* Vdev event 19 (moved to another MAC): an interval in progress releases
 * the old MAC's halt and halts the new one.  The vdev event handler of a
 * scheduled vdev; other events change nothing. */
void wlan_quiet_ie_ap_post_migration(wlan_vdev *vdev, void *evt, void *arg);
#define WLAN_QUIET_AP_EVT_POST_MIGRATE 19u
