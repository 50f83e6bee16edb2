/*
 * The per-frame peer lookup: _wal_get_qcache_peer over 256 live ids (bounds
 * check, slot load, two id checks) against the plain alternative, an
 * unchecked array of entry pointers indexed by id, in the same run.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_peer.h"

namespace {

constexpr uint32_t kIds = 256;

alignas(4096) uint8_t g_soc_arena[0x300000];
alignas(4096) uint8_t g_arena0[0x80000];

struct peers {
    std::vector<wal_peer> handles = std::vector<wal_peer>(kIds);
    std::vector<qcache_peer> entries = std::vector<qcache_peer>(kIds);
    std::vector<qcache_peer *> plain = std::vector<qcache_peer *>(kIds);
    wal_peer_pool_ctx ctx{};
    bool ok = false;

    peers()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_peer_state_reset();
        uint8_t res[WAL_RES_MIN_BYTES] = {};
        auto put = [&res](uint32_t off, uint32_t v) {
            for (uint32_t i = 0; i < 4; i++)
                res[off + i] = (uint8_t)(v >> (8 * i));
        };
        put(WAL_RES_OFF_VDEVS, 4);
        put(WAL_RES_OFF_PEERS, 16);
        put(WAL_RES_OFF_TQM_QUEUES, 16);
        put(WAL_RES_OFF_TIDS, 64);
        put(WAL_RES_OFF_MAX_SW_PEER_ID, kIds);
        ok = wal_soc_peer_pools_create(nullptr, &ctx, res, sizeof(res)) == WAL_PEER_POOLS_OK;
        if (!ok)
            return;
        qcache_peer_slot *slots = wal_soc_peer_state_get()->slots;
        for (uint32_t id = 1; id < kIds; id++) {
            entries[id].peer = &handles[id];
            entries[id].sw_peer_id = (uint16_t)id;
            slots[id].sw_peer_id = (uint16_t)id;
            slots[id].entry = &entries[id];
            plain[id] = &entries[id];
        }
    }
};

peers &rig()
{
    static peers p;
    return p;
}

void BM_QcacheLookup_SlotTable(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    if (_wal_get_qcache_peer(1) != &rig().entries[1]) {
        state.SkipWithError("lookup misses");
        return;
    }
    uint32_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(_wal_get_qcache_peer((uint16_t)id));
        id = id == kIds - 1 ? 1 : id + 1;
    }
}
BENCHMARK(BM_QcacheLookup_SlotTable);

void BM_QcacheLookup_PlainArray(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    qcache_peer *const *plain = rig().plain.data();
    uint32_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain[id]);
        id = id == kIds - 1 ? 1 : id + 1;
    }
}
BENCHMARK(BM_QcacheLookup_PlainArray);

}  // namespace
