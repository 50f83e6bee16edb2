/*
 * Test seams of plat_sampler: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/debug/plat_sampler.h"

/* Forgets everything (tests, WLAN off). */
void plat_sampler_reset(void);
