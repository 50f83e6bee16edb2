/*
 * The WLAN layer's calls rate control makes (rc_wlan_ops): what rate
 * control reads of a peer and its vdev, the peer's node slot, the walk over
 * a vdev's peers, and the handlers of the updates rate control hands back
 * to this layer.  Rate control runs on the pdev's thread and on "WLAN RT0";
 * every call here reads or writes the records as the caller's thread owns
 * them, with no lock of its own.
 */
#include "sched/ratectrl.h"
#include "wal/wal_peer.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

namespace {

void rc_peer_view_fill(wlan_peer *peer, rc_peer_view *out)
{
    out->rc_node = peer->rc_node;
    out->peer_type = peer->peer_type;
    out->pdev = peer->wal_peer_ptr != nullptr ? peer->wal_peer_ptr->pdev : nullptr;
    out->mac = peer->mac;
    out->vdev = peer->vdev;
}

void rc_peer_node_set(wlan_peer *peer, void *node) { peer->rc_node = node; }

void rc_vdev_view_fill(const wlan_vdev *vdev, rc_vdev_view *out)
{
    out->opmode = vdev->ic_opmode;
    out->wal_vdev_ptr = vdev->wal_vdev_ptr;
    out->mac = vdev->mac_addr;
}

}  // namespace

const rc_wlan_ops g_rc_wlan_ops = {
    rc_peer_view_fill,
    rc_peer_node_set,
    rc_vdev_view_fill,
    wlan_vdev_get,
    wlan_peer_get_next,
    wlan_peer_rate_thread_of,
    wlan_peer_flags_to_phy_class,
    wlan_peer_rate_update_dispatch,
    wlan_vdev_migrate_rate_reset,
    wlan_peer_chan_width_update_list,
};
