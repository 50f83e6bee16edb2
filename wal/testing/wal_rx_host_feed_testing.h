/*
 * Test seams of wal_rx_host_feed: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_rx_host_feed.h"

/* Forgets the path (tests). */
void wal_rx_host_feed_forget(void);
