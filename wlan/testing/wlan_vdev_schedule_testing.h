/*
 * Test seams of wlan_vdev_schedule: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_schedule.h"

/* Clears every record (tests, WLAN off); does not delete requests. */
void wlan_vdev_sched_reset(void);
