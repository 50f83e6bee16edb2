// The device the beacon offload's fuzz targets start each input from: the
// soc arena and arena 0 in the rig's memory, "WLAN RT0" played by the
// calling thread, the beacon offload, its template commands, the
// access-point quiet state, the vdev-up records and the management buffers
// fresh, MAC 0 keeping a beacon buffer back per vdev; then (bcn_fuzz_dev,
// after the target has set the device options the pools are sized from)
// a fresh device of kBcnFuzzVdevs vdevs over the rig's WAL pdev and WAL
// vdevs, with the beacon offload's pools.  The vdevs' modes are the
// target's own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace fuzz_rig {

constexpr uint32_t kBcnFuzzVdevs = 4;

struct bcn_fuzz_rig {
    wlan_ctx dev;
    wlan_pdev pdev;
    wal_pdev wal_pdev_rec;
    wal_vdev wal[kBcnFuzzVdevs];
    wlan_bss_info bss[kBcnFuzzVdevs];
};

inline void bcn_fuzz_reset(virtual_rt0::Thread &rt)
{
    alignas(64) static uint8_t soc_mem[2u << 20];
    alignas(64) static uint8_t arena0[1u << 20];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
    if (!rt.enter())
        abort();
    wlan_bcn_offload_reset();
    wlan_beacon_tx_offload_wmi_reset();
    wlan_quiet_ie_ap_reset();
    wlan_vdev_up_reset();
    wlan_buf_forget();
    wlan_mgmt_buf_bcn_reserve_set(0, kBcnFuzzVdevs);
}

inline wlan_ctx *bcn_fuzz_dev(bcn_fuzz_rig &r)
{
    r.wal_pdev_rec = wal_pdev{};
    wlan_dev_fresh(r.dev, r.pdev, &r.wal_pdev_rec, kBcnFuzzVdevs);
    if (wlan_vdev_tbl_init(&r.dev, kBcnFuzzVdevs) != 0)
        abort();
    wlan_vdevs_bind(r.dev, r.wal, nullptr, kBcnFuzzVdevs);
    (void)wlan_beacon_offload_init(&r.dev, kBcnFuzzVdevs);
    memset(r.wal_pdev_rec.pdev_tsf_id_map, 0xFF, sizeof(r.wal_pdev_rec.pdev_tsf_id_map));
    memset(r.wal_pdev_rec.pdev_bss_id_map, 0xFF, sizeof(r.wal_pdev_rec.pdev_bss_id_map));
    for (uint32_t i = 0; i < kBcnFuzzVdevs; i++) {
        wlan_vdev *v = r.dev.vdev_tbl[i];
        r.wal[i].pdev = &r.wal_pdev_rec;
        r.wal[i].vdev_type = WAL_VDEV_TYPE_AP;
        r.wal[i].tsf_id = WAL_VDEV_SLOT_NONE;
        for (uint32_t &b : r.wal[i].bss_id)
            b = WAL_VDEV_SLOT_NONE;
        r.bss[i] = wlan_bss_info{};
        r.bss[i].chan_mhz = 5180;
        r.bss[i].bcn_intval = 100;
        v->bss_info = &r.bss[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    }
    return &r.dev;
}

/* Every vdev's beacon context freed, the quiet timers off the thread's
 * list while it is intact, the offload's records forgotten. */
inline void bcn_fuzz_end(bcn_fuzz_rig &r)
{
    for (uint32_t i = 0; i < kBcnFuzzVdevs; i++) {
        wlan_vdev *v = r.dev.vdev_tbl[i];
        if (bcn_ctxt *c = wlan_bcn_ctxt(v))
            c->bcn_pending_count = 0;
        wlan_bcn_ctxt_free(v);
    }
    wlan_quiet_ie_ap_reset();
    wlan_bcn_offload_reset();
    g_pdev_p = nullptr;
}

}  // namespace fuzz_rig
