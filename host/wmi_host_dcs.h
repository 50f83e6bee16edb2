/*
 * The host peer's side of the DCS interference event 0x1D006, which the
 * image sends when WAL finds AWGN or OBSS interference on a MAC's channel.
 *
 * Layout (after the WMI header): TLV 0x3D of 12 bytes {type (1 CW, 2 WLAN,
 * 4 AWGN, 16 OBSS), pdev id, reserved}; an array of CW records (TLV 0x3E
 * {frequency}); an array of WLAN statistics (TLV 0x3F, 60 bytes); an array
 * of AWGN records and, for OBSS, an array of OBSS records (TLV 0x3C5 and
 * 0x4CF of 20 bytes {channel width, frequency, centre frequency 0 and 1,
 * segment bitmap}).
 *
 * The decoder reads nothing past the bytes it is given and says why an
 * event does not decode.  Callers: tests, wlanhost.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_EVT_DCS = 0x1D006;
constexpr uint16_t WMI_HOST_TAG_DCS = 0x3D;
constexpr uint16_t WMI_HOST_TAG_DCS_CW = 0x3E;
constexpr uint16_t WMI_HOST_TAG_DCS_WLAN = 0x3F;
constexpr uint16_t WMI_HOST_TAG_DCS_AWGN = 0x3C5;
constexpr uint16_t WMI_HOST_TAG_DCS_OBSS = 0x4CF;

struct wmi_dcs_chan {
    uint32_t width = 0, mhz = 0, cfreq0 = 0, cfreq1 = 0, bitmap = 0;
};
struct wmi_dcs {
    uint32_t type = 0;
    uint32_t pdev_id = 0;
    bool have_chan = false; /* an AWGN or OBSS record came */
    wmi_dcs_chan chan;
    bool have_cw = false; /* a CW record came */
    uint32_t cw_mhz = 0;
    bool have_wlan = false; /* the WLAN statistics came */
    uint32_t wlan[15] = {}; /* cycle, busy, transmit, receive, receive-for-us differences, noise floor, MHz, CW
                                events, WLAN events, TSF (low word), TSF difference, good-FCS MPDUs and FCS
                                errors since the last event, then reserved */
};
bool wmi_dcs_decode(const uint8_t *p, size_t n, wmi_dcs &out, std::string *why = nullptr);
/* "interference: AWGN on pdev 1, 5180 MHz width 2, segments 0x2",
 * "interference: CW on pdev 1 at 5180 MHz", "interference: WLAN on pdev 1,
 * 5180 MHz: cycle 1000 busy 600 tx 100 rx 300 rx-for-us 50, tsf 0x1000
 * (+200000 us), mpdu 3 fcs-err 2" (or why it does not decode); "" for
 * another event. */
std::string wmi_dcs_event_detail(const wmi_event &e);

}  // namespace host
