/*
 * The TID queue accounting the scheduler asks: how much a TID has to send.
 *
 * Read from "WLAN_SCHED0" (and any thread that holds the TID); the counts
 * it reads are kept by the TID enqueue and the completion path.
 */
#pragma once

#include <cstdint>

struct wal_tid;
struct wal_htt_stats_req;

/* The TID's queue depth for the scheduler: the frames of its software
 * frame queue; with cmds_only set, the schedule commands pending for it.
 * It does not count what the TQM holds for the TID.  0 for no TID. */
uint32_t tx_send_tid_queue_depth(const wal_tid *tid, uint32_t cmds_only);

/* A TID's sequence-number bitmaps: numbers in use, the pending and the
 * released masks. */
struct tx_send_sn_bitmap {
    uint16_t in_use;
    uint16_t pad;
    uint64_t pending;
    uint64_t released;
};
/* Releases count sequence numbers: lowers the in-use count, moves the
 * lowest count set bits of the pending mask (all with count 64) to the
 * released mask and returns the moved bits. */
uint64_t tx_send_sn_bitmap_release(tx_send_sn_bitmap *bm, uint32_t count);

/* A TID's queue statistics as a statistics request reports them: the
 * frames the hardware, the firmware and the host hold, those pending on
 * completions, the MPDUs pending, the totals of the TID and the frames
 * the scheduler flushed for the request. */
struct wal_tid_tqm_stats {
    uint32_t tid_no;
    uint32_t hw_count;
    uint32_t sw_count;
    uint32_t pending_count;
    uint32_t host_count;
    uint32_t mpdus_pending;
    uint32_t sw_peer_id;
    uint32_t msdus;
    uint32_t bytes;
    uint32_t drops;
    uint32_t flushed;
};
/* The TLV of one TID's queue statistics: tag 64, the eleven words of
 * wal_tid_tqm_stats in order (the sw_peer_id in word 6). */
static_assert(sizeof(wal_tid_tqm_stats) == 11 * 4, "eleven words");
#define WAL_TID_TQM_STATS_TAG 64u
#define WAL_TID_TQM_STATS_WORDS 11u
/* Takes the TID's counts into st; flushed is the count handed in. */
void wal_tid_tqm_stats_update(const wal_tid *tid, uint32_t flushed, wal_tid_tqm_stats *st);
/* Writes st into the request as one TLV; 8 when the request's buffer
 * has no room for it (nothing written), else 0. */
uint32_t wal_tid_tqm_stats_write(wal_htt_stats_req *req, const wal_tid_tqm_stats *st);
