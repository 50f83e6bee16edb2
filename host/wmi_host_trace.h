/*
 * The host peer's view of the PCIe-radio image's event tracer: event
 * 0x16005, which says where the tracer's remote ring lies in memory the
 * host reads ({tag 0x18D, length 8: the low word of the ring's bus
 * address, the ring's size in bytes}).  The decoder takes whatever the
 * image sends and never reads beyond it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_EVT_TRACE_MEM = 0x16005;
constexpr uint16_t WMI_HOST_TAG_TRACE_MEM = 0x18D;

struct wmi_trace_mem {
    uint32_t addr_lo = 0;
    uint32_t bytes = 0;
};
/* False unless the TLV stream starts with the tag's 8-byte TLV. */
bool wmi_trace_mem_decode(const uint8_t *p, size_t n, wmi_trace_mem &out);
/* "event trace memory: remote ring at bus 0x........ (low word), N bytes";
 * empty for another event or one that does not decode. */
std::string wmi_trace_mem_detail(const wmi_event &e);

}  // namespace host
