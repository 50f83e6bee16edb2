/*
 * Test seams of mlo_blockack: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/mlo_blockack.h"

/* Forgets the transmit path's block-ack error counts. */
void wal_ml_ba_recs_reset(void);
