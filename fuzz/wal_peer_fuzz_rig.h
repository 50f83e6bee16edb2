// The peer pools and hand-laid peers the WAL's peer-level fuzz targets
// start each run from: the soc arena and arena 0 on buffers of the rig,
// forgotten peer and multi-link state, the soc's pools made from a small
// resource record (tids TIDs, ml_peers multi-link peers), a vdev of the
// given type on a pdev, and N peers with ids 1..N laid into the slot table
// as creation would leave them.
#pragma once

#include <cstdint>
#include <cstring>

#include "hostif/htt/htt_peer_id.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace fuzz_rig {

/* The memory block of a target whose soc has an address table: once per
 * process the block becomes DMA region row 8 at bus address bus, peer
 * ids take format 0; every run the soc arena takes its first 2 MiB and
 * arena 0 the next 1 MiB. */
constexpr uint32_t kAstMemBytes = (2u << 20) + (1u << 20);
inline void ast_mem_region(uint8_t *mem, uint64_t bus)
{
    platform_mem_region_row_set(MEM_REGION_SLOT8,
                                mem_region{(uint32_t)(uintptr_t)mem, bus, kAstMemBytes, 0, 0, 0, 0, "F"});
    htt_tgt_peer_id_layout_set(0);
}
inline void ast_arenas(uint8_t *mem)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem, 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, mem + (2u << 20), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
}
/* soc zeroed and current, the peer state forgotten, the n slots zeroed as
 * the slot table, and a 64-entry address table of the given search
 * depth; false when the table is refused. */
inline bool ast_soc_attach(wal_soc *soc, qcache_peer_slot *slots, uint32_t n, uint32_t depth)
{
    memset(soc, 0, sizeof(*soc));
    g_wal_soc = soc;
    wal_peer_state_reset();
    memset(slots, 0, n * sizeof(*slots));
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    s->slots = slots;
    s->max_sw_peer_id = n;
    wal_ast_attach_cfg cfg{};
    cfg.table_size = 64;
    cfg.depth = depth;
    cfg.key[0] = 0x4AB61D84u;
    cfg.key[1] = 0xDAB4ADB4u;
    return wal_ast_attach(soc, &cfg) == 0;
}

/* The peer's key block (owned by the peer) and its address entry for mac
 * on the pdev; false when either is refused. */
inline bool peer_key_and_ast(wal_pdev *pdev, wal_peer *peer, const uint8_t *mac)
{
    void *key = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
    if (key == nullptr)
        return false;
    memset(key, 0, WAL_SW_PEER_KEY_BYTES);
    wal_sw_peer_key_owner_set(key, peer);
    peer->sw_peer_key = key;
    uint16_t idx = WAL_AST_INDEX_NONE;
    if (wal_ast_alloc_peer(pdev, mac, key, &idx, peer->sw_peer_id, 0) != 0)
        return false;
    peer->ast_index = idx;
    return true;
}

/* One TID of an entry with its transmit state and TQM queue, laid in as
 * the peer's only TID. */
struct one_tid {
    wal_tid tid;
    wal_tid_tx tx;
    wal_tidq q;
    uint8_t tqm_desc[64];

    void lay_in(wal_peer *peer, qcache_peer *entry, uint32_t tidno)
    {
        tid = wal_tid{};
        tx = wal_tid_tx{};
        q = wal_tidq{};
        memset(tqm_desc, 0, sizeof(tqm_desc));
        q.tqm_desc = tqm_desc;
        tx.tidq = &q;
        tid.tx = &tx;
        tid.owner = entry;
        tid.tid_info = (uint16_t)(tidno << 5);
        peer->tid_head = peer->tid_tail = &tid;
        entry->tid_created_tidmask = 1u << tidno;
    }
};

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
