/*
 * The host peer's resource-manager commands and the quota-changed event:
 * builders and the decoder (the byte layouts are in wmi_host_resmgr.h).
 */
#include "host/wmi_host_resmgr.h"

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_encode::put32;

std::vector<uint8_t> chan_values(uint16_t fixed_tag, uint16_t entry_tag, uint32_t count,
                                 const std::vector<wmi_resmgr_chan_value> &e)
{
    std::vector<uint8_t> arr;
    for (const wmi_resmgr_chan_value &v : e) {
        put32(arr, static_cast<uint32_t>(entry_tag) << 16 | 8u);
        put32(arr, v.chan_mhz);
        put32(arr, v.value);
    }
    wmi_tlv_builder t;
    t.add_u32(fixed_tag, {count});
    t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    return t.bytes();
}

}  // namespace

std::vector<uint8_t> wmi_resmgr_dyn_sch_enable_tlvs(uint32_t enable, uint32_t pdev_id)
{
    return wmi_tlv_u32(WMI_HOST_TAG_RESMGR_DYN_SCH_ENABLE, {enable, pdev_id});
}

std::vector<uint8_t> wmi_resmgr_chan_time_quota_tlvs(uint32_t count, const std::vector<wmi_resmgr_chan_value> &e)
{
    return chan_values(WMI_HOST_TAG_RESMGR_CHAN_TIME_QUOTA_CMD, WMI_HOST_TAG_RESMGR_CHAN_TIME_QUOTA, count, e);
}

std::vector<uint8_t> wmi_resmgr_chan_latency_tlvs(uint32_t count, const std::vector<wmi_resmgr_chan_value> &e)
{
    return chan_values(WMI_HOST_TAG_RESMGR_CHAN_LATENCY_CMD, WMI_HOST_TAG_RESMGR_CHAN_LATENCY, count, e);
}

std::vector<uint8_t> wmi_resmgr_chan_time_quota_tlvs(const std::vector<wmi_resmgr_chan_value> &e)
{
    return wmi_resmgr_chan_time_quota_tlvs(static_cast<uint32_t>(e.size()), e);
}

std::vector<uint8_t> wmi_resmgr_chan_latency_tlvs(const std::vector<wmi_resmgr_chan_value> &e)
{
    return wmi_resmgr_chan_latency_tlvs(static_cast<uint32_t>(e.size()), e);
}

bool wmi_resmgr_quota_changed_decode(const uint8_t *p, size_t n, wmi_resmgr_quota_changed &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at fixed, arr;
    if (!r.need(WMI_HOST_TAG_RESMGR_QUOTA_CHANGED, 4, fixed, "fixed part", why))
        return false;
    out.mode = rd32(p + fixed.val);
    if (!r.need(kTagArray, 0, arr, "entry array", why))
        return false;
    if (arr.len % 12 != 0)
        return fail(why, fmt("entry array of %u bytes is not whole 12-byte entries", arr.len));
    for (size_t at = arr.val; at < arr.val + arr.len; at += 12) {
        const uint32_t h = rd32(p + at);
        if ((h >> 16) != WMI_HOST_TAG_RESMGR_QUOTA_ENTRY || (h & 0xFFFF) != 8)
            return fail(why, fmt("entry at byte %zu: header 0x%08x", at, h));
        wmi_resmgr_chan_value v;
        v.chan_mhz = rd32(p + at + 4);
        v.value = rd32(p + at + 8);
        out.entries.push_back(v);
    }
    return r.rest_ok(why);
}

std::string wmi_resmgr_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_RESMGR_QUOTA_CHANGED)
        return "";
    wmi_resmgr_quota_changed q;
    std::string why;
    if (!wmi_resmgr_quota_changed_decode(e.payload.data(), e.payload.size(), q, &why))
        return "resmgr quota changed: malformed: " + why;
    std::string s = "resmgr quota changed: mode " + std::to_string(q.mode) + ":";
    for (size_t i = 0; i < q.entries.size(); i++)
        s += (i ? ", " : " ") + std::to_string(q.entries[i].chan_mhz) + " MHz " + std::to_string(q.entries[i].value) +
             " %";
    return s;
}

}  // namespace host
