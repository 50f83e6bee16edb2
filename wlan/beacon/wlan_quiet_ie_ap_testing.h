/*
 * Test seams of wlan_quiet_ie_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/beacon/wlan_quiet_ie_ap.h"

/* Forgets every record (tests, WLAN off). */
void wlan_quiet_ie_ap_reset(void);
