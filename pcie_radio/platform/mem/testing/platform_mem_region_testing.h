/*
 * Test seams of platform_mem_region: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/mem/platform_mem_region.h"

/* Empties every row (tests). */
void plat_region_reset(void);
