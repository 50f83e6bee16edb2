// libFuzzer target: the host's decoder of the station quiet report
// (0x4A001) and its printed line, with any bytes an image may send as the
// event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host_smps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_quiet_sta_report r;
    if (host::wmi_quiet_sta_decode(data, size, r, &why))
        (void)host::wmi_quiet_sta_line(r);
    else if (why.empty())
        __builtin_trap();
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_QUIET_STA;
    e.payload.assign(data, data + size);
    if (host::wmi_smps_event_detail(e).empty())
        __builtin_trap();
    return 0;
}
