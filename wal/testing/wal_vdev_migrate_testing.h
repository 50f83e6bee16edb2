/*
 * Test seams of wal_vdev_migrate: the reset that puts its state back as an
 * image start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_vdev_migrate.h"

void wal_vdev_migrate_state_reset(void);
