/*
 * Test seams of wmi_dispatch: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/wmi/wmi_dispatch.h"

/* Forgets every registered table (WLAN off; tests). */
void wmi_dispatch_reset(void);
