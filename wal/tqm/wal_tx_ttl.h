/*
 * MSDU time to live: each vdev has a TTL per access category (0: none),
 * and the scheduler's dispatch and completion ask, for every TID they
 * touch, that what has aged past it be dropped.  Frames in the TID's own
 * frame queue carry their expiry in bits 20-31 of descriptor word 2 (32 ms
 * units, the top bit a phase bit; below 0x100000: none); expired frames
 * complete as dropped through the status generator, which gives host
 * buffers back to the host.
 *
 * Called on "WLAN_SCHED0" (dispatch and completion) and by the TID flush
 * on the TID's owner; the frame-queue walk holds the TID's mutex.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_tid;

#define TX_SEND_TTL_ACS 4u
#define TX_SEND_TTL_VDEVS 128u

/* Sets (ms, 0 = none) and reads the TTL of access category ac of vdev;
 * set answers 3 for no vdev or an ac above 3. */
uint32_t tx_send_vdev_ttl_set(const wal_vdev *vdev, uint32_t ac, uint32_t ttl_ms);
uint32_t tx_send_vdev_ttl_get(const wal_vdev *vdev, uint32_t ac);

/* Expires tid's frames: 0 when they were expired now or nothing had to
 * be done (TTL 0, the TTL switch off); 5 when PPDUs or schedule commands
 * of the TID are in flight, which leaves the expiry pending and traced. */
#define TX_SEND_TTL_INFLIGHT 5u
uint32_t tx_send_ttl_check(wal_pdev *pdev, wal_tid *tid);

/* The oldest MAC time (us) a frame of tid may have been queued at: now_us
 * minus the TTL of its access category, 0 when now_us is below the TTL;
 * the TTL in us goes to *ttl_us (when given). */
uint64_t tx_send_ttl_threshold(const wal_tid *tid, uint64_t now_us, uint32_t *ttl_us);

/* The 12-bit expiry of a frame queued at now_ms with ttl_ms, as its
 * descriptor word 2 carries it in bits 20-31. */
uint32_t tx_send_ttl_stamp(uint64_t now_ms, uint32_t ttl_ms);
/* Whether a 12-bit expiry has passed at now_ms (wrap-safe). */
bool tx_send_ttl_expired(uint32_t expiry, uint64_t now_ms);

/* TQM-side expiry of a TID whose host frames the TQM holds: with force,
 * or when more than the TTL has passed since the TID's last pass, each of
 * its MSDU queues that exists, is not being flushed and has a record gets
 * the TQM's expiry command with the threshold of tx_send_ttl_threshold,
 * except a busy queue that drains fast enough (more than 99 dequeues and
 * at most dequeues x TTL(us) / 2^20 MSDUs).  When commands went out and
 * the last pass is older than the rerun interval or the TQM context still
 * has commands outstanding, the TID's expiry flush follows: at once, or
 * marked pending while the TID has schedule commands in flight.  4 when
 * the vdev has no TTL for the TID's category or the TID is empty, else 0. */
#define TX_SEND_TQM_TTL_NONE 4u
uint32_t tx_send_tqm_msdu_ttl(wal_pdev *pdev, wal_tid *tid, uint32_t force);

/* The TID's expiry flush: clears its pending mark and sends the TQM the
 * flush of what is older than threshold (us) through cmdq. */
struct wal_tqm_cmdq;
void tx_send_tqm_ttl_flush(wal_tid *tid, wal_tqm_cmdq *cmdq, uint64_t threshold);

/* TQM command sub-operations of the expiry (type-2 commands): one MSDU
 * queue (argument: the queue's number; parameters: the threshold's low
 * and high words) and the TID's flush (argument: the peer; second
 * argument: the TID's bit; parameters as before). */
#define TX_SEND_TQM_SUB_MSDUQ_EXPIRE 8u
#define TX_SEND_TQM_SUB_TTL_FLUSH 9u

/* Settings and counters. */
#define TX_SEND_TTL_DBG_OFF (1u << 3) /* the TTL switch: no expiry at all */
#define TX_SEND_TTL_DBG_TQM_LOG (1u << 2) /* "MSDUTTL TQM" per MSDU queue */
struct tx_send_ttl_cfg {
    uint8_t dbg;
    uint32_t expired;  /* frames dropped by the TTL */
    uint32_t deferred; /* checks that found work in flight */
    uint32_t tqm_rerun_ms = 1000; /* the TQM expiry's flush rerun interval */
    uint32_t tqm_expiries;        /* TQM expiry commands sent */
    uint32_t tqm_flushes;         /* TQM expiry flushes sent */
};
extern tx_send_ttl_cfg g_tx_send_ttl_cfg;
/* Whether the TID's TTL pass is pending (work was in flight). */
bool tx_send_ttl_pending(const wal_tid *tid);
