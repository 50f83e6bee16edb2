/*
 * The scheduler's side of transmit completions: descriptor credits of
 * completed schedule commands, the drain of a pdev's scheduler completion
 * ring (PPDU records and schedule command records), the channel-access
 * latency averages and the DL OFDMA decision resting on them, the
 * multi-link kick-out detection, airtime charging, the command completion
 * with its latency histograms, and the pdev's scheduling suspend and
 * resume.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "sched/sched_algo_cmd.h"

struct wal_pdev;
struct wal_tid;
struct sched_tx_compl_status;
struct sched_compl_cmd_rec;
struct sched_pdev_ctxt;
struct sched_txq_ctxt;
struct sched_cmd;
struct sched_user_rec;

/* Returns the descriptor credits of a completed schedule command to the
 * scheduler.  owner is the pdev's transmit completion context
 * (tx_send_compl_ctx, whose second word is its pdev): the completion path
 * and the sequences both pass it.  The entry (sched_algo_credit_return.cpp)
 * hands the word to the return (sched_algo_dispatch.cpp). */
void sched_algo_txq_credit_return(void *owner, uint32_t sched_cmd);
void sched_algo_txq_credit_return_run(void *owner, uint32_t sched_cmd);
/* Drains the pdev's scheduler completion ring: at most 32 records (16 on
 * pdev 1 with the reduced batch) or the time budget per call; 2 when
 * records remain, 0 when drained.  The entry (sched_algo_compl_entry.cpp)
 * hands every call to the drain (sched_algo_compl.cpp). */
uint32_t sched_algo_completion_hdlr(wal_pdev *pdev);
uint32_t sched_algo_completion_run(wal_pdev *pdev);
/* Runs the scheduler's pending queues of the pdev again: 0.  The queues
 * are not kept pending here, so it runs none (sched_algo_rerun.cpp). */
uint32_t sched_algo_pending_txq_rerun(wal_pdev *pdev, uint32_t zero);

/* ---- settings (read at each use) ----------------------------------------------------------- */

struct sched_compl_cfg {
    uint16_t compl_time_budget_ms;         /* 1 */
    uint8_t reduced_batch;                 /* 0: pdev 1 drains 16 per call when set */
    uint8_t run_to_completion;             /* 0: a drain ignores its limits */
    uint32_t chan_acc_lat_count_all;       /* 1 */
    int16_t chan_acc_lat_dlofdma_low_us;   /* 0: the rule is off */
    int16_t chan_acc_lat_dlofdma_floor_us; /* 200 */
    uint16_t chan_acc_lat_dlofdma_rise_us; /* 10 */
    uint16_t chan_acc_lat_dlofdma_hold_ms; /* 1000 */
    uint32_t chan_acc_lat_dbg;             /* 0 */
    uint16_t chan_acc_lat_min_samples;     /* 10 */
    uint16_t mlo_stako_thresh_ms;          /* 500 */
    uint8_t mlo_stako_min_count;           /* 4 */
    uint8_t mu_fail_streak_en;             /* 0 */
    uint16_t rc_short_ppdu_skip_us;        /* 0 */
    uint32_t dbg_force_all_failed;         /* 0 */
    uint16_t short_ppdu_hist_us;           /* 400 */
    uint16_t su_short_ppdu_us;             /* 0 */
    uint8_t airtime_on;                    /* 0: the pdev's airtime accounting */
    uint8_t pmlo_est_on;                   /* 1: the per-AC airtime estimate */
    uint8_t multi_ac_qos;                  /* 0 */
    uint8_t debug;                         /* 0: per-record logs */
    /* command completion */
    uint32_t cmd_fail_latency_us; /* 50000 */
    int8_t bsr_miss_limit;        /* 4 */
    uint8_t bsr_dbg;              /* 0 */
    uint16_t trig_timeout_cap_ms; /* 2000 */
    uint16_t pmlo_unit_cap;       /* 200 (100-us units) */
    uint8_t manual_trig_log;      /* 0 */
    uint8_t ru_factor_off;        /* 0: the OFDMA users' estimates take their RU share */
    uint8_t pmlo_dbg;             /* 0: the corrected-duration log of the estimate */
    uint8_t pad[3];
};
extern sched_compl_cfg g_sched_compl_cfg;

/* ---- per-pdev state (in sched_pdev_ctxt) --------------------------------------------------- */

#define SCHED_CHAN_LAT_WINDOW 128u
#define SCHED_CHAN_LAT_HIST_BINS 9u
#define SCHED_DLOFDMA_ALLOWED 0u
#define SCHED_DLOFDMA_DISABLED 1u
#define SCHED_DLOFDMA_PENDING 2u
struct sched_chan_acc_lat_rec {
    uint8_t window_idx;
    uint8_t pad[3];
    uint16_t window[SCHED_CHAN_LAT_WINDOW];
    uint16_t prev_avg_chan_lat;
    uint16_t avg_chan_lat;
    int16_t ppduid_prev;
    uint16_t pad2;
    uint32_t window_sum;
    uint32_t chan_acc_lat_based_dlofdma_state;
    uint32_t state_time_ms;
    uint32_t tot_latency;
    uint32_t samples;
    uint32_t period_avg;
};

#define SCHED_LAT_BINS 10u
struct sched_compl_stats {
    uint32_t ppdus;
    uint32_t cmds;
    uint32_t skipped; /* records of an unknown kind */
    uint32_t lat_hist[SCHED_CHAN_LAT_HIST_BINS];
    uint32_t sched2tac[SCHED_LAT_BINS];
    uint32_t tac2sched[SCHED_LAT_BINS];
    uint32_t stako_crossings;
    uint32_t stako_ipc_sent;
    uint32_t sched_id_mismatch;
    uint32_t tidq_not_pending;
    uint32_t ru_index_bad; /* PPDUs charged whole for want of an RU entry */
    uint32_t rc_skipped_short;
    uint32_t rc_bad_counts; /* more MPDUs failed than enqueued: rate control not fed */
    uint32_t reruns;
    uint32_t resumes, suspends;
    uint32_t suspended_mask;
    uint32_t manual_trig_posts;
    uint32_t pmlo_overflow[4];
    uint64_t pmlo_sum_us[4];
    uint64_t pmlo_sum_106[4];
    uint64_t airtime_total_us;
    uint64_t ac_airtime_us[4];
    uint32_t ac_done_ms[4]; /* when an AC's queue last had no command pending */
    uint32_t ttl_reruns;    /* TTL passes run once a TID's last command came back */
};

/* The pdev's PPDU statistics by rate: every PPDU with users of a data TID
 * (0-16), single-user ones by bandwidth index, MCS and streams less one
 * with their MPDUs enqueued and failed, multi-user ones by the same keys
 * and by the user's RU size index.  Set 1 counts again the PPDUs whose
 * record has bit 2 of its flag byte.  A key outside the tables (MCS 16 or
 * more, a bandwidth index above 4, an RU size index of 16 or more) counts
 * the PPDU in bad_keys only. */
#define SCHED_RATE_MCS 16u
#define SCHED_RATE_NSS 8u
#define SCHED_RATE_RUS 16u
#define SCHED_RATE_SETS 2u
struct sched_ppdu_rate_set {
    uint32_t su_ppdus[SCHED_BWS][SCHED_RATE_MCS][SCHED_RATE_NSS];
    uint32_t su_enqued[SCHED_BWS][SCHED_RATE_MCS][SCHED_RATE_NSS];
    uint32_t su_failed[SCHED_BWS][SCHED_RATE_MCS][SCHED_RATE_NSS];
    uint32_t mu_ppdus[SCHED_BWS][SCHED_RATE_MCS][SCHED_RATE_NSS];
    uint32_t mu_ru_ppdus[SCHED_RATE_RUS];
};
struct sched_ppdu_rate_stats {
    sched_ppdu_rate_set set[SCHED_RATE_SETS];
    uint32_t bad_keys;
    /* The rate of the last PPDU whose flags ask to keep it (bit 2). */
    uint8_t last_mcs, last_nss, last_bw, last_valid;
};
/* The statistics of the pdev of MAC id mac_id, or null past the soc's
 * pdevs. */
sched_ppdu_rate_stats *sched_algo_ppdu_rate_stats(uint32_t mac_id);
/* Counts one PPDU record in s. */
void sched_algo_ppdu_rate_stats_update(sched_ppdu_rate_stats *s, const sched_tx_compl_status *r);

/* ---- the PPDU records ------------------------------------------------------------------------ */

/* Channel-access latency of an AC: returns the period's running average.
 * A latency of 16 us or less or a repeated PPDU id changes nothing. */
uint32_t sched_algo_chan_acc_lat_update(sched_pdev_ctxt *ctx, uint32_t ac, uint32_t latency_us, uint32_t is_sample,
                                        uint32_t ppdu_id, uint32_t windowed);
/* Closes the measuring period of all four ACs. */
void sched_algo_chan_acc_lat_period_close(wal_pdev *pdev);
/* The period averages in the order AC 3, AC 2, AC 0, AC 1. */
void sched_algo_chan_acc_lat_get_period_avg(wal_pdev *pdev, uint32_t out[4]);
/* The DL OFDMA state step of an AC after a sample (now in ms). */
void sched_algo_dlofdma_state_update(sched_chan_acc_lat_rec *r, uint32_t ac, uint32_t now_ms);
/* Multi-link kick-out detection of a TID. */
void sched_algo_mlo_stako_check(wal_tid *tid, wal_pdev *pdev, uint32_t success, uint32_t latency_us, uint32_t force);
/* The empty-completion streak of a TID. */
void sched_algo_tid_empty_streak_update(wal_tid *tid, uint32_t seq_type, uint32_t enqueued);
/* Raises value 1 on a signal object. */
struct kora_signal_t;
void sched_algo_compl_ring_drain_notify(kora_signal_t *sig);
/* The airtime a PPDU user is charged (whole microseconds). */
uint32_t sched_algo_ppdu_airtime(const sched_tx_compl_status *r, uint32_t seq_type);
/* The RU units of RU size index ru_idx and the full-band units of
 * bandwidth index bw, from the table with multiple-RU sizes when mru is
 * set; false, with both 0, when either table has no entry (an index past
 * the tables, a size the table lacks, or 320 MHz without multiple-RU
 * sizes). */
bool sched_algo_ru_units(uint32_t ru_idx, uint32_t bw, bool mru, uint32_t *units, uint32_t *full);

/* The per-TID completion state word (the TID queue record's): bits 4-7
 * completions with nothing enqueued, bits 8-11 fully failed MU
 * completions, bits 16-23 the short-PPDU history (bit 16 newest), bit 24
 * the single-user short-PPDU flag. */
#define SCHED_TCW_EMPTY_SHIFT 4u
#define SCHED_TCW_MUFAIL_SHIFT 8u
#define SCHED_TCW_SHORT_SHIFT 16u
#define SCHED_TCW_SU_SHORT (1u << 24)
uint32_t sched_algo_tid_compl_word(const wal_tid *tid);

/* ---- the command records --------------------------------------------------------------------- */

/* Finishes one schedule command (a kind-1 record). */
void sched_algo_completion_process(wal_pdev *pdev, sched_compl_cmd_rec *rec);
/* Duration factors of a multi-user command's user: f_users, the share of
 * a MU-MIMO user (sequence types 1, 2, 9 and 10: one over the command's
 * users), and f_ru, the share of an OFDMA user's RU in the full band
 * (types 4 and 7 by the table without multiple-RU sizes, 5 and 8 by the
 * one with them; 1.0 when the RU factor is switched off or the tables
 * have no entry, with an error trace for the latter).  Other types give
 * f_users 2.0, no correction; a user bandwidth index of 5 or more leaves
 * both factors at 1.0. */
void sched_algo_dl_time_share(const sched_cmd *cmd, const sched_user_rec *u, float *f_users, float *f_ru);
/* The 100-us units a user's TXOP adds to its peer's estimate. */
uint32_t sched_algo_txop_units(uint32_t txop_us);
/* The 200-us bin of a latency. */
uint32_t sched_algo_lat_bin(uint32_t us);
/* Statistics slot of a sequence type. */
uint32_t sched_algo_seq_type_stat_index(uint32_t seq_type);
/* Suspends the active contexts whose txq_id bit is in mask (0: all 17),
 * counted with the contexts in the pdev's compl_stats (suspends,
 * suspended_mask); 0. */
uint32_t sched_algo_pdev_suspend(void *pdev, uint32_t mask);
/* Resumes the suspended contexts in the order 0-7, 13-16, 9, 10, 11, 8,
 * 12, each with a round of reason 0x80, counted in the pdev's compl_stats
 * (resumes; suspended_mask cleared); 0. */
uint32_t sched_algo_pdev_resume(void *pdev);
#define SCHED_SRC_COMPL_RERUN 0x40u
#define SCHED_SRC_RESUME 0x80u
/* Message 187 to the pdev's WLAN thread: the manual UL trigger feedback. */
#define SCHED_MANUAL_UL_TRIG_MSG_ID 187u
struct sched_manual_ul_fb {
    uint8_t answered;
    uint8_t status; /* 1 when more than one user */
    uint8_t num_peers;
    uint8_t macs[4][6]; /* MAC i at byte 3 + 6i */
    uint8_t trig_type;  /* byte 27 */
    uint8_t pending;    /* byte 28: users counted as pending (saturating) */
    uint8_t rsvd[3];    /* bytes 29, 30 and a pad */
};
static_assert(sizeof(sched_manual_ul_fb) == 32, "the feedback is 32 bytes");
static_assert(offsetof(sched_manual_ul_fb, trig_type) == 27, "the trigger type is byte 27");
/* The pdev's manual uplink trigger record: active while count triggers
 * are owed; mode 1 counts only the peer aid names as answered, modes
 * above 1 count every user as pending, mode 0 does nothing. */
struct sched_manual_ul_trig {
    uint8_t active;
    uint8_t mode;
    uint8_t count;
    uint8_t trig_type;
    uint16_t aid;   /* sw_peer_id of the one-shot peer */
    uint16_t users; /* users of the current command */
    sched_manual_ul_fb fb;
};

/* Ends a manual uplink trigger record whose triggers are all done: the
 * owed count, the one-shot peer and the active mark are cleared; its mode
 * and trigger type stay, and so does the feedback gathered for the
 * command being finished. */
void sched_algo_manual_ul_trig_reset(sched_manual_ul_trig *m);

struct rc_txcomp_info;
/* Rate control's completion record of a PPDU record: one series per rate
 * element (rate code, bandwidth word, MPDUs tried and failed, tries). */
void sched_algo_rc_info_build(const sched_tx_compl_status *r, rc_txcomp_info *info);
