/*
 * Address lookup cost: the address search table's hashed search (seven
 * table lookups for the hash, then a probe of at most the search depth)
 * against a plain linear scan of the same entries for the same address, in
 * a table of 4096 entries holding 1024 addresses.  Also the table-driven
 * hash alone against the bit-by-bit definition.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"

namespace {

constexpr uint32_t kEntries = 4096;
constexpr uint32_t kPlaced = 1024;
const uint32_t kKey[3] = {0x4AB61D84u, 0xDAB4ADB4u, 0u};
alignas(4096) uint8_t g_mem[4u << 20];

struct rig {
    wal_soc soc{};
    wal_pdev pdev{};
    std::vector<std::array<uint8_t, 6>> macs;

    rig()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + (2u << 20), 2u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_wal_soc = &soc;
        wal_ast_attach_cfg cfg{};
        cfg.table_size = kEntries;
        cfg.depth = 16;
        memcpy(cfg.key, kKey, sizeof(kKey));
        wal_ast_attach(&soc, &cfg);
        pdev.mac_id = 1; /* no MAC window: lookups only */
        pdev.ast = soc.ast;
        void *key = cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WAL_SW_PEER_KEY_BYTES, 0);
        uint32_t s = 99;
        while (macs.size() < kPlaced) {
            std::array<uint8_t, 6> m;
            for (auto &b : m) {
                s = s * 1103515245u + 12345u;
                b = (uint8_t)(s >> 16);
            }
            m[0] &= 0xFE;
            uint16_t idx;
            if (_wal_ast_alloc(&pdev, m.data(), soc.ast, key, &idx, 1, 0) == 0)
                macs.push_back(m);
        }
    }
};

rig &the_rig()
{
    static rig r;
    g_wal_soc = &r.soc;
    return r;
}

/* The plain alternative: every valid entry compared in turn. */
uint16_t linear_find(const wal_ast_handle *h, const uint8_t mac[6])
{
    uint32_t lo, hi = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    memcpy(&lo, mac, 4);
    for (uint32_t i = 0; i < h->num_ast_entries; i++)
        if ((h->ast_entry_valid_bmap[i >> 3] >> (i & 7)) & 1)
            if (h->entries[i].w[0] == lo && (h->entries[i].w[1] & 0xFFFFu) == hi)
                return (uint16_t)i;
    return WAL_AST_INDEX_NONE;
}

void BM_AstFind_Hashed(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wal_ast_find_index(&r.pdev, r.macs[i].data()));
        i = (i + 1) % r.macs.size();
    }
}
BENCHMARK(BM_AstFind_Hashed);

void BM_AstFind_LinearScan(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(linear_find(r.soc.ast, r.macs[i].data()));
        i = (i + 1) % r.macs.size();
    }
}
BENCHMARK(BM_AstFind_LinearScan);

void BM_AstHash_Tables(benchmark::State &state)
{
    the_rig();
    uint32_t lo = 0x12345678u;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wal_ast_hash(0x9ABC, lo, 0, 0xFFF, 0));
        lo += 0x01010101u;
    }
}
BENCHMARK(BM_AstHash_Tables);

void BM_AstHash_Bitwise(benchmark::State &state)
{
    uint32_t lo = 0x12345678u;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wal_ast_hash_bitwise(kKey, 0x9ABC, lo, 0, 0));
        lo += 0x01010101u;
    }
}
BENCHMARK(BM_AstHash_Bitwise);

} // namespace
