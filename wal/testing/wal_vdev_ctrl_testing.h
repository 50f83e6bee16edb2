/*
 * Test seams of wal_vdev_ctrl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_vdev_ctrl.h"

void wal_vdev_ctrl_reset(void);
