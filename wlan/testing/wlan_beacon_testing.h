/*
 * Test seams of wlan_beacon: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_beacon.h"

/* Forgets what the host was told (tests, WLAN off). */
void wlan_beacon_tbtt_offset_reset(void);

void wlan_beacon_ctx_reset(void);

/* Takes every vdev's entries off the beacon offload lists (also done by
 * wlan_beacon_ctx_reset). */
void wlan_beacon_offload_list_reset(void);
