// The Basic Multi-Link element of a multi-link station (see wlan_ml_ie.h).
#include "host/wlan_ml_ie.h"

#include <cstring>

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
    for (const wlan_ml_link &l : s.others) {
        t += wmi_decode::fmt(", link %u %s", l.link_id, mac_text(l.addr).c_str());
        if (l.mhz != 0)
            t += wmi_decode::fmt(" (%u MHz)", l.mhz);
    }
    return t;
}

namespace {

bool refuse(std::string *why, const char *w)
{
    if (why != nullptr)
        *why = w;
    return false;
}

/* The sizes of the Common Info's optional fields, in the order of their
 * presence bits (4 on): link id info, change count, medium sync delay,
 * EML capabilities, MLD capabilities. */
constexpr size_t kCommonOptional[] = {1, 1, 2, 2, 2};
constexpr size_t kMldCapsField = 4;
constexpr size_t kMaxLinks = 15;

}  // namespace

bool wlan_ml_sta_parse(const uint8_t *p, size_t n, wlan_ml_sta &out, std::string *why)
{
    out = wlan_ml_sta();
    if (p == nullptr || n < 3)
        return refuse(why, "shorter than its control and common info length");
    const uint32_t ctl = p[0] | (uint32_t)p[1] << 8;
    if ((ctl & 7u) != kMlTypeBasic)
        return refuse(why, "not a Basic Multi-Link element");
    const size_t common = p[2];
    if (common < 1 + 6 || common > n - 2)
        return refuse(why, "its common info does not fit");
    memcpy(out.mld, p + 3, 6);
    size_t at = 3 + 6;
    for (size_t i = 0; i < sizeof kCommonOptional / sizeof kCommonOptional[0]; i++) {
        if (!(ctl & (1u << (4 + i))))
            continue;
        if (kCommonOptional[i] > 2 + common - at)
            return refuse(why, "its common info is shorter than its presence bits");
        if (i == kMldCapsField)
            out.t2lm = (uint8_t)((p[at] >> 5) & 3u);
        at += kCommonOptional[i];
    }
    for (at = 2 + common; at < n;) {
        if (n - at < 2 || p[at + 1] > n - at - 2)
            return refuse(why, "a subelement runs past the element");
        const uint8_t id = p[at], len = p[at + 1];
        const uint8_t *s = p + at + 2;
        at += 2 + (size_t)len;
        if (id != kSubPerStaProfile)
            continue;
        if (len < 3)
            return refuse(why, "a per-STA profile is shorter than its control");
        const uint32_t sc = s[0] | (uint32_t)s[1] << 8;
        const size_t info = s[2];
        if (info < 1 || info > (size_t)len - 2)
            return refuse(why, "a per-STA profile's STA info does not fit");
        wlan_ml_link l;
        l.link_id = (uint8_t)(sc & 0xFu);
        l.mhz = 0;
        if (sc & kStaCtlMacPresent) {
            if (info < 1 + 6)
                return refuse(why, "a per-STA profile's STA info is too short for its address");
            memcpy(l.addr, s + 3, 6);
        }
        if (out.others.size() < kMaxLinks)
            out.others.push_back(l);
    }
    return true;
}

bool wlan_ml_sta_of_frame(const std::vector<uint8_t> &frame, wlan_ml_sta &out, std::string *why, bool *present)
{
    out = wlan_ml_sta();
    if (present != nullptr)
        *present = false;
    /* The fixed fields after the 24-byte header: capability and listen
     * interval, and a reassociation's current AP address. */
    constexpr uint8_t kAssocReq = 0x00, kReassocReq = 0x20;
    if (frame.empty() || (frame[0] != kAssocReq && frame[0] != kReassocReq))
        return refuse(why, "not an association request");
    const size_t from = frame[0] == kAssocReq ? 24 + 4 : 24 + 4 + 6;
    for (size_t at = from; at < frame.size();) {
        if (frame.size() - at < 2 || frame[at + 1] > frame.size() - at - 2)
            return refuse(why, "an element runs past the frame");
        const uint8_t id = frame[at], len = frame[at + 1];
        const uint8_t *body = frame.data() + at + 2;
        at += 2 + (size_t)len;
        if (id == kElemExt && len >= 1 && body[0] == kExtMultiLink) {
            if (present != nullptr)
                *present = true;
            return wlan_ml_sta_parse(body + 1, (size_t)len - 1, out, why);
        }
    }
    return refuse(why, "no multi-link element");
}

}  // namespace host
