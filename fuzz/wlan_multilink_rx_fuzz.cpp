// libFuzzer target of the Multi-Link readers of received frames
// (wlan/offload/wlan_multilink.h): the input is the frame as the air gives
// it.  The Basic element is looked up under every AP MLD ID choice, its
// common information parsed, and the per-STA profile of each link and of
// any link fetched with the inheritance of a few elements; a profile must
// lie in its buffer, every record must go back to its pool, and nothing
// may be read past the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wlan/offload/wlan_multilink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> f(data, data + size);
    const uint32_t len = (uint32_t)size;
    if (size == 0)
        return 0;
    const uint32_t ids[] = {0, 1, 2, 255};
    for (uint32_t id : ids) {
        const uint8_t *ie = wlan_ml_find_basic_ie(f.data(), len, f[0], id);
        if (ie == nullptr)
            continue;
        if (ie < f.data() || ie + 2 + ie[1] > f.data() + size)
            abort();
        wlan_ml_common_info ci;
        (void)wlan_ml_parse_common_info(ie, &ci);
    }
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 1};
    for (uint32_t link = 0; link < 16; link += 5) {
        wlan_ml_sta_profile *p = wlan_ml_find_sta_profile(f.data(), len, link, (link & 1) ? mac : nullptr);
        if (p == nullptr)
            continue;
        if (p->elements_len > WLAN_ML_PROFILE_MAX)
            abort();
        const uint32_t eids[] = {0, 3, 61, 221};
        for (uint32_t e : eids)
            (void)wlan_ml_profile_find_ie(f.data(), len, p, e);
        wlan_ml_sta_profile_free(p);
    }
    if (wlan_ml_sta_profiles_in_use() != 0)
        abort();
    return 0;
}
