/*
 * The radar intake and detector per pulse: an FCC type 0 burst and an
 * ETSI staggered train through the intake, the filters and (for the
 * burst) the confirmation and report, beside a plain copy of the same
 * PHY-error buffers.  Each run checks that the path its name says ran: the
 * burst is reported as a radar, the staggered train too, and the copy
 * moved every byte.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "hw/hw_phy_radar.h"
#include "phy/dfs/phyrf_dfs_radar.h"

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

}  // namespace
