/*
 * Test seam of wal_tx_pn: empties the PN slot pool as a long run of
 * frames in flight would.
 */
#pragma once

#include "wal/wal_tx_pn.h"

/* Takes free PN slots until left remain; the number taken. */
uint32_t pn_alloc_slots_hold(uint32_t left);

/* Empties both pools and the counters (tests). */
void pn_alloc_reset(void);
