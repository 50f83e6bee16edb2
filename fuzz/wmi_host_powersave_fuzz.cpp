// libFuzzer target: the host's decoder of the scheduled power-management
// event (0x27007) and its printed line, with any bytes an image may send
// as the event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_powersave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_sched_pm_status s;
    if (host::wmi_sched_pm_decode(data, size, s, &why))
        (void)host::wmi_sched_pm_line(s);
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_STA_SCHED_PM;
    e.payload.assign(data, data + size);
    if (host::wmi_powersave_event_detail(e).empty())
        __builtin_trap();
    return 0;
}
