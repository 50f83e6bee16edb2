/*
 * HTC's own helpers shared by its files (init, receive, send, control).
 * Nothing outside hostif/htc includes this.
 */
#pragma once

#include <cstdint>

#include "hostif/htc/htc.h"

#define HTC_LOG_MODULE 4u
#define HTC_LOG_ERR 1u
#define HTC_LOG_INFO 3u

/* Trace kinds of the credit trace ring. */
#define HTC_TRACE_RX_CREDIT_REQ 0u
#define HTC_TRACE_CREDIT_REPORTED 1u
#define HTC_TRACE_CREDIT_ONLY_DONE 2u

/* The instance behind the opaque HIF argument / instance number. */
htc_instance *htc_inst(uint32_t instance);
uint32_t htc_inst_num(const htc_instance *inst);

/* Per-thread send record of a thread id (threads above 11 share one). */
htc_thread_rec *htc_thread_rec_of(htc_instance *inst, uint32_t thread_id);

/* True when the caller may send control and credit-only messages itself:
 * it is endpoint 0's thread, or that pipe has no owner thread to post to. */
bool htc_on_ctrl_thread(const htc_instance *inst);

/* Control buffer pool (mutex A).  Null when every buffer is out. */
hif_nbuf *htc_ctrl_buf_get(htc_instance *inst);
void htc_ctrl_buf_put(htc_instance *inst, hif_nbuf *buf);
bool htc_is_ctrl_buf(const htc_instance *inst, const hif_nbuf *buf);

/* Credit trace ring record. */
void htc_trace(htc_instance *inst, uint32_t kind, uint32_t ep);

/* Control endpoint: receive handler and send-done of control buffers. */
void htc_ctrl_recv(htc_instance *inst, hif_nbuf *buf);
void htc_ctrl_send_done(htc_instance *inst, hif_nbuf *buf);
/* Sends control message {id, flags} on endpoint 0 (message 99 from other
 * threads); 0 when sent or posted. */
int htc_ctrl_msg_send(htc_instance *inst, uint16_t id, uint16_t flags);

/* Gives a received buffer back after a protocol violation or a 0-byte
 * receive: to its endpoint when it has one, else straight to the pipe. */
void htc_recv_drop(htc_instance *inst, uint32_t pipe, int ep, hif_nbuf *buf);
/* Undoes the receive path's header strip (when HTC_NBUF_F_HDR says it
 * is still stripped) and restores the full length. */
void htc_recv_buf_restore(htc_instance *inst, hif_nbuf *buf);
/* Posts one buffer on a pipe's receive ring (slot 8). */
void htc_recv_post(htc_instance *inst, uint32_t pipe, hif_nbuf *buf);
/* Forgets the control receive buffers (with the instances, when their
 * arena starts over). */
void htc_ctrl_rx_bufs_forget(void);

/* The pipe of a service in a direction (slot 36), or -1. */
int htc_pipe_lookup(uint32_t service_id, uint32_t dir);
