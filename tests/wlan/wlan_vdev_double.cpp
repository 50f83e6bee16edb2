// The WLAN tests' vdev-manager neighbours (see tests/support/wlan_vdev_double.h).
#include "tests/support/wlan_vdev_double.h"

#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"

namespace {

const wlan_vdev_ops k_real = {wlan_vdev_msg_send_run, wal_vdev_attach_ex, wal_vdev_detach, wlan_vdev_peer_find};
const wlan_vdev_ops *g_ops = &k_real;

}  // namespace

void wlan_vdev_ops_set(const wlan_vdev_ops *ops) { g_ops = ops != nullptr ? ops : &k_real; }

const wlan_vdev_ops *wlan_vdev_ops_get(void) { return g_ops; }

uint32_t wlan_vdev_msg_send(uint32_t thread_id, uint32_t msg_id, uint32_t word)
{
    return g_ops->msg_send(thread_id, msg_id, word);
}

uint32_t wlan_vdev_wal_attach(wal_pdev *pdev, wal_vdev **out, const uint8_t *mac, uint32_t type, uint32_t vdev_id,
                              uint32_t subtype, uint32_t flag)
{
    return g_ops->wal_attach(pdev, out, mac, type, vdev_id, subtype, flag);
}

uint32_t wlan_vdev_wal_detach(wal_vdev *vdev) { return g_ops->wal_detach(vdev); }

wlan_peer *wlan_vdev_peer_walk(const wlan_vdev *vdev, uint32_t *idx) { return g_ops->peer_find(vdev, idx); }
