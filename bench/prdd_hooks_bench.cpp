/*
 * The PRDD report's hot-path hooks: the transmit-power and ANI-level
 * updates that the per-packet TPC log and the ANI processing call, with
 * the report off and on, beside an empty call of the same signature in the
 * same run.  Each checks that it ran the path its name says: off leaves
 * the slot untouched, on moves its range to the values given.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_util.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"

namespace {

BENCH_OP void bench_op_prdd_tx_power(phyrf_phy_ctx *phy, int32_t p) { phyrf_debug_PrddTxPower(phy, p); }
BENCH_OP void bench_op_prdd_ani_level(phyrf_phy_ctx *phy, uint32_t l) { phyrf_debug_PrddAniLevel(phy, l); }
BENCH_OP void bench_op_prdd_empty(phyrf_phy_ctx *phy, uint32_t v) { benchmark::DoNotOptimize(phy), (void)v; }

/* The report enabled (on) with one home channel's full update, or off. */
struct rig {
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    wal_channel saved = phyrf_cs_state_get()->cur_chan;
    uint32_t saved_level = phyrf_ani_GetOfdmLevel(phy);
    explicit rig(bool on)
    {
        phyrf_debug_PrddInit(1);
        phyrf_ani_SetOfdmLevel(phy, 0);
        if (!on)
            return;
        const uint32_t en[] = {24, 0};
        phyrf_debug_PrddCmd(2, en);
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c.mhz = c.band_center_freq1 = 5180;
        c.flags = 0x8;
        uint32_t slot;
        (void)phyrf_debug_PrddUpdateBasicInfo(phy, 0, 1, &slot);
    }
    ~rig()
    {
        phyrf_debug_PrddInit(1);
        phyrf_ani_SetOfdmLevel(phy, saved_level);
        phyrf_cs_state_get()->cur_chan = saved;
    }
    static const phyrf_prdd_sub &home() { return phyrf_prdd_state_get()->slot[0].home; }
};

void tx_power(benchmark::State &state, bool on)
{
    rig r(on);
    int32_t p = 0;
    for (auto _ : state)
        bench_op_prdd_tx_power(r.phy, p++ & 63);
    const int32_t top = state.iterations() > 63 ? 63 : (int32_t)state.iterations() - 1;
    const bool moved = rig::home().pwr_min == 0 && rig::home().pwr_max == top;
    const bool untouched = rig::home().seq == 0 && rig::home().pwr_min == 0 && rig::home().pwr_max == 0;
    if (on ? !moved : !untouched)
        state.SkipWithError(on ? "the range did not follow the powers" : "the hook wrote while the report was off");
    state.SetItemsProcessed(state.iterations());
}

void ani_level(benchmark::State &state, bool on)
{
    rig r(on);
    uint32_t l = 0;
    for (auto _ : state)
        bench_op_prdd_ani_level(r.phy, l++ & 7);
    const uint32_t top = state.iterations() > 7 ? 7u : (uint32_t)state.iterations() - 1;
    const bool moved = rig::home().ani_max == top && rig::home().ani_min == 0;
    const bool untouched = rig::home().seq == 0 && rig::home().ani_max == 0;
    if (on ? !moved : !untouched)
        state.SkipWithError(on ? "the range did not follow the levels" : "the hook wrote while the report was off");
    state.SetItemsProcessed(state.iterations());
}

void BM_PrddTxPowerOff(benchmark::State &state) { tx_power(state, false); }
void BM_PrddTxPowerOn(benchmark::State &state) { tx_power(state, true); }
void BM_PrddAniLevelOff(benchmark::State &state) { ani_level(state, false); }
void BM_PrddAniLevelOn(benchmark::State &state) { ani_level(state, true); }
void BM_PrddEmptyCall(benchmark::State &state)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    uint32_t v = 0;
    for (auto _ : state)
        bench_op_prdd_empty(phy, v++);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PrddTxPowerOff);
BENCHMARK(BM_PrddTxPowerOn);
BENCHMARK(BM_PrddAniLevelOff);
BENCHMARK(BM_PrddAniLevelOn);
BENCHMARK(BM_PrddEmptyCall);
BENCH_RATIO("BM_PrddTxPowerOff", "BM_PrddEmptyCall", "vs_empty");
BENCH_RATIO("BM_PrddTxPowerOn", "BM_PrddEmptyCall", "vs_empty");
BENCH_RATIO("BM_PrddAniLevelOff", "BM_PrddEmptyCall", "vs_empty");
BENCH_RATIO("BM_PrddAniLevelOn", "BM_PrddEmptyCall", "vs_empty");

}  // namespace
