// A multi-link access point for tests of the WLAN layer: the MLO manager
// started on the device with a two-chip group in the multi-link mode, the
// vdev given its vdev MLO record (the MLD address, the multi-link flag),
// its local link on hardware link 0 and, when asked, the partner chip's
// link on hardware link 1 of the same ML BSS, as the partner's vdev start
// would add it.  forget() drops the manager's records and the group.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform_mlo.h"
#include "platform/testing/platform_mlo_testing.h"
#include "tests/support/mlo_host_cap.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/testing/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"

namespace mlo_ap_test {

struct ml_ap {
    mlomgr_vdev_mlo_info *info = nullptr;
    mlomgr_ml_link *own = nullptr;
    mlomgr_ml_link *partner = nullptr;
};

inline void start(wlan_ctx *dev)
{
    (void)mlomgr_init(nullptr, dev);
    using namespace mlo_cap_test;
    const wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    platform_mlo_host_cap_parse(&c);
    mlomgr_hw_link_id_set(0, 0);
}

inline mlomgr_ml_link *link(uint8_t vdev_id, uint8_t hw_link_id, const uint8_t *mld, const uint8_t *addr, bool local)
{
    mlomgr_link_params p{};
    p.vdev_id = vdev_id;
    p.opmode = WLAN_IC_OPMODE_AP;
    p.hw_link_id = hw_link_id;
    memcpy(p.mld_addr, mld, 6);
    memcpy(p.link_addr, addr, 6);
    p.flags = MLOMGR_CREATE_F_AP | (local ? MLOMGR_CREATE_F_LOCAL : 0u);
    return mlomgr_create_link(&p, nullptr);
}

/* vdev v (an access point on MAC 0) as the multi-link link 0 of mld. */
inline ml_ap make(wlan_vdev *v, const uint8_t *mld, bool with_partner)
{
    ml_ap a;
    a.info = mlomgr_alloc_vdev_mlo_info(v->vdev_id);
    if (a.info == nullptr)
        return a;
    memcpy(a.info->mld_addr, mld, 6);
    a.info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    v->mlo_ctx = a.info;
    a.own = link(v->vdev_id, 0, mld, v->mac_addr, true);
    if (a.own == nullptr)
        return a;
    a.info->link = a.own;
    a.info->link_info = a.own;
    a.info->ml_bss = a.own->ml_bss;
    if (with_partner) {
        uint8_t addr[6];
        memcpy(addr, v->mac_addr, 6);
        addr[5] ^= 0x10;
        a.partner = link(3, 1, mld, addr, false);
    }
    return a;
}

inline void forget()
{
    mlomgr_reset();
    platform_mlo_reset();
}

}  // namespace mlo_ap_test
