/*
 * Test seams of wlan_peer: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_peer.h"

/* Forgets every peer record, the history and the counters (WLAN off and
 * tests; the records are not given back). */
void wlan_peer_reset(void);
