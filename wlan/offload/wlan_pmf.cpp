/*
 * Management-frame protection keys of a vdev (see wlan_pmf.h).  "WLAN RT0".
 */
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"

#include <cstring>

namespace {
/* Slots per vdev: IGTK 4, 5, 255 (slot 2), BIGTK 6, 7. */
constexpr uint32_t kSlots = 5;
wlan_pmf_key g_keys[WLAN_PMF_VDEVS][kSlots];

int slot_of(uint32_t key_ix)
{
    switch (key_ix) {
    case 4: return 0;
    case 5: return 1;
    case 255: return 2;
    case 6: return 3;
    case 7: return 4;
    default: return -1;
    }
}

void keep(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *rx_counter, const uint8_t *key)
{
    const int s = slot_of(key_ix);
    if (vdev_id >= WLAN_PMF_VDEVS || s < 0 || key == nullptr || len > WLAN_PMF_KEY_MAX)
        return;
    wlan_pmf_key &k = g_keys[vdev_id][s];
    memset(&k, 0, sizeof k);
    k.valid = 1;
    k.key_ix = key_ix;
    k.len = len;
    if (rx_counter != nullptr)
        memcpy(k.rx_counter, rx_counter, sizeof k.rx_counter);
    memcpy(k.key, key, len);
}
}  // namespace

void wlan_pmf_install_igtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *rx_counter,
                           const uint8_t *key)
{
    if (key_ix == 4 || key_ix == 5 || key_ix == 255)
        keep(vdev_id, key_ix, len, rx_counter, key);
}

void wlan_pmf_install_bigtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *rx_counter,
                            const uint8_t *key)
{
    if (key_ix == 6 || key_ix == 7)
        keep(vdev_id, key_ix, len, rx_counter, key);
}

const wlan_pmf_key *wlan_pmf_key_get(uint32_t vdev_id, uint32_t key_ix)
{
    const int s = slot_of(key_ix);
    if (vdev_id >= WLAN_PMF_VDEVS || s < 0 || !g_keys[vdev_id][s].valid)
        return nullptr;
    return &g_keys[vdev_id][s];
}

void wlan_pmf_reset(void) { memset(g_keys, 0, sizeof g_keys); }
