/*
 * Cost of the factory test's transmit engine: the completion accounting
 * of a counted run (tcmd_tx_complete_handler per completion), beside a
 * plain counter increment, and the PN15 payload of a 4096-byte buffer
 * (ftm_pnSeqGen), beside a plain 15-bit LFSR loop over the same bits.
 * Each checks after its loop that it ran the path its name says: every
 * completion counted, the payload bytes equal to the plain loop's.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];

BENCH_OP int32_t bench_op_ftm_tx_complete(ftm_phy_rec *phy) { return tcmd_tx_complete_handler(phy); }

BENCH_OP void bench_op_ftm_tx_plain_count(uint32_t *n) { ++*n; }

void BM_FtmTxComplete(benchmark::State &state)
{
    bench::state_guard keep;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ftm_testing_reset_all();
    tcmdInit();
    ftm_phy_rec *phy = &tcmdCtx.phys[0];
    tcmd_state[0].tcmdTxGo = 3;
    tcmd_state[0].numTxPkts = 0xFFFFFFFFu;
    int32_t last = 0;
    for (auto _ : state)
        last = bench_op_ftm_tx_complete(phy);
    if (last != 1 || tcmdTxStat[0].totalPkt != (uint32_t)state.iterations())
        state.SkipWithError("the completions were not counted");
    ftm_testing_reset_all();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FtmTxComplete)->UseRealTime();

void BM_FtmTxPlainCount(benchmark::State &state)
{
    bench::state_guard keep;
    uint32_t n = 0;
    for (auto _ : state) {
        bench_op_ftm_tx_plain_count(&n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FtmTxPlainCount)->UseRealTime();

constexpr uint32_t k_bytes = 4096;

BENCH_OP void bench_op_ftm_pn15(uint8_t *buf) { ftm_pnSeqGen(0x7FFF, 15, buf, k_bytes * 8); }

/* The same sequence as a shift register: bit i = bit(i - 15) XOR bit(i - 1). */
BENCH_OP void bench_op_ftm_pn15_plain(uint8_t *buf)
{
    uint32_t state = 0x7FFF; /* bits i-15 .. i-1, bit 14 the newest */
    memset(buf, 0, k_bytes);
    buf[0] = 0xFF;
    buf[1] = 0x7F;
    for (uint32_t i = 15; i < k_bytes * 8; i++) {
        const uint32_t b = (state & 1u) ^ (state >> 14 & 1u);
        state = state >> 1 | b << 14;
        buf[i / 8] = (uint8_t)(buf[i / 8] | b << (i % 8));
    }
}

void BM_FtmPn15(benchmark::State &state)
{
    bench::state_guard keep;
    std::vector<uint8_t> buf(k_bytes, 0), plain(k_bytes, 0);
    for (auto _ : state) {
        bench_op_ftm_pn15(buf.data());
        benchmark::ClobberMemory();
    }
    bench_op_ftm_pn15_plain(plain.data());
    if (buf != plain)
        state.SkipWithError("the payload is not the PN15 sequence");
    state.SetBytesProcessed((int64_t)(k_bytes * state.iterations()));
}
BENCHMARK(BM_FtmPn15)->UseRealTime();

void BM_FtmPn15Plain(benchmark::State &state)
{
    bench::state_guard keep;
    std::vector<uint8_t> buf(k_bytes, 0);
    for (auto _ : state) {
        bench_op_ftm_pn15_plain(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(k_bytes * state.iterations()));
}
BENCHMARK(BM_FtmPn15Plain)->UseRealTime();

}  // namespace

BENCH_RATIO("BM_FtmTxComplete", "BM_FtmTxPlainCount", "vs_counter");
BENCH_RATIO("BM_FtmPn15", "BM_FtmPn15Plain", "vs_lfsr");
