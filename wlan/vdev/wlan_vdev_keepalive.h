/*
 * AP keepalive, station keepalive and station kickout.
 *
 * Three watchdogs over the liveness of links, all on "WLAN RT0", the vdev
 * manager's thread:
 *   - AP and IBSS vdevs: a pass per MAC, run once per second by a timer of
 *     the MAC's keepalive context (armed at resource init), walks the
 *     associated stations in batches, measures how long each has been
 *     silent (the MAC's global TSF against its WAL peer's last transmit or
 *     receive), probes a station silent longer than the vdev's
 *     max_idle_inactive_time_secs with a null frame and reports a station
 *     silent longer than max_unresponsive_time_secs to the host as kicked
 *     out (event 0x6001, reason 2);
 *   - station vdevs: a keepalive timer sends a keepalive frame (null data,
 *     loopback or vendor action, by keepalive_method) to the access point
 *     when the link has been idle for keepalive_interval seconds;
 *   - the software beacon-miss detector's events: a final miss reports the
 *     station's own access point as kicked out.
 *
 * Outside values (the host's idle times and intervals, which may be 0 or
 * very large; frames' timing) are bounded before any product or timer
 * uses them.  Time differences are taken as signed 32-bit differences of
 * the MAC's TSF, so an interval is bounded to what they can measure.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_peer;
struct wlan_swbmiss_evt;
struct wal_pdev;
struct wal_peer;

/* keepalive_method values. */
#define WLAN_KA_METHOD_NULL 1u
#define WLAN_KA_METHOD_LOOPBACK 3u
#define WLAN_KA_METHOD_VENDOR 5u
/* Failed sends in a row after which the keepalive is marked failed. */
#define WLAN_KA_MAX_RETRY 3u
/* Mode 0: a keepalive is due within this much of a full interval of silence. */
#define WLAN_KA_DUE_SLACK_MS 500u
/* Longest interval the 32-bit TSF differences measure (s). */
#define WLAN_KA_INTERVAL_MAX_S 2147u
/* wlan_vdev.keepalive_flags. */
#define WLAN_VDEV_KA_F_FAILED 0x1u
#define WLAN_VDEV_KA_F_WATCH 0x2u /* the data-activity watch is installed */
/* ctrl_flags bit 9: a probe went to a station of this vdev in the current pass. */
#define WLAN_VDEV_CTRL_PROBE_SENT (1u << 9)
/* vdev events of this file's interest. */
#define WLAN_VDEV_EVT_KEEPALIVE_PROBE 17u
#define WLAN_VDEV_EVT_MIGRATE_START 18u
#define WLAN_VDEV_EVT_MIGRATE_END 19u
/* Kickout reason of an inactive station. */
#define WLAN_KICKOUT_REASON_INACTIVITY 2u
/* Loopback frames: ethertype and function. */
#define WLAN_KA_LOOPBACK_ETHERTYPE 0x9000u
#define WLAN_KA_LOOPBACK_REPLY 1u
/* Vendor action categories: plain and protected. */
#define WLAN_KA_VENDOR_CAT 127u
#define WLAN_KA_VENDOR_CAT_PROT 126u

/* ---- the AP pass ----------------------------------------------------------------------- */

#define WLAN_KA_BATCH_DEF 100u
#define WLAN_KA_PERIOD_US 1000000u

/* A MAC's keepalive context; its first byte is the MAC id. */
struct wlan_vdev_ka_mac {
    uint8_t mac_id;
    uint8_t pad;
    uint16_t saved_peer_idx;   /* where the next pass starts */
    uint32_t usr_cfg_batch_sz; /* peers per pass (1-99; other values: 100) */
    cmnos_timer timer;
    uint32_t passes;
};
static_assert(__builtin_offsetof(wlan_vdev_ka_mac, mac_id) == 0, "the context's first byte is the MAC id");

/* Resource init, each MAC: the context, and its once-per-second timer on
 * the calling thread, which must be "WLAN RT0" (called on any other, the
 * timer stays unarmed). */
void wlan_vdev_keepalive_init(wlan_ctx *dev);
/* The MAC's context, null for a MAC the device lacks. */
wlan_vdev_ka_mac *wlan_vdev_ka_mac_get(uint32_t mac_id);
/* The peers of one pass for a user setting: 1-99 as set, else 100. */
uint32_t wlan_vdev_ap_keepalive_batch(uint32_t usr_cfg_batch_sz);
/* One pass over the MAC's stations (mac_ctx: its wlan_vdev_ka_mac). */
void wlan_vdev_ap_keepalive_hdlr(void *mac_ctx);
/* Completion of an IBSS keepalive frame (ctx: the peer). */
void wlan_vdev_ibss_keepalive_comp(void *ctx, uint32_t status);

/* ---- the station's keepalive ------------------------------------------------------------ */

/* The interval in ms, 64-bit, bounded to WLAN_KA_INTERVAL_MAX_S. */
uint64_t wlan_vdev_keepalive_interval_ms(const wlan_vdev *vdev);
/* 1 when a keepalive is due now; with rearm the timer is re-armed (mode 0:
 * a full interval after a due keepalive, else the rest of it). */
uint32_t wlan_vdev_sta_keepalive_check(wlan_vdev *vdev, uint32_t rearm);
/* The keepalive timer's handler (arg: the vdev). */
void wlan_vdev_sta_keepalive_timer_hdlr(cmnos_timer *timer, uint32_t arg);
/* Sends one keepalive frame by keepalive_method: 0 sent, -1 not. */
int32_t wlan_vdev_sta_keepalive_send(wlan_vdev *vdev);
/* Completion of a keepalive frame (ctx: the vdev; status 0 acknowledged). */
void wlan_vdev_sta_keepalive_comp(void *ctx, uint32_t status);
/* vdev event handler registered at create: events 2, 3 and 18 remove the
 * data-activity watch, 1 and 19 on an up vdev install it. */
void wlan_vdev_sta_keepalive_event_hdlr(wlan_vdev *vdev, void *evt, void *arg);
/* The data-activity event (kind 1) of the watched vdev: a keepalive due
 * makes the timer fire at once. */
void wlan_vdev_sta_keepalive_data_activity(wlan_vdev *vdev, uint32_t kind);
/* Arms the keepalive timer once for ms and stores the MAC's 32-bit TSF as
 * the arm time. */
void wlan_vdev_sta_keepalive_arm(wlan_vdev *vdev, uint64_t ms);
/* Stops the timer and clears its arm time. */
void wlan_vdev_keepalive_stop(wlan_vdev *vdev);
/* The keep-alive restart: a station that is up with a non-zero interval
 * arms the timer once for the interval.  The failed mark is cleared. */
void wlan_vdev_keepalive_restart(wlan_vdev *vdev);
/* vdev create: the timer and, for a station, the event handler. */
void wlan_vdev_keepalive_create(wlan_vdev *vdev);
/* vdev delete: the timer stopped and a station's event handler removed. */
void wlan_vdev_keepalive_delete(wlan_vdev *vdev);

/* ---- beacon-miss events and the station vdevs ---------------------------------------------- */

/* The beacon-miss detector's client of a station vdev. */
void wlan_vdev_swbmiss_event_hdlr(wlan_vdev *vdev, const wlan_swbmiss_evt *evt, void *arg);
/* No channel: every station. */
#define WLAN_VDEV_SWBMISS_ANY_CHAN 0u
#define WLAN_VDEV_SWBMISS_ANY_MAC 255u
/* Enables (1) or disables (0) beacon-miss detection for module reason on
 * every station vdev that is up, not of sub-mode 4, not a suspended
 * multi-link link and not on chan_mhz (unless 0); only on mac_id when the
 * device has more than one MAC and mac_id is below 255. */
void wlan_vdev_swbmiss_set_all(uint32_t enable, uint32_t chan_mhz, uint32_t reason, uint32_t mac_id);

/* ---- neighbours ------------------------------------------------------------------------------ */

/*
 * What the keepalive asks of its neighbours, in one table so that a test
 * can stand in for them: the MAC's global TSF (µs, low 32 bits), a WAL
 * peer's last transmit-or-receive time, the MPDUs buffered for it, the
 * kickout event, and the null frame of a probe.
 * wlan_vdev_ka_ops_set(null) restores them.
 */
struct wlan_vdev_ka_ops {
    uint32_t (*now_tsf)(wal_pdev *pdev);
    uint32_t (*last_txrx)(wal_peer *peer);
    uint32_t (*buffered)(wal_peer *peer);
    int (*kickout)(wlan_peer *peer);
    int32_t (*send_null)(wlan_vdev *vdev, wlan_peer *peer);
};
void wlan_vdev_ka_ops_set(const wlan_vdev_ka_ops *ops);
