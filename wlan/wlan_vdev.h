/*
 * WLAN virtual devices (vdevs) and their peers: the records the control
 * layer keeps per interface and per associated station.
 *
 * The control layer creates and changes them on the WLAN thread that owns
 * the vdev; the WMI event builders only read them, on that same thread.
 * This first form holds the fields the event builders read; the vdev and
 * peer managers grow it.
 */
#pragma once

#include <cstdint>

/* Operating modes (wlan_vdev.opmode). */
#define WLAN_VDEV_OPMODE_IBSS 0u
#define WLAN_VDEV_OPMODE_AP 1u
#define WLAN_VDEV_OPMODE_STA 2u

/* wlan_vdev.offload_flags: the offload layer answers kickouts itself. */
#define WLAN_VDEV_OFFLD_KICKOUT 0x4u

/* Peer types (wlan_peer.peer_type). */
#define WLAN_PEER_TYPE_DEFAULT 0u
#define WLAN_PEER_TYPE_TDLS 2u
#define WLAN_PEER_TYPE_SELF_AP 0x81u  /* the AP vdev's own entry */

/* The vdev has no RSSI monitor context, or the monitor has no average. */
#define WLAN_RSSI_NONE (-128)

struct wlan_peer;

struct wlan_vdev {
    uint8_t vdev_id;
    uint8_t opmode;                   /* WLAN_VDEV_OPMODE_* */
    uint8_t subopmode;
    uint8_t has_rssi_mon;             /* the vdev keeps a beacon RSSI average */
    uint32_t offload_flags;           /* WLAN_VDEV_OFFLD_* */
    wlan_peer *bss_peer;              /* a station vdev's own BSS peer */
    int32_t bcn_rssi_avg;             /* average beacon RSSI (dBm) */
};

struct wlan_peer {
    wlan_vdev *vdev;
    uint8_t mac[6];
    uint16_t aid;                     /* association id */
    uint8_t peer_type;                /* WLAN_PEER_TYPE_* */
    uint8_t kickout_reason;           /* set by the inactivity and kickout logic */
    uint8_t pad[2];
    uint32_t inactivity_gen;
};

/* A vdev's average beacon RSSI, WLAN_RSSI_NONE without a monitor. */
int32_t rssi_monitor_get_beacon_rssi_avg(const wlan_vdev *vdev);
