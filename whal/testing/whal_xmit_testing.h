/*
 * Test seams of whal_xmit: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_xmit.h"

void whal_xmit_ert_panic_count_reset(void);
