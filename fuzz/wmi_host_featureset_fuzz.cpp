// libFuzzer target: the host's decoder of the supported-feature-set event
// (0x27007) and its printed line, with any bytes an image may send as the
// event's TLVs.  Nothing may be read past the bytes given; a decoded event
// must print.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_featureset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_feature_set f;
    if (host::wmi_feature_set_decode(data, size, f, &why) && host::wmi_feature_set_line(f).empty())
        __builtin_trap();
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_OEM_DATA;
    e.payload.assign(data, data + size);
    (void)host::wmi_featureset_event_detail(e);
    return 0;
}
