/*
 * Multi-link connection pause as the transmit data engine calls it: block
 * and unblock a peer's TIDs for a module.
 *
 * These calls act on the peer's own link through the connection pause of
 * wal_tx_block.h (a block with a completion, an unblock at once); they do
 * not reach the other links of a multi-link peer.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx_block.h"

struct wal_peer;

/* WAL_TX_BLOCK_POSTED with the completion to follow, or an error status. */
uint32_t wal_ml_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                              const wal_tx_block_cb_data *cb_data);
/* 0, or WAL_TX_BLOCK_EINVAL. */
uint32_t wal_ml_peer_tx_unblock(wal_peer *peer, uint32_t module_id, uint32_t tid_mask);
