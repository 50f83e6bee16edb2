/*
 * Test seams of wal_rc_pdev: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_rc_pdev.h"

void wal_rc_pdev_reset(void);
