/*
 * Test seams of wal_beacon: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_beacon.h"

/* Forgets the beacon state of every vdev and pdev (tests, WLAN off). */
void wal_vdev_bcn_state_reset(void);
