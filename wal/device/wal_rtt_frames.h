/*
 * The frame side of fine timing measurement on the WAL: RTT frames sent
 * with the MAC prepared for timestamping (NULL frames for one-sided,
 * timing-measurement frames for two-sided measurement), their
 * acknowledgements and transmit completion, timing-measurement frames
 * received from the peer with their four timestamps, and one record per
 * frame in the report of the measurement's report type.
 *
 * Report types: 0 and 4 a one-frame report with the frame's channel
 * response capture, 1 a one-frame report, 2 and 3 the streamed report of
 * wal_rtt_ctxt.h.  A capture the MAC wrote into the CFR ring belongs to a
 * report only when its type wants one; at most one such report is
 * outstanding (the capture-pending flag), and it is handed over when the
 * ring's first element is its capture.
 *
 * Frames and statuses come from the air and the MAC and are not trusted:
 * the element walk reads a field only when the element's length covers
 * it, a short or foreign frame is dropped with its buffer, a completion
 * without its status copy is a failure reported to the offload layer.
 */
#pragma once

#include <cstdint>

#include "wal/wal_rtt.h"
#include "wal/wal_rtt_ctxt.h"

struct wal_pdev;
struct wal_peer;
struct kbf;

/* Transmit flags of RTT frames: NULL-type frames and timing-measurement
 * frames. */
#define WAL_RTT_TXF_NULL_MASK 0x40024u
#define WAL_RTT_TXF_TM 0x10u
#define WAL_RTT_TXF_CAPTURE (1u << 30)

/* Results of the send. */
#define WAL_RTT_SEND_BAD_TYPE 3u
#define WAL_RTT_SEND_NO_CFR_RING 4u

/* Completion statuses handed to the offload layer. */
#define WAL_RTT_ST_OK 0u
#define WAL_RTT_ST_BAD_LOC 1u
#define WAL_RTT_ST_DROPPED 2u

/* Timestamps wrap at 2^24 x 10^6 ps. */
#define WAL_RTT_TS_WRAP_PS 16777216000000ull

/* Status bits of a received timing-measurement frame. */
#define WAL_RTT_RXS_NONE 0x01u
#define WAL_RTT_RXS_FOLLOW_MISMATCH 0x02u
#define WAL_RTT_RXS_RATE 0x04u
#define WAL_RTT_RXS_LAST 0x08u /* dialog token 0 */
#define WAL_RTT_RXS_NO_T2T3 0x10u
#define WAL_RTT_RXS_PARAMS 0x20u
#define WAL_RTT_RXS_STREAMED 0x40u
#define WAL_RTT_RXS_MAKER 0x80u

#define WAL_RTT_TM_MIN_FRAME 48u
#define WAL_RTT_LCI_MAX_LEN 34u
#define WAL_RTT_EID_MEAS_REPORT 39u
#define WAL_RTT_EID_FTM_PARAMS 206u
#define WAL_RTT_EID_EXT 255u
#define WAL_RTT_EID_VENDOR 221u
#define WAL_RTT_MEAS_TYPE_LCI 8u
#define WAL_RTT_MEAS_TYPE_CIVIC 11u

/* The acknowledgement record of NULL or timing-measurement frames
 * (the offload layer's): the callback gets (argument, status, report
 * length, t1, t4). */
typedef void (*wal_rtt_ack_cb)(void *arg, uint32_t status, uint32_t len, uint64_t t1, uint64_t t4);
struct wal_rtt_ack_rec {
    wal_rtt_ack_cb cb;
    void *arg;
    uint8_t *report_buf;
    uint8_t report_type;
    uint8_t subtype;
    kbf *last_queued;
    wal_pdev *pdev; /* set by the send */
    /* 1: the frame is an initiator's FTM request, whose completion makes
     * no report of its own (the session's report holds the FTMs'). */
    uint8_t ftm_request;
};

/* The MAC's transmit status of an RTT frame as the transmit path copies it
 * (144 bytes, rtt_tx_pool). */
struct wal_rtt_tx_status {
    uint32_t tod_clk; /* departure of the frame, PHY clock */
    uint32_t toa_clk; /* arrival of its acknowledgement */
    uint32_t fac;     /* bit 0 valid, bits 16-31 the correction (ps, signed) */
    uint8_t retries;  /* the sum of the two retry counts */
    uint8_t preamble;
    uint8_t tx_bw, rx_bw; /* bandwidth indices 0 to 4 */
    uint32_t cfr_len;     /* 0: the frame produced no capture */
    uint32_t rsvd;
    uint64_t cfr_addr;
    uint8_t loc_info[112]; /* word 0 bit 0: valid */
};
static_assert(sizeof(wal_rtt_tx_status) == WAL_RTT_TX_BUF_BYTES, "the status copy fills a pool buffer");

/* What the receive path hands over with a received timing-measurement
 * frame. */
struct wal_rtt_rx_desc {
    wal_pdev *pdev;
    uint32_t valid;   /* the receive status marks the frame valid */
    uint32_t toa_clk; /* arrival of the frame, PHY clock */
    uint32_t fac;     /* as in wal_rtt_tx_status */
    uint32_t rate_valid;
    uint32_t rx_word;
    uint8_t tx_bw, rx_bw;
    uint8_t rx_chain;
    int8_t rssi[4];
};

/* The receive indication of the acknowledgement the MAC sent for a
 * timing-measurement frame (16 bytes, rtt_rx_pool): its sequence and the
 * departure of the acknowledgement. */
struct wal_rtt_rx_ind_buf {
    uint16_t seq;
    uint16_t flags;
    uint32_t tod_clk;
    uint32_t pad[2];
};
static_assert(sizeof(wal_rtt_rx_ind_buf) == WAL_RTT_RX_IND_BYTES, "an indication buffer");

/* The start of a 128-byte receive-offload buffer of a frame: its sequence. */
#define WAL_RTT_OFLD_SEQ_OFS 124u

/* ---- sending -------------------------------------------------------------------------------- */

struct wal_rtt_report_req {
    uint32_t rtt; /* the frame is an RTT frame */
    uint32_t report_type;
    uint32_t opt1, opt2; /* the first and second ranging options */
};
uint32_t _wal_rtt_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *frame, uint64_t rate,
                                             uint32_t flags, const wal_rtt_report_req *req, wal_rtt_ack_rec *ack);
/* A copy of the status in a pool buffer for a frame of buffer type 2,
 * else null (also when the pool is empty). */
wal_rtt_tx_status *ar_wal_rtt_tx_status_capture(wal_pdev *pdev, const wal_rtt_tx_status *st, uint32_t buf_type);
void wal_rtt_tx_status_free(wal_rtt_tx_status *copy);

/* ---- acknowledgements and completion -------------------------------------------------------- */

/* wal_local_cmpl_fn: the argument is the ack record; tx_status the
 * status copy or null. */
void _wal_rtt_null_ack_hdl(void *rec, wal_peer *peer, kbf *frame, uint32_t status, const void *tx_status);
void _wal_rtt_tm_ack_hdl(void *rec, wal_peer *peer, kbf *frame, uint32_t status, const void *tx_status);
void _wal_rtt_tx_ppdu_done(wal_pdev *pdev, kbf *frame, const wal_rtt_tx_status *st, uint32_t two_sided,
                           wal_rtt_ack_rec *rec);
/* 1 when a capture exists for the frame (address and length given). */
uint32_t ar_wal_rtt_get_cfir_dump_info(const wal_rtt_tx_status *st, uint64_t *addr, uint32_t *len);
void wal_rtt_report_send_check(wal_pdev *pdev);
/* The one-frame report (per-frame report types 0, 1 and 4) of the frame
 * record the last 802.11az LMR added to the report area: its length from
 * the area's start (0 when no record is there); the area's next record
 * starts anew. */
uint32_t wal_rtt_11az_frame_report(wal_pdev *pdev, uint32_t report_type);

/* ---- receiving ------------------------------------------------------------------------------ */

/* A received timing-measurement action frame (802.11 header, the 20-byte
 * body, elements, the FCS) of len bytes, the FCS counted. */
void _wal_rtt_tm_rx_hdl(const wal_rtt_rx_desc *desc, const uint8_t *frame, uint32_t len, void *ofld_buf);
/* The FCS a received frame's length counts. */
#define WAL_RTT_FCS_LEN 4u
/* True for a Fine Timing Measurement frame (public action 33) of len
 * bytes (no FCS counted) long enough for its fixed fields. */
bool wal_rtt_is_ftm_frame(const uint8_t *frame, uint32_t len);
/* A timing-measurement frame the MAC received and acknowledged itself:
 * desc->toa_clk its arrival, ack_tod_clk the departure of its
 * acknowledgement (0: none), which is the frame's t3 once the frame was
 * taken (len: the FCS counted, as _wal_rtt_tm_rx_hdl). */
void wal_rtt_air_tm_rx(const wal_rtt_rx_desc *desc, const uint8_t *frame, uint32_t len, uint32_t ack_tod_clk);
/* Picoseconds of a PHY-clock time stamp: kind 0 a departure of this
 * MAC's frame, 1 an arrival, 3 the departure of an answer it sent. */
uint64_t wal_rtt_clk_ps(wal_pdev *pdev, uint32_t clk, uint32_t kind);
/* An arrival after a departure in picoseconds, across the time stamps'
 * wrap. */
uint64_t wal_rtt_after_ps(uint64_t departure_ps, uint64_t arrival_ps);
void wal_rtt_tm_rx_process(wal_pdev *pdev);
void wal_rtt_tm_rx_ofld_ts(wal_pdev *pdev);
/* The maker's organisation identifier of the vendor element. */
void wal_rtt_maker_oui_set(const uint8_t oui[3]);

/* ---- records -------------------------------------------------------------------------------- */

/* mode 3: initiator with the four timestamps, others one-sided. */
void _wal_report_type2_collect_report_info(rtt_pdev_ctxt *r, const wal_rtt_rx_desc *rx, const wal_rtt_tx_status *tx,
                                           uint32_t mode);
/* The responder report kind, with *type the responder report type when
 * the kind is not 0. */
uint32_t wal_rtt_get_resp_report_type(const rtt_ctxt *ctxt, uint32_t *type);
/* The two-sided RTT of the four timestamps, t4 carried over the wrap. */
int64_t wal_rtt_two_sided_ps(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4);
/* The location elements of the current peer (elements with their
 * headers, or null). */
void wal_rtt_collect_ie_data(wal_pdev *pdev, const uint8_t *lci, const uint8_t *civic);

/* ---- Measurement Report elements -------------------------------------------------------------- */

struct wal_rtt_lci_rec {
    uint64_t latitude;                 /* 34 bits, 2s complement fixed point */
    uint64_t longitude;                /* 34 bits */
    uint32_t altitude;                 /* 30 bits */
    uint8_t lat_unc, lon_unc, alt_unc; /* 6 bits each */
    uint8_t alt_type;                  /* 4 bits */
    uint8_t flags;                     /* bit 1: retention expires given */
    uint8_t pad;
    uint16_t retention_expires;
    uint16_t floor;           /* 14 bits */
    uint8_t expected_to_move; /* 2 bits */
    uint8_t height_unc;
    uint32_t height_above_floor; /* 24 bits */
};
struct wal_rtt_civic_rec {
    uint8_t len;
    uint8_t data[255];
};
/* Element length plus 2 bytes written to out (room for 36 and 263 bytes). */
uint32_t wal_rtt_build_lci_report(const wal_rtt_lci_rec *lci, uint8_t *out, uint8_t *scratch);
uint32_t wal_rtt_build_civic_report(const wal_rtt_civic_rec *civic, uint8_t *out);
