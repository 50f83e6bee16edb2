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

/* The monitor's timer handler (argument: the pdev).  Runs only while the
 * pdev's MAC is active and no UMAC recovery runs; reads the CCA counters
 * and feeds them to wal_pdev_cu_sample.  It does not watch for transmit
 * hangs or stuck queues, run the dynamic CCA, log the microcode counters
 * or send the per-peer report. */
void wal_pdev_ucode_stats_hdlr(cmnos_timer *timer, uint32_t arg);

/* The MAC microcode statistics of a pdev (8 words; words 1 and 7 are the
 * counters the transmit hang detector compares).  The record keeps what
 * was last stored in it (wal_pdev_ucode_stats_store); the microcode's own
 * counters are not read here. */
#define WAL_PDEV_UCODE_STATS_WORDS 8u
/* Copies the pdev's record into out under the WAL mutex (zeros for a pdev
 * of another MAC). */
void wal_pdev_ucode_stats_snapshot(wal_pdev *pdev, uint32_t out[WAL_PDEV_UCODE_STATS_WORDS]);
void wal_pdev_ucode_stats_store(uint32_t mac_id, const uint32_t words[WAL_PDEV_UCODE_STATS_WORDS]);

/* Binds the pdev's monitor timer to its handler and marks it registered. */
void wal_pdev_periodic_timer_register(wal_pdev *pdev);
/* Marks the pdev's MAC active or not and arms the registered timer on
 * the pdev's thread (100 ms, repeating) when it becomes active, or
 * disarms it when it leaves the active set.  Off a WLAN thread (the
 * owner has no timer list) only the flags change. */
void wal_pdev_periodic_timer_set(wal_pdev *pdev, uint32_t active);
/* For every pdev of the soc: active when all is 0 or its MAC's bit is in
 * mac_mask; then as wal_pdev_periodic_timer_set. */
void wal_pdev_periodic_timer_update(uint32_t all, uint32_t mac_mask);
