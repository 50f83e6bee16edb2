/*
 * How the coex MAC's air time is shared between WLAN and Bluetooth: the
 * scheduler's pass and its time-to-BT readings of BT's schedule
 * (wal_coex_sched.cpp), the BT and WLAN intervals in the coex hardware,
 * BT's activity indications and AFH (wal_coex_intvl.cpp), CTS-to-self of
 * BT periods (wal_coex_cts2s.cpp), the policy modes' leaves, toggles, PSP
 * and WSI (wal_coex_policy.cpp), and the coex statistics and WLAN
 * throughput monitor (wal_coex_stats.cpp).
 *
 * Everything here runs on the coex owner thread; the timers re-post
 * themselves there as deferred calls.  What BT's messages and the MAC
 * coex layer's schedule entries carry is checked against the table it
 * indexes; a value the arithmetic cannot take (a zero divisor, a time
 * past the 40 ms window) is an Error bit or an ignored entry.
 */
#pragma once

#include <cstdint>

#include "wlan/coex/wal_coex_dev.h"

/* ---- scheduler (wal_coex_sched.cpp) ---------------------------------------------------------- */

#define WAL_COEX_SCHED_NORMAL 0u
#define WAL_COEX_SCHED_BT 1u
#define WAL_COEX_SCHED_WLAN 2u
#define WAL_COEX_SCHED_RERUN 5u
#define WAL_COEX_SCHED_BAD_REQ 17u
#define WAL_COEX_NONE_US 0xFFFFFFFFu

/* Interval kinds the pass starts. */
#define WAL_COEX_KIND_NONE 0u
#define WAL_COEX_KIND_WLAN 1u
#define WAL_COEX_KIND_BT 2u
#define WAL_COEX_KIND_WLAN_FIXED 7u

/* Error bits of the scheduler (accumulator 0). */
#define WAL_COEX_ERR_PSP_CTS2S 0x1u
#define WAL_COEX_ERR_PSP_FULL 0x2u
#define WAL_COEX_ERR_OCS_FORCED_BT 0x4u
#define WAL_COEX_ERR_OCS_START 0x8u
#define WAL_COEX_ERR_OCS_MGR 0x10u
#define WAL_COEX_ERR_OCS_REENTER 12u
/* Warning bit 0: the interval timer was armed again while armed. */
#define WAL_COEX_WARN_TIMER_ARMED 0x1u

/* The OCS re-entry hold and the T2BT window. */
#define WAL_COEX_OCS_REENTER_US 9000u
#define WAL_COEX_T2BT_WINDOW_US 40000u

/* One BT schedule entry as the MAC coex layer receives it. */
struct wal_coex_bt_sched {
    uint32_t start_us, end_us, info, reserved;
};
#define WAL_COEX_BT_SCHED_PRIO(info) (((info) >> 11) & 0xFFu)

/* The pass: sched_req 0, 1, 2 or 5 (else status 17), next_us a length or
 * all ones.  Returns the pass's status. */
uint32_t wal_coex_sched_pass(wal_coex_mac_state *ms, uint32_t sched_req, uint32_t next_us);
/* Microseconds until BT's next activity of a priority above the class's
 * threshold: 0 while BT is busy now, all ones when unknown; *prio gets the
 * entry's priority (may be null). */
uint32_t COEX_GET_T2BT(uint32_t now, uint32_t cls, uint32_t *prio);
/* Microseconds until BT's current busy period ends, merging gaps up to
 * min_gap. */
uint32_t wal_coex_bt_busy_remaining(uint32_t now, uint32_t cls, uint32_t min_gap);
/* The factory-test free run: the next kind and the two lengths. */
uint32_t COEX_TRF_FREERUN_FTM(uint32_t bt_max, uint32_t wlan_max, uint32_t *wlan_us, uint32_t *bt_us);
/* OCS shaping of algorithms 4 and 7: duration and interval. */
/* The free run's WLAN and BT lengths for LE audio by BT's budget value. */
void wal_coex_freerun_budget(uint32_t value, uint32_t *wlan_us, uint32_t *bt_us);
void wal_coex_traffic_shape_ocs(wal_coex_mac_state *ms, uint32_t *dur_us, uint32_t *intvl_us);
void wal_coex_traffic_shape_ocs_pause(wal_coex_mac_state *ms, uint32_t *dur_us, uint32_t *intvl_us);
/* The shaping table's (duration, WLAN time) in ms for a link kind and
 * profile level: (30, 30) without a row. */
void wal_coex_ocs_table(uint32_t kind, uint32_t level, uint32_t *dur_ms, uint32_t *wlan_ms);
/* BT's profile level (0-3) and traffic level (0-3). */
uint32_t wal_coex_bt_profile_level(void);
uint32_t wal_coex_bt_traffic_level(void);
/* The traffic status of an interval from the busy counters: 1 when it
 * changed (the status byte holds the new one). */
uint32_t WAL_COEX_TRAF_STAT(uint32_t interval_us, uint8_t *status);
/* Marks a BT interval's start for the traffic status: the busy counters'
 * values there. */
void wal_coex_traf_mark(void);
void WAL_COEX_SET_INTERVAL(uint32_t dur_us, uint32_t intvl_us);
/* The schedule request of a CTS-to-self: the policy's answer, 3 without it. */
uint32_t wal_coex_cts2s_schedule_req(uint32_t delay_us, uint32_t end_us);
/* Arms a coex timer on the calling thread's timer list, disarming it
 * first; a thread without a timer list (not a WLAN thread) arms nothing
 * and gets false. */
bool wal_coex_timer_start(cmnos_timer *timer, uint32_t us, uint32_t periodic);
/* The timer is periodic when periodic is set. */
void wal_coex_timer_arm_periodic(uint32_t us, uint32_t periodic);
/* The threshold of a traffic class (0 above 7). */
uint32_t wal_coex_class_threshold(uint32_t cls);
/* The BT link priority switch's memory (tests start over). */
void wal_coex_sched_forget(void);

/* ---- BT intervals, activity and AFH (wal_coex_intvl.cpp) ------------------------------------- */

/* Accumulator 2 Error bits. */
#define WAL_COEX_ERR_SCHED_ACT 0x400u
#define WAL_COEX_ERR_VOICE_IV 0x40000u
#define WAL_COEX_ERR_NO_MAC0 0x200000u

/* grant 1 starts a BT interval, 0 a WLAN interval. */
uint32_t WAL_COEX_SCHED_INTERVAL(uint32_t grant);
/* GPM opcode 11 (id, on), opcode 24 (bitmap) and opcode 8 (the message). */
void wal_coex_bt_activity(uint32_t id, uint32_t on);
void wal_coex_bt_act_bitmap(uint32_t value);
void wal_coex_bt_sched_activity(const uint8_t *msg);
/* desc: the vdev's 28-byte channel descriptor (frequency in bytes 0-1,
 * the second centre in 2-3, the PHY mode in byte 8); bw 0 20 MHz, 1 40 MHz. */
void COEX_UPDATE_AFH(const uint8_t *desc, uint32_t bw, uint32_t ext, uint32_t add);
/* The BT power-save profile indication (count, kind, reason). */
void wal_coex_bt_ps_prof_ind(uint32_t count, uint32_t kind, uint32_t reason);
/* Recomputes BT's low- and high-priority budgets (the WLAN offsets 1 and
 * 2, percent), BT's idle time and its shortest link interval from the
 * active BT links. */
void COEX_BT_PRIO_BUDGET(void);
/* A group-priority message of up to 5 (id, value) pairs. */
void wal_coex_send_group_prio_n(uint32_t n, const uint8_t *ids, const uint8_t *prios);

/* ---- CTS-to-self of BT periods (wal_coex_cts2s.cpp) ------------------------------------------- */

#define WAL_COEX_CTS2S_MAX_US 30000u
#define WAL_COEX_CTS2S_SEQ_MIN_US 13000u

/* 1: a CTS-to-self is scheduled delay µs on for BT's next activity, and
 * the WLAN part runs to that activity's end; 2: BT is too close (both
 * parts are its busy time); 0: no BT activity is known. */
uint32_t WAL_COEX_TRF_CTS2(uint32_t *kind, uint32_t prev_kind, uint32_t *delay_us, uint32_t *wlan_us, uint32_t *bt_us);
void COEX_CTS2S_SEND(uint32_t dur_us, uint32_t discard_us);
void WAL_COEX_CTS2S_RESULT(uint32_t mac, uint32_t status, uint32_t ext);
/* The sequence timer's expiry (deferred call 9). */
void wal_coex_cts2s_seq_expiry(void);
/* Starts a CTS-to-self sequence covering remaining_us. */
void wal_coex_cts2s_seq_start(uint32_t remaining_us);
void wal_coex_cts2s_seq_reset(void);
/* The sequence timer (at attach). */
void wal_coex_cts2s_attach(void);
void wal_coex_cts2s_hold(uint32_t vdev, uint32_t on);
void wal_coex_cts2s_period_start(void);
void wal_coex_cts2s_period_end(uint32_t arg);

/* ---- policy modes (wal_coex_policy.cpp) ------------------------------------------------------- */

#define WAL_COEX_ERR_PSP_NO_PEER 0x2u
#define WAL_COEX_ERR_OCS_HOLD 0x4u
#define WAL_COEX_ERR_PSP_DEFAULTS 0x20u
#define WAL_COEX_ERR_WSI0 0x100u
#define WAL_COEX_ERR_WSI1 0x200u

void COEX_EXIT_OCS(uint32_t reason, uint32_t arg);
void wal_coex_exit_dyn_ocs(void);
void COEX_EXIT_CRITICAL_OCS(void);
uint32_t COEX_UPDATE_OCS(uint32_t dur_us, uint32_t intvl_us, uint32_t critical);
void WAL_COEX_EXIT_PSP(uint32_t reason);
void WAL_COEX_PSP(void);
void wal_coex_psp_hook(uint32_t kind, uint32_t value);
void wal_coex_psp_wait(uint32_t flag);
/* The toggle timers' work (deferred calls 14 and 20). */
void wal_coex_crit_ocs_toggle(void);
void WAL_COEX_SYNCOCS_TIMER(void);
void WAL_COEX_WSI_TMR(uint32_t enable);
void WAL_COEX_WSI(void);
void wal_coex_pause_reason_set(uint32_t set, uint32_t bits);
uint32_t wal_coex_vdev_hold_duration(uint32_t vdev);
void wal_coex_bmiss_count_set(uint32_t opmode, uint32_t count1, uint32_t count2);
/* The WLAN-activity bit (CXC 0x518 bit 5, BMH's secondary enable, with
 * the MAC coex layer's copy) from the last policy and MAC 0. */
void wal_coex_wlan_act_reg_update(void);
/* The policy timers' set-up at attach. */
void wal_coex_policy_timers_init(void);
/* The OCS-hold timer: start (one-shot, ocs_hold_ms; a running timer is
 * left), stop (its flags cleared) and its expiry. */
#define WAL_COEX_OCS_HOLD_MS_DEFAULT 50u
void wal_coex_ocs_hold_start(void);
void wal_coex_ocs_hold_stop(void);
void wal_coex_ocs_hold_expiry(void);
/* The timer's arm (0) and expiry (1) on the coex owner thread (deferred
 * call 21 when entered elsewhere). */
void wal_coex_ocs_hold_step(uint32_t expiry);

/* ---- statistics and throughput monitor (wal_coex_stats.cpp) ----------------------------------- */

#define WAL_COEX_STATS_PDG 0x1u
#define WAL_COEX_STATS_CONC 0x2u
#define WAL_COEX_TPUT_LIGHT 1u
#define WAL_COEX_TPUT_HEAVY 3u
#define WAL_COEX_TPUT_PERIOD_US 2000000u

/* One CCA counter sample of a MAC. */
struct wal_coex_cca_sample {
    uint32_t cycle, cca_busy, rx_frame, my_rx, tx_frame, wlan_busy;
    uint32_t obss;
};
struct wal_coex_tput_mon {
    uint8_t mac;
    uint32_t phase;
    uint32_t t0_us, tx0, rx0;
    wal_coex_cca_sample s0;
    uint32_t prev_state, state;
    uint32_t thr[4];
    uint8_t flags;
    uint32_t stuck;
    cmnos_timer timer;
    uint8_t enabled;
    uint32_t period_us;
    uint32_t last_total, last_cong;
};
#define WAL_COEX_TPUT_AUDIO_PENDING 0x4u

void wal_coex_stats_dump(uint32_t mask);
void wal_coex_tput_mon_init(void);
void wal_coex_tput_mon_enable(uint32_t enable, uint32_t mac);
void COEX_WIFI_TPUT_SET_STATS_TMR(uint32_t period_us);
void wal_coex_tput_mon_power(uint32_t event, uint32_t mac, uint32_t new_state);
/* Registers the power-event handler with each pdev (events 0x200, 0x400). */
void wal_coex_tput_mon_power_register(void);
/* The handler: pdev power events, the new state in payload bytes 4 to 7. */
void wal_coex_pdev_power_evt(void *pdev, void *evt, void *arg);
void wal_coex_tput_mon_sample(uint32_t mac, wal_coex_cca_sample *out);
void wal_coex_tput_mon_tick(uint32_t mac);
wal_coex_tput_mon *wal_coex_tput_mon_get(uint32_t mac);
/* The state the monitor of mac would take for a load (percent). */
uint32_t wal_coex_tput_mon_classify(uint32_t mac, uint32_t total_pct, uint32_t cong_pct);
/* The coex MAC's PDG words as the MAC coex layer keeps them. */
void wal_coex_pdg_set(uint32_t mac, uint32_t word_a, uint32_t word_b);
