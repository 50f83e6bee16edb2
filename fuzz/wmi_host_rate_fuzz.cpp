// libFuzzer target: the host's decoder of the peer rate report (event
// 0x6008) and its printed line, with any bytes an image may send as the
// event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_peer_rate_report r;
    if (host::wmi_peer_rate_report_decode(data, size, r, &why))
        (void)host::wmi_peer_rate_report_line(r);
    else if (why.empty())
        __builtin_trap();
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PEER_RATECODE_LIST;
    e.payload.assign(data, data + size);
    (void)host::wmi_rate_event_detail(e);
    return 0;
}
