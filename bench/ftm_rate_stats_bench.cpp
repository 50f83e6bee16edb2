/*
 * Cost of the per-rate transmit accounting: ftm_TxRecUpdate per completed
 * test frame, beside a plain counter update of the same record (the
 * completion count alone).  Each checks after its loop that it ran the
 * path its name says: the record counted every completion.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

alignas(64) uint8_t g_arena[1u << 16];

BENCH_OP void bench_op_ftm_tx_rec_update(uint32_t n) { ftm_TxRecUpdate(1500, n, n); }

BENCH_OP void bench_op_ftm_tx_rec_plain(uint8_t *rec)
{
    uint32_t c;
    memcpy(&c, rec + FTM_TXREC_COMPLETIONS_AT, 4);
    c++;
    memcpy(rec + FTM_TXREC_COMPLETIONS_AT, &c, 4);
}

uint32_t completions(const uint8_t *rec)
{
    uint32_t c;
    memcpy(&c, rec + FTM_TXREC_COMPLETIONS_AT, 4);
    return c;
}

uint8_t *lay_record()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ftm_testing_reset_all();
    ftm_TestRecPoolInit();
    uint8_t *r = ftm_TestRecGet();
    ftmTestStats.txSlot[5] = r;
    ftmTestStats.txCurSlot = 5;
    return r;
}

void BM_FtmTxRecUpdate(benchmark::State &state)
{
    bench::state_guard keep;
    uint8_t *r = lay_record();
    uint32_t n = 0;
    for (auto _ : state)
        bench_op_ftm_tx_rec_update(++n);
    if (r == nullptr || completions(r) != (uint32_t)state.iterations())
        state.SkipWithError("the record did not count every completion");
    ftm_testing_reset_all();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FtmTxRecUpdate)->UseRealTime();

void BM_FtmTxRecPlainCount(benchmark::State &state)
{
    bench::state_guard keep;
    uint8_t *r = lay_record();
    for (auto _ : state) {
        bench_op_ftm_tx_rec_plain(r);
        benchmark::ClobberMemory();
    }
    if (r == nullptr || completions(r) != (uint32_t)state.iterations())
        state.SkipWithError("the record did not count every completion");
    ftm_testing_reset_all();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FtmTxRecPlainCount)->UseRealTime();

}  // namespace

BENCH_RATIO("BM_FtmTxRecUpdate", "BM_FtmTxRecPlainCount", "vs_counter");
