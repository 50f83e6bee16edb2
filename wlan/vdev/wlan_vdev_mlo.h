/*
 * vdev multi-link support.  A vdev that is one link of a multi-link device
 * carries a multi-link context (the vdev MLO record of resmgr_mlo_mgr.h,
 * taken at create when the host gives an MLD address).  The vdev manager
 * uses it to suspend a link's home channel when the MLO manager takes the
 * link away (the vdev pauses for module 87, its channel requests and its
 * resource-manager link go, its peers' bandwidth updates are parked) and
 * to resume it later through a critical channel request, to find the
 * vdevs that share an MLD address, and to keep partner links informed of
 * pending channel-switch and quiet announcements.  Everything runs on
 * "WLAN RT0"; suspension and resumption are asked for by the link state
 * machine (resmgr_mlo_mgr_sm.h).
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"
#include "wlan/wlan_vdev_pause.h"

struct wlan_vdev;
struct wlan_peer;
struct mlomgr_vdev_mlo_info;
struct wlan_vdev_chreq_desc;

/* Pause of a suspension. */
#define WLAN_VDEV_MLO_SUSPEND_TIMEOUT_US 20000u
/* The resume request: type 8 within a window, priority 9. */
#define WLAN_VDEV_MLO_RESUME_WINDOW_US 1500000u
#define WLAN_VDEV_MLO_RESUME_SLOT_US 30000u
#define WLAN_VDEV_MLO_RESUME_PRIO 9u
/* Vdev events of suspension and resumption. */
#define WLAN_VDEV_EVT_HP_START_CH 11u
#define WLAN_VDEV_EVT_START_REQ_ENDED 12u
#define WLAN_VDEV_EVT_LINK_SUSPENDED 24u
#define WLAN_VDEV_EVT_LINK_RESUMED 25u
#define WLAN_VDEV_EVT_START_ENDED_AUTH 31u
/* Rate-control update kinds of the parked bandwidth changes. */
#define WLAN_VDEV_MLO_RC_PHYMODE 6u
#define WLAN_VDEV_MLO_RC_CHANGE_BW 2u
/* vdev_state bit 10: the first beacon is pending. */
#define WLAN_VDEV_STATE_MLO_FIRST_BCN (1u << 10)
/* offload_flags bits of resumption. */
#define WLAN_VDEV_OFFLD_MLO_BCN_REARM (1u << 16)
#define WLAN_VDEV_OFFLD_MLO_RESUMED (1u << 23)

/* The vdev's multi-link context, or null. */
mlomgr_vdev_mlo_info *wlan_vdev_mlo_ctx(const wlan_vdev *vdev);

uint32_t wlan_vdev_is_mlo(const wlan_vdev *vdev);
/* Flags bit 1: the link is suspended. */
uint32_t wlan_vdev_mlo_test_flag2(const wlan_vdev *vdev);
uint32_t wlan_vdev_mlo_mark_test(const wlan_vdev *vdev);
void wlan_vdev_mlo_mark_vdevs(uint32_t vdev_bitmap, uint32_t set);
void *wlan_vdev_mlo_link_info(uint32_t vdev_id);
/* Bit 9 of the link information's flags: the link was marked inactive
 * by a partner's link removal (0 without a link). */
uint32_t wlan_vdev_mlo_link_bit9(const wlan_vdev *vdev);
const uint8_t *wlan_vdev_mlo_mld_addr(uint32_t vdev_id);
/* The other vdevs whose MLD address equals this vdev's; 0 for an id above
 * 31, a vdev without context or with an all-zero address. */
uint32_t wlan_vdev_mlo_partner_bitmap(uint32_t vdev_id);
uint32_t wlan_vdev_mlo_mld_match(const wlan_vdev *vdev, const uint8_t addr[6]);
/* The vdev's own bit when it is multi-link. */
uint64_t wlan_vdev_mlo_vdev_bitmap(const wlan_vdev *vdev);

/* s = 0 applies the parked bandwidth updates of the vdev's peers; then
 * flags bit 1 = s. */
void wlan_vdev_mlo_set_suspended(wlan_vdev *vdev, uint32_t s);
/* Tells the vdev's WAL vdev whether its multi-link link is suspended
 * (the wal_link_state operation). */
void wlan_vdev_mlo_wal_link_state(wlan_vdev *vdev, uint32_t suspended);
void wlan_vdev_peers_bw_update(wlan_vdev *vdev);

/* 0 done, 24 pending. */
uint32_t mlo_vdev_suspend_home_chan(uint32_t vdev_id);
void mlo_vdev_suspend_pause_cb(wlan_vdev *vdev);
/* 0 nothing to do, 24 resumption under way. */
uint32_t mlo_vdev_resume_home_chan(uint32_t vdev_id);
void mlo_vdev_resume_cb(resmgr_chreq *chreq, uint32_t event, void *arg);
/* Drops the pending resume request (a station's disconnect). */
void wlan_vdev_mlo_del_resume_chreq(wlan_vdev *vdev);

void wlan_vdev_mlo_first_beacon_recv(wlan_vdev *vdev);
void wlan_vdev_mlo_partner_notify_pending(wlan_vdev *vdev, uint32_t element_id, uint32_t more);
void wlan_vdev_mlo_sched_event_hdlr(wlan_vdev *vdev, uint32_t event);
/* 14 not multi-link or no link, 0 otherwise. */
int32_t wlan_vdev_mlo_link_update(wlan_vdev *vdev, uint32_t kind, uint32_t mac_link, uint32_t more, uint32_t data);

/*
 * Neighbours of suspension and resumption, in one table so that tests can
 * stand in; wlan_vdev_mlo_ops_set(null) restores the defaults:
 *   pause, unpause:  the vdev pause (_wlan_vdev_pause, _wlan_vdev_unpause);
 *   chreq_create:    a started request for the vdev's channel
 *                    (resmgr_chreq_create and resmgr_chreq_start);
 *   chreq_delete:    stop and delete a request;
 *   link_create:     the vdev's resource-manager link from its start's link
 *                    request (the start's link creation);
 *   link_release:    unregister the vdev's resource-manager link;
 *   hp_lp_post:      the HP and LP requests (wlan_vdev_post_hp_lp_chreq);
 *   bw_pending:      a pending bandwidth change of the peer: 1 with the
 *                    change taken and cleared (default: none pending);
 *   rc_post:         a rate-control update to the peer's thread
 *                    (wlan_peer_rate_msg_post);
 *   wal_link_state:  tells the WAL vdev whether its link is suspended (the
 *                    default keeps it in the context's update flags);
 *   ie_update:       the WAL transmit path's per-link multi-link element
 *                    update (the default counts it).
 */
struct wlan_vdev_mlo_ops {
    int32_t (*pause)(wlan_vdev *vdev, uint32_t timeout_us, uint32_t module_id, wlan_vdev_pause_cb_t cb, void *arg);
    int32_t (*unpause)(wlan_vdev *vdev, uint32_t module_id, wlan_vdev_pause_cb_t cb, void *arg);
    void *(*chreq_create)(wlan_vdev *vdev, const wlan_vdev_chreq_desc *d, resmgr_chreq_cb cb, void *arg);
    void (*chreq_delete)(void *chreq);
    void *(*link_create)(wlan_vdev *vdev);
    void (*link_release)(wlan_vdev *vdev);
    void (*hp_lp_post)(wlan_vdev *vdev);
    uint32_t (*bw_pending)(wlan_peer *peer);
    void (*rc_post)(wlan_peer *peer, uint32_t kind, uint32_t word);
    void (*wal_link_state)(wlan_vdev *vdev, uint32_t suspended);
    void (*ie_update)(uint32_t hw_link, uint32_t mac_link, uint32_t kind, uint32_t more, uint32_t data);
};
void wlan_vdev_mlo_ops_set(const wlan_vdev_mlo_ops *ops);
/* The WAL link state the default wal_link_state keeps (update flags bit 0). */
#define WLAN_VDEV_MLO_UPD_WAL_SUSPENDED 0x1u
#define WLAN_VDEV_MLO_UPD_BCN_REFRESH 0x8u
