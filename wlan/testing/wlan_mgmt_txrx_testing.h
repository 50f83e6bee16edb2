/*
 * Test seams of wlan_mgmt_txrx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wlan/wlan_mgmt_txrx.h"

/* Forgets counters, held completions and frames in flight (tests). */
void wlan_mgmt_txrx_reset(void);

void wlan_mgmt_rx_frame_count_reset(void);

/* Counts n frames handed to the WAL by another path as outstanding (tests,
 * benchmarks). */
void wlan_mgmt_tx_outstanding_add(int32_t n);
