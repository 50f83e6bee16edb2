// The WLAN tests' stand-in for the vdev manager's neighbours: a double of
// wlan_vdev_msg_send, wlan_vdev_wal_attach, wlan_vdev_wal_detach and
// wlan_vdev_peer_walk (tests/wlan/wlan_vdev_double.cpp, linked ahead of the
// WLAN library) that calls the entries of the table a test sets.  The
// table's defaults are the real calls (wlan_vdev_msg_send_run,
// wal_vdev_attach_ex, wal_vdev_detach, wlan_vdev_peer_find);
// wlan_vdev_ops_set(nullptr) restores them.
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wlan_peer;
struct wlan_vdev;

struct wlan_vdev_ops {
    uint32_t (*msg_send)(uint32_t thread_id, uint32_t msg_id, uint32_t word);
    uint32_t (*wal_attach)(wal_pdev *pdev, wal_vdev **out, const uint8_t *mac, uint32_t type, uint32_t vdev_id,
                           uint32_t subtype, uint32_t flag);
    uint32_t (*wal_detach)(wal_vdev *vdev);
    wlan_peer *(*peer_find)(const wlan_vdev *vdev, uint32_t *idx);
};
void wlan_vdev_ops_set(const wlan_vdev_ops *ops);
const wlan_vdev_ops *wlan_vdev_ops_get(void);
