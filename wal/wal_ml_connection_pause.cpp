/*
 * Multi-link connection pause of the transmit data engine's requests.  See
 * wal_ml_connection_pause.h: the peer's own link is blocked and unblocked.
 */
#include "wal/wal_ml_connection_pause.h"

uint32_t wal_ml_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                              const wal_tx_block_cb_data *cb_data)
{
    return wal_peer_tx_block_with_cb(peer, module_id, tid_mask, 1, cb, cb_data);
}

uint32_t wal_ml_peer_tx_unblock(wal_peer *peer, uint32_t module_id, uint32_t tid_mask)
{
    return wal_peer_tx_unblock_with_cb(peer, module_id, tid_mask, nullptr, nullptr);
}
