/*
 * WMI event buffers and sending.
 *
 * A sender takes an event buffer by class (wmi_event_alloc), fills its
 * TLVs and calls wmi_event_send; on "WLAN_HIF" the event goes to HTC at
 * once, from any other thread through message 58.  The send completion
 * returns on "WLAN_HIF" and the buffer goes back to its pool there or, by
 * message 60, on the thread that allocated it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"
#include "types/wmi_evt_buf.h"

#define WMI_EVT_CLASSES 9u
#define WMI_EVT_BUF_BYTES 384u /* a general descriptor's buffer */
#define WMI_EVT_HIST_RECS 25u
#define WMI_EVT_HIST_REC_BYTES 48u
#define WMI_EVT_HIST_NONE ((int16_t)-1)
#define WMI_EVT_MAX_LEN 4084u         /* largest event payload HTC carries */

/* Class-0 size that always takes the reserve pool. */
#define WMI_EVT_SIZE_RESERVE 0xAA55u

/* Thread messages. */
#define WMI_MSG_EVT_SEND 58u          /* "WLAN_HIF": {event, id, length} */
#define WMI_MSG_EVT_DONE 60u          /* the allocating thread: {event} */

/* Send-hook results. */
#define WMI_EVT_HOOK_PENDING 4u

inline hif_nbuf *wmi_evt_nbuf(wmi_evt_buf *e) { return reinterpret_cast<hif_nbuf *>(e); }

wmi_evt_buf *wmi_event_buf_alloc(uint32_t cls, uint32_t size, uint32_t flags);
wmi_evt_buf *wmi_event_alloc(uint32_t cls, uint32_t size);
wmi_evt_buf *wmi_event_alloc_large(uint32_t size);
/* Sends the event: payload length len (the WMI header is added). */
void wmi_event_send(wmi_evt_buf *evt, uint32_t event_id, uint32_t len);
/* Takes an event buffer of class cls (one of the classes that carry a
 * payload: 2-6 and 8) for len bytes, copies payload into it and sends it
 * as event_id; false (nothing sent) when no buffer was free. */
bool wmi_event_send_bytes(uint32_t cls, uint32_t event_id, const uint8_t *payload, uint32_t len);
int _WMI_SendEvent_HIF(wmi_evt_buf *evt, uint32_t event_id, uint32_t len);
void wmi_evt_buf_free(wmi_evt_buf *evt);
/* Send-done callback of the WMI services (list of event buffers). */
void wmi_evt_send_done(uint32_t ep, hif_nbuf *list);
void *wmi_mem_alloc(uint32_t size);

/* Message handlers (registered through the thread table). */
void wmi_evt_send_msg(void *arg, uint64_t evt, uint32_t event_id, uint32_t len);  /* 58 */
/* 60: {event, completion status, 1 when the event is on the deferred-free
 * list (then only the thread's deferred events are freed)}. */
void wmi_evt_done_msg(void *arg, uint64_t evt, uint32_t status, uint32_t deferred);

/* Status given to a completion callback: the host has the event, or the
 * event was released without reaching the host (dropped, refused, or an
 * id that is never sent). */
#define WMI_EVT_STATUS_OK 0u
#define WMI_EVT_STATUS_NOT_SENT 1u

/* Bytes in front of a general event's payload in its buffer. */
#define WMI_EVT_GEN_HDR_BYTES 12u     /* HTC header 8 and WMI header 4 */

/*
 * The neighbours the event path calls, in one table so that a test can
 * stand in for HTC, the thread messages and the caller's thread id; the
 * defaults are htc_send, cmnos_thread_msg_send to the thread of that id and
 * cmnos_thread_get_current_id.  msg_send returns 1 when the message is on
 * its way.  wmi_evt_ops_set(null) restores the defaults.
 */
struct wmi_evt_ops {
    int (*htc_send)(uint32_t instance, uint32_t ep, hif_nbuf *buf);
    uint32_t (*msg_send)(uint32_t thread_id, uint32_t msg_id, uint64_t p1, uint32_t p2, uint32_t p3);
    uint32_t (*thread_id)(void);
};
void wmi_evt_ops_set(const wmi_evt_ops *ops);

struct wmi_evt_hist_rec {
    uint32_t event_id;
    uint32_t thread_id;
    uint64_t t_sent;
    uint64_t t_done;
    uint8_t payload[16];
    uint16_t len;
    uint8_t zero[6];
};
static_assert(sizeof(wmi_evt_hist_rec) == WMI_EVT_HIST_REC_BYTES, "event history record is 48 bytes");
const wmi_evt_hist_rec *wmi_evt_hist_get(uint32_t *next_idx);
