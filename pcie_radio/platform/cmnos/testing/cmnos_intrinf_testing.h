/*
 * Test seams of cmnos_intrinf: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"

/* Back to before the first init (tests). */
void cmnos_intr_reset(void);
