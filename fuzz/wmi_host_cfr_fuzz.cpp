// libFuzzer target: the host's decoder of the peer CFR capture event
// (0x6019) and its printed line, with any bytes an image may send as the
// event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_cfr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_peer_cfr_evt d;
    if (host::wmi_peer_cfr_evt_decode(data, size, d, &why))
        (void)host::wmi_peer_cfr_evt_line(d);
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PEER_CFR;
    e.payload.assign(data, data + size);
    (void)host::wmi_cfr_event_detail(e);
    return 0;
}
