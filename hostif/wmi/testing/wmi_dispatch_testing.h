/*
 * Test seams of wmi_dispatch: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "hostif/wmi/wmi_dispatch.h"

/* Forgets every registered table (WLAN off; tests). */
void wmi_dispatch_reset(void);
/* Takes one table out of the list again (a test's own table). */
void wmi_dispatch_unregister(wmi_dispatch_tbl *tbl);
