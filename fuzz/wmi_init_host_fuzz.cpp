// libFuzzer target of the host's decoders of the events that answer WMI
// init: any bytes as the payload of the ready event, the soc-entry event
// and the spectral capabilities, and through the printer that wlanhost
// uses.  Each decoder must refuse or decode, never read outside the input;
// what it decodes must be consistent with the bytes.  The same bytes also
// fill a WMI init command, whose layout must not depend on them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/wmi_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    const uint8_t *p = copy.data();

    host::wmi_ready r;
    if (host::wmi_ready_decode(p, size, r) &&
        (size < 84 + 8 * r.extra_macs.size() || r.extra_macs.size() != r.num_extra_macs))
        abort();
    host::wmi_soc_entries s;
    if (host::wmi_soc_entries_decode(p, size, s) && (size < 12 + 8 * size_t{s.slots} || s.entries.size() > s.slots))
        abort();
    host::wmi_spectral_caps c;
    if (host::wmi_spectral_caps_decode(p, size, c) && (c.phys.size() != c.num_phys || size < 12 + 16 * c.phys.size()))
        abort();
    for (uint32_t id : {host::WMI_HOST_EVT_READY, host::WMI_HOST_EVT_SOC_ENTRIES, host::WMI_HOST_EVT_SPECTRAL_CAPS})
        (void)host::wmi_init_event_detail(host::wmi_event{id, copy});

    host::wmi_init_params ip;
    for (size_t off = 0; off + 4 <= size && off < host::WMI_HOST_RES_CFG_BYTES; off += 4)
        ip.res.set(static_cast<uint32_t>(off), p[off] | p[off + 1] << 8 | p[off + 2] << 16 |
                                                   static_cast<uint32_t>(p[off + 3]) << 24);
    ip.with_hw_mode = size % 2 == 0;
    if (host::wmi_init_tlvs(ip).size() != 32 + 336 + 4 + (ip.with_hw_mode ? 16 : 0) + 4 + 4)
        abort();
    return 0;
}
