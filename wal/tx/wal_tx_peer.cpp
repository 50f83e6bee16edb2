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
