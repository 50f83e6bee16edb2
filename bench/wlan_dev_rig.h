/*
 * A WLAN device as the unit tests build it, for the benchmarks of the
 * device's periodic and reporting work: the allocator's SoC arena and
 * arena 0 over static memory, the device record with two vdevs over
 * stand-in WAL vdevs (two unless the rig asks for more) and a zeroed WAL pdev, the test thread playing
 * "WLAN RT0" (with a timer list on a virtual clock), and peers made by the
 * peer command handler over the stand-in records of wlan_peer_stand_in<N>.
 * A benchmark's rig derives from it, sets up its own module after dev_up()
 * and resets it in its own destructor, which runs before this one.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "bench/wlan_peer_stand_in.h"
#include "host/wmi_host_peer.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev.h"

namespace bench {

template <uint32_t N, uint32_t V = 2>
struct wlan_dev_rig {
    using peers = wlan_peer_stand_in<N>;

    virtual_rt0::Thread rt;
    wlan_ctx *dev = nullptr;
    wal_vdev wal_vdevs[V]{};
    wal_vdev_peer_bk bk[V]{};
    alignas(8) uint8_t wal_pdev_mem[sizeof(wal_pdev)]{};

    /* The device made with vdev 0 in mode0 and the others in mode1, all out
     * of the free state and none up; false when a step fails. */
    bool dev_up(uint8_t mode0, uint8_t mode1)
    {
        alignas(64) static uint8_t soc_mem[2u << 20];
        alignas(64) static uint8_t arena0[1u << 20];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        mlomgr_reset();
        wmi_dispatch_reset();
        wlan_peer_reset();
        rc_node_pool_reset();
        peers::clear();
        wlan_peer_ops_set(&peers::ops);
        if (!rt.enter())
            return false;
        dev = wlan_dev_ctx_create();
        if (dev == nullptr)
            return false;
        dev->res_cfg.num_vdevs = V;
        if (wlan_vdev_tbl_init(dev, V) != 0)
            return false;
        dev->pdevs[0]->wal_dev = reinterpret_cast<wal_pdev *>(wal_pdev_mem);
        for (uint32_t i = 0; i < V; i++) {
            wal_vdevs[i].vdev_id = i;
            wal_vdevs[i].peer_bk = &bk[i];
            wlan_vdev *v = dev->vdev_tbl[i];
            v->wal_vdev_ptr = &wal_vdevs[i];
            v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
            v->ic_opmode = i == 0 ? mode0 : mode1;
        }
        return true;
    }

    /* A peer of vdev 0 created as the host creates it (WMI 0x6001). */
    static void create_peer(const uint8_t mac[6])
    {
        std::vector<uint8_t> b = host::wmi_peer_create_tlvs(0, mac, 0);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
    }

    ~wlan_dev_rig()
    {
        wlan_peer_ops_set(nullptr);
        wlan_peer_reset();
        wmi_dispatch_reset();
        wlan_dev_ctx_reset();
        whal_detach();
        rt.leave();
    }

    wlan_dev_rig() = default;
    wlan_dev_rig(const wlan_dev_rig &) = delete;
    wlan_dev_rig &operator=(const wlan_dev_rig &) = delete;
};

}  // namespace bench
