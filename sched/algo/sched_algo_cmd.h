/*
 * The records of a scheduling round and its dispatch: the user record, the
 * decision of one pass (sch_result), the schedule command (sched_cmd) with
 * its parameter record, the descriptor-credit pools and the per-queue ring
 * context through which a command reaches the transmit path.
 *
 * All of them belong to "WLAN_SCHED0" until a command is written into its
 * queue's command ring; from then on the transmit path ("WLAN TAC0") owns
 * the command until its completion gives it back.  User records, commands
 * and parameter records come from the pdev's fixed pools (never the heap).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "sched/sched_algo_freq_bsrp.h"

struct wal_tid;
struct wal_peer;
struct ring_if;
struct sched_pdev_ctxt;

#define SCHED_MAX_USERS 8u
#define SCHED_BSRP_USERS_MAX 4u /* users of a BSR poll combined with a transmission */
#define SCHED_FLUSH_LIST_MAX 32u
#define SCHED_TX_MODES 14u
#define SCHED_BWS 5u /* bandwidth indexes 0-4: 20 to 320 MHz */
#define SCHED_NO_LIMIT16 0xFFFFu
#define SCHED_NO_LIMIT32 0xFFFFFFFFu

/* ---- user records ---------------------------------------------------------------------- */

/* One user: a candidate of a decision or a user of a command.  The rate
 * entries are per bandwidth index: the rate index (rix) into the rate
 * table, the rate-code flags (guard interval in bits 15-16, DCM bit 17)
 * and the RU size index. */
#define SCHED_USER_F_UL 0x1u
/* uflags bit 13: a stored sounding record steers the user's PPDU (the
 * QoS result's beamforming, sched_txbf_result.cpp). */
#define SCHED_UF_TXBF (1u << 13)
#define SCHED_RC_GI_SHIFT 15u
#define SCHED_RC_GI_MASK (3u << SCHED_RC_GI_SHIFT)
#define SCHED_RC_DCM (1u << 17)
struct sched_user_rec {
    uint32_t word0; /* a command's user: low byte cleared, bit 0 set */
    sched_user_rec *next;
    wal_tid *tidq;
    wal_peer *peer;
    uint16_t sw_peer_id;
    uint8_t tid_num;
    uint8_t flags; /* SCHED_USER_F_* */
    uint32_t msduq_work;
    uint32_t num_frames; /* the target MPDU count: frames the user may put into the PPDU */
    uint16_t claim;      /* a command's user: its part of its TID's claim until the command is filled */
    uint16_t tqm_taken;  /* and its part for what its PPDUs took of a TQM queue, until the TQM reports it */
    uint32_t bytes;      /* queued bytes the user offers */
    uint16_t rix[SCHED_BWS];
    uint8_t ru_size[SCHED_BWS];
    uint8_t vdev_id;
    uint8_t user_idx; /* its position in the transmit sequence's user table */
    uint8_t bw_idx;   /* the bandwidth index in use, 0-4 */
    uint8_t ru_idx;   /* the RU index the allocator placed the user at (bandwidth bw_idx) */
    uint8_t rate_cls; /* 4: the QoS result capped its HE MU-MIMO MCS */
    uint32_t rc_flags[SCHED_BWS];
    uint16_t txop_usr_us; /* the user's part of the TXOP once the command completed (0: not reported) */
    int8_t ul_target_rssi; /* an uplink user: the UL Target RSSI the allocator gave it (dBm, 0 none) */
    uint8_t pad_t;
    /* ---- the QoS result builder's (sched_algo_qos_result.cpp) ---- */
    struct sched_ru_rec *ru_rec; /* from the pass record's RU pool, or null */
    uint16_t txtime_us;          /* from the candidate node */
    uint16_t uflags;             /* SCHED_UF_* */
    uint32_t status;             /* SCHED_US_* */
    /* The sounding record that steers the user's PPDU (sched_txbf.h): one
     * reference, which moves with the record into the command's user and
     * goes back when that user is freed (the command completed or was
     * dropped). */
    struct sched_txbf_rec *txbf_ref;
};

/* A list of user records, linked through next. */
struct sched_user_list {
    sched_user_rec *head;
    sched_user_rec **tail;
    uint8_t count;
};

/* The common field of a downlink OFDMA decision's signalling (HE-SIG-B,
 * or EHT-SIG with eht set), as the RU allocator planned it: the RU
 * allocation subfield of each 20 MHz channel from the lowest (n_sub of
 * them; 0: the decision has none), the low eight bits in sub and bit 8
 * (EHT's 9-bit subfields) as bit k of sub_hi, the centre 26-tone RU bits
 * (bit 0 the lower 80 MHz, bit 1 the upper) and the signalling MCS. */
#define SCHED_RU_SIG_SUBS 8u
struct sched_ru_sig {
    uint8_t n_sub;
    uint8_t centre26;
    uint8_t sig_mcs;
    uint8_t eht;
    uint8_t sub[SCHED_RU_SIG_SUBS];
    uint8_t sub_hi;
    uint8_t pad[3];
};

/* ---- the decision of one pass --------------------------------------------------------------- */

/* Result flags read by the dispatch. */
#define SCH_RES_F_TWT_BIT1 (1u << 1)
#define SCH_RES_F_FLAG3 (1u << 3)
#define SCH_RES_F_PROT_A (1u << 4)
#define SCH_RES_F_PROT_BIT5 (1u << 5)
#define SCH_RES_F_FIELD67_SHIFT 6u
#define SCH_RES_F_FIELD67_MASK (3u << SCH_RES_F_FIELD67_SHIFT)
#define SCH_RES_F_PROT_B (1u << 8)
/* Credit flags. */
#define SCH_CREDIT_PRIMARY 0x1u
#define SCH_CREDIT_SECONDARY 0x2u
/* Further TIDs a round-robin result lists beside its users. */
#define SCH_RESULT_EXTRA_TIDS 16u

/* Everything above flush_cnt is cleared at the start of every pass; the
 * flush list is cleared when the round starts and collects the TIDs of
 * every pass, which the round's tail flushes. */
struct sch_result {
    uint32_t tx_mode;
    uint8_t num_users;
    uint8_t candidates;
    uint8_t max_users;    /* users possible in this pass by descriptor credits */
    uint8_t credit_flags; /* SCH_CREDIT_* */
    sched_user_list dl;   /* candidates of transmit modes 0-5 */
    sched_user_list ul;   /* candidates of transmit modes 6-12 */
    wal_tid *user_tidq[SCHED_MAX_USERS];
    uint8_t user_pos[SCHED_MAX_USERS];
    uint16_t max_ppdus;
    uint16_t txop_limit[2];
    uint16_t single_user;
    uint16_t flags; /* SCH_RES_F_* */
    uint32_t extra_flags[3];
    uint32_t prot_dur;
    uint32_t rts_cts;
    uint64_t pass_start_us;
    uint64_t pdev_tsf;
    uint64_t global_tsf;
    uint32_t time_ms;
    uint32_t round_txop[2]; /* DL and UL TXOP limits of the round */
    uint16_t source;
    uint8_t bw_mask; /* bandwidths of the decision, bits 0-4 */
    uint8_t probe;   /* an uplink SU probe */
    uint32_t second_list_decision;
    uint8_t sched_mode; /* the scheduling mode of the pass, 1-4 */
    uint8_t pad_m[3];
    uint32_t ppdu_dur_us; /* the PPDU duration the aggregation sizing fills */
    /* uplink trigger parameters of the decision */
    uint16_t trig_rix;
    uint16_t mba_rix;
    uint16_t probe_rix;
    uint16_t probe_bytes;
    uint16_t tb_ppdu_dur[SCHED_BWS];
    uint16_t pad;
    /* the round-robin and QoS result builders */
    uint8_t seq_type;   /* the mode's hardware sequence type, SCHED_SEQ_INVALID for none */
    uint8_t bw_class;   /* the primary peer's bandwidth class (3 bits) */
    uint8_t nss_class;  /* the primary peer's NSS class (3 bits) */
    uint8_t extra_cnt;  /* TIDs in extra_tidq */
    uint32_t fell_back; /* 0 not yet built, 1 the result fell back to SU */
    wal_tid *extra_tidq[SCH_RESULT_EXTRA_TIDS];
    /* the QoS pass: what it asks (the sch_inp part) and what its result
     * builder keeps */
    uint8_t dur_select; /* duration-based mode selection */
    uint8_t ul_cap_set; /* the uplink user cap applies */
    uint8_t ul_user_cap;
    uint8_t pass_user_limit; /* 0: none */
    uint16_t su_thresh_us;   /* SU-burst duration threshold */
    uint8_t keep_all;
    uint8_t mu_groups;
    uint8_t stream_cls[3];
    uint8_t mu_budget;
    uint8_t user_streams[SCHED_MAX_USERS];
    uint32_t gflags; /* SCH_RES_G_* */
    uint32_t hflags; /* SCH_RES_H_* */
    uint16_t dur_field[2];
    uint16_t explicit_txop;
    uint8_t twt_resort; /* a TWT slot change asks the TWT queue's lists for a full sort */
    uint8_t pad_q;
    sched_ru_sig ru_sig; /* a placed downlink OFDMA decision's signalling */
    /* the uplink PPDU count: the TXOP each bandwidth allows (0 none) and
     * the uplink time the queue asks for (us) */
    uint16_t bw_txop_us[SCHED_BWS];
    uint16_t ul_req_us;
    /* the BSR poll combined in frequency with the primary transmission:
     * its users, their TIDs and the subchannel pattern they answer on
     * (num_users 0: none) */
    struct {
        uint8_t num_users;
        uint8_t tx_mode; /* 10 or 11 */
        uint16_t pattern;
        wal_peer *peer[SCHED_BSRP_USERS_MAX];
        wal_tid *tidq[SCHED_BSRP_USERS_MAX];
        sched_bsrp_pattern pat;
    } bsrp;
    /* ---- kept across the passes of a round ---- */
    uint8_t flush_cnt;
    uint8_t pad2[3];
    wal_tid *flush_list[SCHED_FLUSH_LIST_MAX];
};
#define SCH_RESULT_PASS_BYTES offsetof(sch_result, flush_cnt)

/* The users a transmit mode may have in one decision. */
extern const uint32_t g_max_candidates_per_tx_mode[SCHED_TX_MODES];

/* ---- the schedule command ------------------------------------------------------------------- */

/* The parameter record of a command. */
struct sched_param_rec {
    uint8_t hwq; /* hardware queue number of the transmit queue */
    uint8_t pad;
    uint16_t seq_no; /* the pdev's command sequence number at dispatch */
    uint16_t zero;
    uint16_t pad2;
};

/* flag word 1 */
#define SCHED_CMD_F1_MULTI_PPDU (1u << 0)
#define SCHED_CMD_F1_PROT_B (1u << 5)
#define SCHED_CMD_F1_PROT_A (1u << 8)
#define SCHED_CMD_F1_TWT (0x2000u)
#define SCHED_CMD_F1_TWT_A (0x4000u)
#define SCHED_CMD_F1_TWT_B (0x8000u)
#define SCHED_CMD_F1_QNULL (1u << 16)
#define SCHED_CMD_F1_USERS_PPDUS (1u << 18)
#define SCHED_CMD_F1_MULTI_PPDU_ALT (1u << 22)
/* flag word 2 */
#define SCHED_CMD_F2_FLAG3 (1u << 0)
#define SCHED_CMD_F2_MBSSID (1u << 2)
#define SCHED_CMD_F2_FIELD67 (1u << 9)
#define SCHED_CMD_F2_SHORT_RTS (1u << 14)
#define SCHED_CMD_F2_BEFORE_ALLOW_DATA (1u << 26)
/* A Trigger of the host's manual uplink trigger: its users answer the host. */
#define SCHED_CMD_F2_MANUAL_UL (1u << 28)
/* flag word 3 */
#define SCHED_CMD_F3_FIELD_2 0x100u
#define SCHED_CMD_F3_FIELD_OTHER 0x200u
/* protection word */
#define SCHED_PROT_KIND_MASK 0x7u
#define SCHED_PROT_BIT3 (1u << 3)
#define SCHED_PROT_SPREAD (1u << 4) /* the primary credits came from several pools */
#define SCHED_PROT_EARLY_TERM (1u << 5)
#define SCHED_PROT_EARLY_CLEAR (0x3Fu << 6)
#define SCHED_PROT_DELIM_SHIFT 12u
#define SCHED_PROT_DELIM_MASK (0xFFFFu << SCHED_PROT_DELIM_SHIFT)

/* A user of the BSR poll combined with a command: its peer, the uplink
 * TID it is polled for and the RU of the poll's subchannel pattern it
 * answers on (bandwidth index, RU size code and index at that
 * bandwidth). */
struct sched_bsrp_user {
    wal_peer *peer;
    wal_tid *tidq;
    uint16_t sw_peer_id;
    uint8_t bw_idx;
    uint8_t ru_size;
    uint8_t ru_idx;
    uint8_t pad[3];
};
#define SCHED_RU_SIZE_52 1u
#define SCHED_RU_SIZE_106 3u
#define SCHED_RU_SIZE_242 5u

#define SCHED_CMD_FLOW_MASK 0x7FFFFFu
#define SCHED_CMD_POOL_REFS 3u
/* A pool reference: pool index in the low four bits, credits in the high
 * four; a reference that carries credits is above 15. */
#define SCHED_POOL_REF(pool, credits) ((uint8_t)(((credits)&0xFu) << 4 | ((pool)&0xFu)))

struct sched_cmd {
    uint8_t num_users;
    uint8_t sched_seq_type; /* sequence type 0-17 */
    uint16_t seq_type;      /* the sequence kind word of the transmit path */
    uint16_t sched_id;
    uint8_t txq_id;
    uint8_t candidates;
    uint32_t flags1;
    uint32_t flags2;
    uint32_t flags3;
    uint16_t max_ppdus;
    uint8_t num_users2; /* the second user count */
    uint8_t bw_mask;
    sched_user_rec *users;
    sched_user_rec **users_tail;
    uint32_t txtime_us;
    uint32_t txop_us;
    sched_param_rec *param;
    uint32_t flow_mask;
    uint32_t rts_cts;
    uint32_t prot_dur;
    uint32_t prot_word;
    uint32_t post_time_us;
    uint8_t pool_ref[SCHED_CMD_POOL_REFS];
    uint8_t pool_ref_cnt;
    uint8_t reserved; /* the command holds its queue's reservation */
    uint8_t probe;
    uint16_t trig_rix;
    uint16_t mba_rix;
    uint16_t probe_rix;
    uint16_t probe_bytes;
    uint16_t tb_ppdu_dur[SCHED_BWS];
    sched_pdev_ctxt *owner; /* the pdev context whose pools it came from */
    /* ---- read by the transmit sequences (wal_tx_seq.h) ---- */
    uint8_t cmd_flags;     /* SCHED_CMD_B_* */
    uint8_t timing_flags;  /* SCHED_CMD_T_* */
    uint16_t round_count;  /* repetitions the sequence's loop may run */
    uint32_t generation;   /* the transmit context's schedule generation at dispatch */
    uint64_t start_tsf;    /* start time (TSF 1) of a timed command */
    uint64_t end_tsf;      /* end time of a timed command */
    uint32_t link_sel;     /* link selector of a TWT command */
    uint32_t txop_cur;     /* TXOP left; the first post restores it from txop_us */
    uint32_t fes_mask;     /* top four bits: the FES slots of the command's sub-ring, 0 none */
    uint8_t early_post;    /* bit 0: an early post on per-slot rings is held, not posted */
    uint8_t pad_ep[3];
    uint16_t trigger_word; /* 1: a trigger opens the exchange */
    uint8_t peer_count;    /* peers of a per-peer-rounds command */
    uint8_t sched_tag;
    uint32_t compl_time_us;   /* set when its completion is reported, then when the scheduler finishes it */
    uint32_t tac_time_us;     /* when "WLAN TAC0" took it off its ring */
    uint32_t tac_sig_time_us; /* when "WLAN TAC0" reported it to the scheduler */
    /* ---- read by the step programs of the transmit sequences ---- */
    uint32_t step_opts;  /* SCHED_CMD_S_* */
    uint16_t resp_users; /* bit per user index: the user responds */
    uint16_t trig_users; /* bit per user index: the user is triggered */
    /* ---- read by the failure check of its completions ---- */
    uint16_t retry_limit; /* tries the transmit path may make of a failed PPDU */
    uint8_t xretry_flags; /* SCHED_CMD_X_* */
    uint8_t pad_xretry;
    /* ---- read by the PPDU post of a multi-user command ---- */
    sched_ru_sig ru_sig; /* the users' RUs signalling (n_sub 0: none) */
    /* the subchannel pattern of the BSR poll combined with the command
     * (num_users2 its users, 0 none) */
    sched_bsrp_pattern bsrp_pat;
    sched_bsrp_user bsrp_users[SCHED_BSRP_USERS_MAX];
    uint8_t bsrp_mode; /* the poll's transmit mode: 10 (11ax) or 11 (11be) */
    uint8_t pad_bsrp[3];
};
/* xretry_flags. */
#define SCHED_CMD_X_NO_REQUEUE (1u << 0) /* a failed PPDU is not requeued: nothing is counted */
#define SCHED_CMD_X_KICKOUT_OK (1u << 1) /* the command's failures may raise the xretry condition */
/* step_opts */
#define SCHED_CMD_S_REPS_SHIFT 8u /* bits 8-11: repetitions of a trigger program */
#define SCHED_CMD_S_REPS_MASK 0xFu
#define SCHED_CMD_S_OPT5 (1u << 5)        /* data end followed by step 0x22 */
#define SCHED_CMD_S_RESP_TAIL (1u << 6)   /* the data part ends with the response tail step */
#define SCHED_CMD_S_ACK (1u << 7)         /* an acknowledgement step follows the data end */
#define SCHED_CMD_S_END_ALT (1u << 22)    /* ending variant 2 (0x2018015) */
#define SCHED_CMD_S_NO_ACK (1u << 23)     /* the acknowledgement step asks for no acknowledgement */
#define SCHED_CMD_S_STEPS_DONE (1u << 25) /* the program stops after its per-type part */
/* cmd_flags */
#define SCHED_CMD_B_PER_USER_TIME (1u << 2)      /* each user's time is its own (not shared) */
#define SCHED_CMD_B_NO_EARLY_KICK_MARK (1u << 3) /* modes 1 and 4 keep the early kick */
#define SCHED_CMD_B_SKIP_TID_CHECKS (1u << 4)
#define SCHED_CMD_B_ALLOW_PAUSED (1u << 6)
/* timing_flags */
#define SCHED_CMD_T_MODE_MASK 0x06u
#define SCHED_CMD_T_START_TIME (1u << 5)
/* flag word 1 bits the transmit sequences read */
#define SCHED_CMD_F1_STOP_ON_FAIL (1u << 2)
#define SCHED_CMD_F1_PER_PEER_ROUNDS SCHED_CMD_F1_USERS_PPDUS
#define SCHED_CMD_F1_SEQ_TAIL (1u << 27)
/* bits 9 and 10: the round count and TXOP budget count whole rounds */
#define SCHED_CMD_F1_ROUND_WHOLE (3u << 9)

/* The frames a command will take.  A command takes its users' frames
 * only when the transmit path fills the PPDUs of its first post, which
 * may be long after the dispatch: behind the sequence that holds its
 * queue, or behind the completion of the command before it, whose record
 * reaches the scheduler first.  So the dispatch gives each user of a
 * command that carries its users' frames (sequence types other than 7 to
 * 10, 12 to 14 and 17; downlink TIDs) a claim: the frames of its TID that
 * no other unfilled command claimed, as many as the first post can take
 * (its PPDUs, tx_send_seq_first_post_ppdus, times one PPDU's fill of the
 * TID, tx_send_fill_mpdus_max).  The scheduler counts a TID's frames
 * less its claims (sched_algo_tid_unclaimed_frames), and so never posts a
 * further command for frames an unfilled one will take, while a TID with
 * more queued than that still takes one.  The claims go once the first
 * post filled its PPDUs or, for a command that never posts one, at its
 * completion; each user's claim goes once.  Called on "WLAN TAC0" and
 * "WLAN_SCHED0". */
void sched_algo_cmd_claims_release(sched_cmd *cmd);
/* A TID whose MSDU queues the TQM manages counts what a PPDU took of
 * them as queued (MPDUs pending) until the TQM reports that PPDU: the
 * frames are gone for any further PPDU, so the fill holds them as a claim
 * of the user (sched_algo_user_tqm_take, n MSDUs taken) until the report
 * or a post that gives them back settles them (sched_algo_user_tqm_settle,
 * at most what the user holds).  The hold covers every post of the
 * command's sequence, the first and the later ones of a loop.  The
 * completion of the command gives back both claims of every user
 * (sched_algo_cmd_claims_release_all).  Called on "WLAN TAC0" (take,
 * settle) and "WLAN_SCHED0" (the completion). */
void sched_algo_user_tqm_take(sched_user_rec *u, uint32_t n);
void sched_algo_user_tqm_settle(sched_user_rec *u, uint32_t n);
void sched_algo_cmd_claims_release_all(sched_cmd *cmd);
/* A TID's queued frames less those its unfilled commands claimed and
 * those its commands' PPDUs took of its TQM queue and hold. */
uint32_t sched_algo_tid_unclaimed_frames(const wal_tid *tid);

/* Sequence type of a transmit mode on a queue; SCHED_SEQ_INVALID for the
 * modes without one. */
#define SCHED_SEQ_INVALID 255u
uint32_t sched_algo_tx_mode_to_seq_type(uint32_t tx_mode, uint32_t txq_id);

/* ---- descriptor credits ---------------------------------------------------------------------- */

#define SCHED_DESC_POOLS 7u
struct sched_desc_pool {
    uint16_t credits; /* the pool's limit */
    uint16_t used;
    uint16_t reserve;   /* credits kept for per-queue reservations */
    uint8_t user_limit; /* users one PPDU may have from this pool */
    uint8_t pad;
};

/* ---- the per-queue ring context --------------------------------------------------------------- */

/* The command ring of a transmit queue as the dispatch writes it (one per
 * txq_id, kept in the pdev's transmit context): the ring, the queue's
 * transmit flag word and a valid byte. */
struct sched_ring_ctxt {
    ring_if *ring;
    volatile uint16_t *tx_flags;
    uint8_t valid;
    uint8_t pad[3];
};
static_assert(sizeof(void *) != 4 || sizeof(sched_ring_ctxt) == 12, "a ring context is 12 bytes");
