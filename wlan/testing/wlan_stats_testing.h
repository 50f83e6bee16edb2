/*
 * Test seams of wlan_stats: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_stats.h"

/* Forgets the records (tests, WLAN off). */
void wlan_stats_reset(void);

void wlan_stats_calls_reset(void);
