/*
 * The Reduced Neighbor Report element (Element ID 201, IEEE 802.11ax/be)
 * an access point of the air carries to name its neighbours, built as an
 * access point daemon builds it for co-located 6 GHz BSSs:
 *   - one Neighbor AP Information field per neighbour: the TBTT
 *     Information Header (field type 0, one TBTT Information field, its
 *     length in bits 8-15), the global operating class of the neighbour's
 *     20 MHz channel (81 at 2.4 GHz, 115 to 125 at 5 GHz, 131 at 6 GHz)
 *     and its channel number;
 *   - the TBTT Information field: TBTT offset 255 (unknown), the BSSID,
 *     then, when the neighbour's SSID is known, its short SSID (the CRC-32
 *     of the SSID, little-endian) and BSS parameters 0 with the 20 MHz PSD
 *     0 (length 13); a multi-link neighbour (link 0 to 14) also carries its
 *     MLD parameters {AP MLD ID 0, its link id, change count 0} (length 16);
 *     without an SSID the field is the BSSID alone (length 7).
 * An element holds at most 255 octets after its ID and length; neighbours
 * past that are left out.
 *
 * wlan_rnr_parse reads the text scripts give a neighbour list in:
 * MHZ/BSSID[/SSID[/LINK]] entries separated by ','.
 *
 * Pure functions.  Callers: wlanhost's access points of the air, tests.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct wlan_rnr_ap {
    uint32_t mhz = 5955;
    uint8_t bssid[6] = {};
    std::string ssid;     /* empty: no short SSID */
    int32_t link_id = -1; /* 0-14: a link of a multi-link device */
};

/* The global operating class of the 20 MHz channel mhz; 0 for a
 * frequency outside the bands. */
uint8_t wlan_rnr_op_class(uint32_t mhz);
/* The element's bytes (ID, length, fields); empty for no neighbour. */
std::vector<uint8_t> wlan_rnr_element(const std::vector<wlan_rnr_ap> &aps);
/* Reads MHZ/BSSID[/SSID[/LINK]],...; false, with *why, for a field that
 * does not read (a frequency outside 2400-7125 MHz or of no 20 MHz
 * channel, a BSSID that is not six hex pairs, an SSID over 32 characters,
 * a link above 14) or more neighbours than one element holds. */
bool wlan_rnr_parse(const std::string &text, std::vector<wlan_rnr_ap> &out, std::string *why = nullptr);
/* "5995 MHz 02:0a:f5:00:00:06 \"air-ap-6\" (short SSID 0x200d0645)". */
std::string wlan_rnr_text(const wlan_rnr_ap &a);

}  // namespace host
