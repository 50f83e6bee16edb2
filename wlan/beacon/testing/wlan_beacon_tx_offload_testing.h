/*
 * Test seams of wlan_beacon_tx_offload: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/beacon/wlan_beacon_tx_offload.h"

/* Frees every context and pool record kept here (tests, WLAN off). */
void wlan_bcn_offload_reset(void);
/* Puts the beacon path's module-wide words, its send and the diagnostic
 * ring back as an image start leaves them. */
void wlan_bcn_swba_reset(void);
void wlan_bcn_compl_reset(void);
