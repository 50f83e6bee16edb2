/*
 * Test seams of wal_concurrency: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_concurrency.h"

void wal_random_mac_reset(void);
void wal_concurrency_event_log_reset(void);

/* The soc's random-address table: valid bits and entries (tests). */
uint8_t wal_random_mac_valid(void);
