/*
 * WLAN peers: the layer's peer records (wlan_peer, in wlan_vdev.h), their
 * table, allocation with the WAL peer, free and the delete confirmation,
 * the peer history ring, and the peer WMI commands create and delete with
 * their response events.
 *
 * Everything runs on "WLAN RT0" except the delete confirmation, which runs
 * on the thread that owns the peer's WAL pdev.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_tlv_defs.h"
#include "wlan/wlan_vdev.h"

struct wlan_ctx;
struct wal_vdev;
struct wal_pdev;
struct wal_peer;
struct wlan_pdev;
struct wmi_parsed_ent;

/* Announces the peer services 79, 92 and 396 (in that order), registers the
 * peer thread messages and the peer command table; called once by the WLAN
 * start-up. */
void wlan_peer_init(wlan_ctx *dev);

/* ---- history ring ------------------------------------------------------------- */

#define WLAN_PEER_HIST_RECS 128u
#define WLAN_PEER_HIST_CREATE 1u
#define WLAN_PEER_HIST_DELETE 2u
#define WLAN_PEER_HIST_ASSOC 3u
#define WLAN_PEER_HIST_NO_PEER 0xFFFFu

struct wlan_peer_hist_rec {
    uint64_t time_us;
    uint32_t event;                   /* WLAN_PEER_HIST_* */
    uint32_t constant;                /* 8 */
    uint32_t mac_tail;                /* MAC bytes 2..5, byte 2 in bits 24-31 */
    uint32_t peer_type;               /* WLAN_PEER_HIST_NO_PEER without a peer */
    wlan_vdev *vdev;
    uint8_t vdev_id;                  /* 255 without vdev */
    uint8_t opmode;                   /* 255 without vdev */
    uint16_t pad;
    uint32_t spare[2];
};
static_assert(sizeof(void *) != 4 || sizeof(wlan_peer_hist_rec) == 40, "history record is 40 bytes");

/* Creates the peer history ring (resource init, "WLAN RT0"). */
void wlan_peer_history_init(wlan_ctx *dev);
/* Non-zero once the history ring exists. */
uint32_t wlan_peer_history_ready(void);
/* Writes a record (nothing before the ring exists); peer_type is the
 * type, or WLAN_PEER_HIST_NO_PEER. */
void wlan_peer_history_add(uint32_t event, const uint8_t mac[6], uint32_t peer_type, wlan_vdev *vdev);
/* The ring and the index of the next record to write. */
const wlan_peer_hist_rec *wlan_peer_history_get(uint32_t *next_idx);

/* ---- neighbours ---------------------------------------------------------------- */

/* The peer manager's neighbours, in one table so that a test can stand in
 * for them: the record and extension pools (prio 1 or 10), the WAL peer
 * allocation (default wal_peer_alloc), the WAL free (_wal_peer_free), the
 * WAL's confirmation (wal_peer_delete_conf_msg_hdlr), and the check that
 * a confirmation may run here (the WAL peer is being deleted and the
 * current thread owns its pdev).  wlan_peer_ops_set(null) restores them. */
struct wlan_peer_ops {
    void *(*rec_alloc)(uint32_t prio);
    void (*rec_free)(void *rec);
    void *(*ext_alloc)(uint32_t prio);
    void (*ext_free)(void *ext);
    uint32_t (*wal_alloc)(wal_vdev *vdev, wal_peer **out, const uint8_t mac[6], const uint8_t *mac2, void *owner,
                          uint32_t peer_type, wal_pdev *pdev);
    void (*wal_free)(wal_peer *peer);
    void (*wal_conf)(wal_peer *peer);
    bool (*conf_ok)(const wal_peer *peer);
    /* The WAL peer parameter set (default wal_peer_set_param_active) and
     * the GreenAP engine (default wlan_pdev_set_greenap_cmd); null takes
     * the default. */
    void (*wal_set_param)(wal_peer *peer, uint32_t id, uint32_t value);
    int (*greenap)(wlan_pdev *pdev, uint32_t state, uint32_t mode, uint32_t option);
    /* The WAL's release of a delete-all's queued peers (default
     * wal_vdev_delete_all_peer_resume); null takes the default. */
    void (*wal_del_all_resume)(wal_vdev *vdev);
};
void wlan_peer_ops_set(const wlan_peer_ops *ops);
const wlan_peer_ops *wlan_peer_ops_get(void);
/* The live peer whose WAL peer is wp (through the WAL peer's owner), or
 * null. */
wlan_peer *wlan_peer_of_wal_peer(const wal_peer *wp);
/* A WAL peer parameter through the table's wal_set_param. */
void wlan_peer_wal_set_param(wal_peer *peer, uint32_t id, uint32_t value);

/* ---- table and lookups ------------------------------------------------------- */

/* Slots of the layer's peer table. */
#define WLAN_PEER_TBL_SLOTS 512u

/* From table index `index` on: the next peer of vdev (any vdev for
 * wlan_peer_get_next_all), its index in *next; false when there is none.
 * Callers loop with index = *next + 1. */
bool wlan_peer_get_next(const wlan_vdev *vdev, uint32_t index, uint32_t *next, wlan_peer **peer);
bool wlan_peer_get_next_all(wlan_ctx *dev, uint32_t index, uint32_t *next, wlan_peer **peer);
/* The vdev's peer with that MAC; null for a null vdev or the zero MAC.  A
 * type-0x81 peer only on vdevs other than AP and mode 6, on the vdev's MAC. */
wlan_peer *wlan_find_peer(wlan_vdev *vdev, const uint8_t mac[6]);
/* The first peer anywhere with that MAC; null for the zero MAC. */
wlan_peer *wlan_peer_find_by_macaddr_all(wlan_ctx *dev, const uint8_t mac[6]);
/* Peers of the vdev still holding records. */
uint32_t wlan_peer_vdev_peer_count(const wlan_vdev *vdev);
/* Peers of the vdev other than its BSS peer, type 0x81 and peers being
 * deleted. */
uint32_t wlan_peer_vdev_active_count(const wlan_vdev *vdev);

/* Client peers (types other than 1, 2, 0x80 and 0x81) over all AP vdevs
 * and vdevs of modes 4 and 6. */
uint32_t wlan_peer_ap_client_count(const wlan_ctx *dev);
/* Whether the peer's link record in its multi-link peer carries link flag
 * bit 0, 1 or 4 (sel 0, 1, 2); false without a link record. */
bool wlan_peer_ml_link_flag_test(const wlan_peer *peer, uint32_t sel);
/* The peer's multi-link peer record, or null. */
void *wlan_peer_get_ml_peer_record(const wlan_peer *peer);

/* ---- allocation and free -------------------------------------------------------- */

/* Allocation status beside the WAL's: refused (existing peer being
 * deleted, a second BSS peer of a station, no record left). */
#define WLAN_PEER_ALLOC_REFUSED 1u
/* The WAL status that makes create answer 2. */
#define WLAN_PEER_WAL_STATUS_AST_FULL 8u

wlan_peer *wlan_peer_alloc(wlan_vdev *vdev, const uint8_t mac[6], uint32_t peer_type, uint32_t *status);
wlan_peer *wlan_peer_alloc_on_mac(wlan_vdev *vdev, const uint8_t mac[6], uint32_t peer_type, uint32_t mac_id);
void wlan_peer_free(wlan_vdev *vdev, wlan_peer *peer);
void wlan_peer_delete(wlan_peer *peer, uint32_t no_resp);

/* Handler of thread message 10 (peer delete confirmation, p1: the WAL
 * peer) on the pdev's peer thread: releases the WLAN layer's state of the
 * peer, then the WAL's records. */
void wlan_peer_delete_conf_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* The delete-all confirmation's part for one WAL peer of its waiting
 * list: the single confirmation's steps without a response and without
 * completing a pending vdev delete (rate-control node, the WAL's
 * confirmation, power hold, the record back to its pool).  false, with
 * nothing done, when the WAL peer names no live wlan_peer with a vdev. */
bool wlan_peer_delete_all_conf_one(wal_peer *wp);

/* Per-MAC state: pending-delete bitmap (1024 bits by sw_peer_id) and the
 * power-management hold count. */
#define WLAN_PEER_PENDING_BITS 1024u
bool wlan_peer_pending_delete_test(uint32_t mac_id, uint32_t sw_peer_id);
/* IBSS vdevs: the BSS peer's summary flag (peer-flag bit 1) is set while
 * no associated peer with a non-zero MAC and flag bit 1 clear exists, and
 * the same value goes to the WAL as peer parameter 0. */
void wlan_peer_ibss_recompute(wlan_vdev *vdev);
#define WLAN_PEER_F_IBSS_SUMMARY 0x2u

/* Sets the peer's bit in its MAC's pending-delete bitmap (an id outside
 * the bitmap is only counted). */
void wlan_peer_pending_delete_mark(const wlan_peer *peer);
uint32_t wlan_peer_pm_hold_count(uint32_t mac_id);

/* Counters of the peer commands and allocations (one set for the device). */
struct wlan_peer_counters {
    uint32_t create_cmds;
    uint32_t create_refused;
    uint32_t alloc_fail_wal;
    uint32_t alloc_fail_pool;
    uint32_t delete_cmds;
    uint32_t delete_no_wal_peer;
    uint32_t delete_no_vdev;
    uint32_t delete_dup;
    uint32_t pending_id_bad;
    uint32_t evt_alloc_fail;
    uint32_t ext_alloc_fail;
    uint32_t sta_peer_free;           /* station peers other than BSS and TDLS torn down */
};
const wlan_peer_counters *wlan_peer_counters_get(void);
/* The same, for the peer command handlers to count in. */
wlan_peer_counters *wlan_peer_counters_bump(void);

/* ---- WMI ------------------------------------------------------------------------- */

#define WLAN_PEER_RESP_EVT_LEN 20u
/* Create response status. */
#define WLAN_PEER_CREATE_OK 0u
#define WLAN_PEER_CREATE_FAIL 1u
#define WLAN_PEER_CREATE_AST_FULL 2u

/* The peer command table: 28 commands 0x6001-0x6025 (not 0x6011-0x6018,
 * 0x6022), execution mode 1. */
#define WLAN_PEER_WMI_CMDS 28u
void wlan_peer_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_peer_wmi_register(wlan_ctx *dev);
struct wmi_dispatch_tbl;
wmi_dispatch_tbl *wlan_peer_wmi_tbl_get(void);
void wlan_peer_create_cmd_hdlr(wmi_parsed_ent *tlvs, uint32_t len);
void wlan_peer_delete_cmd_hdlr(wmi_parsed_ent *tlvs, uint32_t len);
/* Sends WMI_PEER_DELETE_RESP_EVENTID for mac on the vdev (needs the vdev). */
void wlan_peer_send_delete_resp(wlan_vdev *vdev, const uint8_t mac[6]);

/* Thread message 45 on "WLAN RT0": deauthenticate a sender the vdev has
 * no peer for.  The registered handler takes the header form below; the
 * call form (p1 the vdev id, p2 the address's first four bytes, p3 the
 * last two) serves direct callers. */
#define WLAN_PEER_MSG_DEAUTH_UNKNOWN 45u
/* Sends a deauthentication with reason 7 (class-3 frame from a station
 * that is not associated) from vdev to addr.  0 sent, -1 not (no or a free
 * vdev, a group address, no buffer, the WAL refused). */
int32_t wlan_peer_deauth_unknown_sender(wlan_vdev *vdev, const uint8_t addr[6]);
void wlan_peer_deauth_unknown_sender_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 45 as the receive duplicate check posts it: the first 24 bytes
 * of the frame's 802.11 header; the vdev whose address is the frame's
 * address 1 answers the sender (address 2). */
#define WLAN_PEER_UNKNOWN_HDR_LEN 24u
#define WLAN_PEER_UNKNOWN_VDEV_IDS 128u
void wlan_peer_deauth_unknown_hdr_msg(void *arg, void *payload, uint16_t length);
