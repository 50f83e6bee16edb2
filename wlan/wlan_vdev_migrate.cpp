/*
 * vdev migration between MACs: the vdevs change their MAC id.  The WAL
 * vdevs, the power-management clients, the receive filters and the TBTT
 * configuration are not moved with them.
 */
#include "wlan/wlan_vdev_migrate.h"

#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

static wlan_vdev_migrate_rec g_last;

void wlan_vdev_migrate(const uint32_t *vdev_bitmap, uint32_t words, uint32_t new_mac)
{
    g_last.count++;
    g_last.bitmap0 = (vdev_bitmap != nullptr && words > 0) ? vdev_bitmap[0] : 0u;
    g_last.new_mac = new_mac;
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || vdev_bitmap == nullptr || new_mac >= WLAN_NUM_MACS || dev->pdevs[new_mac] == nullptr)
        return;
    for (uint32_t id = 0; id < words * 32u && id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (!(vdev_bitmap[id / 32] & (1u << (id % 32))))
            continue;
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
            continue;
        v->mac_id = (uint8_t)new_mac;
    }
}

const wlan_vdev_migrate_rec *wlan_vdev_migrate_last(void)
{
    return &g_last;
}

void wlan_vdev_migrate_reset(void)
{
    g_last = wlan_vdev_migrate_rec{};
}
