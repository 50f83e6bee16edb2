/*
 * The per-frame peer lookup: _wal_get_qcache_peer over 256 live ids (bounds
 * check, slot load, two id checks) against the plain alternative, an
 * unchecked array of entry pointers indexed by id, in the same run.
 *
 * The link lookups of the same peers: wal_peer_link_state_get,
 * wal_peer_get_primary_link_id and wal_get_ml_peer for single-link peers
 * (ids below 128) and multi-link peers (ids 128 and up, four records),
 * against a plain read of the link word those lookups end at.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_testing.h"

namespace {

constexpr uint32_t kIds = 256;
constexpr uint32_t kFirstMl = 128;
constexpr uint32_t kMlPeers = 4;

alignas(4096) uint8_t g_soc_arena[0x300000];
alignas(4096) uint8_t g_arena0[0x80000];

struct peers {
    std::vector<wal_peer> handles = std::vector<wal_peer>(kIds);
    std::vector<qcache_peer> entries = std::vector<qcache_peer>(kIds);
    std::vector<qcache_peer *> plain = std::vector<qcache_peer *>(kIds);
    wal_ml_peer *ml[kMlPeers] = {};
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
        put(WAL_RES_OFF_ML_PEERS, kMlPeers);
        ok = wal_soc_peer_pools_create(nullptr, &ctx, res, sizeof(res)) == WAL_PEER_POOLS_OK;
        if (!ok)
            return;
        /* Multi-link peers 1-4 in the id table, each with two valid links
         * (index 1 primary on hardware link 3); the peer is link 0. */
        wal_soc_peer_state *st = wal_soc_peer_state_get();
        for (uint32_t i = 0; i < kMlPeers; i++) {
            st->ml_peer_id_table[i + 1] = (uint16_t)(0x400u | i);
            ml[i] = wal_get_ml_peer_noassert(i + 1);
            if (ml[i] == nullptr) {
                ok = false;
                return;
            }
            ml[i]->links[0].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER;
            ml[i]->links[1].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY | 3u << WAL_ML_LINK_HW_SHIFT;
        }
        qcache_peer_slot *slots = st->slots;
        for (uint32_t id = 1; id < kIds; id++) {
            entries[id].peer = &handles[id];
            entries[id].sw_peer_id = (uint16_t)id;
            slots[id].sw_peer_id = (uint16_t)id;
            slots[id].entry = &entries[id];
            plain[id] = &entries[id];
            handles[id].sw_peer_id = (uint16_t)id;
            if (id >= kFirstMl)
                entries[id].ml_peer = ml[id % kMlPeers];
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

/* Peers of ids from lo to hi - 1 in turn. */
struct id_walk {
    uint32_t lo, hi, id;
    uint32_t next()
    {
        const uint32_t r = id;
        id = id + 1 == hi ? lo : id + 1;
        return r;
    }
};

id_walk walk_of(bool ml) { return ml ? id_walk{kFirstMl, kIds, kFirstMl} : id_walk{1, kFirstMl, 1}; }

void BM_LinkStateGet(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    id_walk w = walk_of(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(wal_peer_link_state_get(&rig().handles[w.next()], 3));
}
BENCHMARK(BM_LinkStateGet)->ArgName("ml")->Arg(0)->Arg(1);

void BM_PrimaryLinkId(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    id_walk w = walk_of(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(wal_peer_get_primary_link_id(w.next()));
}
BENCHMARK(BM_PrimaryLinkId)->ArgName("ml")->Arg(0)->Arg(1);

void BM_GetMlPeer(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    uint32_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wal_get_ml_peer(id));
        id = id == kMlPeers ? 1 : id + 1;
    }
}
BENCHMARK(BM_GetMlPeer);

/* The plain alternative: the link word read straight from the record the
 * entry points at (single-link peers: the entry's own pointer). */
void BM_LinkWord_Plain(benchmark::State &state)
{
    bench::state_guard keep;
    if (!rig().ok) {
        state.SkipWithError("pool creation failed");
        return;
    }
    const bool ml = state.range(0) != 0;
    id_walk w = walk_of(ml);
    qcache_peer *const *plain = rig().plain.data();
    for (auto _ : state) {
        const qcache_peer *q = plain[w.next()];
        benchmark::DoNotOptimize(ml ? q->ml_peer->links[0].link_word : (uint32_t)(uintptr_t)q->ml_peer);
    }
}
BENCHMARK(BM_LinkWord_Plain)->ArgName("ml")->Arg(0)->Arg(1);

}  // namespace
