// libFuzzer target of the host's decoder of the vdev delete response: any
// bytes as the event's payload, directly and through the printer that
// wlanhost uses.  The decoder must refuse or decode without reading past
// the input, and a decoded response must have come from a whole TLV.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/wmi_host_vdev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    host::wmi_vdev_delete_resp r;
    if (host::wmi_vdev_delete_resp_decode(copy.data(), size, r) && size < 8)
        abort();
    (void)host::wmi_vdev_event_detail(host::wmi_event{host::WMI_HOST_EVT_VDEV_DELETE_RESP, copy});
    return 0;
}
