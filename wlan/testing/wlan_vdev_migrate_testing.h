/*
 * Test seams of wlan_vdev_migrate: the reset that puts its state (the
 * WAL's migration calls) back as an image start leaves it, for the tests,
 * fuzz targets and benchmarks that run it many times in one process.
 */
#pragma once

#include "wlan/wlan_vdev_migrate.h"

void wlan_vdev_migrate_reset(void);
