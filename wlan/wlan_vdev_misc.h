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
