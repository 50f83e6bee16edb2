/*
 * Test seams of wlan_dev_init: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_dev_init.h"

/* Forgets every WMI init (WLAN off; tests). */
void wlan_dev_init_reset(void);
