// The peer pools and hand-laid peers the WAL's peer-level fuzz targets
// start each run from: the soc arena and arena 0 on buffers of the rig,
// forgotten peer and multi-link state, the soc's pools made from a small
// resource record (tids TIDs, ml_peers multi-link peers), a vdev of the
// given type on a pdev, and N peers with ids 1..N laid into the slot table
// as creation would leave them.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_mlo.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace fuzz_rig {

template <uint32_t N>
struct peer_rig {
    alignas(4096) uint8_t soc_arena[4u << 20];
    alignas(4096) uint8_t arena0[1u << 20];
    wal_pdev pdev;
    wal_vdev vdev;
    wal_peer peer[N];
    qcache_peer entry[N];
    alignas(8) uint8_t data[N][64];
    wal_peer_pool_ctx ctx;

    /* False when the pools could not be made. */
    bool setup(uint32_t vdev_type, uint32_t tids, uint32_t ml_peers)
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_arena, sizeof(soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_peer_state_reset();
        wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 0;
        platform_mlo_reset();
        uint8_t r[WAL_RES_MIN_BYTES] = {};
        const uint32_t words[][2] = {{WAL_RES_OFF_VDEVS, 2},
                                     {WAL_RES_OFF_PEERS, 8},
                                     {WAL_RES_OFF_SW_KEYS, 8},
                                     {WAL_RES_OFF_TQM_QUEUES, 16},
                                     {WAL_RES_OFF_TIDS, tids},
                                     {WAL_RES_OFF_MAX_SW_PEER_ID, 16},
                                     {WAL_RES_OFF_ML_PEERS, ml_peers}};
        for (const auto &w : words)
            memcpy(r + w[0], &w[1], 4);
        if (wal_soc_peer_pools_create(nullptr, &ctx, r, sizeof(r)) != WAL_PEER_POOLS_OK)
            return false;
        vdev = wal_vdev{};
        vdev.pdev = &pdev;
        vdev.vdev_type = vdev_type;
        for (uint32_t i = 0; i < N; i++) {
            const uint16_t id = (uint16_t)(i + 1);
            peer[i] = wal_peer{};
            entry[i] = qcache_peer{};
            peer[i].sw_peer_id = id;
            peer[i].vdev = &vdev;
            peer[i].pdev = &pdev;
            kora_rmutex_init(&peer[i].lock);
            entry[i].peer = &peer[i];
            entry[i].sw_peer_id = id;
            entry[i].data = data[i];
            qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
            slot->entry = &entry[i];
            slot->sw_peer_id = id;
            entry[i].slot = slot;
        }
        return true;
    }
};

}  // namespace fuzz_rig
