/*
 * The WLAN layer's calls the WAL makes (wal_wlan_ops): its main init, the
 * coexistence engine's attach and MCI start, and the WAL's view of the WLAN
 * peer and vdev above its own.  Each runs on the caller's thread, reading the
 * records as that thread owns them.
 */
#include "wal/wal_wlan_ops.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/wlan_coex.h"
#include "wlan/wlan_main.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

uint32_t wal_peer_aid(const wal_peer *peer)
{
    const wlan_peer *wp = wlan_peer_of_wal_peer(peer);
    return wp != nullptr ? wp->aid : 0u;
}

bool wal_peer_has_wlan(const wal_peer *peer) { return wlan_peer_of_wal_peer(peer) != nullptr; }

uint16_t *wal_vdev_mgmt_seq(const wal_vdev *vdev)
{
    wlan_vdev *v = wlan_vdev_wal_vdev_to_vdev(vdev);
    return v != nullptr ? &v->mgmt_seq : nullptr;
}

}  // namespace

const wal_wlan_ops g_wal_wlan_ops = {
    wlan_main_init,
    wal_coex_attach,
    wal_coex_mci_start,
    wal_peer_aid,
    wal_peer_has_wlan,
    wal_vdev_mgmt_seq,
    WAL_COEX_MODE_CHANGE,
};
