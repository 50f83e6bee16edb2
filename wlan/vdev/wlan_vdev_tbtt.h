/*
 * AP TBTT placement: where an access point's beacons fall when it shares a
 * MAC with one or two station vdevs.
 *
 * The stations must hear their own APs' beacons, and a station on another
 * channel needs the MAC to switch away and back, so the AP's target beacon
 * transmission time is placed relative to the stations' TBTTs.  A full
 * placement pass (wlan_vdev_ap_tbtt_config) classifies the MAC's vdevs
 * into a link type, computes the AP's offset and hands it to the WAL vdev;
 * it runs when vdevs come up or go down, on station authorisation, on
 * low-latency changes and on coexistence changes.  Each received station
 * beacon runs the incremental re-placement (wlan_vdev_ap_tbtt_config_update),
 * which does nothing unless the station's TBTT drifted by more than 1000 µs.
 *
 * Everything runs on "WLAN RT0", the vdev manager's thread; no lock.
 * Beacon intervals come from the host (vdev parameter 0x3) and from
 * received beacons: an interval of 0 is taken as 100 TU, so no placement
 * ever divides by it.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wal_vdev;

/* wlan_vdev.tbtt_link_type */
#define WLAN_TBTT_LINK_NONE 0u
#define WLAN_TBTT_LINK_SAME_CHAN 1u       /* AP and station on one channel */
#define WLAN_TBTT_LINK_OTHER_CHAN 2u      /* a station on another channel */
#define WLAN_TBTT_LINK_TWO_STA_OTHER 3u   /* two stations on one other channel */
#define WLAN_TBTT_LINK_TWO_CHAN_NEAR 4u   /* one station on each of two channels */
#define WLAN_TBTT_LINK_TWO_CHAN_FAR 5u

/* ctrl_flags bits 11-12, cleared by every placement pass. */
#define WLAN_VDEV_CTRL_TBTT_BITS (3u << 11)
/* ctrl_flags2 bit 30: coexistence asks for BT-friendly placement. */
#define WLAN_VDEV_CTRL2_BT_ENABLE (1u << 30)
/* wlan_pdev.feature_flags bit 4: with offload_flags bit 0 of the
 * sub-opmode-3 vdev, the gap to a station on another channel is short. */
#define WLAN_PDEV_F_TBTT_SHORT_GAP (1u << 4)
/* offload_flags bit 0 (read by the gap rule and the drift correction). */
#define WLAN_VDEV_OFFLD_BIT0 0x1u

#define WLAN_TBTT_TU_US 1024u
#define WLAN_TBTT_DEF_INTVAL_TU 100u      /* taken for an interval of 0 */
#define WLAN_TBTT_SAME_CHAN_GAP_US 2048u
#define WLAN_TBTT_DRIFT_US 1000u          /* larger drifts re-place the AP */
#define WLAN_TBTT_STA_PAUSE_DELAY_US 7000u
#define WLAN_TBTT_HP_DUR_US 10240u
#define WLAN_TBTT_HP_LEAD_US 5120u

/* The vdev's beacon interval in TU (its BSS record's), 100 for none or 0. */
uint32_t wlan_vdev_tbtt_intval_tu(const wlan_vdev *vdev);
/* interval_us - (the vdev's 64-bit TSF mod interval_us); an interval of 0
 * is taken as 100 TU. */
uint32_t wlan_vdev_time_to_next_tbtt(wlan_vdev *vdev, uint32_t interval_us);
/* ttnt(sta) + gap - ttnt(ap), brought into [0, AP interval). */
uint32_t wlan_vdev_ap_tbtt_offset_from(wlan_vdev *ap, wlan_vdev *sta, int32_t gap);
/* Gap to a station on another channel of MAC mac_id. */
uint32_t wlan_vdev_tbtt_gap_other_chan(uint32_t mac_id);

/* Full placement pass for MAC mac_id. */
void wlan_vdev_ap_tbtt_config(uint32_t mac_id);
/* Incremental re-placement after a station's beacon was received. */
void wlan_vdev_ap_tbtt_config_update(wlan_vdev *sta);
/* Records the station's clock offset (also as the schedule's station
 * offset) and moves its periodic high-priority channel request (the
 * schedule's hp_req) to the new TBTT. */
void wlan_vdev_corr_sta_tbtt_drift(wlan_vdev *sta);
/* Hands {offset, ni_intval << 10, beacon parameter word} to the WAL vdev's
 * TBTT setting (wal_sta_bt_sleep_config). */
void wlan_vdev_wal_tbtt_update(wlan_vdev *vdev, uint32_t offset_us);
/* Event 1: is_bt_enable follows bit 8 of the resource manager's
 * configuration word 0, then the vdev's MAC is placed again. */
#define WLAN_TBTT_COEX_EVT_BT 1u
void wlan_vdev_tbtt_coex_update(wlan_vdev *vdev, uint32_t event);

/* Time to the next DTIM beacon (interval_us, DTIM period), rounded down to a
 * whole interval; keeps the vdev's next-DTIM TSF. */
uint32_t wlan_vdev_time_to_next_dtim(wlan_vdev *vdev, uint32_t interval_us, uint32_t dtim_period);
/* Interval of a station's high-priority request (TU): below 51 TU the
 * smallest multiple of the interval that reaches 100 TU. */
uint32_t wlan_vdev_tbtt_hp_intval_tu(uint32_t intval_tu);

/* The per-MAC timing value T (µs) the gaps are built on, kept in the
 * schedule's per-MAC context (wlan_vdev_sched_mac.tbtt_timing_us). */
void wlan_vdev_tbtt_mac_timing_set(uint32_t mac_id, uint32_t t_us);
uint32_t wlan_vdev_tbtt_mac_timing(uint32_t mac_id);

/*
 * Neighbours, replaceable by tests: the current time (default
 * plat_get_time_us, low 32 bits) and a vdev's 64-bit TSF (default the WAL
 * vdev's BSS TSF).  wlan_vdev_tbtt_ops_set(null) restores the defaults.
 */
struct wlan_vdev_tbtt_ops {
    uint32_t (*now_us)(void);
    uint64_t (*tsf64)(wlan_vdev *vdev);
};
void wlan_vdev_tbtt_ops_set(const wlan_vdev_tbtt_ops *ops);
