/*
 * Test seams of resmgr: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/resmgr/resmgr.h"

/* Forgets the device's record (WLAN off; tests).  Memory stays with its arena. */
void resmgr_reset(void);
