/*
 * Test seams of cmnos_assert: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/cmnos/cmnos_assert.h"

/* Forgets hooks and records (tests). */
void cmnos_assert_reset(void);
