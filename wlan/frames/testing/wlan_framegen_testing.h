/*
 * Test seams of wlan_framegen: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/frames/wlan_framegen.h"

/* Forgets every row and the pool (WLAN off; tests). */
void wlan_frmgen_app_ie_reset(void);

/* Back to this radio's elements (tests). */
void wlan_frmgen_band_ie_reset(void);
