/*
 * Dynamic MU EDCA and the access point's own EDCA.
 *
 * Stations that take part in uplink OFDMA or MU-MIMO are told through the
 * MU EDCA parameter set to contend less on their own, while the access
 * point may contend harder so that its trigger frames get the medium.
 * Every MU EDCA timer period (1000 ms, on "WLAN_SCHED0") the pdev's tick
 * counts; every third tick each AC's trigger status and secondary status
 * are taken from the transmit-mode decision's per-AC uplink statistics and
 * message 131 carries the pdev to "WLAN RT0".  There the decision reads
 * the per-AC station statistics of the pdev, keeps or disables uplink MU
 * triggers per AC, programs the access point's EDCA set into the hardware
 * queues (update_hw_wmm_params) and reports the four MU EDCA records to
 * the host as event 0x1D01E when they changed since the last report.
 *
 * Every count here comes from the air or the host: a user count of 0
 * gives status 0, an AC index is taken modulo four wherever it indexes a
 * record, and a message that finds no room in its queue is counted and
 * skipped.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "sched/sched_txbf.h"
#include "wal/wal_pdev_ac_stats.h"

struct wal_pdev;
struct sched_pdev_ctxt;

#define SCHED_MUEDCA_ACS 4u
/* Message 131 ("WLAN RT0"): the decision, payload {pdev}. */
#define SCHED_MUEDCA_MSG_ID 131u
/* Event 0x1D01E: TLV 0x32A of 68 bytes {pdev id + 1, AIFSN[4], ECWmin[4],
 * ECWmax[4], MU EDCA timer[4]} in u32 words. */
#define WMI_MUEDCA_PARAMS_CONFIG_EVENTID 0x1D01Eu
#define SCHED_MUEDCA_EVT_TLV 0x32Au
#define SCHED_MUEDCA_EVT_TLV_BYTES 68u
#define SCHED_MUEDCA_EVT_BYTES (4u + SCHED_MUEDCA_EVT_TLV_BYTES)

/* Trigger statuses of an AC. */
#define SCHED_MUEDCA_ST_NONE 0u
#define SCHED_MUEDCA_ST_LATENCY 1u
#define SCHED_MUEDCA_ST_COLLISION 2u
#define SCHED_MUEDCA_ST_PSD_BOOST 3u
#define SCHED_MUEDCA_ST_DEFAULT 4u

/* The transmit-mode decision's uplink statistics of one AC (cleared by
 * each trigger-status update). */
struct sched_muedca_ul_stats {
    uint32_t count; /* uplink users offered */
    uint32_t latency_sensitive;
    uint32_t psd_boost;
    uint32_t collision_reduction;
    uint32_t passes; /* uplink passes (the history's first pass counter) */
};

/* One AC's MU EDCA record as reported. */
struct sched_mu_edca_rec {
    uint8_t aifsn;
    uint8_t ecwmin;
    uint8_t ecwmax;
    uint8_t timer;
};

/* The per-AC inputs of one decision beside the station statistics. */
struct sched_muedca_ac_in {
    wal_ac_sta_stats sta;
    uint64_t ul_hist;    /* the AC's 64-bit uplink history */
    uint32_t dl_hist_ax; /* the 11ax and 11be DL OFDMA histories */
    uint32_t dl_hist_be;
    int32_t chan_lat_avg; /* average channel-access latency */
};

/* Outcome counters of the decision. */
struct sched_muedca_counts {
    uint32_t ap_default, ap_be_aggr, ap_be_relaxed, ap_vi_follow, ap_keep, ap_programmed;
    uint32_t table[4]; /* MU EDCA records by table (index 1-3) */
    uint32_t msg_posted, msg_no_room, evt_sent, evt_unchanged, evt_no_buf;
};

struct sched_muedca_pdev {
    uint32_t obss_intf[2];
    sched_muedca_ul_stats ul_dec[SCHED_MUEDCA_ACS];
    uint32_t bsrp_pair[SCHED_MUEDCA_ACS][2]; /* {cleared word, the history's second pass counter} */
    uint32_t static_mode;
    uint32_t restore_pending;
    uint32_t trig_status[SCHED_MUEDCA_ACS];
    uint32_t sec_status[SCHED_MUEDCA_ACS];
    uint32_t ticks;
    uint32_t reported;
    sched_mu_edca_rec last[SCHED_MUEDCA_ACS];
    uint8_t state; /* 1: uplink-MU mode */
    uint8_t pad[3];
    uint32_t ul_mu_disable[2][SCHED_MUEDCA_ACS];
    uint32_t last_passes[SCHED_MUEDCA_ACS];
    uint32_t prev_ul_ppdu[SCHED_MUEDCA_ACS];
    uint32_t prev_ul_tcp_ppdu[SCHED_MUEDCA_ACS];
    uint32_t ul_ofdma_trig_count; /* set bits of AC 0's uplink history */
    uint32_t ul_mumimo;           /* the pdev's uplink MU-MIMO figure */
    cmnos_timer timer;
    uint8_t timer_set;
    uint8_t ap_cur_valid; /* ap_cur holds what was programmed last */
    uint8_t pad2[2];
    sched_edca_ac ap_cur[SCHED_MUEDCA_ACS];
    sched_muedca_counts cnt;
};

/* Settings (defaults in the comments). */
struct sched_muedca_cfg {
    uint32_t period_ms;        /* 1000 */
    uint32_t update_ticks;     /* 3 */
    uint32_t min_passes;       /* 10 */
    uint8_t default_status;    /* 1: too few passes give status 4 */
    uint8_t sec_enable;        /* 0 */
    uint8_t heavy_table1;      /* 1: the heavy-load rule of status 1 picks table 1 */
    uint8_t obss_enable;       /* 1 */
    uint32_t sec_pass_limit;   /* 10 */
    uint32_t disable_thr_low;  /* 12, with at most 4 chains */
    uint32_t disable_thr_high; /* 64 */
    uint8_t disable_cfg;       /* bit 6: the UL MU disable check may disable */
    uint8_t disable_dbg;       /* non-zero: the check logs its lines */
    uint8_t onset_enable;      /* 1 */
    uint8_t dbg;               /* bit 0 dump, bit 1 per-status lines, bit 2 history lines */
    uint32_t ul_hist_limit;    /* 22 */
    uint32_t min_ulmu_ppdu;    /* 10 */
    int32_t legacy_limit;      /* 3 */
    uint32_t ul_ppdu_limit;    /* 500 */
    uint32_t obss_limit;       /* 60 */
    int32_t chan_lat_limit;    /* 0 */
    uint32_t dl_hist_limit;    /* 8 */
    uint32_t bidi_pass_limit;  /* 40 */
    uint32_t load_limit;       /* 800 */
    uint32_t onset_prev;       /* 100 */
    uint32_t onset_cur;        /* 250 */
};
extern sched_muedca_cfg g_sched_muedca_cfg;
#define SCHED_MUEDCA_DBG_DUMP 0x1u
#define SCHED_MUEDCA_DBG_STATUS 0x2u
#define SCHED_MUEDCA_DBG_HIST 0x4u
#define SCHED_MUEDCA_DISABLE_EN 0x40u

/* The MU EDCA block of a pdev (null without a scheduler context). */
sched_muedca_pdev *sched_muedca_get(wal_pdev *pdev);

/* Trigger status of an AC from its statistics record, which it clears;
 * the status is also kept in the block. */
uint32_t sched_algo_muedca_trig_status(sched_muedca_pdev *m, uint32_t ac);
/* Secondary status of an AC; clears the AC's pass pair. */
uint32_t sched_algo_muedca_bsrp_status(sched_muedca_pdev *m, uint32_t ac);
/* UL MU trigger disable per AC from the station counts and the chain count. */
void sched_muedca_ul_mu_disable(sched_muedca_pdev *m, const wal_ac_sta_stats *sta, uint32_t chains);
void sched_algo_ul_mu_disable_check(wal_pdev *pdev);

/* The uplink-MU state from AC 0's inputs and the OBSS total. */
uint32_t sched_muedca_state(const sched_muedca_ac_in *ac0, uint32_t obss_total);
/* The AP EDCA record of an AC: starts from cur (CWmin, CWmax, AIFSN) and
 * the AC's default set; be_cur is best effort's current record (the
 * video rule reads it). */
void sched_muedca_ap_edca(sched_muedca_pdev *m, uint32_t ac, const sched_muedca_ac_in *in, uint32_t obss_total,
                          const sched_edca_ac *be_cur, sched_edca_ac *cur);
/* The MU EDCA record of an AC; updates the AC's previous uplink counts. */
sched_mu_edca_rec sched_muedca_compute(sched_muedca_pdev *m, uint32_t ac, const sched_muedca_ac_in *in,
                                       uint32_t obss_total);
/* The four records are to be reported: nothing reported yet, or a byte
 * differs from the last report; _done keeps them as the last report. */
bool sched_muedca_report_needed(const sched_muedca_pdev *m, const sched_mu_edca_rec *rec);
void sched_muedca_report_done(sched_muedca_pdev *m, const sched_mu_edca_rec *rec);
/* The event body (SCHED_MUEDCA_EVT_BYTES) of the four records. */
void sched_muedca_evt_body(uint32_t pdev_id, const sched_mu_edca_rec *rec, uint8_t *out);

/* The timer (every period on the pdev's scheduler thread), the message
 * post, the decision (message 131) and WAL pdev parameter 94. */
void sched_algo_muedca_timer(cmnos_timer *timer, uint32_t arg);
void sched_algo_muedca_msg_post(wal_pdev *pdev);
void sched_algo_dyn_mu_edca(void *arg, void *payload, uint16_t length);
void sched_algo_muedca_mode_set(wal_pdev *pdev, uint32_t value);
/* Arms the MU EDCA timer on the calling thread (the scheduler's start). */
void sched_muedca_timer_start(wal_pdev *pdev);
