// libFuzzer target: the host's decoders of the statistics events (the
// report 0x1D004, the peer RSSI 0x16007, the radio, interface and peer
// link statistics, the control-path statistics 0x1600E and the big-data
// summary 0x5016) and their printed lines.  The first byte picks the event, the rest is its TLVs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"
#include "host/wmi_host_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t ids[] = {host::WMI_HOST_EVT_STATS,
                                   host::WMI_HOST_EVT_PEER_RSSI,
                                   host::WMI_HOST_EVT_RADIO_LINK_STATS,
                                   host::WMI_HOST_EVT_IFACE_LINK_STATS,
                                   host::WMI_HOST_EVT_PEER_LINK_STATS,
                                   host::WMI_HOST_EVT_CP_STATS,
                                   host::WMI_HOST_EVT_BIGDATA};
    if (size < 1)
        return 0;
    host::wmi_event e;
    e.id = ids[data[0] % (sizeof(ids) / sizeof(ids[0]))];
    e.payload.assign(data + 1, data + size);
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    host::wmi_stats_report r;
    (void)host::wmi_stats_report_decode(p, n, r, &why);
    host::wmi_cp_stats c;
    (void)host::wmi_cp_stats_decode(p, n, c, &why);
    host::wmi_link_stats l;
    (void)host::wmi_link_stats_decode(e.id, p, n, l, &why);
    host::wmi_peer_rssi q;
    (void)host::wmi_peer_rssi_decode(p, n, q, &why);
    host::wmi_bigdata b;
    (void)host::wmi_bigdata_decode(p, n, b, &why);
    (void)host::wmi_stats_event_detail(e);
    return 0;
}
