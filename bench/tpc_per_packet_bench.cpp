/*
 * The per-packet transmit power: GetRateTPCPerChain for a two-chain rate
 * with the TPC logs off, the same on a 6 GHz PSD channel where the
 * regulatory step lowers the power, and the LPI chain limit of a
 * one-stream rate, beside reading the rate's target power alone (the
 * transceiver's answer without the steps).  Each checks that it ran the
 * path its name says: the target command sent once per call, the
 * regulatory limit lowering the power, the LPI limit narrowing the mask.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "phy/tpc/phyrf_tpc_pkt.h"

namespace {

constexpr uint32_t kRix = 40, kTwoChains = 3;

phyrf_phy_ctx *lay(uint16_t mhz)
{
    phyrf_reset_Init();
    phyrf_bdf_reset();
    phyrf_tpc_pkt_reset();
    phyrf_tpc_trx_reset();
    phyrf_lpi_reset();
    g_phyrf_power_type6G = 0;
    wal_channel c{};
    c.mhz = c.band_center_freq1 = mhz;
    phyrf_cs_state_get()->cur_chan = c;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    phyrf_reset_SetCurChanMasks(phy, kTwoChains, kTwoChains);
    for (uint32_t c2 = 0; c2 < 2; c2++)
        phyrf_tpc_trx_set_target(0, kRix, c2, 100);
    const int16_t ctl[PHYRF_TPC_CHAINS] = {90, 95, PHYRF_TPC_NO_LIMIT, PHYRF_TPC_NO_LIMIT};
    phyrf_tpc_trx_set_ctl(0, ctl, 3);
    return phy;
}

bool sent_once_each(benchmark::State &state, uint32_t before)
{
    return phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET) - before == (uint32_t)state.iterations();
}

void BM_RateTpcLogsOff(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(5180);
    phyrf_tpc_pkt_state_get(phy)->cfg.maxRegAllowedPower[1] = 85;
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET);
    int16_t p[2] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetRateTPCPerChain(phy, &wal_rate_table, kRix, kTwoChains, 0, p, 2, 0));
        benchmark::ClobberMemory();
    }
    if (!sent_once_each(state, before) || p[0] != 85)
        state.SkipWithError("not the per-packet path");
}
BENCHMARK(BM_RateTpcLogsOff);

void BM_RateTpcSixGhzRegulatory(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(6105);
    phyrf_tpc_pkt_state *s = phyrf_tpc_pkt_state_get(phy);
    s->cfg.minPSD[1] = 2;
    s->reg = {40, 0, 0, 1, 1, 0xFFFF};
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET);
    int16_t p[2] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetRateTPCPerChain(phy, &wal_rate_table, kRix, kTwoChains, 0, p, 2, 0));
        benchmark::ClobberMemory();
    }
    if (!sent_once_each(state, before) || s->step[2][0] >= s->step[1][0])
        state.SkipWithError("the regulatory step did not lower the power");
}
BENCHMARK(BM_RateTpcSixGhzRegulatory);

void BM_LpiChainLimitOpt(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(6105);
    const uint16_t one_stream = wal_rc_make(4, 0, 7);
    uint32_t m = 0;
    for (auto _ : state) {
        m = phyrf_bdf_LpiChainLimitOpt(1, phy, one_stream, 7);
        benchmark::DoNotOptimize(m);
    }
    if (m != 1)
        state.SkipWithError("the LPI limit did not narrow the mask");
}
BENCHMARK(BM_LpiChainLimitOpt);

void BM_TargetPowerAlone(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(5180);
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET);
    int16_t p[2] = {};
    for (auto _ : state) {
        phyrf_tpc_trx_target(phy, kRix, kTwoChains, 0, p, 2);
        benchmark::ClobberMemory();
    }
    if (!sent_once_each(state, before) || p[0] != 100)
        state.SkipWithError("not the target read");
}
BENCHMARK(BM_TargetPowerAlone);

}  // namespace
