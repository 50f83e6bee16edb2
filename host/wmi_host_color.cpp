/*
 * The host peer's BSS colour commands and the colour report (the byte
 * layouts are in wmi_host_color.h).
 */
#include "host/wmi_host_color.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

std::vector<uint8_t> wmi_color_offload_tlvs(uint32_t vdev_id, uint32_t enable)
{
    return wmi_tlv_u32(WMI_HOST_TAG_BSS_COLOR_OFFLOAD, {vdev_id, enable});
}

std::vector<uint8_t> wmi_color_detect_tlvs(uint32_t vdev_id, uint32_t type, uint32_t period_ms, uint32_t scan_ms,
                                           uint32_t expiry_ms)
{
    // The literal zeros hold the second and fourth words; without them the type and the times
    // would move to the wrong positions.
    return wmi_tlv_u32(WMI_HOST_TAG_COLOR_COLLISION_CFG, {vdev_id, 0, type, 0, period_ms, scan_ms, expiry_ms});
}

std::string wmi_color_offload_line(uint32_t vdev_id, uint32_t enable)
{
    // Any nonzero enable reads as "on" here, while the command carries the number unchanged.
    return fmt("colour offload: vdev %u %s", vdev_id, enable ? "on" : "off");
}

std::string wmi_color_detect_line(uint32_t vdev_id, uint32_t type, uint32_t period_ms, uint32_t scan_ms,
                                  uint32_t expiry_ms)
{
    return fmt("colour detect: vdev %u type %u every %u ms, listen %u ms, expiry %u ms",
               vdev_id,
               type,
               period_ms,
               scan_ms,
               expiry_ms);
}

bool wmi_color_report_decode(const uint8_t *p, size_t n, wmi_color_report &out, std::string *why)
{
    // 16 counts the four words after the header, so the last read, at p + 16, ends at byte 20. On
    // failure out is untouched.
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_COLOR_COLLISION, 16)) {
        if (why)
            *why = w;
        return false;
    }
    out.vdev_id = rd32(p + 4);
    out.type = rd32(p + 8);
    // The second word is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. Its bit 0 becomes colour 32.
    out.bitmap = (uint64_t)rd32(p + 12) | (uint64_t)rd32(p + 16) << 32;
    return true;
}

std::string wmi_color_report_line(const wmi_color_report &r)
{
    std::string colours;
    // Each branch starts its text with a space because the format below ends right after
    // "colours".
    if (r.bitmap == ~0ull) {
        colours = " all 64";
    } else if (r.bitmap == 0) {
        colours = " none";
    } else {
        // Bit c stands for colour c, and the shift binds tighter than the &. A bitmap of 0x220 has
        // bits 5 and 9 set and gives " 5 9".
        for (uint32_t c = 0; c < 64; c++)
            if (r.bitmap >> c & 1u)
                colours += fmt(" %u", c);
    }
    return fmt("colour report: vdev %u type %u colours", r.vdev_id, r.type) + colours;
}

std::string wmi_color_event_detail(const wmi_event &e)
{
    // Checked before decoding, so an event with another id gives an empty string and not a
    // "malformed" line.
    if (e.id != WMI_HOST_EVT_COLOR_COLLISION)
        return "";
    wmi_color_report r;
    std::string why;
    if (!wmi_color_report_decode(e.payload.data(), e.payload.size(), r, &why))
        return "colour report: malformed: " + why;
    return wmi_color_report_line(r);
}

}  // namespace host
