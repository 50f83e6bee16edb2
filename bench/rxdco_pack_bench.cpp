/*
 * The RX DC offset table's cal DB form: packing and unpacking one chain's
 * 256 entries beside a plain byte copy of the same table (the I, Q and
 * flag arrays).  Each checks that the path its name says ran: the packed
 * round trip gives the table back, the copy equals its source.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "phy/phyrf_calsm_rxdco.h"

namespace {

struct chain_table {
    uint16_t i[PHYRF_RXDCO_ENTRIES];
    uint16_t q[PHYRF_RXDCO_ENTRIES];
    uint8_t flags[PHYRF_RXDCO_ENTRIES];
};

chain_table make_table()
{
    chain_table t;
    for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
        t.i[e] = (uint16_t)((e * 37 + 5) & 0x1FF);
        t.q[e] = (uint16_t)((511 - e * 3) & 0x1FF);
        t.flags[e] = (uint8_t)(e % 4);
    }
    return t;
}

BENCH_OP void bench_op_rxdco_pack_unpack(const chain_table *in, uint16_t *words, chain_table *out)
{
    phyrf_rxdco_PackLut(in->i, in->q, in->flags, words);
    phyrf_rxdco_UnpackLut(words, out->i, out->q, out->flags);
}

BENCH_OP void bench_op_rxdco_plain_copy(const chain_table *in, chain_table *out) { memcpy(out, in, sizeof *out); }

void BM_RxdcoPackUnpackChain(benchmark::State &state)
{
    const chain_table in = make_table();
    uint16_t words[PHYRF_RXDCO_CALDB_WORDS];
    chain_table out{};
    for (auto _ : state) {
        bench_op_rxdco_pack_unpack(&in, words, &out);
        benchmark::DoNotOptimize(out);
    }
    if (memcmp(&in, &out, sizeof in) != 0)
        state.SkipWithError("the round trip did not give the table back");
}
BENCHMARK(BM_RxdcoPackUnpackChain);

void BM_RxdcoPlainCopyChain(benchmark::State &state)
{
    const chain_table in = make_table();
    chain_table out{};
    for (auto _ : state) {
        bench_op_rxdco_plain_copy(&in, &out);
        benchmark::DoNotOptimize(out);
    }
    if (memcmp(&in, &out, sizeof in) != 0)
        state.SkipWithError("the copy is not its source");
}
BENCHMARK(BM_RxdcoPlainCopyChain);

BENCH_RATIO("BM_RxdcoPackUnpackChain", "BM_RxdcoPlainCopyChain", "vs_plain_copy");

}  // namespace
