/*
 * Test seam of the multi-link TID-to-link messages: what the handlers did.
 */
#pragma once

#include <cstdint>

/* Messages handled, and those dropped because the TID's peer is gone or
 * being deleted (its identity no longer matches the message's). */
struct wal_ml_peer_tlt_counts {
    uint32_t update_status;
    uint32_t ownership_clear;
    uint32_t dropped;
};
const wal_ml_peer_tlt_counts *wal_ml_peer_tlt_counts_get(void);
