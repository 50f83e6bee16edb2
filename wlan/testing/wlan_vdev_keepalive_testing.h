/*
 * Test seams of wlan_vdev_keepalive: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_keepalive.h"

/* Forgets the contexts (their timers are not disarmed; tests, WLAN off). */
void wlan_vdev_keepalive_reset(void);
