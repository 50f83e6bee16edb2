/*
 * Test seams of phyrf_caldb: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "phy/phyrf_caldb.h"

void phyrf_caldb_test_reset(void);

/* Calls of phyrf_cal_ReleaseAltTblIdx so far (tests). */
uint32_t phyrf_cal_release_alt_calls(void);
