/*
 * Test seams of wlan_vdev_pause: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_pause.h"

/* Clears the history and the debug words (tests). */
void wlan_vdev_pause_reset(void);
