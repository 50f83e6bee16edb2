/*
 * Channel-switch latency: the settings engine running the reset profile
 * (0) and the channel-switch profile (1) of the shipped HDT tables against
 * the hardware model, beside the same settings called in a plain loop.
 * Each reports the register writes of one run and the time of each
 * category bucket of the last run; each checks it programmed registers.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_model.h"
#include "kora/kora.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds_engine.h"
#include "platform/platform_init.h"
#include "tests/support/hds_rig.h"

namespace {

typedef uint32_t (*setting_fn)(phyrf_phy_ctx *, phyInput *);

/* The component objects and the engine laid on arenas of their own, put
 * back as they were afterwards. */
struct engine_scope {
    bench::state_guard guard;
    /* The 2.4 GHz radio's band value, whose chip layer programs the PHY. */
    uint32_t band = kora_thread_ucb()[KORA_UCB_BAND];
    uint8_t started = platformStarted;
    engine_scope()
    {
        kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
        platformStarted = 1;
        alignas(64) static uint8_t mem[2][4u << 20];
        cmnos_allocram_arena_set(0, mem[0], sizeof mem[0], 8, 0);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem[1], sizeof mem[1], 8, CMNOS_ALLOCRAM_SOC_ARENA);
        hds_rig::lay(true);
        phyDevOpsSelect(nullptr);
    }
    ~engine_scope()
    {
        kora_ucb_set(KORA_UCB_BAND, band);
        platformStarted = started;
    }
};

BENCH_OP uint32_t bench_op_hds_run(uint32_t profile) { return hds_rig::run(profile); }

/* The profile's settings in their order, each called once, without the
 * engine's context, rerun rules, timing or hooks. */
BENCH_OP uint32_t bench_op_hds_plain(uint32_t profile, phyInput *in)
{
    uint32_t ok = 0;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    for (const uint8_t *s = phyrf_hds_hdtProfiles[profile].sequence; s != nullptr && *s != 0xFF; s++) {
        const auto fn = reinterpret_cast<setting_fn>(phyrf_hds_hdtSettings[*s].handler);
        if (fn != nullptr)
            ok += fn(phy, in);
    }
    return ok;
}

void report(benchmark::State &state, uint64_t writes)
{
    state.counters["writes_per_run"] = benchmark::Counter((double)writes / (double)state.iterations());
    static const char *const k_names[HDS_CATEGORIES] = {
        "cat0_us", "misc_us", "rri_us", "af_us", "lowpwr_us", "debug_us", "cal_us", "tpc_us", "ini_us"};
    for (uint32_t c = 0; c < HDS_CATEGORIES && c < 9; c++)
        state.counters[k_names[c]] = phyrf_hds_runStats[c];
}

void BM_HdsProfile(benchmark::State &state)
{
    const uint32_t profile = (uint32_t)state.range(0);
    engine_scope scope;
    uint64_t writes = 0;
    for (auto _ : state) {
        hw_model::write_log_clear();
        benchmark::DoNotOptimize(bench_op_hds_run(profile));
        writes += hw_model::write_log().size();
    }
    if (writes == 0)
        state.SkipWithError("the profile programmed no register");
    report(state, writes);
}
BENCHMARK(BM_HdsProfile)->Arg(0)->Arg(1);

void BM_HdsProfilePlainLoop(benchmark::State &state)
{
    const uint32_t profile = (uint32_t)state.range(0);
    engine_scope scope;
    hds_rig::run(profile); /* the input record and context as a run leaves them */
    phyInput *in = phyDevGetGlobalInput();
    uint64_t writes = 0;
    for (auto _ : state) {
        hw_model::write_log_clear();
        benchmark::DoNotOptimize(bench_op_hds_plain(profile, in));
        writes += hw_model::write_log().size();
    }
    if (writes == 0)
        state.SkipWithError("the settings programmed no register");
    state.counters["writes_per_run"] = benchmark::Counter((double)writes / (double)state.iterations());
}
BENCHMARK(BM_HdsProfilePlainLoop)->Arg(0)->Arg(1);

}  // namespace
