/*
 * Test seams of wlan_thread: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "pcie_radio/platform/wlan_thread/wlan_thread.h"

/* Back to the table as built and empty contexts (tests, WLAN stop). */
void wlan_thread_tbl_reset(void);
