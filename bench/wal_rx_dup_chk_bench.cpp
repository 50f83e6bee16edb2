/*
 * The receive duplicate check on a retried unicast deauthentication (kind,
 * sequence, window: the drop path), beside a plain compare of the same
 * three-word record; and one credit request on trees of depth 1, 2 and 3
 * (batch 10: nine of ten requests spend the pre-grant, the tenth walks to
 * the root), beside a plain counter increment.  The trees' counts are put
 * back every few thousand requests so that the limits are never reached.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_dup_chk.h"
#include "wal/wal_tx_credit.h"

namespace {

alignas(64) uint8_t g_soc_mem[1u << 20];

const uint8_t kDeauth[26] = {0xC0, 0x08, 0x3A, 0x01, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01, 0x00, 0x11, 0x22,
                             0x33, 0x44, 0x55, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01, 0x30, 0x12, 0x07, 0x00};

void BM_DupChk(benchmark::State &state)
{
    wal_peer peer{};
    peer.sw_peer_id = WAL_SW_PEER_ID_NONE;
    wlan_rx_dup_chk_rec rec{0xC0, (uint32_t)cmnos_time_ms(), 0x123};
    for (auto _ : state) {
        /* Each pass starts the window again, so every frame is a drop. */
        rec.time_ms = (uint32_t)cmnos_time_ms();
        benchmark::DoNotOptimize(wlan_rx_dup_chk_fail(&peer, kDeauth, sizeof(kDeauth), &rec, 0));
    }
}
BENCHMARK(BM_DupChk);

void BM_DupChkPlainCompare(benchmark::State &state)
{
    wlan_rx_dup_chk_rec rec{0xC0, 0, 0x123};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&rec);
        const uint32_t seq = (uint32_t)(kDeauth[22] | kDeauth[23] << 8) >> 4;
        const bool dup = (kDeauth[1] & 0x08) && rec.kind == (kDeauth[0] & 0xFCu) && rec.seq == seq;
        benchmark::DoNotOptimize(dup);
    }
}
BENCHMARK(BM_DupChkPlainCompare);

struct tree {
    wal_credit_ctx ctx{};
    uint8_t leaf = 0;
    explicit tree(uint32_t depth)
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_credit_tree_init(&ctx);
        uint8_t up = 0;
        (void)wal_credit_node_alloc(&ctx, 60000, 60000, 0, 0, &up);
        for (uint32_t d = 1; d < depth; d++)
            (void)wal_credit_node_alloc(&ctx, 0, 60000, 0, up, &up);
        (void)wal_credit_node_alloc(&ctx, 0, 60000, 0, up, &leaf);
    }
    void refill()
    {
        for (uint32_t i = 0; i < WAL_CREDIT_NODES; i++)
            ctx.nodes[i].used = 0, ctx.nodes[i].pregrant = 0;
    }
};

void BM_CreditRequest(benchmark::State &state)
{
    tree t((uint32_t)state.range(0));
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wal_credit_request(&t.ctx, t.leaf));
        if (++n == 4096) {
            n = 0;
            t.refill();
        }
    }
}
BENCHMARK(BM_CreditRequest)->Arg(1)->Arg(2)->Arg(3);

void BM_CreditPlainCounter(benchmark::State &state)
{
    uint32_t used = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(used);
        used = used < 60000 ? used + 1 : 0;
    }
}
BENCHMARK(BM_CreditPlainCounter);

}  // namespace
