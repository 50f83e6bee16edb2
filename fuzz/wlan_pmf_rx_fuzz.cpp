// libFuzzer target of the station's MMIE check of received beacons and
// group-addressed management frames (wlan_pmf_group_mmie_check): the
// input's first byte picks the BIP cipher (7, 10, 12-15 or another) and
// whether the frame is a beacon, the rest is the frame as the air gives it.
// The vdev holds an IGTK and a BIGTK of the cipher's key length; a check
// must never read past the frame, and a frame the check accepts must carry
// an IPN above the one before it.  With bit 5 of the first byte the frame
// goes through the whole receive check of a connected station vdev
// (wlan_pmf_mgmt_rx_handler) instead, whose BSS peer is the frame's A2
// when bit 6 is set: it must never read past the frame either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "types/offldmgr_rxbuf.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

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
    if (data[0] & 0x20u) {
        static wlan_vdev vdev;
        static wlan_peer bss;
        vdev = wlan_vdev{};
        bss = wlan_peer{};
        vdev.vdev_id = 1;
        vdev.ic_opmode = WLAN_IC_OPMODE_STA;
        vdev.vdev_state = WLAN_VDEV_STATE_UP;
        vdev.bss_peer = &bss;
        bss.vdev = &vdev;
        if ((data[0] & 0x40u) && f.size() >= 16)
            for (uint32_t i = 0; i < 6; i++)
                bss.mac[i] = f[10 + i];
        offldmgr_rxbuf buf{};
        buf.frame = f.data();
        buf.len = (uint32_t)f.size();
        buf.desc_err = data[0] & 0x80u ? 0x8u : 0u;
        (void)wlan_pmf_mgmt_rx_handler(nullptr, &bss, &buf);
        return 0;
    }
    const uint32_t ok = wlan_pmf_group_mmie_check(1, f.data(), (uint32_t)f.size(), is_bcn);
    /* The same frame again is a replay. */
    if (ok && wlan_pmf_group_mmie_check(1, f.data(), (uint32_t)f.size(), is_bcn) != 0)
        abort();
    return 0;
}
