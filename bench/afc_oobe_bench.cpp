/*
 * The out-of-band emission limits a SET_TPC command of a 6 GHz home
 * channel computes from the AFC response: one computation per channel
 * width (20, 40, 80, 160 and 320 MHz), each over every bandwidth of the
 * channel down to 20 MHz, the wider channels with punctured sub-channels,
 * over a frequency database of 5925-7125 MHz in 30 MHz entries.  Each
 * computation is a bench_op_ call; each benchmark checks that every
 * bandwidth of its channel got a limit.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_util.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "types/wal_channel.h"

namespace {

/* A home channel of the width's phy mode, its primary 20 MHz the lowest,
 * and the punctured sub-channels of the SET_TPC command (bit n: 20 MHz
 * sub-channel n). */
struct oobe_case {
    uint16_t primary, centre;
    uint8_t mode;
    uint16_t punctured;
    uint32_t classes; /* bandwidths examined: 20 MHz up to the channel's */
};
constexpr oobe_case k_cases[] = {
    {5955, 5955, 16, 0x0000, 1},
    {5955, 5965, 17, 0x0000, 2},
    {5955, 5985, 18, 0x0004, 3},
    {5955, 6025, 20, 0x0030, 4},
    {5955, 6105, 29, 0x0F00, 5},
};

/* The AFC state of the computations: the frequency database filled and
 * made the valid payload; every AFC and CTL engine limit put back when it
 * goes. */
struct oobe_rig {
    phyrf_ctl_engine::afc_limits saved[2];
    oobe_rig()
    {
        saved[0] = phyrf_ctl_engine_get()->afc[0];
        saved[1] = phyrf_ctl_engine_get()->afc[1];
        phyrf_afc_reset_state();
        phyrf_afc_database *db = phyrf_afc_Db();
        *db = phyrf_afc_database{};
        uint32_t n = 0;
        for (int32_t f = 5925; f < 7125 && n < PHYRF_AFC_FREQ_MAX; f += 30, n++)
            db->freq[n] = afc_freq_info_entry{(int16_t)f, (int16_t)(f + 30), 1000 + 25 * (int32_t)(n % 7)};
        db->n_freq = n;
        phyrf_afc_SetPayloadValid();
    }
    ~oobe_rig()
    {
        phyrf_afc_reset_state();
        phyrf_ctl_engine_get()->afc[0] = saved[0];
        phyrf_ctl_engine_get()->afc[1] = saved[1];
    }
};

BENCH_OP int32_t bench_op_afc_oobe_set_tpc(const wal_channel *c, const wlanTpcPowerCmd *cmd)
{
    return phyrf_afc_ComputeOobe(c, cmd, 1);
}

void BM_AfcOobeSetTpc(benchmark::State &state)
{
    const oobe_case &k = k_cases[state.range(0)];
    oobe_rig r;
    wal_channel c{};
    c.mhz = k.primary;
    c.band_center_freq1 = k.centre;
    c.phy_mode = k.mode;
    c.flags = 1u << 3;
    /* One PSD level per 20 MHz sub-channel of the channel. */
    wlanTpcPowerCmd cmd{};
    cmd.is_psd = 1;
    cmd.puncture_bitmap = k.punctured;
    const uint32_t subs = 1u << (k.classes - 1);
    const uint32_t low = k.centre - 10u * subs;
    for (uint32_t i = 0; i < subs && i < PHYRF_AFC_TPC_LEVELS; i++)
        cmd.levels[i] = wlanTpcLevel{(uint16_t)(low + 10 + 20 * i), (int16_t)(8 + (i % 3))};
    cmd.num_pwr_levels = (uint8_t)(subs < PHYRF_AFC_TPC_LEVELS ? subs : PHYRF_AFC_TPC_LEVELS);
    int32_t rc = 0;
    for (auto _ : state)
        rc |= bench_op_afc_oobe_set_tpc(&c, &cmd);
    bool every = rc == 0;
    for (uint32_t b = 0; b < k.classes; b++)
        every = every && g_OOBE_PSD[b] != PHYRF_AFC_OOBE_NONE;
    if (!every || phyrf_ctl_engine_get()->afc[1].valid != 1)
        state.SkipWithError("not every bandwidth of the channel got its limit");
}
/* Arguments: 0 20 MHz, 1 40, 2 80, 3 160, 4 320 MHz. */
BENCHMARK(BM_AfcOobeSetTpc)->DenseRange(0, 4)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
