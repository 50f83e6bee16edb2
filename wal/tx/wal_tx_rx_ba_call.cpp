/*
 * The entry of a partner link's receive block-ack parameters (see
 * wal_tx.h): no receive reorder queue is programmed for them in this
 * image, so it does nothing.  It sits in a file of its own so that a test
 * can link its own entry ahead of the WAL's library.
 */
#include "wal/wal_tx.h"

void wal_tx_tid_rx_ba_params_set(wal_peer *peer, uint32_t tidno, uint32_t seq_st, uint32_t win_sz, uint32_t state)
{
    (void)peer, (void)tidno, (void)seq_st, (void)win_sz, (void)state;
}
