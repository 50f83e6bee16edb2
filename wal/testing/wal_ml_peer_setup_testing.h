/*
 * Test seams of wal_ml_peer_setup: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_ml_peer_setup.h"

void wal_ml_peer_setup_rec_reset(void);
