/*
 * Test seams of platform_mlo: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/platform_mlo.h"

/* Back to the state at load (tests). */
void platform_mlo_reset(void);
