/*
 * The radar intake and detector per pulse: an FCC type 0 burst and an
 * ETSI staggered train through the intake, the filters and (for the
 * burst) the confirmation and report, beside a plain copy of the same
 * PHY-error buffers, and the worst detector call, a hundred queued events
 * over every filter type a 1 us pulse reaches.  Each run checks that the
 * path its name says ran: the burst is reported as a radar, the staggered
 * train too, the hundred events are taken by one call, and the copy moved
 * every byte.
 *
 * The ring interrupt of PCSS 0 to the signal it raises: the handler's pass
 * over the rings (one buffer produced on ring 2 by the M3 model) beside a
 * plain raise of the same signal bit; each run checks the bit arrived.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_pcss_ipc.h"
#include "hw/hw_phy_radar.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"

namespace {

constexpr uint32_t kHeadBytes = 44; /* the summary and the first FFT report */

std::vector<std::vector<uint8_t>> burst(const hw_phy_radar::pulse_train &t, const std::vector<uint32_t> &pris)
{
    std::vector<std::vector<uint8_t>> out;
    uint32_t ts = 1000000;
    for (uint32_t i = 0; i < t.count; i++) {
        out.push_back(hw_phy_radar::phyerr_buffer(ts, t, kHeadBytes));
        ts += pris[i % pris.size()];
    }
    return out;
}

uint32_t g_reports;
void count_report(const uint32_t *rec)
{
    (void)rec;
    g_reports++;
}

/* Lays the detector afresh for domain on a DFS channel. */
void lay(uint32_t domain)
{
    phyrf_dfs_radar_reset();
    (void)dfs_InitRadarFilters(domain);
    phyrf_dfs_configure_channel(5500, 5500, 20);
    phyrf_dfs_report_set(count_report);
    g_reports = 0;
}

BENCH_OP uint32_t bench_op_dfs_train(const std::vector<std::vector<uint8_t>> &bufs)
{
    uint32_t queued = 0;
    for (const std::vector<uint8_t> &b : bufs)
        queued += dfs_process_phyerr_buffer(0, b.data(), (uint32_t)b.size(), DFS_PHYERR_RING);
    return queued;
}

BENCH_OP uint32_t bench_op_dfs_copy(const std::vector<std::vector<uint8_t>> &bufs, uint8_t *dst)
{
    uint32_t n = 0;
    for (const std::vector<uint8_t> &b : bufs) {
        memcpy(dst, b.data(), b.size());
        n += (uint32_t)b.size();
        benchmark::DoNotOptimize(dst);
    }
    return n;
}

void run_train(benchmark::State &state, uint32_t domain, const std::vector<std::vector<uint8_t>> &bufs)
{
    for (auto _ : state) {
        state.PauseTiming();
        lay(domain);
        state.ResumeTiming();
        (void)bench_op_dfs_train(bufs);
        if (g_reports != 1)
            state.SkipWithError("the train was not reported as one radar");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)bufs.size());
}

void BM_DfsFccType0Burst(benchmark::State &state)
{
    hw_phy_radar::pulse_train t;
    run_train(state, DFS_DOMAIN_FCC, burst(t, {1428}));
}
BENCHMARK(BM_DfsFccType0Burst);

void BM_DfsEtsiStaggered(benchmark::State &state)
{
    hw_phy_radar::pulse_train t;
    t.dur = 2;
    t.count = 18;
    run_train(state, DFS_DOMAIN_ETSI, burst(t, {2600, 3000}));
}
BENCHMARK(BM_DfsEtsiStaggered);

/* The worst call: a hundred queued 1 us pulses (the duration every short
 * filter type of the table takes) at a spacing of no radar type, all taken
 * by one detector call that the 101st pulse starts.  Each run checks that
 * one call took a hundred events, found nothing and left the rest. */
void BM_DfsHundredEventsOneCall(benchmark::State &state)
{
    hw_phy_radar::pulse_train t;
    t.count = 102;
    const std::vector<std::vector<uint8_t>> bufs = burst(t, {1100, 1250, 1400, 1550, 1700, 1850});
    for (auto _ : state) {
        state.PauseTiming();
        lay(DFS_DOMAIN_MKKN);
        (void)dfs_process_phyerr_buffer(0, bufs[0].data(), (uint32_t)bufs[0].size(), DFS_PHYERR_RING);
        phyrf_dfs_busy_set(1);
        for (size_t i = 1; i + 1 < bufs.size(); i++)
            (void)dfs_process_phyerr_buffer(0, bufs[i].data(), (uint32_t)bufs[i].size(), DFS_PHYERR_RING);
        phyrf_dfs_busy_set(0);
        state.ResumeTiming();
        (void)dfs_process_phyerr_buffer(0, bufs.back().data(), (uint32_t)bufs.back().size(), DFS_PHYERR_RING);
        if (phyrf_dfs_stats_get()->queue_len != 1 || g_reports != 0)
            state.SkipWithError("one call did not take exactly a hundred events without a radar");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 100);
}
BENCHMARK(BM_DfsHundredEventsOneCall);

void BM_DfsPlainCopy(benchmark::State &state)
{
    hw_phy_radar::pulse_train t;
    const std::vector<std::vector<uint8_t>> bufs = burst(t, {1428});
    std::vector<uint8_t> dst(kHeadBytes);
    for (auto _ : state)
        if (bench_op_dfs_copy(bufs, dst.data()) != bufs.size() * kHeadBytes)
            state.SkipWithError("the copy moved less than the buffers");
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)bufs.size());
}
BENCHMARK(BM_DfsPlainCopy);

BENCH_RATIO("BM_DfsFccType0Burst", "BM_DfsPlainCopy", "vs_plain_copy");
BENCH_RATIO("BM_DfsEtsiStaggered", "BM_DfsPlainCopy", "vs_plain_copy");
BENCH_RATIO("BM_DfsHundredEventsOneCall", "BM_DfsPlainCopy", "vs_plain_copy");

alignas(64) uint8_t g_ring_arena[96 * 1024];
cmnos_thread_blk g_rt;
phyrf_phy_ctx g_phy;

/* PCSS 0's rings over the M3 model with one buffer waiting on ring 2,
 * whose interrupt raises bit 16 of g_rt. */
bool rings_lay()
{
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_ring_arena, sizeof(g_ring_arena));
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_ring_arena, sizeof(g_ring_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    phyrf_pcss_ipc_reset();
    if (!hw_pcss_ipc::install())
        return false;
    g_phy.phy_id = 0;
    g_phy.regs = PHY0_BASE;
    g_rt.sig = &g_rt.sig_obj;
    if (phyrf_pcss_ipc_setup(&g_phy, PHY_PCSS_RINGSET_OFF, 3u) == 0)
        return false;
    phyrf_pcss_ipc_irq_cfg_set(&g_phy, 2, &g_rt, 16);
    return hw_pcss_ipc::produce(2, std::vector<uint8_t>(kHeadBytes, 0), PHYRF_PCSS_IPC_BUF_BYTES);
}

BENCH_OP uint32_t bench_op_pcss_ring_irq(phyrf_phy_ctx *phy) { return PcssIpcRingIRQHandler(phy); }

BENCH_OP uint32_t bench_op_plain_raise(kora_signal64_t *sig)
{
    cmnos_thread_signal_raise(sig, 16);
    return 1;
}

void BM_PcssRingIrqToSignal(benchmark::State &state)
{
    if (!rings_lay()) {
        state.SkipWithError("the rings were not laid");
        return;
    }
    for (auto _ : state) {
        g_rt.sig_obj.bits = 0;
        if (bench_op_pcss_ring_irq(&g_phy) != 1 || g_rt.sig_obj.bits != 1ull << 16)
            state.SkipWithError("the ring interrupt did not raise ring 2's bit");
    }
    hw_pcss_ipc::uninstall();
    phyrf_pcss_ipc_reset();
}
BENCHMARK(BM_PcssRingIrqToSignal);

void BM_PlainSignalRaise(benchmark::State &state)
{
    static cmnos_thread_blk blk;
    blk.sig = &blk.sig_obj;
    for (auto _ : state) {
        blk.sig_obj.bits = 0;
        if (bench_op_plain_raise(blk.sig) != 1 || blk.sig_obj.bits != 1ull << 16)
            state.SkipWithError("the bit was not raised");
    }
}
BENCHMARK(BM_PlainSignalRaise);

BENCH_RATIO("BM_PcssRingIrqToSignal", "BM_PlainSignalRaise", "vs_plain_raise");

}  // namespace
