/*
 * Multi-link transmit control as the connection pause calls it: the
 * request to clear a TID's multi-link link ownership when the TID leaves
 * the scheduler.
 */
#pragma once

#include <cstdint>

struct wal_tid;

/* Asks for the clearing of the TID's link ownership (from the RT thread or
 * the scheduler).  The clear runs only with one of bits 15-17 of the
 * transmit feature word set; the image's defaults leave them clear, so the
 * request is counted and nothing else happens (no message 166). */
void wal_mlo_link_ownership_clear_req(wal_tid *tid);
/* Requests seen (tests, dumps). */
struct wal_mlo_tx_rec {
    uint32_t clear_req;
    wal_tid *last_tid;
};
wal_mlo_tx_rec *wal_mlo_tx_rec_get(void);
void wal_mlo_tx_rec_reset(void);
