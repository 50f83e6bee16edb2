/*
 * Decoder of the software beacon alert event (see wmi_host_beacon.h).
 */
#include "host/wmi_host_beacon.h"

#include "host/wmi_host_tlv.h"

namespace host {

bool wmi_swba_decode(const uint8_t *p, size_t n, wmi_swba &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_SWBA, 8, f, "alert", why))
        return false;
    out.map0 = rd32(p + f.val);
    out.count = rd32(p + f.val + 4);
    std::vector<size_t> vals;
    if (!r.array(WMI_HOST_TAG_SWBA_REC, 40, vals, "beacon records", why))
        return false;
    if (vals.size() != out.count)
        return fail(why, fmt("count %u, %zu beacon records", out.count, vals.size()));
    for (size_t v : vals) {
        wmi_swba_rec rec;
        for (size_t i = 0; i < rec.info.size(); i++)
            rec.info[i] = rd32(p + v + 4 * i);
        rec.vdev_id = rd32(p + v + 36);
        out.recs.push_back(rec);
    }
    if (!r.array(WMI_HOST_TAG_SWBA_EXT, 12, vals, "extra descriptors", why))
        return false;
    for (size_t v : vals) {
        wmi_swba_ext x;
        x.vdev_id = rd32(p + v);
        x.b0 = p[v + 4];
        x.b1 = p[v + 5];
        x.v0 = static_cast<uint16_t>(p[v + 6] | p[v + 7] << 8);
        x.v1 = static_cast<uint16_t>(p[v + 8] | p[v + 9] << 8);
        out.ext.push_back(x);
    }
    return r.rest_ok(why);
}

bool wmi_tbtt_offset_decode(const uint8_t *p, size_t n, wmi_tbtt_offsets &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_TBTT_OFFSET, 4, f, "tbtt offsets", why))
        return false;
    out.pdev_id = rd32(p + f.val);
    std::vector<size_t> vals;
    if (!r.array(WMI_HOST_TAG_TBTT_OFFSET_REC, 16, vals, "offset records", why))
        return false;
    for (size_t v : vals)
        out.recs.push_back({rd32(p + v), rd32(p + v + 4)});
    return r.rest_ok(why);
}

std::string wmi_beacon_event_detail(const wmi_event &e)
{
    if (e.id == WMI_HOST_EVT_TBTT_OFFSET) {
        wmi_tbtt_offsets t;
        std::string why;
        if (!wmi_tbtt_offset_decode(e.payload.data(), e.payload.size(), t, &why))
            return "tbtt offsets: malformed: " + why;
        std::string line = wmi_decode::fmt("tbtt offsets: pdev %u", t.pdev_id);
        for (const wmi_tbtt_offset_rec &r : t.recs)
            line += r.offset == 0xFFFFFFFFu ? wmi_decode::fmt(", vdev %u unknown", r.vdev_id)
                                            : wmi_decode::fmt(", vdev %u +%u", r.vdev_id, r.offset);
        return line;
    }
    if (e.id != WMI_HOST_EVT_SWBA)
        return "";
    wmi_swba s;
    std::string why;
    if (!wmi_swba_decode(e.payload.data(), e.payload.size(), s, &why))
        return "beacon alert: malformed: " + why;
    std::string line = wmi_decode::fmt("beacon alert: map 0x%x, vdevs", s.map0);
    for (const wmi_swba_rec &r : s.recs)
        line += wmi_decode::fmt(" %u", r.vdev_id);
    return line;
}

}  // namespace host
