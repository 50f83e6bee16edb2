/*
 * Test seams of wlan_keymgmt: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/offload/wlan_keymgmt.h"

void wlan_keymgmt_reset(void);
