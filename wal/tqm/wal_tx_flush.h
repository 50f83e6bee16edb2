/*
 * TID flushes: removing the frames the firmware still holds for a peer's
 * TID, completing them to their owners as flushed (status 255), and having
 * the TQM reclaim what its queues hold, for a reason (a single bit: peer
 * deletion, a key change, a vdev stop, a block-ack change, a link move).
 *
 * Every flush runs on the scheduler thread that owns the TID's pdev
 * ("WLAN_SCHED0" for the first pdev).  wal_peer_tid_flush_req and the
 * many-TID requests (_wal_peer_flush_tids, _wal_vdev_flush_tids) may be
 * called on any thread: off the owner they post thread message 53, whose
 * handler checks that the object still has the identity the message
 * carries and runs the single-TID flush for each TID that still exists.
 * The owner walks a peer's TID list under the peer's lock and drains a
 * TID's frame queue under the TID's mutex; the TID's reason, flag and
 * state words change with atomic read-modify-write, since the transmit and
 * completion threads read them.
 *
 * A reason stays in the TID's reason mask from the drain until the TQM has
 * reclaimed the TID's queues: the reclaim's commands answer as thread
 * message 50 on the owner, and the last answer ends the flush (checks,
 * the reason cleared; a TID flushed for its release is freed then).  A
 * second request for a reason in the mask is absorbed.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_tid;
struct wal_vdev;

/* Flush reasons the flush itself treats specially. */
#define WAL_TID_FLUSH_R_SINGLE 0x1u /* a TQM remove-MPDU on the partner link */
#define WAL_TID_FLUSH_R_XRETRY 0x2u /* the station kickout */
#define WAL_TID_FLUSH_R_NOSTAT_MASK 0xEu
#define WAL_TID_FLUSH_R_10 0x10u
#define WAL_TID_FLUSH_R_40 0x40u
#define WAL_TID_FLUSH_R_FREE 0x100u /* the TID is released once flushed */
#define WAL_TID_FLUSH_R_400 0x400u
#define WAL_TID_FLUSH_R_LINK_SWITCH 0x800u
#define WAL_TID_FLUSH_R_UMAC_MIGRATION 0x1000u
/* Flush reasons under which the TID takes no new schedule command. */
#define WAL_TID_FLUSH_R_CLEANUP 0x1BC0u

/* tidq flush_flags. */
#define WAL_TID_FL_SELECTIVE_RUN (1u << 1) /* the flush under way is selective */
#define WAL_TID_FL_SN_SYNC (3u << 2)       /* TQM sequence-number sync pending (multi-link kickout) */
#define WAL_TID_FL_PARTNER_PAUSED (1u << 4)
#define WAL_TID_FL_XRETRY (1u << 5)      /* xretry on the master link */
#define WAL_TID_FL_XRETRY_LINK (1u << 6) /* xretry on a link that is not the master */
#define WAL_TID_FL_LOR_IN_PROG (1u << 7) /* a link-ownership clear runs */
#define WAL_TID_FL_LOR_HW_FLUSH (1u << 8) /* the clear asked a flush of the hardware queue */
#define WAL_TID_FL_LOR_RETRY (1u << 9)    /* the clear's TQM command is to be sent again */
#define WAL_TID_FL_PENDING (1u << 11)
#define WAL_TID_FL_SELECTIVE_OK (1u << 16)
#define WAL_TID_FL_QUEUE_USED (1u << 21)
#define WAL_TID_FL_MOVED (1u << 23)
/* tidq flush_state. */
#define WAL_TID_FS_ML_QUEUE (1u << 16)
#define WAL_TID_FS_ML_QUEUE2 (1u << 21)
#define WAL_TID_FS_LINK_SWITCHED (1u << 24)
#define WAL_TID_FS_MOVED_SKIPPED (1u << 29)
#define WAL_TID_FS_REPEATED (1u << 30)
/* tidq flush_wait: bits 0-4 the TID limit a partner link sent (type 19). */
#define WAL_TID_FW_LIMIT5 0x1Fu
/* tidq flush_opt. */
#define WAL_TID_FO_UNCOND0 (1u << 0)
#define WAL_TID_FO_LINK_OWN (1u << 1)     /* the TID's queue ownership moves between links */
#define WAL_TID_FO_LOR_EXCLUDED (1u << 2) /* the TID takes no part in link-ownership clears */
#define WAL_TID_FO_UNCOND5 (1u << 5)
#define WAL_TID_FO_SELECTIVE (1u << 6)
#define WAL_TID_FO_MOVED_OK (1u << 7)
/* Peer tx_opt. */
#define WAL_PEER_TXO_REPEAT_MARK (1u << 1)
#define WAL_PEER_TXO_TRACE (1u << 5)

/* The flush answers 5 when a partner chip flushes the TID instead. */
#define WAL_TID_FLUSH_PARTNER 5u
/* A request that could not be posted to the owner thread (its queue is
 * full): nothing happens and the caller may ask again. */
#define WAL_TID_FLUSH_E_POST 1u

/* Thread message 53, 24 bytes: kind, object, reason, identity (16 bits),
 * ctrl_flags, tid_bitmap. */
#define WAL_TID_FLUSH_MSG_ID 53u
#define WAL_TID_FLUSH_MSG_BYTES 24u
#define WAL_TID_FLUSH_KIND_TID 0u
#define WAL_TID_FLUSH_KIND_PEER 1u
#define WAL_TID_FLUSH_KIND_VDEV 2u
#define WAL_TID_FLUSH_KIND_ALL 3u
/* Kind 4: kind 1 for only the frames a mark made queued before the
 * request (wal_peer_flush_tids_mark). */
#define WAL_TID_FLUSH_KIND_PEER_MARKED 4u
/* ctrl_flags bit 3 of a kind-1 request: run the lifetime check instead. */
#define WAL_TID_FLUSH_CTRL_LIFETIME (1u << 3)

/* Registers the handler of message 53 (the soc attach). */
void wal_tx_flush_attach(void);
/* Accounts n frames taken out of a TID's frame queue: its MPDU count
 * lowered, and an empty queue's tail, padding and counts cleared; the
 * TID's count stamp raised (wal_tid_count_changed). */
void wal_tid_frq_removed(wal_tid *tid, uint32_t n);

/* ---- one TID ------------------------------------------------------------------------------- */

/* Flushes tid for reason: off the pdev's flush thread posts message 53 and
 * returns 0 (WAL_TID_FLUSH_E_POST when the post fails); on it runs
 * wal_peer_tid_flush with the argument rule (a selective-option TID keeps
 * arg only with WAL_TID_FL_SELECTIVE_OK). */
uint32_t wal_peer_tid_flush_req(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg);
/* The work of wal_peer_tid_flush_req, whose entry (wal_tx_flush_req_entry.cpp)
 * hands every request here, also one for no TID. */
uint32_t wal_peer_tid_flush_request(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg);
/* The same on the flush thread, without the thread test. */
uint32_t wal_peer_tid_flush_in_thread(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg);
/* The flush: 0, or WAL_TID_FLUSH_PARTNER when the coordinated multi-link
 * flush has the partner chip flush. */
uint32_t wal_peer_tid_flush(wal_pdev *pdev, wal_tid *tid, uint32_t reason, uint32_t arg);
/* Records reason in the TID's mask (flags bit 0 also marks the flush
 * pending): 1 for a first request; for a repeated one bit 2 of flags. */
uint32_t wal_peer_tid_flush_mark(wal_tid *tid, uint32_t reason, uint32_t flags);
/* A TID whose release is wanted and that has no schedule command left in
 * flight gets its memory release queued behind its completions, once;
 * called by the flush end and by the command completion that takes the
 * TID's last command. */
void wal_tid_release_if_idle(wal_tid *tid);
/* Has the TQM reclaim the TID's queues through the calling thread's
 * command queue, retrying up to 10 times, WAL_TID_FLUSH_RETRY_US apart,
 * while commands cannot be sent: 0 once every command is sent (the flush
 * ends with their answers) or when the thread has no command queue, 1 when
 * some could not be sent. */
uint32_t wal_peer_tid_flush_wait_tqm(wal_pdev *pdev, wal_tid *tid, uint32_t arg);
/* Microseconds the TQM wait sleeps between tries. */
#define WAL_TID_FLUSH_RETRY_US 1000u
/* The answer of one reclaim command of tid (message 50 on the owner):
 * the last one ends the flushes waiting for it. */
void wal_peer_tid_flush_reclaim_done(void *tid, uint32_t data, uint32_t exec_status, uint32_t code);

/* ---- many TIDs --------------------------------------------------------------------------- */

/* Posts a kind-1 request for the TIDs of tid_bitmap of the peer to the
 * scheduler thread of its pdev, from any thread: 0, or
 * WAL_TID_FLUSH_E_POST. */
uint32_t _wal_peer_flush_tids(wal_peer *peer, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags);
/* Posts the flush of every vdev's special TIDs on the soc (message 53,
 * kind 3, with the pdev and its MAC id) to the pdev's flush thread, and
 * logs it: 0, or WAL_TID_FLUSH_E_POST. */
uint32_t wal_pdev_flush_all_non_pause_tids(wal_pdev *pdev);
/* Marks every frame queued now on the peer's TIDs of tid_bitmap as due
 * to the next kind-4 flush: a request that runs later on the flush thread
 * then takes only these, not the frames the host sends in the meantime.
 * It takes the peer's lock and each TID's queue lock. */
void wal_peer_flush_tids_mark(wal_peer *peer, uint32_t tid_bitmap);
/* Posts a kind-4 request: _wal_peer_flush_tids for the frames marked by
 * wal_peer_flush_tids_mark before it; frames queued since stay queued. */
uint32_t wal_peer_flush_marked_tids(wal_peer *peer, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags);
/* Posts a kind-2 request for every peer of the vdev. */
uint32_t _wal_vdev_flush_tids(wal_vdev *vdev, uint32_t tid_bitmap, uint32_t reason, uint32_t ctrl_flags);
/* Flushes the TIDs of bitmap of the peer on the calling (owner) thread. */
void wal_peer_flush_tids_local(wal_peer *peer, uint32_t bitmap, uint32_t arg, uint32_t reason);
/* Message 53's handler. */
void _wal_peer_flush_tids_msg_hdlr(void *arg, void *msg, uint16_t len);

/* The flushes' statistics, counted since the WAL's attach (the soc's,
 * all pdevs together). */
struct wal_tx_flush_stats {
    uint32_t drains;          /* TIDs drained */
    uint32_t frames;          /* frames completed as flushed */
    uint32_t ends;            /* flushes ended */
    uint32_t dropped;         /* messages dropped */
    uint32_t post_failed;     /* requests the flush thread's queue refused */
    uint32_t late;            /* flushes that ended with frames queued after their drain */
    uint32_t releases_queued; /* TID memory releases queued behind completions */
};
const wal_tx_flush_stats *wal_tx_flush_stats_get(void);
