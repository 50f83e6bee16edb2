/*
 * Test seams of wal_rx_refill: what the tests, fuzz targets and benchmarks that
 * run it many times in one process read and reset.
 */
#pragma once

#include "wal/wal_rx_refill.h"

/* Forgets the host refill rings and the history (tests; the pdev
 * contexts go with their soc). */
void wal_rx_refill_forget(void);
