/*
 * Connection pause of a peer's TIDs for the control path: block the TIDs
 * of a mask for one pause module and learn, through a completion, when the
 * block is in place (nothing of the peer queued with the old state goes out
 * any more); unblock them again.  Key installation blocks for module 19
 * (unicast) or 20 (group); peer deletion and reconstruction use others.
 *
 * On the target the request travels to the peer's transmit thread, which
 * pauses the queues and runs the completion there once they are drained.
 * Here the transmit path is a stand-in: a block with a completion is kept
 * in a FIFO until the test completes it (wal_tx_block_complete_next), so a
 * test decides exactly when the completion runs.  Unblocks and blocks
 * without completion take effect at once.  The blocked TIDs of each
 * (sw_peer_id, module) are kept so a test can see what is held.
 *
 * Runs on any WLAN thread; a module-wide mutex guards the FIFO and the
 * table, and completions run with no lock held.
 */
#pragma once

#include <cstdint>

struct wal_peer;

/* What a completion receives: the requester's cookie and the peer's id. */
struct wal_tx_block_cb_data {
    uint32_t cookie;
    uint32_t sw_peer_id;
};
typedef void (*wal_tx_block_cb_t)(wal_tx_block_cb_data *cb_data);

/* Result of a block request whose completion follows later. */
#define WAL_TX_BLOCK_POSTED 9u
/* Status for a bad request (no peer, no TIDs, module out of range). */
#define WAL_TX_BLOCK_EINVAL 3u
/* Status when the pending FIFO is full; no completion will follow. */
#define WAL_TX_BLOCK_ENOSPC 2u
/* Pause modules are 0 .. this - 1. */
#define WAL_TX_BLOCK_MODULES 128u
/* Block requests that can wait for their completion at once. */
#define WAL_TX_BLOCK_PENDING_MAX 32u

/* Blocks the TIDs of tid_mask of the peer for module_id; enable must be 1.
 * With a completion: WAL_TX_BLOCK_POSTED, and cb(copy of *cb_data) runs
 * once the block is in place; without one: 0, in place at once.  An error
 * status means nothing was blocked and no completion follows. */
uint32_t wal_peer_tx_block_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_block_cb_t cb, const wal_tx_block_cb_data *cb_data);
/* The block request without completion: enable 1 blocks, 0 unblocks; 9. */
uint32_t wal_peer_tx_block(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable);
/* Unblocks the TIDs of tid_mask for module_id at once; the completion, when
 * given, runs before the call returns.  0, or WAL_TX_BLOCK_EINVAL. */
uint32_t wal_peer_tx_unblock_with_cb(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, wal_tx_block_cb_t cb,
                                     const wal_tx_block_cb_data *cb_data);

/* ---- the stand-in's controls (tests) --------------------------------------------------- */

/* A block request as the transmit path received it. */
struct wal_tx_block_req {
    uint32_t sw_peer_id;
    uint32_t module_id;
    uint32_t tid_mask;
    wal_tx_block_cb_t cb;
    wal_tx_block_cb_data cb_data;
};
/* Runs the oldest pending completion: true, or false when none waits. */
bool wal_tx_block_complete_next(void);
/* Runs every pending completion (those queued meanwhile included); the count. */
uint32_t wal_tx_block_complete_all(void);
/* Completions waiting. */
uint32_t wal_tx_block_pending(void);
/* The i-th pending request (0 the oldest); false when there is none. */
bool wal_tx_block_pending_at(uint32_t i, wal_tx_block_req *out);
/* TIDs of the peer blocked for module_id. */
uint32_t wal_tx_block_mask(uint32_t sw_peer_id, uint32_t module_id);
/* Counts of requests seen: blocks (with or without completion), unblocks. */
struct wal_tx_block_counts {
    uint32_t blocks;
    uint32_t unblocks;
    wal_tx_block_req last_block;
    wal_tx_block_req last_unblock;
};
const wal_tx_block_counts *wal_tx_block_counts_get(void);
/* Forgets the FIFO, the table and the counts (tests, WLAN off). */
void wal_tx_block_reset(void);

/* ---- TID flush requests ------------------------------------------------------------------ */

/* Asks the peer's scheduler thread to flush the TIDs of tid_mask for reason
 * (mode: the flush kind).  Here recorded only: the transmit path's stand-in
 * queues nothing, so there is nothing to flush. */
void _wal_peer_flush_tids(wal_peer *peer, uint32_t tid_mask, uint32_t reason, uint32_t mode);
struct wal_tx_flush_rec {
    uint32_t count;
    uint32_t sw_peer_id;
    uint32_t tid_mask;
    uint32_t reason;
    uint32_t mode;
};
const wal_tx_flush_rec *wal_tx_flush_rec_get(void);
