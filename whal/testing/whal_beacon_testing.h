/*
 * Test seams of whal_beacon: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_beacon.h"

/* Forgets every slot (tests, WLAN off). */
void whal_beacon_reset(void);
