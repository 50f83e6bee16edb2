/*
 * Transmit sequences: the unit in which the transmit path carries out one
 * schedule command of the scheduler.
 *
 * The road: the scheduling round ("WLAN_SCHED0") writes a sched_cmd
 * pointer into the schedule-command ring of its queue position and raises
 * that position's signal (3 + position) on "WLAN TAC0", whose handler
 * wal_tx_tac_txq_sig_hdlr drains the ring.  Per command
 * tx_send_seq_construct_sequence (wal_tx_seq_build.cpp) checks it, takes a
 * seq_ctrl from its queue's pool, writes its command list and posts it
 * (tx_seq_send_post_ppdu, wal_tx_seq.cpp) or queues it behind the sequence
 * running on the queue.  Posting walks the command list, hands each PPDU
 * command to the PPDU post (tx_send_post_ppdu) and kicks the queue's
 * hardware command ring.  A refused command, and a sequence released
 * without running, are reported back to the scheduler at once through its
 * completion ring (tx_seq_trace_sched_complete).  The hand-off of a PPDU
 * to the hardware queue, its timing and the descriptor allocation of a
 * sequence are in wal_tx_seq_hwq.cpp.
 *
 * Ownership: "WLAN TAC0" builds, posts and releases sequences; the
 * counters shared with the completion and the interrupt path change by
 * atomic read-modify-write; the queue's mutex guards its slot records and
 * pool frees, the sequence context's mutex the deferral marks.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"

struct wal_pdev;
struct wal_tid;

#define WAL_TXSEND_MAX_SEQLEN 14u
#define WAL_TX_ISR_SCHED_IN_PROGRESS (-1)
#define WAL_TX_SEQ_MAX_USERS SCHED_MAX_USERS

/* Command word 0: type bits 0-5, parameter bits 8-13, jump target 24-31.
 * Word 1: kind bits 0-7 (0 plain, 1 taken when bits 8-23 equal the
 * iteration), next index bits 24-31 when skipped (0xFF the following). */
#define SEQ_CMD_TYPE(w) ((w)&0x3Fu)
#define SEQ_CMD_PARAM(w) (((w) >> 8) & 0x3Fu)
#define SEQ_CMD_TARGET(w) (((w) >> 24) & 0xFFu)
#define SEQ_CMD_SELFGEN_LAST 34u
#define SEQ_CMD_PPDU_DATA 35u
#define SEQ_CMD_PPDU_MU 36u
#define SEQ_CMD_JUMP 37u
#define SEQ_CMD_LOOP 38u
#define SEQ_CMD_END 39u
#define SEQ_WALK_PLAIN 0u
#define SEQ_WALK_ITER 1u
#define SEQ_WALK_NEXT_FOLLOWING 0xFFu

/* seq_ctrl_flags */
#define WAL_TX_SEQ_CTRL_COMPLETE (1u << 4)
#define SEQ_F_STOP (1u << 7)
#define SEQ_F_HELD_PPDUS (1u << 9)
#define SEQ_F_STOP_USER (1u << 10)
#define SEQ_F_END_CODE7 (1u << 11)
#define SEQ_F_NO_EARLY_KICK (1u << 13)
#define SEQ_F_BOUNDED_END (1u << 14)
#define SEQ_F_PARKABLE (1u << 16)
#define SEQ_F_ALL_DESC (1u << 17)
#define SEQ_F_MODE6_END (1u << 19)
#define SEQ_F_LOOP_REVERT (1u << 20)
/* post_flags */
#define SEQ_PF_MONITORED 0x1u
#define SEQ_PF_NO_QUEUE 0x2u
/* per-AC and MLO byte */
#define SEQ_AM_MLO_SYNC 0x1u

/* Results of tx_seq_send_post_ppdu and the post operations. */
#define TX_SEQ_POST_OK 0u
#define TX_SEQ_POST_NOTHING 3u
#define TX_SEQ_POST_REFUSED 4u
#define TX_SEQ_POST_BOUNDED 5u
#define TX_SEQ_POST_NO_ROOM 8u

/* Completion flags of a reported schedule command. */
#define TX_SEQ_COMPL_F_PENDING 0x10u
#define TX_SEQ_COMPL_F_UNRUN 0x2000u
#define TX_SEQ_COMPL_F_REFUSED 0xCu

/* The progress block of a sequence. */
struct seq_state {
    uint8_t seq_cmd_indx_next;
    uint8_t seq_cmds_posted;
    uint8_t seq_cmds_reaped_isr;
    uint8_t seq_cmds_reaped_dsr;
    int8_t seq_completion_status;
    uint8_t repost_count;
    uint8_t iteration;
    uint8_t repost_limit;
    uint32_t bw_update_pending;
    int8_t post_state;
    uint8_t users_done;
    uint8_t user_cursor;
    uint8_t held_count;
    uint32_t held_word;
    uint8_t desc_alloced[2];
    uint8_t desc_usable;
    uint8_t pad;
    int16_t sched_ref;
    uint16_t pad2;
    tx_ppdu *desc_head[2];
    tx_ppdu **desc_tail[2];
    uint64_t ts[4];
    uint32_t misc;
};

/* The per-user record of a posted PPDU, prepared by the construction. */
struct wal_tid;
/* allow_n_flags */
#define TX_USER_ALLOWN_KEEP_MORE_DATA (1u << 1)
#define TX_USER_ALLOWN_EOSP (1u << 2)
#define TX_USER_ALLOWN_SENDN (1u << 15)
/* options word: bit 13 the user aggregates */
#define TX_USER_OPT_AGGR (1u << 13)
/* options word: bit 14 the user's PPDU is beamformed towards it */
#define TX_USER_OPT_TXBF (1u << 14)
/* options word: bits 3-4 the user is protected */
#define TX_USER_OPT_PROT_MASK (3u << 3)
/* options word: bit 7 the user takes the large-MPDU rule of its TID */
#define TX_USER_OPT_LARGE_MPDU (1u << 7)
/* QoS control and frame control bits */
#define TX_QOS_EOSP (1u << 4)
#define TX_FC_MORE_DATA (1u << 13)
#define TX_FC_QOS_DATA 0x0088u
#define TX_FC_DATA 0x0008u
#define TX_FC_TO_DS (1u << 8)
#define TX_FC_FROM_DS (1u << 9)

struct user_info {
    uint8_t valid; /* zero: the slot is empty */
    uint8_t user_idx;
    uint8_t user_kind; /* 1 to 5 */
    uint8_t bw_idx;
    wal_tid *ptid;
    uint16_t fc;
    uint16_t qos;
    uint32_t ht_ctrl;
    uint16_t allow_n_flags;
    uint16_t sendn_frms_allowed;
    uint16_t rate_code;
    uint16_t rix;
    uint16_t rc_subfrm_max;
    uint16_t subfrms_max; /* the result: MPDUs of the user in the PPDU */
    uint32_t options;
    uint32_t flags_word; /* the per-user flags word (record word 8) */
    uint32_t byte_limit;
    uint32_t byte_limit2;
    uint16_t win_credit;
    uint16_t ssn;   /* the first MPDU's sequence number (the MPDU fill) */
    uint8_t cipher; /* the MPDUs carry packet numbers (the MPDU fill) */
    uint8_t ru_size; /* a multi-user PPDU's user: its RU size code (wal_ru.h), TX_USER_NO_RU otherwise */
    uint8_t ru_idx;  /* and its RU index at bandwidth bw_idx */
    uint8_t pad;
    uint32_t rc_flags;  /* the rate's flags (chain mask, GI, bandwidth) */
    uint16_t tqm_msdus; /* MSDUs the user reserved of its TID's TQM MSDU queue (the MPDU fill) */
    uint16_t pad2;
};
#define TX_USER_NO_RU 0xFFu

/* What the step programs keep of a sequence (wal_tx_seq_steps.cpp). */
struct seq_steps {
    uint32_t flags;        /* SEQ_STEPS_F_* */
    uint8_t data_end_idx;  /* index of the step that ends the data part */
    uint8_t last_resp_idx; /* index of the last response step */
    uint8_t min_resp_idx;
    uint8_t max_resp_idx;
    uint8_t resp_mode; /* 3: MU response */
    uint8_t ppdu_type; /* the first user's PPDU type: 3 MU response, 4 MU trigger, 5 trigger */
    uint8_t tries;
    uint8_t pad;
};
#define SEQ_STEPS_F_MU_RESP (1u << 0)
#define SEQ_STEPS_F_CHANGED (1u << 13)
#define SEQ_STEPS_F_CUR_TX_VDEV (1u << 18)
#define SEQ_STEPS_F_EXTRA_TRIG (1u << 20)

/* A PPDU a user prepared ahead on the interrupt path, with its counts. */
struct tx_seq_user_hold {
    tx_ppdu *ppdu;
    uint16_t mpdus;
    uint16_t pad;
    uint32_t bytes;
};

/* One sequence: an element of its queue's pool. */
struct seq_ctrl {
    uint8_t num_users;
    uint8_t num_users_copy;
    uint8_t seq_len;
    uint8_t posted;
    uint8_t loop_index;
    uint8_t sub_ring_id;
    uint8_t post_batch;
    uint8_t repost_batch;
    uint8_t vdev_class;
    int8_t abort_seq;
    uint8_t peer_index;
    uint8_t in_pool; /* 1 while the element is free in its pool */
    uint32_t seq_ctrl_flags;
    uint32_t bw;
    tx_ppdu *ppdu_head;
    tx_ppdu **ppdu_tail_link;
    struct sched_cmd *sched_cmd;
    wal_tid **users;
    sched_user_rec **sched_users;
    const void *rate_table;
    uint32_t cmds[WAL_TXSEND_MAX_SEQLEN][2];
    uint8_t hold_flag;
    uint8_t post_flags;
    uint8_t ac_mlo;
    uint8_t last_cmd_type;
    seq_state state;
    seq_ctrl *next_seq;
    uint32_t seq_mode;
    uint32_t max_queued_bw;
    uint8_t bw_value;
    uint8_t loop_start;
    uint8_t sched_tag;
    uint8_t pad;
    uint16_t status_word;
    uint16_t pad2;
    uint32_t ppdu_id; /* the id remembered for the exchange's follow-ups */
    uint8_t options;  /* bit 0 descriptor reuse allowed, bit 4 retry descriptors */
    uint8_t pad3;
    uint16_t sendn_frms_tried;
    tx_ppdu *free_head[2]; /* the two free lists of tx_ppdu records */
    tx_ppdu **free_tail[2];
    tx_ppdu *ppdu_building; /* the PPDU under construction */
    user_info uinfo[WAL_TX_SEQ_MAX_USERS];
    wal_tid *user_tbl[WAL_TX_SEQ_MAX_USERS];
    sched_user_rec *sched_user_tbl[WAL_TX_SEQ_MAX_USERS];
    struct wal_tx_selfgen_seq *selfgen; /* the self-generated frames' part, or none */
    seq_steps steps;
    uint8_t abort_reason; /* bit 2: aborted while a multi-link flush was under way */
    uint8_t pad4[3];
    tx_seq_user_hold hold; /* the PPDU the schedule's user prepared (flags bit 9) */
};

/* The completion record of a schedule command (64 bytes). */
struct tx_seq_compl_rec {
    uint32_t flags;
    uint32_t status_word; /* -1 when completed without a status */
    uint16_t sched_id;
    int16_t sched_ref;
    uint32_t ts[4][2];
    uint32_t rsvd[2];
    uint32_t mode_class; /* 0 to 3; the class of a refusal */
    uint32_t ppdu_type_bits;
    uint32_t detail;
};
static_assert(sizeof(tx_seq_compl_rec) == 64, "the completion record is 64 bytes");

/* A record of the scheduler completion ring (176 bytes): kind 0 a PPDU
 * (sched_tx_compl_status), kind 1 a schedule command. */
#define SCHED_COMPL_KIND_PPDU 0u
#define SCHED_COMPL_KIND_CMD 1u
struct sched_compl_cmd_rec {
    uint32_t kind;  /* 1 */
    uint32_t rerun; /* written by the scheduler */
    uint8_t txq_id; /* the queue type */
    uint8_t pad[3];
    struct sched_cmd *cmd;
    tx_seq_compl_rec rec;
    uint8_t rsvd[SCHED_COMPL_REC_BYTES - 80];
};
static_assert(sizeof(void *) != 4 || sizeof(sched_compl_cmd_rec) == SCHED_COMPL_REC_BYTES, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_compl_cmd_rec, rec) == 16, "layout");
static_assert(sizeof(sched_tx_compl_status) <= SCHED_COMPL_REC_BYTES, "a PPDU record fits an entry");

/* The argument of a queue position's "WLAN TAC0" signal. */
struct tx_seq_sig_arg {
    ring_if *ring;
    tx_send_ctx *ctx;
    uint32_t qidx; /* the position in the queue order array */
};

/* The sequences' part of the transmit context (tx_send_ctx). */
#define TX_SEQ_TIMER_SLOTS 8u
struct tx_seq_pdev {
    kora_mutex_t mutex;
    uint32_t sched_gen;             /* schedule generation commands must match */
    volatile uint32_t pend_ppdus;   /* PPDUs pending on the pdev */
    volatile uint32_t pend_mpdus;   /* MPDUs (+1 per PPDU) pending on the pdev */
    volatile uint32_t queued_ppdus; /* PPDUs handed to the hardware queues */
    volatile uint32_t queued_desc;  /* descriptor entries queued (users + 1 per PPDU) */
    uint32_t first_queued_ms;
    uint32_t last_compl_ms;
    volatile uint32_t hwq_use;               /* bit per hardware queue handed a PPDU */
    uint32_t twt_seqs;                       /* sequences of queue types 13-15 outstanding */
    uint32_t slot_start[TX_SEQ_TIMER_SLOTS]; /* low word of each slot's programmed start */
    uint8_t slot_set[TX_SEQ_TIMER_SLOTS];
    uint64_t saved_end;
    uint32_t saved_sel;
    tx_seq_sig_arg sig_arg[WAL_TX_HWQ_POSITIONS];
    pool_mgr_pool *ppdu_pool; /* tx_ppdu records */
    pool_mgr_pool *desc_pool; /* PPDU descriptors */
    /* counts */
    uint32_t builds, build_fails, refused, deferred, posts, kicks, flushed, parked_reused;
    uint32_t wrong_queue, gen_mismatch, pool_empty, list_full;
    uint32_t reaped, completed, reposted, repost_refused, repost_no_room, no_sched_cmd;
    uint32_t isr_posts, held_posts;           /* commands posted by the interrupt path's continuation */
    uint32_t no_allowance, no_allowance_mgmt; /* users refused for a send-N allowance of 0 */
    uint32_t early_posts;                     /* sequences posted behind a running one */
    uint32_t repost_hist[10]; /* completed sequences by repost count (1 to 10 and more) */
    uint32_t isr_stops;       /* sequences the interrupt path's continuation stopped */
    /* One PPDU post at a time: "WLAN TAC0" and the transmit interrupt's
     * continuation both post PPDU commands. */
    kora_mutex_t post_lock;
};
#define TX_SEQ_PPDU_RECS 64u
#define TX_SEQ_DESC_BYTES 7168u /* the largest block with its buffer area (type 25: four users with MPDU lists) */
#define TX_SEQ_DESC_RECS 8u
#define TX_SEQ_CMD_RING_ENTRIES 16u /* entries of a queue's hardware command ring */

/* Flags of the transmit context the sequences read (completion context
 * flags word, TX_CTX_F_*): bit 7 holds completions. */
#define TX_CTX_F_HOLD (1u << 7)
#define TX_CTX_F_DEFERRED (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF)

/* The global settings of the transmit sequences (defaults: all off). */
struct wal_tx_seq_cfg {
    uint32_t tx_flags;  /* bit 1 generation check, bit 2 early post, bit 8 sequence mode 4 */
    uint32_t tx_flags2; /* bit 5 queue-type-5 bounded batches */
    uint8_t feature;    /* bit 1 parking, bit 2 FES masks of schedule commands */
    uint8_t dbg;        /* bit 0 post logs, bit 1 completion logs */
    uint16_t pad;
    uint32_t halt; /* non-zero: loop decisions leave with code 9 */
};
#define WAL_TX_SEQ_TXF_GEN_CHECK (1u << 1)
#define WAL_TX_SEQ_TXF_EARLY_POST (1u << 2)
#define WAL_TX_SEQ_TXF_MODE4 (1u << 8)
#define WAL_TX_SEQ_FEAT_PARK (1u << 1)
#define WAL_TX_SEQ_FEAT_FES_MASK (1u << 2)
extern wal_tx_seq_cfg g_wal_tx_seq_cfg;

/* ---- attach ---------------------------------------------------------------------------- */

/* The sequences' part of the transmit attach: the context block, each
 * set-up queue's pool of four sequences, empty list and free slot
 * records, the schedule-command ring of its position, the signal
 * arguments of "WLAN TAC0" signals 3-19 and the pools of tx_ppdu records
 * and descriptors.  False when memory is short (nothing is left half
 * made for the caller to undo but what the arenas keep). */
bool tx_seq_attach(wal_pdev *pdev, tx_send_ctx *ctx);
/* Gives hardware queue q's command ring its memory and programs it, once
 * the scheduler's ring records exist (at attach, or at the first post). */
void tx_seq_cmd_ring_setup(wal_pdev *pdev, uint32_t q);
/* The block of a context, or null. */
tx_seq_pdev *tx_seq_pdev_get(const tx_send_ctx *ctx);
/* The transmit context of a pdev, or null. */
tx_send_ctx *tx_send_ctx_get(const wal_pdev *pdev);

/* ---- "WLAN TAC0" ----------------------------------------------------------------------- */

/* wal_tx_tac_txq_sig_hdlr (wal_tx.h) serves "WLAN TAC0" bits 3-19. */

/* ---- the current PPDU -------------------------------------------------------------------- */

/* Set on a sequence's PPDU once the interrupt side has taken its status;
 * the PPDU stays on the sequence's list until the sequence is released. */
#define TX_PPDU_S_ISR_DONE (1u << 16)

/* The sequence's current PPDU: the first on its list whose status the
 * interrupt side has not taken yet (the statuses of a sequence's PPDUs
 * come in the order of the list), or none. */
inline tx_ppdu *tx_seq_cur_ppdu(const seq_ctrl *seq)
{
    tx_ppdu *p = seq != nullptr ? seq->ppdu_head : nullptr;
    while (p != nullptr && (__atomic_load_n(&p->flags, __ATOMIC_SEQ_CST) & TX_PPDU_S_ISR_DONE))
        p = p->next;
    return p;
}

/* ---- sequences (wal_tx_seq.cpp) -------------------------------------------------------- */

uint32_t tx_seq_sched_cmd_allowed(wal_pdev *pdev, wal_txq *txq, sched_cmd *cmd);
uint32_t tx_seq_get_curr_seq_ctrl_cmd_index(seq_ctrl *seq, void *arg);
uint32_t tx_seq_cmd_match_iteration(seq_ctrl *seq, void *arg, uint32_t w0, uint32_t w1);
uint32_t tx_seq_send_post_ppdu(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t max_cmds, uint32_t no_queue);
uint32_t tx_seq_post_held_ppdus(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, void *arg);
void tx_send_trig_hwsch_cmd_ring(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq);
/* The loop decision: 0 repeat, 1 leave with *out_code.  A TID in transmit
 * mode 6 that asks for its end leaves with 7; a data schedule whose TID
 * has nothing queued marks it drained (WAL_TID_SS_DRAINED) and leaves; a
 * paused TID leaves unless the schedule allows paused TIDs. */
uint32_t tx_seq_pre_post_check(seq_state *st, seq_ctrl *seq, tx_ppdu *ppdu, uint32_t *out_code);
/* What the loop decisions count. */
struct tx_seq_loop_rec {
    uint32_t drained;
    uint64_t last_drain_us;
};
extern tx_seq_loop_rec g_tx_seq_loop;
/* The TID's transmit mode 6 (WAL_TID_KIND) and its second flag word's
 * bit asking the exchange to end. */
#define WAL_TID_KIND_MODE6 6u
#define WAL_TID_F2_MODE6_END (1u << 5)
/* TID flag word bits the construction checks against the schedule's
 * allow-paused bit: the TID goes only in schedules that allow paused
 * TIDs (bit 19), the TID may go in such schedules (bit 18). */
#define WAL_TID_F_PAUSED_OK (1u << 18)
#define WAL_TID_F_PAUSED_ONLY (1u << 19)
/* Appends command (w0, w1) to the list: false, with nothing written, when
 * the list holds WAL_TXSEND_MAX_SEQLEN commands already. */
bool tx_seq_cmd_append(seq_ctrl *seq, uint32_t w0, uint32_t w1);
/* Puts seq at the head (or the tail) of its queue's list. */
void tx_seq_list_push_head(wal_txq *txq, seq_ctrl *seq);
void tx_seq_list_append(wal_txq *txq, seq_ctrl *seq);
/* Takes seq off its queue's list. */
void tx_seq_list_unlink(wal_txq *txq, seq_ctrl *seq);
/* A free element of the queue's pool, or null. */
seq_ctrl *tx_seq_pool_take(wal_txq *txq);
/* Returns the element to its pool (its slot record cleared). */
void tx_seq_free(wal_txq *txq, seq_ctrl *seq);
/* Gives a built sequence's descriptors and credits back, returns its
 * element and lowers the queue's (and the pdev's TWT) outstanding count. */
void tx_seq_release(tx_seq_pdev *sp, wal_txq *txq, seq_ctrl *seq);
/* Completes every PPDU on the sequence's PPDU list ("WLAN TAC0"): gives
 * back the hardware queue's counts of a PPDU counted there, completes
 * the users whose status no entry took (tx_send_complete_ppdu; not for a
 * PPDU without per-user status) and puts each PPDU on its free list. */
void tx_send_complete_seq_ppdus(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq);
/* Completes the users of one PPDU still in its user mask: the MPDUs the
 * PPDU holds go to their owner thread as one tx_status (requeued unless
 * the sequence is aborting on a queue other than 4 and 16 or its command
 * asks for no requeue, with the completion code of the PPDU's status),
 * then the PPDU goes to its free list.  A missing PPDU only counts. */
void tx_send_complete_ppdu(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, tx_ppdu *ppdu, void *compl_rec);
/* The user record of user u of a PPDU: the one it was allocated for, else
 * its sequence's record of that user; null when neither is. */
const user_info *tx_ppdu_user_info(const tx_ppdu *ppdu, uint32_t u);
/* The schedule command's user record of tid in seq's user table, or null. */
sched_user_rec *tx_seq_sched_user_of(const seq_ctrl *seq, const wal_tid *tid);
/* The TQM reported n MPDUs of a user of ppdu that the MAC made of tid's
 * TQM MSDU queue (wal_tqm_user_tried, called first): the command's user
 * of tid no longer holds them (sched_algo_user_tqm_settle). */
void tx_ppdu_tqm_settled(const tx_ppdu *ppdu, const wal_tid *tid, uint32_t n);
/* Releases a sequence that never ran: its descriptors and credits back,
 * its element to the pool, its command reported with flags 0x2000. */
void tx_seq_flush(wal_txq *txq, seq_ctrl *seq);
/* The PPDUs of seq that the hardware holds (handed to it, their status
 * not taken yet) are remembered by their PPDU ids before the release of
 * every pending sequence takes them back. */
void tx_seq_released_note(wal_txq *txq, const seq_ctrl *seq);
/* True, and the id forgotten, when schedule_id names a PPDU of txq that
 * the release took back while the hardware held it. */
bool tx_seq_released_take(wal_txq *txq, uint32_t schedule_id);

/* ---- the interrupt path's continuation of a running sequence ------------------------------ */

/* status_flags of tx_seq_post_next_selfgen: the status lets the sequence
 * go on. */
#define TX_SEQ_NEXT_F_CONT (1u << 1)
/* The continuation of a sequence on the transmit interrupt: 1 when the
 * status does not continue it; else 0, with the next self-generated
 * command posted (the queue kicked after it) when the batch has room for it, the
 * list has not reached its last commands and the current command is not a
 * PPDU.  A loop decision after the taken command marks the sequence to
 * stop once its iterations or its TXOP are used up. */
uint32_t tx_seq_post_next_selfgen(wal_pdev *pdev, wal_txq *txq, seq_state *st, seq_ctrl *seq, sched_cmd *cmd,
                                  uint32_t status_flags);
/* Set on a PPDU posted from a user's hold. */
#define TX_PPDU_S_HELD (1u << 17)
/* The PPDU command cmd_index on the interrupt path: without flags bit 9
 * the normal PPDU post; with it the user's prepared PPDU is put on the
 * sequence's list and handed to the hardware queue for the user's TID, the
 * hold cleared and flags bit 9 cleared.  0 or the post's result (8 when
 * the hold is empty). */
uint32_t tx_seq_post_or_hold_ppdu(wal_pdev *pdev, wal_txq *txq, user_info *user, tx_send_ctx *ctx, seq_ctrl *seq,
                                  tx_seq_user_hold *hold, uint32_t cmd_index);
/* The continuation of a sequence after the PPDU-done of one of its
 * commands on the transmit interrupt (e the PPDU's element; status_flags
 * TX_SEQ_NEXT_F_CONT when the status lets the sequence go on).  A running
 * sequence whose element has bit 7 ends with completion status 3, one
 * with a user TID in cleanup (WAL_TID_FLUSH_R_CLEANUP) ends normally
 * (status 0); both post nothing more.  Otherwise the next command is acted
 * on by its type: a PPDU (35) is posted, a user's PPDU (36) goes through
 * tx_seq_post_or_hold_ppdu, each followed by the queue kick; a jump (37)
 * and a loop decision (38, tx_seq_pre_post_check) move the walk on; the
 * end (39) posts nothing; a self-generated command (0 to 34; for type 3
 * only while its user index is below the sequence's users) goes to
 * tx_seq_post_next_selfgen.  A refused post is not waited for: the index
 * goes back, the sequence is marked to stop and its completion status is
 * the refusal.  Returns 1 when the sequence was not continued, 0 done,
 * or the refused post's result. */
#define SEQ_ISR_EF_STOP_3 (1u << 7)
#define TX_SEQ_TRACE_ISR_DONE 7u
#define TX_SEQ_TRACE_ISR_END 9u
uint32_t tx_send_seq_trig_isr_done(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq, isr_status *e, uint32_t status_flags);

/* ---- reap, completion and repost (wal_tx_seq_reap.cpp) ----------------------------------- */

/* The reaped status of a sequence the DSR hands on. */
struct tx_seq_status_rec {
    seq_ctrl *seq;
    uint32_t index_word; /* bits 16-23 the command index */
    tx_ppdu *ppdu;
    uint32_t flags; /* TX_SEQ_ST_* */
    uint32_t status_word;
    uint8_t rec_flags; /* bit 4: the status asks for completion flag 0x40, bit 5 flush */
};
#define TX_SEQ_ST_COUNT (1u << 0)
#define TX_SEQ_ST_LAST (1u << 1)
#define TX_SEQ_ST_FLUSH (1u << 5)
#define TX_SEQ_COMPL_F_ABORT (1u << 0)
#define TX_SEQ_COMPL_F_FLUSH (1u << 5)
#define TX_SEQ_COMPL_F_PPDU_TYPE7 (1u << 7)
#define TX_SEQ_COMPL_F_NEVER_REPOSTED (1u << 9)
#define TX_SEQ_COMPL_F_REPOST_LIMIT (1u << 10)
#define TX_SEQ_COMPL_F_PARKED (1u << 12)
#define TX_SEQ_TRACE_REAP 10u
#define TX_SEQ_TRACE_REAP_MORE 11u
#define TX_SEQ_TRACE_NEXT 14u
#define TX_SEQ_TRACE_REPOST 15u
/* The DSR's reap of one status of a sequence. */
void tx_send_seq_trig_dsr_done(wal_pdev *pdev, wal_txq *txq, const tx_seq_status_rec *st);
/* Completion (or repost) of the head sequence of the queue: 0 completed
 * one (*out set) or nothing to do (*out untouched); 1 reposted or put
 * back at the head. */
uint32_t tx_send_seq_post_next_seq_ctrl(wal_pdev *pdev, wal_txq *txq, sched_cmd **out);
/* Reports every finished sequence at the head of the queue (flags 0x10)
 * until one is reposted; the last result of the above. */
uint32_t tx_seq_complete_pending(wal_pdev *pdev, wal_txq *txq);
/* 1 when the sequence may run again, 0 refused. */
uint32_t tx_seq_check_repost_allowed(wal_pdev *pdev, wal_txq *txq, seq_ctrl *seq);

/* ---- the 28-byte kick trace and the 24-byte sequence trace (module 7) ------------------- */

#define WAL_TX_TRACE_SEQ_POST 5u
#define WAL_TX_TRACE_HWQ_KICK 29u
#define WAL_TX_TRACE_SCHED_CMD 1u
#define WAL_TX_TRACE_SCHED_COMPL 9u
#define WAL_TX_TRACE_SEQ_TRIES 4u /* 20 bytes (the hardware queue trace of the same id has 12) */
void tx_send_trace_seq_post(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq, uint32_t state, uint32_t code);
/* The schedule command a sequence is built from (16 bytes): schedule id |
 * type << 16 | users << 24, flags words 1 and 2, the queue | the command's
 * queue type << 8 | its round count << 16. */
void tx_send_trace_sched_cmd(wal_pdev *pdev, const wal_txq *txq, const sched_cmd *cmd);
/* The tries of a reaped sequence (20 bytes): schedule id | type << 16 |
 * users << 24, flags word 1, the sequence's flags, iteration | reposts << 8
 * | repost limit << 16 | step tries << 24, completion status | queue << 8
 * | sub-ring << 16. */
void tx_send_trace_seq_tries(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq);
void tx_seq_trace_hwq_kick(wal_pdev *pdev, const wal_txq *txq, const seq_ctrl *seq, uint32_t time_word);

/* ---- construction (wal_tx_seq_build.cpp) ------------------------------------------------ */

void tx_send_seq_construct_sequence(wal_pdev *pdev, wal_txq *txq, sched_cmd *cmd);
/* The PPDUs the first post of command c's sequence fills at most: its
 * post batch by the rules of the build's step 5 and the builders that set
 * it again (1 to 4; 0 for no command).  A queue with fewer descriptors
 * posts fewer. */
uint32_t tx_send_seq_first_post_ppdus(const sched_cmd *c);

/* ---- step programs ----------------------------------------------------------------------- */

/* The step builders (wal_tx_seq_steps.cpp).  Each returns false when the
 * list had no room. */
bool tx_send_seq_build_steps(wal_pdev *pdev, sched_user_rec *user, seq_ctrl *seq);
bool tx_send_seq_ack_step(seq_ctrl *seq);
bool tx_send_seq_ack_step_alt(seq_ctrl *seq);
bool tx_send_seq_prefix_steps(seq_ctrl *seq);
bool tx_send_seq_steps_mu_resp(wal_pdev *pdev, seq_ctrl *seq);
bool tx_send_seq_steps_trigger(wal_pdev *pdev, seq_ctrl *seq);
bool tx_send_seq_steps_mu_trigger(wal_pdev *pdev, seq_ctrl *seq);
bool tx_send_seq_steps_resp_tail(seq_ctrl *seq);
bool tx_send_seq_end_step(seq_ctrl *seq);
/* The index of the first responding user, 0 when none responds. */
uint32_t tx_send_seq_first_resp_user(const seq_ctrl *seq);

/* Settings of the step programs. */
struct tx_seq_steps_cfg {
    uint8_t prefix_enabled;  /* the prefix step 0x05 is emitted */
    uint8_t extra_trig_val;  /* bits 22-24 of the extra trigger step 0x4004 */
    uint8_t mu_resp_max_idx; /* cap of an MU response's last response index */
    uint8_t pad;
    uint32_t tqm_disable; /* per-queue disable word: bits queue x 8 + sub-ring, +2, +4 */
};
extern tx_seq_steps_cfg g_tx_seq_steps_cfg;

/* The TQM update after a single-user sequence: for a sequence of one user
 * whose queue is not disabled in g_tx_seq_steps_cfg.tqm_disable, the
 * MPDU-queue update of the user's TID with the MPDUs to release (doubled
 * when asked; on the second TQM context with second) and the follow-up
 * command; a follow-up sent sets the queue's bit in the pending word.
 * Returns the commands issued.  It does not mark the sub-ring record nor
 * post the hardware queue's command word. */
uint32_t tx_send_seq_user_tqm_update(wal_pdev *pdev, wal_txq *q, seq_ctrl *seq, uint32_t dbl, uint32_t second);
/* How the update reaches the TQM (tests replace them): 0 sent. */
struct tx_seq_tqm_ops {
    uint32_t (*mpduq_update)(wal_pdev *pdev, wal_tid *tid, uint32_t count, uint32_t second);
    uint32_t (*follow_up)(wal_pdev *pdev, uint32_t queue, uint32_t link, uint32_t count, uint32_t second);
};
extern tx_seq_tqm_ops g_tx_seq_tqm_ops;
/* Queues whose follow-up is pending (bit per hardware queue), and their count. */
extern volatile uint32_t g_tx_seq_tqm_pending;
extern uint32_t g_tx_seq_tqm_pending_cnt;

/* ---- the PPDU post ----------------------------------------------------------------------- */

/* Posts the PPDU of command idx of the sequence (wal_tx_send_ppdu.cpp):
 * 0, or the first non-zero status of a user's post (4 dropped, 8 no room
 * in the hardware command ring). */
uint32_t tx_send_post_ppdu(wal_pdev *pdev, seq_ctrl *seq, void *repost, wal_txq *txq, uint32_t idx);
/* The post operations the sequence post calls through (defaults:
 * tx_send_post_ppdu and tx_send_selfgen_post). */
struct tx_seq_post_ops {
    uint32_t (*post_ppdu)(wal_pdev *pdev, seq_ctrl *seq, void *repost, wal_txq *txq, uint32_t idx);
    uint32_t (*post_selfgen)(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t idx);
};
extern tx_seq_post_ops g_tx_seq_post_ops;
/* The self-generated-frame post of commands 0 to 34
 * (tx_send_post_selfgen_ppdu, wal_tx_send_selfgen.h): 0, 8 when the
 * descriptor ring has no room or the sequence has no free tx_ppdu record,
 * 4 for a sequence without a selfgen part.  On a hardware queue the PPDU
 * goes on the sequence's PPDU list with a schedule id of that queue and
 * the sequence's pool slot. */
uint32_t tx_send_selfgen_post(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t idx);

/* ---- hand-off to the hardware queue and PPDU timing (wal_tx_seq_hwq.cpp) -------------------- */

void tx_send_ppdu_to_hwq(wal_pdev *pdev, tx_send_ctx *ctx, wal_txq *txq, tx_ppdu *ppdu, wal_tid *tid);
uint32_t tx_send_seq_resp_kind(const sched_cmd *cmd);
bool tx_send_ring_has_room(ring_if *ring, uint32_t a, uint32_t b);
/* Up to count tx_ppdu records with descriptors appended to the sequence's
 * list (0 or 1): the number allocated. */
uint32_t tx_send_alloc_ppdus(seq_ctrl *seq, tx_seq_pdev *pools, uint32_t count, void *user, uint32_t kind,
                             uint32_t list);
/* What the sequence's users need: one descriptor per PPDU command of its
 * list; 1 when all were allocated. */
uint32_t tx_send_alloc_seq_ppdus(seq_ctrl *seq, tx_seq_pdev *pools);
/* Gives the descriptor credits of the queue's command back to the
 * scheduler. */
void tx_seq_credit_return(wal_txq *txq, sched_cmd *cmd);
/* Returns the sequence's credits and frees its descriptor lists. */
void tx_send_seq_free_ppdus(tx_seq_pdev *pools, seq_ctrl *seq, wal_txq *txq);
/* Frees every tx_ppdu of the list *head (tail link *tail) with its
 * descriptor to the pools, lowers *count (when given) by one per record
 * and leaves the list empty; returns the number freed. */
uint8_t tx_send_free_ppdu_list(tx_seq_pdev *pools, uint8_t *count, tx_ppdu **head, tx_ppdu ***tail);

/* The timing of a PPDU: duration limit, start time and flags. */
struct tx_send_timing {
    uint64_t dur_limit_us;
    uint64_t start;
    uint32_t flags;
    uint32_t flags2; /* bit 6 deadline passed */
};
#define TX_TIMING_F_START 0x20u
#define TX_TIMING_F_LIMIT 0x800u
#define TX_TIMING_F_DUR1 0x2000u
#define TX_TIMING_F_LAT_TID 0x4000u
#define TX_TIMING_DEFAULT_US 50000u
#define TX_TIMING_BURST_US 10000u
#define TX_TIMING_MIN_US 32u
/* The sched_cmd's timing record (start and duration modes, end time, the
 * trigger start) and the vdev's trigger start the PPDU timing reads. */
struct tx_send_timing_in {
    uint32_t start_mode; /* 0 none, 1-4 */
    uint32_t dur_mode;   /* 0 none, 1-4 */
    uint64_t start;
    uint64_t end;
    uint32_t trig_start_us; /* start of a trigger, 0 none */
    uint8_t no_start;       /* the command disables the start time */
    uint8_t seq_type;
    uint16_t pad;
    uint64_t vdev_trig_tsf; /* the vdev's trigger start (TSF 1) */
};
/* flags-record bits */
#define TX_TIMING_REC_VDEV_TRIG 0x02000010u /* bits 4 and 25 */
uint32_t tx_send_ppdu_timing(wal_pdev *pdev, uint32_t tidno, uint32_t queue_type, const tx_send_timing_in *in,
                             uint32_t *flags_rec, tx_send_timing *out);
void tx_send_sched_timing(wal_pdev *pdev, const tx_send_timing_in *in, tx_send_timing *out);

/* ---- what the scheduler completion gets (tests, dumps) ---------------------------------- */
/* Release of all pending sequences: wal_tx_seq_release_all (wal_tx.h). */
