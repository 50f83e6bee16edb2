/*
 * Cost of the log call: WLAN_LOG with 0 and 9 word arguments (descriptor by
 * index, binary record, no formatting) against formatting the same message
 * with snprintf, which a text log would pay on every call.  One run holds
 * both; the "vs_snprintf" counter of the log rows is the ratio of
 * snprintf's time to the log call's (above 1: the log call is cheaper).
 * The log is initialised with nobody to upload to, so buffers fill, switch
 * and wrap as in an image whose host is slow.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"

namespace {

template <typename F>
double ns_per_call(F f, int n = 20000)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        f(i);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

char g_text[256];

/* Through a volatile pointer: a literal format without conversions would let
 * the compiler turn the call into a plain copy, which no text log gets. */
const char *volatile g_fmt0 = "scan done";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void snprintf0(int) { benchmark::DoNotOptimize(snprintf(g_text, sizeof(g_text), g_fmt0)); }
#pragma GCC diagnostic pop
void snprintf9(int i)
{
    benchmark::DoNotOptimize(snprintf(g_text, sizeof(g_text), "vdev %d peer 0x%x tid %d ac %d len %u seq %u rate %u rssi %d flags 0x%x",
                                      i, 0xABCD0000u + i, i & 15, i & 3, 1500u, (unsigned)i, 866u, -40, 0x11u));
}
void log0(int) { WLAN_LOG(3, 6, "scan done"); }
void log9(int i)
{
    WLAN_LOG(3, 6, "vdev %d peer 0x%x tid %d ac %d len %u seq %u rate %u rssi %d flags 0x%x", i,
             0xABCD0000u + i, i & 15, i & 3, 1500u, (unsigned)i, 866u, -40, 0x11u);
}

template <void (*LOG)(int), void (*TEXT)(int)>
void BM_WlanLog(benchmark::State &state)
{
    wlan_log_init();
    int i = 0;
    for (auto _ : state)
        LOG(i++);
    state.SetItemsProcessed(state.iterations());
    state.counters["vs_snprintf"] = ns_per_call(TEXT) / ns_per_call(LOG);
}
BENCHMARK_TEMPLATE(BM_WlanLog, log0, snprintf0)->Name("BM_WlanLog0Args");
BENCHMARK_TEMPLATE(BM_WlanLog, log9, snprintf9)->Name("BM_WlanLog9Args");

template <void (*TEXT)(int)>
void BM_Snprintf(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        TEXT(i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_Snprintf, snprintf0)->Name("BM_Snprintf0Args");
BENCHMARK_TEMPLATE(BM_Snprintf, snprintf9)->Name("BM_Snprintf9Args");

}  // namespace
