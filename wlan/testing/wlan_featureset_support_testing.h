/*
 * Test seams of wlan_featureset_support: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wlan/wlan_featureset_support.h"

/* Requests that reached it (tests). */
uint32_t wlan_featureset_requests(void);
