/*
 * Test seams of wlan_powersave_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/powersave/wlan_powersave_ap.h"

/* Forgets every context (tests, WLAN off). */
void wlan_ps_ap_reset(void);
