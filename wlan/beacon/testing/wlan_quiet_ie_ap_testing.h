/*
 * Test seams of wlan_quiet_ie_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/beacon/wlan_quiet_ie_ap.h"

/* Forgets every record, stops the timers and removes the queries (tests,
 * WLAN off); a vdev left paused or a MAC left halted is not released. */
void wlan_quiet_ie_ap_reset(void);
/* The clock the intervals are measured on (µs); null: the system time. */
void wlan_quiet_ie_ap_clock_set(uint64_t (*now_us_fn)(void));
