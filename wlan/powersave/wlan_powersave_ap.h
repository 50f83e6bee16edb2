/*
 * Access-point power save, WLAN side: the host's per-peer power-save
 * parameters, the delivery of buffered group traffic after a DTIM beacon
 * (content after beacon, CAB) and the traffic-indication bitmap of the
 * beacon.
 *
 * The vdev manager makes an access-point vdev's context at vdev create
 * (wlan_ps_ap_vdev_attach: the CAB guard timer, the vdev event handler and,
 * when the WAL vdev exists, its handler of WAL vdev event 0x100) and gives
 * it back at delete.  Module start (wlan_ps_ap_module_start) registers
 * command 0xE001, installs the handler of thread message 6 and puts the
 * peer null-frame callback in the WAL soc.  Commands to the WAL's
 * access-point power save go as thread message 5 to the thread that owns
 * the vdev's pdev (wlan_ps_ap_send_message), whatever their kind: this
 * thread never touches the WAL's power-save state itself.
 *
 * CAB runs on "WLAN BE": a DTIM beacon whose TIM has the multicast bit
 * starts it when multicast queue 16 or 17 holds frames (guard timer 512 us
 * per TU of the beacon interval, command 20); queue 17 is delivered before
 * queue 16, flags 11 while the other queue also holds frames, else 9; CAB
 * ends (command 5) when both are empty, on the guard timer, on WAL peer
 * event 16 of the multicast peer (the end of a queue's grant; after queue
 * 17's, queue 16 is delivered next while it holds frames), on any beacon
 * that is not such a DTIM
 * beacon (status 1), and on vdev down or stop (status 0).  A transmitting
 * vdev of a multiple-BSSID set does the same for its up non-transmitting
 * members on its MAC.  Nothing from the host is trusted: unknown vdevs and
 * peers end a command silently; a message that finds no room is logged and
 * lost.  Not handled here: PS-poll and U-APSD service (the WAL's).
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;
struct wal_vdev;
struct wal_vdev_event;
struct wal_peer;
struct wal_peer_event;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

/* The context of an access-point vdev. */
#define WLAN_PS_AP_F_CAB 0x1u
struct wlan_ps_ap_ctx {
    uint8_t in_use;
    uint8_t flags;     /* WLAN_PS_AP_F_* */
    uint8_t peer_hook; /* the multicast peer's event 16 handler is registered */
    uint8_t pad;
    wlan_vdev *vdev;
    wal_peer *hook_peer;
    cmnos_timer cab_timer;
};

/* The DTIM indication word of WAL vdev event 0x100 (the beacon sent). */
#define WLAN_PS_AP_BCN_DTIM 0x1u      /* the beacon is a DTIM beacon */
#define WLAN_PS_AP_BCN_TIM_MCAST 0x2u /* its TIM has the multicast bit */
#define WLAN_PS_AP_WAL_EVT_BCN 0x100u
/* WAL peer event of the multicast peer: its queue drained. */
#define WLAN_PS_AP_PEER_EVT_DRAINED 0x10u
/* CAB delivery flags. */
#define WLAN_PS_AP_CAB_FLAGS_LAST 9u
#define WLAN_PS_AP_CAB_FLAGS_MORE 11u
/* Guard timer: 512 us per TU of the beacon interval. */
#define WLAN_PS_AP_CAB_US_PER_TU 512u
/* Kinds of message 6. */
#define WLAN_PS_AP_MSG_HOST_TX_PAUSE 6u
#define WLAN_PS_AP_MSG_STA_PEER_A 9u
#define WLAN_PS_AP_MSG_STA_PEER_B 10u
#define WLAN_PS_AP_MSG_PEER_QUEUE 11u

/* ---- the context's life ------------------------------------------------------------- */

/* The access-point vdev's context (null for other vdevs or an empty pool);
 * logs "AP_PS_DBGID_VDEV_CREATION_FAILURE AP PS:vdev_id = %d vdev alloc
 * failed" when none is left. */
wlan_ps_ap_ctx *wlan_ps_ap_vdev_attach(wlan_vdev *vdev);
/* Removes the hooks, stops the guard timer and returns the context. */
void wlan_ps_ap_vdev_detach(wlan_vdev *vdev);
wlan_ps_ap_ctx *wlan_ps_ap_ctx_get(const wlan_vdev *vdev);
uint32_t wlan_ps_ap_ctxs_in_use(void);
/* Registers 0xE001, installs message 6 and the null-frame callback. */
void wlan_ps_ap_module_start(void);
const wmi_dispatch_tbl *wlan_ps_ap_wmi_tbl_get(void);

/* ---- commands to the WAL ------------------------------------------------------------ */

/* Posts {command, 0, handle, param, value} as message 5 to the MAC's thread:
 * 0 posted, 1 dropped (param 3 or 4, logged "wlan_ps_ap_send_message:
 * dropped command id: %d"), 2 no vdev or command, 3 no room ("... null
 * cmd_data"). */
uint32_t wlan_ps_ap_send_message(wlan_vdev *vdev, uint32_t command, void *handle, uint32_t param, uint32_t value);

/* ---- handlers ----------------------------------------------------------------------- */

void wlan_ps_ap_peer_param_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_ps_ap_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg);
void wlan_ps_ap_wal_vdev_event_handler(wal_vdev *wvdev, wal_vdev_event *evt, void *arg);
void wlan_ps_ap_wal_peer_event_handler(wal_peer *peer, wal_peer_event *evt);
/* Message 6 (a data handler): {kind, reserved, handle, value, value}. */
void wlan_ps_ap_msg_handler(void *arg, void *payload, uint16_t length);
/* The WAL soc's peer null-frame callback: 3 for a peer without power-save
 * context or a failed send, else 0. */
uint32_t wlan_ps_ap_peer_null_cb(wal_peer *peer, uint32_t flags, uint32_t ac);

/* ---- CAB ---------------------------------------------------------------------------- */

/* The WAL's multicast queues as CAB sees them, and the AID bits of its
 * sleeping stations as the beacon's TIM takes them (tests replace them;
 * a null tim_update is the WAL's). */
struct wlan_ps_ap_ops {
    uint32_t (*mcast_queued)(const wal_vdev *vdev, uint32_t tid);
    void (*mcast_deliver)(wal_vdev *vdev, uint32_t tid, uint32_t nframes, uint32_t flags);
    uint32_t (*tim_update)(wal_vdev *vdev, uint8_t *bitmap, uint32_t len);
};
void wlan_ps_ap_ops_set(const wlan_ps_ap_ops *ops); /* null: the WAL's */
const wlan_ps_ap_ops *wlan_ps_ap_ops_get(void);
/* A beacon of the vdev sent with its DTIM indication word. */
void wlan_ps_ap_beacon_sent(wlan_vdev *vdev, uint32_t dtim_word);
/* The next delivery of a running CAB: the next queue with frames goes to
 * the scheduler, or CAB ends with status 1 when both are empty. */
void wlan_ps_ap_cab_deliver(wlan_ps_ap_ctx *ctx);
/* Ends a running CAB with status (1 drained or timed out, 0 vdev down). */
void wlan_ps_ap_cab_end(wlan_ps_ap_ctx *ctx, uint32_t status);

/* ---- the beacon's TIM --------------------------------------------------------------- */

/* The partial-virtual-bitmap offset of the 256-byte bitmap from start. */
uint32_t wlan_ps_ap_tim_offset(const uint8_t *bitmap, uint32_t start);
struct wlan_ps_ap_tim {
    uint8_t bitmap[16];
    uint8_t len;        /* 16 */
    uint8_t mcast;      /* a multicast queue holds frames and the DTIM indication is set */
    uint8_t any;        /* a bit of the bitmap is set */
    uint8_t changed;    /* the WAL's bitmap changed since its last call */
    uint16_t bcn_value; /* from the vdev's beacon record */
    uint16_t pad;
};
static_assert(sizeof(wlan_ps_ap_tim) == 24 && offsetof(wlan_ps_ap_tim, bcn_value) == 20, "TIM record layout");
/* Fills out on "WLAN RT0" (0); elsewhere, or without vdev, 1 and nothing. */
uint32_t wlan_ps_ap_tim_build(wlan_vdev *vdev, uint32_t dtim_word, uint16_t bcn_value, wlan_ps_ap_tim *out);
