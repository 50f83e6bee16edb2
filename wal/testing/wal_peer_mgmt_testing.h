/*
 * Test seams of wal_peer_mgmt: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_peer_mgmt.h"

void wal_peer_small_rec_reset(void);
