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
 *
 * Every rate index of the WAL's table through the transceiver's TPC
 * information command (0x11617, one command per chain entry, the path of
 * the WHAL's per-packet power) on a 5 GHz 80 MHz home channel whose CTL
 * limits were computed from a board image, and the board's per-rate
 * adjustment of each rate alone, beside a plain read of a per-rate power
 * table with the same cap: each lookup is a bench_op_ call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/wal_rate.h"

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

/* ---- every rate index through the TPC information command ---------------------------------- */

constexpr uint8_t kMode5g80 = 18;
constexpr int16_t kTarget = 60; /* half dB */

/* The board image of the lookups: one 5150-5250 MHz rule of region
 * group 0 with a total limit of 10 dB, below the targets of the 20 MHz
 * rates. */
std::vector<uint8_t> ctl_image()
{
    host::ctl_block b;
    b.rule(0, 0, 1, 0, 0, 0).power_rule(0, 0, 255, 10, 0, 0);
    return host::bdf_builder(3).ctl(b.bytes()).build();
}

/* PHY 0 on a 5 GHz 80 MHz home channel with every rate's target at
 * kTarget on both chains and the channel's CTL limits computed; the
 * image, the engine and the regulatory CTL values are put back when it
 * goes. */
struct tpc_info_rig {
    std::vector<uint8_t> img = ctl_image();
    phyrf_phy_ctx *phy = nullptr;
    wal_channel saved{};
    tpc_info_rig()
    {
        phy = lay(5180);
        wal_channel &cur = phyrf_cs_state_get()->cur_chan;
        saved = cur;
        cur.band_center_freq1 = 5210;
        cur.phy_mode = kMode5g80;
        cur.flags = 0x8;
        phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
        phyrf_ctl_forget();
        const uint8_t rec[2] = {0x10, 0x10};
        phyrf_regulatory_StoreCtlParams(1, rec, sizeof rec);
        phyrf_ctl_ComputeCtlPowerTable(&cur);
        for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++)
            for (uint32_t c = 0; c < PHYRF_BDF_TPC_CHAINS; c++)
                phyrf_tpc_SetRateTarget(rix, c, kTarget);
    }
    ~tpc_info_rig()
    {
        phyrf_bdf_view_override(nullptr, 0);
        phyrf_regulatory_ctl_reset();
        phyrf_ctl_forget();
        phyrf_tpc_trx_reset();
        phyrf_tpc_setup_forget();
        phyrf_cs_state_get()->cur_chan = saved;
    }
};

BENCH_OP int32_t bench_op_rate_tpc_info(phyrf_phy_ctx *phy, uint32_t rix, int16_t *pair)
{
    return phyrf_bdf_GetTpcInfo(phy, nullptr, rix, pair, PHYRF_BDF_TPC_CHAINS);
}

BENCH_OP int32_t bench_op_rate_tpc_hw_adjust(uint32_t rate, uint32_t rix)
{
    int32_t p = kTarget;
    phyrf_tpc_GetRateTPCWithHWAdjustment(rate, rix, &p);
    return p;
}

/* The plain alternative: the same cap over a per-rate table of both
 * chains' powers. */
BENCH_OP int32_t bench_op_rate_power_plain(const int16_t (*tab)[PHYRF_BDF_TPC_CHAINS], uint32_t rix, int16_t *pair)
{
    for (uint32_t c = 0; c < PHYRF_BDF_TPC_CHAINS; c++) {
        const int32_t p = tab[rix][c];
        pair[c] = (int16_t)(p > PHYRF_TPC_POWER_CAP ? PHYRF_TPC_POWER_CAP : p);
    }
    return 0;
}

void BM_RateTpcInfoEveryRateIndex(benchmark::State &state)
{
    tpc_info_rig r;
    const uint32_t before = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_INFO);
    uint32_t lowered = 0, above = 0;
    for (auto _ : state) {
        lowered = above = 0;
        for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
            int16_t pair[PHYRF_BDF_TPC_CHAINS] = {kTarget, kTarget};
            benchmark::DoNotOptimize(bench_op_rate_tpc_info(r.phy, rix, pair));
            for (int16_t p : pair) {
                lowered += p < kTarget ? 1u : 0u;
                above += p > kTarget ? 1u : 0u;
            }
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * RATE_TABLE_SIZE * PHYRF_BDF_TPC_CHAINS);
    const uint64_t sent = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_INFO) - before;
    if (sent != (uint64_t)state.iterations() * RATE_TABLE_SIZE * PHYRF_BDF_TPC_CHAINS || lowered == 0 || above != 0)
        state.SkipWithError("not one command per entry, or no CTL limit lowered a rate");
}
BENCHMARK(BM_RateTpcInfoEveryRateIndex)->Iterations(10);

void BM_RateTpcHwAdjustEveryRateIndex(benchmark::State &state)
{
    tpc_info_rig r;
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++)
            sum += bench_op_rate_tpc_hw_adjust(wal_rate_table.rows[rix].rate_code, rix);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * RATE_TABLE_SIZE);
    if (sum <= 0 || sum > (int64_t)RATE_TABLE_SIZE * PHYRF_TPC_POWER_CAP)
        state.SkipWithError("the adjustment left its bounds");
}
BENCHMARK(BM_RateTpcHwAdjustEveryRateIndex)->Iterations(10);

void BM_RatePowerPlainTableEveryRateIndex(benchmark::State &state)
{
    static int16_t tab[RATE_TABLE_SIZE][PHYRF_BDF_TPC_CHAINS];
    for (auto &row : tab)
        for (int16_t &p : row)
            p = kTarget;
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
            int16_t pair[PHYRF_BDF_TPC_CHAINS];
            benchmark::DoNotOptimize(bench_op_rate_power_plain(tab, rix, pair));
            sum += pair[0] + pair[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * RATE_TABLE_SIZE * PHYRF_BDF_TPC_CHAINS);
    if (sum != (int64_t)RATE_TABLE_SIZE * PHYRF_BDF_TPC_CHAINS * kTarget)
        state.SkipWithError("the reads did not see the table");
}
BENCHMARK(BM_RatePowerPlainTableEveryRateIndex)->Iterations(10);
BENCH_RATIO("BM_RateTpcInfoEveryRateIndex", "BM_RatePowerPlainTableEveryRateIndex", "vs_plain");
BENCH_RATIO("BM_RateTpcHwAdjustEveryRateIndex", "BM_RatePowerPlainTableEveryRateIndex", "vs_plain");

}  // namespace
