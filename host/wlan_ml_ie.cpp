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
constexpr uint32_t kMlPresLinkId = 1u << 4;
constexpr uint32_t kMlPresChangeCount = 1u << 5;
constexpr uint32_t kMlPresMldCaps = 1u << 8;
constexpr uint32_t kStaCtlComplete = 1u << 4;
constexpr uint32_t kStaCtlMacPresent = 1u << 5;
constexpr uint32_t kStaCtlBcnPresent = 1u << 6;
constexpr uint32_t kStaCtlTsfPresent = 1u << 7;
constexpr uint32_t kStaCtlDtimPresent = 1u << 8;
constexpr uint32_t kStaCtlChangeCountPresent = 1u << 11;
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

/* The MLD Capabilities And Operations of an MLD of links links. */
uint32_t mld_caps(uint32_t links, uint8_t t2lm) { return ((links - 1u) & 0xFu) | (uint32_t)(t2lm & 3u) << 5; }

/* The element around its body (from the extension id on); empty when the
 * body does not fit. */
std::vector<uint8_t> wrapped(const std::vector<uint8_t> &body)
{
    if (body.size() > kElemBodyMax)
        return {};
    std::vector<uint8_t> e = {kElemExt, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

/* Appends a per-STA profile subelement; false when it does not fit. */
bool add_profile(std::vector<uint8_t> &body, const std::vector<uint8_t> &sub)
{
    if (sub.size() > kElemBodyMax)
        return false;
    body.push_back(kSubPerStaProfile);
    body.push_back((uint8_t)sub.size());
    body.insert(body.end(), sub.begin(), sub.end());
    return true;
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
    put16(body, mld_caps((uint32_t)s.others.size() + 1u, s.t2lm));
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
        if (!add_profile(body, sub))
            return {};
    }
    return wrapped(body);
}

std::vector<uint8_t> wlan_ml_ap_element(const wlan_bss &b, const wlan_ml_ap &a)
{
    if (a.link_id > kLinkIdMax)
        return {};
    std::vector<uint8_t> body = {kExtMultiLink};
    put16(body, kMlTypeBasic | kMlPresLinkId | kMlPresChangeCount | kMlPresMldCaps);
    /* Common Info: length, MLD address, link id, change count, caps. */
    body.push_back(1 + 6 + 1 + 1 + 2);
    body.insert(body.end(), a.mld, a.mld + 6);
    body.push_back(a.link_id);
    body.push_back(0);
    put16(body, mld_caps((uint32_t)a.others.size() + 1u, a.t2lm));
    for (const wlan_ml_ap_link &l : a.others) {
        if (l.link_id > kLinkIdMax)
            return {};
        std::vector<uint8_t> sub;
        put16(sub,
              l.link_id | kStaCtlComplete | kStaCtlMacPresent | kStaCtlBcnPresent | kStaCtlTsfPresent |
                  kStaCtlDtimPresent | kStaCtlChangeCountPresent);
        /* STA Info: length, BSSID, beacon interval, TSF offset, DTIM
         * count and period, change count. */
        sub.push_back(1 + 6 + 2 + 8 + 2 + 1);
        sub.insert(sub.end(), l.bssid, l.bssid + 6);
        put16(sub, l.bcn_intval);
        sub.insert(sub.end(), 8, 0);
        sub.push_back(0);
        sub.push_back(l.dtim_period);
        sub.push_back(0);
        wlan_bss lb = b;
        lb.chan_mhz = l.mhz;
        put16(sub, wlan_bss_capability(lb));
        put16(sub, l.status);
        const std::vector<uint8_t> r = wlan_bss_rates(lb);
        sub.insert(sub.end(), r.begin(), r.end());
        if (!add_profile(body, sub))
            return {};
    }
    return wrapped(body);
}

std::vector<uint8_t> wlan_assoc_resp_ml(const wlan_bss &b, const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                        uint16_t status, uint16_t aid, const wlan_ml_ap &a)
{
    const std::vector<uint8_t> e = wlan_ml_ap_element(b, a);
    if (e.empty())
        return {};
    std::vector<uint8_t> f = wlan_assoc_resp_build(b, sta, bssid, seq, status, aid, false);
    f.insert(f.end(), e.begin(), e.end());
    return f;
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
