/*
 * Test seams of wal_dstall: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_dstall.h"

/* Contexts back to zero, globals to their start values (tests). */
void wal_dstall_reset_all(void);
