// libFuzzer target of the station's MMIE check of received beacons and
// group-addressed management frames (wlan_pmf_group_mmie_check): the
// input's first byte picks the BIP cipher (7, 10, 12-15 or another) and
// whether the frame is a beacon, the rest is the frame as the air gives it.
// The vdev holds an IGTK and a BIGTK of the cipher's key length; a check
// must never read past the frame, and a frame the check accepts must carry
// an IPN above the one before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t ciphers[] = {7, 10, 12, 13, 14, 15, 4, 0};
    const uint32_t cipher = ciphers[data[0] & 7u];
    const uint32_t is_bcn = (data[0] >> 3) & 1u;
    const uint32_t key_len = (data[0] & 0x10u) ? 32u : 16u;
    wlan_pmf_reset();
    uint8_t key[32];
    for (uint32_t i = 0; i < 32; i++)
        key[i] = (uint8_t)(0x30 + i);
    const uint8_t ipn[8] = {};
    wlan_pmf_set_bip_cipher(1, cipher);
    wlan_pmf_update_igtk(1, 4, key_len, ipn, key);
    wlan_pmf_update_bigtk(1, 6, key_len, ipn, key);
    const std::vector<uint8_t> f(data + 1, data + size);
    const uint32_t ok = wlan_pmf_group_mmie_check(1, f.data(), (uint32_t)f.size(), is_bcn);
    /* The same frame again is a replay. */
    if (ok && wlan_pmf_group_mmie_check(1, f.data(), (uint32_t)f.size(), is_bcn) != 0)
        abort();
    return 0;
}
