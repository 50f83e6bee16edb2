/*
 * The WLAN WMI service: the WMI context with its event pools and limits,
 * the three WMI services on HTC, the service's own commands (value echo,
 * recovery test) and the events that describe the target.
 *
 * wmi_svc_init runs once on the WLAN main init path before the host
 * connects; the service-ready builders run on the thread of the WMI init
 * command's handler.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstddef>
#include <cstdint>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"

#define WMI_SVC_CTX_BYTES 8112u
#define WMI_GEN_DESCS 112u
#define WMI_RSV_DESCS 8u
#define WMI_LOG_DESCS 16u

#define WMI_CONTROL_SVC 0x100u
#define WMI_CONTROL_SVC_WMAC1 0x105u
#define WMI_CONTROL_SVC_WMAC2 0x106u
#define WMI_CONTROL_SVC_DIAG 0x107u
#define WMI_CONTROL_SVC_DBG 0x108u
#define WMI_SVC_MAX_MSG 4088u
#define WMI_EP_NOT_CONNECTED 5u

#define WMI_TLV_TAG_DBGLOG_ARRAY 0x11u

/* Event classes and limits the service sets up. */
#define WMI_EVT_CLASS_RESERVE 0u
#define WMI_EVT_CLASS_LOG 1u
#define WMI_LARGE_DESCS 0u
#define WMI_SVC_CTRL_BLOCK_BYTES 156u
#define WMI_SVC_BLK56_BYTES 56u
#define WMI_SVC_CREDIT_CLASS 5u

/*
 * Command receive buffers the service hands to HTC at start: one less than
 * the entries of the host's default WMI downstream pipe, each of the HTC
 * receive size plus room for the HIF's 64-byte alignment of the data.
 */
#define WMI_CMD_RX_BUFS 31u
#define WMI_CMD_RX_ALIGN_PAD 64u
#define WMI_CMD_RX_DEFAULT_SIZE 4096u

/* Recovery-test command types. */
#define WMI_RECOVERY_TEST_DELAYED_ASSERT 1u
#define WMI_RECOVERY_TEST_RSSI_LOW 100u
#define WMI_RECOVERY_TEST_RSSI_HIGH 101u
#define WMI_RECOVERY_TEST_ASSERT_NOW 102u
#define WMI_RECOVERY_TEST_MLO_MODE1 200u
#define WMI_RECOVERY_TEST_MLO_MODE1_ALT 201u
#define WMI_RECOVERY_TEST_MLO_MODE2 202u
#define WMI_RECOVERY_TEST_MLO_CRASH_ALL 203u

#define WMI_SVC_FW_VERSION 0x140C864Bu
#define WMI_SVC_MSG_SIZE_DEFAULT 2048u

typedef uint32_t (*wmi_pre_dispatch_fn)(void *arg, uint32_t cmd_id, uint8_t *payload, uint32_t len);
typedef void (*wmi_special_cmd_fn)(void *ctx, uint32_t ep, hif_nbuf *buf);
typedef uint32_t (*wmi_send_hook_fn)(void *arg, uint32_t event_id, wmi_evt_buf *evt, uint32_t len);

struct wmi_evt_class {
    uint32_t limit;
    uint32_t count;
};

/* The one WMI context (WMI_SVC_CTX_BYTES, from wmi_mem_alloc). */
struct wmi_svc_ctx {
    /* pools (the general and reserve descriptors lie inside) */
    wmi_evt_buf gen_desc[WMI_GEN_DESCS];
    wmi_evt_buf rsv_desc[WMI_RSV_DESCS];
    wmi_evt_buf *log_desc;          /* WMI_LOG_DESCS, separate 896-byte block */
    wmi_evt_buf *cls7_desc;
    wmi_evt_buf *large_desc;
    uint32_t gen_count;
    uint32_t rsv_count;
    uint32_t log_count;
    uint32_t cls7_count;
    uint32_t large_desc_count;
    uint32_t opt_counts[3];
    wmi_evt_class cls[WMI_EVT_CLASSES];
    wmi_evt_class large;            /* the class-0 spill pool's limit and count */
    uint32_t large_release_mask[4]; /* general descriptors released with a large event */
    uint32_t gen_budget;
    uint8_t *gen_bufs;              /* WMI_GEN_DESCS x WMI_EVT_BUF_BYTES */
    /* dispatch */
    wmi_dispatch_tbl *tbl_head;
    wmi_dispatch_tbl *tbl_tail;
    uint8_t scratch[WMI_CMD_SCRATCH_BYTES];
    wmi_pre_dispatch_fn pre_dispatch;
    void *pre_dispatch_arg;
    wmi_special_cmd_fn special_7001;
    wmi_special_cmd_fn special_7006;
    wmi_special_cmd_fn special_f001;
    /* sending */
    uint32_t ep_ctrl;               /* endpoint of 0x100, 5 until connected */
    uint32_t ep_diag;               /* 0x107 */
    uint32_t ep_dbg;                /* 0x108 */
    wmi_send_hook_fn send_hook;
    void *send_hook_arg;
    uint32_t in_flight;
    wmi_evt_buf *last_sent;
    wmi_evt_buf *deferred;
    kora_mutex_t evt_mutex;
    /* the service */
    htc_service svc[3];             /* 0x100, 0x107, 0x108 */
    void *ctrl_block;               /* 156 bytes, arena 0 */
    void *blk56;
    kora_mutex_t svc_mutex;
    void *offld_comp_cb;
    uint32_t cleared_word;
};
static_assert(sizeof(wmi_svc_ctx) <= WMI_SVC_CTX_BYTES, "context fits its allocation");

/* The context (null before wmi_svc_init). */
wmi_svc_ctx *wmi_svc_ctx_get(void);

void wmi_svc_init(void *wlan_ctx);
/* The dispatch tables of the echo (0x1D001) and the recovery test
 * (0x1D008) that wmi_svc_init registers. */
struct wmi_dispatch_tbl;
const wmi_dispatch_tbl *wmi_svc_echo_tbl_get(void);
const wmi_dispatch_tbl *wmi_svc_recovery_tbl_get(void);
void wlan_wmi_send_dbg_ind(uint32_t value);
uint32_t wlan_wmi_svc_msg_size(uint32_t pdev);
/* Message handler: {u32 event id, u16 length, u16 class, length bytes}. */
void wlan_wmi_send_evt_from_msg(void *ignored, void *msg, uint16_t len);

/* The service's commands (one-entry dispatch tables, execution mode 1). */
void wlan_wmi_echo_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void _wmi_set_recovery_test_params(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The recovery test's record: the last type, whether its delay timer fired,
 * and the timer (armed on the thread that ran the command). */
struct wmi_recovery_test_rec {
    uint32_t type;
    uint32_t fired;
    uint32_t value;
    cmnos_timer timer;
};
const wmi_recovery_test_rec *wmi_recovery_test_get(void);

/* The recovery test's RSSI thresholds (types RSSI low and high): a list of
 * one-shot clients on "WLAN RT0"; each reading fed in calls the clients
 * whose armed threshold it crosses (low: at or below, high: at or above),
 * and the first crossing disarms that side in every client.  Each request
 * also registers its threshold byte as the host's client (client 1) on the
 * RSSI monitor of every station vdev; a crossing the monitor delivers
 * disarms that side in every client of that vdev's monitor and here. */
#define WMI_RECOVERY_RSSI_CLIENTS 4u
#define WMI_RECOVERY_RSSI_LOW 0x1u
#define WMI_RECOVERY_RSSI_HIGH 0x2u
struct wmi_recovery_rssi_client {
    uint32_t flags; /* WMI_RECOVERY_RSSI_* still armed */
    uint8_t thresh[2];
    uint8_t pad[2];
};
struct wmi_recovery_rssi {
    wmi_recovery_rssi_client clients[WMI_RECOVERY_RSSI_CLIENTS];
    uint32_t count;
};
wmi_recovery_rssi *wmi_recovery_rssi_get(void);
/* Arms one client: 0, or -1 when the list is full. */
int wmi_recovery_rssi_arm(uint32_t flags, const uint8_t thresh[2]);
void wmi_recovery_rssi_update(int32_t rssi);
/* Disarms side which (WMI_RECOVERY_RSSI_*) in every client. */
void wmi_recovery_rssi_disarm(uint32_t which);
void recovery_delay_timer_handle(cmnos_timer *timer, uint32_t arg);

/* The data-stall flush-complete event (0x1D013, class 2): info is the stall
 * record {vdev bitmap, stall type, reason code 1, reason code 2, reason
 * code 3}, or null. */
void wlan_debug_mesg_flush_compete(const uint32_t *info);

/* The buffers the service handed to HTC for commands (0 before). */
uint32_t wmi_svc_cmd_rx_buf_count(void);

/*
 * The binary log's two events.  wmi_dbglog_event sends one log buffer as
 * event 0x1D011 in place (no byte copied); done(desc) runs when the host
 * has it.  wlan_debug_mesg_flush_complete sends the flush-complete event
 * 0x1D013 (evt_buf: the caller's fatal-report buffer, or null).
 */
void wmi_dbglog_event(wlan_log_done_fn_t done, wlan_log_buf_desc *desc, uint32_t bytes, uint32_t dropped);
void wlan_debug_mesg_flush_complete(uint32_t reason, uint8_t *evt_buf);
void _wmi_debug_log_fatal_event(uint32_t code, uint8_t *buf);
