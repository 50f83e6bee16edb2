/*
 * The scheduler thread's triggers: the 12-byte trigger that tells
 * "WLAN_SCHED0" a TID queue has work, the four trigger rings it arrives
 * on, the pdev's scheduler context and its transmit-queue contexts, the
 * settings, the thread's own timers (per-queue timers and the idle-TID
 * sweep) and the pdev power-state callback.
 *
 * Producers (sched_algo_send_trigger) run on "WLAN BE", "WLAN_TX_DE" and
 * the pdev's real-time thread; the TQM path writes its own ring through
 * sched_algo_trigger_msg_alloc.  Everything else here runs on
 * "WLAN_SCHED0" only.  Each ring has one writer and one reader and needs no
 * lock; TID state bits changed here change by atomic read-modify-write,
 * because the transmit path changes other bits of the same words.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_esp.h"
#include "sched/sched_muedca.h"
#include "sched/sched_pmlo.h"

struct wal_pdev;
struct wal_tid;

/* ---- the trigger ------------------------------------------------------------------------- */

/* One trigger-ring entry (12 bytes). */
struct sched_trigger_msg {
    uint16_t sw_peer_id;
    uint8_t tid_num;
    uint8_t msduq_idx; /* MSDU queue within the TID (TQM triggers) */
    wal_tid *tidq;
    uint32_t flags; /* SCHED_TRIG_F_* */
};
static_assert(sizeof(void *) != 4 || sizeof(sched_trigger_msg) == 12, "a trigger is 12 bytes");
static_assert(offsetof(sched_trigger_msg, tidq) == 4, "the tidq follows the ids");
#define SCHED_TRIG_F_STAMP 0x1u /* stamp the MSDU queue's last-trigger time */

/* The rings, their sizes and the reader's signal bits on "WLAN_SCHED0". */
#define SCHED_TRIG_RING_TQM 0u
#define SCHED_TRIG_RING_DE 1u
#define SCHED_TRIG_RING_RT 2u
#define SCHED_TRIG_RING_BE 3u
#define SCHED_TRIG_RINGS 4u
#define SCHED_TRIG_TQM_ENTRIES 32u
#define SCHED_TRIG_DE_ENTRIES 64u
#define SCHED_TRIG_RT_ENTRIES 64u
#define SCHED_TRIG_BE_ENTRIES 32u
#define SCHED_SIG_TQM_TRIGGER 0u
#define SCHED_SIG_DE_TRIGGER 1u
#define SCHED_SIG_RT_TRIGGER 2u
#define SCHED_SIG_COMPL 3u /* the scheduler completion ring */
#define SCHED_SIG_PERIODIC 11u
#define SCHED_SIG_BE_TRIGGER 12u
/* The writer's wake-up bit: a writer that waits for room waits on it. */
#define SCHED_TRIG_PROD_SIG 20u

/* Source flags of a scheduling round. */
#define SCHED_SRC_TQM 0x1u
#define SCHED_SRC_DE 0x2u
#define SCHED_SRC_RT 0x4u
#define SCHED_SRC_TIMER 0x8u
#define SCHED_SRC_BE 0x200u
#define SCHED_SRC_UNPAUSE 0x10u /* a paused TID came back */

/* sched_algo_trigger_msg_alloc: no entry could be reserved. */
#define SCHED_TRIG_E_NO_ENTRY 24u

/* The ring of kind which (SCHED_TRIG_RING_*) of the pdev the scheduler
 * thread serves; null without one and for another kind. */
ring_if *sched_algo_trigger_ring(uint32_t which);

/* Tells the scheduler thread that tidq has work: writes trig into the ring
 * of the calling thread ("WLAN BE", "WLAN_TX_DE" or the real-time thread
 * of the TID's pdev), waiting for room.  A TID with its hold bit gets bit
 * 18 of its second state word instead; any other thread leaves an error
 * trace and the trigger is dropped. */
void sched_algo_send_trigger(wal_tid *tidq, const sched_trigger_msg *trig);
/* The work of sched_algo_send_trigger, whose entry
 * (sched_algo_trigger_entry.cpp) hands every trigger here, also none. */
void sched_algo_trigger_send(wal_tid *tidq, const sched_trigger_msg *trig);
/* Copies trig into one reserved entry of ring and commits it, raising the
 * reader's signal.  wait non-zero waits for room.  0, or
 * SCHED_TRIG_E_NO_ENTRY with nothing written. */
uint32_t sched_algo_trigger_msg_alloc(ring_if *ring, const sched_trigger_msg *trig, uint32_t wait);

/* ---- settings ------------------------------------------------------------------------------ */

struct sched_algo_cfg {
    uint8_t trigger_log;               /* 0 */
    uint8_t debug_log;                 /* 0 */
    uint8_t sched_run_all_active_txqs; /* 0 */
    uint8_t pad;
    uint32_t idle_sweep_ms;      /* current sweep period, 10; rewritten by each sweep */
    uint32_t idle_sweep_base_ms; /* 10 */
    uint32_t idle_sweep_twt_ms;  /* 5, while TWT scheduling is active */
    uint32_t tid_idle_limit;     /* 5, in units of 1000 microseconds */
    uint32_t mu_edca_period_ms;  /* 1000 */
    uint64_t txq_timer_us;       /* 1000 */
};
extern sched_algo_cfg g_sched_cfg;
/* Triggers discarded because a QoS TID was triggered on a peer without QoS. */
extern uint32_t g_dbg_non_qos_tid_trigger;

/* ---- the pdev's scheduler context ------------------------------------------------------------ */

#define SCHED_TXQS 17u
#define SCHED_TXQ_TWT_FIRST 13u /* queues 13-15 share one pdev timer */
#define SCHED_TXQ_TWT_LAST 15u
#define SCHED_TXQ_SKIP_REARM 12u

/* Transmit-queue context states. */
#define SCHED_TXQ_INACTIVE 0u
#define SCHED_TXQ_ACTIVE 1u
#define SCHED_TXQ_ACTIVE_ALT 2u /* with two contexts per queue: queue 1 serves it */

#define SCHED_SKIP_REASONS 41u
struct sched_txq_stats {
    uint32_t disc_pdev;      /* triggers discarded for a pdev mismatch */
    uint32_t disc_migration; /* discarded for a migrating peer */
    uint32_t trig_de, trig_rt, trig_tqm, trig_be;
    uint32_t timer_expired;
    uint32_t idle_unreg; /* TIDs the idle sweep took out */
    /* rounds and dispatch */
    uint32_t rounds;
    uint32_t no_desc;     /* passes ended without descriptor credits */
    uint32_t posted;      /* commands written into the ring */
    uint32_t disp_fail;   /* dispatches that failed */
    uint32_t ring_full;   /* a full command ring (an invariant violation) */
    uint32_t last_source; /* sources of the last dispatch */
    uint32_t users;       /* users dispatched */
    uint32_t last_post_us;
    uint32_t mode_cnt[SCHED_TX_MODES];
    uint32_t user_cap_hits;
    uint32_t flush_refused;
    uint32_t tqm_updates;
    uint32_t update_pending_word;
    /* registration */
    uint32_t registrations;
    uint32_t unregistrations;
    uint32_t unreg_by_skip;
    uint32_t skip[SCHED_SKIP_REASONS];
    uint32_t registered_mirror; /* the registered count after a change */
    uint32_t dl_cmd_count, ul_cmd_count;
    uint32_t passes_list[2]; /* passes of the round-robin policy on each list */
    /* round-robin uplink trigger rounds (directions 2 and 3) by user count */
    uint32_t rr_ul_users[2][SCHED_MAX_USERS + 1];
    uint32_t compl_by_seq[13]; /* completed commands' users by sched_algo_seq_type_stat_index */
    uint32_t last_compl_us;
    uint32_t pending_mirror; /* the pending-command count after a completion */
};

/* Flag word of a transmit-queue context. */
#define SCHED_TXQ_F_HOLDOFF_TIMER (1u << 0)
#define SCHED_TXQ_F_TQM_UPDATE (1u << 1)
#define SCHED_TXQ_F_HOLDOFF_LIMIT (1u << 2)
#define SCHED_TXQ_F_TWO_LIST (1u << 4)
/* Flag byte of a transmit-queue context. */
#define SCHED_TXQ_B_UPDATE_PENDING (1u << 0)
#define SCHED_TXQ_B_DEFERRED_FLUSH (1u << 3)
/* Descriptor-pool word: byte 0 primary present, byte 1 its index, byte 2
 * secondary present, byte 3 its index. */
#define SCHED_POOLW_PRI_PRESENT 0xFFu
#define SCHED_POOLW_PRI_IDX(w) (((w) >> 8) & 0xFFu)
#define SCHED_POOLW_SEC_PRESENT 0xFF0000u
#define SCHED_POOLW_SEC_IDX(w) (((w) >> 24) & 0xFFu)
/* Scheduling policies. */
#define SCHED_POLICY_RR 1u
#define SCHED_POLICY_QOS 2u
#define SCHED_POLICY_SINGLE 3u

/* A TID list of a context, linked through the TIDs' sched_next. */
struct sched_tid_list {
    wal_tid *head;
    wal_tid **tail;
};

struct sched_pdev_ctxt;
struct sched_txq_ctxt {
    uint8_t txq_id;
    uint8_t state;    /* SCHED_TXQ_* */
    uint8_t category; /* 0-3 the access-category queues */
    uint8_t list_sel; /* the list the round-robin policy serves next */
    uint32_t num_tids; /* TIDs registered on the queue */
    sched_pdev_ctxt *pdev_ctxt;
    cmnos_timer timer;
    /* ---- the round (sched_algo_run.cpp) ---- */
    sched_tid_list list[2];
    uint32_t sched_policy; /* SCHED_POLICY_* */
    uint16_t flag_word;    /* SCHED_TXQ_F_* */
    uint8_t flag_byte;     /* SCHED_TXQ_B_* */
    uint8_t paused;        /* bit 0 */
    uint8_t cmds_in_flight;
    uint8_t cmd_limit;
    uint8_t max_users;
    uint8_t sec_user_limit;
    uint8_t user_cap;
    uint8_t pri_credits; /* primary credits a command takes */
    uint8_t sec_credits; /* secondary credits a command takes */
    uint8_t yield_cnt;
    uint32_t desc_pool_word; /* SCHED_POOLW_* */
    uint32_t disabled_modes;
    uint32_t disabled_req;
    uint32_t pending_cmds; /* commands the combined budget counts besides those in flight */
    uint32_t holdoff_limit;
    uint64_t holdoff_us;
    uint64_t twt_slot_end;
    uint64_t last_activity_ms;
    uint64_t trig_fail_hist; /* a bit per recent trigger, 1 failed */
    uint16_t num_active_tids;
    uint8_t sched_mode; /* the scheduling mode of the last round, 1-4 (sched_algo_elig_ul.cpp) */
    uint8_t pad2;
    uint64_t ul_round_us; /* when the last uplink round began */
    uint32_t dl_cmd_count, ul_cmd_count;
    kora_mutex_t credit_lock;
    /* ---- completions (sched_algo_compl.cpp) ---- */
    uint32_t suspend_ms;      /* when paused bit 1 (suspended) was set */
    uint64_t seq_duration_us; /* PPDU durations of the queue's completions */
    /* ---- TWT queues 13-15 (sched_algo_twt.cpp) ---- */
    sched_twt_txq twt;
};
#define SCHED_TXQ_PAUSED_SUSPENDED 0x2u /* paused bit 1: the pdev's scheduling is suspended */

/* A scheduler history record. */
struct sched_hist_rec {
    uint32_t code; /* event | thread id << 8 | pdev id << 28 */
    uint32_t state;
    uint32_t state2;
    uint32_t peer_tid; /* sw_peer_id | TID << 16 */
    const void *caller;
};
#define SCHED_HIST_RECS 32u
#define SCHED_HIST_SUSPENDED 0x9000Au
#define SCHED_HIST_HELD 13u
#define SCHED_HIST_TQM 7u
#define SCHED_HIST_DE 8u
#define SCHED_HIST_RT 9u
#define SCHED_HIST_BE 22u

/* The result history: a row per built result, the last fifteen kept. */
#define SCHED_RES_HIST_ROWS 15u
#define SCHED_RES_HIST_USERS 8u
struct sched_result_hist_user {
    uint16_t aid; /* 12 bits */
    uint16_t ppdu_dur_us;
    uint8_t flag;
    uint8_t ru_size;
};
struct sched_result_hist_row {
    uint8_t users;
    uint8_t tx_mode;
    sched_result_hist_user user[SCHED_RES_HIST_USERS];
};
struct sched_result_hist {
    uint32_t widx; /* the row the next result takes */
    sched_result_hist_row row[SCHED_RES_HIST_ROWS];
};
#define SCHED_OUT_RINGS 4u

struct pool_mgr_set;
#define SCHED_FLUSH_THREADS 32u
struct sched_pdev_ctxt {
    wal_pdev *pdev;
    uint32_t sched_algo_thread_id; /* 8 */
    uint32_t rt_thread_id;
    ring_if *ring[SCHED_TRIG_RINGS];
    uint8_t two_ctx;    /* non-zero: the pdev runs two contexts for one queue */
    uint8_t twt_active; /* TWT scheduling of the pdev is active */
    uint8_t idle_armed; /* the idle-TID sweep is armed */
    uint8_t started;    /* the scheduler side runs on its thread */
    sched_txq_ctxt txq[SCHED_TXQS];
    sched_txq_stats txq_stats[SCHED_TXQS];
    cmnos_timer idle_timer;
    uint32_t txq_timer_expiries;
    uint32_t sweeps;
    uint32_t hist_idx;
    sched_hist_rec hist[SCHED_HIST_RECS];
    /* ---- rounds and dispatch (sched_algo_run.cpp, sched_algo_dispatch.cpp) ---- */
    uint8_t running;     /* bit 0: a round runs on some context of the pdev */
    uint8_t combined_ac; /* the four access-category queues share one budget */
    uint8_t secondary_only;
    uint8_t qos_priority;
    sched_txq_ctxt *running_txq;
    uint32_t ac_policy_req; /* the policy queues 0-3 are to take, 0 none (atomic) */
    uint32_t num_sched_recursive_calls;
    uint16_t sched_id; /* the command counter */
    uint16_t cmd_seq;  /* the command sequence number */
    uint16_t twt_tid_count;
    uint16_t pad;
    uint32_t desc_pool_mask; /* pools enabled, a bit per pool */
    sched_desc_pool desc_pool[SCHED_DESC_POOLS];
    pool_mgr_set *user_pool;
    pool_mgr_set *cmd_pool;
    pool_mgr_set *param_pool;
    sched_ring_ctxt *ring_ctxt; /* the transmit context's, one per txq_id */
    uint32_t active_chains;
    uint32_t flushed_per_thread[SCHED_FLUSH_THREADS]; /* MSDU queues flushed, by owning thread */
    sch_result result;
    struct sched_qos_pdev *qos; /* the QoS bookkeeping (sched_algo_qos.h) */
    struct ru_alloc_ctx *ru_ctx; /* the RU allocator (ru_alloc.h) */
    /* ---- completions (sched_algo_compl.cpp) ---- */
    sched_chan_acc_lat_rec chan_lat[4];
    sched_compl_stats compl_stats;
    sched_manual_ul_trig manual_trig;
    /* ---- TWT (sched_algo_twt.cpp) ---- */
    sched_twt_pdev twt;
    /* ---- MU EDCA and the AP EDCA (sched_muedca.cpp) ---- */
    sched_muedca_pdev muedca;
    /* ---- ESP air-time fractions (sched_esp.cpp) ---- */
    esp_ctxt esp;
    /* ---- the per-AC air-time estimate (sched_pmlo.cpp) ---- */
    pmlo_ctxt pmlo;
    /* ---- debug records and the result history (sched_algo_dbg.cpp) ---- */
    ring_if *out_ring[SCHED_OUT_RINGS]; /* scheduler-to-thread rings */
    uint32_t pktlog_dropped;            /* packet-log records that found no room */
    sched_result_hist res_hist;
};

/* Creates the pdev's scheduler context (soc arena): its four trigger
 * rings, read by "WLAN_SCHED0", and its seventeen transmit-queue contexts,
 * all active: round robin, SCHED_TXQ_CMD_LIMIT commands each, one user
 * from primary pool 0, the access-category queues 0-3 in two-list mode,
 * and the QoS record of its queues (sched_algo_qos.h).
 * The pools and ring contexts a dispatch needs are the attach's
 * (sched_algo_pdev_attach); without them every dispatch fails. */
#define SCHED_TXQ_CMD_LIMIT 2u
sched_pdev_ctxt *sched_algo_pdev_ctxt_create(wal_pdev *pdev);
/* Gives a TID the transmit queue of its access category in its scheduler
 * word (TIDs above 16: queue 4). */
void sched_algo_tid_txq_set(wal_tid *tid);
/* The scheduler context of a pdev (null without one). */
sched_pdev_ctxt *sched_pdev_ctxt_get(wal_pdev *pdev);
/* The pdev "WLAN_SCHED0" serves: the soc's pdev 0 (null without one). */
wal_pdev *sched_algo_served_pdev(void);
/* The thread id (bits 8-12) and pdev id (bits 28-29) of a history code. */
uint32_t sched_algo_thread_pdev_code(const sched_pdev_ctxt *ctx);
/* Appends a history record (event code as above). */
void sched_algo_hist(sched_pdev_ctxt *ctx, uint32_t event, const wal_tid *tid, const void *caller);

/* ---- the thread's handlers --------------------------------------------------------------- */

/* Signal handlers; each receives the pdev the thread serves. */
uint32_t sched_algo_tqm_trigger_hdlr(void *pdev);
uint32_t sched_algo_de_trigger_hdlr(void *pdev);
uint32_t sched_algo_rt_trigger_hdlr(void *pdev);
uint32_t sched_algo_be_trigger_hdlr(void *pdev);
uint32_t sched_algo_periodic_hdlr(void *pdev);
/* One pass over a trigger ring: 2 when a TQM or DE ring still holds
 * entries after it, else 0. */
uint32_t sched_algo_process_trigger(sched_pdev_ctxt *ctx, ring_if *ring, uint32_t source);

/* Message 164: runs the round on the context p1 names with the low 16
 * bits of p2 as the source; a context the served pdev does not have is an
 * error trace. */
#define SCHED_RUN_TXQ_MSG_ID 164u
void sched_algo_run_txq_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 68: the multi-link block-ack trigger, in latency profile point 49. */
#define SCHED_ML_BA_MSG_ID 68u
#define SCHED_ML_BA_PROFILE_POINT 49u
void sched_algo_ml_ba_msg_hdlr(void *arg, void *payload, uint16_t length);
/* Message 114 to "WLAN_TQM": a TQM trigger for another pdev or a migrating
 * peer (p1 sw_peer_id, p2 the TID number, p3 the MSDU queue index), served
 * by wal_peer_trigger_msg_hdlr. */
#define SCHED_TQM_REDIRECT_MSG_ID 114u

/* The scheduler side of the thread: the queue timers, the idle-TID sweep
 * timer and the pdev power-state callback.  Runs once per pdev on
 * "WLAN_SCHED0" (the first handler that serves the pdev calls it). */
void sched_algo_thread_start(wal_pdev *pdev);
/* The pdev event callback of events 0x200 and 0x400 (power state). */
void sched_algo_power_state_cb(void *pdev, void *evt, void *arg);
#define SCHED_PDEV_EVT_MASK 0x600u
/* The idle-TID sweep (the sweep timer's handler; arg unused). */
void sched_algo_idle_tid_sweep(cmnos_timer *timer, uint32_t arg);
/* Arms the sweep with the current period unless it is armed. */
void sched_algo_idle_sweep_arm(sched_pdev_ctxt *ctx);
/* A queue timer's handler (arg: the context). */
void sched_algo_txq_timer_hdlr(cmnos_timer *timer, uint32_t arg);
/* Re-arms a queue timer while TIDs are registered on the queue. */
void sched_algo_txq_timer_rearm(sched_txq_ctxt *q);

/* The most TIDs one sweep takes out of one peer. */
#define SCHED_SWEEP_MAX_PER_PEER 12u
#define SCHED_SWEEP_PERIOD_CAP_MS 50u
/* Peer event of a TID the sweep took out. */
#define SCHED_PEER_EVT_TID_IDLE 0x20000u
