/* Test seams of the per-peer power-save operations and statistics. */
#pragma once

#include <cstdint>

/* Where the next statistics walk starts. */
uint32_t wal_tx_peer_stats_next_get(void);
/* Clears every record, the pdevs' quiet flags and the walk's place. */
void wal_tx_peer_ps_reset(void);
