/*
 * Concurrency bookkeeping of the soc: the TSF-id and station-id history
 * rings and the receive packet-number check contexts.
 */
#pragma once

#include <cstdint>

struct wal_soc;

/* A history ring of fixed-size entries. */
struct wal_hist_ring {
    uint32_t entries;
    uint32_t entry_bytes;
    uint32_t next;
    uint8_t *buf;
};

#define WAL_TSF_HIST_ENTRIES 128u
#define WAL_TSF_HIST_ENTRY_BYTES 40u
#define WAL_STAID_HIST_ENTRIES 128u
#define WAL_STAID_HIST_ENTRY_BYTES 32u

void wal_concurrency_tsf_hist_alloc(wal_soc *soc);
void wal_concurrency_staid_hist_alloc(wal_soc *soc);
wal_hist_ring *wal_concurrency_tsf_hist(void);
wal_hist_ring *wal_concurrency_staid_hist(void);

/* The receive packet-number check contexts of the soc. */
void wal_rx_pn_ctx_init(wal_soc *soc);
void *wal_rx_pn_ctx_get(void);
