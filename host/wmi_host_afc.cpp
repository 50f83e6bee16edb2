/*
 * The host peer's AFC side (the byte layouts are in wmi_host_afc.h).
 */
#include "host/wmi_host_afc.h"

#include <cstdlib>
#include <sstream>

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

namespace {

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    if (v.size() < at + 4)
        v.resize(at + 4);
    for (int i = 0; i < 4; i++)
        v[at + i] = (uint8_t)(x >> (8 * i));
}

/* "18.5" as hundredths; false for text that is no number. */
bool hundredths(const std::string &s, int32_t &out)
{
    char *end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (s.empty() || end == nullptr || *end != 0)
        return false;
    out = (int32_t)(d * 100.0 + (d < 0 ? -0.5 : 0.5));
    return true;
}

std::vector<std::string> split(const std::string &s, char c)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, c))
        if (!item.empty())
            out.push_back(item);
    return out;
}

}  // namespace

std::vector<uint8_t> wmi_afc_cmd_tlvs(uint32_t pdev_id, uint32_t type)
{
    return wmi_tlv_u32(WMI_HOST_TAG_AFC_CMD, {pdev_id, type});
}

std::vector<uint8_t> afc_response_bytes(const afc_response &r)
{
    std::vector<uint8_t> v(128, 0);
    size_t at = 128;
    for (const afc_range &x : r.ranges) {
        put32(v, at, (uint32_t)x.start | (uint32_t)x.end << 16);
        put32(v, at + 4, (uint32_t)x.psd);
        at += 8;
    }
    for (const afc_group &g : r.groups) {
        put32(v, at, g.op_class);
        put32(v, at + 4, (uint32_t)g.channels.size());
        at += 8;
        for (const afc_channel &c : g.channels) {
            put32(v, at, c.cfi);
            put32(v, at + 4, (uint32_t)c.eirp);
            at += 8;
        }
    }
    put32(v, 4, r.read_status);
    put32(v, 8, r.ttl);
    put32(v, 12, r.payload_len >= 0 ? (uint32_t)r.payload_len : (uint32_t)(at - 128));
    put32(v, 16, 1);
    put32(v, 32, r.response_id);
    put32(v, 44, r.serv_code);
    put32(v, 48, r.num_ranges >= 0 ? (uint32_t)r.num_ranges : (uint32_t)r.ranges.size());
    put32(v, 52, r.num_groups >= 0 ? (uint32_t)r.num_groups : (uint32_t)r.groups.size());
    return v;
}

bool afc_response_parse_lists(const std::string &ranges, const std::string &channels, afc_response &r, std::string *why)
{
    auto fail = [why](const std::string &w) {
        if (why)
            *why = w;
        return false;
    };
    for (const std::string &item : split(ranges, ',')) {
        const size_t dash = item.find('-'), colon = item.find(':');
        int32_t psd = 0;
        if (dash == std::string::npos || colon == std::string::npos || colon < dash ||
            !hundredths(item.substr(colon + 1), psd))
            return fail("range \"" + item + "\" is not START-END:PSD");
        afc_range x;
        x.start = (uint16_t)std::strtoul(item.substr(0, dash).c_str(), nullptr, 0);
        x.end = (uint16_t)std::strtoul(item.substr(dash + 1, colon - dash - 1).c_str(), nullptr, 0);
        x.psd = psd;
        r.ranges.push_back(x);
    }
    for (const std::string &item : split(channels, ',')) {
        const auto parts = split(item, ':');
        int32_t eirp = 0;
        if (parts.size() != 3 || !hundredths(parts[2], eirp))
            return fail("channel \"" + item + "\" is not CLASS:CFI:EIRP");
        const uint32_t cls = (uint32_t)std::strtoul(parts[0].c_str(), nullptr, 0);
        afc_group *g = nullptr;
        for (afc_group &x : r.groups)
            if (x.op_class == cls)
                g = &x;
        if (g == nullptr) {
            r.groups.push_back(afc_group{cls, {}});
            g = &r.groups.back();
        }
        g->channels.push_back(afc_channel{(uint32_t)std::strtoul(parts[1].c_str(), nullptr, 0), eirp});
    }
    return true;
}

bool wmi_afc_event_decode(const uint8_t *p, size_t n, wmi_afc_event &out, std::string *why)
{
    auto fail = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    if (const char *w = head_fault(p, n, 0x3DF, 8))
        return fail(w);
    out.pdev_id = rd32(p + 4);
    out.type = rd32(p + 8);
    size_t at = 4 + (rd32(p) & 0xFFFF);
    if (at > n)
        return fail("TLV runs past the event");
    if (const char *w = head_fault(p + at, n - at, 0x3E0, 12))
        return fail(w);
    out.request_id = rd32(p + at + 4);
    out.subtype = rd32(p + at + 8);
    at += 4 + (rd32(p + at) & 0xFFFF);
    if (at > n)
        return fail("TLV runs past the event");
    if (const char *w = head_fault(p + at, n - at, 0x3E1, 24))
        return fail(w);
    out.response_id = rd32(p + at + 4);
    out.fw_status = rd32(p + at + 8);
    out.serv_code = rd32(p + at + 12);
    out.ttl = rd32(p + at + 24);
    at += 4 + (rd32(p + at) & 0xFFFF);
    for (int a = 0; a < 3; a++) {
        if (at + 4 > n)
            return fail("an array is missing");
        const uint32_t h = rd32(p + at);
        if ((h >> 16) != 0x12)
            return fail("an array has the wrong tag");
        const size_t alen = h & 0xFFFF;
        at += 4;
        if (alen > n - at)
            return fail("an array runs past the event");
        const size_t end = at + alen;
        const size_t rec = a == 0 ? 16 : 12;
        for (; at + rec <= end; at += rec) {
            const uint32_t th = rd32(p + at);
            if ((th & 0xFFFF) != rec - 4)
                return fail("a record TLV has the wrong length");
            if (a == 0)
                out.ranges.push_back(
                    afc_range{(uint16_t)rd32(p + at + 4), (uint16_t)rd32(p + at + 8), (int32_t)rd32(p + at + 12)});
            else if (a == 1)
                out.classes.emplace_back(rd32(p + at + 4), rd32(p + at + 8));
            else
                out.channels.push_back(afc_channel{rd32(p + at + 4), (int32_t)rd32(p + at + 8)});
        }
        at = end;
    }
    return true;
}

std::string wmi_afc_event_line(const wmi_afc_event &e)
{
    if (e.type == 2)
        return fmt("afc expiry: pdev %u request %u subtype %u (%s)",
                   e.pdev_id,
                   e.request_id,
                   e.subtype,
                   e.subtype == 4   ? "stop transmission"
                   : e.subtype == 3 ? "switch to low power"
                   : e.subtype == 1 ? "first request"
                                    : "renew");
    std::string s = fmt("afc power: pdev %u response %u status %u server code %u ttl %u:",
                        e.pdev_id,
                        e.response_id,
                        e.fw_status,
                        e.serv_code,
                        e.ttl);
    for (const afc_range &r : e.ranges)
        s += fmt(" %u-%u@%d", r.start, r.end, r.psd);
    for (const auto &c : e.classes)
        s += fmt(" class %u x%u", c.first, c.second);
    for (const afc_channel &c : e.channels)
        s += fmt(" ch %u@%d", c.cfi, c.eirp);
    return s;
}

std::string wmi_afc_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_AFC)
        return "";
    wmi_afc_event a;
    std::string why;
    if (!wmi_afc_event_decode(e.payload.data(), e.payload.size(), a, &why))
        return "afc: malformed: " + why;
    return wmi_afc_event_line(a);
}

}  // namespace host
