/*
 * The per-packet transmit power: GetRateTPCPerChain for a two-chain rate
 * with the TPC logs off, the same on a 6 GHz PSD channel where the
 * regulatory step lowers the power, the same with its packet-log record
 * made and committed, and the LPI chain limit of a one-stream rate, beside
 * reading the rate's target power alone (the transceiver's answer to its
 * command, without the steps).  Each checks that it ran the path its name
 * says: the target and CTL commands sent once per call, the regulatory
 * limit lowering the power, one record per call, the LPI limit narrowing
 * the mask.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/testing/phyrf_hca_testing.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

constexpr uint32_t kRix = 40, kTwoChains = 3;

/* The component objects as the PHY/RF attach leaves them, on their own
 * soc arena, made once. */
void objects_lay()
{
    alignas(8) static uint8_t mem[16 * 1024];
    static bool laid = false;
    if (laid && hcaComponentTable[HCA_COMP_TRX] != nullptr)
        return;
    const cmnos_allocram_arena saved = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem, sizeof mem, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    phyrf_hca_reset();
    *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)) = saved;
    laid = true;
}

phyrf_phy_ctx *lay(uint16_t mhz)
{
    objects_lay();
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
        phyrf_bdf_SetTpcTarget(phy, kRix, c2, 100);
    const int16_t ctl[PHYRF_TPC_CHAINS] = {90, 95, PHYRF_TPC_NO_LIMIT, PHYRF_TPC_NO_LIMIT};
    phyrf_tpc_trx_set_ctl(0, ctl, 3);
    return phy;
}

bool sent_once_each(benchmark::State &state, uint32_t before, uint32_t cmd = PHYRF_TPC_TRX_CMD_TARGET)
{
    return phyrf_tpc_trx_sent(cmd) - before == (uint32_t)state.iterations();
}

/* The host packet log as the per-packet power sees it: always on, one
 * record's room, the records committed counted. */
struct bench_pktlog {
    uint8_t buf[PHYRF_TPC_PKTLOG_BYTES];
    uint64_t committed;
};
bench_pktlog g_pktlog;
const phyrf_tpc_pktlog_ops k_pktlog_ops = {
    [](uint32_t) { return true; },
    [](void **d, uint32_t, uint32_t len) -> uint32_t {
        *d = len <= sizeof g_pktlog.buf ? g_pktlog.buf : nullptr;
        return *d != nullptr ? 1u : 0u;
    },
    [](void **, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { g_pktlog.committed++; }};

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

void BM_RateTpcWithPacketLogRecord(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(5180);
    phyrf_tpc_pkt_state_get(phy)->cfg.maxRegAllowedPower[1] = 85;
    g_pktlog = bench_pktlog{};
    phyrf_tpc_pktlog_register(&k_pktlog_ops);
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET);
    const uint32_t before_ctl = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_CTL);
    int16_t p[2] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetRateTPCPerChain(phy, &wal_rate_table, kRix, kTwoChains, 0, p, 2, 0));
        benchmark::ClobberMemory();
    }
    phyrf_tpc_pktlog_register(nullptr);
    /* The final power of chain 0 at bytes 20-21 of the last record. */
    const int16_t fin = (int16_t)(g_pktlog.buf[20] | g_pktlog.buf[21] << 8);
    if (!sent_once_each(state, before) || !sent_once_each(state, before_ctl, PHYRF_TPC_TRX_CMD_CTL) ||
        g_pktlog.committed != (uint64_t)state.iterations() || fin != p[0])
        state.SkipWithError("not one record per packet");
}
BENCHMARK(BM_RateTpcWithPacketLogRecord);

void BM_TargetPowerAlone(benchmark::State &state)
{
    phyrf_phy_ctx *phy = lay(5180);
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_TARGET);
    int16_t p[2] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(hcaTrxCmd_11675(hcaPtrWord(phy), kRix, kTwoChains, 0, hcaPtrWord(p), 2));
        benchmark::ClobberMemory();
    }
    if (!sent_once_each(state, before) || p[0] != 100)
        state.SkipWithError("not the target read");
}
BENCHMARK(BM_TargetPowerAlone);

}  // namespace
