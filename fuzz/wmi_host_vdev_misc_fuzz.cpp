// libFuzzer target: the host's decoders of the install-key completion
// (0x5003), the TSF report (0x5005), the MAC address response (0x5008),
// the ARP statistics (0x5009), the vdev flag event (0x5018) and the
// operating-mode indication (0x6017) and their printed lines, with any
// bytes an image may send as each event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_vdev_misc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::wmi_event e;
    e.payload.assign(data, data + size);
    for (uint32_t id : {host::WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE,
                        host::WMI_HOST_EVT_VDEV_TSF_REPORT,
                        host::WMI_HOST_EVT_VDEV_MAC_ADDR_RESP,
                        host::WMI_HOST_EVT_VDEV_ARP_STATS,
                        host::WMI_HOST_EVT_VDEV_FLAG,
                        host::WMI_HOST_EVT_PEER_OMI}) {
        e.id = id;
        if (host::wmi_vdev_misc_event_detail(e).empty())
            __builtin_trap();
    }
    return 0;
}
