/*
 * Transmit status per user, once per user of every finished PPDU on the
 * completion thread: whal_xmit_proc_user_status with the acknowledgement
 * bitmap it copies and whal_xmit_proc_ack_bitmap (sent, pending,
 * acknowledged and failed MPDUs, the response's bitmap shifted onto the
 * list's) at acknowledgement windows of 64 and 1024 MPDUs, beside the plain
 * alternative of the same run: a population count of the same bitmaps
 * (acknowledged AND sent), which is all a completion that trusted the
 * MAC's alignment would do.
 */
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>

#include "bench/bench_state.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"

namespace {

alignas(64) uint8_t g_desc[4096];
alignas(64) uint8_t g_arena[16384];

struct status_in {
    whal_dev dev{};
    whal_xmit_user_status us{};
    whal_xmit_status_ptrs ptrs{};
    whal_xmit_sched_status sched{};
    whal_xmit_ack_rec ack{};
    whal_xmit_seq_rec seq{};
    uint32_t first[2] = {};
    uint32_t reason[1] = {};
    uint32_t rec4[11] = {};
    uint32_t rec5[1] = {};
    whal_xmit_user_info info{};
    uint64_t result = 0;

    explicit status_in(uint32_t window)
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_xmit_state_alloc();
        dev.regs = WHAL_PMAC0_REGS;
        dev.phy_ctx = phyrf_GetPhyCtx(0);
        whal_xmit_ppdu_desc_init(&dev, g_desc, WHAL_PPDU_DESC_TYPE_1, 0, 1);
        const uint32_t words = window / 64;
        /* A list of window MPDUs; the response starts 5 later and misses
         * every seventh. */
        us.mpdu_start = 100;
        us.mpdu_count = window;
        for (uint32_t w = 0; w < words; w++) {
            us.mpdu_bitmap[w] = ~0ull;
            ack.bitmap[w] = 0xBF7EFDFBF7EFDFBFull;
        }
        ack.ssn_word = 105u << 16;
        ack.resp_flags = window == 64 ? 1u << 2 : 1u << 18;
        us.result = &result;
        ptrs = {first, reason, &ack, &seq};
        info = {&us, &ptrs, &sched, rec4, rec5, 0, window, nullptr, 0};
    }
    ~status_in() { whal_xmit_state_forget(); }
};

void BM_UserStatus(benchmark::State &state)
{
    bench::state_guard keep;
    const auto window = static_cast<uint32_t>(state.range(0));
    status_in in(window);
    for (auto _ : state) {
        whal_xmit_proc_user_status(&in.dev, g_desc, WHAL_PPDU_DESC_TYPE_1, &in.info);
        benchmark::DoNotOptimize(in.us.failed);
        benchmark::ClobberMemory();
    }
    if (in.us.status != 0)
        state.SkipWithError("the user did not complete");
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainPopcount(benchmark::State &state)
{
    bench::state_guard keep;
    const auto window = static_cast<uint32_t>(state.range(0));
    status_in in(window);
    const uint32_t words = window / 64;
    for (auto _ : state) {
        uint32_t acked = 0;
        for (uint32_t w = 0; w < words; w++)
            acked += static_cast<uint32_t>(std::popcount(in.ack.bitmap[w] & in.us.mpdu_bitmap[w]));
        benchmark::DoNotOptimize(acked);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_UserStatus)->ArgName("window")->Arg(64)->Arg(1024);
BENCHMARK(BM_PlainPopcount)->ArgName("window")->Arg(64)->Arg(1024);

}  // namespace
