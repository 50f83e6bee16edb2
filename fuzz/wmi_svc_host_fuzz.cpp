// libFuzzer target of the host's service-ready decoders: any bytes as the
// payload of each of the four events (service available, service ready and
// its two extensions), and through the printer that wlanhost uses.  Each
// decoder must refuse or decode, never read outside the input; what it
// decodes must be consistent with the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/wmi_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);  // exact-size heap block
    const uint8_t *p = copy.data();
    host::wmi_svc_available a;
    host::wmi_svc_ready r;
    host::wmi_svc_ready_ext x;
    host::wmi_svc_ready_ext2 x2;
    bool ok_a = host::wmi_svc_available_decode(p, size, a);
    bool ok_r = host::wmi_svc_ready_decode(p, size, r);
    (void)host::wmi_svc_ready_ext_decode(p, size, x);
    (void)host::wmi_svc_ready_ext2_decode(p, size, x2);
    if (ok_a && (size < 60 || a.first_id != 128))
        abort();
    if (ok_r && (size < 272 + 20 * r.cap_recs.size() || r.cap_recs.size() != r.cap_rec_count))
        abort();
    for (uint32_t id : r.services)
        if (id >= host::WMI_HOST_SVC_LEGACY_IDS)
            abort();
    for (uint32_t id : a.services)
        if (id < host::WMI_HOST_SVC_LEGACY_IDS || id >= host::WMI_HOST_SVC_MAX_IDS)
            abort();
    if (ok_a && ok_r)
        (void)host::wmi_svc_summary(r, a);
    for (uint32_t id : {0x3u, 0x1u, 0x4009u, 0x4022u})
        (void)host::wmi_event_detail(host::wmi_event{id, copy});
    return 0;
}
