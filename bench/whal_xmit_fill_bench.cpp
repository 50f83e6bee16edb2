/*
 * PPDU descriptor filling, once per PPDU on the transmit path:
 * whal_xmit_setup_ppdu plus the per-user fillers (TQM command, MPDU
 * scheduler, peer, RU and multi-link TLVs, rate TLV) on a laid-out
 * descriptor of types 2, 6, 19 and 25 with one and with four users, and
 * whal_xmit_setup_rate_series for one series, each beside the plain
 * alternative of the same run: a memcpy of the same finished block (what
 * a cache of filled descriptors would cost).  The lay-out itself is
 * measured in whal_xmit_desc_bench.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"

namespace {

alignas(64) uint8_t g_mem[16384];         /* block at 0, queues and buffers after 8192 */
alignas(64) uint8_t g_state_arena[16384]; /* the transmit state the fillers read */

uint8_t *blk() { return g_mem; }
uint8_t *queue(uint32_t u) { return g_mem + 8192 + 64 * u; }

struct bench_in {
    whal_dev dev{};
    whal_xmit_req req{};
    whal_xmit_sp sp{};
    whal_xmit_ppdu_in in{};
    whal_rate_sched sched{};
    whal_resp_list list{};
    whal_resp_rec resp{};
    whal_ru_rec ru{};
    whal_rate_rec rr{};
    whal_xmit_links links{};
    uint8_t slot[WHAL_XMIT_SLOT_REC_LEN] = {};
    uint8_t hw_peer[72] = {};

    bench_in()
    {
        platform_mem_region_set(MEM_REGION_SLOT8, reinterpret_cast<uintptr_t>(g_mem), sizeof(g_mem));
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_state_arena, sizeof(g_state_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_xmit_state_alloc();
        dev.pmac_id = 1;
        dev.hw_link_id = 2;
        dev.regs_bus = WHAL_PMAC0_REGS_BUS;
        dev.phy_ctx = phyrf_GetPhyCtx(0);
        req.w[1] = 1u << 2;
        req.w[3] = 1u << 10;
        sp.b[118] = 0x5;
        in.req = &req;
        in.sp = &sp;
        in.list = &list;
        in.resp = &resp;
        sched.b[208] = 1;
        for (uint32_t k = 0; k < WHAL_RESP_ENTRIES; k++) {
            sched.b[80 + 2 * k] = static_cast<uint8_t>(140 + k); /* HE20 MCS k in the rate table */
            sched.b[120 + 4 * k] = 0x3;
            list.b[12 + k] = static_cast<uint8_t>(k);
            resp.b[24 + k] = static_cast<uint8_t>(k);
        }
        sched.b[200] = 0x1F;
        sched.b[220] = 4; /* protection at OFDM 48 Mbit/s */
        resp.b[20] = 0x1F;
        list.b[22] = WHAL_RESP_ENTRIES;
        list.b[23] = 0xFF;
        memcpy(slot + 28, "\0\0\0\x02", 4);
        links.b[0] = 1;
        links.b[1] = 1;
        links.slot[0][0] = slot;
    }
    ~bench_in()
    {
        whal_xmit_state_forget();
        platform_mem_region_reset();
    }

    void fill(uint32_t type, uint32_t users)
    {
        uint8_t *d = blk();
        if (type == WHAL_PPDU_DESC_TYPE_2) {
            whal_xmit_set_ctrl_words(d);
            whal_xmit_set_mode_codes(0, d, 0, 1u << 11, sp.b);
            return;
        }
        whal_xmit_setup_ppdu(&dev, d, &in);
        for (uint32_t u = 0; u < users; u++) {
            if (whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0)
                whal_xmit_setup_tqm_cmd(&dev, d, nullptr, u, queue(u), 64, 32, nullptr, 1u << 1, 0);
            uint8_t rec[WHAL_MPDU_SCHED_REC_LEN] = {};
            if (whal_ppdu_desc_tlv093_offset[type] != 0)
                whal_xmit_setup_mpdu_sched(&dev, d, nullptr, u, 0, rec);
            whal_xmit_user_in ui{};
            ui.sp = &sp;
            ui.hw_peer = hw_peer;
            ui.i = u;
            ui.key = 0x0102030405ull;
            whal_xmit_setup_user_tlvs(d, &ui);
            whal_xmit_fill_0db(d, &ui);
            whal_xmit_fill_user_ru_tlvs(
                &dev, d, &links, &sp, &sched, &wal_rate_table, &ru, users, u, &list, &resp, 0x1, 0);
            whal_xmit_rate_in ri{};
            ri.rate_rec = &rr;
            ri.sched = &sched;
            ri.rate_table = &wal_rate_table;
            ri.sp = &sp;
            ri.list = &list;
            ri.resp = &resp;
            ri.user = u;
            whal_xmit_setup_user_rate(&dev, d, &ri);
        }
    }
};

/* The user records steer the RU fillers: 0x046/0x047, multi-link, RU. */
void lay_out(bench_in &b, uint32_t type, uint32_t users)
{
    whal_xmit_ppdu_desc_init(&b.dev, blk(), type, 0, users);
    for (uint32_t u = 0; u < users; u++) {
        uint8_t *rec = blk() + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[type] + 44 * u;
        const uint32_t w4 = 1u << 1 | 1u << 21 | 1u << 22;
        memcpy(rec + 16, &w4, 4);
    }
}

void BM_DescFill(benchmark::State &state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    const auto users = static_cast<uint32_t>(state.range(1));
    bench::state_guard keep;
    bench_in b;
    lay_out(b, type, users);
    for (auto _ : state) {
        b.fill(type, users);
        benchmark::DoNotOptimize(g_mem);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DescFinishedCopy(benchmark::State &state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    const auto users = static_cast<uint32_t>(state.range(1));
    const uint32_t size = whal_xmit_word_table_get(type);
    bench::state_guard keep;
    bench_in b;
    lay_out(b, type, users);
    b.fill(type, users);
    std::vector<uint8_t> finished(g_mem, g_mem + size);
    for (auto _ : state) {
        memcpy(blk(), finished.data(), size);
        benchmark::DoNotOptimize(g_mem);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RateSeries(benchmark::State &state)
{
    bench::state_guard keep;
    bench_in b;
    lay_out(b, WHAL_PPDU_DESC_TYPE_19, 4);
    b.fill(WHAL_PPDU_DESC_TYPE_19, 4);
    whal_xmit_rate_in ri{};
    ri.rate_rec = &b.rr;
    ri.sched = &b.sched;
    ri.rate_table = &wal_rate_table;
    ri.sp = &b.sp;
    ri.list = &b.list;
    ri.resp = &b.resp;
    for (auto _ : state) {
        whal_xmit_setup_rate_series(&b.dev, blk(), &ri, 0);
        benchmark::DoNotOptimize(g_mem);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

/* The 0x0AA TLV a series fills, copied whole. */
void BM_RateSeriesCopy(benchmark::State &state)
{
    bench::state_guard keep;
    bench_in b;
    lay_out(b, WHAL_PPDU_DESC_TYPE_19, 4);
    b.fill(WHAL_PPDU_DESC_TYPE_19, 4);
    uint8_t *aa = blk() + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_tlv0aa_offset[WHAL_PPDU_DESC_TYPE_19];
    std::vector<uint8_t> finished(aa, aa + 112);
    for (auto _ : state) {
        memcpy(aa, finished.data(), finished.size());
        benchmark::DoNotOptimize(g_mem);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void fill_args(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"type", "users"});
    b->Args({WHAL_PPDU_DESC_TYPE_2, 1});
    b->Args({WHAL_PPDU_DESC_TYPE_6, 1});
    for (int64_t type : {WHAL_PPDU_DESC_TYPE_19, WHAL_PPDU_DESC_TYPE_25})
        for (int64_t users : {1, 4})
            b->Args({type, users});
}

BENCHMARK(BM_DescFill)->Apply(fill_args);
BENCHMARK(BM_DescFinishedCopy)->Apply(fill_args);
BENCHMARK(BM_RateSeries);
BENCHMARK(BM_RateSeriesCopy);

}  // namespace
