/*
 * Test seams of wal_mac_panic: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_mac_panic.h"

/* Counters, policy words and the block handler table back to their start
 * values (tests). */
void wal_mac_panic_reset(void);
