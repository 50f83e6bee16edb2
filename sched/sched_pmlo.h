/*
 * The per-AC air-time estimate of a pdev and its arithmetic.
 *
 * Every 50 ms the pdev's scheduler thread samples the MAC's CCA counters
 * (transmit, busy, own receive, all-frames receive, cycles) into its sums
 * and the OBSS window; every estimate period (message 173, ms) it turns
 * them into the air time a station of each AC could still get, in
 * percent, and posts the 112-byte estimate to "WLAN RT0" as message 172.
 * A full queue skips the estimate (counted).  The arithmetic: the OBSS share of a CCA
 * sample and its 15-sample window, the non-Wi-Fi share, the reset of the
 * channel-latency calibration on a large OBSS change, the payload ratio
 * of a busy share with its overhead, the latency-based share, and the
 * ordering that keeps a lower-priority AC's estimate from passing a
 * higher one's.  Every share over no cycles is 0 and every estimate is
 * at most 100.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

#define PMLO_ACS 4u
#define PMLO_OBSS_WINDOW 15u

struct pmlo_obss_window {
    uint16_t sample[PMLO_OBSS_WINDOW];
    uint16_t prev_avg;
    uint16_t avg;
    uint32_t sum;
    uint16_t avg_fill; /* the average while the window fills */
    uint8_t count;
    uint8_t pos;
};

/* Others' receive share of a sample: (all-frames - own) x 100 / cycles,
 * 0 when the all-frames time is below the own or no cycles passed. */
uint32_t pmlo_obss_sample(uint32_t pre_rx, uint32_t my_rx, uint32_t cycles);
/* (busy - (all-frames + transmit)) x 100 / cycles when busy exceeds the
 * sum, else 0 (0 for no cycles). */
uint32_t pmlo_non_wifi_share(uint64_t busy, uint64_t pre_rx, uint64_t tx, uint64_t cycles);
/* Adds a sample to the window: the average is sum / count while it fills,
 * sum / 15 once full. */
void pmlo_obss_push(pmlo_obss_window *w, uint32_t sample);
/* True when the average moved more than 30 percent from the previous one
 * (never from a previous 0); the previous becomes the current. */
bool pmlo_obss_changed(pmlo_obss_window *w);
/* max((share - overhead) x 100 / share, 0); 0 for a share of 0. */
uint32_t pmlo_payload_ratio(uint32_t share, uint32_t overhead);
/* The effective share of a ratio between 1 and 90 (ratio x share / 100,
 * the rest added to *free_share, at most 100), else the share itself. */
uint32_t pmlo_effective_share(uint32_t ratio, uint32_t share, uint32_t *free_share);
/* The latency-based share of an average channel-access latency (µs). */
uint32_t pmlo_latency_share(uint32_t latency_us);
/* Orders the estimates (AC order best effort, background, video, voice)
 * over the pairs (VO, VI), (VI, BE), (BE, BK), each at most 100. */
void pmlo_order(uint8_t *est, const uint32_t *margin);

/* ---- the per-pdev estimate ------------------------------------------------------------ */

struct wal_pdev;

/* Message 173 ("WLAN_SCHED0"): the estimate period {pdev, ms}; message 172
 * ("WLAN RT0"): the 112-byte estimate. */
#define PMLO_PERIOD_MSG_ID 173u
#define PMLO_ESTIMATE_MSG_ID 172u
#define PMLO_ESTIMATE_BYTES 112u
#define PMLO_CCA_SAMPLE_US 50000u
#define PMLO_PERIOD_DFLT_MS 1000u
#define PMLO_CAL_SLOTS 12u

/* Traffic conditions. */
#define PMLO_TC_LIGHT 0u
#define PMLO_TC_MEDIUM 1u
#define PMLO_TC_HEAVY 2u
#define PMLO_TC_SATURATED 3u
#define PMLO_TC_CHAN_LAT 4u

struct pmlo_ac_rec {
    uint64_t dl_air_us;     /* DL air time since the last estimate */
    uint16_t tid_count_sum; /* the AC queue's TID count over the samples */
    uint16_t pad;
    uint32_t dl_txop_ovh_us; /* DL transmit-opportunity overhead */
};
struct pmlo_cal {
    uint16_t slot[PMLO_CAL_SLOTS];
    uint16_t count;
    uint8_t pos;
    uint8_t pad;
    uint32_t sum;
    uint32_t avg_us;
};

struct pmlo_ctxt {
    wal_pdev *pdev;
    uint64_t last_est_us;
    uint64_t sum_tx, sum_busy, sum_my_rx, sum_pre_rx, sum_cycles;
    uint32_t last[5]; /* transmit, busy, own receive, all-frames receive, cycles */
    pmlo_ac_rec ac[PMLO_ACS];
    uint16_t samples;
    uint16_t pad;
    uint32_t sampling_word; /* byte i: AC i's sampling-based share */
    cmnos_timer est_timer;
    cmnos_timer cca_timer;
    uint32_t period_ms;
    uint32_t traffic_condition[PMLO_ACS];
    uint32_t error_margin[PMLO_ACS];
    uint32_t ul_asymmetric_clients[PMLO_ACS];
    uint32_t dl_asymmetric_clients[PMLO_ACS];
    pmlo_obss_window obss;
    pmlo_cal cal[PMLO_ACS];
    uint8_t est_armed; /* a period above 0 armed the estimate */
    uint8_t timers_set;
    uint8_t pad2[2];
    uint32_t estimates, msg_no_room;
};

/* The PMLO context of a pdev (null without a scheduler context). */
pmlo_ctxt *pmlo_ctxt_get(wal_pdev *pdev);
/* Message 173 to the pdev's scheduler thread: 1 sent. */
uint32_t pmlo_stats_period_set(wal_pdev *pdev, uint32_t period_ms);
void pmlo_stats_timer_update_hdlr(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t unused);
void pmlo_cca_raw_timer(cmnos_timer *timer, uint32_t arg);
void pmlo_air_time_estimate(cmnos_timer *timer, uint32_t arg);
/* Builds the estimate into msg (PMLO_ESTIMATE_BYTES) and resets the
 * interval; the timer posts it. */
void pmlo_estimate_build(pmlo_ctxt *p, uint8_t *msg);
/* Sets the two timers' callbacks (the scheduler's set-up). */
void pmlo_timers_init(pmlo_ctxt *p);
/* A latency through the AC's calibration window: the window's average. */
uint32_t pmlo_cal_push(pmlo_cal *c, uint32_t latency_us);
