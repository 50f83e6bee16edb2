/*
 * WMM admission control of a peer's video and voice traffic: per AC the
 * medium time used and admitted per second, and what happens when an AC
 * that ran over its admission comes back under it: in mode 1 (block) its
 * TIDs are unblocked, in mode 0 (downgrade) they are blocked again
 * (module 37) to be re-queued on the target queue.
 *
 * Runs on the peer's owning thread (the periodic update, once a second).
 * The records are kept per sw_peer_id in this module.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_peer;
struct wal_vdev;
struct wal_tx_pause_rsp;
struct wal_tid;

#define WAL_WMMAC_MODULE 37u
#define WAL_WMMAC_AC_VI 2u
#define WAL_WMMAC_AC_VO 3u
#define WAL_WMMAC_MODE_DOWNGRADE 0u
#define WAL_WMMAC_MODE_BLOCK 1u
#define WAL_WMMAC_MODE_NO_DOWNGRADE 2u

struct wal_wmmac_ac_rec {
    uint32_t used;       /* medium time consumed */
    uint32_t admitted;   /* medium time admitted per second */
    uint32_t one_sec;    /* 1,000,000 */
    uint32_t target_q;   /* the queue a downgraded AC goes to */
    uint32_t txq_status; /* 1 while used exceeds admitted */
    uint32_t mode;
};

struct wal_wmmac_peer {
    wal_wmmac_ac_rec ac[4]; /* BE, BK, VI, VO */
    uint32_t blocked;       /* TIDs blocked by the admission control */
    uint32_t in_use;
    cmnos_timer timer; /* the periodic update, on the peer's owning thread */
};

/* The periodic update's period and the flush reason of a no-downgrade
 * AC's blocked TIDs. */
#define WAL_WMMAC_PERIOD_US 1000000u
#define WAL_WMMAC_FLUSH_REASON 0x200u

/* Creates the peer's records (2 when the peer cannot have one, else 0),
 * clears its vdev's VI and VO admission flags and arms the periodic update
 * for a second on the calling thread, the peer's owning thread. */
uint32_t wal_wmmac_init(wal_peer *peer);
/* Disarms the update (on the owning thread) and releases the records. */
void wal_wmmac_free(wal_peer *peer);
/* The vdev's admission flag of VI or VO (the update charges the AC only
 * while it is set). */
void wal_wmmac_vdev_admit_set(const wal_vdev *vdev, uint32_t ac, uint32_t on);
bool wal_wmmac_vdev_admits(const wal_vdev *vdev, uint32_t ac);
/* The update, every second per peer with records (arg: its sw_peer_id):
 * a no-downgrade AC's blocked TIDs are flushed and released, then the
 * status of VO and of VI is updated while the vdev admits it; re-arms. */
void wal_wmmac_periodic_update(cmnos_timer *timer, uint32_t arg);
/* The peer's records, null without them. */
wal_wmmac_peer *wal_wmmac_peer_get(const wal_peer *peer);
/* One status step of an AC (nothing without records or admission). */
void wal_wmmac_status_update(wal_peer *peer, uint32_t ac);
/* ---- admission from the host --------------------------------------------------------- */

/* Thread message 95 on the peer's owning thread (the pause owner,
 * "WLAN_SCHED0"), call form: p1 = AC | admitted time << 32, p2 = the
 * action, p3 = the peer's sw_peer_id.  Actions 0 and 1 are the admission's
 * downgrade mode, 2 its removal; 3 creates the peer's records and 4 frees
 * them (the peer's creation and deletion). */
#define WAL_WMMAC_MSG_ID 95u
#define WAL_WMMAC_ACT_REMOVE 2u
#define WAL_WMMAC_ACT_CREATE 3u
#define WAL_WMMAC_ACT_FREE 4u
/* Hands an admission change of the peer's AC to its owning thread: in
 * place on it, else as message 95.  1 done or posted, 0 not.  A creation
 * (WAL_WMMAC_ACT_CREATE) clears the vdev's VI and VO admission flags on
 * the calling thread, in the order of the host's commands; the owning
 * thread then makes the records and leaves the flags as they are, as it
 * does when a change comes for a peer without records. */
uint32_t wal_wmmac_admission_post(wal_peer *peer, uint32_t ac, uint32_t admitted, uint32_t action);
/* On a station vdev only: posts message 95 with the three words and the
 * peer (w0 and w1 its 64-bit first argument, w2 the second, the peer's
 * sw_peer_id the third) to the pdev's owning thread; 1 posted. */
uint32_t wal_vdev_wmmac_post(wal_peer *peer, uint32_t w0, uint32_t w1, uint32_t w2);
/* The admission change on the owning thread: nothing for a peer that is
 * gone or an AC other than VI and VO.  A removal in block mode of an AC
 * whose vdev requires admission blocks its TIDs and flushes their queued
 * frames; any other change releases the AC's blocked TIDs.  The AC takes
 * the admitted time, an action of 0 or 1 its mode, and the update restarts
 * for a second.  Creates the records when the peer has none. */
void wal_wmmac_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* ---- the crossing of the admitted time ---------------------------------------------- */

/* The best-effort queue, where a de-prioritised category goes. */
#define WAL_WMMAC_Q_BE 1u

/* A completed PPDU of the TID used used_us of the medium ("WLAN_SCHED0";
 * nothing for 0 or a peer without records).  When the peer's vdev needs
 * admission on neither VI nor VO, the TID's admission mark
 * (WAL_TID_SW_WMMAC_ACM) is cleared and nothing else happens.  Only video
 * and voice queues (queue id 2 or 3) are accounted, and only for a
 * category (the TID's access category, above 3 counting as BE) that is VI
 * or VO and needs admission on the vdev: the mark is set for those,
 * cleared for the others.  A record with no admitted time or already over
 * is left; otherwise the used time grows, and when it reaches the
 * admitted time the record is marked over ("WMMAC_USED_TIME_EXCEED") and
 * the category's two TIDs are blocked (mode 1, "WMMAC_Q_DROP") or moved
 * with wal_wmmac_set_queue (mode 0, "WMMAC_Q_DEPRIO"): a voice queue to
 * the video queue unless video needs admission too, everything else to
 * the best-effort queue.  The periodic update brings the record back. */
void wal_wmmac_ppdu_used(wal_tid *tid, uint32_t used_us);
/* Blocks the peer's TIDs of tid_mask for module 37, with
 * wal_wmmac_pause_cb as the block's completion. */
void wal_wmmac_block_tids(wal_peer *peer, uint32_t tid_mask);
/* For TIDs 4-7 of a peer with records: keeps qid as the queue of the
 * TID's category; a TID with frames queued moves to it at once (its queue
 * id, bits 1-5 of its scheduler word), one with none is blocked instead
 * and moved by the block's completion. */
void wal_wmmac_set_queue(wal_peer *peer, uint32_t tidno, uint32_t qid);

/* The completion of a downgrade's block (module 37; the argument is the
 * peer's sw_peer_id): each blocked VI or VO TID in downgrade mode moves to
 * its AC's target queue and is unblocked. */
void wal_wmmac_pause_cb(const wal_tx_pause_rsp *rsp);
