/*
 * Test seams of whal_mlo_link: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_mlo_link.h"

/* The counters and the flags back to their start values (tests). */
void whal_mlo_link_reset(void);
