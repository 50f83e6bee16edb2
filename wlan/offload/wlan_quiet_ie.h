/*
 * The quiet element offload: a station's quiet period as its access point
 * announces it (the host passes it on).  "WLAN RT0".
 *
 * wlan_quiet_ie_sta_set keeps the period per vdev and logs it; silencing
 * the transmitter over the period is the offload's and is not run here.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

struct wlan_quiet_sta {
    uint32_t next_start_us;
    uint32_t period_us;
    uint32_t duration_us;
    uint32_t enabled;
    uint32_t vdev_id;
    uint16_t count;
};
/* (vdev, next start, period, duration (µs), enable word, vdev, 16-bit
 * count). */
void wlan_quiet_ie_sta_set(wlan_vdev *vdev, uint32_t next_start_us, uint32_t period_us, uint32_t duration_us,
                           uint32_t enabled, wlan_vdev *owner, uint16_t count);
/* The vdev's period (null outside the table). */
const wlan_quiet_sta *wlan_quiet_ie_sta_get(const wlan_vdev *vdev);
