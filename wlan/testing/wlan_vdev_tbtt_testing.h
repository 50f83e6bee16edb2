/*
 * Test seams of wlan_vdev_tbtt: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_tbtt.h"

/* Forgets the next-DTIM times (tests, WLAN off). */
void wlan_vdev_tbtt_reset(void);
