/*
 * Stand-in peer records and WAL peers for the WLAN tests that create peers
 * through the peer command handler: kPeers records and WAL peers in test
 * memory, the WAL peer numbered by its slot (sw_peer_id), handed out by the
 * peer manager's ops table.  install() puts the table in (a fixture's
 * prepare()), remove() takes it out again (restore()).
 */
#pragma once

#include <cstring>

#include "host/wmi_host_peer.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_peer.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev.h"

namespace peer_stand_in {

constexpr uint32_t kPeers = 8;
inline wlan_peer g_recs[kPeers];
inline bool g_rec_used[kPeers];
inline wal_peer g_wal[kPeers];
inline bool g_wal_used[kPeers];
inline uint32_t g_ext;

inline void *rec_alloc(uint32_t)
{
    for (uint32_t i = 0; i < kPeers; i++)
        if (!g_rec_used[i]) {
            g_rec_used[i] = true;
            return &g_recs[i];
        }
    return nullptr;
}
inline void rec_free(void *r)
{
    for (uint32_t i = 0; i < kPeers; i++)
        g_rec_used[i] = g_rec_used[i] && r != &g_recs[i];
}
inline void *ext_alloc(uint32_t) { return &g_ext; }
inline void ext_free(void *) {}
inline uint32_t wal_alloc(wal_vdev *v, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t,
                          wal_pdev *)
{
    for (uint32_t i = 0; i < kPeers; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal[i] = wal_peer{};
            g_wal[i].owner = owner;
            g_wal[i].vdev = v;
            g_wal[i].sw_peer_id = (sw_peer_id_t)(i + 1);
            *out = &g_wal[i];
            return 0;
        }
    return 2;
}
inline void wal_free(wal_peer *) {}
inline void wal_conf(wal_peer *p) { g_wal_used[p - g_wal] = false; }
inline bool conf_ok(const wal_peer *) { return true; }
/* WAL peer parameters the handlers set: (id, value) in order. */
inline std::vector<std::pair<uint32_t, uint32_t>> g_params;
inline void set_param(wal_peer *, uint32_t id, uint32_t value) { g_params.push_back({id, value}); }
inline const wlan_peer_ops k_ops = {
    rec_alloc, rec_free, ext_alloc, ext_free, wal_alloc, wal_free, wal_conf, conf_ok, set_param};

inline void install()
{
    memset(g_rec_used, 0, sizeof g_rec_used);
    memset(g_wal_used, 0, sizeof g_wal_used);
    g_params.clear();
    wlan_peer_reset();
    mlomgr_reset();
    rc_node_pool_reset();
    wlan_peer_ops_set(&k_ops);
}
inline void remove()
{
    wlan_peer_ops_set(nullptr);
    wlan_peer_reset();
    mlomgr_reset();
    rc_node_pool_reset();
}
/* A peer of vdev_id made through the peer create command. */
inline wlan_peer *create(wlan_vdev *v, const uint8_t mac[6])
{
    std::vector<uint8_t> b = host::wmi_peer_create_tlvs(v->vdev_id, mac, 0);
    wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
    return wlan_find_peer(v, mac);
}

}  // namespace peer_stand_in
