/*
 * The combined calibration's save into its cal DB form: one chain's RX IQ
 * (with the IQ-DPD part and the gain map), TX IQ and TX LO corrections
 * copied into their entries with I and Q interleaved, beside a plain byte
 * copy of the same arrays.  Each checks that the path its name says ran:
 * the entries unpack to the arrays, the copy equals its source.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_comb.h"

namespace {

struct entries {
    uint32_t rxiq[PHYRF_CALDB_RXIQ_WORDS];
    uint32_t txiq[PHYRF_CALDB_TXIQ_WORDS];
    uint32_t txlo[PHYRF_CALDB_TXLO_WORDS];
};

phyrf_comb_arrays make_arrays()
{
    phyrf_comb_arrays a;
    uint32_t *w = reinterpret_cast<uint32_t *>(&a);
    for (uint32_t k = 0; k < sizeof a / 4; k++)
        w[k] = k * 2654435761u;
    return a;
}

BENCH_OP void bench_op_comb_save(const phyrf_comb_arrays *a, entries *e)
{
    phyrf_comb_PackRxIq(a, e->rxiq, 1);
    phyrf_comb_PackTxIq(a, e->txiq);
    phyrf_comb_PackTxLo(a, e->txlo);
}

BENCH_OP void bench_op_comb_plain_copy(const phyrf_comb_arrays *a, phyrf_comb_arrays *out)
{
    memcpy(out, a, sizeof *out);
}

void BM_CombSaveChain(benchmark::State &state)
{
    const phyrf_comb_arrays in = make_arrays();
    entries e{};
    for (auto _ : state) {
        bench_op_comb_save(&in, &e);
        benchmark::DoNotOptimize(e);
    }
    phyrf_comb_arrays back{};
    phyrf_comb_UnpackRxIq(e.rxiq, &back, 1);
    phyrf_comb_UnpackTxIq(e.txiq, &back);
    phyrf_comb_UnpackTxLo(e.txlo, &back);
    if (memcmp(&in, &back, sizeof in) != 0)
        state.SkipWithError("the entries do not give the arrays back");
}
BENCHMARK(BM_CombSaveChain);

void BM_CombPlainCopyChain(benchmark::State &state)
{
    const phyrf_comb_arrays in = make_arrays();
    phyrf_comb_arrays out{};
    for (auto _ : state) {
        bench_op_comb_plain_copy(&in, &out);
        benchmark::DoNotOptimize(out);
    }
    if (memcmp(&in, &out, sizeof in) != 0)
        state.SkipWithError("the copy is not its source");
}
BENCHMARK(BM_CombPlainCopyChain);

BENCH_RATIO("BM_CombSaveChain", "BM_CombPlainCopyChain", "vs_plain_copy");

}  // namespace
