/*
 * The host peer's SMPS and station-quiet commands and the station quiet
 * report (the byte layouts are in wmi_host_smps.h).
 */
#include "host/wmi_host_smps.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

// Both words go out as given, with no range check on the mode, so the caller's values reach the
// firmware unchanged.
std::vector<uint8_t> wmi_smps_force_mode_tlvs(uint32_t vdev_id, uint32_t mode)
{
    return wmi_tlv_u32(WMI_HOST_TAG_SMPS_FORCE_MODE, {vdev_id, mode});
}

std::vector<uint8_t> wmi_smps_param_tlvs(uint32_t vdev_id, uint32_t param, uint32_t value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_SMPS_PARAM, {vdev_id, param, value});
}

std::vector<uint8_t> wmi_vdev_sta_quiet_tlvs(uint32_t vdev_id, uint32_t period_tu, uint32_t next_start_tu,
                                             uint32_t duration_tu, uint32_t enabled)
{
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_STA_QUIET, {vdev_id, period_tu, next_start_tu, duration_tu, enabled});
}

std::string wmi_smps_force_mode_line(uint32_t vdev_id, uint32_t mode)
{
    return fmt("SMPS force mode: vdev %u mode %u", vdev_id, mode);
}

std::string wmi_smps_param_line(uint32_t vdev_id, uint32_t param, uint32_t value)
{
    // The value is cast to signed because the RSSI thresholds are negative dBm: 0xFFFFFFBA prints
    // as -70, not 4294967226.
    return fmt("SMPS parameter: vdev %u param %u value %d", vdev_id, param, (int32_t)value);
}

std::string wmi_vdev_sta_quiet_line(uint32_t vdev_id, uint32_t period_tu, uint32_t next_start_tu, uint32_t duration_tu,
                                    uint32_t enabled)
{
    // Non-zero counts as on here, while the command itself carries the raw word.
    return fmt("station quiet: vdev %u every %u TU from %u TU for %u TU (%s)",
               vdev_id,
               period_tu,
               next_start_tu,
               duration_tu,
               enabled ? "on" : "off");
}

bool wmi_quiet_sta_decode(const uint8_t *p, size_t n, wmi_quiet_sta_report &out, std::string *why)
{
    // The 28 bytes are the seven value words after the 4-byte header, so the last read below, at
    // offset 28, ends at byte 32. On a fault out keeps what the caller had in it.
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_QUIET_STA, 28)) {
        if (why)
            *why = w;
        return false;
    }
    // Offsets count from the TLV header, hence the first word at 4. Next start comes before period
    // here, the reverse of the command's order.
    out.vdev_id = rd32(p + 4);
    out.enabled = rd32(p + 8);
    out.next_start_us = rd32(p + 12);
    out.period_us = rd32(p + 16);
    out.duration_us = rd32(p + 20);
    out.count = rd32(p + 24);
    out.flags = rd32(p + 28);
    return true;
}

std::string wmi_quiet_sta_line(const wmi_quiet_sta_report &r)
{
    // Times are in microseconds, unlike the command's TU of 1024 µs: a period of 100 TU
    // corresponds to 102400 here.
    return fmt("station quiet: vdev %u %s, next start %u us, period %u us, duration %u us, count %u, flags 0x%x",
               r.vdev_id,
               r.enabled ? "on" : "off",
               r.next_start_us,
               r.period_us,
               r.duration_us,
               r.count,
               r.flags);
}

std::string wmi_smps_event_detail(const wmi_event &e)
{
    // The empty string means another event's id; a 0x4A001 that fails to decode still gives a
    // line, so the two cases stay distinct.
    if (e.id != WMI_HOST_EVT_QUIET_STA)
        return "";
    wmi_quiet_sta_report r;
    std::string why;
    if (!wmi_quiet_sta_decode(e.payload.data(), e.payload.size(), r, &why))
        return "station quiet: malformed: " + why;
    return wmi_quiet_sta_line(r);
}

}  // namespace host
