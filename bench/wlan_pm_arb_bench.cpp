/*
 * One vote of the power-management arbiter with 20 and 50 clients on the
 * MAC's lists (half of them waking): a client moves between the lists and
 * the arbiter resolves (bitmaps, strong-wake flag, log record, power
 * level).  The arbiter has no WAL pdev here, so no power-state change is
 * asked; the log is on its default (in-memory) path.  Beside it in the
 * same run, the plain alternative: a walk of the same two lists counting
 * each module into a wake and a sleep bitmap.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "wlan/offload/wlan_pm_arbiter.h"

namespace {

wlan_pm_arbiter g_arb;

std::vector<wlan_pm_arb_client *> build(uint32_t n)
{
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
    wlan_pm_arb_init(&g_arb, 0, nullptr);
    std::vector<wlan_pm_arb_client *> c;
    for (uint32_t i = 0; i < n; i++) {
        c.push_back(wlan_pm_arb_client_create(&g_arb, (i * 7) % 120, i % 16));
        if (i % 2 == 0)
            (void)wlan_pm_arb_vote(&g_arb, c.back(), WLAN_PM_ARB_AWAKE);
    }
    return c;
}

void BM_PmArbVote(benchmark::State &state)
{
    const std::vector<wlan_pm_arb_client *> c = build((uint32_t)state.range(0));
    wlan_pm_arb_client *mover = c[1];
    uint32_t req = WLAN_PM_ARB_AWAKE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wlan_pm_arb_vote(&g_arb, mover, req));
        req ^= WLAN_PM_ARB_AWAKE;
    }
    state.SetItemsProcessed(state.iterations());
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
}
BENCHMARK(BM_PmArbVote)->Arg(20)->Arg(50)->ArgName("clients");

void BM_PmArbPlainListWalk(benchmark::State &state)
{
    const std::vector<wlan_pm_arb_client *> c = build((uint32_t)state.range(0));
    for (auto _ : state) {
        uint32_t wake[WLAN_PM_ARB_MAP_WORDS] = {}, sleep[WLAN_PM_ARB_MAP_WORDS] = {};
        for (const wlan_pm_arb_client *p = g_arb.w_list; p != nullptr; p = p->next)
            wake[p->module_id >> 5 & 3] |= 1u << (p->module_id & 31);
        for (const wlan_pm_arb_client *p = g_arb.s_list; p != nullptr; p = p->next)
            sleep[p->module_id >> 5 & 3] |= 1u << (p->module_id & 31);
        benchmark::DoNotOptimize(wake);
        benchmark::DoNotOptimize(sleep);
    }
    state.SetItemsProcessed(state.iterations());
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
}
BENCHMARK(BM_PmArbPlainListWalk)->Arg(20)->Arg(50)->ArgName("clients");

BENCH_RATIO("BM_PmArbVote/clients:20", "BM_PmArbPlainListWalk/clients:20", "vs_plain_walk");
BENCH_RATIO("BM_PmArbVote/clients:50", "BM_PmArbPlainListWalk/clients:50", "vs_plain_walk");

}  // namespace
