/*
 * Test seams of wal_vdev_bcn_track: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_vdev_bcn_track.h"

/* Forgets every vdev's histories (tests, WLAN off). */
void wal_vdev_bcn_track_reset(void);
