/*
 * The HTT core of the PCIe-radio image (source htt_core): the HTT endpoint
 * on HTC (service 0x300), the five T2H message rings, message allocation
 * and send with the common send completion, the H2T dispatch by message
 * type through the handler table, the version exchange and the statistics
 * dispatcher with its upload buffer.
 *
 * Who calls: WLAN_HIF's host-interface start attaches the endpoint
 * (htt_tgt_attach), which makes the rings once per image and registers
 * the service; H2T messages arrive on the servicing thread of the HTT
 * receive pipe, which runs the handler of the message's type and gives the
 * buffer back to its pipe.  T2H messages are allocated and sent on any
 * thread; their completions release the buffer to its ring.
 *
 * Input from the host is never trusted: a message of a type without a
 * handler, or shorter than its type needs, is dropped and counted.  A ring
 * without room for a T2H message is the image's own fault (the fatal
 * assertions of htt_tgt_hif_svc_msg_alloc).
 *
 * Locking rule: the buffer rings serialise themselves (buf_ring.h); the
 * statistics request record is written on the HTT receive path and the
 * pdev thread that runs the request, never both at once (the busy word is
 * set before the request is posted and cleared when it is done).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/util/buf_ring.h"

#define HTT_SVC 0x300u
#define HTT_H2T_TYPES 64u
#define HTT_MSG_RINGS 5u
#define HTT_RING_NORMAL 1u
#define HTT_RING_WAKE 2u
#define HTT_HIF_TYPE_EXTRA 3u /* host-interface type asking 32 more bytes */
#define HTT_HIF_EXTRA_BYTES 32u

/* H2T types. */
#define HTT_H2T_VERSION_REQ 0u
#define HTT_H2T_SRING_SETUP 11u
#define HTT_H2T_RING_SELECTION 12u
#define HTT_H2T_EXT_STATS_REQ 16u
#define HTT_H2T_FSE_SETUP 18u
#define HTT_H2T_FSE_OPERATION 19u
#define HTT_H2T_FISA_CFG 21u
#define HTT_H2T_3TUPLE_CFG 22u
#define HTT_H2T_IGNORED_24 24u
#define HTT_H2T_TX_LATENCY_CFG 37u

/* T2H types. */
#define HTT_T2H_VERSION_CONF 0u
#define HTT_T2H_SRING_SETUP_DONE 26u
#define HTT_T2H_EXT_STATS_CONF 28u
#define HTT_T2H_FSE_TABLE 39u
#define HTT_T2H_PEER_EVENT 43u

#define HTT_VERSION_CONF_WORD 0x00038800u
#define HTT_VERSION_TAG 5u
#define HTT_VERSION_DEFAULT 1u
#define HTT_VERSION_FALLBACK 21u

/* Statistics upload: the 16-byte confirmation head {type 28, cookie
 * (two words), type | status << 8 | done << 11 | TLV bytes << 16}. */
#define HTT_STATS_CONF_HDR 16u
#define HTT_STATS_BUF_BYTES 2024u /* the confirmation fits the endpoint's 2040 bytes */
#define HTT_STATS_OK 0u
#define HTT_STATS_MORE 1u
#define HTT_STATS_NOT_SUPPORTED 2u
#define HTT_STATS_TYPES 69u /* types 1 to 68 */
#define HTT_STATS_REQ_KIND_HOST 1u
#define HTT_STATS_REQ_KIND_BUSY 2u
/* Producer results. */
#define HTT_STATS_APPENDED 0u
#define HTT_STATS_NOTHING 3u
#define HTT_STATS_NO_ROOM 8u

typedef void (*htt_h2t_fn)(const uint8_t *msg, uint32_t len);

/* A statistics request: the host's fields and its upload buffer. */
struct htt_stats_req {
    uint32_t kind;
    uint8_t pdev_mask;
    uint8_t type;
    uint8_t reset;
    uint32_t param[4];
    uint32_t cookie[2];
    uint8_t *msg;  /* the open upload message, or null */
    uint32_t used; /* its TLV bytes */
    uint8_t done;  /* a confirmation with the done bit went out */
};
/* A producer: (request) -> done; it commits what it fills. */
typedef void (*htt_stats_producer_fn)(htt_stats_req *req);

struct htt_tgt_ctx {
    htt_h2t_fn h2t[HTT_H2T_TYPES];
    uint32_t h2t_min[HTT_H2T_TYPES]; /* bytes each type needs */
    buf_ring *ring[HTT_MSG_RINGS];
    uint32_t outstanding[HTT_MSG_RINGS];
    htc_pipe_inst *htc;
    htc_pipe_svc svc;
    uint32_t ep;
    uint16_t dp_version; /* the version value the data path uses */
    uint32_t unknown;    /* messages of a type without a handler */
    uint32_t short_msgs; /* messages shorter than their type needs */
    htt_stats_producer_fn producer[HTT_STATS_TYPES];
    uint32_t stats_pending;
    htt_stats_req stats_req;
    void *dev; /* the WLAN device record its device-ready step got */
    uint32_t dev_ready_calls;
    uint32_t stats_sigs; /* runs of the statistics signal, and the last argument */
    void *stats_sig_arg;
};
extern htt_tgt_ctx htt_ctx;
/* The ring bytes (arena 1). */
extern const uint32_t htt_msg_ring_bytes[HTT_MSG_RINGS];

/* The HTT target's device-ready step (signal 62 of WLAN_HIF): keeps the
 * WLAN device record; it programs nothing. */
uint32_t htt_tgt_dev_ready_sig_hdlr(void *dev);
/* The statistics signal of WLAN_TQM (7) and WLAN TAC0 (21, 31): counts its
 * runs and keeps its argument; it commits nothing. */
uint32_t htt_stats_sig_hdlr(void *arg);
/* Makes the rings (first call only) and registers the endpoint with HTC. */
void htt_tgt_attach(htc_pipe_inst *htc);
/* The handler of type (and the bytes it needs); types above 63 are
 * refused. */
void htt_tgt_h2t_register(uint32_t type, htt_h2t_fn fn, uint32_t min_len);
/* Runs the handler of the message's type. */
void htt_tgt_h2t_dispatch(const uint8_t *msg, uint32_t len);
/* The HTC receive callback of the endpoint. */
void htt_tgt_htc_recv(void *ctx, uint32_t ep, hif_buf *buf);
/* The HTC send-done callback: each buffer back to its ring. */
void htt_tgt_send_done(void *ctx, uint32_t ep, hif_buf *run);

/* Room for a T2H message of len bytes from ring (1 normal, 2 wake); the
 * message pointer, or null when the ring has none. */
uint8_t *htt_tgt_msg_alloc(uint32_t ring, uint32_t len);
/* Hands message (from htt_tgt_msg_alloc) of len bytes to HTC on the
 * endpoint; without a connected endpoint it goes back to its ring. */
void htt_tgt_send(uint8_t *msg, uint32_t len);

/* The version request's answer. */
void htt_tgt_version_conf(const uint8_t *msg, uint32_t len);

/* Statistics: the producer of type; reserve room for n bytes of TLV in the
 * open upload (null when the buffer is full); commit sends it with status
 * and the done bit.  Once a confirmation with the done bit went out, the
 * answer is over: reserve gives null and commit sends nothing.
 *
 * htt_stats_buf_next goes on with an answer in a new buffer: it takes the
 * next buffer first, then sends the open one with status 1 and without
 * the done bit (an open buffer without TLVs is kept); true when a buffer
 * is open for the rest.  When no buffer can be had, the open one (or a
 * bare confirmation) goes with status 1 and the done bit, ending the
 * answer early, and it returns false. */
void htt_stats_producer_register(uint32_t type, htt_stats_producer_fn fn);
void htt_stats_run(htt_stats_req *req);
uint8_t *wal_htt_stats_buf_reserve(htt_stats_req *req, uint32_t n);
void wal_htt_stats_buf_commit(htt_stats_req *req, uint32_t status, uint32_t done);
bool htt_stats_buf_next(htt_stats_req *req);

/* Forgets everything (the rings' arena memory stays). */
void htt_tgt_reset(void);
