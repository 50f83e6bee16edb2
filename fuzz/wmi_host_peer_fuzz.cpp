// libFuzzer target: the host's decoders of the peer events (create and
// delete responses, association confirmation) and their printed lines,
// with any bytes an image may send as the event's TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    host::wmi_peer_resp r;
    (void)host::wmi_peer_create_resp_decode(data, size, r, &why);
    (void)host::wmi_peer_delete_resp_decode(data, size, r, &why);
    (void)host::wmi_peer_assoc_conf_decode(data, size, r, &why);
    for (uint32_t id : {host::WMI_HOST_EVT_PEER_CREATE_RESP,
                        host::WMI_HOST_EVT_PEER_DELETE_RESP,
                        host::WMI_HOST_EVT_PEER_ASSOC_CONF}) {
        host::wmi_event e;
        e.id = id;
        e.payload.assign(data, data + size);
        (void)host::wmi_peer_event_detail(e);
        (void)host::wmi_peer_assoc_event_detail(e);
    }
    return 0;
}
