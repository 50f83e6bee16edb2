/*
 * HTT, the target side: the context, message buffers by class, the
 * reception and dispatch of host-to-target messages and the sending and
 * completion of target-to-host messages, over HTC service 0x300.
 *
 * Every HTT message starts with a 32-bit word whose low byte is its type.
 * Host-to-target messages are handled on "WLAN_HIF", one at a time, in
 * arrival order.  Target-to-host messages are reserved in one of five byte
 * rings (by class), sent from several threads and released in reservation
 * order when HTC completes them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"

struct cmnos_ring_buf;
struct htc_service;

#define HTT_SVC_ID 0x300u
#define HTT_H2T_TYPES 40u
#define HTT_T2H_TYPES 63u
#define HTT_CLASSES 5u               /* classes 1 to 5, index class - 1 */
#define HTT_BUF_PREFIX 28u           /* buffer descriptor before the message */
#define HTT_RX_BUFS 9u
#define HTT_RX_BUF_BYTES 288u
#define HTT_RX_POSTED 8u
#define HTT_MODE3_HEADROOM 32u
#define HTT_COUNTER_WORDS 102u       /* 408 bytes */

/* Message classes. */
#define HTT_CLASS_PKTLOG 1u
#define HTT_CLASS_T2H 2u
#define HTT_CLASS_WOW 3u
#define HTT_CLASS_CHAN0 4u
#define HTT_CLASS_CHAN1 5u

/* Queue numbers of the tag word (queue << 1 | 1). */
#define HTT_QUEUE_T2H 4u
#define HTT_QUEUE_WOW 5u

typedef void (*htt_h2t_handler_t)(uint8_t *msg, uint32_t len);
typedef void (*htt_t2h_done_t)(hif_nbuf *buf);

/* Host-to-target types past the context's table: the service-class
 * messages 0x2D to 0x38 have a table of their own beside the context,
 * whose 500 bytes hold handlers for types 0 to 39 only. */
#define HTT_H2T_EXT_FIRST 0x2Du
#define HTT_H2T_EXT_TYPES 12u
/* Installs the handler of an extended type (0x2D to 0x38; others are
 * ignored). */
void htt_tgt_h2t_ext_handler_set(uint32_t type, htt_h2t_handler_t fn);

struct htt_tgt_ctx {
    uint32_t endpoint;                       /* all ones until connected */
    uint32_t max_msg_len;
    htt_t2h_done_t t2h_done[HTT_T2H_TYPES];
    hif_nbuf *rx_free;
    htt_h2t_handler_t h2t_handler[HTT_H2T_TYPES];
    cmnos_ring_buf *bufq[HTT_CLASSES];
    uint8_t hold;
    uint8_t host_sync;
    uint8_t tgt_sync;
    hif_nbuf *hold_head;
    hif_nbuf *hold_tail;
    uint32_t pending[HTT_CLASSES];           /* atomic */
};
static_assert(sizeof(void *) != 4 || sizeof(htt_tgt_ctx) <= 500, "context fits its 500 bytes");

/* The context (null before htt_tgt_init). */
htt_tgt_ctx *htt_tgt_ctx_get(void);
/* The message counters: word t counts T2H messages of type t built. */
uint32_t *htt_tgt_counters(void);

void htt_tgt_init(void);
/* size is the message's bytes: the 28-byte descriptor in front (and the
 * mode-3 headroom) are reserved with it.  Null when the class's ring is
 * full: the caller drops its message (counted in htt_tgt_stats). */
hif_nbuf *htt_tgt_hif_svc_msg_alloc(uint32_t size, uint32_t wow);
hif_nbuf *htt_tgt_msg_alloc(uint32_t size);
hif_nbuf *htt_tgt_msg_alloc_cb(uint32_t size);
hif_nbuf *htt_tgt_chan_msg_alloc(uint32_t size, uint32_t channel);
void htt_tgt_msg_trim(hif_nbuf *buf, uint32_t len);
void htt_tgt_chan_msg_trim(hif_nbuf *buf, uint32_t len, uint32_t channel);
int htt_tgt_msg_send(hif_nbuf *buf, uint8_t *msg, uint32_t len);
int htt_tgt_msg_send_wow(hif_nbuf *buf, uint8_t *msg, uint32_t len);
int htt_tgt_send(hif_nbuf *buf, uint8_t *msg, uint32_t len, uint32_t cls);
int htt_tgt_htc_send_raw(hif_nbuf *buf, uint8_t *msg, uint32_t len);
void htt_tgt_msg_free(hif_nbuf *buf);
void htt_tgt_t2h_set_default_free(uint32_t type);
uint32_t htt_tgt_hif_has_room(void);
/* The message of a T2H buffer (28 bytes in). */
inline uint8_t *htt_tgt_msg_of(hif_nbuf *buf) { return reinterpret_cast<uint8_t *>(buf) + HTT_BUF_PREFIX; }

/* HTC callbacks of service 0x300. */
void htt_tgt_htc_recv(uint32_t ep, hif_nbuf **bufs, uint32_t count);
void htt_tgt_rx_bufs_refill(uint32_t ep);
void htt_tgt_rx_bufs_post(uint32_t ep, uint32_t n);

/* The two framework handlers. */
void htt_tgt_h2t_version_req(uint8_t *msg, uint32_t len);
void htt_tgt_h2t_sync(uint8_t *msg, uint32_t len);

/* ---- additions of the framework module ---------------------------------------- */

/* The data area of each receive buffer, after its 20-byte descriptor. */
#define HTT_RX_DATA_BYTES 268u
/* Space of the mask-count indication that follows the version
 * confirmation: 20 bytes sent, 48 reserved. */
#define HTT_T2H_MASK_COUNT_TYPE 48u
#define HTT_T2H_MASK_COUNT_LEN 20u
#define HTT_T2H_MASK_COUNT_RSV 48u

/* What the framework refused or worked around, for diagnosis. */
struct htt_tgt_fw_stats {
    uint32_t h2t_bad_type;     /* type byte 40 or above: returned, not dispatched */
    uint32_t h2t_short;        /* empty messages: returned, not dispatched */
    uint32_t h2t_held;         /* buffers put on the hold list */
    uint32_t h2t_released;     /* held buffers dispatched by a later sync */
    uint32_t alloc_fail;       /* class 2/3 reservations that found the ring full */
    uint32_t send_fail;        /* sends HTC refused (buffer released at once) */
    uint32_t rx_post_fail;     /* no free receive buffer to post */
};
htt_tgt_fw_stats *htt_tgt_stats(void);

/* The flow-search statistics block, created by the default-completion
 * installer; the host-to-target flow-search handlers count drops in it. */
struct htt_tgt_fse_stats {
    uint32_t *area0;           /* 256 bytes, 128-aligned */
    uint32_t *area1;           /* 4096 bytes, 128-aligned */
    uint32_t value;            /* 31 */
    uint32_t drop_cnt;         /* dropped flow-search operations */
};
/* Null until the installer ran. */
htt_tgt_fse_stats *htt_tgt_fse_stats_get(void);

/* Installs htt_tgt_msg_free as the completion of the default T2H types and
 * creates the flow-search statistics block; runs once. */
void htt_tgt_default_done_install(void);

/* The value chosen in the last version handshake (1 before any). */
uint8_t htt_tgt_version_value(void);

/* The byte ring of a class 1 to 5 (null before init or for another class). */
cmnos_ring_buf *htt_tgt_class_ring(uint32_t cls);
/* Bytes a caller must find free in a class's ring for a message of len
 * bytes (the mode-3 headroom and the record header included). */
uint32_t htt_tgt_alloc_need(uint32_t len);

/* HTC callbacks of service 0x300 (the send completion and connection). */
void htt_tgt_send_complete(uint32_t ep, hif_nbuf *list);
uint32_t htt_tgt_ep_connected(htc_service *svc, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len,
                              uint8_t *meta_out, uint32_t *meta_out_len);
