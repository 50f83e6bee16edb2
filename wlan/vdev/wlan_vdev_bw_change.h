/*
 * vdev bandwidth change without a restart.  The host asks for a new width
 * through vdev parameter 0xBA (wlan_vdev_change_bw_with_notify); the
 * multi-link code asks through the same entry.  The change is ordered so
 * that peers never use a wider channel than the one programmed: widening
 * moves the peers (a station's BSS peer, an AP's beacon bandwidth mode)
 * first and the channel after; narrowing moves the peers first and the
 * channel only in the second half (wlan_vdev_bw_change_smps_compl_cb).  The
 * channel goes to the resource manager as an update of the vdev's link.
 * A suspended multi-link vdev defers the change until the MLO manager
 * reports its link active again.  Everything runs on "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;
struct mlomgr_ml_bss;
struct mlomgr_notif;
struct resmgr_vc_chan_param;

/* Bandwidth codes: 0 20 MHz, 1 40, 2 80, 3 160, 4 320; 5 none. */
#define WLAN_BW_CODE_NONE 5u

/* Host channel width w (0-9, above 9 none) as a bandwidth code; a code 5,
 * a missing or a vdev that is not up logs "wlan_vdev_change_bw_with_notify
 * invalid VDEV or wmi_chan_width %d is invalid" and changes nothing. */
void wlan_vdev_change_bw_with_notify(wlan_vdev *vdev, uint32_t w);
/* The MLO manager's event callback of a deferred change (code 3: apply
 * the stored width, then unregister). */
void wlan_vdev_bw_change_mlo_evt_handler(mlomgr_ml_bss *ml_bss, void *arg, const mlomgr_notif *evt);
/* Applies bandwidth code n to an up vdev (clamped to the start channel and
 * the AP operating bandwidth). */
void wlan_vdev_start_bw_change(wlan_vdev *vdev, uint32_t n);
/* Second half of a change: narrows the peers, then the channel. */
void wlan_vdev_bw_change_smps_compl_cb(wlan_vdev *vdev);
/* The saved start channel back in the channel record with PHY mode
 * phy_mode, the link updated with it, the MAC's placement redone. */
void wlan_vdev_apply_chan_phymode(wlan_vdev *vdev, uint32_t phy_mode);
/* code when it is 1 to 4, else 0. */
uint32_t wlan_bw_code_valid(uint32_t code);
/* Kind 0: the peer's bandwidth code; kinds 1 and 2: rate control's PHY
 * type codes (320/160/80/40 and EHT/HE/VHT/HT). */
uint32_t wlan_peer_get_rc_phy_type(const wlan_peer *peer, uint32_t kind);

/*
 * Neighbours, in one table so that tests can stand in for them:
 *   peer_change_bw: a BSS peer's bandwidth change (default
 *                   wlan_vdev_dispatch_peer_change_bw);
 *   link_update:    the resource-manager link update with the channel
 *                   (default resmgr_vc_link_update); returns its status;
 *   sched_eval:     the MAC's AP TBTT placement (default
 *                   wlan_vdev_ap_tbtt_config).
 * wlan_vdev_bw_ops_set(null) restores the defaults.
 */
struct wlan_vdev_bw_ops {
    void (*peer_change_bw)(wlan_peer *peer, uint32_t cls, uint32_t unused, uint32_t mac_id);
    uint32_t (*link_update)(wlan_vdev *vdev, const resmgr_vc_chan_param *chan);
    void (*sched_eval)(uint32_t mac_id);
};
void wlan_vdev_bw_ops_set(const wlan_vdev_bw_ops *ops);
