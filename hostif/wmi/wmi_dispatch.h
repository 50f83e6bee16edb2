/*
 * WMI command reception and dispatch.
 *
 * A command arrives as one HTC message on a WMI service's endpoint, on the
 * owner thread of that endpoint's downstream pipe.  wmi_htc_recv hands it
 * to wmi_dispatch_cmd, which records it in the thread's history, checks
 * its TLVs, finds its handler in the registered tables and runs it there
 * (execution modes 0 and 1) or forwards it to "WLAN BE" (2, message 19) or
 * "WLAN_OFFLOADS" (3, message 73).  The buffer always goes back to HTC, so
 * the host always gets its credit back.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/hif/hif.h"
#include "types/wmi_dispatch_tbl.h"

struct htc_service;

#define WMI_CMD_HDR_LEN 4u
#define WMI_CMD_HIST_RECS 25u
#define WMI_CMD_HIST_REC_BYTES 40u
#define WMI_CMD_SCRATCH_BYTES 128u
#define WMI_CMD_NO_HIST_ID 0x16001u

/* Thread messages. */
#define WMI_MSG_FWD_BE 19u        /* "WLAN BE" */
#define WMI_MSG_RETURN_BUF 20u    /* "WLAN_HIF" */
#define WMI_MSG_FWD_RT0 57u       /* "WLAN RT0" */
#define WMI_MSG_FWD_OFFLOADS 73u  /* "WLAN_OFFLOADS" */

/* Appends a table (registration order is search order); a table already
 * linked stays where it is. */
void wmi_register_dispatch_table(wmi_dispatch_tbl *tbl);
/* True when a registered table (or one waiting for the WMI context) holds
 * a handler for cmd_id. */
bool wmi_dispatch_has_cmd(uint32_t cmd_id);
/* Dispatches one command buffer (data at the WMI header, len the message
 * length): 1 the buffer may go back to HTC now, 0 it was handed on. */
int wmi_dispatch_cmd(uint32_t ep, hif_nbuf *buf);

/* Receive and connect callbacks of the WMI services. */
void wmi_htc_recv(uint32_t ep, hif_nbuf *buf);
uint32_t wmi_htc_connected(htc_service *svc, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len,
                           uint8_t *meta_out, uint32_t *meta_out_len);

/* Command history of a thread (threads 0 and 1 share set 0). */
struct wmi_cmd_hist_rec {
    uint32_t cmd_id;
    uint32_t zero;
    uint64_t t_rx;
    uint64_t t_done;
    uint8_t payload[16];
};
static_assert(sizeof(wmi_cmd_hist_rec) == WMI_CMD_HIST_REC_BYTES, "history record is 40 bytes");
const wmi_cmd_hist_rec *wmi_cmd_hist_get(uint32_t thread_id, uint32_t *next_idx);

/* What a thread is dispatching now (payload and length after the table
 * search), for crash records. */
void wmi_cmd_cur_get(uint32_t thread_id, const uint8_t **payload, uint32_t *len);

/* Where a command buffer goes back to: htc_return_buffers(0, ep, buf)
 * unless a replacement is installed (tests; null restores HTC). */
typedef void (*wmi_buf_return_fn)(uint32_t ep, hif_nbuf *buf);
void wmi_dispatch_buf_return_set(wmi_buf_return_fn fn);
/* Gives the buffer of a command handed to a special-command hook (its data
 * at the command's payload) back to HTC; the hook calls it once it is done
 * with the bytes. */
void wmi_special_cmd_buf_return(uint32_t ep, hif_nbuf *buf);

/* A forwarded command (data messages 19, 57, 73): the head, then
 * tlv_count parsed entries, then, when scratch_base is not 0, the 128
 * scratch bytes the entries pointed into (the receiving thread reuses its
 * scratch area at once). */
struct wmi_fwd_msg {
    uint32_t ep;
    hif_nbuf *buf;
    wmi_cmd_handler_t handler;
    wmi_parsed_ent *tlvs;       /* the entries that follow, where written */
    uint32_t cmd_id;
    uint32_t len;               /* payload length */
    uint32_t tlv_count;
    uintptr_t scratch_base;
};

/* Message handlers (registered through the thread table). */
void wmi_fwd_msg_be(void *arg, void *payload, uint16_t len);       /* 19, data message */
void wmi_fwd_msg_rt0(void *arg, void *payload, uint16_t len);      /* 57, data message */
void wmi_fwd_msg_offloads(void *arg, void *payload, uint16_t len); /* 73, data message */
void wmi_return_buf_msg(void *arg, uint64_t buf, uint32_t ep, uint32_t unused); /* 20 */
