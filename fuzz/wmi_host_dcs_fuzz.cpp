// libFuzzer target: the host's decoder of the DCS interference event
// (0x1D006) and its printed line, with any bytes an image may send as the
// event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_dcs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_dcs d;
    (void)host::wmi_dcs_decode(data, size, d, &why);
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_DCS;
    e.payload.assign(data, data + size);
    (void)host::wmi_dcs_event_detail(e);
    return 0;
}
