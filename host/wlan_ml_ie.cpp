// The Basic Multi-Link element of a multi-link station (see wlan_ml_ie.h).
#include "host/wlan_ml_ie.h"

#include "host/wlan_bss_ies.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_encode::put16;

constexpr uint8_t kElemExt = 255;
constexpr uint8_t kExtMultiLink = 107;
constexpr uint8_t kSubPerStaProfile = 0;
constexpr uint32_t kMlTypeBasic = 0;
constexpr uint32_t kMlPresMldCaps = 1u << 8;
constexpr uint32_t kStaCtlComplete = 1u << 4;
constexpr uint32_t kStaCtlMacPresent = 1u << 5;
constexpr uint8_t kLinkIdMax = 14;
constexpr size_t kElemBodyMax = 255;
/* The station's capability word, as in its request's fixed fields. */
constexpr uint16_t kStaCapability = 0x0421;
constexpr uint8_t kElemRates = 1;
constexpr uint8_t kElemExtRates = 50;

/* A 2.4 GHz link's own rates: the DSSS ones first, the OFDM ones after. */
void add_24ghz_rates(std::vector<uint8_t> &p)
{
    p.insert(p.end(), {kElemRates, 8, 0x02, 0x04, 0x0B, 0x16, 0x0C, 0x12, 0x18, 0x24});
    p.insert(p.end(), {kElemExtRates, 4, 0x30, 0x48, 0x60, 0x6C});
}

std::string mac_text(const uint8_t *m)
{
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

std::vector<uint8_t> wlan_ml_basic_element(const wlan_ml_sta &s)
{
    std::vector<uint8_t> body = {kExtMultiLink};
    put16(body, kMlTypeBasic | kMlPresMldCaps);
    /* Common Info: length, MLD address, MLD Capabilities And Operations. */
    body.push_back(1 + 6 + 2);
    body.insert(body.end(), s.mld, s.mld + 6);
    const uint32_t links = (uint32_t)s.others.size() + 1u;
    put16(body, ((links - 1u) & 0xFu) | (uint32_t)(s.t2lm & 3u) << 5);
    for (const wlan_ml_link &l : s.others) {
        if (l.link_id > kLinkIdMax)
            return {};
        std::vector<uint8_t> sub;
        put16(sub, l.link_id | kStaCtlComplete | kStaCtlMacPresent);
        sub.push_back(1 + 6);
        sub.insert(sub.end(), l.addr, l.addr + 6);
        put16(sub, kStaCapability);
        if (wlan_chan_of(l.mhz) != 0 && l.mhz < 5000)
            add_24ghz_rates(sub);
        if (sub.size() > kElemBodyMax)
            return {};
        body.push_back(kSubPerStaProfile);
        body.push_back((uint8_t)sub.size());
        body.insert(body.end(), sub.begin(), sub.end());
    }
    if (body.size() > kElemBodyMax)
        return {};
    std::vector<uint8_t> e = {kElemExt, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

std::vector<uint8_t> wlan_frame_assoc_req_ml(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                             const std::string &ssid, const wlan_ml_sta &s)
{
    const std::vector<uint8_t> e = wlan_ml_basic_element(s);
    if (e.empty())
        return {};
    std::vector<uint8_t> f = wlan_frame_assoc_req(sta, bssid, seq, ssid);
    f.insert(f.end(), e.begin(), e.end());
    return f;
}

std::string wlan_ml_sta_text(const wlan_ml_sta &s)
{
    std::string t = "MLD " + mac_text(s.mld);
    for (const wlan_ml_link &l : s.others)
        t += wmi_decode::fmt(", link %u %s (%u MHz)", l.link_id, mac_text(l.addr).c_str(), l.mhz);
    return t;
}

}  // namespace host
