/*
 * Hardware queue flush: stopping chosen queues of the MAC's hardware
 * scheduler.  A flush of a set of queues runs on request (the scheduler
 * asks it for transmit queue 12 when a TID leaves, message 108 for the
 * queues of a TID); the transmit interrupt handler runs the per-queue
 * flush for request bit 3 and finds the PPDU that was in flight.
 *
 * The flush registers (offsets from the MAC base): 0 to 0x15450, 0x2706 to
 * 0x17A64, 0x70000000 with the queue's bit to 0x1544C; flush done is the
 * queue's bit of 0x15440; 0x1A000 + 8q and 0x1A0A8 + 8q hold the queue's
 * current and last descriptor index (low byte).
 *
 * Threads: the request runs at once on "WLAN TAC0" and is posted there
 * (message 107, the ring pause) from any other thread; the per-queue
 * flush runs on the transmit interrupt's thread.  The flush holds the
 * transmit context's mutex and the queue's mutex around its register
 * writes; the masks change by atomic OR and AND.  Only MAC 0 has the
 * flush status interface: a flush on another MAC stops the domain.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

struct wal_pdev;

#define TX_SEND_HWQS 21u
#define TX_HWQ_FLUSH_R_ACK 0x15450u
#define TX_HWQ_FLUSH_R_PREP 0x17A64u
#define TX_HWQ_FLUSH_PREP_VALUE 0x2706u
#define TX_HWQ_FLUSH_R_CMD 0x1544Cu
#define TX_HWQ_FLUSH_CMD 0x70000000u
#define TX_HWQ_FLUSH_R_DONE MAC_HWQ_PENDING0_OFF
#define TX_HWQ_FLUSH_R_CUR_IDX(q) (MAC_HWSCH_HEAD0_OFF + MAC_HWSCH_RING_STEP * (q))
#define TX_HWQ_FLUSH_R_LAST_IDX(q) (MAC_HWSCH_TAIL0_OFF + MAC_HWSCH_RING_STEP * (q))
#define TX_HWQ_FLUSH_POLLS 3u
#define TX_HWQ_FLUSH_POLL_US 10
#define TX_HWQ_FLUSH_ISR_POLLS 17u

struct tx_ppdu;

/* The pdev's flush state (MAC index 0 or 1). */
struct tx_send_hwq_flush_state {
    volatile uint32_t in_progress;          /* queues a flush was asked of */
    volatile uint32_t flushing;             /* a flush of the queue runs (until its flushed queue is handed on) */
    volatile uint32_t flushed;              /* queues the interrupt path flushed */
    volatile uint32_t running;              /* bit 11: a flush runs */
    uint32_t not_done;                      /* flushes whose done bit never came */
    uint32_t handed;                        /* queues handed on */
    uint32_t reg_writes;                    /* flush commands written */
    const tx_ppdu *in_flight[TX_SEND_HWQS]; /* the PPDU the last per-queue flush found, or none */
    uint8_t last_idx[TX_SEND_HWQS];
};
tx_send_hwq_flush_state *tx_send_hwq_flush_state_get(const wal_pdev *pdev);

/* What a flush of a mask reports beside its result. */
struct tx_send_hwq_flush_rec {
    uint32_t handed;   /* queues flushed and handed on */
    uint32_t not_done; /* of those, queues whose done bit did not come */
};

/* Flushes the queues of mask that are not flushing: the mask of queues
 * whose flush was already running (not requested again).  Nothing is
 * done while the transmit context is stopped.  rec may be null. */
uint32_t tx_send_hwq_flush_mask(wal_pdev *pdev, uint32_t mask, tx_send_hwq_flush_rec *rec);
/* Starts a flush of the queues of mask not yet flushing: at once on
 * "WLAN TAC0", else by message 107; the queues requested. */
uint32_t tx_send_hwq_flush_request(wal_pdev *pdev, uint32_t mask);
/* The per-queue flush of the transmit interrupt (request bit 3): the
 * flush registers, up to 17 polls of the done bit 1 us apart, the
 * queue's indices, and the PPDU in flight (the oldest PPDU of the queue
 * still in the hardware), which is remembered and traced.  The flushed
 * queue is left for its flush status, which ends it. */
void tx_send_hwq_flush_isr(wal_pdev *pdev, uint32_t q);
/* Ends a queue's flush: its flushing bit clears (the flushed-queue
 * processing calls it). */
void tx_send_hwq_flush_end(wal_pdev *pdev, uint32_t q);

/* Whether the pdev's transmit context takes flushes (it exists and is
 * not stopped). */
bool tx_send_hwq_flush_allowed(wal_pdev *pdev);

/* Message 108 ("WLAN TAC0"): p1 the queue mask (bit 30: p3 names the
 * TID), p2 the pdev, p3 the TID or 0.  The queues of the mask are
 * flushed when the TID (if named) has PPDUs in the hardware; a named TID
 * under a link-ownership clear then has its MPDUs removed by the TQM. */
#define TX_SEND_TID_FLUSH_MSG_ID 108u
#define TX_SEND_TID_FLUSH_F_TID (1u << 30)
void tx_send_tid_flush_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
