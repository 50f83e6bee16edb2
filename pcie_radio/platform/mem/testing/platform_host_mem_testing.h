/*
 * Test seams of platform_host_mem: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/mem/platform_host_mem.h"

/* Back to the state at load (tests). */
void plat_host_mem_reset(void);
