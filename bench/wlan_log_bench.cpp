/*
 * Cost of the log call: WLAN_LOG with three word arguments (descriptor by
 * index, no formatting) against formatting the same message into a buffer
 * with snprintf, which is what a text log would pay on every call.  The log
 * call stands on thousands of paths, hot ones among them.
 */
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/wlan_log.h"

namespace {

void BM_WlanLog3Args(benchmark::State &state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        WLAN_LOG(3, 4, "vdev %d peer 0x%x tid %d", i, 0xABCD0000u + i, i & 15);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WlanLog3Args);

void BM_Snprintf3Args(benchmark::State &state)
{
    char buf[128];
    uint32_t i = 0;
    for (auto _ : state) {
        int n = snprintf(buf, sizeof(buf), "vdev %u peer 0x%x tid %u", i, 0xABCD0000u + i, i & 15);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf3Args);

}  // namespace
