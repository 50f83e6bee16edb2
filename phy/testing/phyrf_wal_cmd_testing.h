/*
 * Test seams of phyrf_wal_cmd: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "phy/phyrf_wal_cmd.h"

void phyrf_wal_cmd_rec_reset(void);
