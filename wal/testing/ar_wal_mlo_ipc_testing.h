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

/* The ring records of which a checked copy is kept, one per side of a
 * channel, and the room there is for them (tests). */
uint32_t wal_mlo_ipc_kept_count(void);
uint32_t wal_mlo_ipc_kept_room(void);
