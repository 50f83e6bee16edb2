/*
 * The WAL services the receive recovery and the PHY layer call: remote
 * receive timer restarts and recovery requests for "WLAN BE", the receive
 * unit-test commands, the PHY power-off and power-on around PAPRD, and
 * the exchange that runs PAPRD's memory-DPD post-processing on
 * "WLAN_MEM_DPD" and hands the result back to the scheduling thread.
 *
 * Who calls what: the PHY layer calls wal_phy_TurnPhyOff and
 * wal_phy_TurnPhyOn as a pair around the calibration and
 * schedule_mem_dpd_post_processing on "WLAN RT0"; "WLAN_MEM_DPD" runs
 * wal_mem_dpd_thread_hdlr for its signal 0 and "WLAN RT0"
 * wal_mem_dpd_rt_exchange for its signal 27.  The exchange crosses the
 * threads only through signal arguments and raised signals; its status
 * word and time stamps are plain words written by one side at a time.
 * Only PHY 0 has a pdev: any other PHY id gets an error trace and nothing
 * is done.
 */
#pragma once

#include <cstdint>

#include "wal/wal_rx_ul.h"

struct wal_pdev;

#define WAL_PHY_PAPRD_MODULE 20u
#define WAL_PHY_RESET_TAG 79u
#define WAL_PHY_RESET_KIND_TX 10u
#define WAL_PHY_RESET_KIND_RX 2u
#define WAL_PHY_RESET_REASON 2u
#define WAL_PHY_RESET_REASON_DRAIN 0x802u
#define WAL_RX_SUSPEND_NOT_DRAINED 7u
#define WAL_MEM_DPD_SIG 0u
#define WAL_MEM_DPD_RT_SIG 27u
/* The recovery request is "WLAN BE" message 115, whose one handler is the
 * fake queue depth's configuration: a data message {pdev index, enable}. */
#define WAL_RX_RECOVERY_REQ_MSG_ID WAL_RX_UL_FAKE_QDEPTH_MSG_ID
#define WAL_RX_RECOVERY_REQ_LEN 8u
#define WAL_RX_REMOTE_TIMERS_MSG_ID 127u
#define WAL_RX_UT_MODULE 73u
#define WAL_PHY_MAX 1u

/* PAPRD PHY-off counters of a PHY. */
struct wal_paprd_phy_off_cnt {
    uint32_t phy_off;
    uint32_t tx_fail;
    uint32_t rx_fail;
};
const wal_paprd_phy_off_cnt *wal_paprd_phy_off_cnt_get(uint32_t phy_id);

/* The pdev of PHY 0 into *out: 1, or 0 (error trace) for another PHY or
 * before the pdev exists. */
uint32_t wal_phy_pdev_get(uint32_t phy_id, wal_pdev **out);
uint32_t wal_phy_mac_id_get(uint32_t phy_id);
/* Restarts the PHY's MAC reception (receive start mode 2). */
void wal_phy_rx_start(uint32_t phy_id);
/* The MAC's global TSF (low 32 bits); 0 for another PHY. */
uint32_t wal_phy_tsf32_get(uint32_t phy_id);
void wal_phy_TurnPhyOff(uint32_t phy_id);
void wal_phy_TurnPhyOn(uint32_t phy_id);

/* A 2-byte parameter word of the pdev (arena 3) holding value, linked
 * from the pdev (a second call replaces the value); null when the word
 * cannot be had. */
uint16_t *wal_rx_pdev_param_alloc(wal_pdev *pdev, uint32_t value);

/* ---- the memory-DPD exchange ------------------------------------------------------ */

struct wal_mem_dpd_timing {
    uint8_t status;      /* bit 0 toggles at each scheduling: the slot of the stamps */
    uint64_t rt_tick[2]; /* stamps of the scheduling thread */
    uint64_t bg_tick[2]; /* stamps of the other threads ("WLAN_MEM_DPD") */
};
struct wal_mem_dpd_state {
    uint32_t rt_thread_id[WAL_PHY_MAX]; /* g_edpd_rt_thread_id */
    wal_mem_dpd_timing timing[WAL_PHY_MAX];
    uint64_t start_tick; /* the global pair */
    uint64_t end_tick;
    uint32_t active; /* mem_dpd_thread_active_status */
    uint64_t start_us;
    uint64_t end_us;
    uint32_t start_ms;
    uint32_t elapsed_ms; /* post-processing time */
    uint32_t errors;     /* error traces */
};
wal_mem_dpd_state *wal_mem_dpd_state_get(void);

void schedule_mem_dpd_post_processing(uint32_t phy_id);
uint32_t wal_mem_dpd_thread_hdlr(void *phy_ctx);
void halphy_signal_mem_dpd_post_processing_complete(void);
uint32_t wal_mem_dpd_rt_exchange(void *phy_ctx);
void wal_mem_dpd_timestamp(uint32_t phy_id, uint32_t thread_id);

/* ---- recovery requests, remote timers ------------------------------------------------ */

/* Posts message 115 to "WLAN BE" as a data message of two little-endian
 * words {word0, word1}: the pdev index and the enable word.  1 posted, 0
 * not (no thread, or its queue full). */
uint32_t wal_rx_recovery_req_post(uint32_t word0, uint32_t word1);
/* Message 127 on "WLAN BE": p2 the request (its low 5 bits name the
 * remote timers), p3 the pdev. */
void wal_rx_remote_timers_restart(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* ---- unit-test commands -------------------------------------------------------------- */

/* The receive control's unit-test handler (module 73): args[0] is the
 * command, commands 3 to 59 run, a wrong argument count or an
 * out-of-range index does nothing.  0 done, -1 refused. */
int32_t wal_rx_unit_test_cmd(uint32_t nargs, const uint32_t *args);

/* The words the unit-test commands set, read by the receive recovery. */
struct wal_rx_ut_words {
    uint32_t dbg[3];          /* commands 6, 20, 22 */
    uint32_t dbg_companion;   /* cleared by command 6 */
    uint16_t thresh[2];       /* command 11 */
    uint32_t tune[6];         /* commands 16, 15 with 7 arguments */
    uint32_t word17;          /* command 17 */
    uint32_t recovery_mode;   /* command 17 */
    uint32_t per_index[4][2]; /* command 24 */
    uint32_t sw26;            /* command 26 */
    uint32_t word33, word39, word40;
    uint32_t sw36[2];
    uint64_t limits[3];       /* command 50 */
    uint32_t cfg;             /* bits 16 and 17: commands 51, 52 */
    uint32_t remote_restarts; /* message 127 */
    uint32_t remote_mask;
    /* command 30: the routing requests taken (type, operation, pdev) */
    uint32_t route_reqs;
    uint32_t route_last_type;
    uint32_t route_last_op;
    uint32_t route_last_pdev;
};
wal_rx_ut_words *wal_rx_ut_words_get(void);

/* ---- the one-second receive hang check ------------------------------------------------ */

#define WAL_RX_HANG_CHECK_US 1000000u
#define WAL_RX_HANG_RESET_MODE 9u
#define WAL_RX_HANG_SFM_RESET_MODE 6u
#define WAL_RX_HANG_REASON_SFM_MODE6 28u
#define WAL_RX_HANG_REASON_SFM 29u
#define WAL_RX_HANG_REASON_CCA 31u
#define WAL_RX_HANG_REASON_UCODE 32u
#define WAL_RX_HANG_REASON_RX 33u
#define WAL_RX_HANG_UCODE_BUSY_MAX 990000u
#define WAL_RX_HANG_CCA_STEP_MAX 128u
#define WAL_RX_HANG_IDLE_LIMIT 5u
#define WAL_RX_HANG_MACS 3u

/* The hang check's state of a pdev (by MAC id). */
struct wal_rx_hang_state {
    uint32_t progress[3]; /* the receive-progress words of the last check */
    uint32_t whal_value;
    uint32_t cca_word;
    uint8_t skip_next;
    uint32_t cca_same; /* checks with an unchanged CCA word */
    uint32_t cca_step; /* threshold step: a reset after 10 x step */
    uint32_t last_ms;
    uint32_t checks;
    uint32_t cca_resets;
    uint32_t cca_resets_step1;
    uint32_t ucode_resets;
    uint32_t hangs;
    uint32_t sfm_resets;
    uint32_t detect_sum;
    uint8_t have_snapshot;
};
/* Tunables (defaults: CCA stuck off, SFM detection 1, SFM action 0,
 * no re-arm). */
struct wal_rx_hang_tunables {
    uint32_t cca_stuck;  /* 1 enables the CCA-stuck reset */
    uint32_t sfm_detect; /* 1: the SFM pending check runs */
    uint32_t sfm_action; /* 0 reset mode 6, 1 reset mode 9, 3 log only */
    /* Re-arm period of the check (WAL_RX_HANG_CHECK_US for a check every
     * second); 0, the default, leaves the check to the runs the receive
     * resume arms: nothing in the simulated MAC feeds the receive-progress
     * words, so on a quiet channel a periodic check would reset the
     * device every second. */
    uint32_t period_us;
};
/* Per MAC: consecutive hang detections, idle-check counter and enable,
 * and the assertion limit (0 never). */
struct wal_rx_hang_mac {
    uint32_t consec;
    uint32_t idle_cnt;
    uint32_t idle_enable;
    uint32_t assert_limit;
};
wal_rx_hang_state *wal_rx_hang_state_get(uint32_t mac_id);
wal_rx_hang_tunables *wal_rx_hang_tunables_get(void);
wal_rx_hang_mac *wal_rx_hang_mac_get(uint32_t mac_id);
