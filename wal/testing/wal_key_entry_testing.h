/*
 * Test seams of wal_key_entry: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_key_entry.h"

/* Empties every table (tests). */
void wal_key_entries_reset(void);
