/*
 * Test seams of wal_tx_frame_svc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_frame_svc.h"

void tx_send_ppdu_stats_send_reset(void);
