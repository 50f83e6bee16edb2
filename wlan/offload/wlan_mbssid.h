/*
 * Multiple BSSID elements (element 71) as a station or scanner reads them.
 *
 * A beacon or probe response of one BSSID of a multiple-BSSID set also
 * describes the set's other (non-transmitted) BSSIDs, one Nontransmitted
 * BSSID Profile subelement each.  The management receive path and the scan
 * result parser ask here whether such a frame describes a wanted BSSID or
 * SSID, which profile does, and for the elements of one profile; a station
 * up on a non-transmitted BSSID learns its set's size from the first
 * element's Max BSSID Indicator.
 *
 * Every frame comes from the air: the walks read only inside the frame,
 * every element and subelement is checked against what contains it, and a
 * malformed one ends the walk with no match.  The Max BSSID Indicator is a
 * shift count: 0 and values above 8 (the index lives in the last address
 * byte) mean no multiple BSSID set.  Runs on the thread of the caller
 * ("WLAN RT0" or the receive hook's); nothing is kept.
 */
#pragma once

#include <cstdint>

#define WLAN_MBSSID_EID 71u
#define WLAN_MBSSID_NONTX_CAP_EID 83u
#define WLAN_MBSSID_INDEX_EID 85u
#define WLAN_MBSSID_SUB_PROFILE 0u
/* Largest Max BSSID Indicator with a meaning; above 5 is logged as big. */
#define WLAN_MBSSID_MAX_IND 8u
#define WLAN_MBSSID_MAX_IND_LOGGED 5u

/* Failure codes of the BSSID match's log line. */
#define WLAN_MBSSID_ERR_INVALID_IDX 5u
#define WLAN_MBSSID_ERR_INVALID_PROF_ID 6u

/* The profile's BSSID index of bssid in the set of transmitted_bssid with
 * Max BSSID Indicator max_indicator: (low n bits of bssid - low n bits of
 * the transmitted one) mod 2^n; 0 when the upper 48 - n bits differ, when
 * bssid is the transmitted one or when max_indicator has no meaning. */
uint32_t wlan_mbssid_get_bssid_idx(uint32_t max_indicator, const uint8_t *transmitted_bssid, const uint8_t *bssid);

/* 1 and *profile_out 0 when the frame's address 3 is bssid; else, for a
 * Beacon or Probe Response with elements, 1 and the profile number (1 for
 * the first profile) when a profile's Multiple BSSID-Index is bssid's index
 * relative to the transmitter (address 2); else 0. */
uint32_t wlan_mbssid_is_bssid_matched(const uint8_t *frame, uint32_t length, const uint8_t *bssid,
                                      uint32_t *profile_out);

/* 1 when the frame's own SSID element is ssid (*profile_out 0) or a
 * profile's SSID element is (its profile number); else 0. */
uint32_t wlan_mbssid_is_ssid_matched(const uint8_t *frame, uint32_t length, const uint8_t *ssid, uint32_t ssid_length,
                                     uint32_t *profile_out);

/* The Max BSSID Indicator of the first Multiple BSSID element of a Beacon
 * or Probe Response, or 0 (none, malformed, or no meaning). */
uint32_t wlan_mbssid_get_max_indicator(const uint8_t *frame, uint32_t length);

/* Check of a candidate element: nonzero accepts it. */
typedef uint32_t (*wlan_mbssid_ie_check_t)(const uint8_t *ie);

/* The element element_id (the extension element ext_id when element_id is
 * 255) of the profile whose Multiple BSSID-Index is bssid_index, accepted
 * by check when one is given; null otherwise.  Every Multiple BSSID element
 * of the frame must carry the same Max BSSID Indicator; a profile may
 * continue in the next element. */
const uint8_t *wlan_mbssid_get_ie(const uint8_t *frame, uint32_t length, uint32_t bssid_index, uint32_t element_id,
                                  uint32_t ext_id, wlan_mbssid_ie_check_t check);

/* ---- the access point's template ------------------------------------------------------ */

struct wlan_vdev;

/* What the beacon transmit offload hands the index update: the
 * transmitting vdev, its DTIM count, and the bitmap of the set's vdevs the
 * update marks (one bit per vdev id). */
struct wlan_mbssid_update_rec {
    const wlan_vdev *tx_vdev;
    uint32_t tx_dtim_count;
    uint64_t vdev_bitmap;
};
#define WLAN_MBSSID_UPD_SET 0u
#define WLAN_MBSSID_UPD_UPDATE 1u
#define WLAN_MBSSID_UPD_MARK_SET 2u
#define WLAN_MBSSID_UPD_MARK_ALL 4u
/* DTIM Count of a template's profile: to be set. */
#define WLAN_MBSSID_DTIM_UNSET 0xFFu

/* Applies update_type to every profile of the template's Multiple BSSID
 * elements (template: the beacon frame, length bytes) whose vdev, found by
 * the profile's BSSID among the started non-transmitted vdevs of the
 * transmitting vdev's MAC, exists (else skipped and logged):
 * 0 a DTIM Count of 0xFF sets the vdev's DTIM count to the transmitting
 * vdev's modulo the vdev's DTIM period (2 for 0); 1 the element's DTIM
 * Count becomes the vdev's; 2 marks the vdev in the record's bitmap when
 * the element's DTIM Count is set, 4 marks it always.  Any other type is
 * logged and changes nothing.  A malformed template changes nothing past
 * the fault. */
void wlan_mbssid_index_update(uint8_t *tmpl, uint32_t length, wlan_mbssid_update_rec *record, uint32_t update_type);

/* ---- the access point's refresh of its Multiple BSSID elements ------------------------- */

/* The most a refreshed element carries after its 3-byte header. */
#define WLAN_MBSSID_ELEM_ROOM 252u
#define WLAN_MBSSID_NO_POS 0xFFFFu

/* The frame being built that the refresh writes into: cap bytes at out,
 * pos of them written (pos counts from out).  The refresh keeps the open
 * element and subelement (their header offsets, WLAN_MBSSID_NO_POS when
 * none), the room left in the open element, whether the open profile goes
 * on in the next template element, the current profile's vdev and the
 * offset of its Nontransmitted BSSID Capability element. */
struct wlan_mbssid_refresh_ctx {
    uint8_t *out;
    uint32_t pos;
    uint32_t cap;
    uint32_t room;
    uint32_t elem_at;
    uint32_t sub_at;
    uint32_t cont;
    wlan_vdev *vdev;
    uint32_t cap_at;
    uint8_t n;         /* the Max BSSID Indicator of the open element */
    uint8_t is_beacon; /* 1 a beacon, 0 a probe response */
    uint8_t cut;       /* set when a write did not fit cap */
    uint32_t elements; /* Multiple BSSID elements written */
};

/* A refresh context over cap bytes at out, with no element open. */
void wlan_mbssid_refresh_init(wlan_mbssid_refresh_ctx *ctx, uint8_t *out, uint32_t cap, uint32_t is_beacon);

/* Writes the refreshed Multiple BSSID elements of the template's
 * consecutive Multiple BSSID elements at tmpl_elem (tmpl_len bytes of
 * template from there) into ctx's frame: profiles split so that no
 * element passes its room, every Multiple BSSID-Index of a started
 * non-transmitted vdev of tx_vdev's set carrying that vdev's DTIM count
 * (in a beacon, a vdev's first beacon in the set starts it at 0), the
 * other profiles copied unchanged and logged.  Without tx_vdev the
 * elements are copied unchanged.  *consumed (when given) gets the
 * template bytes the elements took; a malformed element ends them there.
 * Returns the bytes written. */
uint32_t wlan_mbssid_update_ie(const uint8_t *tmpl_elem, uint32_t tmpl_len, wlan_mbssid_refresh_ctx *ctx,
                               uint32_t pdev_id, wlan_vdev *tx_vdev, uint32_t *consumed);

/* Closes the open subelement and element (their lengths set) and opens a
 * new Multiple BSSID element {71, 0, n} with a new profile subelement
 * {0, 0}: the room becomes 252 - 2.  0 when the frame has no room for
 * the two headers (nothing opened, ctx->cut set). */
uint32_t wlan_mbssid_new_element(wlan_mbssid_refresh_ctx *ctx);

/* Element kinds the estimate distinguishes. */
#define WLAN_MBSSID_EST_ML 107u
#define WLAN_MBSSID_EST_T2LM 109u

/* The bytes a profile's element will take once refreshed: a Multi-Link
 * (kind 107) or TID-to-link mapping (109) element is rebuilt only for a
 * vdev with a multi-link context, which none of the set's vdevs has here,
 * so every kind takes its present length (2 + its length byte).  0 for a
 * null element. */
uint32_t wlan_mbssid_ie_len_estimate(const uint8_t *element, uint32_t kind, uint32_t *length_out, const wlan_vdev *vdev,
                                     uint32_t mode);
