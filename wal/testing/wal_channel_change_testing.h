/*
 * Test seams of wal_channel_change: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_channel_change.h"

/* Puts every MAC's history and rate-control block back to zero (tests). */
void wal_chan_change_state_reset(void);

void wal_channel_change_trace_reset(void);
