/*
 * Test seams of wal_tx_enque: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_enque.h"

/* Puts pools, counters and configuration back to their start-up values. */
void tx_q_enque_state_reset(void);
