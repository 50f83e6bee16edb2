/*
 * Test seams of wlan_vdev_start: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_start.h"

/* Clears every vdev's record and the module's counters (tests, WLAN off). */
void wlan_vdev_start_reset(void);
