/*
 * Test seams of cmnos_allocram: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

/* Back to no arenas and no records (tests). */
void cmnos_allocram_reset(void);
