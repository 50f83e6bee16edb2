/*
 * The WAL monitor's per-queue and per-peer decisions: the period of the
 * next cycle, the host-pair and drop-threshold updates of an MSDU queue
 * (which command flags and thresholds one update-flow command carries),
 * the firmware-control drop threshold, the pdev-level congestion value,
 * a TID's service-class flags after the policy pass, and the idle test
 * of a peer.  Pure functions of their arguments; the monitor's passes
 * on "WLAN_SCHED0" call them.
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
