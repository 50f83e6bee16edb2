/*
 * HTC: the message layer between the host and the firmware's services.
 *
 * Services (WMI, HTT, packet log) link a service record into the one HTC
 * instance; the host connects them to endpoints 1 to 4 through control
 * messages on endpoint 0.  Every message carries an 8-byte header; receive
 * credits go back to the host in a trailer after a payload or in a
 * credit-only message on endpoint 0.  HTC reaches the copy engines only
 * through the HIF operation table (g_hif_ops).
 *
 * Threads: receive callbacks run on the owner thread of the downstream
 * pipe; send completions on the owner of the upstream pipe ("WLAN_HIF" for
 * the control pipes).  Control and credit-only messages are always sent on
 * the thread of endpoint 0's upstream pipe; other threads post message 97
 * or 99 to it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"
#include "kora/kora.h"

#define HTC_MAX_INSTANCES 1u
#define HTC_EP_COUNT 5u            /* endpoints 0 to 4 */
#define HTC_EP_CONTROL 0u
#define HTC_HDR_LEN 8u
#define HTC_CTRL_SVC_ID 0x0001u    /* the control service's pipes in the service map */
#define HTC_CTRL_MAX_MSG 58u
#define HTC_CTRL_BUF_COUNT 4u
#define HTC_CTRL_BUF_BYTES 128u    /* 66 rounded up to 64, 8 of them headroom */
#define HTC_CTRL_HEADROOM 8u
#define HTC_SERVICE_META_DATA_MAX_LENGTH 128u
#define HTC_CONNECT_RESP_META_MAX 108u
#define HTC_THREAD_RECS 12u
#define HTC_RECV_DELIVER_MAX 32u

/* Control receive buffers the firmware posts on endpoint 0's downstream
 * pipe at start; the host starts endpoint 0 with this many credits. */
#define HTC_CTRL_RX_BUFS 4u

/* Header Flags. */
#define HTC_FLAGS_NEED_CREDIT_UPDATE 0x01u  /* host to firmware */
#define HTC_FLAGS_RECV_TRAILER 0x02u        /* firmware to host */
#define HTC_FLAGS_SEND_BUNDLE 0x02u         /* host to firmware */

/* Control message ids. */
#define HTC_MSG_CONNECT_SERVICE_ID 2u
#define HTC_MSG_CONNECT_SERVICE_RESPONSE_ID 3u
#define HTC_MSG_SETUP_COMPLETE_ID 5u
#define HTC_MSG_SEND_SUSPEND_COMPLETE 6u

/* Connect status. */
#define HTC_SERVICE_SUCCESS 0u
#define HTC_SERVICE_NOT_FOUND 1u
#define HTC_SERVICE_NO_RESOURCES 3u

/* Setup-complete flags (byte 4 of the message). */
#define HTC_SETUP_COMPLETE_FLAGS_DISABLE_TX_CREDIT_FLOW 0x02u

/* Credit trailer record id. */
#define HTC_RECORD_CREDITS 1u

/* Connection flags of an endpoint (from the host's connect request). */
#define HTC_CONN_FLAGS_REDUCE_CREDIT_DRIBBLE 0x0004u
#define HTC_CONN_FLAGS_DISABLE_CREDIT_FLOW 0x0008u
#define HTC_CONN_FLAGS_RECV_ALLOC_SHIFT 8u
#define HTC_CONN_FLAGS_RECV_ALLOC_MASK 0xFF00u

/* Instance state flags. */
#define HTC_STATE_SETUP_COMPLETE 0x01u
#define HTC_STATE_CREDIT_REPORT_PENDING 0x02u
#define HTC_STATE_CREDIT_FLOW 0x04u
#define HTC_STATE_TRAILER_BUFS 0x08u

/* send_suspend_state */
#define HTC_SUSPEND_STATE_RUNNING 0u
#define HTC_SUSPEND_STATE_REQUESTED 1u
#define HTC_SUSPEND_STATE_SUSPENDED 3u

/* Thread messages served on "WLAN_HIF". */
#define HTC_MSG_CREDIT_ONLY 97u
#define HTC_MSG_CTRL_SEND 99u

/* Network-buffer flags (byte 10 of the buffer descriptor). */
#define HTC_NBUF_F_EP_MASK 0x1Fu
#define HTC_NBUF_F_CREDIT_ONLY 0x20u
#define HTC_NBUF_F_HDR 0x40u
#define HTC_NBUF_F_HELD 0x80u
/* On a received buffer HTC_NBUF_F_HDR means the header was stripped in
 * place (data moved 8 bytes on).  A service moves data back over the
 * header space before htc_return_buffers, which leaves data alone. */
/* Send flags (bits 0-3 of the halfword at 14); bits 4-15 the storage size. */
#define HTC_NBUF_SEND_CTRL_IN_SUSPEND 0x01u

/*
 * The network buffer as HTC uses it is the HIF's 28-byte descriptor:
 * link (0), data (4), length (8), flags (10), endpoint id (11), data offset
 * from the start of the storage (12), send flags and storage size (14).
 * These accessors name the bytes HTC owns.
 */
inline uint8_t htc_nbuf_flags(const hif_nbuf *b) { return (uint8_t)(b->rsvd0 & 0xFF); }
inline void htc_nbuf_flags_set(hif_nbuf *b, uint8_t f) { b->rsvd0 = (uint16_t)((b->rsvd0 & 0xFF00) | f); }
inline uint8_t htc_nbuf_ep(const hif_nbuf *b) { return (uint8_t)(b->rsvd0 >> 8); }
inline void htc_nbuf_ep_set(hif_nbuf *b, uint8_t ep) { b->rsvd0 = (uint16_t)((b->rsvd0 & 0xFF) | (ep << 8)); }
inline uint16_t htc_nbuf_offset(const hif_nbuf *b) { return b->w12; }
inline uint16_t htc_nbuf_storage(const hif_nbuf *b) { return (uint16_t)(b->w14 >> 4); }
inline uint8_t htc_nbuf_send_flags(const hif_nbuf *b) { return (uint8_t)(b->w14 & 0xF); }
inline void htc_nbuf_send_flags_set(hif_nbuf *b, uint8_t f) { b->w14 = (uint16_t)((b->w14 & 0xFFF0) | (f & 0xF)); }
/* Initialises a buffer over storage [store, store + size): data at
 * store + offset, length 0, flags 0; buf_end bounds the storage. */
void htc_nbuf_init(hif_nbuf *b, uint8_t *store, uint16_t size, uint16_t offset);

struct htc_service;

typedef void (*htc_recv_fn)(uint32_t ep, hif_nbuf *buf);
typedef void (*htc_send_done_fn)(uint32_t ep, hif_nbuf *list);
typedef uint32_t (*htc_connect_fn)(htc_service *svc, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len,
                                   uint8_t *meta_out, uint32_t *meta_out_len);
typedef void (*htc_recv_array_fn)(uint32_t ep, hif_nbuf **bufs, uint32_t count);
typedef void (*htc_ep_start_fn)(uint32_t ep);
typedef void (*htc_recv_ctx_fn)(htc_service *svc, uint32_t ep, hif_nbuf *buf);
typedef void (*htc_send_done_ctx_fn)(htc_service *svc, uint32_t ep, hif_nbuf *list);
typedef void (*htc_recv_array_ctx_fn)(htc_service *svc, uint32_t ep, hif_nbuf **bufs, uint32_t count);
typedef void (*htc_setup_notify_fn)(uint32_t ep_index);

/* A service record: kept by its service, linked into the instance. */
struct htc_service {
    htc_service *next;
    htc_recv_fn recv;
    htc_send_done_fn send_done;
    htc_connect_fn connect;
    uint16_t service_id;
    uint16_t flags;              /* bit 0 connected */
    uint16_t MaxSvcMsgSize;
    uint16_t credit_class;       /* WMI 0x107 and 0x108: 5 */
    htc_recv_array_fn recv_array;
    htc_ep_start_fn ep_start;
    void *context;               /* non-null: the _ctx forms are used */
    htc_recv_ctx_fn recv_ctx;
    htc_send_done_ctx_fn send_done_ctx;
    htc_recv_array_ctx_fn recv_array_ctx;
    htc_setup_notify_fn setup_notify;
    /* Non-zero: the bytes each receive buffer of the service holds past the
     * HIF's aligned start, when that is less than its pipe's largest
     * message; the pipe is bounded to it. */
    uint16_t rx_room;
};
#define HTC_SVC_F_CONNECTED 0x0001u

struct htc_endpoint {
    htc_service *svc;
    hif_nbuf *held_head;
    hif_nbuf *held_tail;
    uint8_t Eid;
    uint16_t conn_flags;
    uint8_t ul_pipe;             /* toward the host */
    uint8_t dl_pipe;             /* from the host */
    uint16_t defer_thresh;       /* report-defer threshold */
    uint16_t rx_outstanding;
    uint32_t credits_to_report;  /* atomic */
    uint32_t credit_msgs_inflight; /* atomic */
    uint16_t credits_enough;
    uint16_t early_report;       /* 4 */
    uint32_t thread_id;          /* owner of the upstream pipe */
};

struct htc_thread_rec {
    uint32_t pending;
    uint32_t seq;
};

struct htc_trace_rec {
    uint64_t time;
    uint8_t kind;                /* 0 receive with credit request, 1 credit reported, 2 credit-only done */
    uint8_t ep;
    uint8_t outstanding;
    uint8_t credits;
    uint32_t pad;
};
static_assert(sizeof(htc_trace_rec) == 16, "credit trace record is 16 bytes");
#define HTC_TRACE_RECS 24u

struct htc_ret_trace_rec {
    uint32_t time;
    uint16_t word;               /* ep 0-3, kind 4-7, outstanding 8-11, credits 12-15 */
    uint8_t report_mask;
    uint8_t pad;
};
static_assert(sizeof(htc_ret_trace_rec) == 8, "return trace record is 8 bytes");
#define HTC_RET_TRACE_RECS 10u

typedef void (*htc_setup_cb_fn)(void);
typedef void (*htc_setup_cb2_fn)(void *arg);

struct htc_instance {
    htc_endpoint Endpoints[HTC_EP_COUNT];
    uint32_t hold_mask;
    uint32_t ep_count;           /* 1 at start */
    htc_service ctrl_svc;
    htc_service *svc_list;
    uint32_t state;              /* HTC_STATE_* */
    htc_setup_cb_fn setup_cb;
    htc_setup_cb2_fn setup_cb2;
    void *setup_arg;
    uint16_t rx_buf_size;
    htc_thread_rec threads[HTC_THREAD_RECS];
    htc_thread_rec other_threads;
    void *hif;
    uint32_t held_count;
    hif_nbuf *held_head;         /* pRecvHoldList */
    hif_nbuf *held_tail;
    uint32_t need_credit_mask;   /* atomic */
    uint32_t report_mask;        /* atomic */
    uint32_t trailer_bufs_limit; /* 3 */
    uint32_t trailer_bufs_used;
    uint32_t credit_msgs_limit;  /* 3 */
    uint32_t send_suspend_state;
    uint32_t suspend_flags;
    kora_mutex_t mutex_a;        /* lists, counts, trace */
    kora_mutex_t mutex_b;        /* credit reports */
    hif_nbuf ctrl_bufs[HTC_CTRL_BUF_COUNT];
    uint8_t *ctrl_store;         /* HTC_CTRL_BUF_COUNT x HTC_CTRL_BUF_BYTES */
    hif_nbuf *ctrl_free;
    htc_trace_rec trace[HTC_TRACE_RECS];
    uint32_t trace_idx;
    htc_ret_trace_rec ret_trace[HTC_RET_TRACE_RECS];
    uint32_t ret_trace_idx;
    /* Protocol violations the receive path dropped (host input). */
    uint32_t proto_err_cnt;
    uint32_t setup_complete_cnt;
    /* Host bundles accepted (a platform setting; 0 in this system). */
    uint32_t bundle_enabled;
    /* Connect requests that found no control buffer for the response. */
    uint32_t no_ctrl_buf_cnt;
    /* The owner thread of a pipe (set by htc_rx_start; null: no owner). */
    uint32_t (*pipe_owner)(uint32_t pipe);
};

/* ---- operations -------------------------------------------------------------------- */

/* Creates instance n, registers it with the HIF; result of the HIF
 * registration (0).  rx_buf_size is the size of every receive buffer. */
int htc_init(uint32_t instance, htc_setup_cb_fn setup_cb, uint32_t rx_buf_size, htc_setup_cb2_fn setup_cb2,
             void *arg);
/* The instance of a number (null before htc_init). */
htc_instance *htc_instance_get(uint32_t instance);
/* Links a service record into the instance's service list (before the host
 * connects it). */
void htc_service_register(uint32_t instance, htc_service *svc);
/* Sets up the service's upstream (direction 1) and downstream (direction 2)
 * pipes through HIF slot 6. */
void htc_service_pipes_init(uint32_t instance, uint32_t service_id);
/*
 * Start-up duty of this system (see docs/host-link.md): once the WLAN
 * threads run, sets up the pipes of the control service and of every
 * registered service and posts HTC_CTRL_RX_BUFS control receive buffers on
 * endpoint 0's downstream pipe.  Receive buffers for the other endpoints
 * come from their services through htc_return_buffers (held until the host
 * completes set-up).
 */
void htc_rx_start(uint32_t instance);

/* Takes a chain of empty management-layer receive buffers (kbf, linked
 * through their chain link) for endpoint class ep_class of the instance.
 * The buffers are kept by the host interface: the call records the chain
 * and its length and hands none of them to a pipe. */
struct kbf;
void htc_recv_dispatch(htc_instance *inst, uint32_t ep_class, kbf *chain);
/* What the dispatches were given (tests, dumps). */
struct htc_recv_dispatch_rec {
    uint32_t calls;
    uint32_t bufs; /* buffers of every chain */
    uint32_t last_class;
    uint32_t last_count;
    kbf *last_chain;
    htc_instance *last_inst;
};
const htc_recv_dispatch_rec *htc_recv_dispatch_rec_get(void);

/* Sends a buffer (list) on an endpoint; the HIF send result. */
int htc_send(uint32_t instance, uint32_t ep, hif_nbuf *buf);
/* Gives received buffers back (held before set-up complete, reposted after). */
void htc_return_buffers(uint32_t instance, uint32_t ep, hif_nbuf *list);
void htc_send_suspend(uint32_t instance, uint32_t enable, uint32_t flag);
uint32_t htc_pending_total(uint32_t instance);
/* The endpoint a service is connected on, or -1. */
int htc_service_ep(uint32_t instance, uint32_t service_id);

/* HIF callbacks. */
void HifLayerRecvCallback(uint32_t pipe, uint32_t zero, hif_nbuf *buf, void *instance, uint32_t len,
                          hif_pipe *rec, uint32_t zero2);
void htc_send_done(hif_nbuf *list, void *instance);

/* Credit report (for endpoint ep, or all endpoints when ep is HTC_EP_COUNT). */
void htc_credit_report_send(htc_instance *inst, uint32_t ep);

/* Thread-message handlers on "WLAN_HIF" (97 and 99). */
void htc_credit_only_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void htc_ctrl_send_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
