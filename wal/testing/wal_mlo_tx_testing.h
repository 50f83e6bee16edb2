/*
 * Test seams of wal_mlo_tx: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_mlo_tx.h"

/* Forgets the link-ownership clears waiting for a hardware-queue flush. */
void wal_mlo_link_ownership_reset(void);
/* Forgets every flush record (tests, WLAN off). */
void wal_mlo_tid_flush_reset(void);
