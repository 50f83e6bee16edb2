/*
 * The CTL engine's share of a packet and of a channel set-up: the
 * per-packet CTL power of every rate index at one, two and eight chains
 * beside a plain read of the same cells of the limit table, and the limit
 * computation of a home 5 GHz 80 MHz channel (every OCB id, a 200-rule
 * scan whose matching rule is the last, exception entries) and of a
 * non-home 2.4 GHz channel.  Each checks that it ran the path its name
 * says.  Each lookup and each computation is a bench_op_ call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "types/wal_channel.h"

namespace {

constexpr uint32_t k_rates = 481;
constexpr uint32_t k_chain_flags[] = {0x1, 0x3, 0xFF};
constexpr uint8_t k_mode_5g80 = 18, k_mode_2g20 = 21;

/* A block of 199 rules of another region group, then the rules of region
 * group 0 for the 5 GHz and 2.4 GHz ranges, and exception entries for
 * 5180-5240 MHz in the 5 GHz index. */
std::vector<uint8_t> busy_image()
{
    host::ctl_block b;
    for (size_t i = 0; i < 198; i++)
        b.rule(i, (uint8_t)(i % 11), 1, 5, 1, 0);
    b.rule(198, 10, 1, 0, 0, 0).rule(199, 0, 1, 0, 0, 0).power_rule(0, 0, 255, 20, 0, 0);
    b.power_rule(1, 0, 255, 10, 0, 0);
    for (uint16_t i = 0; i < 8; i++)
        b.exception(i, 0, 0, (uint16_t)(5180 + 20 * (i % 4)), 2);
    b.exception_index(host::bdf_band::b5g, 0, 0, 0, 7);
    return host::bdf_builder(3).ctl(b.bytes()).build();
}

struct rig {
    std::vector<uint8_t> img = busy_image();
    rig()
    {
        phyrf_ctl_forget();
        phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
        const uint8_t rec[2] = {0x10, 0x10};
        phyrf_regulatory_StoreCtlParams(1, rec, sizeof rec);
    }
    ~rig()
    {
        phyrf_bdf_view_override(nullptr, 0);
        phyrf_regulatory_ctl_reset();
        phyrf_ctl_forget();
    }
};

BENCH_OP int32_t bench_op_ctl_pwr_per_chain(uint32_t ri, uint32_t flags, int16_t *t)
{
    return phyrf_ctl_GetCtlPwrPerChain(0x20, ri, flags, t, 1, 0);
}

BENCH_OP int32_t bench_op_ctl_plain_cell(const phyrf_ctl_engine *e, uint32_t f, uint32_t ri)
{
    return e->table[1][0][f == 0 ? 0 : 1][0][ri % PHYRF_CTL_OCB_IDS][1];
}

/* The same channel computes again once the cached region is forgotten. */
BENCH_OP void bench_op_ctl_compute_home(const wal_channel *c)
{
    phyrf_ctl_engine_get()->cached_region = 0;
    phyrf_ctl_ComputeCtlPowerTable(c);
}

BENCH_OP void bench_op_ctl_compute_non_home(const wal_channel *c)
{
    phyrf_ctl_engine_get()->cached_region = 0;
    phyrf_ctl_ComputeCtlPowerTable(c);
}

wal_channel home_5g80()
{
    wal_channel c{};
    c.mhz = 5180;
    c.band_center_freq1 = 5210;
    c.phy_mode = k_mode_5g80;
    c.flags = 0x8;
    return c;
}

void BM_CtlPwrPerChainEveryRateAndChainCount(benchmark::State &state)
{
    rig r;
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = cur;
    cur = home_5g80();
    phyrf_ctl_ComputeCtlPowerTable(&cur);
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (uint32_t f : k_chain_flags)
            for (uint32_t ri = 0; ri < k_rates; ri++) {
                int16_t t = 200;
                sum += bench_op_ctl_pwr_per_chain(ri, f, &t);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * k_rates * 3);
    cur = saved;
    if (sum <= 0 || phyrf_ctl_Cell(1, 0, 1, 0, 1, 1) != 80)
        state.SkipWithError("the lookups did not read the computed limits");
}
BENCHMARK(BM_CtlPwrPerChainEveryRateAndChainCount)->Iterations(20);

void BM_CtlPlainCellReadEveryRateAndChainCount(benchmark::State &state)
{
    rig r;
    const wal_channel c = home_5g80();
    phyrf_ctl_ComputeCtlPowerTable(&c);
    const phyrf_ctl_engine *e = phyrf_ctl_engine_get();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (uint32_t f = 0; f < 3; f++)
            for (uint32_t ri = 0; ri < k_rates; ri++)
                sum += bench_op_ctl_plain_cell(e, f, ri);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * k_rates * 3);
    if (sum <= 0)
        state.SkipWithError("the reads did not see the computed limits");
}
BENCHMARK(BM_CtlPlainCellReadEveryRateAndChainCount)->Iterations(20);
BENCH_RATIO("BM_CtlPwrPerChainEveryRateAndChainCount", "BM_CtlPlainCellReadEveryRateAndChainCount", "vs_plain");

void BM_CtlComputeHome5G80AllOcbIds(benchmark::State &state)
{
    rig r;
    const wal_channel c = home_5g80();
    const uint32_t before = phyrf_ctl_engine_get()->computations;
    for (auto _ : state)
        bench_op_ctl_compute_home(&c);
    if (phyrf_ctl_engine_get()->computations - before != state.iterations() || phyrf_ctl_Cell(1, 0, 1, 0, 5, 1) != 80)
        state.SkipWithError("not every iteration computed the home channel's limits");
}
BENCHMARK(BM_CtlComputeHome5G80AllOcbIds)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_CtlComputeNonHome2G(benchmark::State &state)
{
    rig r;
    wal_channel c{};
    c.mhz = c.band_center_freq1 = 2412;
    c.phy_mode = k_mode_2g20;
    const uint32_t before = phyrf_ctl_engine_get()->computations;
    for (auto _ : state)
        bench_op_ctl_compute_non_home(&c);
    if (phyrf_ctl_engine_get()->computations - before != state.iterations() ||
        phyrf_ctl_Cell(0, 0, 1, 0, 10, 1) != 80 || phyrf_ctl_Cell(0, 0, 1, 0, 13, 1) != PHYRF_CTL_NO_LIMIT)
        state.SkipWithError("not every iteration computed ids 10-12 only");
}
BENCHMARK(BM_CtlComputeNonHome2G)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
