/*
 * Test seams of platform_bdf_and_cal: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "platform/hostdata/platform_bdf_and_cal.h"

/* Back to the state of a fresh image (tests; the image never calls it). */
void platform_bdf_cal_reset(void);
