/*
 * Test seams of wlan_smps: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/offload/wlan_smps.h"

/* Frees every instance and per-vdev record (WLAN off; tests). */
void wlan_smps_virtual_chan_reset(void);
