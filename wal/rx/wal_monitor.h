/*
 * The WAL monitor's per-queue and per-peer decisions: the period of the
 * next cycle, the host-pair and drop-threshold updates of an MSDU queue
 * (which command flags and thresholds one update-flow command carries),
 * the firmware-control drop threshold, the pdev-level congestion value,
 * a TID's service-class flags after the policy pass, and the idle test
 * of a peer, as pure functions of their arguments (the cycle uses the
 * period); then the monitor's cycle on "WLAN_SCHED0" (wal_monitor.cpp).
 */
#pragma once

#include <cstdint>

#define WAL_MONITOR_PERIOD_MS 1000u
#define WAL_MONITOR_IDLE_HOST_PAIR 256u

/* The period after a cycle: the override when set, else by peer count. */
uint32_t wal_monitor_period_ms(uint32_t peers, uint32_t override_ms);

/* The update of one MSDU queue of a TID in the policy pass. */
struct wal_monitor_q_update {
    uint32_t flags;       /* command flags, 0: no command */
    uint32_t threshold_1; /* host pair */
    uint32_t threshold_2;
    uint32_t drop_threshold;
};
#define WAL_MONITOR_CMD_HOST_PAIR 0x30u
#define WAL_MONITOR_CMD_HOST_THRESH 0x10080u
#define WAL_MONITOR_CMD_FW_THRESH 0x1C080u
/* host_pair/last_sent: the TID's host-pair value and the last one sent
 * (updated); host_thresh_changed: queue flag bit 3 (cleared);
 * update_flag: queue flag bit 0 (cleared). */
wal_monitor_q_update wal_monitor_queue_update(uint32_t qtype, uint16_t host_pair, uint16_t *last_sent,
                                              uint32_t *q_flags, uint32_t threshold, bool host_pair_switch);
#define WAL_MONITOR_QF_UPDATE (1u << 0)
#define WAL_MONITOR_QF_HOST_THRESH (1u << 3)

/* Firmware-control threshold: base from the queue's share of the
 * dequeues (a 64-bit product; a total of 0 gives the floor 32), capped by
 * the maximum and the rate allowance, plus the extra room. */
uint32_t wal_monitor_fw_threshold(uint32_t max_thresh, uint32_t q_deq, uint32_t tot_deq, uint32_t rate_allow,
                                  uint32_t tids_counted, uint32_t vi_floor, bool is_vi);
/* The pdev-level value of a congestion metric with the pair (high, low). */
uint32_t wal_monitor_pdev_level_value(uint32_t metric, uint32_t high, uint32_t low);
/* A TID's sawf_flags after its queues: seen is the OR of the out bytes
 * of the queues that went through the class step (0x80 alone: none did)
 * and min_tier the smallest tier among them. */
uint8_t wal_monitor_sawf_flags_cleanup(uint8_t flags, bool any_class_queue, uint8_t seen, uint32_t min_tier);
/* Whether a peer idle since last_ms is over its vdev's limit (whole
 * seconds, strictly). */
bool wal_monitor_peer_idle(uint32_t now_ms, uint32_t last_ms, uint32_t limit_s);

/* ---- the monitor cycle on the pdev's scheduler thread ------------------------------------- */

struct wal_pdev;
struct wal_pdev_monitor;
struct wal_peer;
struct cmnos_timer;
typedef wal_pdev_monitor wal_monitor_ctxt;

/* WAL-wide settings the monitor reads (times in ms). */
struct wal_mac_core_param {
    uint32_t monitor_period_ms;
    uint32_t peer_delete_timeout;
};
struct wal_mac_core_ctrl {
    wal_mac_core_param param;
};
extern wal_mac_core_ctrl g_wal_mac_core_ctrl;
/* Non-zero: the soc stops the monitor's work (the timer and both passes
 * do nothing). */
extern uint32_t g_wal_monitor_stop;

/* States. */
#define WAL_MONITOR_INIT 0u
#define WAL_MONITOR_TIMER_RUNNING 1u
#define WAL_MONITOR_STATS_COLLECTION 2u
#define WAL_MONITOR_WAIT_POLICY_ENFORCE 3u
#define WAL_MONITOR_POLICY_ENFORCE 4u

/* "WLAN_SCHED0" and its signals: 5 start, 6 work, 13 policy phase. */
#define WAL_MONITOR_THREAD 8u
#define WAL_MONITOR_SIG_START 5u
#define WAL_MONITOR_SIG_WORK 6u
#define WAL_MONITOR_SIG_POLICY 13u

/* flags. */
#define WAL_MONITOR_F_PAUSED (1u << 0)
/* Peers a policy-pass run handles; peers the statistics pass handles
 * before it asks the TQM for pressure. */
#define WAL_MONITOR_POLICY_SLICE 20u
#define WAL_MONITOR_STATS_SLICE 19u
/* tqm_stats_round: links requested (bits 0-3), responses (bits 4-6). */
#define WAL_MONITOR_ROUND_LINKS 0xFu
#define WAL_MONITOR_ROUND_RSP_SHIFT 4u
#define WAL_MONITOR_ROUND_RSP 0x70u
/* Short runs before a resume starts a cycle at once, and the time since the
 * last cycle start it needs. */
#define WAL_MONITOR_SHORT_RUNS 10u
#define WAL_MONITOR_SHORT_RUN_GAP_MS 3000u

/* Signal handlers (arg: the pdev, bound by wal_pdev_monitor_init).  Work
 * returns 0 when done, 2 to run again. */
uint32_t wal_monitor_signal_hdlr(void *pdev);
uint32_t wal_monitor_work(void *pdev);
uint32_t wal_monitor_policy_hdlr(void *pdev);
/* The timer's expiry (runs on the scheduler thread's timer list). */
void wal_monitor_timer_hdlr(cmnos_timer *timer, uint32_t arg);
/* Pause (non-zero) or resume (0). */
void wal_monitor_signal_set(wal_pdev *pdev, uint32_t pause);
/* Pdev events 0x200 (sub-type 1 or 3: pause) and 0x400 (sub-type 2:
 * resume); the sub-type is word 0 of the event's payload. */
void wal_monitor_pdev_event(void *pdev, void *evt, void *arg);
/* The peer filter of both passes: the WAL peer of sw_peer_id, or null.  A
 * peer whose delete has been pending for peer_delete_timeout stops the
 * image. */
wal_peer *wal_monitor_get_peer_from_sw_peer_id(uint32_t sw_peer_id);
/* The completion of one link's TQM statistics command (message 50). */
void wal_monitor_tqm_stats_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code);
/* The TQM's pressure for the statistics pass: the records the monitor's
 * link queues hold for a status. */
uint32_t wal_monitor_tqm_pressure(const wal_monitor_ctxt *m);
/* The sync sub-operation and parameter word of a link's statistics
 * command. */
#define WAL_MONITOR_TQM_STATS_SUBOP 1u
#define WAL_MONITOR_TQM_STATS_PARAM 1u

/* The end of the policy pass: the class scheduler's idle records older
 * than 3000 ms are reset and the optimisation bit follows the candidates
 * left; every ring_log_cycles-th cycle the WBM ring's pointers are
 * logged. */
#define WAL_MONITOR_SAWF_IDLE_MS 3000u
#define WAL_MONITOR_SAWF_OPT_COUNT 25u
void wal_monitor_sawf_sched_idle(wal_monitor_ctxt *m);
void wal_monitor_wbm_ring_log(wal_monitor_ctxt *m);
/* The stuck-queue check (while the switch is on and the transmit
 * completion is not aborting, paused or deferred): each watched hardware
 * queue (type 4, 16 or one of mask 0xF0F) that holds PPDUs is too old when
 * a sub-ring with queued PPDUs had its last post longer ago than 1000 ms
 * plus 100 ms per PPDU queued there; the first one found goes to the MAC's
 * stuck-queue record.  Returns whether one was found. */
#define WAL_MONITOR_STUCK_Q_BASE_MS 1000u
#define WAL_MONITOR_STUCK_Q_PER_PPDU_MS 100u
#define WAL_MONITOR_STUCK_Q_TYPES 0xF0Fu
bool wal_monitor_stuck_q_check(wal_monitor_ctxt *m);
/* Free entries of a ring from its pointers (0 without a size or an entry
 * size). */
uint32_t wal_monitor_ring_free(uint32_t hp, uint32_t tp, uint32_t size, uint32_t entry_size);

/* ---- the policy pass's per-peer steps (wal_monitor_policy.cpp) ----------------------------- */

struct qcache_peer;
struct wal_tid;
struct wal_vdev;

/* Switches and constants of the congestion control and the low-latency
 * notification (WAL-wide). */
struct wal_monitor_cfg {
    uint8_t host_pair_switch;  /* 1: host pairs are sent */
    uint8_t pdev_level_switch; /* 1: queue type 3 refreshes the pdev-level value */
    uint8_t override_switch;   /* 1: firmware control uses override_thresh */
    uint8_t ll_notify_switch;  /* 1: low-latency peers are notified */
    uint8_t cc_log_switch;     /* 1: the firmware-control logs are written */
    uint8_t pair_log_switch;   /* 1: the host-pair log is written */
    uint16_t override_thresh;
    uint32_t pair_high;
    uint32_t pair_low;
    uint32_t max_threshold; /* a monitor's maximum threshold until set */
    uint8_t ring_log_cycles;   /* the WBM ring log every this many cycles, 0 never */
    uint8_t stuck_q_switch;    /* 1: the pass checks the hardware queues */
    uint32_t stuck_q_hwq_mask; /* hardware queues the check leaves out */
};
extern wal_monitor_cfg g_wal_monitor_cfg;
#define WAL_MONITOR_MAX_THRESHOLD 15000u

/* The monitor's state of a hardware MSDU queue (by its MSDU-queue
 * information index): the flags word (drop threshold in the upper half,
 * WAL_MONITOR_QF_*), and the enqueues, dequeues and drops counted into it
 * since the policy pass last handled the queue. */
struct wal_monitor_msduq {
    uint32_t flags;
    uint32_t enq;
    uint32_t deq;
    uint32_t drops;
};
#define WAL_MONITOR_QF_DEFAULT_CLASS (1u << 4)
#define WAL_MONITOR_Q_THRESH(f) ((f) >> 16)
/* The record of an information index, or null outside the pool. */
wal_monitor_msduq *wal_monitor_msduq_get(uint32_t info_idx);
/* Adds a queue's counts (the TQM's flow statistics). */
void wal_monitor_msduq_count(uint32_t info_idx, uint32_t enq, uint32_t deq, uint32_t drops);
/* The host's values of a peer's TID: the host-pair value (the last one
 * sent beside it) and the TID queue's own host drop threshold (0: none).
 * Null outside the tables. */
struct wal_monitor_tid {
    uint16_t host_pair;
    uint16_t host_pair_sent;
    uint16_t host_thresh;
    uint16_t pad;
};
wal_monitor_tid *wal_monitor_tid_get(uint32_t sw_peer_id, uint32_t tidno);
/* Forgets a peer's TID and low-latency state (a new peer on the id starts
 * clean). */
void wal_monitor_peer_reset(uint32_t sw_peer_id);
/* Whether a peer carries the low-latency mark. */
bool wal_monitor_peer_ll_marked(uint32_t sw_peer_id);

/* The queue statistics step's work on one TID: sums its queues' counts
 * into the totals, gives a TID without dequeues the idle host pair, counts
 * the TID. */
void wal_monitor_tid_queue_stats(wal_monitor_ctxt *m, wal_tid *tid, uint32_t sw_peer_id);
/* The policy pass's steps 3 to 5 on one peer: the congestion control of
 * each TQM TID's MSDU queues, the low-latency notification and the idle
 * count of its vdev.  Called under the peer's TID-list lock. */
void wal_monitor_policy_peer(wal_monitor_ctxt *m, wal_peer *peer);
