/*
 * A peer's statistics for the host's HTT statistics request (type 11):
 * the peer details TLV, then the TLVs the request's mask selects, and the
 * reset of a peer's counters by mask.
 *
 * Called on "WLAN_HIF" by the statistics dispatch with a request whose
 * parameters come from the host: param 0 bit 0 names the peer by MAC
 * address (param 2 bytes 0-3, param 3 bits 0-15 bytes 4-5), else bits 1-16
 * are its sw_peer_id; param 1 is the TLV mask.  Lookups never assert.
 *
 * A request with param 0 bit 17 resets the named peer's counters by the
 * mask instead of reporting them, and is answered with an empty complete
 * confirmation; with bit 18 as well the reset runs on the peer's thread
 * (the first of its pdev's peer threads, message 92), which sends that
 * confirmation once done.
 */
#pragma once

#include <cstdint>

struct wal_htt_stats_req;

#define WAL_HTT_STATS_TYPE_PEER 11u

/* TLV tags. */
#define WAL_PSTAT_TAG_DETAILS 61u
#define WAL_PSTAT_TAG_RATE 60u
#define WAL_PSTAT_TAG_TX 62u
#define WAL_PSTAT_TAG_RX 63u
/* Per created TID (mask bit 4), a tag-69 TLV and a tag-64 TLV.  Tag 69,
 * the queue figures: word 1 the TID number, 2 sw_peer_id, 3 MSDUs and 4
 * bytes enqueued, 5 enqueue drops, 6-9 the frames the firmware, the
 * hardware, the completions (pending) and the host hold, 10 MPDUs pending,
 * 11 the queued MPDUs (bits 0-15) and held frames (16-31), 12 the queued
 * bytes, 13 the TSF of the last enqueue, 14 1 when the TID has a receive
 * reorder record.  Tag 64, the queue state: word 1 the TID number, 2 the
 * TID's flags, 3 its scheduler state, 4-5 words 0-1 of its TQM queue
 * descriptor, 6 sw_peer_id, 7 bits 0-19 and (in 20-23) bits 27-30 of the
 * transmit state's queue word and (bit 24) whether the state owns a TQM
 * descriptor, 8 the active MSDU queues, 9 the scheduler word, 10 the
 * announced MSDU queues, 11 the two block-ack windows (low, high half).
 * A created TID that is being deleted carries only its number and
 * sw_peer_id. */
#define WAL_PSTAT_TAG_TID 69u
#define WAL_PSTAT_TAG_TID_QUEUE 64u
#define WAL_PSTAT_TAG_SCHED 99u
#define WAL_PSTAT_TAG_EXT_RATE 174u
#define WAL_PSTAT_TAG_IDS 180u

/* Bits of param 0 of a host request. */
#define WAL_PSTAT_REQ_BY_MAC (1u << 0)
#define WAL_PSTAT_REQ_RESET (1u << 17)
#define WAL_PSTAT_REQ_ON_PEER_THREAD (1u << 18)
/* The reset's message to the peer's thread: p1 the host's cookie, p2 the
 * sw_peer_id, p3 the mask. */
#define WAL_PEER_STATS_RESET_MSG_ID 92u
void wal_peer_stats_reset_msg_hdlr(void *arg, uint64_t cookie, uint32_t sw_peer_id, uint32_t mask);

/* The rate window of tag 60 in microseconds. */
#define WAL_PSTAT_RATE_WINDOW_US 60000000ull
/* Word 19 of tag 60: seconds since the more recent (kind 2) of the peer's
 * two 32-bit activity stamps of index 0. */
#define WAL_PSTAT_RATE_IDLE_WORD 19u
#define WAL_PSTAT_ACT_KIND_RECENT 2u
#define WAL_PSTAT_US_PER_S 1000000u

/* Appends the TLVs of peer sw_peer_id for mask; nothing (and a log) for a
 * missing or deleting peer.  Returns the TLVs written. */
uint32_t wal_htt_peer_stats_req(wal_htt_stats_req *req, uint32_t mask, uint32_t sw_peer_id, uint32_t extra);
/* The type-11 producer: takes the peer and the mask from the request,
 * writes, commits with status 0 (1 when a TLV did not fit). */
void wal_htt_peer_stats(wal_htt_stats_req *req);
/* Clears the masked counters of the request's peer (reset pass, or a
 * host's reset request: then also answered, or handed to the peer's
 * thread). */
void wal_htt_peer_stats_reset(wal_htt_stats_req *req);

/* The counters a peer's statistics report, per sw_peer_id (ids past the
 * table have none): the rate window's start and its halfwords, and the
 * counter areas the reset clears. */
#define WAL_PSTAT_IDS 1024u
struct wal_peer_htt_counters {
    uint64_t window_start_us; /* 0: no window open */
    uint16_t cur[4];          /* three figures and a minimum */
    uint16_t last[4];
    uint32_t tx[150];   /* tag 62 */
    uint32_t rx[168];   /* tag 63 */
    uint32_t totals[8]; /* tag 99: four 64-bit totals */
    uint32_t ext[23];   /* tag 174 */
    uint32_t ids[2];    /* tag 180 */
};
wal_peer_htt_counters *wal_peer_htt_counters_get(uint32_t sw_peer_id);
