// The host peer's decoder of the peer rate report (see wmi_host_rate.h).
#include "host/wmi_host_rate.h"

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::rd32;
uint32_t rd16(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

constexpr size_t kSummary = 48, kList = 1152, kRec = 72, kRixPerRec = 30;

bool want(const uint8_t *p, size_t n, size_t at, uint32_t tag, uint32_t len, std::string *why)
{
    if (at + 4 > n)
        return wmi_decode::fail(why, wmi_decode::fmt("no TLV at %zu", at));
    const uint32_t h = rd32(p + at);
    if ((h >> 16) != tag || (h & 0xFFFFu) != len)
        return wmi_decode::fail(
            why, wmi_decode::fmt("TLV at %zu is 0x%x/%u, not 0x%x/%u", at, h >> 16, h & 0xFFFFu, tag, len));
    if (at + 4 + len > n)
        return wmi_decode::fail(why, "TLV runs past the event");
    return true;
}

}  // namespace

bool wmi_peer_rate_report_decode(const uint8_t *p, size_t n, wmi_peer_rate_report &out, std::string *why)
{
    if (p == nullptr)
        return wmi_decode::fail(why, "no event");
    if (!want(p, n, 0, WMI_HOST_TAG_RATE_REPORT_FIXED, 20, why) || !want(p, n, 24, 0x12, kSummary, why) ||
        !want(p, n, 76, WMI_HOST_TAG_RATE_REPORT_MID, 0, why) || !want(p, n, 80, 0x12, kList, why) ||
        !want(p, n, 1236, WMI_HOST_TAG_RATE_REPORT_TAIL, 16, why))
        return false;
    const uint32_t m0 = rd32(p + 4), m1 = rd32(p + 8);
    for (int i = 0; i < 4; i++)
        out.mac[i] = static_cast<uint8_t>(m0 >> (8 * i));
    out.mac[4] = static_cast<uint8_t>(m1);
    out.mac[5] = static_cast<uint8_t>(m1 >> 8);
    out.sw_peer_id = rd32(p + 12);
    out.mac_id = rd32(p + 16);
    const uint32_t w = rd32(p + 20);
    out.phymode = w & 0xFFu;
    out.rate_class = w >> 8 & 0xFFu;
    out.nss = w >> 16 & 0xFFu;
    out.lists.clear();
    for (size_t i = 0; i < 16; i++) {
        const uint8_t *rec = p + 84 + kRec * i;
        const uint32_t cnt = rec[1];
        if (cnt == 0)
            continue;
        if (cnt > kRixPerRec)
            return wmi_decode::fail(why, wmi_decode::fmt("index %zu lists %u rates", i, cnt));
        wmi_rate_list l;
        l.mask_idx = rec[0];
        l.mask = rd32(rec + 4) | static_cast<uint64_t>(rd32(rec + 8)) << 32;
        for (uint32_t k = 0; k < cnt; k++)
            l.rix.push_back(static_cast<uint16_t>(rd16(rec + 12 + 2 * k)));
        out.lists.push_back(l);
    }
    const uint8_t *t = p + 1240;
    for (int g = 0; g < 5; g++)
        out.lead_rix[g] = static_cast<uint16_t>(rd16(t + 2 * g));
    out.nondata_rc = static_cast<uint16_t>(rd16(t + 10));
    out.rts_rix = static_cast<int16_t>(rd16(t + 12));
    return true;
}

std::string wmi_peer_rate_report_line(const wmi_peer_rate_report &r)
{
    std::string s = "rate report: " + wmi_mac_text(r.mac) + " peer " + std::to_string(r.sw_peer_id) + " phymode " +
                    std::to_string(r.phymode) + " nss " + std::to_string(r.nss) + " lead rix " +
                    (r.lead_rix[0] == 0xFFFF ? std::string("none") : std::to_string(r.lead_rix[0])) + " non-data " +
                    wmi_decode::fmt("0x%x", r.nondata_rc) + " RTS rix " + std::to_string(r.rts_rix) + " rates";
    for (const wmi_rate_list &l : r.lists)
        s += " idx" + std::to_string(l.mask_idx) + " " + std::to_string(l.rix.size());
    return s;
}

std::string wmi_rate_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PEER_RATECODE_LIST)
        return "";
    wmi_peer_rate_report r;
    std::string why;
    if (!wmi_peer_rate_report_decode(e.payload.data(), e.payload.size(), r, &why))
        return "rate report: malformed: " + why;
    return wmi_peer_rate_report_line(r);
}

}  // namespace host
