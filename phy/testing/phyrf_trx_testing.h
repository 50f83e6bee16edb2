/*
 * Test seams of phyrf_trx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "phy/phyrf_trx.h"

void phyrf_trx_param18_calls_reset(void);
