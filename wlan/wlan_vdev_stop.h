/*
 * vdev stop and down.
 *
 * A started vdev is taken off its channel by stop and an up vdev out of
 * service by down; down always includes a stop.  Start and restart call
 * both to clear the previous state, so both are harmless on a vdev that is
 * not up or not started.  Everything runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

/* Stops a started vdev; nothing when ifActive is clear. */
void wlan_vdev_stop(wlan_vdev *vdev);
/* Stop plus the down work; safe on any vdev (null included). */
void wlan_vdev_down(wlan_vdev *vdev);

/* Calls so far (tests, dumps). */
struct wlan_vdev_stop_calls {
    uint32_t stops;
    uint32_t stops_active;        /* stops that found the vdev active */
    uint32_t downs;
};
const wlan_vdev_stop_calls *wlan_vdev_stop_calls_get(void);
void wlan_vdev_stop_calls_reset(void);
