/*
 * Cost of reading the 19.2 MHz counter (kora_timer_get_ticks), on the
 * running clock and on the virtual clock, against reading CLOCK_MONOTONIC
 * with clock_gettime, the plain alternative (a system call here: qemu gives
 * i386 guests no vDSO).  bench/icount.py counts one read of each
 * (operations clock_read, clock_read_virtual, clock_gettime).
 */
#include <benchmark/benchmark.h>

#include <time.h>

#include "bench/bench_util.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

BENCH_OP uint64_t bench_op_clock_read() { return kora_timer_get_ticks(); }
BENCH_OP uint64_t bench_op_clock_read_virtual() { return kora_timer_get_ticks(); }
BENCH_OP uint64_t bench_op_clock_gettime()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec;
}

void BM_KoraTimerGetTicks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_clock_read());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KoraTimerGetTicks);

void BM_KoraTimerGetTicksVirtual(benchmark::State &state)
{
    const bool was = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_clock_read_virtual());
    kora_sim::set_virtual_clock(was);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KoraTimerGetTicksVirtual);

void BM_ClockGettime(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_clock_gettime());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockGettime);

BENCH_RATIO("BM_KoraTimerGetTicks", "BM_ClockGettime", "vs_gettime");
BENCH_RATIO("BM_KoraTimerGetTicksVirtual", "BM_ClockGettime", "vs_gettime");

}  // namespace
