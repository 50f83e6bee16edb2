/*
 * Scheduler requests: how other threads change state that "WLAN_SCHED0"
 * owns.  A poster writes message 75 (a 32-byte sched_algo_req) into the
 * scheduler thread's queue; the thread runs the request there
 * (sched_algo_req_handler) and, when the request names a callback, sends
 * message 76 back to the requester's thread, where the callback runs.
 * Beside the dispatch this holds the requests' own handlers: suspending
 * and resuming a peer's TIDs, the registration of every TID of a vdev's
 * peers, the deterministic-scheduling probe of a vdev, the sounding and
 * ranging triggers of a TID and the scheduler side of a peer's deletion.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct wal_tid;

#define SCHED_REQ_MSG_ID 75u
#define SCHED_REQ_REPLY_MSG_ID 76u
#define SCHED_DET_PROBE_RESULT_MSG_ID 195u

/* Message 75's payload, little-endian words. */
#define SCHED_REQ_MSG_BYTES 32u
#define SCHED_REQ_REPLY_BYTES 8u

typedef void (*sched_algo_req_cb_t)(void *arg);

struct sched_algo_req {
    uint32_t type;      /* SCHED_REQ_* (0..23) */
    uint32_t requester; /* the requester's thread id */
    uint32_t cb;        /* sched_algo_req_cb_t, 0: none */
    uint32_t cb_arg;
    uint32_t p[4];
};
static_assert(sizeof(void *) != 4 || sizeof(sched_algo_req) == SCHED_REQ_MSG_BYTES, "request is 32 bytes");

/* Request types. */
#define SCHED_REQ_PEER_RESUME 0u
#define SCHED_REQ_PEER_SUSPEND 1u
#define SCHED_REQ_VDEV_TIDS_REGISTER 2u
#define SCHED_REQ_VDEV_TIDS_UNREGISTER 3u
#define SCHED_REQ_TID_REGISTER 4u
#define SCHED_REQ_TID_UNREGISTER 5u
#define SCHED_REQ_BA 6u /* the host's block-ack requests (wal_ba_host_req_sched) */
#define SCHED_REQ_PEER_MIGRATE 7u
#define SCHED_REQ_TXBF_SETUP 10u
#define SCHED_REQ_TXBF_TEARDOWN 11u
#define SCHED_REQ_SOUNDING_RESTART 12u
#define SCHED_REQ_VDEV_TXBF_TEARDOWN 13u
#define SCHED_REQ_DET_PROBE_STOP_SYNC 14u
#define SCHED_REQ_STANDALONE_SOUNDING 16u
#define SCHED_REQ_11AZ_NTBR 17u
#define SCHED_REQ_TBR_PEER_SETUP 18u
#define SCHED_REQ_TBR_PEER_REMOVE 19u
#define SCHED_REQ_SEQ_RELEASE_ALL 21u
#define SCHED_REQ_DET_PROBE_START 22u
#define SCHED_REQ_DET_PROBE_STOP 23u
#define SCHED_REQ_TYPE_MAX 23u

/* Second-state-word flags of a TID's trigger requests. */
#define SCHED_TID_TRIG_SOUNDING 0x200000u
#define SCHED_TID_TRIG_11AZ 0x40000000u

/* The special TIDs (18, 19, 21, 22 and 29) the scheduler remembers across
 * a suspension whether or not they are registered. */
#define SCHED_SPECIAL_TID_MASK 0x206C0000u

/* ---- posting ---------------------------------------------------------------------------- */

/* Reserves message 75 on the target thread, fills it and posts it: 0, or
 * 1 when the target has no room (an error trace). */
uint32_t sched_algo_req_post(uint32_t target, uint32_t requester, uint32_t type, sched_algo_req_cb_t cb, void *cb_arg,
                             uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
/* Posts a request of type with one parameter and no callback: 0. */
uint32_t sched_algo_req_post_nocb(uint32_t target, uint32_t requester, uint32_t type, uint32_t p0);
/* Resume (resume non-zero, type 0) or suspend (type 1) the scheduler TIDs
 * of peer on its pdev's scheduler thread. */
uint32_t sched_algo_peer_tids_req(wal_peer *peer, uint32_t resume);
/* Deterministic-scheduling probe of vdev: start (type 22) and stop (23);
 * the synchronous stop (type 14) waits until the scheduler stopped it. */
uint32_t sched_algo_det_probe_start_req(wal_vdev *vdev, uint32_t value, uint32_t first_ms, uint32_t second_ms);
uint32_t sched_algo_det_probe_stop_req(wal_vdev *vdev);
uint32_t sched_algo_det_probe_stop_sync(wal_vdev *vdev);
/* TxBF teardown of vdev's peers other than its BSS peer (type 13) on the
 * scheduler thread; waits until it ran: 0, or 1 when nothing was posted. */
uint32_t sched_algo_vdev_txbf_teardown_sync(wal_vdev *vdev);
/* Standalone sounding of a peer's TID: 0 posted (type 16); 3 for values
 * out of range for the peer's capability, an unknown peer or no TID. */
uint32_t sched_algo_standalone_sounding_req(wal_pdev *pdev, uint32_t sw_peer_id, uint32_t tid_num, uint32_t v1,
                                            uint32_t v2);
/* An 11az non-trigger-based ranging request of peer. */
struct sched_11az_ntbr_req {
    uint32_t value;
    uint8_t kind;
    uint8_t tid_num;
};
/* 0 posted (type 17); 3 without a TID queue. */
uint32_t sched_algo_11az_ntbr_req(wal_peer *peer, const sched_11az_ntbr_req *req);
/* A trigger-based ranging peer's registration (remove 0, type 18) or
 * removal (remove 1, type 19) on its pdev's scheduler thread: 0 posted,
 * 1 when the thread had no room, 3 without a peer. */
uint32_t sched_algo_tbr_peer_update(wal_peer *peer, uint32_t remove);
/* Flushes the peers that vdev's delete-all queued on its pdev's scheduler
 * thread, which owns their TIDs' scheduler state: a call message {vdev,
 * reason} to that thread.  0 posted, 1 when the thread is unknown or had
 * no room, 3 without a vdev. */
#define SCHED_VDEV_PEER_FLUSH_MSG_ID 189u
uint32_t sched_algo_vdev_peer_flush(wal_vdev *vdev, uint32_t reason);
/* The message's handler on the scheduler thread. */
void sched_algo_vdev_peer_flush_msg_hdlr(void *arg, uint64_t vdev, uint32_t reason, uint32_t unused);

/* ---- the scheduler thread's side ------------------------------------------------------------- */

/* Message 75 ("WLAN_SCHED0") and message 76 (the requester's thread). */
void sched_algo_req_handler(void *arg, void *payload, uint16_t length);
void sched_algo_req_reply_hdlr(void *arg, void *payload, uint16_t length);

/* Suspends (resume 0) or resumes a migrating peer's TIDs. */
void sched_algo_peer_tids_suspend(wal_peer *peer, uint32_t resume);
/* Registers (reg non-zero) or unregisters every TID of vdev's peers. */
void sched_algo_vdev_tids_register(wal_vdev *vdev, uint32_t reg);
/* Takes every TID of the peers queued for vdev's delete-all out of the
 * scheduler (off its context's and its peer's lists); the vdev's own and
 * BSS peers stay.  Counts the flush with its reason. */
void sched_algo_vdev_peers_flush(wal_vdev *vdev, uint32_t reason);
struct sched_vdev_flush_stats {
    uint32_t flushes;     /* flushes run on the scheduler thread */
    uint32_t last_reason; /* the reason of the last one */
    uint32_t tids;        /* TIDs taken out by them */
};
const sched_vdev_flush_stats *sched_algo_vdev_flush_stats_get(void);
void sched_algo_vdev_flush_stats_reset(void);
/* Sets flag in the TID's second state word; an unpaused TID is
 * registered and its queue runs a round (source 0x4). */
void sched_algo_tid_trigger_flag(wal_tid *tid, uint32_t value, uint32_t flag);
/* The NTB ranging sequence a TID's ranging request asks for: the
 * request's flag is taken and the peer's sounding goes on the air
 * (wal_rtt_11az_ntb_sound); a paused TID keeps the flag. */
void sched_algo_11az_ntbr_sequence(wal_tid *tid);
/* A TID unregistered while paused becomes paused again. */
void sched_algo_tid_restore_pause(wal_tid *tid);
/* Moves the peers of the vdevs in vdev_bitmap between MACs (type 7):
 * phase 0 takes each migrating peer's TIDs out of the scheduler on the
 * MAC it leaves (remembering the registered and special ones and their
 * pause) and suspends the peer; phase 1, on the MAC it comes to, resumes
 * the peer and registers the remembered TIDs again with their pause;
 * phase 2 ends the pdev's migration and resumes its scheduling.  Every
 * phase, also a refused one, releases the pdev's migration waiter. */
#define SCHED_MIGRATE_OUT 0u
#define SCHED_MIGRATE_IN 1u
#define SCHED_MIGRATE_DONE 2u
void sched_algo_peer_migrate(wal_pdev *pdev, uint32_t vdev_bitmap, uint32_t phase);
/* Posts type 7 for pdev to its scheduler thread and waits for the phase
 * to run (on the scheduler thread itself it runs in place): 0, or 1 when
 * the post fails (nothing waits).  Phases 0 and 1 mark the pdev's migration as in
 * progress; phase 2 clears the mark on the scheduler thread. */
uint32_t sched_algo_peer_migrate_req(wal_pdev *pdev, uint32_t vdev_bitmap, uint32_t phase);
/* The pdev's migration state: its in-progress bit (of its transmit
 * flags), the TIDs phase 0 found not paused, and the waiter. */
#define SCHED_PDEV_TX_F_MIGRATING 0x200u
struct sched_migrate_rec {
    volatile uint32_t tx_flags;
    uint32_t not_paused;
    kora_sem_t waiter;
    uint8_t ready;
};
sched_migrate_rec *sched_algo_migrate_rec_get(const wal_pdev *pdev);

/* The scheduler side of a peer's removal ("WLAN_SCHED0"). */
void sched_algo_peer_delete(wal_peer *peer);
uint32_t sched_algo_peer_delete_count(void);

/* ---- per-TID times the scheduler keeps ---------------------------------------------------------- */

struct sched_tid_times {
    const wal_tid *tid;
    uint32_t pause_ms;   /* when the TID was paused again */
    uint32_t unreg_ms;   /* when the TID was last unregistered */
    uint8_t ttl_pending; /* the TTL pass waits for work in flight (wal_tx_ttl.cpp) */
    uint8_t block_flags; /* SCHED_TID_BLK_*: AC index in bits 5-7 */
    uint8_t pad[2];
    uint32_t tqm_ttl_ms; /* when the TQM's expiry last ran for the TID (wal_tx_ttl.cpp) */
};
/* A TID's per-AC block byte. */
#define SCHED_TID_BLK_BLOCKED (1u << 3)
#define SCHED_TID_BLK_PDEV (1u << 4) /* counted pdev-wide */
#define SCHED_TID_BLK_AC_SHIFT 5

/* The per-AC blocked-TID counters of a pdev (three ACs, then the
 * pdev-wide one) and the AC block bitmap they drive (bit 3 pdev-wide). */
struct sched_ac_block {
    uint16_t count[4];
    uint32_t bitmap;
};
sched_ac_block *sched_algo_ac_block_get(const wal_pdev *pdev);
/* Counts the TID as blocked on its AC (and pdev-wide for uplink TIDs
 * and those marked so); unblock releases what block counted.  Both run on
 * "WLAN_SCHED0". */
void sched_algo_tid_ac_block(wal_pdev *pdev, wal_tid *tid);
void sched_algo_tid_ac_unblock(wal_pdev *pdev, wal_tid *tid);
/* The record of tid (made on first use; a full table shares one spare). */
sched_tid_times *sched_algo_tid_times(const wal_tid *tid);
/* Clears the record of a new TID (a freed TID's slot may come back). */
void sched_algo_tid_times_reset(const wal_tid *tid);

/* ---- per-peer state of the requests ----------------------------------------------------------- */

struct qcache_peer;
struct sched_peer_rec {
    const qcache_peer *peer;
    uint8_t sounding_ctl; /* the standalone sounding's control byte */
    uint8_t az_kind;      /* the kind byte of the last 11az ranging request */
    uint16_t pad;
};
/* The record of a queue-cache peer (made on first use, kept for the
 * entry's life; a full table shares one spare). */
sched_peer_rec *sched_algo_peer_rec(const qcache_peer *e);

/* Settings: the 11az log (default on) and the current ranging parameter
 * the last ranging request set. */
struct sched_req_cfg {
    uint8_t az_log;
    uint32_t ranging_param;
};
extern sched_req_cfg g_sched_req_cfg;
/* Requests of a type that changes no state here, counted per type. */
uint32_t sched_algo_req_unhandled_count(uint32_t type);

/* ---- the deterministic-scheduling probe --------------------------------------------------------- */

#define DET_PROBE_IDLE 0u
#define DET_PROBE_FIRST 1u
#define DET_PROBE_SECOND 2u
#define SCHED_DET_PROBE_VDEVS 128u

struct det_sched_probe {
    uint8_t vdev_id;
    uint8_t timer_set; /* the timer has its handler */
    uint16_t pad;
    uint32_t state; /* DET_PROBE_* */
    uint32_t start_ms;
    cmnos_timer timer; /* handler: sched_algo_det_probe_step */
    uint64_t first_cnt;
    uint64_t second_cnt;
    uint32_t first_ms;
    uint32_t second_ms;
    uint32_t value;
    wal_vdev *vdev;
    kora_sem_t stop_done; /* the synchronous stop waits here */
    kora_sem_t txbf_done; /* the synchronous TxBF teardown of the vdev's peers waits here */
};

/* The probe context of vdev (null for none). */
det_sched_probe *sched_algo_det_probe_get(const wal_vdev *vdev);
/* Sets the probe's timer up; the scheduler's vdev init calls it. */
void sched_algo_det_probe_init(wal_vdev *vdev);
void sched_algo_det_probe_start(det_sched_probe *p, uint32_t value, uint32_t first_ms, uint32_t second_ms);
void sched_algo_det_probe_step(cmnos_timer *timer, uint32_t arg);
void sched_algo_det_probe_stop(det_sched_probe *p);
