/*
 * Multi-link transmit control: the link-ownership clear request.  Called
 * on the scheduler thread when a TID leaves the ACTIVE pause state; with
 * the transmit feature word's link-ownership bits clear (the defaults) it
 * records the request and does nothing else.
 */
#include "wal/wal_mlo_tx.h"

static wal_mlo_tx_rec wal_mlo_tx_calls;

void wal_mlo_link_ownership_clear_req(wal_tid *tid)
{
    wal_mlo_tx_calls.clear_req++;
    wal_mlo_tx_calls.last_tid = tid;
}

wal_mlo_tx_rec *wal_mlo_tx_rec_get(void) { return &wal_mlo_tx_calls; }

void wal_mlo_tx_rec_reset(void) { wal_mlo_tx_calls = wal_mlo_tx_rec{}; }
