// libFuzzer target: the host's decoder of the scheduling-mode probe result
// (0x501C) and its printed line, and the host's reading of a service-class
// text, with any bytes.  Nothing may be read past the bytes given; a
// decoded event must print.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_svc_class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::wmi_sched_probe_resp r;
    std::string why;
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_VDEV_SCHED_MODE_PROBE_RESP;
    e.payload.assign(data, data + size);
    const bool ok = host::wmi_sched_probe_resp_decode(data, size, r, &why);
    const std::string line = host::wmi_svc_event_detail(e);
    if (ok && line.rfind("scheduling-mode probe: vdev ", 0) != 0)
        __builtin_trap();
    host::wmi_svc_class c;
    (void)host::wmi_svc_class_parse(std::string(reinterpret_cast<const char *>(data), size), c, &why);
    return 0;
}
