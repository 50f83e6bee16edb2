/*
 * The Reduced Neighbor Report element of the air's access points (see
 * wlan_rnr_ie.h).
 */
#include "host/wlan_rnr_ie.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "host/wlan_bss_ies.h"
#include "host/wmi_host_scan.h"

namespace host {

namespace {

/* TBTT Information lengths: BSSID; + short SSID, BSS parameters, PSD;
 * + MLD parameters. */
constexpr uint8_t kLenBssid = 7, kLenSsid = 13, kLenMld = 16;

uint8_t tbtt_len(const wlan_rnr_ap &a)
{
    if (a.link_id >= 0)
        return kLenMld;
    return a.ssid.empty() ? kLenBssid : kLenSsid;
}

bool mac_read(const std::string &t, uint8_t out[6])
{
    if (t.size() != 17)
        return false;
    for (size_t i = 0; i < 17; i++)
        if (i % 3 == 2 ? t[i] != ':' : isxdigit((unsigned char)t[i]) == 0)
            return false;
    for (size_t i = 0; i < 6; i++)
        out[i] = (uint8_t)strtoul(t.substr(3 * i, 2).c_str(), nullptr, 16);
    return true;
}

bool number_read(const std::string &t, long lo, long hi, long &v)
{
    if (t.empty() || t.size() > 5)
        return false;
    for (char ch : t)
        if (isdigit((unsigned char)ch) == 0)
            return false;
    v = strtol(t.c_str(), nullptr, 10);
    return v >= lo && v <= hi;
}

}  // namespace

uint8_t wlan_rnr_op_class(uint32_t mhz)
{
    const uint32_t ch = wlan_chan_of(mhz);
    if (mhz >= 2412 && mhz <= 2472 && (mhz - 2407) % 5 == 0)
        return 81;
    if (mhz >= 5955 && mhz <= 7115 && (mhz - 5950) % 20 == 5)
        return 131;
    if (mhz < 5180 || mhz > 5885 || (mhz - 5000) % 5 != 0)
        return 0;
    if (ch >= 149)
        return (ch - 149) % 4 != 0 ? 0 : ch <= 161 ? 124 : 125;
    if (ch % 4 != 0)
        return 0;
    if (ch <= 48)
        return 115;
    if (ch <= 64)
        return 118;
    return ch >= 100 && ch <= 144 ? 121 : 0;
}

std::vector<uint8_t> wlan_rnr_element(const std::vector<wlan_rnr_ap> &aps)
{
    std::vector<uint8_t> body;
    for (const wlan_rnr_ap &a : aps) {
        const uint8_t len = tbtt_len(a);
        if (body.size() + 4u + len > 255u)
            break;
        body.push_back(0x00); /* field type 0, one field */
        body.push_back(len);
        body.push_back(wlan_rnr_op_class(a.mhz));
        body.push_back(wlan_chan_of(a.mhz));
        body.push_back(0xFF); /* TBTT offset unknown */
        body.insert(body.end(), a.bssid, a.bssid + 6);
        if (len == kLenBssid)
            continue;
        const uint32_t s = a.ssid.empty() ? 0u : wmi_short_ssid(a.ssid);
        for (uint32_t i = 0; i < 4; i++)
            body.push_back((uint8_t)(s >> (8 * i)));
        body.push_back(0); /* BSS parameters */
        body.push_back(0); /* 20 MHz PSD */
        if (len == kLenMld) {
            body.push_back(0); /* AP MLD ID */
            body.push_back((uint8_t)(a.link_id & 0x0F));
            body.push_back(0);
        }
    }
    if (body.empty())
        return {};
    std::vector<uint8_t> e{201, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

bool wlan_rnr_parse(const std::string &text, std::vector<wlan_rnr_ap> &out, std::string *why)
{
    auto bad = [why](const std::string &w) {
        if (why != nullptr)
            *why = w;
        return false;
    };
    out.clear();
    size_t body = 0;
    for (size_t at = 0; at <= text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string ent = text.substr(at, comma - at);
        std::vector<std::string> f;
        for (size_t s = 0; s <= ent.size();) {
            const size_t slash = std::min(ent.find('/', s), ent.size());
            f.push_back(ent.substr(s, slash - s));
            s = slash + 1;
        }
        wlan_rnr_ap a;
        long v = 0;
        if (f.size() < 2 || f.size() > 4)
            return bad("\"" + ent + "\" is not MHZ/BSSID[/SSID[/LINK]]");
        if (!number_read(f[0], 2400, 7125, v) || wlan_rnr_op_class((uint32_t)v) == 0)
            return bad("\"" + f[0] + "\" is not the MHz of a 20 MHz channel");
        a.mhz = (uint32_t)v;
        if (!mac_read(f[1], a.bssid))
            return bad("the BSSID \"" + f[1] + "\" is not six hex pairs separated by ':'");
        if (f.size() > 2) {
            if (f[2].empty() || f[2].size() > 32)
                return bad("the SSID \"" + f[2] + "\" is not 1 to 32 characters");
            a.ssid = f[2];
        }
        if (f.size() > 3) {
            if (!number_read(f[3], 0, 14, v))
                return bad("the link \"" + f[3] + "\" is not a link id from 0 to 14");
            a.link_id = (int32_t)v;
        }
        body += 4u + tbtt_len(a);
        if (body > 255u)
            return bad("more neighbours than one element holds");
        out.push_back(a);
        at = comma + 1;
    }
    return true;
}

std::string wlan_rnr_text(const wlan_rnr_ap &a)
{
    char mac[18];
    snprintf(mac,
             sizeof mac,
             "%02x:%02x:%02x:%02x:%02x:%02x",
             a.bssid[0],
             a.bssid[1],
             a.bssid[2],
             a.bssid[3],
             a.bssid[4],
             a.bssid[5]);
    std::string t = std::to_string(a.mhz) + " MHz " + mac;
    if (!a.ssid.empty()) {
        char ss[16];
        snprintf(ss, sizeof ss, "0x%08x", wmi_short_ssid(a.ssid));
        t += " \"" + a.ssid + "\" (short SSID " + ss + ")";
    }
    if (a.link_id >= 0)
        t += " link " + std::to_string(a.link_id);
    return t;
}

}  // namespace host
