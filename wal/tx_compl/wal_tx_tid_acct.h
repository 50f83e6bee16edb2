/*
 * The TID queue accounting the scheduler asks: how much a TID has to send.
 *
 * Read from "WLAN_SCHED0" (and any thread that holds the TID); the counts
 * it reads are kept by the TID enqueue and the completion path.
 */
#pragma once

#include <cstdint>

#include "wal/wal_peer.h"

struct wal_htt_stats_req;

/* The TID's queue depth for the scheduler: 0 while its second flags word
 * marks it paused (bits 22, 23); with cmds_only set the schedule commands
 * pending for it; otherwise one for a pending flush mark (flags bit 20,
 * second-flags bit 27), one for a pending-work mark (second-flags bits 21,
 * 30), the frames of its software frame queue unless the TQM holds its
 * host frames (it manages the TID's MSDU queues, WAL_TID_SF_TQM_MSDUQ),
 * and, when it does or flags bit 21 is set,
 * the MSDUs of its MSDU queues plus its MPDUs pending.  The uplink TIDs
 * 25-28 give their uplink queue in bytes (below).  0 for no TID. */
#define WAL_TID_F_PENDING_FLUSH (1u << 20)
#define WAL_TID_F2_FLUSH_MARK (1u << 27)
#define WAL_TID_F2_WORK_MARKS ((1u << 21) | (1u << 30))
/* The uplink TIDs 25-28 (one per access category: 25 AC 1, 26 AC 0, 27
 * AC 2, 28 AC 3) count their peer's uplink queue in bytes: the larger of
 * the category's reported size and the sum of its two pending parts, as
 * the receive path keeps them.  A non-zero debug override replaces TID
 * 26's. */
#define TX_UL_TID_FIRST 25u
#define TX_UL_TID_LAST 28u
#define TX_UL_TID_OVERRIDE 26u
extern uint32_t g_tx_ul_depth_override;
uint32_t tx_send_ul_tid_ac(uint32_t tidno);
uint32_t tx_send_ul_tid_queue(const wal_tid *tid);
/* The queue depth as described above, for every TID and both kinds of count. */
uint32_t tx_send_tid_queue_depth_full(const wal_tid *tid, uint32_t cmds_only);
/* The depth, counted in line in the caller for a downlink TID whose
 * frames wait on its frame queue (not paused, no MSDU queues the TQM
 * manages, no sequence restore): its marks and its frame queue's frames.
 * Any other TID, and cmds_only, take tx_send_tid_queue_depth_full. */
inline uint32_t tx_send_tid_queue_depth(const wal_tid *tid, uint32_t cmds_only)
{
    if (tid == nullptr)
        return 0;
    const uint32_t f2 = tid->flags2;
    const uint32_t f = __atomic_load_n(&tid->flags, __ATOMIC_RELAXED);
    if (cmds_only != 0 || (f2 & WAL_TID_F2_NO_COUNT) != 0 || (f & WAL_TID_F_SEQ_RESTORE) != 0 ||
        (tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) != 0 ||
        WAL_TID_NO(tid) - TX_UL_TID_FIRST <= TX_UL_TID_LAST - TX_UL_TID_FIRST)
        return tx_send_tid_queue_depth_full(tid, cmds_only);
    uint32_t n = (f & WAL_TID_F_PENDING_FLUSH) || (f2 & WAL_TID_F2_FLUSH_MARK) ? 1u : 0u;
    if (f2 & WAL_TID_F2_WORK_MARKS)
        n++;
    const int16_t q = __atomic_load_n(&tid->frq.num_mpdus, __ATOMIC_RELAXED);
    return n + (q > 0 ? (uint32_t)q : 0u);
}
/* Queued bytes of a TID for the scheduler: the uplink queue for TIDs
 * 25-28; the TQM's bytes plus the frame queue's for a TID of a
 * multi-link peer; otherwise 1518 bytes per queued frame. */
#define TX_QUEUED_FRAME_BYTES 1518u
uint32_t tx_send_tid_queued_bytes(const wal_tid *tid);
/* Bytes the TQM last reported for the TID (TIDs 0-7 of a pdev; 0 for
 * others). */
uint32_t tx_send_tid_tqm_bytes(const wal_tid *tid);
/* MSDUs the TID's software MSDU queues hold. */
uint32_t tx_send_tid_msduq_msdus(const wal_tid *tid);

/* ---- queue-size reporting (station vdevs) ---- */

/* The IEEE 802.11ax Queue Size subfield of q bytes (scaling factor in
 * bits 6-7; 254 above 2147328 bytes). */
uint32_t tx_send_queue_size_encode(uint32_t q);
/* The access-category queue size of s bytes: (s + 255) / 256, 254 above
 * 65023 bytes. */
uint32_t tx_send_ac_queue_size_encode(uint32_t bytes);
/* The access category of TIDs 0-7 (0, 1, 1, 0, 2, 2, 3, 3). */
uint32_t tx_send_tid_to_ac(uint32_t tidno);
/* The pdev's station queue-size record: the last byte count and encoded
 * size of TIDs 0-7, the paired TID of each, the TQM bytes of each, the
 * images of the three category registers and their values, and the TIDs
 * whose size is not yet in the MAC.  Reporting runs only while enabled
 * (the pdev's transmit control asks for queue sizes); with ac_opt the
 * category registers are reported too. */
#define TX_QSIZE_TIDS 8u
struct tx_send_qsize_rec {
    uint32_t last_bytes[TX_QSIZE_TIDS];
    uint32_t tqm_bytes[TX_QSIZE_TIDS];
    uint8_t enc[TX_QSIZE_TIDS];
    uint8_t pair[TX_QSIZE_TIDS];
    uint32_t ac_img[3];
    uint8_t ac_val[4];
    uint8_t dirty; /* bit per TID */
    uint8_t enabled;
    uint8_t ac_opt;
    uint8_t pad;
};
struct wal_pdev;
/* The record of a pdev (null for none). */
tx_send_qsize_rec *tx_send_qsize_rec_get(const wal_pdev *pdev);
/* Encodes and publishes tid's queue size (its frame-queue bytes plus the
 * TQM bytes): at once while the pdev is powered up (state 2), else the
 * TID is marked dirty.  Only TIDs 0-7 of a station vdev's peer on an
 * enabled pdev report. */
void tx_send_tid_queue_size_update(wal_tid *tid);
/* Pdev event 0x400: writes the dirty TIDs' sizes in TID order, each with
 * its category's registers (a wal_pdev_evt_cb_t: pdev, event, arg); the
 * first size that waits registers it on its pdev. */
void tx_send_queue_size_event(void *pdev, void *evt, void *arg);
/* A TQM report of a TID: count MPDUs pending and bytes in the TQM; the
 * TID becomes empty (WAL_TIDQ_CF_DRAINED) without MPDUs pending and
 * MSDUs queued, and its queue size is refreshed. */
void tx_send_tid_tqm_update(wal_tid *tid, uint32_t count, uint32_t bytes);
/* A TQM report of one software MSDU queue: count MSDUs.  1 with an error
 * trace for a queue its TID does not hold (index above 4 or not
 * present), else 0; the TID's empty mark and queue size follow. */
struct sw_msduq;
uint32_t tx_send_msduq_update(sw_msduq *q, uint32_t count);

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

/* ---- scheduler queries ---- */

struct wal_peer;
/* Sets the block-ack session of a peer's TID: 1 when the peer has no such
 * TID, else 0.  The window is capped at 32 for a peer without the
 * extended block-ack capability (WAL_PEER_TXC_EXT_BA) below PHY generation
 * 3 (a peer without the HE capability); the frame queue's markers are
 * reset.  Delete (add 0): both windows 1, flag bits 2 and 13 cleared; add:
 * a session already set is deleted first, then both windows, the start
 * sequence number (the TID's sequence base) and flag bit 2.  Flag bit 3
 * follows request. */
#define WAL_PEER_TXC_EXT_BA (1u << 6)
#define WAL_TID_F_BAR_PENDING (1u << 3)
#define WAL_TX_BA_WIN_LEGACY_MAX 32u
uint32_t wal_tx_tid_ba_params_set(wal_peer *peer, uint32_t tidno, uint32_t ssn, uint32_t win, uint32_t add,
                                  uint32_t request);
/* The TID's block-ack start sequence number, read under its mutex: the
 * number of a retried frame at the head of its queue, else the number its
 * next new frame gets (the start an ADDBA request or a BAR names). */
uint32_t wal_tx_tid_ba_ssn_get(wal_tid *tid);
/* The address of the first queued frame's MSDU descriptor when its buffer
 * pool type is 0 or 3, else 0; 0 for a TID of a multi-link peer. */
uint32_t wal_tx_tid_first_mpdu_desc_get(wal_tid *tid);

/* A multi-link link-parameter entry: a signed value (0: the scheduler
 * keeps its own) and a limit. */
struct tx_send_mlo_link_param_t {
    int8_t value;
    uint8_t pad;
    uint16_t limit;
};
static_assert(sizeof(tx_send_mlo_link_param_t) == 4, "an entry is four bytes");
#define TX_MLO_LINK_CLASSES 5u
#define TX_MLO_LINK_CLASS_IDX 4u
/* The entry of own link class own_cls, the other link's class other_cls
 * and class index cls_idx; the default entry (value 0) when any of them
 * is out of the table. */
const tx_send_mlo_link_param_t *tx_send_mlo_link_param_lookup(uint32_t own_cls, uint32_t other_cls, uint32_t cls_idx);
/* The link-parameter entry of a TID (tid_id: the TID's id halfword, TID
 * number in bits 5-9) of a multi-link link peer.  The image keeps no
 * link class or rate per link, so no partner link qualifies and the
 * default entry is returned. */
const tx_send_mlo_link_param_t *tx_send_mlo_link_param(uint32_t tid_id, wal_peer *peer, uint32_t cls_idx);
