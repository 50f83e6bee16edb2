/*
 * Test seams of wlan_vdev_up: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_up.h"

/* Clears every vdev's record, the counters and the options (tests, WLAN off). */
void wlan_vdev_up_reset(void);
