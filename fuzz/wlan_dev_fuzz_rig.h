// The device the WLAN-level fuzz targets start each run from: a zeroed
// device record with one pdev (over the target's WAL pdev, or none) that
// is the image's device, sized for the target's vdevs; and, once the vdev
// table is made, each vdev bound to a zeroed WAL vdev of the same id (with
// its peer bookkeeping where the target keeps one).  The vdevs' states and
// modes are the target's own.
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace fuzz_rig {

inline void wlan_dev_fresh(wlan_ctx &dev, wlan_pdev &pdev, wal_pdev *wal, uint32_t vdevs)
{
    dev = wlan_ctx{};
    pdev = wlan_pdev{};
    pdev.wal_dev = wal;
    dev.pdevs[0] = &pdev;
    dev.dev_count = 1;
    dev.res_cfg.num_vdevs = vdevs;
    g_pdev_p = &dev;
}

inline void wlan_vdevs_bind(wlan_ctx &dev, wal_vdev *wal, wal_vdev_peer_bk *bk, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        wal[i] = wal_vdev{};
        wal[i].vdev_id = i;
        if (bk != nullptr) {
            bk[i] = wal_vdev_peer_bk{};
            wal[i].peer_bk = &bk[i];
        }
        dev.vdev_tbl[i]->wal_vdev_ptr = &wal[i];
    }
}

}  // namespace fuzz_rig
