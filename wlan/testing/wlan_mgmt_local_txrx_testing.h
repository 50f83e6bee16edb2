/*
 * Test seams of wlan_mgmt_local_txrx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_mgmt_local_txrx.h"

/* Forgets the frames still in flight (tests). */
void wlan_mgmt_local_send_reset(void);
