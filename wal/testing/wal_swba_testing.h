/*
 * Test seams of wal_swba: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_swba.h"

/* Forgets every pdev's beacon context (tests, WLAN off). */
void wal_swba_ctx_reset(void);
