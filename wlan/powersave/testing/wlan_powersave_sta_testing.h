/*
 * Test seams of wlan_powersave_sta: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/powersave/wlan_powersave_sta.h"

/* Forgets every handle and the state-machine object (tests, WLAN off). */
void wlan_ps_sta_reset(void);

/* Handles in use (tests). */
uint32_t wlan_ps_sta_handles_in_use(void);
