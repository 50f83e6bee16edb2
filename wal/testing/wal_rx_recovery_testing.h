/*
 * Test seams of wal_rx_recovery: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_rx_recovery.h"

/* Back to the defaults (tests).  The check itself is
 * wal_rx_recovery_sfm_check (wal_rx_control.h). */
void wal_rx_hang_reset(void);
