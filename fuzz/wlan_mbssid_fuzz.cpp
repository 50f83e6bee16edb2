// libFuzzer target of the Multiple BSSID readers of received frames
// (wlan/offload/wlan_mbssid.h): the input is the frame as the air gives it
// (a Beacon or Probe Response, or anything else); the wanted BSSID is the
// frame's transmitter address with its last byte stepped, the wanted SSID
// bytes 40 on, its length from byte 36.  Every reader must stay inside the
// frame, and an element the fetch returns must lie inside it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wlan/offload/wlan_mbssid.h"

namespace {
uint32_t accept_odd(const uint8_t *ie) { return ie[1] & 1u; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* A copy of exactly size bytes: the sanitizer sees any overread. */
    std::vector<uint8_t> f(data, data + size);
    const uint32_t len = (uint32_t)size;
    uint8_t bssid[6] = {0x02, 0, 0, 0, 0, 1};
    if (size >= 16)
        memcpy(bssid, data + 10, 6);
    uint32_t prof = 0;
    for (uint32_t step = 1; step < 4; step++) {
        bssid[5] = (uint8_t)(bssid[5] + step);
        (void)wlan_mbssid_is_bssid_matched(f.data(), len, bssid, &prof);
    }
    const uint32_t ssid_len = size > 40 ? data[36] % 33u : 0u;
    if (size >= 40u + ssid_len)
        (void)wlan_mbssid_is_ssid_matched(f.data(), len, data + 40, ssid_len, &prof);
    const uint32_t n = wlan_mbssid_get_max_indicator(f.data(), len);
    if (n > 8)
        abort();
    for (uint32_t idx = 0; idx < 4; idx++) {
        const uint32_t eids[] = {0, 85, 255};
        for (uint32_t eid : eids) {
            const uint8_t *ie = wlan_mbssid_get_ie(f.data(), len, idx, eid, 56, idx & 1 ? accept_odd : nullptr);
            if (ie != nullptr && (ie < f.data() || ie + 2 > f.data() + size || ie + 2 + ie[1] > f.data() + size))
                abort();
        }
    }
    return 0;
}
