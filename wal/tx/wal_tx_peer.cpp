/*
 * Per-peer services of the transmit path that the multi-link peer code
 * calls on the thread of the host's peer commands: the soc peer
 * attributes kept in each queue-cache entry, and the partner links'
 * receive block-ack parameters, which are recorded and program no
 * reorder queue.
 */
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"

uint32_t wal_tx_soc_peer_attr_get(uint32_t sw_peer_id, uint32_t attr)
{
    const qcache_peer *e = sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    return e != nullptr && attr < WAL_TX_PEER_ATTRS ? e->tx_attr[attr] : 0u;
}

void wal_tx_soc_peer_attr_set(uint32_t sw_peer_id, uint32_t attr, uint32_t value)
{
    qcache_peer *e = sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (e != nullptr && attr < WAL_TX_PEER_ATTRS)
        e->tx_attr[attr] = value;
}

static wal_tx_rx_ba_rec wal_tx_rx_ba_calls;

void wal_tx_tid_rx_ba_params_set(wal_peer *peer, uint32_t tidno, uint32_t seq_st, uint32_t win_sz, uint32_t state)
{
    wal_tx_rx_ba_calls.calls++;
    wal_tx_rx_ba_calls.sw_peer_id = peer != nullptr ? peer->sw_peer_id : WAL_SW_PEER_ID_NONE;
    wal_tx_rx_ba_calls.tidno = tidno;
    wal_tx_rx_ba_calls.seq_st = seq_st;
    wal_tx_rx_ba_calls.win_sz = win_sz;
    wal_tx_rx_ba_calls.state = state;
}

const wal_tx_rx_ba_rec *wal_tx_rx_ba_rec_get(void) { return &wal_tx_rx_ba_calls; }

void wal_tx_rx_ba_rec_reset(void) { wal_tx_rx_ba_calls = wal_tx_rx_ba_rec{}; }
