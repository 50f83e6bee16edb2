/*
 * Local frames: the send request (thread message 30), the enqueue's MSDU
 * descriptor, the completion (thread message 31) and the completion of a
 * frame the TQM released.  The sends themselves are declared in wal_tx.h.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx_send.h"

#define WAL_LOCAL_SEND_MSG_ID 30u
#define WAL_LOCAL_CMPL_MSG_ID 31u

/* Statuses beside those of wal_tx.h. */
#define WAL_LOCAL_ST_TQM_RELEASED 6u
#define WAL_LOCAL_ST_MISMATCH 9u

/* Queue-cache peer flag: the peer is migrating to another link. */
#define QPEER_F_MIGRATING (1u << 26)

/* The MSDU descriptor handed to the TID enqueue (68 bytes). */
struct wal_local_msdu_desc {
    uint16_t fc; /* 0x00 */
    uint16_t pad02;
    uint32_t len;        /* 0x04 */
    uint32_t w08;        /* 0x08 0x600; 0x4608 via TQM */
    uint32_t w0c;        /* 0x0C MAC, TID, management, buffer id, via TQM, special */
    uint32_t desc_index; /* 0x10 */
    uint32_t pad14[3];
    uint32_t paddr_lo; /* 0x20 */
    uint32_t w24;      /* 0x24 */
    uint32_t pad28[7];
};
static_assert(sizeof(wal_local_msdu_desc) == 68, "the enqueue's MSDU descriptor is 68 bytes");
#define WAL_LOCAL_ENQ_F_ALWAYS 0x400u
#define WAL_LOCAL_ENQ_F_PROBE_RESP 0x200u

/* The latest enqueue of a local frame (tests, dumps). */
struct wal_local_enq_rec {
    uint32_t count;
    wal_local_msdu_desc msdu;
    uint32_t flags;
    uint32_t tid;
};
const wal_local_enq_rec *wal_local_enq_rec_get(void);

/* The send request of message 30 (12 words). */
struct wal_local_send_req {
    wal_pdev *pdev;
    uint32_t sw_peer_id; /* 0xFFFF: no peer */
    uint32_t tid;
    kbf *buf;
    uint32_t req_flags;
    uint32_t flags2;
    void *cb_arg;
    wal_local_cmpl_fn cb;
    uint32_t rate_lo;
    uint32_t rate_hi;
    uint32_t seq_is_data; /* sequence number << 1 | is-data */
    uint32_t spare;
};
static_assert(sizeof(void *) != 4 || sizeof(wal_local_send_req) == 48, "message 30 carries 12 words");

/* The completion of message 31. */
struct wal_local_cmpl_msg {
    wal_pdev *pdev;
    uint32_t sw_peer_id;
    kbf *buf;
    uint32_t keep;
    void *cb_arg;
    wal_local_cmpl_fn cb;
    uint32_t status;
    lframe_desc *desc;
};

/* Handlers of messages 30 and 31 (the thread table binds them). */
void local_frame_send_msg_handler(void *arg, void *payload, uint16_t length);
void local_frame_completion_msg_handler(void *arg, void *payload, uint16_t length);

/* Completes the frame of a descriptor with a transmit status: on the
 * requester's thread (in place, or as message 31). */
void local_frame_handle_completion(wal_pdev *pdev, lframe_desc *desc, uint32_t status);

/* Completes a frame the TQM released: the record's second word holds the
 * buffer cookie in bits 12-31 (descriptor index bits 0-12, chip bits
 * 13-15, buffer id bits 16-19), its third word the release reason in bits
 * 13-16 (0: status 0, else 6).  A cookie naming no descriptor of this
 * chip, or a descriptor not sent via the TQM, leaves an error trace and
 * is dropped; one naming another chip is counted and not completed here.
 * Returns 0 when completed, 3 otherwise. */
uint32_t local_frame_handle_completion_tqm(wal_pdev *pdev, const uint32_t *rel);
/* Cookies of other chips seen by the TQM completion (tests, dumps). */
uint32_t local_frame_tqm_foreign_count(void);

/* The completion type the host is given for a host frame's transmit
 * status: 0 for 0 (sent and acknowledged), 3 for 1 (not acknowledged), 1
 * for any other. */
uint32_t wal_mgmt_tx_compl_type(uint32_t tx_status);
