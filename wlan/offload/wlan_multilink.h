/*
 * Multi-Link elements (extension element 107) as a station reads them in
 * a beacon, a probe response or a (re)association response of an access
 * point MLD.
 *
 * Scan, the management receive path and the multi-link manager find the
 * Basic Multi-Link element of a frame (also inside a non-transmitted BSSID
 * profile, by its AP MLD ID), parse its common information and ask for the
 * per-STA profile of one link, whose elements are read with the
 * inheritance rule: what the profile does not carry is inherited from the
 * frame, unless the profile's Non-Inheritance element lists it.
 *
 * Everything here comes from the air.  Elements longer than 255 bytes
 * continue in Fragment elements (242), subelements in Fragment subelements
 * (254); the reader joins them without copying the element, and a per-STA
 * profile is reassembled into a buffer of WLAN_ML_PROFILE_MAX bytes (a
 * longer one is refused).  Every length is checked against what holds it;
 * a malformed element or profile gives no result and nothing is reported
 * to the peer.  Profile records and their reassembly buffers come from two
 * small pools; a caller frees what it was given.  Runs on the caller's
 * thread; the pools are not locked (the receive hook's thread owns them).
 */
#pragma once

#include <cstdint>

#define WLAN_ML_EXT_ID 107u
#define WLAN_ML_FRAG_EID 242u
#define WLAN_ML_FRAG_SUBEID 254u
#define WLAN_ML_NON_INHERIT_EXT_ID 56u
/* Largest reassembled per-STA profile. */
#define WLAN_ML_PROFILE_MAX 448u
/* Link id meaning "any link". */
#define WLAN_ML_LINK_ANY 15u
/* AP MLD ID arguments of the Basic element lookup. */
#define WLAN_ML_AP_MLD_ANY 255u
#define WLAN_ML_AP_MLD_NONE 0u

/* Multi-Link Control: type (bits 0-2) and the Basic type's presence bits. */
#define WLAN_ML_TYPE_MASK 0x7u
#define WLAN_ML_TYPE_BASIC 0u
#define WLAN_ML_TYPE_RECONFIG 2u
#define WLAN_ML_PRES_LINK_ID 0x10u
#define WLAN_ML_PRES_BSS_CHG 0x20u
#define WLAN_ML_PRES_MSD 0x40u
#define WLAN_ML_PRES_EML 0x80u
#define WLAN_ML_PRES_MLD_CAP 0x100u
#define WLAN_ML_PRES_AP_MLD_ID 0x200u
#define WLAN_ML_PRES_EXT_MLD_CAP 0x400u

/* Per-STA Profile STA Control bits. */
#define WLAN_ML_STA_LINK_ID_MASK 0xFu
#define WLAN_ML_STA_COMPLETE 0x10u
#define WLAN_ML_STA_MAC 0x20u
#define WLAN_ML_STA_BCN_INT 0x40u
#define WLAN_ML_STA_TSF 0x80u
#define WLAN_ML_STA_DTIM 0x100u
#define WLAN_ML_STA_NSTR 0x200u
#define WLAN_ML_STA_NSTR_2B 0x400u
#define WLAN_ML_STA_BSS_CHG 0x800u

struct wlan_ml_common_info {
    uint8_t valid;
    uint8_t link_id; /* 15 when absent */
    uint16_t control;
    uint8_t mld_mac[6];
    uint8_t bss_chg_cnt;
    uint8_t ap_mld_id;
    uint16_t msd;
    uint16_t eml_cap;
    uint16_t mld_cap;
    uint16_t ext_mld_cap;
};

struct wlan_ml_reasm;

struct wlan_ml_sta_profile {
    uint16_t sta_control;
    uint8_t mac[6];
    uint16_t bcn_intval;
    uint8_t dtim_count, dtim_period;
    uint64_t tsf_offset;
    uint16_t nstr_bitmap;
    uint8_t bss_chg_cnt;
    uint8_t pad;
    const uint8_t *elements; /* in the reassembly buffer */
    uint32_t elements_len;
    wlan_ml_reasm *reasm;
};

/* The Basic Multi-Link element of the frame (fc0 its first frame-control
 * byte: (Re)association Responses 0x10/0x30, Probe Responses 0x50, Beacons
 * 0x80); ap_mld_id 255 the first valid one, 0 the one without an AP MLD
 * ID, another value the one with that AP MLD ID, and, when the frame
 * itself has none, the one of the non-transmitted profile with that BSSID
 * index.  Null when absent or for another subtype. */
const uint8_t *wlan_ml_find_basic_ie(const uint8_t *frame, uint32_t length, uint32_t fc0, uint32_t ap_mld_id);

/* Fills *out from the element (its id byte on); the first byte after the
 * common information, or null with out->valid 0 when the element is not a
 * whole Basic element. */
const uint8_t *wlan_ml_parse_common_info(const uint8_t *element, wlan_ml_common_info *out);

/* The per-STA profile of link link_id (15 any) and, when mac is given and
 * the profile carries one, of that MAC address; null when absent,
 * malformed or out of records. */
wlan_ml_sta_profile *wlan_ml_find_sta_profile(const uint8_t *frame, uint32_t length, uint32_t link_id,
                                              const uint8_t *mac);

/* The element element_id (below 255) for the link of profile: the
 * profile's own, else (for a complete profile) the frame's unless the
 * profile's Non-Inheritance element lists it.  Null when none. */
const uint8_t *wlan_ml_profile_find_ie(const uint8_t *frame, uint32_t length, const wlan_ml_sta_profile *profile,
                                       uint32_t element_id);

/* Gives the record and its reassembly buffer back. */
void wlan_ml_sta_profile_free(wlan_ml_sta_profile *profile);

/* Records in use (tests, dumps). */
uint32_t wlan_ml_sta_profiles_in_use(void);

/* ---- transmit: the broadcast TID-to-link mapping elements ------------------------------ */

struct wlan_vdev;
/* Writes the vdev's broadcast TID-to-link mapping elements at pos, one per
 * advertised record: {255, length, 109, control, the presence indicator
 * (when nonzero), the switch time as the TSF >> 10 (16 bits, control bit
 * 3), the expected duration (24 bits, control bit 4), then the link
 * mapping of each present TID (1 byte with control bit 5, else 2)}.
 * Returns the bytes written; an element that does not fit the room ends
 * the writing. */
uint32_t create_t2lm_ie(wlan_vdev *vdev, uint8_t *pos, uint32_t room);

/* ---- transmit: the Multi-Link reconfiguration element -------------------------------- */

/* Writes at pos, for a multi-link access-point vdev with links being
 * removed, the reconfiguration element {255, length, 107, control = type 2
 * (2, 0), common info length 1}, then one Per-STA Profile per link being
 * removed {0, length, STA Control (link id | MAC present 0x20 | removal
 * timer present 0x40), STA Info Length 9, the link's MAC address, the AP
 * Removal Timer in beacon intervals (16 bits)}: the own link while its
 * removal count-down runs (the timer of its multi-link context), each
 * partner link that announced a removal (the partner's count less the
 * beacons since).  Returns the bytes written: 0 when no link is being
 * removed or the element does not fit the room. */
uint32_t wlan_mlo_reconfig_ie_append(uint8_t *pos, uint32_t room, wlan_vdev *vdev);
