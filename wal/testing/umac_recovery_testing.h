/*
 * Test seams of umac_recovery: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/umac_recovery.h"

/* Forgets everything, the local copy's memory too (tests; arena memory is
 * not freed). */
void umac_recovery_reset(void);
