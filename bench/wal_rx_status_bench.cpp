/*
 * The receive status walk per PPDU: the stream of one PPDU of the air (one
 * or four users) laid into the head buffer of MAC 1's status list, as the
 * receive DMA leaves it, then walked, its users updated and its buffer
 * returned to the list's back; beside a plain walk of the same stream that
 * only follows the TLV headers to the end header, after the same copy.
 * The harness thread is "WLAN RT0".
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_rx_status.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/rx_status_mem.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_status.h"

namespace {

std::vector<uint8_t> stream(uint32_t users)
{
    hw_rx_status::air_rx rx;
    rx.frame = std::vector<uint8_t>(40, 0);
    rx.frame[0] = 0x88;
    rx.tsf = 1000;
    return hw_rx_status::layout(hw_rx_status::air_tlvs(rx, 1, {0xFF, users}));
}

struct rig {
    bench::state_guard guard;
    wal_pdev pdev{};
    wal_rx_status_ctx *c = nullptr;

    rig()
    {
        rx_status_mem::arenas_lay();
        static virtual_rt0::Thread rt;
        static const bool entered = rt.enter();
        (void)entered;
        rx_status_mem::region_set();
        pdev.mac_id = 1;
        if (wal_rx_attach(&pdev) != nullptr)
            c = wal_rx_status_ctx_of(&pdev);
    }
    ~rig() { platform_mem_region_reset(); }
};

void BM_RxStatusWalk(benchmark::State &state)
{
    rig r;
    if (r.c == nullptr) {
        state.SkipWithError("no status list");
        return;
    }
    const std::vector<uint8_t> s = stream((uint32_t)state.range(0));
    for (auto _ : state) {
        memcpy(r.c->head->buf, s.data(), s.size());
        benchmark::DoNotOptimize(rx_process_recv_status(&r.pdev));
    }
    state.SetItemsProcessed(state.iterations());
    if (r.c->last_outcome != WAL_RX_PPDU_OK)
        state.SkipWithError("the PPDU did not complete");
}
BENCHMARK(BM_RxStatusWalk)->Arg(1)->Arg(4);

/* The same copy, then the TLV headers followed to the end header. */
void BM_PlainStatusTlvWalk(benchmark::State &state)
{
    const std::vector<uint8_t> s = stream((uint32_t)state.range(0));
    alignas(64) static uint8_t buf[WAL_RX_STAT_BUF_LEN];
    for (auto _ : state) {
        memcpy(buf, s.data(), s.size());
        benchmark::ClobberMemory();
        uint32_t at = 0, tlvs = 0;
        while (at + 8 <= sizeof(buf)) {
            uint32_t h;
            memcpy(&h, buf + at, 4);
            const uint32_t tag = (h >> 1) & 0x1FFu, len = (h >> 10) & 0xFFFu;
            tlvs++;
            if (tag == 0)
                break;
            at += 8 + ((len + 7u) & ~7u);
        }
        benchmark::DoNotOptimize(tlvs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStatusTlvWalk)->Arg(1)->Arg(4);

}  // namespace

BENCH_RATIO("BM_RxStatusWalk/1", "BM_PlainStatusTlvWalk/1", "vs_plain_walk");
BENCH_RATIO("BM_RxStatusWalk/4", "BM_PlainStatusTlvWalk/4", "vs_plain_walk");
