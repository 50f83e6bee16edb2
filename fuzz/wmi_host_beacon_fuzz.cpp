// libFuzzer target: the host's decoder of the software beacon alert
// (0x7002) and its printed line, with any bytes an image may send as the
// event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_beacon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_swba a;
    if (host::wmi_swba_decode(data, size, a, &why) && a.recs.size() != a.count)
        __builtin_trap();
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_SWBA;
    e.payload.assign(data, data + size);
    (void)host::wmi_beacon_event_detail(e);
    return 0;
}
