/*
 * Packet power save and the VoWiFi hint.
 *
 * A station vdev keeps, in its PPS record, a bitmap of the packet kinds for
 * which power-saving handling is allowed.  The vdev manager takes the
 * record at station create (wlan_pps_vdev_attach) and gives it back at
 * delete (wlan_pps_vdev_delete); the record's vdev event handler resets the
 * bitmap at up and down, and the host's vdev parameter 0x2E sets or clears
 * bits through wlan_pps_set.  The VoWiFi hint marks a running voice call in
 * the station power-save flags.  Everything runs on "WLAN BE".
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wlan_vdev;
struct pool_mgr_pool;
struct wlan_pps_vdev;

/* The device's records: their pool and the list of records in use. */
struct wlan_pps_list {
    pool_mgr_pool *pool;
    wlan_pps_vdev *head;
    wlan_pps_vdev **tail;
};

struct wlan_pps_vdev {
    wlan_vdev *vdev;
    wlan_pps_list *list;
    wlan_pps_vdev *next;
    uint32_t bitmap;
};

/* Bits of the bitmap with a meaning of their own. */
#define WLAN_PPS_BIT_2 (1u << 2)
#define WLAN_PPS_BIT_3 (1u << 3)
#define WLAN_PPS_BITS_9_10 (3u << 9)
/* What the bitmap holds after a station's vdev up. */
#define WLAN_PPS_STA_UP_SWBMISS 0x7FFFFF7Fu
#define WLAN_PPS_STA_UP_NO_SWBMISS 0x7FFFF97Fu

/* vdev parameter 0x2E: bit 31 sets (1) or clears (0), bits 0-15 the bits. */
#define WLAN_PPS_PARAM_ENABLE (1u << 31)
#define WLAN_PPS_PARAM_BITS 0xFFFFu

/* Creates the device's pool, once per device (module init). */
void wlan_pps_init(wlan_ctx *dev);
/* A station vdev's record with its event handler, linked at the list's
 * tail; null for other vdevs, before the init or with the pool empty. */
wlan_pps_vdev *wlan_pps_vdev_attach(wlan_vdev *vdev);
/* Unregisters the handler, unlinks the record and frees it; null is a
 * no-op. */
void wlan_pps_vdev_delete(wlan_pps_vdev *rec);
/* ORs (enable) or clears the bits; bit 2 or 3 brings bits 9 and 10 with
 * it.  A null record does nothing. */
void wlan_pps_set(wlan_pps_vdev *rec, uint32_t enable, uint32_t bits);
/* The vdev parameter's form: value bit 31 the flag, bits 0-15 the bits. */
void wmi_set_vdev_pkt_pwr_save(wlan_pps_vdev *rec, uint32_t value);
/* The registered vdev event handler (arg is the record). */
void wlan_pps_vdev_event(wlan_vdev *vdev, void *evt, void *arg);
/* The record of a vdev, or null. */
wlan_pps_vdev *wlan_pps_of(const wlan_vdev *vdev);

struct wlan_vowifi_hint {
    uint32_t vdev_id;
    uint32_t call_start;
    uint32_t intvl_ms;
    uint32_t media_quality;
};
/* Logs the hint; a station vdev with a power-save handle gets bit 29 of its
 * flags set while a call runs. */
void wlan_vowifi_notify(wlan_vdev *vdev, const wlan_vowifi_hint *hint);
