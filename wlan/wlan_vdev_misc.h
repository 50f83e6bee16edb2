/*
 * vdev miscellany: FILS discovery and the per-vdev records of the vdev
 * manager's smaller features.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Vdev ids the miscellany table covers. */
#define WLAN_VDEV_MISC_SLOTS 32u

/* Builds the miscellany table: per_vdev_bytes for each of the 32 vdev ids
 * (module init, once); no table when per_vdev_bytes is 0.  Returns it. */
uint8_t *wlan_vdev_misc_init(wlan_ctx *dev, uint32_t per_vdev_bytes);

struct wlan_vdev;
/* Applies the FILS discovery period (µs, at most 30,720) to the vdev's WAL
 * vdev.  For now it only keeps the value for the FILS discovery sender. */
void wlan_vdev_fils_set_period(wlan_vdev *vdev, uint32_t period_us);
/* The period last applied to a vdev (0 when none). */
uint32_t wlan_vdev_fils_period(const wlan_vdev *vdev);
