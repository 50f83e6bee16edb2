/*
 * Transmit completion: the records the transmit ISR hands to "WLAN TAC0",
 * the completion half of a pdev's transmit context, and the operations
 * that turn a transmitted PPDU into completions.
 *
 * The road: the transmit ISR writes one isr_status entry per transmit
 * event into the pdev's ISR status ring and raises signal 1 of "WLAN
 * TAC0"; the completion DSR (tx_send_completion_dsr_hdlr,
 * wal_tx_compl_dsr.cpp) drains the ring, writes the rate-control and
 * scheduler records of each PPDU (wal_tx_compl_ppdu.cpp), releases or
 * requeues its MPDUs and hands the released frames to their owner thread
 * as tx_status records (wal_tx_compl_mpdu.cpp), pauses and resumes
 * hardware queues on request (wal_tx_compl_pause.cpp) and, at the end of
 * each run, returns the scheduler's credits and accounts the completed
 * schedule commands.  wal_tx_compl_svc.cpp holds the services of the
 * sequence layer and the owner threads' drain of the tx_status rings.
 *
 * Locking: the DSR is the only reader of the ISR status ring and runs on
 * "WLAN TAC0" only.  The context flags word and the queue masks are
 * shared with other threads and change by atomic read-modify-write;
 * queue records change under the queue's mutex; a TID's frame queue and
 * window change under the TID's mutex.
 */
#pragma once

struct wal_ml_peer;

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_tx.h"

struct wal_pdev;
struct wal_tid;
struct wal_tid_frame;
struct ring_if;

/* ---- sizes and ids --------------------------------------------------------------------- */

#define TX_SEND_SCHED_RINGS 17u      /* schedule-status rings 0-16 */
#define TX_SEND_SCHED_RING_SLOTS 64u /* entries of one schedule-status ring (one stays free) */
#define TX_SEND_NO_HWQ 0xFFu         /* a schedule-status ring without queue */
#define TX_SEND_ISR_RING_ID 25u      /* ring 25 of the pdev's ring numbers */
#define TX_SEND_ISR_ENTRIES 180u
#define TX_SEND_ISR_ENTRY_BYTES 480u
#define TX_SEND_DATA_RING_ENTRIES 127u /* tx_status ring of "WLAN_TX_DE" */
#define TX_SEND_MGMT_RING_ENTRIES 63u  /* tx_status ring of the management thread */
#define TX_SEND_SCHED_COMPL_ENTRIES 63u
#define SCHED_COMPL_REC_BYTES 176u /* entries of the scheduler completion ring */

/* Signals and messages. */
#define TX_SEND_DSR_SIG 1u           /* "WLAN TAC0": the ISR status ring */
#define TX_SEND_PRODUCER_WAIT_SIG 2u /* "WLAN TAC0": room in a tx_status ring */
#define TX_SEND_COMPL_STATUS_SIG 5u  /* owner threads: their tx_status rings */
#define TX_SEND_SCHED_COMPL_SIG 3u   /* "WLAN_SCHED0": the scheduler completion ring */
#define TX_SEND_DE_STATUS_SIG 1u     /* "WLAN_TX_DE": the tx_status ring of MAC 0 (MAC 1: bit 2) */
#define TX_SEND_REQUEUE_REASONS 5u
#define TX_SEND_ABORT_MSG_ID 28u
#define TX_SEND_TAC_COMPL_MSG_ID 29u
#define TX_SEND_PAUSE_RINGS_MSG_ID 107u
#define TX_SEND_COMPL_IRQ 11u  /* the pdev's transmit interrupt (MAC 0) */
#define TX_SEND_ISR_THREAD 12u /* the writer of the ISR status ring */

/* Payload kinds of message 29 (top nibble of its 64-bit payload). */
#define TX_SEND_MSG29_DSR 6u
#define TX_SEND_MSG29_COMPL 7u
#define TX_SEND_MSG29_COUNT_MASK 0x0FFFFFFFFFFFFFFFull

/* Sources of tx_send_compl_notify. */
#define TX_SEND_NOTIFY_DSR 6u
#define TX_SEND_NOTIFY_MSG 7u

/* Results of the DSR. */
#define TX_SEND_DSR_DONE 0
#define TX_SEND_DSR_BUDGET (-1)
#define TX_SEND_DSR_SERIAL 24

/* ---- the MPDU lists ---------------------------------------------------------------- */

/* A singly linked list of MPDUs with a tail link: tail points at the last
 * MPDU's next field, or at head when the list is empty. */
struct tx_mpdu_list {
    wal_tid_frame *head;
    wal_tid_frame **tail;
    uint16_t count;
    uint16_t pad;
};
void tx_mpdu_list_init(tx_mpdu_list *l);
void tx_mpdu_list_append(tx_mpdu_list *l, wal_tid_frame *f);
bool tx_mpdu_list_empty(const tx_mpdu_list *l);

/* ---- the transmit ISR's records ----------------------------------------------------- */

/* Frame types of a PPDU (TXSEND_FTYPE numbers used here). */
#define TXSEND_FTYPE_DATA 0u
#define TXSEND_FTYPE_BAR 15u
#define TXSEND_FTYPE_UL 16u
/* Sounding and protection frames: 7, 8, 9, 10, 13 and 14. */
bool tx_send_ftype_is_sounding(uint32_t ftype);

/* The per-PPDU record of the transmit path (the fields the completion
 * reads and writes). */
struct tx_ppdu {
    uint8_t ftype;      /* TXSEND_FTYPE */
    uint8_t flags0;     /* first flag byte: bit 0 peer events, bit 1 no per-user completion */
    uint8_t flags1;     /* second flag byte: bit 5 ack-expected tracking */
    uint8_t flags2;     /* third flag byte: bit 5 peer event 0x80000000 */
    uint8_t drop;       /* bit 2: its MPDUs are dropped at release */
    uint8_t frame_kind; /* 0x1B action frame, 0x22 counted apart */
    uint8_t seq_rate;   /* the sequence record's rate byte */
    uint8_t fes_code;   /* its PPDU status's completion code + 1; 0 none seen */
    uint32_t ppdu_id;
    volatile uint32_t flags;     /* bit 28: pending while its queue pauses */
    void *seq;                   /* the PPDU's sequence record */
    uint32_t start_lo, start_hi; /* start time (64 bits, in two words) */
    uint32_t users_sent[2];      /* 64-bit mask of users that sent MPDUs */
    uint32_t ack_expected[2];    /* 64-bit mask of users whose acknowledgement is expected */
    uint16_t sw_peer_id;         /* the peer of a self-generated PPDU (0xFFFF none) */
    uint16_t fc;                 /* frame control of its first frame */
    uint8_t tid;
    uint8_t kind;      /* the descriptor kind it was allocated for */
    uint8_t num_users; /* users of its descriptor */
    uint8_t pad2;
    /* ---- the transmit sequences' (wal_tx_seq.h) ---- */
    tx_ppdu *next; /* its sequence's list */
    uint8_t *desc; /* its PPDU descriptor */
    void *user;    /* the user it was allocated for */
    uint32_t user_mask;
    uint32_t post_ts_lo, post_ts_hi; /* hand-off to the hardware queue */
    uint8_t cmd_idx;                 /* the sequence command it executes */
    uint8_t list_kind;               /* the free list it returns to (0 or 1) */
    uint16_t sendn_mpdus_queued;     /* send-N: the MPDUs queued into it */
    tx_mpdu_list mpdus;              /* its MPDUs (the MPDU fill) */
    uint8_t scratch[32];             /* zeroed at every allocation */
};
#define TX_PPDU_F_IN_HWQ (1u << 13) /* counted in its hardware queue */
#define TX_PPDU_F_PAUSE_PENDING (1u << 28)
#define TX_PPDU_F0_PEER_EVENT 0x01u
#define TX_PPDU_F0_NO_USER 0x02u
#define TX_PPDU_F1_ACK_EXPECT 0x20u
#define TX_PPDU_F2_PEER_EVENT 0x20u
#define TX_PPDU_DROP 0x04u

/* The per-PPDU status summary (72 bytes: the packet log copies it whole). */
struct fes_status {
    uint32_t compl_word; /* bits 27-31 completion code, 18-25 flush reason */
    uint32_t flags;      /* bit 4 no acknowledgement progress, bit 14 the MAC asks for a reset */
    uint32_t retry;      /* transmissions of the PPDU */
    uint32_t resp_word;  /* bits 0-3 response type, 4-11 flush reason, 12-20 duration,
                               * bit 16 BA response, bit 17 trigger response */
    uint32_t start_lo, start_hi;
    uint32_t end_lo, end_hi;
    uint32_t hwsch_word; /* start offset (high half, 0xFFFF none), end offset (low half) */
    void *selfgen_desc;  /* the self-generated descriptor, or none */
    void *pktlog_buf[2]; /* the PPDU's two packet-log buffers */
    uint32_t misc_word;
    uint32_t rx_buf; /* the receive buffer of a response (type 4) */
    uint32_t rsvd[4];
};
static_assert(sizeof(void *) != 4 || sizeof(fes_status) == 72, "the status summary is 72 bytes");
#define FES_CODE(st) (((st)->compl_word >> 27) & 0x1Fu)
#define FES_FLUSH_REASON(st) (((st)->compl_word >> 18) & 0xFFu)
#define FES_F_NO_ACK_PROGRESS (1u << 4)
#define FES_F_MAC_RESET (1u << 14)
#define FES_HWSCH_NONE 0xFFFFu
#define FES_CODE_OK 0u
#define FES_CODE_STUCK 3u
#define FES_CODE_FLUSH 7u
#define FES_CODE_COUNTED 10u

/* The acknowledgement record of a user. */
struct tx_ack_info {
    uint8_t rssi[4][8]; /* per bandwidth, per chain; 0x80 invalid */
    uint16_t counters[4];
    uint32_t word; /* all ones when no acknowledgement was seen */
};

/* A user's completion status (written by the ISR, completed here). */
struct user_status {
    uint32_t ts_lo, ts_hi; /* completion time (µs, 64 bits) */
    uint32_t compl_status; /* 0 acknowledged, 1 failed, 2 no response, 3, 4 flushed */
    uint16_t rate_code;    /* 0x7FF: no rate */
    uint16_t status16;     /* negative: frame event marks the frame control */
    uint32_t rate_word;    /* bandwidth in bits 21-23 */
    uint16_t mpdus_tried;
    uint16_t mpdus_failed;
    uint32_t user_flags;  /* bit 10 no rate feedback, bits 2-4 transmit mode, bits 5-9,
                               * 19-24 and 25-28 copied into tx_status */
    uint32_t rc_flags;    /* bit 14, bit 19, bit 24 rate feedback excluded */
    uint32_t sched_flags; /* bit 0 frame events, bit 1 rate update, bit 2, bit 6 */
    uint32_t ext_flags;   /* bit 13, bit 18, bit 19 */
    uint8_t rssi[8];
    uint8_t rssi_summary;
    uint8_t status2;
    uint8_t valid;       /* bit 2: the fields fc to TID number are valid */
    uint8_t status_byte; /* bit 6: bitmaps aligned, short TBD */
    uint8_t first_byte;
    uint8_t user_idx;
    uint8_t ranging; /* bit 0 ranging record wanted */
    uint8_t no_resp; /* non-zero: no response from the peer */
    uint32_t rc_cookie;
    tx_ack_info ack;
    uint32_t first_mpdu_rec[2]; /* word 0 time, word 1 bit 0 excluded; both 0: none */
    uint32_t second_rec[2];
    uint32_t ppdu_rec[4]; /* word 1 bits 14-16 a mode field, word 2 completion code and
                                 * flush reason (fes_status layout), word 3 time */
    uint16_t fc;
    uint16_t qos_ctrl;
    struct tx_send_tidq *tidq;
    struct wal_tid *tqm_tid; /* the TID whose TQM MSDU queue the MAC took the user's MSDUs from */
    uint16_t ssn;            /* window start of the two bitmaps */
    uint16_t counters[4];    /* four further user counters */
    uint16_t fields[2];
    uint16_t pad;
    uint32_t ack_bitmap[2];     /* 64-bit acknowledged bitmap from ssn */
    uint32_t requeue_bitmap[2]; /* 64-bit requeue bitmap from ssn */
    uint32_t word2;
    uint32_t time_word;
    uint8_t bytes[2];
    uint8_t pad2[2];
    tx_mpdu_list free_list;    /* FREE */
    tx_mpdu_list requeue_list; /* REQUEUE */
};
#define TX_USER_ST_OK 0u
#define TX_USER_ST_FAIL 1u
#define TX_USER_ST_NO_RESP 2u
#define TX_USER_ST_FLUSH 4u
#define TX_RATE_CODE_NONE 0x7FFu

/* One entry of the ISR status ring (480 bytes). */
struct isr_status {
    uint32_t ppdu_id; /* schedule id, low 24 bits */
    int8_t type;      /* TX_ISR_* */
    uint8_t ftype;
    uint16_t ring_idx;
    uint32_t flags; /* TX_ISR_F_* */
    uint32_t tsf;
    void *seq_ctrl;
    uint32_t queue_word; /* bits 8-15 queue_id, bits 16-23 schedule-status ring number */
    fes_status *fes;
    user_status *user;
    uint32_t flush_word; /* type 6: bit 30 valid, bits 8-23 sw_peer_id, bits 0-7 TID */
    tx_ppdu *ppdu;
    uint32_t sched_cmd; /* the entry's schedule command word */
    uint8_t kind;       /* the self-generated kind of the sequence command */
    uint8_t cmd_idx;
    uint8_t pad[2];
    uint8_t area[TX_SEND_ISR_ENTRY_BYTES - 48];
};
static_assert(sizeof(void *) != 4 || sizeof(isr_status) == TX_SEND_ISR_ENTRY_BYTES, "ISR status entry is 480 bytes");
static_assert(sizeof(void *) != 4 || offsetof(isr_status, area) == 48, "the inline area follows the header");
static_assert(sizeof(fes_status) + sizeof(user_status) <= TX_SEND_ISR_ENTRY_BYTES - 48, "both records fit the area");
#define ISR_QUEUE_ID(e) (((e)->queue_word >> 8) & 0xFFu)
#define ISR_SCHED_RING(e) (((e)->queue_word >> 16) & 0xFFu)

#define TX_ISR_SCHED_DONE 1
#define TX_ISR_USER_DONE 2
#define TX_ISR_PPDU_DONE 3
#define TX_ISR_RESP_STATS 4
#define TX_ISR_SCHED_RESET 5
#define TX_ISR_PAUSE 6
#define TX_ISR_HWSCH 7

#define TX_ISR_F_NO_EVENT (1u << 1) /* no peer event / no no-response counting */
#define TX_ISR_F_FLUSHED (1u << 2)  /* set here: the TID was flushing */
#define TX_ISR_F_ALIGNED (1u << 4)  /* bitmaps already aligned; no window advance */
#define TX_ISR_F_BAR (1u << 12)
#define TX_ISR_F_HWSCH (1u << 14)
#define TX_ISR_F_NO_STATS (1u << 17)
#define TX_ISR_F_HWSCH_DONE (1u << 18)
#define TX_ISR_F_PAUSE_RESET (1u << 20)
#define TX_ISR_F_RECLAIM (1u << 23)
#define TX_ISR_F_FLUSH (1u << 24)
#define TX_ISR_F_NO_FLUSH_WORK (1u << 25)

#define TX_ISR_PEER_FLUSH_VALID (1u << 30)

/* ---- a TID as the transmit queues see it ---------------------------------------------- */

/* A TID's transmit-queue state: on the list of the hardware queue that
 * serves it, with its block-ack window. */
struct tx_send_tidq {
    tx_send_tidq *next;   /* the hardware queue's list */
    wal_tid *tid;         /* the TID object */
    uint32_t sched_cmd;   /* the schedule command pending for it */
    uint8_t pending;      /* set while its queue pauses */
    uint8_t flags;        /* bit 0 a sequence is pending, bit 4 being deleted */
    uint8_t slot;         /* its sequence slot, 0xFF none */
    uint8_t slot_state;   /* 2 pausing, 3 left alone */
    uint16_t list_cnt[2]; /* MPDUs on the two lists */
    uint16_t bar_retry;
    uint16_t peer_word;
    uint32_t queue_word;   /* bits 1-5 the queue field (6: no scheduler record) */
    uint32_t no_window;    /* non-zero: the queue owner keeps no window */
    tx_mpdu_list lists[2]; /* the MPDUs the hardware holds */
    /* block-ack window, under the TID's mutex */
    uint16_t ssn; /* 12 bits */
    uint16_t sent;
    uint16_t acked;
    uint16_t pad;
    uint32_t enq_bitmap[2];   /* 64 bits from ssn */
    uint32_t compl_bitmap[2]; /* 64 bits from ssn */
    /* PPDUs of the TID in the hardware queues: [0] its primary queue
     * (txqid[0]), [1] its secondary; changed atomically. */
    volatile uint16_t ppdus_in_hwq[2];
    uint8_t txqid[2];
};
#define TIDQ_NUM_PPDUS_IN_HWQ(tq, q) ((tq)->ppdus_in_hwq[(tq)->txqid[0] == (q) ? 0 : 1])
#define TX_TIDQ_F_SEQ_PENDING 0x01u
#define TX_TIDQ_F_DELETING 0x10u
#define TX_TIDQ_NO_SLOT 0xFFu
#define TX_TIDQ_SLOT_PAUSING 2u
#define TX_TIDQ_SLOT_KEEP 3u

/* TID flag bits the completion reads (wal_tid.flags). */
#define TX_TID_F_XRETRY (1u << 1)
#define TX_TID_F_LINK_FLUSH (1u << 12)
#define TX_TID_F_BAR_PENDING (1u << 13)
#define TX_TID_F_TQM_QUEUE (1u << 16)
/* Flush or teardown: comp 2 and no requeue. */
#define TX_TID_F_FLUSHING 0x1BCEu
/* The same bits of the low half-word that exclude a rate update. */
#define TX_TID_F_TEARDOWN_LO 0x1BC0u
/* Second flag word: mark the TID and issue a TQM command. */
#define TX_TID_F2_TQM_MARK (1u << 9)

/* ---- the hardware queues ----------------------------------------------------------------- */

/* The hardware queue records (tx_send_hwq, TX_HWQ_F_*) are the transmit
 * context's (wal_tx.h): tx_send_attach lays them out, the completion
 * works on them through its context's tx_ctx. */

/* ---- the schedule-status rings ------------------------------------------------------------- */

/* A completed schedule command with its PPDU record. */
struct tx_send_sched_status {
    uint32_t cmd;
    tx_ppdu *ppdu;
};
/* Single producer (the sequence side), single consumer (the DSR). */
struct tx_send_sched_ring {
    tx_send_sched_status e[TX_SEND_SCHED_RING_SLOTS];
    volatile uint32_t head; /* next slot written */
    volatile uint32_t tail; /* next slot read */
};
struct tx_send_sched_row {
    tx_send_sched_ring *ring;
    void *owner;
    uint8_t hwq;
    uint8_t in_use;
    uint8_t sig;
    uint8_t pad;
};
static_assert(sizeof(void *) != 4 || sizeof(tx_send_sched_row) == 12, "schedule-status rows are 12 bytes");
/* Adds a completed command to ring r: false when the ring is full. */
bool tx_send_sched_ring_put(tx_send_sched_ring *r, uint32_t cmd, tx_ppdu *ppdu);
uint32_t tx_send_sched_ring_count(const tx_send_sched_ring *r);

/* ---- per peer ------------------------------------------------------------------------------ */

struct tx_send_peer_compl {
    uint16_t consec_fail;         /* 10 bits */
    uint16_t no_resp;             /* consecutive no-response completions */
    uint32_t last_ack_ts[4][2];   /* per AC, 64 bits */
    uint32_t last_compl_ts[4][2]; /* per AC, 64 bits */
    uint32_t mgmt_ack_ts[2];
    uint16_t last_rate_code;
    uint8_t last_rssi;
    uint8_t pad;
};

/* ---- configuration ------------------------------------------------------------------------- */

struct tx_send_compl_cfg {
    uint32_t tx_compl_resume_pct;      /* 40 */
    uint32_t tx_compl_dsr_budget;      /* 0: no limit (6 bits) */
    uint32_t bcn_stuck_force_crash;    /* 0 */
    uint32_t bcn_stuck_threshold;      /* 20 */
    uint32_t flush38_consec_thresh;    /* 5 */
    uint32_t flush9_consec_thresh;     /* 3 */
    uint32_t flush9_dmac_reset_enable; /* 0 */
    uint32_t flush38_recover_enable;   /* 1 */
    uint32_t tx_hang_timeout_ms;       /* 600 */
    uint32_t tx_hang_reset_limit;      /* 20 */
    uint32_t tx_hang_ucode_thresh;     /* 650000 */
    uint32_t tx_hang_crash_on_limit;   /* 0 */
    uint32_t tx_recovery_timer_ms;     /* 1000 */
    uint32_t bar_log_only;             /* 0 */
    uint32_t bar_retry_limit;          /* 250 */
    uint32_t bar_retry_limit_marked;   /* 16 */
    uint32_t bar_marked_vdev_types;    /* bit per vdev type with the lower limit */
    uint32_t mlo_stako_enable;         /* 1 */
    uint32_t serial_compl;             /* 0 */
    uint32_t twt_dbg_enable;           /* 0 */
    uint32_t crash_on_status;          /* 0 */
    uint32_t qosnull_stall_thresh;     /* 0 */
    uint32_t consec_fail_crash_limit;  /* 0: off (12 bits) */
    uint32_t compl_cfg;                /* bit 1 stamps at notify, bits 24, 25 kickout limits */
    uint32_t soc_idle_word;            /* the soc word the idle waiter also waits on */
    uint32_t no_fb_failed_ppdus;       /* the MAC gives no rate feedback for failed PPDUs */
    uint8_t tx_dbg_flags;              /* bit 4 per-entry logs */
    uint8_t selfgen_dbg_flags;         /* bit 0 response-type logs */
    uint8_t pktlog_flags;              /* bit 1 hand PPDU buffers to the packet log */
    uint8_t pad;
};
/* The image's configuration (defaults at start). */
tx_send_compl_cfg *tx_send_compl_cfg_get(void);
void tx_send_compl_cfg_defaults(tx_send_compl_cfg *c);

/* ---- the completion context of a pdev -------------------------------------------------------- */

/* Context flags word bits. */
#define TX_CTX_F_ABORT (1u << 1)
#define TX_CTX_F_PAUSE_OFF (1u << 4)
#define TX_CTX_F_IDLE_A (1u << 5)
#define TX_CTX_F_STAMP_AT_END (1u << 6)
#define TX_CTX_F_SCHED_RESET (1u << 8)
#define TX_CTX_F_NO_RERUN (1u << 9)
#define TX_CTX_F_DRAIN (1u << 10)
#define TX_CTX_F_NOTIFY_MSG (1u << 12)
/* The same bit: the transmit abort flushes the pdev's TQM command queue. */
#define TX_CTX_F_ABORT_TQM_FLUSH TX_CTX_F_NOTIFY_MSG
#define TX_CTX_F_IDLE_B (1u << 13)
#define TX_CTX_F_SCHED_DRAIN_WAIT (1u << 14) /* a waiter wants the scheduler completion ring empty */
#define TX_CTX_F_RING_PAUSED (1u << 15)
#define TX_CTX_F_PAUSE_INLINE (1u << 16)

/* What the completion DSR counts per pdev. */
struct tx_send_dsr_stats {
    uint32_t entries;
    uint32_t runs;
    uint32_t ring_resumes;
    uint32_t halted_runs;
    uint32_t sched_resets;
    uint32_t sched_reset_requests;
    uint32_t ppdus;
    uint32_t code10;
    uint32_t resp[11];
    uint32_t resp_unknown;
    uint32_t resp_ba, resp_trig;
    uint32_t stamps;
    uint32_t bcn_stuck, bcn_stuck_9th;
    uint32_t mode1_resets;
    uint32_t ucode_level;
    uint32_t no_progress;
    uint32_t flush9_runs_over;
    uint32_t dmac_resets;
    uint32_t bcn_flush9_over;
    uint32_t flush38_bcn;
    uint32_t flush38_recover;
    uint32_t flush_reset[4]; /* reasons 44, 45, 50, 51 */
    uint32_t hang_resets;
    uint32_t hang_limit;
    uint32_t recoveries;
    uint32_t reset_requests; /* resets the detectors asked for */
    uint32_t last_reset_mode;
    uint32_t last_reset_reason;
    uint32_t last_reset_global;
    uint32_t last_reset_no_mac;
    uint32_t no_resp_events;
    uint32_t qosnull_resets;
    uint32_t mpdus_no_resp;
    uint32_t mpdus_flushed;
    uint32_t mpdus_failed;
    uint32_t mpdus_unsent;
    uint32_t mpdus_tried;
    uint32_t ppdus_ac[4];
    uint32_t ppdus_mgmt;
    uint32_t rate_rix[412];
    uint32_t rate_unknown;
    uint32_t twt_dl_leak[10];
    uint32_t twt_ul_leak[10];
    uint32_t sched_rec_full;
    uint32_t tx_status_dropped;
    uint32_t pktlog_drops;
    uint32_t selfgen_ring_full; /* the uplink trigger ring was full: released */
    uint32_t selfgen_foreign;   /* a descriptor of no pool element: left alone */
    uint32_t selfgen_held;      /* already with the uplink trigger completion */
    uint32_t crash_on_status_cnt;
    uint32_t ftype_cnt[48];
    uint32_t status_cnt[8];
    uint32_t bar_cleared;
    uint32_t halphy;
    uint32_t pause_requests;
    uint32_t pause_timeouts;
    uint32_t notify_calls;
    uint32_t last_notify_count;
    uint32_t last_notify_source;
};

struct tx_send_compl_ctx {
    wal_tx_pdev_ctx *tx_ctx; /* the pdev's transmit context: its hardware queue records */
    wal_pdev *pdev;
    volatile uint32_t flags;
    ring_if *isr_ring;
    uint16_t shadow_tail;
    uint16_t pad0;
    tx_send_sched_row sched_rows[TX_SEND_SCHED_RINGS];
    uint8_t ring_to_hwq[TX_SEND_SCHED_RINGS]; /* above 20: none */
    uint8_t pad1[3];
    /* The outstanding-completion counter and the pause state word are the
     * transmit context's (outstanding, pause_state). */
    volatile uint32_t pause_req_mask;
    volatile uint32_t pending_pause_mask;
    int8_t timed_queue;
    uint8_t pause_timer_armed;
    uint8_t reset_state_byte;
    uint8_t pad2;
    uint32_t reset_state_word;
    cmnos_timer pause_timer;
    /* The drain, resume, idle-wait and abort semaphores are the transmit
     * context's (sem[WAL_TX_SEM_*]). */
    kora_mutex_t mutex;
    uint32_t compl_msg_word;  /* non-zero: deferred work goes to the completion thread */
    uint32_t special_q_count; /* PPDUs of queues 13-15 */
    uint32_t paused_rings[1]; /* bit per ring number */
    /* hang detector */
    uint32_t last_progress_ms;
    uint32_t last_hang_check_ms;
    uint32_t hang_reset_cnt;
    uint32_t recovery_mode;
    uint8_t recovery_timer_done;
    uint8_t bcn_flags; /* bit 2 set by the beacon detector */
    uint8_t bcn_armed;
    uint8_t pad3;
    cmnos_timer recovery_timer;
    /* recovery counters */
    uint32_t bcn_stuck_cnt;
    uint32_t consec_code3;
    uint32_t flush38_cnt;
    uint8_t flush38_flag;
    uint8_t flush9_run;
    uint8_t flush19_cnt;
    uint8_t bcn_flush9_run;
    uint32_t rx_stall_cnt;
    const isr_status *last_entry;
    uint32_t qosnull_stall_cnt;
    uint8_t qosnull_check;   /* the pdev checks QoS Null stalls */
    uint8_t keep_rate_stats; /* the pdev keeps rate statistics */
    uint8_t pad4[2];
    /* threads of the pdev's roles */
    uint8_t compl_thread; /* "WLAN TAC0" */
    uint8_t sched_thread; /* "WLAN_SCHED0" */
    uint8_t mgmt_thread;  /* the pdev's own thread */
    uint8_t pad5;
    /* rings the completion produces into */
    ring_if *data_ring; /* tx_status records for "WLAN_TX_DE" */
    ring_if *mgmt_ring; /* tx_status records for the management thread */
    kora_mutex_t data_ring_lock;
    kora_mutex_t mgmt_ring_lock;
    ring_if *sched_compl_ring; /* sched_tx_compl_status records for the scheduler */
    /* The TID queue a scheduler record names when its user's TID keeps no
     * transmit-queue state of its own: one per slot of the ring (written
     * with the record, read by the ring's reader). */
    tx_send_tidq sched_tidq[TX_SEND_SCHED_COMPL_ENTRIES + 1];
    kora_signal_t sched_drain_sig; /* value 1 once the ring is empty for a waiter (TX_CTX_F_SCHED_DRAIN_WAIT) */
    tx_send_peer_compl *peers;
    uint32_t num_peers;
    uint32_t twt_sp_end_us; /* end of the current TWT service period (test hook of the TWT module) */
    tx_send_dsr_stats stats;
    /* The pdev's requeue lists, one per requeue reason (the owner thread's). */
    tx_mpdu_list requeue[TX_SEND_REQUEUE_REASONS];
    struct tx_send_isr_ctx *isr; /* the interrupt side (wal_tx_isr.h) */
};

/* Creates the completion context of the pdev (soc arena) with its rings
 * and the schedule-status rows of the queue table's positions, binds the
 * pdev to "WLAN TAC0" signal 1 and interrupt 11, and keeps it in the
 * transmit context, whose hardware queue records (tx_send_hwqs_init) and
 * semaphores it uses as they are.  Null when the pdev has no transmit
 * context. */
tx_send_compl_ctx *tx_send_compl_attach(wal_pdev *pdev);
/* The "WLAN_TX_DE" signal of the pdev's tx_status ring: 1 for MAC 0, 2 for MAC 1. */
uint32_t tx_send_de_status_sig(const wal_pdev *pdev);
/* The pdev's context, or null. */
tx_send_compl_ctx *tx_send_compl_ctx_get(const wal_pdev *pdev);

/* ---- the DSR (wal_tx_compl_dsr.cpp) ----------------------------------------------------------- */

/* Drains the pdev's ISR status ring (see wal_tx_compl_dsr.cpp): 0 empty or
 * halted, -1 stopped on the entry budget, 24 stopped after a serialised
 * completion. */
int32_t tx_send_completion_dsr_hdlr(wal_pdev *pdev);
/* Consumes one entry of the ISR status ring. */
void tx_send_reclaim_isr_status(tx_send_compl_ctx *ctx, ring_if *ring, isr_status *entry);
/* Checks and traces the hardware-scheduler status of an entry. */
void tx_send_update_hwsch_status(wal_pdev *pdev, isr_status *entry);
/* Ends the pause of hardware queue q. */
void tx_send_ring_unpause(wal_pdev *pdev, uint32_t q);
/* Accounts count completed schedule commands (source 6 the DSR, 7 message
 * 29).  The whole count is taken: see wal_tx_compl_dsr.cpp. */
void tx_send_compl_notify(wal_pdev *pdev, uint32_t count, uint32_t source);
/* The global completion sequence number stamped into each tx_status. */
uint32_t tx_send_compl_seq_get(void);

/* Messages of "WLAN TAC0" (call form: p1 the 64-bit payload, p2 the pdev). */
void tx_send_abort_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void tx_send_tac_compl_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 29's scheduler completion: drains the pdev's scheduler
 * completion ring in place and posts the drain semaphore when the pdev
 * asks for it (TX_CTX_F_STAMP_AT_END), then gives count finished commands
 * back through tx_send_compl_notify. */
void tx_send_sched_compl(wal_pdev *pdev, uint32_t count);
/* Message 107: p1 the queue mask, p2 the pdev, p3 bit 0 finished, bit 1 reset. */
void tx_send_pause_rings_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
#define TX_SEND_PAUSE_P3_FINISHED 0x1u
#define TX_SEND_PAUSE_P3_RESET 0x2u

/* ---- transmit ring pause (wal_tx_compl_pause.cpp) -------------------------------------------- */

#define TX_SEND_PAUSE_TIMER_US 26000u
/* The pause timer's expiry: the timed queue's pause did not finish in
 * time.  It is counted and the armed byte cleared; the recovery of the
 * queue is not started here. */
void tx_send_pause_timeout(cmnos_timer *timer, uint32_t arg);
/* Pause request (finished 0: mask is the queues to pause) or pause
 * finished (the queue is the lowest set bit of mask, 64 when none). */
void tx_send_pause_rings_msg_hdlr(uint64_t mask, uint32_t finished, wal_pdev *pdev, uint32_t reset);

/* ---- PPDU feedback (wal_tx_compl_ppdu.cpp) ---------------------------------------------------- */

/* The rate-control completion record (124 bytes). */
struct rc_tx_done_elem {
    uint16_t rate_code;
    uint16_t pad0;
    uint32_t rate_word;
    uint32_t flags;
    uint32_t time_ms;
    uint16_t mpdus_tried;
    uint16_t count;
    uint16_t mpdus_failed;
    uint8_t rssi;
    uint8_t pad1[9];
};
static_assert(sizeof(rc_tx_done_elem) == 32, "rate elements are 32 bytes");
#define RC_TX_DONE_MAX_ELEMS 2u
struct rc_tx_done_update_args {
    uint8_t num_elems;
    uint8_t pad0[7];
    rc_tx_done_elem elems[RC_TX_DONE_MAX_ELEMS];
    uint8_t pad1[16];
    uint32_t rc_cookie; /* byte 88 */
    uint8_t pad2[32];
};
static_assert(sizeof(rc_tx_done_update_args) == 124, "the rate record is 124 bytes");
static_assert(offsetof(rc_tx_done_update_args, elems) == 8, "elements at byte 8");
static_assert(offsetof(rc_tx_done_update_args, rc_cookie) == 88, "cookie at byte 88");
#define RC_ELEM_F_USER (1u << 17)
#define RC_ELEM_F_FAIL (1u << 18)
#define RC_ELEM_F_SECOND_REC (1u << 20)
#define RC_ELEM_F_MU (1u << 23)
#define RC_ELEM_F_OFDMA (1u << 25)
#define RC_ELEM_F_RC19 (1u << 27)
#define RC_ELEM_F_FLUSH3 (1u << 28)
#define RC_ELEM_F_UL_OK (1u << 29)

/* SCHED_TX_COMPL_STATUS: one record of the scheduler completion ring. */
struct sched_tx_compl_status {
    uint32_t kind; /* 0 */
    uint16_t ppdu_id;
    uint16_t chan_acc_lat_us; /* start of the PPDU minus its hand-off to the hardware queue */
    uint32_t sched_flags;
    void *seq;
    tx_send_tidq *tidq;
    rc_tx_done_update_args rc;
    uint16_t fc;
    uint16_t qos_ctrl;
    uint32_t ts_lo;
    uint32_t tid_num;
    uint8_t ext_bit;
    uint8_t tx_mode;   /* 0 and 1 SU, 2 DL MU */
    uint8_t num_users; /* users of the PPDU */
    uint8_t seq_type;  /* the schedule command's sequence type (255: none) */
    uint32_t tx_comp_status;
    uint32_t fields_valid;
    uint16_t first_mpdu_delta;
    uint8_t ru_size_idx;  /* the user's RU size index */
    uint8_t sched_flags2; /* SCHED_F2_* */
    uint16_t duration_us;
    uint16_t pad3;
};
/* The user's counts, rate and bandwidth index of a record: its rate
 * element 0 (written whether or not rate control is fed). */
inline uint32_t sched_rec_enqued(const sched_tx_compl_status *r) { return r->rc.elems[0].mpdus_tried; }
inline uint32_t sched_rec_failed(const sched_tx_compl_status *r) { return r->rc.elems[0].mpdus_failed; }
inline uint32_t sched_rec_bw(const sched_tx_compl_status *r) { return (r->rc.elems[0].rate_word >> 21) & 7u; }
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, sched_flags) == 8, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, rc) == 20, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, fc) == 144, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, ts_lo) == 148, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, ext_bit) == 156, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, tx_comp_status) == 160, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, first_mpdu_delta) == 168, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, ppdu_id) == 4, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, tx_mode) == 157, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, ru_size_idx) == 170, "layout");
static_assert(sizeof(void *) != 4 || offsetof(sched_tx_compl_status, duration_us) == 172, "layout");
static_assert(sizeof(void *) != 4 || sizeof(sched_tx_compl_status) == 176, "layout");
#define SCHED_F_FRAME_EVENT (1u << 0)
#define SCHED_F_RATE_UPDATE (1u << 1)
#define SCHED_F_KEEP_RATE (1u << 2)
#define SCHED_F_BIT6 (1u << 6)
#define SCHED_F2_HIST 0x1u        /* the PPDU's history bit */
#define SCHED_F2_FORCED_FAIL 0x2u /* counted as failed by the scheduler's debug setting */

/* The stages of a type-2 entry; TX_SEND_DSR_SERIAL when the DSR must stop
 * after it, else 0. */
int32_t tx_send_user_ppdu_done(wal_pdev *pdev, isr_status *entry);
/* The stages of a type-3 entry (and of the entries of other types without
 * a stage of their own: type_stage false). */
int32_t tx_send_ppdu_done(wal_pdev *pdev, isr_status *entry, bool type_stage);
/* Hands the raw status words of a type-3 PPDU to the packet log. */
void tx_send_ppdu_pktlog(wal_pdev *pdev, isr_status *entry, tx_ppdu *ppdu);
/* The TWT leakage histogram bin of a leakage of leak_us. */
uint32_t tx_send_twt_leak_bin(uint32_t leak_us);
/* tx_comp_status of a compl_status. */
uint32_t tx_send_comp_status_map(uint32_t compl_status);

/* ---- MPDU completion (wal_tx_compl_mpdu.cpp) ------------------------------------------------- */

/* The completion record of one PPDU user for the owner thread (112 bytes). */
struct tx_status {
    wal_tid_frame *a_head;
    wal_tid_frame **a_tail;
    wal_tid_frame *b_head;
    wal_tid_frame **b_tail;
    uint32_t ts[2];
    uint32_t rate[2]; /* rate_code | rate_word << 32 */
    uint8_t rssi[8];
    uint16_t counters[8];
    uint32_t comp;
    uint32_t compl_status;
    uint32_t user_word;
    uint32_t sched_cmd;
    uint32_t caller_word;
    wal_tid *tid;
    uint32_t rc_cookie;
    uint32_t flag_word;
    uint32_t word88;
    uint16_t fields[2];
    uint8_t rssi_summary;
    uint8_t status2;
    uint16_t status16;
    uint32_t time_word;
    uint8_t bytes[3];
    uint8_t flags; /* TX_STATUS_F_*: bit 0 the MPDU lists are to be processed */
    uint32_t seq;
    uint32_t mlo_session_id; /* the multi-link recovery session at the completion */
};
static_assert(sizeof(void *) != 4 || sizeof(tx_status) == 116, "tx_status is 116 bytes");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, ts) == 16, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, rssi) == 32, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, counters) == 40, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, comp) == 56, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, tid) == 76, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, flag_word) == 84, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, fields) == 92, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, status16) == 98, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, bytes) == 104, "layout");
static_assert(sizeof(void *) != 4 || offsetof(tx_status, seq) == 108, "layout");
#define TX_STATUS_F_LISTS 0x01u
#define TX_STATUS_FW_EVENT (1u << 16)
#define TX_STATUS_FW_USER (1u << 21)
/* Caller value bits of a record of a send-N's PPDU the air took: its
 * frames are settling (bit 15), this many of them (bits 0-14). */
#define TX_STATUS_FW_SETTLING (1u << 15)
#define TX_STATUS_FW_SETTLING_N 0x7FFFu

/* ---- settling frames (wal_tx_settle.cpp) ---------------------------------------------- */

/* The frames of a send-N's PPDU the air took stay in their TID's counts
 * until the completion-status reader takes their record; until then they
 * are settling, and a send-N's end that comes first does not find them
 * waiting.  The reap adds them before the PPDU leaves the hardware count
 * (false: nothing kept, for n past TX_STATUS_FW_SETTLING_N or a full
 * table, and the frames count as waiting until released); the reader
 * releases them (settled) as it lowers the TID's counts by n (lower, when
 * given), both in one step; tx_settle_waiting is frames(tid) less the
 * TID's settling frames, read in one step as well.  A TID made anew
 * forgets what one before it at the same place left. */
bool tx_settle_add(wal_tid *tid, uint32_t n);
void tx_settle_release(wal_tid *tid, uint32_t settled, void (*lower)(wal_tid *, uint32_t), uint32_t n);
uint32_t tx_settle_waiting(const wal_tid *tid, uint32_t (*frames)(const wal_tid *));
uint32_t tx_settle_count(const wal_tid *tid);
void tx_settle_forget(const wal_tid *tid);

/* comp values */
#define TX_COMP_OK 0u
#define TX_COMP_FAIL 1u
#define TX_COMP_FLUSH 2u
#define TX_COMP_NO_RESP 3u
#define TX_COMP_TID_MEM_RELEASE 5u /* no frames: the TID's memory goes */
#define TX_COMP_DROP 6u

/* The MPDU bookkeeping of one type-2 entry. */
void dsr_proc_ppdu_done(wal_pdev *pdev, isr_status *entry, tx_send_tidq *tidq);
/* Slides the TID's window by what was acknowledged. */
void tx_send_ba_window_advance(tx_send_tidq *tidq, uint64_t acked, uint64_t requeued, uint32_t released);
/* x >> n for n of 64 or more gives 0 (right shift of a 64-bit word). */
uint64_t tx_send_shr64(uint64_t x, uint32_t n);
/* The arithmetic right shift: bits 64 or more give all ones when bit 63 is set. */
uint64_t tx_send_sar64(uint64_t x, uint32_t n);
/* Sends peer event 0x20000 for a completed frame. */
void tx_send_frame_compl_event(wal_pdev *pdev, wal_tid *tid, user_status *user, isr_status *entry, uint32_t value);
/* Records the user's activity times. */
void tx_send_peer_tx_ts_update(wal_pdev *pdev, user_status *user);
/* The completion counters of a peer, or null. */
tx_send_peer_compl *tx_send_peer_compl_get(wal_pdev *pdev, uint32_t sw_peer_id);

/* ---- services (wal_tx_compl_svc.cpp) ----------------------------------------------------------- */

/* ---- the owner threads' tx_status rings (wal_tx_compl_status.cpp) ------------------------------ */

/* The completion-status ring pass of the calling thread for the pdev
 * (argument): "WLAN_TX_DE" (signal 1 for MAC 0, 2 for MAC 1) reads the
 * pdev's data ring, the pdev's completion thread ("WLAN RT0" signal 5) its
 * management ring.  Finished MPDUs go back to their pools, the others to
 * the pdev's requeue lists, which the requeue pass hands back to the host.
 * 0 done, 2 requeue work left for a later pass. */
uint32_t tx_send_process_compl_status_hdlr(void *arg);

/* MPDU states of tx_send_mpdu_swdone. */
#define WAL_TX_SWDONE_MPDU_NOT_DONE 0u
#define WAL_TX_SWDONE_MPDU_DONE 1u
#define WAL_TX_SWDONE_MPDU_UNKNOWN 2u
/* The state of one MPDU: a firmware frame (bit 10 of its first
 * descriptor word) is completed here (1); any other is not done (0). */
uint32_t tx_send_mpdu_swdone(wal_pdev *pdev, tx_status *st, wal_tid_frame *mpdu);
/* Moves the whole list (head, tail link) to the pdev's requeue list
 * reason, writing the status into each MPDU's descriptor and lowering the
 * TID's counters by its length. */
void tx_send_requeue_mpdu_list(wal_pdev *pdev, tx_status *st, wal_tid_frame **head, wal_tid_frame ***tail,
                               uint32_t reason);
/* The requeue reason of a tx_comp_status (4 is invalid and stops). */
uint32_t tx_send_requeue_reason(uint32_t tx_comp_status);
/* The requeue pass of reason (0-4): hands each MPDU of the pdev's requeue
 * list back to the host (reason 0 with status 0, the others as released)
 * and its descriptor to its pool; 8 when the host's release ring had no
 * room (the rest stays on the list), else 0. */
#define TX_SEND_REQUEUE_MORE 8u
uint32_t tx_send_requeue_pass(wal_pdev *pdev, uint32_t reason);

/* Histogram of one measured step: bucket = (µs rounded down to 4) / 300,
 * above 2999 µs bucket 10. */
#define TX_SEND_COMPL_HIST_BINS 11u
#define TX_SEND_COMPL_HIST_MAX_US 2999u
#define TX_SEND_COMPL_SLOW_PASS_US 5000000u
uint32_t tx_send_compl_hist_bucket(uint64_t us);
/* Thread classes of the pass records. */
#define TX_SEND_CLASS_DE 0u
#define TX_SEND_CLASS_COMPL 1u
#define TX_SEND_CLASSES 2u
struct tx_send_compl_stats {
    uint32_t ring_entries; /* waiting when the pass started */
    uint32_t hist_tid[TX_SEND_COMPL_HIST_BINS];
    uint32_t hist_no_tid[TX_SEND_COMPL_HIST_BINS];
    uint32_t hist_other[TX_SEND_COMPL_HIST_BINS];
    uint32_t hist_swdone[TX_SEND_COMPL_HIST_BINS];
    uint32_t hist_requeue[TX_SEND_COMPL_HIST_BINS];
    uint32_t thread_id;
    uint8_t in_progress;
    uint8_t pad[3];
};
/* The record of a thread class and MAC (null out of range), and the
 * snapshot of a "WLAN_TX_DE" pass that took more than 5 000 000 µs. */
tx_send_compl_stats *tx_send_compl_stats_get(uint32_t thread_class, uint32_t mac);
tx_send_compl_stats *tx_send_compl_stats_snapshot_get(uint32_t mac);
/* Ends a pass of the class record: a "WLAN_TX_DE" pass longer than
 * 5 000 000 µs is snapshotted. */
void tx_send_compl_pass_end(uint32_t thread_class, uint32_t mac, uint64_t elapsed_us);

/* The multi-link recovery session now running; each tx_status carries the
 * one at its completion. */
uint32_t tx_send_mlo_ur_session_get(void);
void tx_send_mlo_ur_session_set(uint32_t id);

/* The deferred requeue work: the watermarks of the data engine's input
 * ring, in percent of the configured ring size. */
struct tx_send_requeue_cfg {
    uint32_t low_pct;   /* 10 */
    uint32_t high_pct;  /* 30 */
    uint32_t ring_size; /* 1024 */
};
tx_send_requeue_cfg *tx_send_requeue_cfg_get(void);
/* Bitmap of pdevs (bit = MAC index) with requeue work left. */
uint32_t tx_send_requeue_pending_get(void);

/* Clears the per-class pass statistics and their snapshots, the pending
 * bitmap, the session and the settings. */
void tx_send_compl_status_reset(void);

/* The sequence layer's part. */
uint32_t tx_seq_completion(wal_pdev *pdev, tx_send_hwq *q, uint32_t *cmd_out);
uint32_t tx_seq_completion_drain(wal_pdev *pdev, tx_send_hwq *q);
/* Reports a finished schedule command (cmd, a sched_cmd address) of the
 * queue to the scheduler: one 176-byte kind-1 entry in the pdev's
 * scheduler completion ring, committed with a signal to "WLAN_SCHED0",
 * carrying the queue type, the command and the completion record rec
 * (its schedule id taken from the command, whose completion time is
 * stamped), or, without rec, a record of flags alone, the command left
 * unread.  A full ring loses the entry (counted). */
struct tx_seq_compl_rec;
void tx_seq_trace_sched_complete(tx_send_hwq *q, uint32_t cmd, uint32_t flags, const tx_seq_compl_rec *rec);
void tx_send_seq_done(wal_pdev *pdev, void *seq, isr_status *entry);
struct seq_ctrl;
/* Completes a sequence a flush element of the interrupt side ended: its
 * last status, with the flush mark (completion status 5). */
void tx_send_seq_flushed(wal_pdev *pdev, tx_send_hwq *q, seq_ctrl *s);
void tx_send_halphy_compl(wal_pdev *pdev, isr_status *entry);
#define TX_SEND_CLEANUP_SLOTS 32u
struct tx_send_cleanup_rec {
    uint32_t n;
    tx_ppdu *ppdu[TX_SEND_CLEANUP_SLOTS];
};
void tx_send_cleanup_ppdus(wal_pdev *pdev, tx_send_hwq *q, tx_send_tidq *tidq, tx_send_cleanup_rec *scratch);
uint32_t tx_send_release_mpdu_list(tx_send_cleanup_rec *scratch, uint16_t *counter, tx_mpdu_list *list);
void tx_send_tidq_seq_cleanup(tx_send_hwq *q, tx_send_tidq *tidq);
void tx_send_seq_slot_done(tx_send_hwq *q, tx_send_tidq *tidq, uint32_t slot);
/* The failure check after a PPDU of the TID ("WLAN TAC0"): 0 nothing to do
 * (the TID's consecutive-failure count cleared), 1 retry the PPDU, 2 the
 * failure counted below the pdev's threshold, 3 the xretry condition
 * raised (count cleared).  A success clears the count.  The schedule
 * command the queue view names gives the no-requeue mark, the kick-out
 * permission and the retry limit; the retry budget of queue types 4 and
 * 16 and TIDs 19, 20 and 23 counts tries in the TID's 6-bit counter.  A
 * peer that is not multi-link raises its excessive-failure event with the
 * xretry.  The peer's failure-time recording is not kept. */
uint32_t tx_send_tid_xretry_check(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, user_status *user,
                                  uint32_t zero);
/* Raises the xretry condition of the TID: clears its count, counts the
 * xretry and, when wal_tx_mlo_xretry_check allows, marks the master link
 * (WAL_TID_FL_XRETRY and the time) or another link
 * (WAL_TID_FL_XRETRY_LINK) atomically. */
void tx_send_xretry_set(tx_send_tidq *tidq);
/* The xretry limit of a TID: 0 without TID flag bit 2, else half the
 * peer's xretry-limit byte of the TID's access category (0 above 3). */
uint32_t wal_tx_mlo_xretry_th(tx_send_tidq *tidq);
/* True when the multi-link failures per link reach the TID's xretry
 * limit; always for a peer that is not multi-link. */
uint32_t wal_tx_mlo_xretry_check(tx_send_tidq *tidq);
/* Defaults the pdev initialisation gives: act after 8 consecutive failed
 * PPDUs; per-category failure limit 32. */
#define TX_XRETRY_CONSEC_FAIL_TH 8u
#define TX_XRETRY_FAIL_LIMIT 32u
struct tx_send_xretry_cfg {
    uint32_t consec_fail_th; /* 0 turns the counting off */
    uint32_t fail_limit;     /* copied into each peer's xretry-limit bytes */
    uint32_t dbg_trig_count; /* TIDs 19, 20, 23 retry trigger-based PPDUs */
    uint32_t dbg_limit_zero; /* a TID at its own failure limit gets limit 0 */
};
tx_send_xretry_cfg *tx_send_xretry_cfg_get(void);
/* Sets a peer's xretry-limit byte of one access category (0-3). */
void tx_send_xretry_peer_limit_set(uint32_t sw_peer_id, uint32_t ac, uint32_t limit);
/* Forgets the per-TID and per-peer state and the settings. */
void tx_send_xretry_reset(void);
/* The TID's consecutive-failure count and the time of its last
 * master-link xretry (tests, dumps). */
uint32_t tx_send_tid_fail_count(const wal_tid *tid);
uint32_t tx_send_tid_xretry_ms(const wal_tid *tid);
/* The excessive-retry station kickout of a completed PPDU of the TID
 * ("WLAN TAC0"): failed 0 a success, which clears the peer's counters;
 * otherwise counts the failure, marks the TID xretry past its retry
 * threshold, walks the peer through fake sleep, and once the consecutive
 * failures reach the vdev's threshold more than 2 999 999 µs after the
 * first one, raises the kickout peer event 0x10000 (with a packet-log
 * record of type 10). */
void tx_send_xretry_sta_kickout(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, isr_status *entry);
/* The multi-link level of the kickout.  The multi-link peer's count word
 * holds its consecutive PPDU failures in the low half (16 bits) and the
 * id of the link that owns the count in the high half.  After a success
 * on a multi-link peer's TID the count is cleared; after a failure on its
 * primary link it counts one more, up to 0xFFFF (both under the
 * multi-link peer's mutex); the high half stays.  The multi-link level is
 * reached when the count per link exceeds TX_MLO_STAKO_TH (512 is the
 * threshold the log names); the cnt argument is not used. */
#define TX_MLO_STAKO_TH 511u
#define TX_MLO_FAIL_CNT_MASK 0xFFFFu
void tx_send_mlo_link_ok_update(tx_send_tidq *tidq, isr_status *entry);
void tx_send_mlo_link_fail_update(tx_send_tidq *tidq, isr_status *entry);
uint32_t tx_send_is_mlo_stako_reached(wal_ml_peer *ml, uint32_t cnt);
/* The kickout's configuration, defaults in brackets: sta_kickout_disable
 * [0], mlo_stako_enable [1], xretry_tid_thresh_enable [1], fake_sleep_period
 * [8; 0 disables the fake-sleep step], fake_sleep_spacing [50],
 * fake_sleep_entry_limit [1], fake_sleep_invoked_limit [4],
 * tlt_discard_timeout [60], time_source [0: the global TSF; 1: the µs time
 * minus time_base], pktlog_classes [0: no record; bit 0x400 the kickout's],
 * xcess_event_enable [1: wal_tx_peer_xcess_failures raises its event]. */
struct tx_send_kickout_cfg {
    uint32_t sta_kickout_disable;
    uint32_t mlo_stako_enable;
    uint32_t xretry_tid_thresh_enable;
    uint32_t fake_sleep_period;
    uint32_t fake_sleep_spacing;
    uint32_t fake_sleep_entry_limit;
    uint32_t fake_sleep_invoked_limit;
    uint32_t tlt_discard_timeout;
    uint32_t time_source;
    uint64_t time_base;
    uint32_t pktlog_classes;
    uint32_t xcess_event_enable;
};
tx_send_kickout_cfg *tx_send_kickout_cfg_get(void);
#define TX_KICKOUT_EVT 0x10000u
#define TX_FAKE_SLEEP_EVT 0x800000u
#define TX_KICKOUT_PKTLOG_CLASS 0x400u
#define TX_KICKOUT_PKTLOG_TYPE 10u
#define TX_KICKOUT_PKTLOG_BYTES 20u
#define TX_KICKOUT_ELAPSED_MIN_US 2999999u
/* The peer's excessive failures: with the event
 * switch on, the time in ms is kept for the peer, bit 22 of its peer_flgs
 * set, "WAL_DBGID_XCESS_FAILURES" logged (peer, sw_peer_id, MAC bytes 0-3
 * little-endian) and the peer event 0x08000000 raised with {mask, 1}. */
#define TX_XCESS_FAILURES_EVT 0x08000000u
#define TX_PEER_FLGS_XCESS (1u << 22)
void wal_tx_peer_xcess_failures(wal_pdev *pdev, wal_peer *peer);
/* The time (ms) of the peer's last excessive-failure event, 0 for none. */
uint32_t wal_tx_peer_xcess_time_ms(uint32_t sw_peer_id);
