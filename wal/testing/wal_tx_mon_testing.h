/*
 * Test seams of wal_tx_mon: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_tx_mon.h"

/* Forgets every ring and timer (tests). */
void wal_tx_mon_reset(void);
