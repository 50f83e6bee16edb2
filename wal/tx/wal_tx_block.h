/*
 * Connection pause of a peer's TIDs for the control path: block the TIDs
 * of a mask for one pause module and learn, through a completion, when the
 * block is in place (nothing of the peer queued with the old state goes out
 * any more); unblock them again.  Key installation blocks for module 19
 * (unicast) or 20 (group); peer deletion and reconstruction use others.
 *
 * These are the connection pause's peer block and unblock requests
 * (wal_connection_pause.h): a single-link peer's request runs on the
 * pdev's owner thread, a multi-link peer's goes to every link
 * (wal_ml_connection_pause.h).  The completion runs on the requester's
 * thread, once the TIDs have settled, with the response record: the
 * requester's cookie is its callback argument (wal_tx_block_rsp_data).
 *
 * Runs on any WLAN thread; the counts have a module-wide mutex.
 */
#pragma once

#include <cstdint>

#include "wal/wal_connection_pause.h"
#include "wal/wal_tx_flush.h"

struct wal_peer;

/* What a requester gives and its completion gets back: its cookie and the
 * peer's id. */
struct wal_tx_block_cb_data {
    uint32_t cookie;
    uint32_t sw_peer_id;
};
/* A completion: the connection pause's response record. */
typedef wal_tx_pause_cb_t wal_tx_block_cb_t;
/* The cookie and sw_peer_id of a completion's response. */
wal_tx_block_cb_data wal_tx_block_rsp_data(const wal_tx_pause_rsp *rsp);

/* Result of a block request whose completion follows later. */
#define WAL_TX_BLOCK_POSTED 9u
/* Status for a bad request (no peer, no TIDs, module out of range). */
#define WAL_TX_BLOCK_EINVAL 3u
/* Pause modules are 0 .. this - 1. */
#define WAL_TX_BLOCK_MODULES 128u

/* Blocks the TIDs of tid_mask of the peer for module_id; enable must be 1.
 * WAL_TX_BLOCK_POSTED, and cb(response) runs on this thread once the block
 * is in place; 0 for a link of a multi-link peer that is not its primary
 * link (the primary link blocks every link).  An error status means
 * nothing was blocked and no completion follows. */
uint32_t wal_peer_tx_block_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_block_cb_t cb, const wal_tx_block_cb_data *cb_data);
/* The block request without completion: enable 1 blocks, 0 unblocks; 9. */
uint32_t wal_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable);
/* Unblocks the TIDs of tid_mask for module_id; the completion, when given,
 * runs on this thread once they are released.  0, or WAL_TX_BLOCK_EINVAL. */
uint32_t wal_peer_tx_unblock_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                                     const wal_tx_block_cb_data *cb_data);

/* TIDs of the peer that module_id blocks now (owner thread, tests). */
uint32_t wal_tx_block_mask(uint32_t sw_peer_id, uint32_t module_id);
/* A block or unblock request as it was asked. */
struct wal_tx_block_req {
    uint32_t sw_peer_id;
    uint32_t module_id;
    uint32_t tid_mask;
    wal_tx_block_cb_t cb;
    wal_tx_block_cb_data cb_data;
};
/* Counts of requests asked: blocks (with or without completion), unblocks. */
struct wal_tx_block_counts {
    uint32_t blocks;
    uint32_t unblocks;
    wal_tx_block_req last_block;
    wal_tx_block_req last_unblock;
};
const wal_tx_block_counts *wal_tx_block_counts_get(void);

/* ---- TID flush requests: wal_tx_flush.h ---------------------------------------------------- */
