/*
 * The pdev's channel-utilisation statistics (the periodic monitor's
 * channel-utilisation step).
 *
 * Each accepted sample of the MAC's CCA counters adds its deltas to a
 * ten-record sample history and to the window accumulators; every tenth
 * accepted sample closes a window, whose shares feed the scheduler's OBSS
 * EDCA inputs.  Runs on the pdev's WLAN thread only.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_pdev.h"

struct wal_pdev;

/* Words of a sample record (one per CCA counter position). */
#define WAL_CU_WORDS 16u
#define WAL_CU_TX 0u
#define WAL_CU_RX 1u
#define WAL_CU_BUSY 2u
#define WAL_CU_MY_RX 3u
#define WAL_CU_PRE_RX 5u
#define WAL_CU_CYCLE 11u
#define WAL_CU_RC_WORD 12u
#define WAL_CU_VIRT_CCA 13u

/* Samples in the history and accepted samples per window. */
#define WAL_CU_HIST 10u
/* A sample whose transmit or receive delta exceeds this is discarded. */
#define WAL_CU_MAX_DELTA 200000u

struct wal_cu_sample {
    uint32_t w[WAL_CU_WORDS];
};

struct wal_pdev_cu_state {
    wal_cu_sample prev;                  /* the previous counter reading */
    wal_cu_sample hist[WAL_CU_HIST];     /* deltas, oldest first */
    wal_cu_sample win_hist[WAL_CU_HIST]; /* window sums, oldest first */
    wal_cu_sample acc;                   /* the open window */
    wal_cu_sample totals;                /* running totals, never cleared */
    uint8_t win_cnt;                     /* accepted samples left in the window */
    uint32_t high_load;                  /* 1: receive above 75 % of the cycles */
    /* The owners' sums over the sample history. */
    uint32_t txctx_rx_sum;
    uint32_t txctx_busy_sum;
    uint32_t rc_tx_sum;
    uint32_t rc_word12_sum;
    uint32_t windows_skipped; /* windows with a zero cycle count */
    /* The monitor's periodic timer and its flags (WAL_MON_TIMER_*). */
    cmnos_timer timer;
    uint32_t timer_flags;
    uint32_t passes; /* passes that read the counters */
};

#define WAL_MON_TIMER_REGISTERED 0x1u
#define WAL_MON_TIMER_ACTIVE 0x2u
#define WAL_MON_TIMER_ARMED 0x8u
#define WAL_MON_PERIOD_US 100000u

/* The monitor state of a pdev, one per MAC id (null for a MAC id out of
 * range). */
#define WAL_CU_MACS 3u
wal_pdev_cu_state *wal_pdev_cu(const wal_pdev *pdev);

/* Clears the statistics and starts the window counter at ten (null: nothing). */
void wal_pdev_cu_init(wal_pdev_cu_state *cu);

/* Takes one reading of the CCA counters: forms the deltas to the previous
 * reading, keeps the reading as the previous one, and for an accepted
 * sample updates the histories, the window (storing the scheduler's OBSS
 * EDCA inputs of the pdev's MAC when it closes), the high-load flag and
 * the owners' sums.  Returns 1 when the sample is accepted, 0 when it is
 * discarded. */
uint32_t wal_pdev_cu_sample(wal_pdev *pdev, const wal_cu_sample *reading);

/* Recomputes the sums of one owner over the sample history: which 0 the
 * transmit context's (rx and cca_busy), 1 the rate-control block's (tx and
 * word 12). */
void wal_pdev_window_sums_update(wal_pdev *pdev, uint32_t which);

/* The soc's per-MAC statistics records that receive the newest window
 * record (null: the soc keeps none for that MAC). */
#define WAL_CU_SOC_MACS 3u
extern wal_cu_sample *g_wal_soc_cu_stats[WAL_CU_SOC_MACS];

/* Fills a sample record from the MAC's CCA counters (word 4 and word 12
 * keep what the caller put there; callers clear the record first).
 * Returns 0, or 3 without a pdev, its WHAL handle or a record. */
uint32_t wal_pdev_get_cca_counters_ext(wal_pdev *pdev, uint32_t *out);

/* Brings the pdev's channel statistics up to the MAC's channel counters
 * (whal_get_chan_counters) and copies the totals to out (may be null):
 * each counter's delta since the last reading is taken modulo 2^32, so a
 * wrap adds what was counted; after a completed reset of the pdev (its
 * reset statistics) the counters restarted from 0, so all they hold is
 * new.  The first reading adds all the counters counted since the MAC
 * started.  0, or 3 without a pdev or its WHAL handle (totals untouched,
 * out untouched).  Runs on the pdev's WLAN thread. */
uint32_t wal_pdev_chan_stats_update(wal_pdev *pdev, uint64_t out[WAL_CHAN_STATS_COUNTERS]);

/* The hook the periodic pass (wal_pdev_ucode_stats_hdlr) calls for an
 * active MAC once every WAL_CHAN_STATS_HOOK_PASSES passes whose counter
 * read succeeded, on the pass's thread: the layer above brings its own
 * channel totals up there, well within one wrap of the MAC's 32-bit
 * counters (2^32 us, about 71 minutes).  Returns the hook it replaces;
 * null sets none. */
#define WAL_CHAN_STATS_HOOK_PASSES 100u
typedef void (*wal_pdev_chan_stats_hook_t)(wal_pdev *pdev);
wal_pdev_chan_stats_hook_t wal_pdev_chan_stats_hook_set(wal_pdev_chan_stats_hook_t fn);

/* The MAC's receive counters of the pdev: out[0] MPDUs received with a
 * good FCS, out[1] FCS errors, as the MAC counts them (they never reset
 * and wrap at 2^32).  0, or 3 without a pdev, a MAC out of range or a
 * buffer. */
#define WAL_RX_MPDU_WORDS 2u
uint32_t wal_pdev_rx_mpdu_counts(const wal_pdev *pdev, uint32_t out[WAL_RX_MPDU_WORDS]);
/* The same counts since the pdev's last clear (all counted since start
 * before the first, and all a count holds when it went back below the
 * last clear), then clears them: the next call counts from here. */
uint32_t wal_pdev_rx_mpdu_counts_clear(wal_pdev *pdev, uint32_t out[WAL_RX_MPDU_WORDS]);

/* The monitor's timer handler (argument: the pdev).  Runs only while the
 * pdev's MAC is active and no UMAC recovery runs.  One pass: refreshes the
 * MAC counters, watches for a hung transmit path and for stuck transmit
 * queues (resetting the pdev on either), toggles the PHY feature, takes
 * the CCA counters as one sample (wal_pdev_cu_sample), samples the
 * scheduler's counters every tenth pass, runs the dynamic CCA, logs the
 * PHY microcode counters when asked and sends the per-peer report. */
void wal_pdev_ucode_stats_hdlr(cmnos_timer *timer, uint32_t arg);

/* The MAC microcode statistics of a pdev (8 words): 0 counter 3, 1 counter
 * 2, 2 counter 1, 3 and 4 zero, 5 the busy value derived from counters 1
 * to 4, 6 counter 4, 7 a word of the transmit path.  The counters are what
 * was last stored (wal_pdev_ucode_stats_store); the microcode's own
 * counters are not read here. */
#define WAL_PDEV_UCODE_STATS_WORDS 8u
#define WAL_UCODE_SNAP_CNT3 0u
#define WAL_UCODE_SNAP_CNT2 1u
#define WAL_UCODE_SNAP_CNT1 2u
#define WAL_UCODE_SNAP_BUSY 5u
#define WAL_UCODE_SNAP_CNT4 6u
/* Copies the pdev's record into out under the WAL mutex, with word 5
 * derived from the counters (zeros for a pdev of another MAC). */
void wal_pdev_ucode_stats_snapshot(wal_pdev *pdev, uint32_t out[WAL_PDEV_UCODE_STATS_WORDS]);
void wal_pdev_ucode_stats_store(uint32_t mac_id, const uint32_t words[WAL_PDEV_UCODE_STATS_WORDS]);
/* The derived busy value of counters 1 to 4. */
uint32_t wal_pdev_ucode_busy(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

/* ---- the monitor's watches and the dynamic CCA ------------------------------------------- */

#define WAL_MON_TXQ 17u       /* transmit queues */
#define WAL_MON_Q_INDEXES 21u /* queue indexes 0-20 */
#define WAL_MON_Q_NONE 0xFFu
#define WAL_MON_FEATURE_EN 0x1u
#define WAL_MON_FEATURE_ON 0x2u
#define WAL_MON_FEATURE_START 0x4u
#define WAL_MON_RC_STATUS_HOLD 0x12u /* status bits 1 and 4 hold the stuck-queue watch */
#define WAL_MON_SCHED_RING 10u

struct wal_mon_q_slot {
    uint32_t pending;
    uint32_t stamp_ms;
};

/* The monitor's words of the pdev's rate-control block and transmit
 * context: what the transmit path marks pending, the PHY/RF layer's
 * lt_exp figures, and the dynamic CCA's own state. */
struct wal_pdev_mon_state {
    /* Transmit hang watch. */
    uint32_t tx_pending;
    uint32_t last_tx_ms;    /* last transmit activity */
    uint32_t last_compl_ms; /* last completion (the transmit context's) */
    uint32_t timeout_cnt;
    uint8_t q_idx[WAL_MON_TXQ];
    wal_mon_q_slot slot[WAL_MON_Q_INDEXES][2];
    uint32_t rc_status;
    uint32_t no_recovery;   /* the pdev's no-recovery bit */
    uint8_t counter_freeze; /* non-zero: the MAC counters are not refreshed */
    /* PHY feature toggle. */
    volatile uint32_t feature;
    uint8_t toggle_cnt;
    /* Dynamic CCA. */
    uint32_t dcca_enable;
    uint32_t pre_rx_bkoff;
    uint32_t lt_exp_pre_rx_dis;
    uint32_t rx_det_pre_rx_en;
    uint16_t consec_lt_exp;
    uint8_t dcca_above;
    uint8_t dcca_below;
    uint16_t num_gi_corr_toggle;
    uint16_t num_pre_rx_toggle;
    int32_t durxrssi;
    uint32_t dur;
    uint64_t last_lt_exp_us;
    uint32_t stuck_rx;
    /* Scheduler counters. */
    uint8_t sched_countdown;
    uint8_t sched_idx;
    uint32_t sched_prev[16];
    uint32_t sched_prev_gen[3];
    uint32_t sched_ring[WAL_MON_SCHED_RING][17]; /* 16 deltas, the time (ms) */
    /* Debug statistics. */
    uint32_t tx_timeouts;
    uint32_t tx_timeout_resets;
    uint32_t q_stuck[WAL_MON_Q_INDEXES];
    uint32_t stuck_rx_resets;
};
/* The state of a pdev (null for a MAC id out of range); cleared with the
 * monitor statistics (wal_pdev_cu_init of the same pdev). */
wal_pdev_mon_state *wal_pdev_mon(const wal_pdev *pdev);

/* The monitor's tunables, image-wide. */
struct wal_mon_cfg {
    uint32_t tx_timeout_ms; /* 0: no transmit hang or stuck-queue watch */
    uint32_t timeout_limit; /* consecutive timeouts before an error trace */
    uint32_t feature_idle_limit;
    uint32_t toggle_divisor;
    uint32_t feature_index;
    uint32_t ucode_stats;     /* non-zero: log the microcode counters */
    uint32_t dcca_thresh;     /* percent */
    uint32_t dcca_dbg_period; /* passes; 0 off */
    uint32_t stuck_rx_recovery;
};
extern wal_mon_cfg g_wal_mon_cfg;
/* Soc-wide counts of MAC 0's monitor resets. */
struct wal_mon_soc_stats {
    uint32_t tx_timeout_resets;
    uint32_t stuck_rx_resets;
};
extern wal_mon_soc_stats g_wal_mon_soc_stats;

/* Runs the dynamic CCA on the newest record of the sample history. */
void wal_pdev_dynamic_cca(wal_pdev *pdev);
/* Programs the pre-receive back-off from the dynamic CCA's state. */
void wal_pdev_dynamic_cca_apply(wal_pdev *pdev);

/* ---- per-peer report ----------------------------------------------------------------------- */

/* The five counters of a peer's statistics block that the report carries
 * and clears (at the start of the block). */
struct wal_peer_rpt_counters {
    uint16_t cnt[5];
};
struct wal_peer_rpt_cfg {
    uint8_t enable;
    uint8_t type_mask; /* peer types (bits 2-7 of type_flags) reported */
    uint16_t period_ms;
    uint8_t format;
    uint32_t calls[WAL_CU_MACS];
    uint32_t last_ms;
    uint32_t sent;    /* messages sent */
    uint32_t blocked; /* the soc's report block word */
};
extern wal_peer_rpt_cfg g_wal_peer_rpt;
#define WAL_PEER_RPT_HDR_BYTES 32u
#define WAL_PEER_RPT_REC_BYTES 24u
#define WAL_PEER_RPT_TYPE 0x3Au
#define WAL_PEER_RPT_KIND 9u
/* Runs the report for the pass of pdev's MAC. */
void wal_pdev_peer_report(wal_pdev *pdev);

/* Binds the pdev's monitor timer to its handler and marks it registered. */
void wal_pdev_periodic_timer_register(wal_pdev *pdev);
/* Marks the pdev's MAC active or not and arms the registered timer on
 * the pdev's thread (100 ms, repeating) when it becomes active, or
 * disarms it when it leaves the active set.  Called off the owner's
 * thread (or on a thread without a timer list) only the flags change. */
void wal_pdev_periodic_timer_set(wal_pdev *pdev, uint32_t active);
/* For every pdev of the soc: active when all is 0 or its MAC's bit is in
 * mac_mask; then as wal_pdev_periodic_timer_set. */
void wal_pdev_periodic_timer_update(uint32_t all, uint32_t mac_mask);
