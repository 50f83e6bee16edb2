/*
 * Test seams of ar_wal_mlo_ipc: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/ar_wal_mlo_ipc.h"

/* Forgets the receive records, the doorbell statistics, the own link and
 * the shared-state pointers (tests). */
void wal_mlo_ipc_reset(void);
