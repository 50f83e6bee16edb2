// libFuzzer target: the host's decoders of the keep-alive report (0x1D00B)
// and the station kickout (0x6001) and their printed lines, with any bytes
// an image may send as either event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_keepalive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_keepalive_report r;
    (void)host::wmi_keepalive_report_decode(data, size, r, &why);
    host::wmi_sta_kickout k;
    if (host::wmi_sta_kickout_decode(data, size, k, &why))
        (void)host::wmi_sta_kickout_line(k);
    host::wmi_event e;
    e.payload.assign(data, data + size);
    for (uint32_t id : {host::WMI_HOST_EVT_VDEV_KEEPALIVE, host::WMI_HOST_EVT_PEER_STA_KICKOUT}) {
        e.id = id;
        if (host::wmi_keepalive_event_detail(e).empty())
            __builtin_trap();
    }
    return 0;
}
