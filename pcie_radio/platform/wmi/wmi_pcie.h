/*
 * The WMI service of the PCIe-radio image (source wmi_svc): the host's
 * commands from the WMI control endpoint to their handlers, and the
 * firmware's events back, with event classes, pools and quotas, the event
 * history and the send completion.
 *
 * Who calls: WLAN_HIF's body registers the service with HTC (service
 * 0x100); commands arrive on the servicing thread of the WMI receive pipe
 * and are handled on RT0 (from any other thread they go there as message
 * 57), which runs wmi_cmd_rx_in_thread and posts the buffer to WLAN_HIF
 * (message 20) to go back to its pipe.  Events are allocated and sent on
 * threads 0 and 1 only (any other thread gets no buffer); a send from
 * thread 1 travels to WLAN_HIF as message 58.  Completions post message 59
 * to the allocating thread when it is not WLAN_HIF.
 *
 * Input from the host is never trusted: a command shorter than its header
 * (id 0: shorter than 8 bytes) is dropped, counted and its buffer given
 * back; an id without a table, or whose entry asks a larger minimum
 * length, is recorded and dropped.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "pcie_radio/platform/htc/htc_pipe.h"

#define WMI_PCIE_SVC 0x100u
#define WMI_PCIE_HDR 4u
#define WMI_PCIE_HEADROOM (WMI_PCIE_HDR + HTC_PIPE_HDR)
#define WMI_PCIE_CLASSES 8u
#define WMI_PCIE_SMALL 52u
#define WMI_PCIE_MEDIUM 372u
#define WMI_PCIE_GENERAL 2036u
#define WMI_PCIE_HIST 25u
#define WMI_PCIE_CLASS0_MARK 43605u

/* Thread messages. */
#define WMI_PCIE_MSG_CMD_RX 57u
#define WMI_PCIE_MSG_BUF_RETURN 20u
#define WMI_PCIE_MSG_EVT_SEND 58u
#define WMI_PCIE_MSG_EVT_RELEASE 59u

/* Special command ids. */
#define WMI_PCIE_CMD_7001 0x7001u
#define WMI_PCIE_CMD_7006 0x7006u
#define WMI_PCIE_CMD_F001 0xF001u
#define WMI_PCIE_CMD_UTF 0x1D002u
#define WMI_PCIE_CMD_NO_HIST 0x16001u
#define WMI_PCIE_EVT_NO_HIST 0x7001u
#define WMI_PCIE_EVT_DBGLOG 0x1D011u
#define WMI_PCIE_EVT_TRACE_MEM 0x16005u
#define WMI_PCIE_TAG_TRACE_MEM 0x18Du
#define WMI_PCIE_CMD_INIT 0x1u
#define WMI_PCIE_EVT_SVC_READY 0x1u
#define WMI_PCIE_EVT_READY 0x2u
#define WMI_PCIE_EVT_SVC_AVAILABLE 0x3u
#define WMI_PCIE_EVT_SVC_READY_EXT 0x4009u
#define WMI_PCIE_EVT_SVC_READY_EXT2 0x4022u
#define WMI_PCIE_HOOK_GO_ON 2u
#define WMI_PCIE_HOOK_PENDING 4u

typedef void (*wmi_evt_release_fn)(void *arg);

/* An event buffer; the HTC buffer comes first, so a completed HTC
 * buffer is its descriptor. */
struct wmi_evt_desc {
    hif_buf nb;
    uint8_t *data; /* TLV data */
    uint32_t len;
    wmi_evt_release_fn release;
    void *release_arg;
    uint32_t cls;
    uint16_t flags; /* bit 0 in use; bit 1 the binary log's event (its completion logs nothing) */
    uint16_t hist;
    uint8_t thread;
    uint8_t pool;
    uint8_t *area; /* own data area (classes other than 0, 1, 7) */
};

struct wmi_evt_hist {
    uint32_t id;
    uint32_t thread;
    uint64_t send_time;
    uint64_t done_time;
    uint8_t data[16];
    uint16_t len;
};

struct wmi_cmd_hist {
    uint32_t id;
    uint32_t len;
    uint64_t rx_time;
    uint64_t done_time;
    uint32_t params[2];
};

/* A command handler: (0, id, data, length) -> 0 handled. */
typedef int (*wmi_pcie_cmd_fn)(void *ctx, uint32_t id, const uint8_t *data, uint32_t len);
struct wmi_pcie_entry {
    uint32_t id;
    wmi_pcie_cmd_fn handler;
    uint32_t min_len;
};
/* A table of count entries; its registration sets first_id and last_id to
 * its entries' lowest and highest id, so the ids need not follow on. */
struct wmi_pcie_dispatch_tbl {
    wmi_pcie_dispatch_tbl *next;
    uint32_t first_id;
    uint32_t count;
    const wmi_pcie_entry *entries;
    uint32_t last_id;
};

typedef uint32_t (*wmi_pre_send_fn)(void *arg, uint32_t id, wmi_evt_desc *ev, uint32_t len);
typedef uint32_t (*wmi_pre_dispatch_fn)(void *arg, uint32_t id, const uint8_t *data, uint32_t len);
typedef void (*wmi_special_fn)(const uint8_t *data, uint32_t len);

/* Pools: small, medium, class 0, class 1, class 7, general. */
#define WMI_PCIE_POOLS 6u
#define WMI_PCIE_POOL_DESCS 16u

struct wmi_pcie_ctx {
    wmi_pcie_dispatch_tbl *head;
    wmi_pcie_dispatch_tbl *tail;
    uint32_t evt_ep;
    uint32_t outstanding;
    wmi_pre_send_fn pre_send;
    void *pre_send_arg;
    wmi_pre_dispatch_fn pre_dispatch;
    void *pre_dispatch_arg;
    wmi_special_fn special[3];           /* 0x7001, 0x7006, 0xF001 */
    wmi_pcie_cmd_fn utf;                 /* 0x1D002 */
    uint32_t quota[WMI_PCIE_CLASSES][2]; /* {limit, used} */
    uint32_t general_free;
    wmi_evt_desc pool[WMI_PCIE_POOLS][WMI_PCIE_POOL_DESCS];
    uint32_t pool_n[WMI_PCIE_POOLS];
    htc_pipe_svc svc;
    htc_pipe_inst *htc;
    wmi_cmd_hist cmd_hist[WMI_PCIE_HIST];
    uint32_t cmd_hist_idx;
    uint32_t cmd_short;     /* commands shorter than their header */
    uint32_t cmd_unknown;   /* ids without a table */
    uint32_t evt_unsent;    /* events kept from HTC (byte 3 says so, no endpoint), released */
    uint32_t stale_returns; /* buffers handed back after HTC was made anew */
    uint32_t total_drops;
};
extern wmi_pcie_ctx wmi_ctx;
extern wmi_evt_hist wmi_evt_history[WMI_PCIE_HIST];
extern uint32_t wmi_evt_history_idx;

/* Lays the pools and quotas out afresh and registers the service with
 * htc (when given). */
void wmi_pcie_init(htc_pipe_inst *htc);
/* Links the table at the end of the list; a table already in the list is
 * left where it is. */
void wmi_register_dispatch_table(wmi_pcie_dispatch_tbl *tbl);

wmi_evt_desc *_WMI_AllocEvent_Ext(uint32_t cls, uint32_t len);
/* Classes 0, 1, 7: the caller's data (with 12 bytes of room in front). */
void wmi_evt_set_ext(wmi_evt_desc *ev, uint8_t *data, wmi_evt_release_fn release, void *arg);
void wmi_event_send(wmi_evt_desc *ev, uint32_t id, uint32_t len);
void wmi_evt_send_to_htc(wmi_evt_desc *ev, uint32_t id, uint32_t len);
void wmi_evt_complete_rt(wmi_evt_desc *chain);
void wmi_event_free(wmi_evt_desc *ev);
void wmi_event_release_desc(wmi_evt_desc *ev);
/* 0 passes, -1 fails. */
int wmi_tlv_check_event(const uint8_t *buf, uint32_t len, uint32_t id);

/* A received command (buffer data at the WMI header). */
void wmi_cmd_rx_in_thread(uint32_t ep, hif_buf *buf);
/* Message 57's handler on RT0: {buffer, endpoint}. */
void wmi_cmd_rx_msg_hdlr(void *arg, uint64_t buf, uint64_t ep, uint64_t);
/* 1 handled, 0 not (no table, or passed over). */
uint32_t wmi_dispatch_cmd(uint32_t id, const uint8_t *data, uint32_t len);

/* Thread-message handlers. */
/* The count of layouts of the service: message 20 carries it, and a
 * buffer handed back for an earlier one is dropped (counted in
 * stale_returns), not given to the pipes HTC made anew. */
uint32_t wmi_pcie_start(void);
void wmi_cmd_buf_return(void *arg, uint64_t buf, uint64_t ep, uint64_t);
void wmi_evt_send_msg_hdlr(void *arg, uint64_t ev, uint64_t id, uint64_t len);
void wmi_event_release(void *arg, uint64_t ev, uint64_t, uint64_t);
