/*
 * Multi-link inter-chip messages: what the platform's rings call of it.
 */
#pragma once

#include <cstdint>

/* Rings the multi-link doorbell towards the other radio image for a ring
 * whose producer and consumer threads are given; signal 7 is also counted
 * in the per-link doorbell statistics.  Any thread. */
void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal);

/* What the doorbell has been asked so far (the partner's view until the
 * doorbell register path exists; tests read it). */
struct wal_mlo_doorbell_stats {
    uint32_t rings;          /* every call */
    uint32_t sig7_rings;     /* calls with signal 7 */
    uint32_t last_producer;
    uint32_t last_consumer;
    uint32_t last_signal;
};
void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out);
