/*
 * vdev up.
 *
 * The host brings a started vdev into service with command 0x5005: a
 * station after it associated, an AP or IBSS vdev when it may beacon.  The
 * vdev command table calls wlan_vdev_up on "WLAN RT0"; up takes the BSSID,
 * the association id and the MBSSID parameters, brings the WAL vdev up,
 * sets the vdev's up and active flags and the device's counters once per
 * transition, and then does the mode's own work.  Up sends no reply: a
 * failure leaves a log record or an error trace.
 *
 * Down and stop undo what up counted through wlan_vdev_up_uncount.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wmi_parsed_ent;
struct wal_vdev;

/* ---- the command ----------------------------------------------------------------- */

/* Fixed part of command 0x5005 (header included): {header, vdev_id,
 * association id, vdev_bssid (two words), trans_bssid (two words),
 * profile_idx, profile_num, flags (bit 0 kept in the vdev)}. */
#define WLAN_VDEV_UP_FIXED_LEN 40u
/* The association id travels in the low 16 bits. */
#define WLAN_VDEV_UP_AID_MASK 0xFFFFu
/* trans_bssid word 0 / profile_num of a station asking to detect. */
#define WLAN_VDEV_UP_DETECT 0xFFFFFFFFu

/* The decoded fixed part. */
struct wlan_vdev_up_cmd {
    uint32_t vdev_id;
    uint32_t aid;
    uint8_t bssid[6];
    uint8_t trans_bssid[6];
    uint32_t trans_bssid_w0;      /* the first word as sent (detect marker) */
    uint32_t profile_idx;
    uint32_t profile_num;
    uint32_t flags;
};
/* 0 and *out filled, or 14 when the fixed part is missing or short. */
uint32_t wlan_vdev_up_cmd_decode(const wmi_parsed_ent *cmd, wlan_vdev_up_cmd *out);

/* vdev_flags bits of the create command read by up. */
#define WLAN_VDEV_FLAG_MBSSID_TX (1u << 1)
#define WLAN_VDEV_FLAG_MBSSID_NON_TX (1u << 2)

/* The MBSSID detect byte. */
#define WLAN_VDEV_MBSSID_DETECT_NON_TX (1u << 2)
#define WLAN_VDEV_MBSSID_DETECT_TX (1u << 3)

/* 1 when ((trans AND (n - 1)) + idx) mod n equals (bssid AND (n - 1)),
 * with the low 32 bits of both addresses read most significant byte first;
 * 0 otherwise, and for n 0 (nothing to check against). */
uint32_t wlan_vdev_mbssid_check(const uint8_t *bssid, const uint8_t *trans_bssid, uint32_t profile_idx,
                                uint32_t profile_num);

/* ---- what up keeps ---------------------------------------------------------------- */

/* Per-vdev fields that up writes beyond those of wlan_vdev. */
struct wlan_vdev_up_info {
    uint32_t vdev_up_cnt;         /* up commands seen, wraps */
    uint32_t vdev_down_cnt;       /* down commands seen (the down command's) */
    uint8_t trans_bssid[6];
    uint8_t mbssid_detect;        /* WLAN_VDEV_MBSSID_DETECT_* */
    uint8_t up_flag_bit0;         /* bit 0 of the command's flags word */
    uint32_t profile_idx;
    uint32_t profile_num;
    uint16_t aid;                 /* association id (stations, from the STA up step) */
    uint16_t pad;
    uint32_t bmiss_intval;        /* beacon-miss interval word of a station */
    uint32_t ps_param9;           /* power-save parameter 9 last applied */
    uint32_t keepalive_interval;  /* s; 0 none */
    uint32_t keepalive_start_tsf;
    uint32_t rate_crc;            /* CRC-32 of the rate record at up */
    uint32_t up_stats[4];         /* cleared by up */
    uint32_t beaconing;           /* counted in its MAC's beaconing vdevs */
};
/* The record of the vdev (null for a null vdev or an id outside 0-31). */
wlan_vdev_up_info *wlan_vdev_up_info_get(const wlan_vdev *vdev);

/* The device's counters (8 bits each, as the device keeps them). */
struct wlan_vdev_up_counters {
    uint8_t dev_up;               /* vdevs up in the device */
    uint8_t mac_up[2];            /* vdevs up on each MAC */
    uint8_t mac_beaconing[2];     /* AP and IBSS vdevs up on each MAC */
    uint8_t pad[3];
};
const wlan_vdev_up_counters *wlan_vdev_up_counters_get(void);

/* Settable options that up reads. */
struct wlan_vdev_up_cfg {
    uint32_t sta_pause_delay_2g;  /* µs: channels up to 2999 MHz */
    uint32_t sta_pause_delay_5g;  /* µs: 5 and 6 GHz */
    uint32_t ema_enable;
    uint32_t ema_count;           /* vdev parameters 0x76/0x77 when above 1 */
    uint32_t cca_snapshot;        /* the first vdev up on a MAC takes its CCA snapshot */
    uint32_t quiet_ie;
    uint32_t nss;                 /* the device's spatial streams */
    uint32_t bcn_maxpp;           /* EMA maximum profile periodicity */
    uint32_t ema_max_vap_cnt;     /* EMA vdev count */
    uint32_t max_bcn_size;        /* bytes: above 1500, EMA templates are large buffers */
};
/* Defaults: pause delays 12000 µs, every option off, one stream, a
 * maximum beacon size of 1500 bytes. */
wlan_vdev_up_cfg *wlan_vdev_up_cfg_get(void);

/* Marks the vdev up (ifUp) and counts it in the device and its MAC, and
 * an AP or IBSS vdev in its MAC's beaconing vdevs; nothing counted twice.
 * Up calls it once the WAL vdev is up. */
void wlan_vdev_up_count(wlan_vdev *vdev);
/* Moves one up count (and, for a beaconing vdev, its beaconing count)
 * from MAC old_mac to MAC new_mac; migration calls it for an up vdev.
 * Nothing for a MAC id above 1 or a count already 0. */
void wlan_vdev_up_count_move(const wlan_vdev *vdev, uint32_t old_mac, uint32_t new_mac);

/* Uncounts an up vdev (ifUp, the device's and the MAC's up counts, its
 * beaconing count); nothing for a vdev that is not up.  Down calls it. */
void wlan_vdev_up_uncount(wlan_vdev *vdev);

/* The WAL calls of up, in one table so that tests can stand in (defaults
 * wal_vdev_up and wal_vdev_start); wlan_vdev_up_ops_set(null) restores
 * them. */
struct wlan_vdev_up_ops {
    uint32_t (*wal_up)(wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id);
    uint32_t (*wal_start)(wal_vdev *vdev);
};
void wlan_vdev_up_ops_set(const wlan_vdev_up_ops *ops);

/* ---- the steps --------------------------------------------------------------------- */

/* Host command 0x5005.  No reply. */
void wlan_vdev_up(const wmi_parsed_ent *cmd, uint32_t len);

/* The station's up step (after the WAL vdev is up): channel time, the
 * vdev manager's beacon-miss module enabled, association id, beacon
 * resync, power-save parameter 9, the first-beacon timer, handlers, the
 * AP TBTT configuration and the station's quiet context, the concurrency
 * check. */
void wlan_vdev_sta_up(wlan_vdev *vdev, uint32_t aid);

/* Fills the station's part of the vdev's SMPS callback record: val0, the
 * action-frame sender (wlan_mgmt_send_action_cb) and val1.  When link is a
 * resource-manager link that names an SMPS record of its own (its
 * smps_cfg), the whole record is copied there.  Nothing for a vdev outside
 * the table. */
void wlan_vdev_sta_smps_cfg(wlan_vdev *vdev, uint32_t val0, uint32_t val1, const void *link);

/* The beacon interval of the vdev in TU, read from its beacon context
 * (wlan_beacon.cpp); when it holds none, the BSS's; else 100. */
uint32_t wlan_vdev_get_beacon_interval(const wlan_vdev *vdev);

/* Power-save parameter 9 for a beacon-miss interval word:
 * max(bmiss_intval / 2, 1250). */
uint32_t wlan_vdev_sta_ps_param9(uint32_t bmiss_intval);
