/*
 * An access point of one pdev (mac 0, vdev 1) with N stations, sw_peer_ids
 * 1 to N, for benchmarks that run the WAL's per-peer paths outside an
 * image.  enter_soc() puts the pdev and the stations' queue-cache slots
 * into the soc's tables and leave_soc() puts the soc's own back.
 */
#pragma once

#include <cstdint>

#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace bench {

template <uint32_t N>
struct ap_stations {
    static_assert(N < 16, "the stations' slots hold ids 1 to 15");
    wal_soc saved_soc{};
    wal_soc_peer_state saved_ps{};
    wal_pdev pdev{};
    wal_vdev ap{};
    wal_peer peer[N]{};
    qcache_peer q[N]{};
    qcache_peer_slot slots[16] = {};

    /* type_flags and qpeer_flags: the stations' queue-cache words. */
    ap_stations(uint32_t type_flags, uint32_t qpeer_flags)
    {
        pdev.mac_id = 0;
        ap.vdev_id = 1;
        ap.pdev = &pdev;
        ap.vdev_type = WAL_VDEV_TYPE_AP;
        for (uint32_t p = 0; p < N; p++) {
            const uint16_t id = (uint16_t)(p + 1);
            peer[p].sw_peer_id = id;
            peer[p].vdev = &ap;
            peer[p].pdev = &pdev;
            kora_rmutex_init(&peer[p].lock);
            q[p].peer = &peer[p];
            q[p].sw_peer_id = id;
            q[p].type_flags = type_flags;
            q[p].qpeer_flags = qpeer_flags;
        }
    }
    void enter_soc()
    {
        wal_soc *s = wal_soc_get();
        saved_soc = *s;
        s->pdevs[0] = &pdev;
        s->num_pdevs = 1;
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        saved_ps = *ps;
        ps->slots = slots;
        ps->max_sw_peer_id = 16;
        for (uint32_t p = 0; p < N; p++) {
            slots[p + 1].entry = &q[p];
            slots[p + 1].sw_peer_id = (uint16_t)(p + 1);
        }
    }
    void leave_soc()
    {
        *wal_soc_peer_state_get() = saved_ps;
        *wal_soc_get() = saved_soc;
    }
};

}  // namespace bench
