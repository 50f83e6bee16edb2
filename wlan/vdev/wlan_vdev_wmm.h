/*
 * vdev WMM parameters, traffic streams, key installation and information
 * elements: the vdev's tables behind them and the routines other modules
 * call.  The command handlers themselves are declared in wlan_vdev_cmd.h.
 * "WLAN RT0" only.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx.h"

struct wlan_vdev;
struct wal_peer;
struct wal_peer_event;

#define WLAN_WMM_ACS 4u
/* An access-category record of 0x500D: {header, cw_min, cw_max, aifs,
 * txop_limit, acm, no-ack}. */
#define WLAN_WMM_REC_BYTES 28u
/* ctrl_flags: WMM parameters were set; the MU-EDCA set was set. */
#define WLAN_VDEV_CTRL_WMM_SET (1u << 27)
#define WLAN_VDEV_CTRL_MU_EDCA (1u << 29)

/* The vdev's table entry (type 0 normal, 1 MU-EDCA; ac 0-3), null outside. */
const wal_wmm_params *wlan_vdev_wmm_entry(const wlan_vdev *vdev, uint32_t type, uint32_t ac);

/* WAL peer event 0x4000000 (EAPOL transmit completion) while a pairwise
 * key waits for the fourth EAPOL message: installs the deferred key on
 * success, answers the host with status 3 otherwise. */
void wlan_peer_ptk_handler(wal_peer *peer, wal_peer_event *evt);
/* The device's key option: 1 installs a group key of a sub-type 5 vdev on
 * the vdev's other peers too. */
void wlan_vdev_key_option_set(uint32_t option);
/* The receive counter of the vdev's last management-frame integrity key. */
void wlan_vdev_pmf_rx_counter_set(const wlan_vdev *vdev, uint32_t counter);
uint32_t wlan_vdev_pmf_rx_counter(const wlan_vdev *vdev);

/* ---- information elements ---- */

#define WLAN_EID_PWR_CAP 33u
#define WLAN_EID_SUPP_CHAN 36u
#define WLAN_EID_HT_CAP 45u
#define WLAN_EID_SUPP_OP_CLASS 59u
#define WLAN_EID_RM_CAP 70u
#define WLAN_EID_EXT_CAP 127u
#define WLAN_EID_VHT_CAP 191u
#define WLAN_EID_VENDOR 221u
#define WLAN_EID_RSNX 244u
#define WLAN_EID_EXT 255u
#define WLAN_EID_EXT_HE_CAP 35u
#define WLAN_EID_EXT_EHT_CAP 108u
/* Set-IE sources and bands. */
#define WLAN_IE_SOURCE_SCAN 256u
#define WLAN_IE_BAND_2G 1u
#define WLAN_IE_BAND_5G 2u
/* Limits of the store. */
#define WLAN_VDEV_IE_MAX 257u
#define WLAN_VDEV_HE_CAP_MAX 48u
#define WLAN_VDEV_EHT_CAP_MAX 64u
#define WLAN_VDEV_EXT_CAP_MAX 11u
#define WLAN_VDEV_SCAN_IE_MAX 512u

struct wlan_vdev_ie {
    uint16_t len;
    uint8_t bytes[WLAN_VDEV_IE_MAX];
};
/* Per-band copies: [0] the 2.4 GHz band, [1] the 5 GHz band. */
struct wlan_vdev_ie_store {
    wlan_vdev_ie ht_cap[2];
    wlan_vdev_ie vht_cap[2];
    wlan_vdev_ie he_cap[2];
    wlan_vdev_ie eht_cap[2];
    wlan_vdev_ie pwr_cap;
    wlan_vdev_ie supp_chan;
    wlan_vdev_ie supp_op_class;
    wlan_vdev_ie rm_cap;
    wlan_vdev_ie ext_cap;
    uint16_t ext_cap_len;
    wlan_vdev_ie rsnx;
    wlan_vdev_ie ext;
    uint16_t scan_ie_len;
    uint8_t scan_ie[WLAN_VDEV_SCAN_IE_MAX];
};
const wlan_vdev_ie_store *wlan_vdev_ie_store_get(const wlan_vdev *vdev);
void wlan_vdev_ie_store_reset(const wlan_vdev *vdev);

/* Stores one element (whole, header included) of an accepted id within its
 * limit; other ids are logged and dropped. */
void vdev_set_mandatory_ie(wlan_vdev *vdev, uint32_t ie_id, const uint8_t *ie, uint32_t len);
/* HT, VHT, HE and EHT capabilities to the band's copy (1, 2) or both;
 * every other element to vdev_set_mandatory_ie. */
void vdev_set_mandatory_ie_by_band(wlan_vdev *vdev, uint32_t ie_id, uint32_t band, const uint8_t *ie, uint32_t len);
/* Walks the element list up to its first vendor element, storing each
 * element but extended capabilities; *len becomes what is left.  An
 * element longer than the bytes left ends the walk (error trace). */
void vdev_extract_mandatory_ies(wlan_vdev *vdev, const uint8_t *ies, uint32_t *len);
