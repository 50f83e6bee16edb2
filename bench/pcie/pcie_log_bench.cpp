/*
 * The PCIe-radio image's log call with two arguments into its in-memory
 * log, in one process:
 *
 *  - pcie_log_no_levels: before the WLAN layer's log init, the threshold
 *    alone decides;
 *  - pcie_log_levels_pass: with the module levels laid, a record its
 *    module's level lets through;
 *  - pcie_log_levels_held: a record below its module's level, held back.
 * Each benchmark checks that the records it wrote (or held back) are the
 * ones its name says and fails otherwise.  bench/icount.py counts the
 * bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"

namespace {

uint32_t g_active[WLAN_LOG_LEVEL_WORDS], g_saved[WLAN_LOG_LEVEL_WORDS];
wlan_log_level_tbl g_levels;

BENCH_OP void bench_op_pcie_log_no_levels(uint32_t a) { PCIE_LOG(3, 3, "bench: no levels %d %d", a, a + 1); }
BENCH_OP void bench_op_pcie_log_levels_pass(uint32_t a) { PCIE_LOG(3, 3, "bench: levels, passes %d %d", a, a + 1); }
BENCH_OP void bench_op_pcie_log_levels_held(uint32_t a) { PCIE_LOG(3, 3, "bench: levels, held %d %d", a, a + 1); }

void log_bench(benchmark::State &st, void (*op)(uint32_t), uint32_t module_level, bool laid, bool written)
{
    const wlan_log_level_tbl *before = cmnos_log_levels;
    wlan_log_levels_lay(&g_levels, g_active, g_saved);
    wlan_log_level_put(g_active, 3, module_level);
    cmnos_log_levels = laid ? &g_levels : nullptr;
    const uint32_t from = cmnos_log_written();
    uint32_t a = 0;
    for (auto _ : st)
        op(a++);
    const uint32_t n = cmnos_log_written() - from;
    cmnos_log_levels = before;
    if (n != (written ? (uint32_t)st.iterations() : 0u))
        st.SkipWithError("the records written are not the ones the benchmark names");
    st.SetItemsProcessed(st.iterations());
}

void BM_PcieLogNoLevels(benchmark::State &st) { log_bench(st, bench_op_pcie_log_no_levels, 1, false, true); }
BENCHMARK(BM_PcieLogNoLevels);

void BM_PcieLogLevelsPass(benchmark::State &st) { log_bench(st, bench_op_pcie_log_levels_pass, 1, true, true); }
BENCHMARK(BM_PcieLogLevelsPass);

void BM_PcieLogLevelsHeld(benchmark::State &st) { log_bench(st, bench_op_pcie_log_levels_held, 4, true, false); }
BENCHMARK(BM_PcieLogLevelsHeld);

}  // namespace

BENCH_RATIO("BM_PcieLogLevelsPass", "BM_PcieLogNoLevels", "log call with module levels vs without");
