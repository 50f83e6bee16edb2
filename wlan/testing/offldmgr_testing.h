/*
 * Test seams of offldmgr: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/offldmgr.h"

/* Forgets every registration and counter (WLAN off; tests). */
void offldmgr_reset(void);
