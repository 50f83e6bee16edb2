/*
 * Test seams of platform_bdf_cal: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/platform_bdf_cal.h"

/* Back to the state at load (tests). */
void plat_bdf_cal_reset(void);
