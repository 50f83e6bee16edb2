/*
 * Test seams of wlan_quiet_ie_sta: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/beacon/wlan_quiet_ie_sta.h"

/* Frees every context (tests). */
void wlan_quiet_ie_sta_reset(void);
