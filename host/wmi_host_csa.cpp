/*
 * The host peer's station channel-switch commands and event (the byte
 * layouts are in wmi_host_csa.h).
 */
#include "host/wmi_host_csa.h"

#include <cstring>

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

// Builds two channel-switch commands as single TLVs of two words, words them as readable lines,
// and turns a reported switch event into text. An event goes from wmi_csa_event_detail through
// wmi_csa_report_decode, which fills a wmi_csa_report, to wmi_csa_report_line. Nothing is kept
// between calls, and a refused event comes back as a line that gives the reason.
std::vector<uint8_t> wmi_csa_offload_tlvs(uint32_t vdev_id, uint32_t enable)
{
    return wmi_tlv_u32(WMI_HOST_TAG_CSA_OFFLOAD, {vdev_id, enable});
}

std::vector<uint8_t> wmi_csa_resp_tlvs(uint32_t vdev_id, uint32_t status)
{
    return wmi_tlv_u32(WMI_HOST_TAG_CSA_EVENT_STATUS, {vdev_id, status});
}

std::string wmi_csa_offload_line(uint32_t vdev_id, uint32_t enable)
{
    return fmt("channel switch offload: vdev %u %s", vdev_id, enable ? "on" : "off");
}

std::string wmi_csa_resp_line(uint32_t vdev_id, uint32_t status)
{
    return fmt("channel switch answer: vdev %u status %u", vdev_id, status);
}

// The report is written only after the head check passes, so a refused event leaves out as it was;
// why may be null.
bool wmi_csa_report_decode(const uint8_t *p, size_t n, wmi_csa_report &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_CSA_EVT, 104)) {
        if (why)
            *why = w;
        return false;
    }
    // Offsets count from behind the 4-byte TLV header. One word and the two-word address 1 put
    // address 2 at 12; two-word fields then put CSA at 20 and ECSA at 28, of which only the 5 or 6
    // element bytes are copied.
    const uint8_t *r = p + 4;
    memcpy(out.addr2, r + 12, 6);
    memcpy(out.csa, r + 20, 5);
    memcpy(out.ecsa, r + 28, 6);
    out.present = rd32(r + 48);
    out.wrap_bytes = rd32(r + 76);
    out.link_id = rd32(r + 80);
    return true;
}

std::string wmi_csa_report_line(const wmi_csa_report &r)
{
    std::string s = fmt("channel switch: from %02x:%02x:%02x:%02x:%02x:%02x",
                        r.addr2[0],
                        r.addr2[1],
                        r.addr2[2],
                        r.addr2[3],
                        r.addr2[4],
                        r.addr2[5]);
    // ECSA wins when both bits are set, so present 0x3 prints no CSA part. Index 2 is the first
    // after id and length.
    if (r.present & 0x2u)
        s += fmt(" ECSA mode %u class %u channel %u count %u", r.ecsa[2], r.ecsa[3], r.ecsa[4], r.ecsa[5]);
    else if (r.present & 0x1u)
        s += fmt(" CSA mode %u channel %u count %u", r.csa[2], r.csa[3], r.csa[4]);
    return s + fmt(", present 0x%x, link %u", r.present, r.link_id);
}

std::string wmi_csa_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_CSA)
        return "";
    wmi_csa_report r;
    std::string why;
    if (!wmi_csa_report_decode(e.payload.data(), e.payload.size(), r, &why))
        return "channel switch: malformed: " + why;
    return wmi_csa_report_line(r);
}

}  // namespace host
