/*
 * Test seams of whal_coex_mci: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_coex_mci.h"

void whal_coex_hw_reset(void);
