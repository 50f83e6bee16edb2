/*
 * Test seams of wlan_wmi_ctrl_path_stats: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_wmi_ctrl_path_stats.h"

/* Forgets the contexts (tests, WLAN off). */
void wlan_cp_stats_reset(void);
