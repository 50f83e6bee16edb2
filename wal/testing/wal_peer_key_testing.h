/*
 * Test seams of wal_peer_key: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_peer_key.h"

/* Back to no settings and no key history (tests and WLAN off). */
void wal_peer_key_reset(void);
