/*
 * The host peer's decoder of event 0x16005 (see wmi_host_trace.h).
 */
#include "host/wmi_host_trace.h"

#include <cstdio>

#include "host/wmi_host_tlv.h"

namespace host {

// Needs 12 bytes, the header and two words, and a length of exactly 8, so the first word must be
// 0x018D0008. Bytes after the TLV are ignored, and out stays untouched on failure.
bool wmi_trace_mem_decode(const uint8_t *p, size_t n, wmi_trace_mem &out)
{
    if (p == nullptr || n < 12)
        return false;
    using wmi_decode::rd32;
    const uint32_t h = rd32(p);
    if (h >> 16 != WMI_HOST_TAG_TRACE_MEM || (h & 0xFFFF) != 8)
        return false;
    out.addr_lo = rd32(p + 4);
    out.bytes = rd32(p + 8);
    return true;
}

std::string wmi_trace_mem_detail(const wmi_event &e)
{
    wmi_trace_mem t;
    if (e.id != WMI_HOST_EVT_TRACE_MEM || !wmi_trace_mem_decode(e.payload.data(), e.payload.size(), t))
        return "";
    // The longest possible text is 78 characters, so it fits.
    char b[96];
    snprintf(b, sizeof b, "event trace memory: remote ring at bus 0x%08x (low word), %u bytes", t.addr_lo, t.bytes);
    return b;
}

}  // namespace host
