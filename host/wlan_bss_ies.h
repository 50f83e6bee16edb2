/*
 * The elements an access point's frames carry about its BSS, built as a
 * current access point daemon builds them from the BSS's configuration:
 * the beacon and probe-response templates the host gives the image and
 * the association responses it sends take them from here, so that what a
 * station reads in one frame matches the others.
 *
 *   - Supported Rates (and Extended Supported Rates at 2.4 GHz);
 *   - RSN (48) when the BSS is protected: version 1, the group and the
 *     pairwise cipher suite, the AKM suite, capabilities 0 (no management
 *     frame protection asked);
 *   - HT Capabilities and Operation (below 5950 MHz): the primary channel,
 *     and for a 40 or 80 MHz BSS the secondary channel above or below (the
 *     40 MHz pairs of the band) and any width allowed;
 *   - VHT Capabilities and Operation (5 GHz): channel width 1 and the
 *     centre channel of the 80 MHz segment for an 80 MHz BSS, width 0 (and
 *     the 40 MHz centre) otherwise, basic VHT-MCS 0-7 for one stream;
 *   - HE Capabilities and Operation: BSS colour 1, basic HE-MCS 0-7 for one
 *     stream; at 6 GHz the 6 GHz Operation Information (primary channel,
 *     width, centre channels);
 *   - the WMM Parameter element (221, 00:50:f2 type 2) when WMM is set:
 *     the parameter set count and the four access categories' ACI/AIFSN,
 *     ECWmin/ECWmax and TXOP limit.
 * Pure functions.  Callers: the host peer's template and frame builders,
 * tests.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_vdev_misc.h"

namespace host {

struct wlan_bss {
    uint32_t chan_mhz = 5180;
    uint32_t width_mhz = 20; /* 20, 40 or 80 */
    bool wmm = false;
    wmi_wmm_ac wmm_ac[4];  /* BE, BK, VI, VO */
    uint8_t wmm_count = 0; /* the parameter set count, 0-15 */
    bool rsn = false;
    uint8_t cipher = 4; /* suite type of 00-0F-AC: 4 CCMP-128, 8 GCMP-128, 9 GCMP-256, 10 CCMP-256 */
    uint8_t akm = 2;    /* 2 PSK, 8 SAE */
};

/* The channel number of a frequency (2.4, 5 and 6 GHz bands). */
uint8_t wlan_chan_of(uint32_t mhz);
/* The capability information: ESS, Privacy when protected, Short Slot
 * Time at 2.4 GHz. */
uint16_t wlan_bss_capability(const wlan_bss &b);
/* Supported Rates, then Extended Supported Rates at 2.4 GHz. */
std::vector<uint8_t> wlan_bss_rates(const wlan_bss &b);
/* The elements after the TIM (beacon) or the DS Parameter Set (probe
 * response): RSN, HT, VHT and HE Capabilities and Operation, WMM. */
std::vector<uint8_t> wlan_bss_elements(const wlan_bss &b);
/* The same for an association response (no RSN: the station took it from
 * the beacon). */
std::vector<uint8_t> wlan_bss_assoc_elements(const wlan_bss &b);

/* An association (reassoc false) or reassociation response to sta from
 * bssid: the BSS's capability, status, association id (bits 14 and 15
 * set), the rates and, when status is 0, the association elements. */
std::vector<uint8_t> wlan_assoc_resp_build(const wlan_bss &b, const uint8_t sta[6], const uint8_t bssid[6],
                                           uint16_t seq, uint16_t status, uint16_t aid, bool reassoc);

/* The answer an access point gives a received management request (req,
 * from a station to bssid): an authentication to an authentication (the
 * next transaction; status 13, algorithm not supported, for one other
 * than open system unless status is given), an (re)association response
 * to an (re)association request, and to an action frame: an ADDBA
 * Response to an ADDBA Request (the request's token, TID, policy and
 * buffer size up to 64), an SA Query Response to an SA Query Request, and
 * the frame returned with the category's top bit set for any other (the
 * refusal 802.11 gives an action it does not take).  status < 0: the
 * default status.  Empty, with *why, for a frame that is none of these or
 * too short for its fixed fields; *what names the answer ("auth
 * response"). */
std::vector<uint8_t> wlan_mgmt_answer(const wlan_bss &b, const std::vector<uint8_t> &req, const uint8_t bssid[6],
                                      uint16_t seq, int32_t status, uint16_t aid, std::string *what, std::string *why);

}  // namespace host
