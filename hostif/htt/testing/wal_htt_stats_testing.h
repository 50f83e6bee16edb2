/*
 * Test seam of the HTT extended statistics: a bound on the size of the
 * confirmation buffers, so that a test can make a reply span several
 * messages.
 */
#pragma once

#include <cstdint>

/* Confirmation buffers are at most bytes long (the 28-byte prefix
 * included); 0 lifts the bound. */
void wal_htt_stats_max_len_set(uint32_t bytes);

/* The static record (tests). */
wal_htt_stats_req *wal_htt_stats_req_get(void);

/* Forgets the static record and the counters (tests). */
void wal_htt_stats_reset_state(void);
