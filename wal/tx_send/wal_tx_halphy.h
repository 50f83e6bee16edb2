/*
 * DPD (PAPRD) training packets of the PHY/RF layer through the transmit
 * path: the request (message 71 on "WLAN TAC0"), its refusals and holds,
 * the packet's MPDU and rate plan, the DPD start event (message 121) and
 * the completion (message 72), both to the requester's thread.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx_compl.h"

struct wal_pdev;

#define WAL_HALPHY_REQ_BYTES 44u
#define WAL_HALPHY_MSG_BYTES 76u
#define WAL_HALPHY_REQ_MSG_ID 71u   /* "WLAN TAC0" */
#define WAL_HALPHY_COMPL_MSG_ID 72u /* the requester's thread */
#define WAL_HALPHY_START_MSG_ID 121u
#define WAL_HALPHY_REPLY_THREAD 1u /* "WLAN RT0" */
#define WAL_HALPHY_MPDU_BYTES 1500u
#define WAL_HALPHY_MAX_MPDUS 7u
#define WAL_HALPHY_LINK_WORDS 4u   /* an MPDU-link entry: 16 bytes */
#define WAL_HALPHY_DETAIL_WORDS 5u /* an MPDU-details entry */

/* Message 72/121 layout: the request, then these words. */
#define WAL_HALPHY_MSG_STATUS_OFF 44u
#define WAL_HALPHY_MSG_TIME_OFF 56u
#define WAL_HALPHY_ST_REFUSED 1u
#define WAL_HALPHY_ST_DPD_START 8u

/* Completion results (message 72's status word). */
#define WAL_HALPHY_RES_OK 0u      /* sent */
#define WAL_HALPHY_RES_FLUSHED 1u /* a flush, or an abort while pending */
#define WAL_HALPHY_RES_OTHER 2u   /* not sent: the PHY sends the frame again */
#define WAL_HALPHY_RES_TBTT_FLUSH 9u

/* The pdev's transmit-context flags that hold a request back (bits 1, 4, 7). */
#define WAL_HALPHY_HOLD_FLAGS 0x92u

/* The request's fields (byte offsets). */
#define WAL_HALPHY_REQ_PDEV 0u
#define WAL_HALPHY_REQ_CHAIN 1u
#define WAL_HALPHY_REQ_CHAIN_SHIFT 2u
#define WAL_HALPHY_REQ_CHAIN2 3u
#define WAL_HALPHY_REQ_LEN 4u
#define WAL_HALPHY_REQ_DUR 8u
#define WAL_HALPHY_REQ_MODE 12u
#define WAL_HALPHY_REQ_FLAGS 36u
#define WAL_HALPHY_REQ_RATE 38u
#define WAL_HALPHY_REQ_BW 39u
#define WAL_HALPHY_REQ_PREAMBLE 40u

/* The pdev's PAPRD transmit statistics (68 bytes): the nine counters the
 * PHY/RF layer's calibration snapshots at its start and end and logs as
 * differences, then the DPD start time; the rest is not used. */
#define WAL_PAPRD_TX_STATS_BYTES 68u
#define WAL_PAPRD_TX_STATS_COUNTERS 9u
struct wal_paprd_tx_stats {
    uint32_t hw_queued; /* DPD packets handed to the DPD queue */
    uint32_t hw_reaped;
    uint32_t tx_done;
    uint32_t tx_abort;
    uint32_t tx_abort_compl_err_status;
    uint32_t tx_abort_pdev_suspend;
    uint32_t tx_async_enqueue;
    uint32_t tx_async_dequeue;
    uint32_t tx_fail;
    uint32_t start_ms;  /* the time (ms) of the first send */
    uint32_t start_set; /* 1 once start_ms holds a time */
    uint32_t rsvd[6];
};
static_assert(sizeof(wal_paprd_tx_stats) == WAL_PAPRD_TX_STATS_BYTES, "68 bytes");

/* The packet's plan, as the send lays it out. */
struct halphy_pkt_plan {
    uint32_t n_mpdus;
    uint32_t mpdu_bytes;
    uint32_t link[WAL_HALPHY_MAX_MPDUS][WAL_HALPHY_LINK_WORDS];
    uint32_t details[WAL_HALPHY_MAX_MPDUS][WAL_HALPHY_DETAIL_WORDS];
    uint32_t total_bytes;
    uint32_t rate_code; /* bits 0-4 rate, 8-10 preamble */
    uint32_t bw_index;
    uint32_t chain_mask;
    uint32_t chain_word;
    uint32_t option[5];
    uint16_t frame_control;
    uint16_t seq_num;
    uint16_t qos_ctrl;
};

struct halphy_send_ctx {
    uint8_t *buffer; /* the packet buffer every MPDU points to */
    uint64_t buffer_bus;
    wal_pdev *pdev;
    uint8_t request[WAL_HALPHY_REQ_BYTES];
    uint32_t send_pending;
    uint32_t start_armed;
    uint8_t req_mark;
    uint32_t req_time;
    uint32_t sends;
    uint32_t refusals_held;
    uint32_t refusals_status;
    uint32_t refusals_disabled;
    uint32_t refusals_soc_hold;
    uint32_t refusals_length;
    uint32_t holds;
    uint32_t deferred_sends;
    uint8_t held_request[WAL_HALPHY_REQ_BYTES];
    uint8_t pn[6]; /* most significant byte first */
    uint32_t pn_enable;
    uint32_t send_enable; /* the pdev's HALPHY send enable word */
    uint32_t status_word; /* bit 0: the pdev refuses HALPHY packets */
    /* completion */
    uint32_t dpd_pending;
    uint32_t hwq_pending;  /* the HALPHY queue's PPDUs outstanding */
    uint32_t dpd_abort[2]; /* set to 1 when a MAC abort finds the packet pending */
    uint32_t in_hw;        /* 1 while the MAC holds the current packet: its status will come */
    uint32_t completions;
    uint32_t flush_calls;
    uint32_t flushed;
    uint32_t aborted;
    uint32_t status_no_ppdu;
    uint32_t status_ppdu;
    uint64_t last_compl_ms;
    /* the post: the packet's descriptor block (DMA, taken at the first
     * post), the DPD queue it went to and its schedule id */
    uint8_t *desc;
    uint32_t posted;
    uint32_t post_hwq;
    uint32_t post_sched_id;
    uint32_t resumes;      /* HALPHY queue resumes (status flag bit 5) */
    uint32_t post_refused; /* packets not posted: memory the MAC cannot reach */
    uint8_t compl_block[WAL_HALPHY_REQ_BYTES];
    isr_status last_status; /* the last transmit status of the HALPHY queue (a debug copy) */
    halphy_pkt_plan plan;
    wal_paprd_tx_stats paprd_stats;
};

/* The PAPRD transmit statistics of the pdev whose MAC id is phy_id, or
 * null when there is no such pdev (the PHY/RF layer's getter, registered
 * by the attach). */
const uint32_t *wal_paprd_get_tx_stats(uint32_t phy_id);

/* The soc-wide hold word: non-zero refuses every request. */
extern uint32_t g_wal_halphy_soc_hold;

/* The pdev's context (null for no pdev). */
halphy_send_ctx *wal_tx_halphy_ctx_get(const wal_pdev *pdev);
/* Starts the context over: send enable 1, the buffer given (may be null:
 * no MPDU then points anywhere). */
void wal_tx_halphy_attach(wal_pdev *pdev, uint8_t *buffer, uint64_t buffer_bus);

/* The requester's path (the PAPRD requester of the PHY/RF layer): while
 * the pdev's transmit context holds completions the request is kept as
 * the held request (1); otherwise it goes to "WLAN TAC0" as message 71
 * (0; 2 when the message could not be had). */
uint32_t wal_tx_halphy_request(wal_pdev *pdev, const uint8_t *req);
/* The PHY/RF layer's training-frame taker (registered by the attach): 0
 * when the request goes out or waits as the held request; else the PAPRD
 * refusal: no pdev or no message, a request already waiting, a frame
 * longer than a training frame or than 7 MPDUs, or a pdev refusing
 * HALPHY packets. */
#define WAL_HALPHY_TRAINING_MAX_BYTES 9000u
uint32_t wal_tx_halphy_training_take(const uint8_t *req);
/* Message 71 (a data message; payload the 44-byte request). */
void wal_tx_halphy_send_req_hdlr(void *arg, void *payload, uint16_t length);
/* Builds the packet of the current request, counts it sent and posts it
 * to the pdev's DPD hardware queue (schedule id sub-ring 3, FES type 63),
 * when the pdev has that queue and a MAC. */
#define WAL_HALPHY_SUB_RING 3u
#define WAL_HALPHY_FES_TYPE 63u
#define WAL_HALPHY_DESC_TYPE 1u
void wal_tx_halphy_send_pkt(halphy_send_ctx *ctx);
/* The transmit completion message: sends the held request, if any. */
void wal_tx_halphy_send_deferred(wal_pdev *pdev);
/* The PHY's DPD start TLV for the packet: message 121 once per send. */
void wal_tx_halphy_dpd_start_evt(wal_pdev *pdev, uint32_t event_time);
/* Message 121 of the current request with the event time. */
void wal_tx_halphy_dpd_start_notify(wal_pdev *pdev, uint32_t event_time);
/* The completion of the HALPHY queue: e null is a flush without status,
 * which completes (as flushed) only a pending packet no status will come
 * for: one the MAC never got, or one a MAC abort took back.  A packet the
 * MAC holds is completed by its own status (sent, flushed at a TBTT or
 * aborted), whatever else completes meanwhile. */
void tx_halphy_dpd_compl(wal_pdev *pdev, isr_status *e);
