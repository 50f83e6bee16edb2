// libFuzzer target: the host's reader of a multi-link station's Basic
// Multi-Link element, with any bytes a station of the air may send: as the
// element from its control on, and as an (re)association request frame
// whose elements it searches; never a read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wlan_ml_ie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    host::wlan_ml_sta s;
    std::string why;
    if (host::wlan_ml_sta_parse(data, size, s, &why))
        (void)host::wlan_ml_sta_text(s);
    const std::vector<uint8_t> frame(data, data + size);
    bool present = false;
    if (host::wlan_ml_sta_of_frame(frame, s, &why, &present))
        (void)host::wlan_ml_sta_text(s);
    return 0;
}
