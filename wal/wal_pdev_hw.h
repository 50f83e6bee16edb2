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
    wal_cu_sample prev;                    /* the previous counter reading */
    wal_cu_sample hist[WAL_CU_HIST];       /* deltas, oldest first */
    wal_cu_sample win_hist[WAL_CU_HIST];   /* window sums, oldest first */
    wal_cu_sample acc;                     /* the open window */
    wal_cu_sample totals;                  /* running totals, never cleared */
    uint8_t win_cnt;                       /* accepted samples left in the window */
    uint32_t high_load;                    /* 1: receive above 75 % of the cycles */
    /* The owners' sums over the sample history. */
    uint32_t txctx_rx_sum;
    uint32_t txctx_busy_sum;
    uint32_t rc_tx_sum;
    uint32_t rc_word12_sum;
    uint32_t windows_skipped;              /* windows with a zero cycle count */
};

/* Clears the statistics and starts the window counter at ten. */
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
