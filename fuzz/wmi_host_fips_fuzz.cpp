// libFuzzer target: the host's decoder of the FIPS test's result (0x400a)
// and its printed line, with any bytes an image may send as the event's
// TLVs.  A result it takes never holds more bytes than the event carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_fips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_fips_result r;
    if (host::wmi_fips_result_decode(data, size, r, &why) && r.data.size() > size)
        abort();
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PDEV_FIPS;
    e.payload.assign(data, data + size);
    (void)host::wmi_fips_event_detail(e);
    return 0;
}
