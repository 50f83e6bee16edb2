/*
 * Test seams of wlan_beacon_tx_offload_wmi: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"

/* Forgets the module's state (tests, WLAN off). */
void wlan_beacon_tx_offload_wmi_reset(void);
