// libFuzzer target of the Multiple BSSID readers of received frames
// (wlan/offload/wlan_mbssid.h): the input is the frame as the air gives it
// (a Beacon or Probe Response, or anything else); the wanted BSSID is the
// frame's transmitter address with its last byte stepped, the wanted SSID
// bytes 40 on, its length from byte 36.  Every reader must stay inside the
// frame, and an element the fetch returns must lie inside it whole.  The
// same bytes, as an access point's template from its first Multiple BSSID
// element on, go through the refresh into frames of several sizes: it
// writes nothing past the frame and what it writes reads as whole
// elements.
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
    /* The refresh, from the first element with id 71 on. */
    size_t at = 0;
    while (at < size && data[at] != 71)
        at++;
    if (at < size) {
        const uint32_t caps[] = {0, 3, 40, 300, 2048};
        for (uint32_t cap : caps) {
            std::vector<uint8_t> out(cap + 8, 0xA5);
            wlan_mbssid_refresh_ctx c;
            wlan_mbssid_refresh_init(&c, out.data(), cap, 1);
            uint32_t used = 0;
            const uint32_t w = wlan_mbssid_update_ie(f.data() + at, (uint32_t)(size - at), &c, 0, nullptr, &used);
            if (w > cap || used > size - at)
                abort();
            for (size_t i = cap; i < out.size(); i++)
                if (out[i] != 0xA5)
                    abort();
            for (uint32_t p = 0; p < w; p += 2u + out[p + 1])
                if (w - p < 2 || out[p] != 71 || out[p + 1] > w - p - 2)
                    abort();
        }
    }
    return 0;
}
