/*
 * The access-point side of the quiet element: a firmware module asks for
 * a quiet interval of an access-point vdev, and the schedule keeps when it
 * starts and how long it lasts.  The host's quiet setting (command 0x700D)
 * is kept per vdev here as well.
 *
 * Runs on the thread of the vdev commands ("WLAN RT0").  The schedule
 * computes the start time and records it; it does not arm the quiet timer,
 * pause the vdev or place the element in the beacons.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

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

struct wlan_quiet_ap {
    uint8_t state; /* WLAN_QUIET_AP_* (0 before the first use) */
    uint8_t flags; /* bit 0 scheduled */
    uint8_t pad[2];
    void (*cb)(wlan_vdev *vdev, uint32_t status);
    uint32_t duration_us;
    uint64_t start_us;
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
