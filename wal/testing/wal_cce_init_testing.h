/*
 * Test seams of wal_cce_init: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_cce_init.h"

/* Forgets the contexts of every MAC (the pdevs' pointers are the
 * caller's) and the engine's presence. */
void wal_cce_reset(void);
