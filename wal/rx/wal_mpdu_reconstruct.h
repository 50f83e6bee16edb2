/*
 * MPDU reconstruction: when the receive recovery finds that the MPDUs the
 * TQM holds for a peer must be rebuilt (after a hardware error on a
 * queue), the peer's TQM-queued TIDs are marked for reconstruction,
 * blocked for pause module 68 and, once the block is in place, flushed so
 * that the transmit path rebuilds their MPDUs.
 *
 * mpdu_reconstruct runs on the receive recovery's thread; the block's
 * completion runs on the requester's thread when the connection pause
 * answers.  The peer's reconstruct mask (in its extension record) changes
 * atomically; the per-TID fields are written under the peer's TID mutex.
 * A TID stays in the mask until the transmit path has rebuilt it and
 * clears its bit, and a second request for it meanwhile changes nothing.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct wal_tx_pause_rsp;

#define WAL_RECON_PAUSE_MODULE 68u
#define WAL_RECON_REASONS 4u /* reason indexes with a counter of their own */
#define WAL_RECON_FLUSH_REASON_FIRST 16u
#define WAL_RECON_FLUSH_REASON_SECOND 1024u
#define WAL_RECON_FLUSH_MODE 3u
/* Trace record kinds. */
#define WAL_RECON_TRACE_REQ 14u
#define WAL_RECON_TRACE_BLOCKED 15u
/* The queue-cache flags word of trace 15 when the peer is gone. */
#define WAL_RECON_TRACE_NO_QPEER 0xDEAD0000u

/* A TID's reconstruction state.  The TID record has no room for it: one
 * record per element of the soc's TID pool set, in a table of the soc
 * taken from arena 3 on the soc's first reconstruction and found by the
 * TID's element index.  The counters keep counting across the lives of
 * the element. */
struct wal_tid_recon {
    uint32_t words[3]; /* the transmit path's rebuild state, cleared at the start */
    uint8_t flags;     /* bit 0 cleared at the start */
    uint8_t pad[3];
    uint32_t cnt[WAL_RECON_REASONS]; /* requests by reason index */
    uint32_t req_us;                 /* cmnos microseconds (low word) of the last request */
    uint32_t block_us;               /* ... and of its block's completion */
};
/* The record of tid; null for a TID outside the soc's TID pool set (or
 * before the peer pools exist). */
wal_tid_recon *wal_tid_recon_get(const wal_tid *tid);

/* Marks and blocks the peer's TQM-queued TIDs that are not freed, being
 * deleted or already reconstructing; a reason index from
 * WAL_RECON_REASONS on is counted nowhere. */
void mpdu_reconstruct(wal_peer *peer, uint32_t reason);
/* The block's completion: cb_arg carries the sw_peer_id, tids_on the TIDs
 * blocked; stores the block time and flushes them with reasons 16 and
 * then 1024 (mode 3). */
void mpdu_reconstruct_block_cb(const wal_tx_pause_rsp *rsp);
/* The peer's reconstruct mask (0 without an extension record). */
uint32_t wal_peer_recon_mask(const wal_peer *peer);
