/*
 * 6 GHz discovery: the scan's cache of 6 GHz hints (short SSIDs and BSSIDs
 * per channel, from the host and from the reduced-neighbour reports heard
 * on 2.4 and 5 GHz) and the 20 TU probe slots of the 6 GHz channel being
 * scanned.
 *
 * The engine prunes the host's hints when a scan starts; the scan
 * manager's beacon path hands each TBTT Information record of a heard
 * Reduced Neighbor Report to wlan_scan_rnr_handler and marks the announced
 * channels for the engine's extra channel list; the state machine fills
 * the slots when it enters a 6 GHz channel and probes one slot per 20 TU
 * tick.  All on "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "wlan/scan/wlan_scan_types.h"

struct wlan_scan_handle;
struct wlan_scan_sch;
struct wlan_rnr_record;

#define WLAN_SCAN_6G_SLOT_MS 20u    /* one slot: 20 TU, taken as 20 ms */
#define WLAN_SCAN_6G_SLOT_US 20000u /* the probe tick on 6 GHz */
#define WLAN_SCAN_6G_MAX_SLOTS 6u
#define WLAN_SCAN_6G_SLOT_ENTRIES 4u
#define WLAN_SCAN_6G_SLOT_BSSIDS 3u /* a slot's BSSID entries at most */
#define WLAN_SCAN_6G_SLOT_TBL (WLAN_SCAN_6G_MAX_SLOTS * WLAN_SCAN_6G_SLOT_ENTRIES)
#define WLAN_SCAN_6G_PROBES_PER_SLOT 6u

/* One entry of the slot table: flags as the hint's (origin, short SSID,
 * BSSID), WLAN_SCAN_6G_SLOT_USED when taken. */
#define WLAN_SCAN_6G_SLOT_USED 0x8000u
struct wlan_scan_6g_slot {
    uint16_t flags;
    uint8_t ssid_len;
    uint8_t probed;
    uint32_t short_ssid;
    uint8_t bssid[6];
    uint8_t ssid[WLAN_SCAN_SSID_LEN - 2u];
};
static_assert(sizeof(wlan_scan_6g_slot) == 44, "a slot entry is 44 bytes");

/* Refusal codes of wlan_scan_rnr_handler ("SCAN_RNR_HANDLER ret_code"). */
#define WLAN_SCAN_RNR_ADDED 0u
#define WLAN_SCAN_RNR_NO_ID 1u
#define WLAN_SCAN_RNR_CHAN_FULL 2u
#define WLAN_SCAN_RNR_BAD_CHAN 3u
#define WLAN_SCAN_RNR_NO_CACHE 4u
#define WLAN_SCAN_RNR_HINT_MISS 6u
#define WLAN_SCAN_RNR_NO_REPLACE 7u
/* Silent outcomes. */
#define WLAN_SCAN_RNR_KNOWN 16u
#define WLAN_SCAN_RNR_CACHE_FULL 17u
#define WLAN_SCAN_RNR_IGNORED 18u
#define WLAN_SCAN_RNR_NO_ROOM 19u

/* Statuses of wlan_scan_cur_6g_chan_action
 * ("SCAN_CUR_6GHZ_CHAN_ACTION status"). */
#define WLAN_SCAN_CUR6G_BAD_IDX 1u
#define WLAN_SCAN_CUR6G_IDX_PAST 2u
#define WLAN_SCAN_CUR6G_START_PAST 3u
#define WLAN_SCAN_CUR6G_KNOWN 4u
#define WLAN_SCAN_CUR6G_BSSID 5u
#define WLAN_SCAN_CUR6G_SHORT_SSID 6u
#define WLAN_SCAN_CUR6G_NO_REPLACE 7u
#define WLAN_SCAN_CUR6G_NO_LATER 8u
#define WLAN_SCAN_CUR6G_PLAIN_BSSID 9u
#define WLAN_SCAN_CUR6G_PLAIN_SHORT_SSID 10u

/* Slots of a channel for the 6 GHz active dwell (ms): ceil(dwell / 20),
 * at most 6. */
uint32_t wlan_scan_6g_num_slots(uint32_t dtime_act_6g);
/* 0 when equal. */
int32_t wlan_scan_6g_short_ssid_cmp(const uint32_t *a, const uint32_t *b);
int32_t wlan_scan_6g_bssid_cmp(const uint8_t *a, const uint8_t *b);
/* A free entry in slots first..last (inclusive): 1 with *index, else 0. */
uint32_t wlan_scan_6g_slot_find(const wlan_scan_6g_slot *slots, uint32_t first, uint32_t last, uint32_t want_short_ssid,
                                uint32_t want_bssid, uint32_t *index);
/* Drops the host hints off the device's 6 GHz channels and, per channel,
 * the short-SSID hints beyond the slots and the BSSID hints beyond three
 * per slot; the cache keeps its order. */
void wlan_scan_6g_prune_hints(const wlan_scan_sch *sch, wlan_scan_params *p);
/* One TBTT Information record of a Reduced Neighbor Report heard during
 * the handle's scan; rep_ssid is the reporting frame's SSID.  Returns a
 * code above (refusals 1-7 are logged). */
uint32_t wlan_scan_rnr_handler(wlan_scan_handle *h, const wlan_rnr_record *rec, const uint8_t *rep_ssid,
                               uint32_t rep_ssid_len);
/* Places a short SSID or a BSSID on the channel being scanned (freq) from
 * the current 20 TU slot (from the first when from_first and no round
 * ran); probes it at once when it lands in the current slot.  Returns a
 * status above. */
uint32_t wlan_scan_cur_6g_chan_action(wlan_scan_handle *h, uint32_t freq, const uint32_t *short_ssid,
                                      const uint8_t *bssid, const uint8_t *ssid, uint32_t ssid_len,
                                      uint32_t from_first);
/* Spreads the cache's hints of the handle's current 6 GHz channel over
 * its slots (channel entry). */
void wlan_scan_6g_slots_fill(wlan_scan_handle *h);
/* The receive path's mark of a 6 GHz channel announced in an RNR: 1 when
 * it is a new bit of the set (a device channel, not passive). */
uint32_t wlan_scan_6g_rnr_chan_mark(wlan_scan_handle *h, uint32_t freq);
/* Sends the probes of the current slot (at most six): the number sent. */
uint32_t wlan_scan_6g_slot_probes(wlan_scan_handle *h, uint32_t slot);
/* A beacon or probe response heard during the scan: every TBTT
 * Information record of its Reduced Neighbor Reports is marked and handed
 * to wlan_scan_rnr_handler; newly marked channels join the lists.  The
 * number of new marks. */
uint32_t wlan_scan_6g_rnr_rx(wlan_scan_handle *h, const uint8_t *frame, uint32_t len);
