/*
 * Test seams of wal_spectral: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_spectral.h"

/* Forgets every pdev's state (tests, WLAN off). */
void wal_spectral_state_reset(void);
