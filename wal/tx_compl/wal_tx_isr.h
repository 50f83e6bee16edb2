/*
 * The transmit interrupt: isr_hdlr, its request word, the ISR status
 * ring's writer side and the status processor that reads the MAC's two
 * status sources (the FES status TLV ring and the hardware scheduler's
 * command-status ring).
 *
 * The road: the hardware scheduler finishes a command and raises the
 * pdev's transmit-status interrupt (interrupt 11 on MAC 0); its private
 * interrupt service thread runs tx_isr_trampoline, which takes the pdev
 * stored for the interrupt and calls isr_hdlr.  isr_hdlr serves the
 * request word that other threads set (thread registration, resume flush,
 * abort done, queue flushes), then runs tx_send_status_process
 * (wal_tx_status.cpp): the TLV ring phase reads one train from FES start
 * to FES end, the schedule-status phase takes the command-status entries;
 * a status that ends a PPDU runs the PPDU-done processing.  The results
 * are isr_status elements reserved, filled and committed to the ISR
 * status ring (ring 25), whose commit raises "WLAN TAC0" signal 1; there
 * the completion DSR consumes and frees them.
 *
 * wal_tx_isr.cpp holds the interrupt side (isr_hdlr, the element
 * operations, the resume and queue flush ends); wal_tx_status.cpp the
 * processor; wal_tx_sch_status.cpp the schedule-status operations (the
 * current status context, the PPDU map and the command status handler).
 *
 * Concurrency: one run at a time per pdev.  The interrupt service thread
 * and the receiver of message 24 (kind 3) both run isr_hdlr; the pdev's
 * run lock serialises them, so the single-writer ISR ring and the PPDU map
 * see one writer.  The request word, the queues-to-flush word, the queue
 * flush bitmap and the context flags are shared with other threads and
 * change only by atomic read-modify-write.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "wal/wal_tx_compl.h"

struct wal_pdev;
struct seq_ctrl;
struct tx_send_hwq;
struct user_info;

/* ---- request word of isr_hdlr ------------------------------------------------------- */

#define TX_ISR_REQ_REGISTER (1u << 0) /* register the interrupt thread */
#define TX_ISR_REQ_RESUME (1u << 1)   /* resume flush */
#define TX_ISR_REQ_ABORT_DONE (1u << 2)
#define TX_ISR_REQ_FLUSH_QUEUES (1u << 3)
#define TX_ISR_REQ_DEBUG (1u << 4)

/* ---- context flags the interrupt side uses (tx_send_compl_ctx.flags) ------------------ */

#define TX_CTX_F_STATUS_HELD (TX_CTX_F_ABORT | TX_CTX_F_HOLD) /* 0x82 */
#define TX_CTX_F_ISR_DEFERRED (1u << 11)                      /* the processor stopped for request bit 3 */
#define TX_CTX_F_RESUME_NO_CLEAN (1u << 12)
#define TX_CTX_F_RESUME_FLUSH (1u << 18) /* commits of tx_send_isr_trigger_dsr held */
#define TX_CTX_F_NO_FLUSH_ENTRIES (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF)

/* ---- element types and flags (isr_status.type, .flags) --------------------------------- */

/* The types are the completion's (TX_ISR_SCHED_DONE 1 the end of a resume
 * flush, TX_ISR_USER_DONE 2 a user, TX_ISR_PPDU_DONE 3 a PPDU or a flushed
 * sequence, TX_ISR_RESP_STATS 4 a catch-up status, TX_ISR_SCHED_RESET 5 an
 * unmatched status, TX_ISR_PAUSE 6 the end of a queue's flush,
 * TX_ISR_HWSCH 7 a ring position report). */
#define TX_ISR_EF_GROUP_END 0x4000u
#define TX_ISR_EF_PPDU_DONE 0x4001u
#define TX_ISR_EF_FLUSHED_SEQ 0x20046u
#define TX_ISR_EF_FROM_CMD 0x2000u
#define TX_ISR_EF_NO_TLVS 0x40000u
#define TX_ISR_EF_HW_FLUSH 0x1000000u
#define TX_ISR_EF_HW_FLUSH_DEFERRED 0x3000000u
#define TX_ISR_EF_ACCOUNTED (1u << 3)
#define TX_ISR_EF_ERROR (1u << 23)
#define TX_ISR_EF_FLUSHED_SCHED (1u << 19) /* the schedule status of a flushed schedule */

#define TX_ISR_PPDU_ID_FLUSH 0xFF000000u
#define TX_ISR_TLV_POS_NONE 0xFFFF0000u

/* The error of the status processor: unexpected input of the hardware. */
#define TX_STATUS_ERR 0xEu
/* The transmit status debug byte: bit 1 makes a TLV block mismatch of a
 * command status an error, bit 4 forces one overrun. */
extern uint8_t g_tx_status_dbg;
/* A status that ends the run without error (the rest waits for the next
 * interrupt). */
#define TX_STATUS_HOLD 0x100u

/* The TLV position word of an element's area (first or user record). */
uint32_t *tx_isr_tlv_pos_word(isr_status *e);

/* ---- the status of one hardware status (built on the stack) ---------------------------- */

struct tx_status_rec {
    uint8_t queue_id; /* 0x1F none */
    uint8_t pad[3];
    uint32_t schedule_id; /* 0xFFFFFFFF none */
    uint32_t catchup;
    uint32_t flags; /* TX_ST_F_* */
    uint32_t words[2];
};
#define TX_ST_F_PPDU (1u << 4)
#define TX_ST_F_EVENT (1u << 5)
#define TX_ST_F_CATCHUP (1u << 6)
#define TX_ST_F_ORPHAN (1u << 7)
#define TX_ST_F_TRIGGER (1u << 8)
#define TX_ST_F_MAP_SET (1u << 9)
#define TX_ST_F_FLUSH (1u << 11)
#define TX_ST_F_NEEDS_DONE 0x2D0u
#define TX_ST_NO_QUEUE 0x1Fu

void tx_status_start(tx_status_rec *s);

/* ---- the per-pdev state of the interrupt side -------------------------------------------- */

#define TX_ISR_MAX_USERS 64u
#define TX_ISR_MAP_TLVS 18u
#define TX_ISR_TRIG_TYPES 8u

/* The PPDU map: the PPDU whose statuses are being taken. */
struct tx_send_ppdu_map {
    uint32_t valid; /* flags: bit 31 valid, bit 9 set from a command status, bit 4 a command
                     * status completed the PPDU, bits 0 and 1 the two pending states */
    uint32_t schedule_id;
    uint8_t queue_id;
    uint8_t users;
    uint16_t tlv_count; /* TLVs recorded for the PPDU */
    uint32_t presence;
    const uint32_t *tlv[TX_ISR_MAP_TLVS];
    isr_status *cur; /* the current element */
};
#define TX_ISR_MAP_VALID (1u << 31)
#define TX_ISR_MAP_FROM_CMD (1u << 9)
#define TX_ISR_MAP_DONE (1u << 4)
#define TX_ISR_MAP_SCH_PENDING (1u << 0)
#define TX_ISR_MAP_PENDING (1u << 1)
/* Presence bits of the catch-up read (map and tx_status). */
#define TX_ISR_P_FES_START (1u << 0)
#define TX_ISR_P_USER (1u << 4)
#define TX_ISR_P_FES_END (1u << 10)
#define TX_ISR_P_USER_REC (1u << 15)
#define TX_ISR_P_RESP_E2 (1u << 13) /* in the status's catch-up word only */
#define TX_ISR_P_RESP_E3 (1u << 14)
/* The per-user TLV slots: 0xB7, 0xB8, 0xDC, 0x1B9 and the user record. */
#define TX_ISR_USER_TLVS 5u

/* The current status context: the schedule the FES start named. */
struct tx_send_cur_sch_ctxt {
    uint32_t schedule_id;
    uint32_t last_schedule_id;
    uint8_t queue_id;
    uint8_t pad;
    uint16_t flags;
    seq_ctrl *seq;
    tx_send_hwq *txq;
    const uint32_t *pend[2]; /* response information 0x1CE, 0x1CF */
};

/* What the interrupt side counts per pdev. */
struct tx_send_isr_stats {
    uint32_t runs;        /* of isr_hdlr */
    uint32_t status_runs; /* of the processor */
    uint32_t overruns;
    uint32_t pos_errors;
    uint32_t errors;
    uint32_t bad_tags;
    uint32_t bad_sch_tags;
    uint32_t tlvs;
    uint32_t fes_starts;
    uint32_t fes_ends;
    uint32_t misplaced_starts;
    uint32_t b7_repeats;
    uint32_t rate_samples;
    uint32_t cmd_status;
    uint32_t events;
    uint32_t catchups;
    uint32_t trig[TX_ISR_TRIG_TYPES];
    uint32_t trig_sub[TX_ISR_TRIG_TYPES][6];
    uint32_t flush_status;
    uint32_t flushed_sched;
    uint32_t flushed_bad;     /* flushed schedules naming no aborting sequence with a PPDU */
    uint32_t cs_matched;      /* command statuses matched to their PPDU */
    uint32_t cs_bad_sched;    /* schedule id none or queue out of the table */
    uint32_t cs_bad_slot;     /* pool slot not below the pool count */
    uint32_t cs_no_ppdu;      /* sequence without PPDU list or current PPDU */
    uint32_t cs_other_sched;  /* current PPDU carrying another schedule id */
    uint32_t cs_in_ring;      /* result 5 or 6 for a command still in its ring */
    uint32_t cs_orphans;      /* statuses without a PPDU of their own */
    uint32_t cs_in_a_row;     /* runs ended by statuses in a row while an FES end waits */
    uint32_t cs_users_differ; /* user count of the status differs from the PPDU's */
    uint32_t cs_block_mismatch;
    uint32_t cs_no_map; /* a range read without the PPDU's FES start */
    uint32_t cs_released; /* statuses of PPDUs taken back from the hardware by a release */
    uint32_t catchup_reads;
    uint32_t catchup_polls;
    uint32_t catchup_stalls;
    uint32_t catchup_queue_mismatch;
    uint32_t user_rec_repeats; /* a second 0x109/0x1B9 for one user */
    uint32_t nav;
    uint32_t unmatched;
    uint32_t no_tlvs;
    uint32_t ppdu_done;
    uint32_t post_waits;
    uint32_t post_wait_deferred;
    uint32_t deferred_gone; /* a deferred PPDU-done whose PPDU its sequence no longer holds */
    uint32_t sendn_over; /* send-N users reported with more MPDUs tried than queued */
    uint32_t held_for_room;
    uint32_t msg24_runs;
    uint32_t resume_flushes;
    uint32_t queue_flushes;
};

struct tx_send_isr_ctx {
    volatile uint32_t req;          /* TX_ISR_REQ_* */
    volatile uint32_t flush_queues; /* queues-to-flush word */
    volatile uint32_t flush_bmap;   /* queues waiting for their flush end */
    uint16_t reserved;              /* elements reserved since the last commit */
    uint8_t mac;
    uint8_t registered; /* the interrupt thread registered itself */
    uint32_t intr_line; /* the RTOS interrupt number */
    kora_mutex_t run_lock;
    isr_status *user_st[TX_ISR_MAX_USERS];
    uint64_t user_bmap;
    tx_send_ppdu_map map;
    tx_send_cur_sch_ctxt cur;
    struct {
        uint32_t schedule_id;
        uint32_t read_pos;
        uint32_t flags;
    } fes_start;
    uint32_t guard;            /* bit 0 FES end taken, bit 1 command status first; bits 2-13
                          * matched, 14-25 early statuses, 26-31 statuses of another schedule */
    uint32_t guard_sched;      /* schedule id of the last command status */
    uint32_t in_a_row;         /* command statuses in a row while an FES end waits */
    uint32_t tlv_block;        /* TLV ring block (512 bytes) of the last FES start */
    int32_t block_count;       /* blocks the PPDU's TLVs span */
    uint16_t range[2];         /* TLV range of the last status that completed a PPDU */
    uint32_t tlv_stalled;      /* a catch-up read gave up waiting for its range */
    uint32_t catchup_presence; /* presence bits of the last catch-up read */
    const uint32_t *user_tlv[TX_ISR_MAX_USERS][TX_ISR_USER_TLVS];
    /* The user TLVs of the PPDU being completed: per user its MPDUs sent
     * (bits 0-15) and acknowledged (bits 16-31), and the users that
     * reported.  The TLV phase fills them from the train it reads; the
     * catch-up read of a command status's range sets them again from that
     * PPDU's own train, which the TLV phase may not have read. */
    uint32_t fes_user_mpdus[TX_ISR_MAX_USERS];
    uint64_t fes_user_bmap;
    uint32_t guard2;     /* bit 28 holds the TLV ring */
    uint32_t b7;         /* repeat tracker */
    uint32_t seen_start; /* an FES start was taken in this run */
    uint32_t room_wait;  /* status held in the hardware rings for want of elements */
    uint32_t deferred_valid;
    tx_status_rec deferred; /* a PPDU-done waiting for its sequence's post */
    isr_status *last_catchup;
    isr_status *last_eor;
    tx_send_isr_stats st;
};

/* ---- attach and the interrupt ------------------------------------------------------ */

/* The transmit attach's step for the interrupt side: the per-pdev state,
 * the scheduler's report rings (once per MAC), request bit 0 and the
 * interrupt's trampoline (which also runs an interrupt that was pending
 * before).  Returns the state or null. */
tx_send_isr_ctx *tx_send_isr_attach(wal_pdev *pdev);
tx_send_isr_ctx *tx_send_isr_ctx_get(const wal_pdev *pdev);
/* The interrupt's service entry: isr_hdlr of the pdev stored for irq. */
void tx_isr_trampoline(uint32_t irq);
/* Sets request bits and wakes the interrupt side. */
void tx_send_isr_request(wal_pdev *pdev, uint32_t bits);

/* The message-24 side: the completion DSR, then isr_hdlr of the pdev. */
void tx_send_isr_sync_run(wal_pdev *pdev);
/* The handler of message 24 (kind word, payload word: the pdev). */
#define TX_RX_SYNC_MSG_ID 24u
#define TX_RX_SYNC_KIND_RX 2u
#define TX_RX_SYNC_KIND_TX 3u
void tx_rx_sync_msg_hdlr(void *arg, uint64_t kind, uint32_t p2, uint32_t p3);

/* ---- elements (wal_tx_isr.cpp) --------------------------------------------------------- */

isr_status *tx_send_get_isr_status_head(wal_pdev *pdev, ring_if *ring, int8_t type);
void tx_send_update_isr_status_head_and_trigger_tac(ring_if *ring, uint16_t *reserved);
void tx_send_isr_trigger_dsr(tx_send_compl_ctx *ctx, isr_status *e, const tx_status_rec *st);
void tx_send_completion_isr_hdlr_ring_unpause(wal_pdev *pdev, uint32_t q, uint32_t status_word, uint32_t from_hardware);
isr_status *tx_send_get_isr_user_status(tx_send_compl_ctx *ctx, uint32_t user, const uint32_t *cmd_status);
isr_status *tx_send_get_isr_sch_status(tx_send_compl_ctx *ctx, const uint32_t *cmd_status, uint32_t q,
                                       uint32_t tlvs_read);
/* The frame type of a schedule id (bits 15-20 through the type table). */
uint8_t tx_send_isr_ftype(uint32_t schedule_id);

/* ---- the processor (wal_tx_status.cpp) ---------------------------------------------------- */

void tx_send_status_process(wal_pdev *pdev);
/* The PPDU-done processing of one status. */
void tx_send_isr_proc_ppdu_done_tqm(wal_pdev *pdev, tx_status_rec *st);
/* The MPDU accounting of one user (PPDU-done step 7.3): walks the TID's
 * in-flight list against the sent and acknowledged bitmaps of status
 * sequence number ssn; acknowledged MPDUs go to the user's free list, the
 * rest to its requeue list, in order. */
void tx_send_isr_user_account(user_status *u, tx_send_tidq *tq, uint16_t ssn, const uint32_t sent[2],
                              const uint32_t acked[2], uint32_t tried, isr_status *e);
/* The error path (error 0xE) of the processor. */
void tx_send_status_error(wal_pdev *pdev, const tx_status_rec *st);
/* Free elements the processor needs before it takes a PPDU of users. */
bool tx_send_isr_room_for(tx_send_compl_ctx *c, uint32_t users);
/* The completion DSR freed elements: a run held for room goes on. */
void tx_send_isr_room_freed(wal_pdev *pdev);
/* A sequence's post finished (its posted mark is set): a PPDU-done the
 * processor deferred for it runs now.  The hardware may complete a command
 * before its post returns, and the deferred PPDU-done has no status left in
 * the hardware ring to raise the interrupt again. */
void tx_send_isr_post_done(wal_pdev *pdev);
/* Holds the status processor off between its runs: a caller that frees
 * sequences and their PPDUs (the release of every sequence at a peer's
 * delete) takes it, so that no run is between a command status it matched
 * to a PPDU and that PPDU's done when the PPDU goes.  Not taken on the
 * interrupt's own thread. */
void tx_send_isr_run_lock(wal_pdev *pdev);
void tx_send_isr_run_unlock(wal_pdev *pdev);

/* ---- schedule status (wal_tx_sch_status.cpp) ----------------------------------------------- */

void tx_send_set_cur_sch_ctxt(tx_send_isr_ctx *x, tx_send_compl_ctx *c, uint32_t schedule_id);
void tx_send_reset_cur_sch_ctxt(tx_send_isr_ctx *x);
void tx_send_clear_ppdu_map(tx_send_isr_ctx *x);
/* The command status (tag 0xEA); 0 or TX_STATUS_ERR. */
uint32_t tx_send_proc_cmd_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st);
/* A flush or pause status naming one schedule (the flushed-schedule
 * path); 0 or TX_STATUS_ERR. */
uint32_t tx_send_proc_flushed_sched(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st);
/* Send-N accounting of one user of a PPDU-done: for a user posted in
 * send-N (TX_USER_ALLOWN_SENDN) the sequence's sendn_frms_tried counts the
 * MPDUs the status says were tried in place of those the post queued.  A
 * status with more tried than queued is counted, traced and read as the
 * queued count. */
void tx_send_isr_sendn_frms_account(tx_send_isr_ctx *x, const user_status *u, const tx_ppdu *ppdu, const user_info *ui,
                                    seq_ctrl *seq);
/* The catch-up status entry (tag 0x10B): reads the TLV range its payload
 * word 10 names; when the range holds TLV 0xE2 or 0xE3 a type-4 element
 * with the entry's 72-byte payload is reserved and kept as the last
 * catch-up element (committed by the PPDU-done).  0 or TX_STATUS_ERR. */
uint32_t tx_send_catchup_read(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st);
/* Reads the TLV ring from position first to last (words) and records each
 * TLV in the PPDU map; 0 when every TLV up to last was read, else 0xE or
 * the bandwidth hand-off's non-zero result. */
uint32_t tx_send_reap_fes_tlvs(wal_pdev *pdev, tx_status_rec *st, uint32_t first, uint32_t last);
/* Records a command status in the PPDU map. */
void tx_send_proc_failed_cmd_status(tx_send_isr_ctx *x, tx_status_rec *st, uint32_t users);
/* Polls of a catch-up read whose range is not yet written. */
#define TX_ISR_CATCHUP_POLLS 59u
/* The container of uplink response information (tag 0x18B). */
void tx_send_proc_rx_sifs_resp_trigger_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st);
uint32_t tx_send_get_num_users_from_sched_id(tx_send_compl_ctx *c, uint32_t schedule_id);
