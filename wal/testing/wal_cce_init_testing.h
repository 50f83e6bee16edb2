/*
 * Test seams of wal_cce_init: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_cce_init.h"

void wal_cce_del_owner_rec_reset(void);
