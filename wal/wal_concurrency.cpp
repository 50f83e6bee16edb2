/*
 * TSF-id and station-id histories: each a ring of the last 128 slot
 * changes, allocated once by the soc attach on "WLAN BE" and written later
 * by the slot code (which appends; nothing here takes a lock yet).
 *
 * The packet-number check contexts are the receive path's per-soc state;
 * this first form only allocates them.
 */
#include "wal/wal_concurrency.h"

#include "wal/wal_soc.h"

static wal_hist_ring *wal_tsf_hist;
static wal_hist_ring *wal_staid_hist;
static void *wal_rx_pn_ctx;

static wal_hist_ring *wal_hist_ring_alloc(uint32_t entries, uint32_t entry_bytes)
{
    wal_hist_ring *r = (wal_hist_ring *)wal_alloc_soc_mem(sizeof(*r));
    r->entries = entries;
    r->entry_bytes = entry_bytes;
    r->next = 0;
    r->buf = (uint8_t *)wal_alloc_soc_mem(entries * entry_bytes);
    return r;
}

void wal_concurrency_tsf_hist_alloc(wal_soc *soc)
{
    (void)soc;
    wal_tsf_hist = wal_hist_ring_alloc(WAL_TSF_HIST_ENTRIES, WAL_TSF_HIST_ENTRY_BYTES);
}

void wal_concurrency_staid_hist_alloc(wal_soc *soc)
{
    (void)soc;
    wal_staid_hist = wal_hist_ring_alloc(WAL_STAID_HIST_ENTRIES, WAL_STAID_HIST_ENTRY_BYTES);
}

wal_hist_ring *wal_concurrency_tsf_hist(void)
{
    return wal_tsf_hist;
}

wal_hist_ring *wal_concurrency_staid_hist(void)
{
    return wal_staid_hist;
}

/* Allocates an empty context; the checks fill it per peer and TID. */
void wal_rx_pn_ctx_init(wal_soc *soc)
{
    (void)soc;
    wal_rx_pn_ctx = wal_alloc_soc_mem(64);
}

void *wal_rx_pn_ctx_get(void)
{
    return wal_rx_pn_ctx;
}
