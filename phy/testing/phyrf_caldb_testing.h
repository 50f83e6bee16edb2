/*
 * Test seams of phyrf_caldb: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "phy/phyrf_caldb.h"

void phyrf_caldb_test_reset(void);
