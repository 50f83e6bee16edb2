/*
 * Test seams of whal_error_handler: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_error_handler.h"

/* Settings and counters back to their start values, statistics zeroed
 * (tests). */
void whal_error_handler_reset(void);
