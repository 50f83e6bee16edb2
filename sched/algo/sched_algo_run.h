/*
 * The scheduling round and its dispatch as the rest of the scheduler calls
 * them: the settings they read, the round's helpers (command space, user
 * limits, TID lists, skip reasons, TXOP limits), the dispatch of one
 * decision and the descriptor-credit return.  Everything here runs on
 * "WLAN_SCHED0"; the credit return also runs on "WLAN TAC0" and takes the
 * credit lock.
 */
#pragma once

#include <cstdint>

#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_trigger.h"

struct wal_pdev;
struct wal_tid;

/* ---- settings ----------------------------------------------------------------------------------- */

struct sched_algo_round_cfg {
    uint8_t start_done_log;     /* 0 */
    uint8_t paused_log;         /* 0: paused and recursion log */
    uint8_t two_list_pdev_mask; /* 0x1: a bit per pdev id */
    uint8_t twt_dbg_log;        /* 0 */
    uint8_t ac_cmd_limit[4];    /* 2 each */
    uint8_t dis_mode_dbg[4];    /* 0 each */
    uint8_t yield_enable;       /* 0 */
    uint8_t yield_window_ms;    /* 3 */
    uint8_t yield_period[3];    /* 16, 1, 1 */
    uint8_t combined_total;     /* 3: the combined budget's total limit */
    uint8_t tqm_update;         /* 0: a TQM update for every flushed TID */
    uint8_t credit_sharing;     /* 0 */
    uint8_t shared_credit;      /* 0: the platform's shared-credit bit */
    uint8_t relaxed_credit;     /* 0: the platform's relaxed-credit bit */
    uint16_t txop_limit;        /* 0xFFFF: the single-list TXOP limit */
    uint16_t txop_cap;          /* 0: no cap on the round's TXOP limits */
    /* the dispatch's TXOP parameters */
    uint8_t airtime_avg;       /* 0 */
    uint8_t multi_ppdu_opt;    /* 0: bit 1 uses flag bit 22 */
    uint16_t airtime_low_us;   /* 500 */
    uint16_t airtime_high_us;  /* 1000 */
    uint8_t kind6_keep_single; /* 0: a kind-6 sequence may run several PPDUs */
    uint8_t alt_queue;         /* 0: the platform's alternate-queue setting */
    /* uplink extras */
    uint8_t early_term;       /* 0 */
    uint8_t delim_mult;       /* 1 */
    uint8_t extra_symbols;    /* 0 */
    uint8_t early_term_log;   /* 0 */
    uint32_t delim_fixed_us;  /* 0 */
    uint8_t ul_prot;          /* 0: the uplink protection feature */
    uint8_t ul_prot_adaptive; /* 0 */
    uint8_t ul_prot_override; /* 0: the pdev's protection override */
    uint8_t ul_rts_log;       /* 0 */
    uint32_t ul_rts_fixed;    /* 0: the fixed RTS setting of types 9 and 10 */
    uint32_t ul_prot_value;   /* 1 */
    uint16_t rts_dur_param;   /* 0: the pdev's RTS duration parameter */
    uint16_t probe_entry_us;  /* 1: the time of one generation-list entry */
    uint32_t probe_dur_fixed; /* 0 */
    uint32_t probe_mpdu_info; /* 0 */
    uint8_t probe_log;        /* 0 */
    uint8_t mbssid_log;       /* 0 */
    uint8_t manual_trig_log;  /* 0 */
    uint16_t qnull_peer_id;   /* 0: off (g_qnull_peer_id) */
    /* user limits per transmit mode */
    uint8_t mode4_users;        /* 4 */
    uint8_t mode5_users;        /* 4 */
    uint8_t extra_cap_en[2];    /* 0, 0 */
    uint8_t extra_cap[2];       /* 8, 8 */
    uint8_t mode_8_10_11_users; /* 4 */
    uint8_t mode9_users;        /* 4 */
    /* counters */
    uint64_t last_call_us;
    uint32_t space_combined, space_own, space_none;
    uint32_t gen_mismatch;
    uint32_t posted;
    uint32_t fail_kind[8];
    uint32_t resv_low;
    uint32_t flush_overflow;
    uint32_t qnull_toggle;
};
extern sched_algo_round_cfg g_sched_round_cfg;
/* Puts the round's settings and counters back to their defaults. */
void sched_algo_round_cfg_reset(void);

/* The scheduler's unit-test command (module 0x47): num_args words, the
 * case id first.  Case SCHED_UT_CASE_QNULL_PEER {case, sw_peer_id} sets
 * the QoS-null peer (0 off). */
#define SCHED_UT_MODULE 0x47u
#define SCHED_UT_CASE_QNULL_PEER 0x001u
/* Case SCHED_UT_CASE_TWT_DBG {case, value} sets the TWT debug switch
 * ("twt_dbg:" logs) through the setter pointer below; case
 * SCHED_UT_CASE_TWT_WMM_TRIG {case, value} sets
 * g_dbg_disable_triggers_from_wmm_txq, which marks the TWT peers
 * registered from then on (WAL_PEER_TWT_WMM_UL_TRIG_OFF). */
#define SCHED_UT_CASE_TWT_DBG 0x0B0u
#define SCHED_UT_CASE_TWT_WMM_TRIG 0x0B1u
extern void (*g_sched_twt_dbg_set_fn)(uint8_t value);
void sched_algo_unit_test(uint32_t num_args, const uint32_t *args);

/* ---- the round ---------------------------------------------------------------------------------- */

/* The schedule-command space the four access-category queues share. */
uint8_t sched_algo_sched_cmd_space(sched_pdev_ctxt *ctx);
/* The users transmit mode tx_mode may have on queue txq_id of ctx's pdev
 * before the pass's maximum and the context's cap are applied. */
uint32_t sched_algo_max_users_for_mode(sched_pdev_ctxt *ctx, uint32_t tx_mode, uint32_t txq_id);

/* ---- dispatch (sched_algo_dispatch.cpp) -------------------------------------------------------- */

/* Turns the pdev's sch_result into a schedule command on q's command
 * ring: 0 posted, else the failure kind (everything taken is returned and
 * the round must end). */
#define SCHED_DISP_OK 0u
#define SCHED_DISP_E_NOREC 1u  /* no parameter record, command or valid ring */
#define SCHED_DISP_E_QNUM 2u   /* no hardware queue */
#define SCHED_DISP_E_SEQ 3u    /* no sequence type for the mode */
#define SCHED_DISP_E_USER 4u   /* a user could not be filled */
#define SCHED_DISP_E_CREDIT 5u /* descriptor credits */
uint32_t sched_algo_dispatch_result(sched_txq_ctxt *q, sch_result *res);
/* Sets max_ppdus, txtime_us, txop_us and the flags that depend on them. */
void sched_algo_set_sched_cmd_txop(sched_ring_ctxt *rc, sched_txq_ctxt *q, sch_result *res, sched_cmd *cmd);
/* The uplink extras of a command: protection, early receive termination,
 * the SU probe time and the multi-BSSID mark. */
void sched_algo_configure_ul_rts_protection(sched_txq_ctxt *q, sched_cmd *cmd);
void sched_algo_early_rx_term(sched_txq_ctxt *q, sched_cmd *cmd);
void sched_algo_ul_su_probe(sched_cmd *cmd);
void sched_algo_mbssid_users_check(sched_cmd *cmd);
/* Marks a Basic Trigger command whose users are the uplink TIDs of a
 * manual trigger (SCHED_CMD_F2_MANUAL_UL). */
void sched_algo_manual_ul_trig_mark(sched_cmd *cmd);
/* A BSRP command (sequence types 13 and 14) polls its users' uplink TIDs:
 * their QoS records note the time, from which their buffer status is due
 * again. */
void sched_algo_bsrp_poll_mark(sched_pdev_ctxt *ctx, sched_cmd *cmd, uint32_t now_ms);
/* The users of the BSR poll combined with a command (at most four; a
 * user without peer or TID is left out) take the RUs of the poll's
 * widest subchannel pattern (cmd->bsrp_pat): each its own 20 MHz
 * subchannel while there are enough, else two 106-tone or four 52-tone
 * RUs to a subchannel, from the lowest up.  Returns the users placed
 * (cmd->num_users2); mode is the poll's transmit mode. */
uint32_t sched_algo_bsrp_users_place(sched_cmd *cmd, wal_peer *const *peers, wal_tid *const *tidqs, uint32_t n,
                                     uint32_t mode);
/* A marked command was dispatched: after the host's last Trigger its
 * users' TIDs are no longer of the manual kind, so that no further
 * Trigger of the host's trigger is dispatched before it completes. */
void sched_algo_manual_ul_trig_sent(const sched_cmd *cmd);
/* Returns the candidate records of res to the user pool. */
void sched_algo_free_result_lists(sched_pdev_ctxt *ctx, sch_result *res);
/* Returns the user records of cmd to the user pool. */
void sched_algo_free_cmd_users(sched_pdev_ctxt *ctx, sched_cmd *cmd);
/* Gives back the credits of cmd's pool references (each once). */
void sched_algo_cmd_credit_return(sched_txq_ctxt *q, sched_cmd *cmd);
/* Returns a command taken from the pools, its parameter record, users and
 * credits. */
void sched_algo_cmd_release(sched_txq_ctxt *q, sched_cmd *cmd);
/* Whether cmd is a live command of the context's pool (taken, owned by
 * it, of a valid txq_id). */
bool sched_algo_cmd_of_pool(const sched_pdev_ctxt *ctx, const sched_cmd *cmd);
/* A candidate record from the user pool, cleared, or null. */
sched_user_rec *sched_algo_user_rec_alloc(sched_pdev_ctxt *ctx);
/* Appends rec to list. */
void sched_user_list_append(sched_user_list *list, sched_user_rec *rec);
/* The kbit/s a user's rate gives at bandwidth bw (its RU), 0 when none. */
uint32_t sched_algo_user_kbps(const sched_user_rec *u, uint32_t bw);

/* ---- TIDs (sched_algo_tid.cpp) ---------------------------------------------------------------- */

/* Skip reasons the round reads. */
#define SCHED_SKIP_TAKE 16u
#define SCHED_SKIP_NOT_ELIGIBLE 12u
#define SCHED_SKIP_SECOND_LIST 14u
/* The skip-reason handler: moves tid out of src (its head) to the tail of
 * skipped or second, or takes it out of the scheduler.  1: look at the
 * next TID; 0: take this one. */
uint32_t sched_algo_tid_skip(sched_txq_ctxt *q, sched_tid_list *src, wal_tid *tid, sched_tid_list *skipped,
                             sched_tid_list *second, uint32_t reason, uint32_t no_move);
/* Returns a TID that was paused to the scheduler: 0, or -1 when it stays
 * out (a command in flight, deferred, or not paused). */
int32_t sched_algo_tid_unpause(wal_tid *tid, uint32_t queue_idx, uint32_t pause_flags);
#define SCHED_UNPAUSE_F_KIND 0x400u
/* Flushes tid's active MSDU queues: the number of flushes sent. */
uint32_t sched_algo_tqm_flush_peer(wal_pdev *pdev, wal_tid *tid, uint32_t thread, uint32_t flag);
/* The completion of a round's TQM update (a TQM callback; ctxt the
 * context). */
void sched_algo_tqm_update_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code);
/* The scheduler context of tid's pdev, or null. */
sched_pdev_ctxt *sched_algo_tid_pdev_ctxt(const wal_tid *tid);
/* Takes tid off its peer's list of TIDs with work. */
void sched_algo_tid_peer_list_remove(wal_tid *tid);
/* Counts tid registered on q and puts it at the end of q's list 0. */
void sched_algo_tid_insert(sched_txq_ctxt *q, wal_tid *tid);
/* The context that serves tid, or null. */
sched_txq_ctxt *sched_algo_tid_txq(wal_tid *tid);

/* ---- TID lists ----------------------------------------------------------------------------------- */

void sched_tid_list_init(sched_tid_list *l);
void sched_tid_list_append(sched_tid_list *l, wal_tid *tid);
/* Takes the head of l (null when empty). */
wal_tid *sched_tid_list_pop(sched_tid_list *l);
/* Takes tid out of l: true when it was there. */
bool sched_tid_list_remove(sched_tid_list *l, wal_tid *tid);
/* Appends the whole of from to to; from is left empty. */
void sched_tid_list_splice(sched_tid_list *to, sched_tid_list *from);
/* Offers the head TID t of l to the skip-reason handler with its status
 * code (stored in *code when asked): 0 when taken; a TID the reason
 * leaves in place goes to behind like the ones moved there. */
uint32_t sched_algo_tid_offer(sched_txq_ctxt *q, sched_tid_list *l, wal_tid *t, sched_tid_list *behind,
                              sched_tid_list *second, const sch_result *res, uint32_t *code);
/* Rebuilds l as first, then l, then last (both left empty). */
void sched_tid_list_rejoin(sched_tid_list *l, sched_tid_list *first, sched_tid_list *last);

/* ---- round operations (sched_algo_ops.cpp) ------------------------------------------------------- */

/* Puts tid on its peer's list of TIDs with work (once). */
void sched_algo_tid_empty_list_add(wal_tid *tid);
/* The data TIDs (0-16) and the special TIDs of a peer's list, as two
 * 12-bit counts (data in bits 0-11). */
uint32_t sched_algo_tid_link_counts(const wal_tid *first);
/* Adds delta to q's DL (dir 1) or UL command counter and mirrors it. */
void sched_algo_txq_cmd_count_add(sched_txq_ctxt *q, int32_t delta, uint32_t stats_slot, uint32_t dir);
/* The DL and UL TXOP limits of a round in microseconds (at most 5400). */
#define SCHED_TXOP_CEILING_US 5400u
void sched_algo_txop_limit_get(wal_pdev *pdev, uint32_t kind_flags, uint32_t *dl_us, uint32_t *ul_us);
/* Stores the round's downlink and uplink TXOP limits of the queue's pdev
 * in res->round_txop. */
void sched_algo_txop_limits_set(sched_txq_ctxt *q, sch_result *res, uint32_t kind_flags);
/* Before a dispatch: clears the TID's window-check bit (sched_word bit
 * 18) and answers 1 when its peer can take a block-ack window (present,
 * not being deleted), else 0. */
#define WAL_TID_SW_BA_CHECK (1u << 18)
uint32_t sched_algo_tid_ba_window_check(wal_tid *tid);
/* Frames tid may offer in a round, at most 0xFFFF. */
uint32_t sched_algo_tid_num_frames(wal_tid *tid);
/* Microseconds that bytes x count take at kbps (64-bit; 0 without a
 * rate). */
uint64_t sched_algo_bytes_airtime(uint32_t tid_word, uint32_t bytes, uint32_t count, uint32_t kbps);
/* Stamps tid's activity time. */
void sched_algo_tid_delay_stamp(wal_pdev *pdev, wal_tid *tid);

/* ---- eligibility (sched_algo_elig.cpp, sched_algo_elig_ul.cpp) ------------------------------- */

/* TID status codes: one per TID and round, read by the skip-reason
 * handler; 15, 16, 18 and 37 are the eligible classes. */
#define SCHED_TID_FLUSH 0u        /* flush under way */
#define SCHED_TID_NOT_NOW 3u      /* not schedulable now */
#define SCHED_TID_PENDING 4u      /* a command pending (TID not linked) */
#define SCHED_TID_BEFORE_ALLOW 5u /* data before allow-data */
#define SCHED_TID_LIMIT 6u        /* pending-command limit, or short PPDUs */
#define SCHED_TID_IDLE_WAIT 7u    /* nothing queued, idle limit not met */
#define SCHED_TID_TWT_OUT 9u      /* TWT: outside the SP, or an announced SP's station silent */
#define SCHED_TID_IDLE 12u        /* nothing queued for the idle limit */
/* The kind (WAL_TID_KIND) of an uplink TID a manual trigger serves. */
#define SCHED_TID_KIND_MANUAL_UL WAL_TID_KIND_MANUAL_UL
#define SCHED_TID_ELIG15 15u
#define SCHED_TID_ELIG16 16u
#define SCHED_TID_NOT_DL 17u /* not eligible for downlink */
#define SCHED_TID_ELIG18 18u
#define SCHED_TID_ELIG37 37u
#define SCHED_TID_MANUAL_WRONG_KIND 38u /* an uplink TID of a manual trigger's AC, of another kind */
#define SCHED_TID_FAKE_SLEEP 41u   /* fake-sleep retry period running */
#define SCHED_TID_NO_OBJECTION 42u /* the downlink checks have no objection */
/* Uplink TID codes (sched_algo_ul_check_eligibility). */
#define SCHED_TID_UL_NOT_NOW 20u
#define SCHED_TID_UL_INTERVAL 24u
#define SCHED_TID_UL_WMM_OFF 26u
#define SCHED_TID_UL_OFF 27u
#define SCHED_TID_UL_OFF_LOW 28u
#define SCHED_TID_UL_PENDING 29u
#define SCHED_TID_UL_SMALL 30u
#define SCHED_TID_UL_QUEUED 33u
#define SCHED_TID_UL_SMART_SKIP 34u
/* Data TIDs are 0-16; above are the special TIDs. */
#define SCHED_TID_DATA_LAST 16u
/* The data-before-allow-data mark of a peer (qpeer_flags bit 2). */
#define QPEER_F_DATA_BEFORE_ALLOW (1u << 2)

/* Settings of the eligibility decisions, read at each use. */
#define SCHED_ELIG_PDEVS 3u
struct sched_algo_elig_cfg {
    /* downlink */
    uint8_t fake_sleep_chk;   /* 1 */
    uint8_t short_ppdu_limit; /* 5: set bits of the short-PPDU history */
    uint8_t dbg_excluded_tid; /* 255: none */
    uint8_t pad0;
    uint16_t fake_sleep_retry_ms[SCHED_ELIG_PDEVS]; /* 50 each */
    uint16_t pad1;
    uint32_t tid_pending_limit; /* 2 */
    uint32_t idle_limit;        /* 0: rounds with nothing queued */
    /* uplink */
    uint16_t ul_sched_mode;       /* 14 */
    uint16_t small_backlog_limit; /* 10000 */
    uint32_t ul_period_us;        /* 20000 */
    uint32_t ul_pending_limit;    /* 2 */
    uint8_t small_backlog_opt;    /* 1 */
    uint8_t ul_ofdma_en;          /* 1: bit 6 of the transmit-mode option word */
    uint8_t ul_disable_opt;       /* 1: bit 6 of the second option byte */
    uint8_t ul_disable_log;       /* 0 */
    uint16_t basic_trig_floor;    /* 1 */
    uint16_t bsr_mode2_extra_ms;  /* 4: added to the buffer-status timeout in scheduling mode 2 */
    uint32_t bsr_min_interval_us; /* 20000: since the station's last buffer-status report */
    /* transmit modes */
    /* 0x72: bit 2 ignores the node's DL OFDMA restriction and, with the
     * MU fail-streak switch, turns the MU fail-streak test on; bit 3 grants
     * DL OFDMA without the capability; bit 4 the empty-streak test; bit 5
     * DL OFDMA on (bit 6, UL OFDMA, is ul_ofdma_en) */
    uint32_t tx_mode_opt;
    uint8_t lowq_opt; /* 0: bit 4 the DL OFDMA low-queue test */
    uint8_t dl_frame_sel;   /* 1: the DL OFDMA frame limit counts the MPDUs pending, 0 the queued MSDUs */
    uint16_t dl_lowq_bytes; /* 20000 */
    uint32_t dl_frame_limit; /* 500: frames above which an eligible TID stays out of DL OFDMA */
    /* counters */
    uint32_t tx_mode_invalid;
    uint32_t sawf_mode_refused; /* a mode the TID's service classes forbid */
    uint32_t dl_ofdma_calls;
    uint32_t dl_ofdma_cls_refused;   /* a class outside the downlink-eligible set */
    uint32_t dl_ofdma_cls16_refused; /* classes 15, 18 and 37 */
    uint32_t dl_ofdma_cls16_refused_ac[4];
    uint32_t dl_ofdma_no_cap; /* a peer without the generation's capability */
    uint32_t dl_ofdma_empty_streak;
    uint32_t dl_ofdma_empty_streak_ac[4];
    uint32_t dl_ofdma_mu_fail_ac[4];
    uint32_t dl_ofdma_lowq_ac[4];
    uint32_t dl_ofdma_lat_state_ac[3][4]; /* calls per AC by the AC's latency-based DL OFDMA state */
    uint32_t dl_ofdma_frames_refused;     /* eligible TIDs over the frame limit */
};
extern sched_algo_elig_cfg g_sched_elig_cfg;
/* Puts the eligibility settings back to their defaults (the round's
 * reset calls it). */
void sched_algo_elig_cfg_reset(void);

/* Whether a class code is in the downlink-eligible set {15, 16, 18, 37}. */
bool sched_algo_dl_eligible_code(uint32_t code);
/* The TID status code of tid on q this round (res: the round's decision
 * record, which carries its scheduling mode; may be null). */
uint32_t sched_algo_tid_eligibility_fake_sleep(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res);
/* The class code of tid: 0-5, 15, 16, 17 or 37. */
uint32_t tx_sched_check_tid_eligible(sched_txq_ctxt *q, wal_tid *tid);
/* The downlink checks: SCHED_TID_NO_OBJECTION or a skip code. */
uint32_t sched_algo_dl_eligible_check(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res);
/* The TID's queued-frame count for the eligibility decisions. */
uint32_t sched_algo_tid_queued_frames(const wal_tid *tid, uint32_t option);

/* The scheduling mode of a round, 1-4, stored in q and in res; the
 * round-robin policy serves no second list in mode 4. */
#define SCHED_MODE_SELECT_NONE 4u
uint32_t sched_algo_sched_mode_select(sched_txq_ctxt *q, sch_result *res);
/* 1 when an uplink round is due on q (and restarts the period). */
uint32_t sched_algo_ul_period_due(sched_txq_ctxt *q, sch_result *res);
/* The uplink TID code of tid (TIDs 25-28). */
uint32_t sched_algo_ul_check_eligibility(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res);
/* 1 when the uplink TID's deterministic basic trigger is due at now_ms:
 * the receive path has it on and its service interval (or its minimum
 * throughput) asks for one, and none is outstanding, or the outstanding
 * one went a service interval ago (the uplink period for a TID without
 * one).  An answer the receive path does not take (a lost one, or an
 * empty station's QoS Null without a queue size) leaves the trigger
 * outstanding: the next then goes one interval after it. */
uint32_t sched_algo_ul_deter_due(sched_txq_ctxt *q, const wal_tid *tid, uint32_t now_ms);
/* A Basic Trigger command (sequence types 7 to 10) sent: each user's
 * uplink TID whose deterministic trigger was due notes the time and has
 * that trigger outstanding. */
void sched_algo_deter_trig_mark(sched_pdev_ctxt *ctx, const sched_cmd *cmd, uint32_t now_ms);
/* 1 when the uplink TID's buffer status is due for a poll: its access
 * category's timeout passed since the TID was last polled (its QoS
 * record's poll_ms; the mode-2 extra added in scheduling mode 2),
 * no command of it is pending and the station's last report is at least
 * the minimum interval old.  Never on the TWT contexts. */
uint32_t sched_algo_bsr_timeout_check(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res);
/* The access category of an uplink TID (25 AC 1, 26 AC 0, 27 AC 2, 28
 * AC 3); 0 for any other TID. */
uint32_t sched_algo_ul_tid_to_ac(uint32_t tidno);
/* The smart basic trigger's service interval (10, 20 or 30 ms, 0 for
 * none) and expected bytes for size bytes at rate. */
void sched_algo_smart_trig_service_interval(uint64_t rate, uint32_t size, uint32_t *interval_ms, uint32_t *exp_bytes);
/* Bits of the transmit-mode option word and the low-queue option byte;
 * the streak length that refuses DL OFDMA. */
#define SCHED_TXM_OPT_DL_RESTRICT (1u << 2)
#define SCHED_TXM_OPT_DL_NO_CAP (1u << 3)
#define SCHED_TXM_OPT_EMPTY_STREAK (1u << 4)
#define SCHED_TXM_OPT_DL_OFDMA (1u << 5)
#define SCHED_LOWQ_OPT_DL (1u << 4)
#define SCHED_DL_OFDMA_STREAK 4u
/* Whether tid (class code cls) may join a DL OFDMA transmission (mode 4
 * HE, 5 EHT); with flag 0 an eligible TID also keeps its frame count
 * within the DL OFDMA frame limit. */
uint32_t sched_algo_dl_ofdma_eligible(wal_tid *tid, uint32_t tx_mode, uint32_t cls, uint32_t flag);
/* Whether tid (class code cls) may take part in transmit mode tx_mode. */
uint32_t sched_algo_tx_mode_eligible(wal_tid *tid, uint32_t tx_mode, uint32_t cls, uint32_t flag);
/* Whether tid (class code cls) may be triggered for uplink OFDMA in
 * tx_mode (8-11). */
uint32_t sched_algo_ul_mu_disable_check(wal_tid *tid, uint32_t cls, uint32_t tx_mode);

/* ---- aggregation (sched_algo_aggr.cpp) ------------------------------------------------------- */

/* Settings of the aggregation sizing. */
struct sched_algo_aggr_cfg {
    uint16_t mpdu_budget;      /* 256 */
    uint16_t small_budget;     /* 512: small MPDUs, no user aggregates MSDUs */
    uint16_t small_mpdu_limit; /* 1024 bytes */
    uint8_t aggr_log;          /* 0 */
    uint8_t pad;
    uint32_t two_msdu_kbps; /* 154852 */
    uint32_t zero_targets;  /* users left with a target of 0 */
};
extern sched_algo_aggr_cfg g_sched_aggr_cfg;
void sched_algo_aggr_cfg_reset(void);
/* The sizings that took the kept shares of the last one. */
uint32_t sched_algo_aggr_kept_count(void);
/* The bytes of one MPDU of a user at kbps whose TID averages avg_msdu
 * bytes per MSDU and avg_mpdu per MPDU, with at most max_amsdu MSDUs per
 * A-MSDU (at least 64; the MSDUs per MPDU go to *msdus_per_mpdu). */
uint32_t sched_algo_aggr_mpdu_bytes(uint32_t kbps, uint32_t avg_msdu, uint32_t avg_mpdu, uint32_t max_amsdu,
                                    uint32_t *msdus_per_mpdu);
/* Caps each user's target MPDU count of res by its share of the
 * decision's MPDU budget. */
void sched_algo_aggr_size_calc(sch_result *res);

/* ---- policies (sched_algo_policy.cpp) ---------------------------------------------------------- */

/* The single-list policy over list which of q: one user from the head
 * (the round-robin and QoS policies build their decision with it too). */
void sched_algo_single_list_policy(sched_txq_ctxt *q, uint32_t which, sch_result *res);
/* Fills user 0's candidate record of res from its TID. */
void sched_algo_single_result_build(sched_txq_ctxt *q, sch_result *res);
/* A candidate record of t from the user pool, filled from the TID and its
 * peer's rates (null when the pool is empty). */
sched_user_rec *sched_algo_user_rec_of_tid(sched_txq_ctxt *q, wal_tid *t);
/* The round-robin policy over RR list which (sched_algo_rr.cpp). */
void sched_algo_run_rr_scheduler_tidq0(sched_txq_ctxt *q, uint32_t which, sch_result *res, uint32_t space);
/* Hands the TQM-managed TIDs of res to the round's flush list. */
void sched_algo_flush_list_add(sch_result *res);
void sched_algo_run_qos_scheduler(sched_txq_ctxt *q, sch_result *res, uint32_t space);
/* The rate code of a user without a rate of its own: OFDM 6 Mbit/s. */
#define SCHED_DEFAULT_RATE_CODE 0x003u

/* ---- the policies' completion hooks (sched_algo_policy.cpp) ------------------------------ */

struct wal_peer;
/* The QoS policy's part of a command completion (rec: its record). */
void sched_algo_qos_compl_hook(sched_pdev_ctxt *ctx, sched_txq_ctxt *q, sched_cmd *cmd, const void *rec);
/* A completed basic trigger's uplink PPDU airtime.  Airtime fairness books
 * nothing here: the per-user receive updates charge every received PPDU
 * of the peer, the trigger-based responses among them, once. */
void sched_atf_peer_airtime_update(wal_peer *peer, uint32_t airtime_us);
/* The group hook of a completed command's user. */
void sched_algo_grp_user_hook(sched_pdev_ctxt *ctx, sched_user_rec *u);
/* The TWT slot logic told that a peer has no TWT command pending. */
void sched_algo_twt_slot_notify(wal_peer *peer);
