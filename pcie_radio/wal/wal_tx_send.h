/*
 * The transmit completion of the PCIe-radio image (source wal_tx_send):
 * the status ring between the transmit-completion interrupt and the
 * completion DSR, its records (isr_status), and the DSR that drains it on
 * "WLAN TAC0" (signal 1).
 *
 * The interrupt reserves records (tx_send_get_isr_status_head), fills
 * them and commits them in one step
 * (tx_send_update_isr_status_head_and_trigger_tac), which raises the
 * DSR's signal.  The DSR takes the committed records one by one, does
 * what each record's type asks (below) and releases the entry:
 *  - 1, end of a resume: counted for the PPDUs owed (accounted at the
 *    run's end, or by message 29 to the owner thread); a FES-status hold of
 *    the WHAL is lifted and the MAC's two transmit-status controls
 *    restored;
 *  - 2, per-user status: counted (no user completion in this image);
 *  - 3, PPDU status: counted (unless flushed), a record without a
 *    sequence traced, its FES-status words released;
 *  - 4, reaped FES range: the FES ring's tail set to the record's release
 *    index and debug marker 8 written with it;
 *  - 5 and 8: the FES-status words released;
 *  - 6, abandoned stream: a device reset requested (unless disabled);
 *  - 7, command ring resumed: the pause of its queue ends, logged, with a
 *    device reset when the record asks for one;
 *  - others: counted.
 * A record of an abandoned FES (flag 0x800000) is only released.  A run
 * stops at an empty ring (0), or after more records than the budget
 * (-1, the signal's wrapper runs it again); at its end a thread waiting
 * for it (TX_SEND_ST_DSR_WAIT) gets dsr_done posted once.
 *
 * Locking rule: one writer (the interrupt's thread) and one reader (the
 * DSR's thread) meet only in the ring; the state flags, the records in
 * flight and the PPDUs owed change atomically.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "pcie_radio/platform/util/ring_if.h"

/* Record types. */
#define TX_ISR_RESUME_END 1u
#define TX_ISR_USER 2u
#define TX_ISR_PPDU 3u
#define TX_ISR_REAP 4u
#define TX_ISR_FES_NOTICE 5u
#define TX_ISR_ABANDON 6u
#define TX_ISR_UNPAUSE 7u
#define TX_ISR_HWSCH_UPDATE 8u

/* Record flags. */
#define TX_ISR_F_PEER_REPORT 0x2u
#define TX_ISR_F_MARKER 0x4000u
#define TX_ISR_F_HANDED 0x4001u
#define TX_ISR_F_FLUSHED 0x20000u
#define TX_ISR_F_NO_RELEASE 0x40000u
#define TX_ISR_F_CLOSE 0x80000u
#define TX_ISR_F_REAP 0x400000u
#define TX_ISR_F_ABANDONED 0x800000u
#define TX_ISR_F_RESET (1u << 20) /* type 7: a device reset is asked for */

/* The body: 78 words; word 41 is the user word, whose upper half is the
 * FES-status release index (0xFFFF: nothing to release). */
#define TX_ISR_BODY_WORDS 78u
#define TX_ISR_USER_WORD 41u
#define TX_ISR_NO_RELEASE 0xFFFFu
#define TX_ISR_STATUS_BYTES 360u

struct isr_status {
    uint32_t ppdu_id; /* bits 0-23 */
    uint8_t type;
    uint8_t cmd_type;
    uint16_t ring_idx;
    uint32_t flags;
    void *seq;
    uint8_t hwq;
    uint8_t pad[3];
    uint32_t *body;      /* every type but 2 */
    uint32_t *user_body; /* type 2 */
    uint32_t spare[5];
    uint32_t words[TX_ISR_BODY_WORDS];
};
static_assert(sizeof(isr_status) == TX_ISR_STATUS_BYTES, "a record of 360 bytes");
static_assert(offsetof(isr_status, words) == 48, "the body after a 48-byte head");

/* State flags. */
#define TX_SEND_ST_SUSPENDED 0x2u
#define TX_SEND_ST_LAST_WAIT 0x20u /* with TX_SEND_ST_LAST_WAIT2: a thread waits for the last owed PPDU */
#define TX_SEND_ST_ABORT 0x10u
#define TX_SEND_ST_DSR_WAIT 0x400u
#define TX_SEND_ST_OWED_BY_MSG 0x1000u /* owed PPDUs go to the owner thread by message 29 */
#define TX_SEND_ST_LAST_WAIT2 0x2000u
#define TX_SEND_ST_RING_WAIT 0x8000u
#define TX_SEND_ST_IN_PAUSE 0x10000u
#define TX_SEND_ST_HALT_MASK (TX_SEND_ST_SUSPENDED | TX_SEND_ST_DSR_WAIT | TX_SEND_ST_IN_PAUSE)

/* Results of a DSR run. */
#define TX_SEND_DSR_EMPTY 0
#define TX_SEND_DSR_MORE (-1)

/* Message 29 to the pdev's owner thread: the code in bits 60-63 (6: run
 * the DSR for a thread waiting on it, 7: account the owed PPDUs of bits
 * 0-59). */
#define TX_SEND_MSG_COMPL 29u
#define TX_SEND_CODE_DSR 6ull
#define TX_SEND_CODE_OWED 7ull
#define TX_SEND_CODE_SHIFT 60
#define TX_SEND_OWNER_THREAD_ID 6u

/* The status ring's entries: the records of two full command rings (31
 * FES each) waiting for the DSR. */
#define TX_SEND_STATUS_RING_ENTRIES 64u
/* The device reset the abandoned stream asks for. */
#define TX_SEND_RESET_ABANDONED 52u
/* The device reset a command ring's pause asks for when it ends. */
#define TX_SEND_RESET_PAUSED 54u

struct tx_send_stats {
    uint32_t runs;
    uint32_t halted_runs; /* runs that found the processing suspended */
    uint32_t records;     /* records taken */
    uint32_t ppdus;       /* PPDU records counted */
    uint32_t users;
    uint32_t reaped; /* reaped FES ranges */
    uint32_t resume_ends;
    uint32_t unpaused;
    uint32_t abandoned;
    uint32_t untyped;
    uint32_t no_seq; /* PPDU records without a sequence */
    uint32_t budget_stops;
    uint32_t ring_resumes; /* status-ring room given back to waiting queues */
};

/* The transmit context of pdev 0. */
struct tx_send_pdev_ctx {
    uint32_t state;            /* atomic */
    ring_if_hdr *status_ring;  /* null until the attach lays it */
    uint16_t reserved;         /* records reserved since the last commit */
    uint32_t in_flight;        /* atomic */
    uint32_t owed;             /* atomic: PPDUs still to be accounted */
    uint32_t owed_latch;       /* atomic */
    uint32_t reset_disable;    /* non-zero: no reset for an abandoned stream */
    const isr_status *current; /* the record the DSR works on */
    uint32_t report_switch;    /* non-zero: all owed PPDUs accounted asks the owner for a DSR run */
    kora_sem_t dsr_done;       /* posted at a run's end while TX_SEND_ST_DSR_WAIT is set */
    kora_sem_t last_owed;      /* posted when the last owed PPDU is accounted for its waiter */
    kora_sem_t owed_updated;   /* posted at every accounting */
    tx_send_stats stats;
};
extern tx_send_pdev_ctx tx_send_ctx;

/* The transmit configuration word: the low byte the status-ring resume
 * percentage (40), bits 8-13 the DSR's budget (25; 0: none). */
extern uint32_t tx_send_cfg_word;
/* The module's debug switch: the DSR logs each record while it is on. */
extern uint32_t tx_send_dbg;

/* Lays the status ring (once per WLAN start) in arena 3, its reader
 * WLAN TAC0's signal 1: 0, or -1 with no ring when the arena is short. */
int tx_send_attach(void);
/* Forgets the ring and clears the context. */
void tx_send_forget(void);

/* Reserves the next record and clears it; a full ring stops the image. */
isr_status *tx_send_get_isr_status_head(ring_if_hdr *ring, uint32_t type);
/* A type 4 record for hardware queue hwq covering the FES TLVs before
 * release_index (the ring's read index after them). */
isr_status *tx_send_isr_add_reap_status(tx_send_pdev_ctx *c, uint32_t hwq, uint32_t release_index, bool closing,
                                        bool reap);
/* Logs the records reserved, commits them (raising the DSR's signal) and
 * clears the count. */
void tx_send_update_isr_status_head_and_trigger_tac(tx_send_pdev_ctx *c);

/* The DSR (argument: the WAL transmit context): 0 when the ring is
 * empty or processing is suspended, -1 when it stopped on its budget. */
int32_t tx_send_completion_dsr_hdlr(void *ctx);
/* Releases one record after it was processed. */
void tx_send_reclaim_isr_status(tx_send_pdev_ctx *c, ring_if_hdr *ring, const isr_status *e);
/* Releases the FES-status words of a record. */
void tx_send_update_hwsch_status(tx_send_pdev_ctx *c, const isr_status *e);
/* The end of a command ring's pause for queue (message 108's finished
 * form): logged, and a device reset requested when reset is set. */
void tx_send_pause_rings_finished(tx_send_pdev_ctx *c, uint32_t queue, bool reset);
/* Accounts count owed PPDUs: all accounted clears the abort state (and,
 * with the report switch, sends the owner message 29 code 6); a waiter for
 * the last PPDU is told then; every accounting posts owed_updated. */
void tx_send_outstanding_ppdu_done(tx_send_pdev_ctx *c, uint32_t count, uint32_t reason);
/* The soc's owed-PPDU override: while non-zero the last-PPDU waiter is
 * told only when nothing is owed. */
extern uint32_t tx_send_owed_override;
/* Message 29's work on the owner thread, by the code of its 64-bit word. */
void tx_send_tac_compl_msg(uint64_t word);
