/*
 * HTC over pipes of the PCIe-radio image (source htc_pipe): the message
 * layer that multiplexes the host's services (WMI control 0x100, HTT 0x300
 * and the others) onto HIF pipes, with the 8-byte HTC header, per-endpoint
 * credits reported in header trailers, the send history and the suspend
 * state.
 *
 * Who calls: WLAN_HIF's body creates the instance (htc_create) and sends
 * the ready message (_HTC_PipeReady); the services register a service
 * record (htc_pipe_svc_register) before the host connects them.  Receive
 * callbacks run on the servicing thread of the pipe the message came on;
 * a service gives each received buffer back with htc_pipe_recv_return,
 * which posts it to its pipe again and gathers the endpoint's credit.
 * Sends (_HTC_PipeSendMsg) run on any thread; their completions arrive on
 * the upload pipe's servicing thread (htc_send_complete).  Control and
 * credit messages are sent on WLAN_HIF: other threads post message 100
 * (control) or 98 (credit report).
 *
 * Input from the host is never trusted: a header naming an endpoint that
 * is not connected, a length past the buffer, a short control message or
 * a connect for an unknown service is dropped (or refused with its
 * status) and the buffer goes back to its pipe.  The fatal assertions are
 * the image's own faults: a message above the endpoint's maximum, a
 * control send in state 3 with the wake bit, an empty receive-hold list,
 * no control buffer.
 *
 * Locking rule: the credit mutex guards the credit-report decision, the
 * list mutex the receive-hold list and the shared counters of threads
 * above 9; gathered credits, reports in flight and the pending-credit
 * bitmap change atomically.  The send history is written without a lock.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "pcie_radio/platform/hif/hif_ce.h"

#define HTC_PIPE_EPS 7u /* endpoints 0 to 6; 0 is the control endpoint */
#define HTC_PIPE_HDR 8u
#define HTC_PIPE_CTRL_MAX_MSG 58u
#define HTC_PIPE_SVC_CONTROL 0x0001u
#define HTC_PIPE_THREADS 10u
#define HTC_PIPE_HISTORY 25u
#define HTC_PIPE_EXTRA_LIMIT 3u
#define HTC_PIPE_REPORT_LIMIT 3u
#define HTC_PIPE_CTRL_BUFS 16u
#define HTC_PIPE_CTRL_BUF_BYTES 128u
#define HTC_PIPE_RECV_BUF_BYTES 2048u
#define HTC_PIPE_CTRL_RECV_BUFS 4u
#define HTC_PIPE_MAX_RECV_BUFS 64u
#define HTC_PIPE_VERSION 1u

/* Instance flag word. */
#define HTC_PIPE_F_REPORT_OWED 0x2u
#define HTC_PIPE_F_TRAILERS 0x4u
#define HTC_PIPE_F_EXTRA_BUF 0x8u
/* Suspend flags byte. */
#define HTC_PIPE_SF_KEEP_HIF 0x2u
#define HTC_PIPE_SF_WAKE 0x4u
/* Buffer flags byte. */
#define HTC_PIPE_BF_REPORT 0x20u
#define HTC_PIPE_BF_HDR 0x40u
#define HTC_PIPE_BF_UNSENT 0x80u /* completed without HIF taking it */
/* Message flag bits (bits 0-3 of the capacity halfword). */
#define HTC_PIPE_MF_CTRL 0x1u
#define HTC_PIPE_MF_WAKE 0x2u
#define HTC_PIPE_MF_EXTRA 0x8u /* an extra trailer buffer of the pool */
/* Endpoint flag byte. */
#define HTC_PIPE_EF_NO_TRAILER 0x8u

/* Control message ids. */
#define HTC_PIPE_MSG_READY 1u
#define HTC_PIPE_MSG_CONNECT 2u
#define HTC_PIPE_MSG_CONNECT_RESP 3u
#define HTC_PIPE_MSG_SETUP_COMPLETE 5u
#define HTC_PIPE_MSG_SUSPEND 6u
#define HTC_PIPE_SETUP_NO_CREDIT_FLOW 0x2u
#define HTC_PIPE_SVC_OK 0u
#define HTC_PIPE_SVC_NOT_FOUND 1u
#define HTC_PIPE_SVC_NO_RESOURCES 3u
#define HTC_PIPE_RECORD_CREDITS 1u

/* Suspend states. */
#define HTC_PIPE_RUNNING 0u
#define HTC_PIPE_SUSPEND_PENDING 1u
#define HTC_PIPE_SUSPENDED_WOW 2u
#define HTC_PIPE_SUSPENDED 3u

/* Thread messages. */
#define HTC_PIPE_MSG_CREDIT_REPORT 98u
#define HTC_PIPE_MSG_CTRL_SEND 100u

/*
 * The HTC buffer is HIF's 28-byte descriptor: link (0), data (4), length
 * (8), flags byte (10), endpoint byte (11), data offset (12), capacity in
 * bits 4-15 and the message flag bits in 0-3 of the halfword at 14, and
 * the history index in the low half of the word at 16.
 */
inline uint8_t htc_buf_flags(const hif_buf *b) { return (uint8_t)(b->rsvd0 & 0xFF); }
inline void htc_buf_flags_set(hif_buf *b, uint8_t f) { b->rsvd0 = (uint16_t)((b->rsvd0 & 0xFF00) | f); }
inline uint8_t htc_buf_ep(const hif_buf *b) { return (uint8_t)(b->rsvd0 >> 8); }
inline void htc_buf_ep_set(hif_buf *b, uint8_t ep) { b->rsvd0 = (uint16_t)((b->rsvd0 & 0xFF) | (ep << 8)); }
inline uint16_t htc_buf_offset(const hif_buf *b) { return (uint16_t)(b->w12 & 0xFFFF); }
inline uint16_t htc_buf_capacity(const hif_buf *b) { return (uint16_t)(b->w12 >> 20); }
inline uint8_t htc_buf_msg_flags(const hif_buf *b) { return (uint8_t)((b->w12 >> 16) & 0xF); }
inline void htc_buf_msg_flags_set(hif_buf *b, uint8_t f)
{
    b->w12 = (b->w12 & ~0xF0000u) | ((uint32_t)(f & 0xF) << 16);
}
inline uint16_t htc_buf_hist(const hif_buf *b) { return (uint16_t)(b->tag & 0xFFFF); }
/* A buffer over [store, store + capacity): data at store + offset. */
void htc_buf_init(hif_buf *b, uint8_t *store, uint16_t capacity, uint16_t offset);

/* A service: the receive callback (endpoint, buffer: data after the
 * header, its length the payload's) and the send-done callback (context,
 * endpoint, a run of buffers of that endpoint). */
typedef void (*htc_pipe_recv_fn)(void *ctx, uint32_t ep, hif_buf *buf);
typedef void (*htc_pipe_send_done_fn)(void *ctx, uint32_t ep, hif_buf *run);
typedef void (*htc_pipe_connected_fn)(void *ctx, uint32_t ep);
struct htc_pipe_svc {
    uint16_t svc_id;
    uint16_t max_msg;
    htc_pipe_recv_fn recv;
    htc_pipe_send_done_fn send_done;
    htc_pipe_connected_fn connected;
    void *ctx;
    htc_pipe_svc *next;
};

struct htc_pipe_ep {
    htc_pipe_svc *svc;
    uint8_t flags;
    uint8_t buf_flags;
    uint8_t ul_pipe;
    uint8_t dl_pipe;
    uint32_t thread_id; /* the upload pipe's servicing thread */
    uint32_t credits;   /* gathered, atomic */
    uint32_t reports;   /* in flight, atomic */
    uint16_t imm_thresh;
    uint16_t min_thresh;
    uint16_t conn_flags;
    uint16_t recv_bufs;
};

struct htc_pipe_hist {
    uint64_t send_time;
    uint64_t done_time;
    uint8_t desc[16];
    uint16_t len;
    uint16_t pad;
    uint32_t hdr01;
    uint32_t nbufs;
};

struct htc_pipe_inst {
    htc_pipe_ep ep[HTC_PIPE_EPS];
    htc_pipe_svc ctrl_svc;
    uint32_t flags;
    uint32_t credit_count;
    uint32_t credit_size;
    uint32_t setup3;
    uint16_t v16;
    uint32_t seq_shared;
    uint32_t handle;
    hif_inst *hif;
    hif_buf *hold_head;
    uint32_t inflight_shared;
    uint32_t report_mask;  /* endpoints whose credits are reported */
    uint32_t pending_mask; /* endpoints with credits gathered, atomic */
    uint16_t extra_limit;
    uint16_t extra_used;
    uint16_t count4;
    uint16_t report_limit;
    uint32_t suspend_state;
    uint8_t suspend_flags;
    uint8_t ctrl_recv_pipe;
    uint8_t ctrl_send_pipe;
    uint8_t ep_next;
    uint32_t ctrl_send_thread;
    uint32_t inflight[HTC_PIPE_THREADS];
    uint32_t seq[HTC_PIPE_THREADS];
    kora_mutex_t list_mutex;
    kora_mutex_t credit_mutex;
    hif_buf *pool_head; /* control buffers */
    htc_pipe_svc *services;
    uint32_t setup_done;
    uint32_t dropped; /* host messages refused */
};

extern htc_pipe_inst *htc_pipe_tbl[1];
extern htc_pipe_hist htc_send_history[HTC_PIPE_HISTORY];
extern uint32_t htc_send_history_idx;
/* Runs once per WLAN start, at the host's set-up complete. */
extern void (*htc_pipe_setup_complete_hook)(void);

/* Creates instance handle (0) with credit count, credit size and a third
 * value; registers with HIF when it has an instance. */
htc_pipe_inst *htc_create(uint32_t handle, uint32_t credit_count, uint32_t credit_size, uint32_t setup3);
/* Forgets the instance (its arena memory stays). */
void htc_pipe_reset(void);
htc_pipe_inst *htc_pipe_get(void);
void htc_pipe_svc_register(htc_pipe_inst *htc, htc_pipe_svc *svc);

void _HTC_PipeSendMsg(htc_pipe_inst *htc, uint32_t ep, hif_buf *chain);
void htc_send_complete(hif_buf *chain, void *htc);
hif_buf *_HTCPipeGetRecvBuffer(htc_pipe_inst *htc);
void _HTC_SendHIFMsg(htc_pipe_inst *htc, uint32_t msg_id, uint32_t arg);
void htc_pipe_ctrl_send(htc_pipe_inst *htc, uint32_t msg_id, uint32_t arg);
void htc_credit_report(htc_pipe_inst *htc, uint32_t ep_mask, htc_pipe_ep *ep);
void htc_suspend_resume(htc_pipe_inst *htc, uint32_t suspend, uint32_t keep_hif, uint32_t wake);
/* Writes credit records for the pending endpoints into room; their
 * length, 0 when none fit. */
uint32_t htc_pipe_trailer_write(htc_pipe_inst *htc, uint8_t *p, uint32_t room);
/* A control buffer of the pool (null when empty) and its return. */
hif_buf *htc_pipe_buf_get(htc_pipe_inst *htc);
void htc_pipe_buf_put(htc_pipe_inst *htc, hif_buf *b);
/* Gives a received buffer (data at its payload) back to its pipe and
 * gathers its endpoint's credit. */
void htc_pipe_recv_return(htc_pipe_inst *htc, uint32_t ep, hif_buf *buf);
/* The HIF-layer receive callback. */
void htc_pipe_recv(uint32_t pipe, uint32_t zero, hif_buf *buf, void *ctx);
/* 0 when nothing of this layer is in flight. */
uint32_t htc_pipe_idle_check(htc_pipe_inst *htc);
/* Builds and sends the ready message; configures the services' pipes. */
void _HTC_PipeReady(htc_pipe_inst *htc);
/* The 12 ready-message bytes for the instance's values. */
void htc_pipe_ready_msg(const htc_pipe_inst *htc, uint8_t out[12]);

/* Thread-message handlers on WLAN_HIF. */
void htc_credit_report_msg_hdlr(void *arg, uint64_t buf, uint64_t htc, uint64_t);
void htc_ctrl_send_msg_hdlr(void *arg, uint64_t htc, uint64_t msg_id, uint64_t a);
