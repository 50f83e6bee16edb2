/*
 * Offload manager: who sees each received non-data frame, and the hooks
 * through which offloads see WMI events, vdev events and management frames.
 *
 * Firmware offloads register a handler under a fixed name id (0-37) with a
 * mask of frame classes.  Every non-data frame the MAC hands up (thread
 * message 1) is classified, checked for duplicates, offered to the built-in
 * consumers and to each registered handler whose mask matches, then
 * forwarded to the host's management receive path or dropped.
 *
 * Registration and the receive dispatch run only on "WLAN RT0" (thread
 * id 1); a call from any other thread records an error trace and changes
 * nothing.  The WMI event filter and the management receive hook list run
 * on their caller's thread.  No lock: RT0 owns the context.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_svc.h"
#include "types/offldmgr_rxbuf.h"

/* Installs hook as the WMI event send hook; name tells the registrant
 * (3: the HIF event back-pressure).  0, or -1 before the WMI service
 * exists. */
int offldmgr_register_wmi_hook(uint32_t name, wmi_send_hook_fn hook);
/* The name of the installed hook (0 when none). */
uint32_t offldmgr_wmi_hook_name(void);

struct wlan_ctx;
struct wlan_peer;
struct wlan_vdev;

/* The offload manager's module init (WLAN module init, "WLAN RT0"):
 * its lists, synchronisation objects and thread messages 1 and 87. */
void offldmgr_init(wlan_ctx *dev);
/* Non-zero once offldmgr_init has run. */
uint32_t offldmgr_is_init(void);

/* ---- received frames ------------------------------------------------------------ */

#define OFLDMGR_SYNC_MSG 87u

/* Frame classes (frmtyp). */
#define OFLD_FRM_MGMT 0x1u
#define OFLD_FRM_DATA 0x2u
#define OFLD_FRM_CTRL 0x4u
#define OFLD_FRM_PROBE_REQ 0x81u
#define OFLD_FRM_PROBE_RESP 0x101u
#define OFLD_FRM_BEACON 0x201u
#define OFLD_FRM_DISASSOC 0x801u
#define OFLD_FRM_AUTH 0x1001u
#define OFLD_FRM_DEAUTH 0x2001u
#define OFLD_FRM_ACTION 0x4001u
#define OFLD_FRM_BAR 0x8004u
#define OFLD_FRM_ACTION_NOACK 0x1000001u
#define OFLD_FRM_DESC_STATUS 0x20000000u
#define OFLD_FRM_DESC_ERR1 0x40000000u
#define OFLD_FRM_DESC_ERR0 0x80000000u
/* A frame too short for the header of its class. */
#define OFLD_FRM_NONE 0u

/* The class of a frame of len bytes, the header length of its class
 * checked: a frame too short for it has class OFLD_FRM_NONE. */
uint32_t offldmgr_frame_class(const uint8_t *frame, uint32_t len);

/* Handler results, OR-ed into the frame's status. */
#define OFLD_RES_NONE 0u
#define OFLD_RES_CONSUMED 1u
#define OFLD_RES_FWD_HANDLED 2u
#define OFLD_RES_FWD 4u

typedef uint32_t (*offldmgr_nondata_hdlr_t)(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);

#define OFLDMGR_NONDATA_IDS 38u
#define OFLDMGR_NONDATA_DEFAULT 38u

/* A registration slot (20 bytes on the target). */
struct offldmgr_nondata_entry {
    offldmgr_nondata_hdlr_t handler;
    void *arg;
    uint32_t mask;
    uint8_t spare;                /* cleared at registration */
    uint8_t refcnt;
    uint16_t cnt_res2;
    uint16_t cnt_res1;
    uint8_t pad[2];
};
static_assert(sizeof(void *) != 4 || sizeof(offldmgr_nondata_entry) == 20, "entry is 20 bytes");

/* 0 done; 3 a bad name id; -1 refused (wrong thread, or a registered entry
 * with another handler or argument), error trace recorded. */
int offldmgr_register_nondata(uint32_t name_id, offldmgr_nondata_hdlr_t handler, void *arg, uint32_t mask);
int offldmgr_deregister_nondata(uint32_t name_id);
/* The entry of name id (0-38), null outside. */
const offldmgr_nondata_entry *offldmgr_nondata_entry_get(uint32_t name_id);

/* The message-1 handler: a frame whose peer has a vdev goes to the
 * non-data dispatch; otherwise it is counted per MAC and released. */
void offldmgr_rx_msg_hdlr(wlan_peer *peer, offldmgr_rxbuf *buf);
/* The non-data dispatch (on RT0) of a frame received on MAC mac. */
struct wlan_pdev;
void _ofld_nondata_hdlr(wlan_peer *peer, wlan_pdev *mac, offldmgr_rxbuf *buf);
/* Gives the buffer back to its owner. */
void offldmgr_buf_release(offldmgr_rxbuf *buf);

/* Debug counters of the non-data path. */
struct offldmgr_nondata_stats {
    uint8_t pkt_rcv_cnt;
    uint8_t fwdcnt;
    uint8_t drop_cnt;
    uint8_t since_summary;
    uint8_t drop_at_summary;
    uint8_t pad[3];
    uint32_t dropped;             /* the context's drop count (duplicates and handlers) */
    uint32_t no_peer[3];          /* per MAC: frames without a peer */
};
const offldmgr_nondata_stats *offldmgr_nondata_stats_get(void);

/* Where a frame's TIM and supported-rates elements start in a beacon or
 * probe response (offsets into the frame; 0 when absent or cut short). */
struct offldmgr_bcn_ies {
    uint32_t tim_ofs;
    uint32_t rates_ofs;
};
/* Walks the elements of a beacon or probe response, every element length
 * checked against len: 0, or -1 when the frame is shorter than its fixed
 * fields or an element runs past the end. */
int offldmgr_bcn_ies_find(const uint8_t *frame, uint32_t len, offldmgr_bcn_ies *out);

/* Management subtypes (bit per subtype) that vdev 0 asks to see at the host
 * when the receive descriptor requests forwarding. */
void offldmgr_host_fwd_bitmap_set(uint32_t bitmap);

/* ---- WMI, vdev and management hooks -------------------------------------------- */

/* The offloads' WMI slot: the platform's fixed hook with the caller's
 * argument; a second registration must give the same argument (else -1
 * and an error trace).  Any thread. */
int offldmgr_register_wmi(void *arg);
/* The context on "WLAN RT0", else null with an error trace. */
void *offldmgr_get_ctx(void);

/* A WMI event filter: returns 24 when it took the event, 28 to drop it. */
typedef uint32_t (*offldmgr_wmi_filter_t)(void *ctx, uint32_t event_id, void *buf, uint32_t len);
#define OFLDMGR_WMI_FILTERS 4u
/* Puts a filter in slot idx (null clears it); -1 for a bad slot. */
int offldmgr_wmi_filter_set(uint32_t idx, offldmgr_wmi_filter_t filter);
/* The WMI layer's hook for an event about to be sent: 4 a filter took it,
 * 1 dropped (counted), 0 send it. */
uint32_t offldmgr_wmi_evt_filter(void *ctx, uint32_t event_id, void *buf, uint32_t len);
uint32_t offldmgr_wmi_evt_dropped(void);

/* vdev-event hooks, called with {event, vdev}. */
typedef void (*offldmgr_vdev_evt_hook_t)(uint32_t event, wlan_vdev *vdev);
#define OFLDMGR_VDEV_EVT_HOOKS 24u
int offldmgr_vdev_evt_hook_set(uint32_t idx, offldmgr_vdev_evt_hook_t hook);
void offldmgr_vdev_evt_notify(wlan_vdev *vdev, uint32_t event);

/* Management receive hooks (two slots). */
typedef uint32_t (*offldmgr_mgmt_rx_hook_t)(uint32_t first, uint32_t second, uint32_t third);
#define OFLDMGR_MGMT_RX_HOOKS 2u
int offldmgr_mgmt_rx_hook_set(uint32_t idx, offldmgr_mgmt_rx_hook_t hook);
/* Calls each present hook; a result of 28 stops the walk and is returned,
 * otherwise 0.  Each call lands in the 20-record history. */
uint32_t wlan_mgmt_rx_frame_dispatch(uint32_t first, uint32_t second, uint32_t third);
struct offldmgr_mgmt_hist_rec {
    uint32_t second;
    uint32_t third_low;
    uint32_t result;
};
#define OFLDMGR_MGMT_HIST 20u
const offldmgr_mgmt_hist_rec *offldmgr_mgmt_hist_get(uint32_t *next_idx);

/* Releases a scan-radio AP's start pause once traffic is heard on its DFS
 * channel while the MAC is on the vdev's home channel. */
void scan_radio_allow_tx_on_dfs_ofld_nondata_hdlr(wlan_vdev *vdev);
/* The scan client of type 13 (scheduler requester 13): around each foreign
 * channel of a scan whose request carries scan flag bit 13 or 14, the
 * vdev's peer's TIDs of mask 0x40000000 are flushed and blocked at the
 * channel's exit and unblocked at its entry (a scan-radio vdev only off
 * DFS channels). */
#define SCAN_RADIO_SCAN_REQUESTER 13u
struct wlan_scan_sch;
struct wlan_scan_event;
void scan_radio_foreign_chan_hdlr(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
