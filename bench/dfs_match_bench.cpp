/*
 * The detection loop's pulse matching per pulse: the bin check and the PRI
 * variance of every filter of the FCC and ETSI tables over full delay
 * lines (32 pulses), typical (each line a clean train on its row's PRI)
 * and worst case (no gap on a multiple of the reference, so every pulse
 * runs the longest multiple searches), beside a plain loop over the same
 * delay lines that only forms the PRI differences.  Each run checks the
 * path its name says ran: every typical line but the staggered ones
 * matches all its pulses, no
 * worst-case line matches more than its first, and the plain loop saw
 * every pulse.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_util.h"
#include "phy/dfs/phyrf_dfs_config.h"

namespace {

struct filter_line {
    dfs_match_filter f;
    dfs_delayline dl;
    uint32_t ref_pri, ref_dur;
};

/* One full line per row of the domain's table. */
std::vector<filter_line> lines(uint32_t domain, bool worst)
{
    uint32_t n = 0;
    const dfs_radar_row *t = phyrf_dfs_radar_table(domain, &n);
    std::vector<filter_line> out;
    for (uint32_t i = 0; i < n; i++) {
        filter_line l{};
        l.f = dfs_MatchFilterOf(&t[i]);
        l.ref_pri = (l.f.minpri + l.f.maxpri) / 2u;
        l.ref_dur = t[i].mindur > 0 ? (uint32_t)t[i].mindur : 1u;
        dfs_DelayLineReset(&l.dl);
        for (uint32_t k = 0; k < DFS_DL_SLOTS; k++) {
            /* Worst: just outside twice the margin of the reference, so
             * every gap misses every multiple the searches try. */
            const uint32_t pri = worst ? l.ref_pri + 2u * dfs_PriMargin(l.f.pattern) + 1u : l.ref_pri;
            const dfs_dl_elem e{pri, l.ref_dur, 0, 20, 0, k * l.ref_pri};
            dfs_DelayLineAdd(&l.dl, &e);
        }
        out.push_back(l);
    }
    return out;
}

BENCH_OP uint32_t bench_op_dfs_match(std::vector<filter_line> &ls, uint32_t *most, uint32_t *least)
{
    uint32_t pulses = 0;
    *most = 0;
    *least = UINT32_MAX;
    for (filter_line &l : ls) {
        const uint32_t c = dfs_BinCheckWrapper(&l.f, &l.dl, l.ref_pri, l.ref_dur);
        benchmark::DoNotOptimize(IsVarianceCheckPassed(&l.dl, l.f.variance, l.ref_pri));
        *most = c > *most ? c : *most;
        /* A staggered train has no single PRI: its clean line is none. */
        if (l.f.pattern != DFS_PATTERN_STAGGERED)
            *least = c < *least ? c : *least;
        pulses += l.dl.count;
    }
    return pulses;
}

BENCH_OP uint32_t bench_op_dfs_pri_diffs(const std::vector<filter_line> &ls, uint64_t *sum)
{
    uint32_t pulses = 0;
    for (const filter_line &l : ls)
        for (uint32_t i = 0; i < l.dl.count; i++) {
            const uint32_t p = l.dl.e[(l.dl.first + i) % DFS_DL_SLOTS].pri;
            *sum += p > l.ref_pri ? p - l.ref_pri : l.ref_pri - p;
            pulses++;
        }
    benchmark::DoNotOptimize(*sum);
    return pulses;
}

void run_match(benchmark::State &state, uint32_t domain, bool worst)
{
    phyrf_dfs_load_flags_set(0);
    std::vector<filter_line> ls = lines(domain, worst);
    uint32_t pulses = 0;
    for (auto _ : state) {
        uint32_t most = 0, least = 0;
        pulses = bench_op_dfs_match(ls, &most, &least);
        if (worst ? most > 2u : least != DFS_DL_SLOTS + 1u)
            state.SkipWithError(worst ? "a worst-case line matched" : "a clean train did not match fully");
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)pulses);
}

void BM_DfsMatchFccTypical(benchmark::State &state) { run_match(state, DFS_DOMAIN_FCC, false); }
BENCHMARK(BM_DfsMatchFccTypical);
void BM_DfsMatchFccWorst(benchmark::State &state) { run_match(state, DFS_DOMAIN_FCC, true); }
BENCHMARK(BM_DfsMatchFccWorst);
void BM_DfsMatchEtsiTypical(benchmark::State &state) { run_match(state, DFS_DOMAIN_ETSI, false); }
BENCHMARK(BM_DfsMatchEtsiTypical);
void BM_DfsMatchEtsiWorst(benchmark::State &state) { run_match(state, DFS_DOMAIN_ETSI, true); }
BENCHMARK(BM_DfsMatchEtsiWorst);

void BM_DfsPlainPriDiffs(benchmark::State &state)
{
    const std::vector<filter_line> ls = lines(DFS_DOMAIN_FCC, true);
    uint32_t expect = 0;
    for (const filter_line &l : ls)
        expect += l.dl.count;
    uint64_t sum = 0;
    for (auto _ : state)
        if (bench_op_dfs_pri_diffs(ls, &sum) != expect)
            state.SkipWithError("the plain loop missed pulses");
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)expect);
}
BENCHMARK(BM_DfsPlainPriDiffs);

BENCH_RATIO("BM_DfsMatchFccTypical", "BM_DfsPlainPriDiffs", "vs_plain_diffs");
BENCH_RATIO("BM_DfsMatchFccWorst", "BM_DfsPlainPriDiffs", "vs_plain_diffs");
BENCH_RATIO("BM_DfsMatchEtsiTypical", "BM_DfsPlainPriDiffs", "vs_plain_diffs");
BENCH_RATIO("BM_DfsMatchEtsiWorst", "BM_DfsPlainPriDiffs", "vs_plain_diffs");

}  // namespace
