/*
 * Beacon contexts: per pdev, the beacon state of each vdev that sends
 * beacons, as the beacon offload keeps it and the software beacon alert
 * (SWBA) reports it to the host.
 *
 * The beacon offload writes a vdev's context on the beacon thread; the
 * beacon-alert and vdev-list event builders read it on the same thread, so
 * no lock is taken.  It holds what those builders read.
 */
#pragma once

#include <cstdint>

#define WLAN_BCN_MAX_VDEVS 64u
#define WLAN_BCN_MAP_WORDS_MAX (WLAN_BCN_MAX_VDEVS / 32u)
#define WLAN_BCN_SWBA_INFO_WORDS 9u   /* what the filler writes, before the vdev id */
#define WLAN_BCN_VDEV_WORDS 2u

/* A vdev's extra beacon descriptor: the notice-of-absence schedule the
 * host is told about with the next beacon alert. */
struct wlan_bcn_ext_desc {
    uint8_t b0;
    uint8_t b1;
    uint16_t v0;
    uint16_t v1;
};

struct wlan_bcn_vdev_ctx {
    uint8_t bcn_state;                /* 0: no beacon template yet */
    uint8_t ext_desc_flag;            /* the extra descriptor is to be reported */
    uint8_t pad[2];
    wlan_bcn_ext_desc ext;
    uint32_t swba_info[WLAN_BCN_SWBA_INFO_WORDS];
    uint32_t vdev_words[WLAN_BCN_VDEV_WORDS];
};

struct wlan_pdev_bcn {
    uint32_t map_words;               /* 32-bit words of a vdev bitmap, at most WLAN_BCN_MAP_WORDS_MAX */
    wlan_bcn_vdev_ctx *vdev[WLAN_BCN_MAX_VDEVS];  /* by vdev id; null: no beacon context */
};

/* Writes the vdev's beacon information (WLAN_BCN_SWBA_INFO_WORDS words)
 * for a beacon alert; nothing when the vdev has no context. */
void wlan_beacon_swba_info_fill(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t *out);
/* Writes the two words a vdev-list record carries for the vdev (zero when
 * it has no context). */
void wlan_bcn_vdev_words_get(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t out[WLAN_BCN_VDEV_WORDS]);

/* ---- beacon alert to the host ----------------------------------------------------- */

/* The beacon contexts of pdev mac_id (null for a MAC out of range). */
wlan_pdev_bcn *wlan_beacon_pdev_bcn(uint32_t mac_id);
/* Gives every pdev's beacon contexts the bitmap words of num_vdevs vdevs
 * and registers wlan_beacon_swba_handler for the pdev's event 0x800 (WLAN
 * module init, once). */
void wlan_beacon_swba_attach(uint32_t num_vdevs);
/* Pdev event 0x800 (on the pdev's owning thread; arg: the pdev's beacon
 * contexts): the vdevs of the alert's bitmap go to the host in event
 * 0x7002.  The firmware sends no beacons itself, so every alert is the
 * host's.  An event of another pdev, or with an empty bitmap, sends
 * nothing. */
void wlan_beacon_swba_handler(void *pdev, void *evt, void *arg);

/* ---- beacon offload records ------------------------------------------------------ */

struct wlan_ctx;
struct pool_mgr_pool;

/* Pools of the beacon offload: V, V and 7 x V elements. */
#define WLAN_BCN_OFFLD_POOLS 3u

struct wlan_bcn_offld_rec {
    wlan_ctx *dev;
    pool_mgr_pool *pool[WLAN_BCN_OFFLD_POOLS];
};

/* The beacon offload's records for num_vdevs vdevs (WLAN module init,
 * "WLAN RT0", once); returns the record, which lives for the image. */
wlan_bcn_offld_rec *wlan_beacon_offload_init(wlan_ctx *dev, uint32_t num_vdevs);

/* The listen interval of the vdev's BSS peer for the beacon offload
 * (association of a station's BSS peer, the vdev parameter 0x4).  This
 * form keeps the value per vdev id; the beacon offload reads it later. */
struct wlan_vdev;
void wlan_set_listen_interval(wlan_vdev *vdev, uint32_t listen_interval);
/* What wlan_set_listen_interval kept for vdev_id (0: never set or out of
 * range). */
uint32_t wlan_beacon_listen_interval(uint32_t vdev_id);

/* ---- the beacon resync arbiter's requests ------------------------------------------ */

/* A client's request for fresh beacon timing of the vdev (client ids 0 to
 * 31); callback is the caller's address, kept with the request.  The
 * arbiter keeps the requests per vdev and logs them; it holds no power
 * vote and releases nothing by itself: a request stays until it is
 * cancelled. */
void BEACON_RESYNC_ARBITER_REQUEST(wlan_vdev *vdev, uint32_t client_id, const void *callback);
/* Cancels every request of the vdev. */
void BEACON_RESYNC_ARBITER_CANCEL_ALL_REQUESTS(wlan_vdev *vdev);
/* The clients holding a request for vdev_id (a bit each; 0 outside). */
uint32_t wlan_beacon_resync_requests(uint32_t vdev_id);
