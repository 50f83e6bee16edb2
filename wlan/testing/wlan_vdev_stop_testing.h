/*
 * Test seams of wlan_vdev_stop: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_stop.h"

void wlan_vdev_stop_calls_reset(void);
