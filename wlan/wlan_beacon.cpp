/*
 * Beacon contexts: the readers the host-event builders use.
 *
 * Called on the beacon thread that owns the pdev's beacon contexts; they
 * only read, so they take no lock.  An unknown vdev id gives nothing,
 * never a read outside the table.
 */
#include "wlan/wlan_beacon.h"

#include <cstring>

static const wlan_bcn_vdev_ctx *wlan_bcn_vdev(const wlan_pdev_bcn *bcn, uint32_t vdev_id)
{
    if (bcn == nullptr || vdev_id >= WLAN_BCN_MAX_VDEVS)
        return nullptr;
    return bcn->vdev[vdev_id];
}

void wlan_beacon_swba_info_fill(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t *out)
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    if (v != nullptr)
        memcpy(out, v->swba_info, sizeof(v->swba_info));
}

void wlan_bcn_vdev_words_get(const wlan_pdev_bcn *bcn, uint32_t vdev_id, uint32_t out[WLAN_BCN_VDEV_WORDS])
{
    const wlan_bcn_vdev_ctx *v = wlan_bcn_vdev(bcn, vdev_id);
    for (uint32_t i = 0; i < WLAN_BCN_VDEV_WORDS; i++)
        out[i] = v != nullptr ? v->vdev_words[i] : 0;
}
