/*
 * Test seams of wal_connection_pause: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_connection_pause.h"

void wal_vdev_tx_pause_reset(void);
