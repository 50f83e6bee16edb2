/*
 * Test seams of wal_tx_block: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_block.h"

/* Forgets the counts (tests, WLAN off). */
void wal_tx_block_reset(void);
