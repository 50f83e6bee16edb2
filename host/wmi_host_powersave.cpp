/*
 * The host peer's station power-save commands and the scheduled-PM event
 * (the byte layouts are in wmi_host_powersave.h).
 */
#include "host/wmi_host_powersave.h"

#include "host/wmi_host_peer.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

using wmi_encode::put32;

const char *status_name(uint32_t s)
{
    switch (s) {
    case 0: return "2.4 GHz channel";
    case 2: return "more than one vdev up";
    case 3: return "power save not allowed";
    case 4: return "kept";
    default: return "unknown";
    }
}

}  // namespace

std::vector<uint8_t> wmi_sta_ps_mode_tlvs(uint32_t vdev_id, uint32_t mode)
{
    return wmi_tlv_u32(WMI_HOST_TAG_STA_PS_MODE, {vdev_id, mode});
}

std::vector<uint8_t> wmi_sta_ps_param_tlvs(uint32_t vdev_id, uint32_t param, uint32_t value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_STA_PS_PARAM, {vdev_id, param, value});
}

std::vector<uint8_t> wmi_sta_uapsd_auto_trig_tlvs(uint32_t vdev_id, uint32_t num_ac,
                                                  const std::vector<wmi_uapsd_ac> &acs)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_STA_UAPSD_AUTO_TRIG, {vdev_id, num_ac});
    std::vector<uint8_t> recs;
    for (const wmi_uapsd_ac &a : acs) {
        put32(recs, static_cast<uint32_t>(WMI_HOST_TAG_STA_UAPSD_AC) << 16 | 20u);
        for (uint32_t w : {a.ac, a.user_prio, a.service_ms, a.suspend_ms, a.delay_ms})
            put32(recs, w);
    }
    t.add(0x12, recs.data(), recs.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_pause_tlvs(uint32_t vdev_id, uint32_t type, uint32_t dur_ms)
{
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_PAUSE, {vdev_id, type, dur_ms});
}

std::vector<uint8_t> wmi_ap_ps_peer_param_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t param, uint32_t value)
{
    uint32_t w[2];
    wmi_peer_mac_to_words(mac, w);
    return wmi_tlv_u32(WMI_HOST_TAG_AP_PS_PEER, {vdev_id, w[0], w[1], param, value});
}

std::string wmi_sta_ps_mode_line(uint32_t vdev_id, uint32_t mode)
{
    return fmt("power save: vdev %u mode %u (%s)", vdev_id, mode, mode == 0 ? "active" : "power save");
}

std::string wmi_ap_ps_peer_param_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t param, uint32_t value)
{
    return "AP power-save parameter: vdev " + std::to_string(vdev_id) + " peer " + wmi_mac_text(mac) + " param " +
           std::to_string(param) + " value " + std::to_string(value);
}

std::string wmi_sta_ps_param_line(uint32_t vdev_id, uint32_t param, uint32_t value)
{
    return fmt("power-save parameter: vdev %u param %u value %u", vdev_id, param, value);
}

std::string wmi_sta_uapsd_line(uint32_t vdev_id, uint32_t num_ac, size_t records)
{
    return fmt("U-APSD auto trigger: vdev %u, %u ACs, %zu records", vdev_id, num_ac, records);
}

std::string wmi_vdev_pause_line(uint32_t vdev_id, uint32_t type, uint32_t dur_ms)
{
    return fmt("vdev pause: vdev %u type %u for %u ms", vdev_id, type, dur_ms);
}

bool wmi_sched_pm_decode(const uint8_t *p, size_t n, wmi_sched_pm_status &out, std::string *why)
{
    auto bad = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_STA_SCHED_PM, 8))
        return bad(w);
    const size_t second = 4 + (rd32(p) & 0xFFFF);
    if (n < second + 4)
        return bad("no byte array");
    const uint32_t h = rd32(p + second);
    if ((h >> 16) != 0x11)
        return bad("second TLV is not a byte array");
    if ((h & 0xFFFF) < 16)
        return bad("byte array shorter than its fields");
    if ((h & 0xFFFF) > n - second - 4)
        return bad("byte array runs past the event");
    out.w0 = rd32(p + 4);
    out.w1 = rd32(p + 8);
    const uint8_t *a = p + second + 4;
    for (int i = 0; i < 6; i++)
        out.h[i] = static_cast<uint16_t>(a[2 * i] | a[2 * i + 1] << 8);
    out.status = rd32(a + 12);
    return true;
}

std::string wmi_sched_pm_line(const wmi_sched_pm_status &s)
{
    return fmt("scheduled power management ended: command %u variable %u status %u (%s)",
               s.h[2],
               s.h[4],
               s.status,
               status_name(s.status));
}

std::string wmi_powersave_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_STA_SCHED_PM)
        return "";
    wmi_sched_pm_status s;
    std::string why;
    if (!wmi_sched_pm_decode(e.payload.data(), e.payload.size(), s, &why))
        return "scheduled power management: malformed: " + why;
    return wmi_sched_pm_line(s);
}

}  // namespace host
