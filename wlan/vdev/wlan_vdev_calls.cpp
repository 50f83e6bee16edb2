/*
 * The vdev manager's calls into its neighbours: the thread messages of its
 * notifications, the WAL vdev attach and detach, and the walk over the
 * peers that name a vdev.  They sit in a file of their own so that a test
 * can link its own set ahead of the WLAN library.
 */
#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"

uint32_t wlan_vdev_msg_send(uint32_t thread_id, uint32_t msg_id, uint32_t word)
{
    return wlan_vdev_msg_send_run(thread_id, msg_id, word);
}

uint32_t wlan_vdev_wal_attach(wal_pdev *pdev, wal_vdev **out, const uint8_t *mac, uint32_t type, uint32_t vdev_id,
                              uint32_t subtype, uint32_t flag)
{
    return wal_vdev_attach_ex(pdev, out, mac, type, vdev_id, subtype, flag);
}

uint32_t wlan_vdev_wal_detach(wal_vdev *vdev) { return wal_vdev_detach(vdev); }

wlan_peer *wlan_vdev_peer_walk(const wlan_vdev *vdev, uint32_t *idx) { return wlan_vdev_peer_find(vdev, idx); }
