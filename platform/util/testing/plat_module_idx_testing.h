/*
 * Test seams of plat_module_idx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "platform/util/plat_module_idx.h"

/* Forgets the map, as in a fresh image (tests; the image never calls it). */
void plat_module_idx_reset(void);
