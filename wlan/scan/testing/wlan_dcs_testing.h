/*
 * Test seams of wlan_dcs: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/scan/wlan_dcs.h"

void wlan_dcs_calls_reset(void);
