/*
 * Test seams of wlan_peer_rate: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_peer_rate.h"

/* Resets the module's state (ring, counters). */
void wlan_peer_rate_reset(void);
