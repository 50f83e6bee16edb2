/*
 * The Basic Multi-Link element a multi-link station's association request
 * carries (IEEE 802.11be), built as a station's supplicant builds it, and
 * the request around it.
 *
 * The element (Element ID 255, Element ID Extension 107):
 *   - Multi-Link Control (2 octets): Type 0 (Basic) in bits 0-2, and of
 *     the presence bitmap (bits 4-15) only MLD Capabilities And Operations
 *     Present (bit 8), which a non-AP MLD sets in its (re)association
 *     request;
 *   - Common Info: its length (itself included), the MLD MAC address and
 *     the MLD Capabilities And Operations (Maximum Number Of Simultaneous
 *     Links, the link count less one, in bits 0-3; TID-To-Link Mapping
 *     Negotiation Support in bits 5-6);
 *   - one Per-STA Profile subelement (subelement ID 0) per other link: STA
 *     Control (Link ID in bits 0-3, Complete Profile bit 4, STA MAC Address
 *     Present bit 5), STA Info (its length, itself included, and the link's
 *     STA address), then the STA Profile: the Capability Information and the
 *     elements that differ from the request's own (on a 2.4 GHz link its
 *     Supported Rates and Extended Supported Rates with the DSSS rates; none
 *     on a 5 or 6 GHz link, whose rates the profile inherits).
 * An element holds at most 255 octets after its ID and length; a profile
 * that would not fit is not built (the station names fewer links).
 *
 * The AP MLD's answer, in its association response, is the same element
 * as an access point builds it: the control's presence bitmap has Link ID
 * Info (bit 4), BSS Parameters Change Count (bit 5) and MLD Capabilities
 * And Operations (bit 8); the Common Info carries the AP MLD address, the
 * reporting link's id, the change count (0) and the capabilities; each
 * other link the station asked for and the AP MLD has gets a complete
 * per-STA profile whose STA Control also says Beacon Interval, TSF Offset,
 * DTIM Info and BSS Parameters Change Count present (bits 6, 7, 8, 11),
 * its STA Info the link's BSSID, beacon interval, TSF offset (0: the host
 * knows no offset between its links' TSFs), DTIM count 0 and period and
 * change count 0, and its STA Profile the link BSS's Capability
 * Information, the Status Code and the link's rates.
 *
 * Pure functions.  Callers: wlanhost's station of the air, tests.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wlan_bss_ies.h"

namespace host {

/* A link of the station other than the one the request goes on. */
struct wlan_ml_link {
    uint8_t link_id = 0; /* the AP MLD's link (0-14) */
    uint8_t addr[6] = {};
    uint32_t mhz = 5180;
};

struct wlan_ml_sta {
    uint8_t mld[6] = {};
    /* TID-To-Link Mapping Negotiation Support (0-3). */
    uint8_t t2lm = 1;
    std::vector<wlan_ml_link> others;
};

/* The element's bytes (ID, length, extension ID, control, common info,
 * profiles); empty when it would exceed 255 octets or a link id is above
 * 14. */
std::vector<uint8_t> wlan_ml_basic_element(const wlan_ml_sta &s);

/* The association request of wlan_frame_assoc_req with the station's
 * Basic Multi-Link element after its rates; empty when the element is. */
std::vector<uint8_t> wlan_frame_assoc_req_ml(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                             const std::string &ssid, const wlan_ml_sta &s);

/* "MLD 02:4d:53:00:00:07, link 1 02:4d:53:00:00:11 (2437 MHz)"; a link
 * without a channel (one read from the air) without its MHz. */
std::string wlan_ml_sta_text(const wlan_ml_sta &s);

/* A station's Basic Multi-Link element as a host reads it from the air,
 * from its Multi-Link Control on (n bytes): the MLD address, the TID-to-
 * link negotiation support when its capabilities are present, and each
 * Per-STA Profile's link id and, when present, its STA address (mhz 0: the
 * element names no channel); at most 15 profiles are kept, other
 * subelements are skipped.  False, with *why, for another type or a
 * field, subelement or STA Info that runs past what holds it: nothing is
 * read past the n bytes. */
bool wlan_ml_sta_parse(const uint8_t *p, size_t n, wlan_ml_sta &out, std::string *why = nullptr);
/* The element of an (re)association request frame (from its header on);
 * false, with *why, for another frame, one without the element or one
 * whose element does not parse (*present, when given, says whether the
 * frame holds the element). */
bool wlan_ml_sta_of_frame(const std::vector<uint8_t> &frame, wlan_ml_sta &out, std::string *why = nullptr,
                          bool *present = nullptr);

/* A link of the AP MLD other than the one the response goes on. */
struct wlan_ml_ap_link {
    uint8_t link_id = 0;
    uint8_t bssid[6] = {};
    uint32_t mhz = 5180;
    uint16_t bcn_intval = 100; /* TU */
    uint8_t dtim_period = 1;
    uint16_t status = 0;
};

struct wlan_ml_ap {
    uint8_t mld[6] = {};
    uint8_t link_id = 0; /* the link the response goes on */
    uint8_t t2lm = 1;
    std::vector<wlan_ml_ap_link> others;
};

/* The AP MLD's element; empty when it would exceed 255 octets or a link
 * id is above 14.  b gives the profiles' protection (their channel is the
 * link's). */
std::vector<uint8_t> wlan_ml_ap_element(const wlan_bss &b, const wlan_ml_ap &a);

/* wlan_assoc_resp_build's association response with the AP MLD's element
 * after its elements; empty when the element is. */
std::vector<uint8_t> wlan_assoc_resp_ml(const wlan_bss &b, const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                        uint16_t status, uint16_t aid, const wlan_ml_ap &a);

}  // namespace host
