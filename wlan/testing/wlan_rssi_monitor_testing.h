/*
 * Test seams of wlan_rssi_monitor: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_rssi_monitor.h"

/* Forgets every context and client (tests, WLAN off). */
void rssi_monitor_reset(void);
