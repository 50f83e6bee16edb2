/*
 * Test seams of wlan_pmf: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/offload/wlan_pmf.h"

void wlan_pmf_reset(void);
