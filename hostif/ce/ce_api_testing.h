/*
 * Test seams of ce_api: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/ce/ce_api.h"

void ce_hw_common_reset(void);
