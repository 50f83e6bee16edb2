/*
 * The scheduler's uplink rate and power-control update.
 *
 * One report of a four-user basic trigger, every user answering with two
 * chains: the RSSI combining, the four averages of each station, the
 * error windows and the rate-control completion, as signal 7 of
 * "WLAN_SCHED0" processes each ring element; beside a plain copy of the
 * report's words.  The update allocates nothing: the report lives in the
 * ring element and the averages in the stations' records (no packet-log
 * provider is installed, so no record is posted); the run reports the
 * arena allocations per report and fails on any.  The four stations are
 * the rig's own, put in for the run and taken out after.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ul_stations_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "sched/sched_algo_ul_tpc.h"
#include "tests/support/ul_report.h"

namespace {

alignas(4096) uint8_t g_mem[1u << 20];
constexpr uint32_t kUsers = 4;

struct rig : bench::ul_stations<kUsers> {
    wal_rx_ul_report rep{};

    rig() : ul_stations(g_mem, sizeof(g_mem), QPEER_F_AUTHORIZED)
    {
        ul_report::user u;
        u.chains[0] = -60;
        u.chains[1] = -62;
        u.nss = 1;
        u.target = -58;
        u.sw_peer_id = 1;
        ul_report::user v = u, w = u, x = u;
        v.sw_peer_id = 2, w.sw_peer_id = 3, x.sw_peer_id = 4;
        rep = ul_report::make({u, v, w, x});
        pdev.rx_chainmask = 3;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP void bench_op_tpc_update(wal_pdev *pdev, const wal_rx_ul_report *rep)
{
    sched_algo_ul_report_process(pdev, rep);
}

void BM_UlTpcUpdate4Users(benchmark::State &state)
{
    rig &r = the_rig();
    r.put_in(false);
    sched_ul_tpc_reset();
    uint32_t arena0[CMNOS_ALLOCRAM_ARENAS];
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
        arena0[i] = cmnos_allocram_arena_get(i)->num_allocs;
    for (auto _ : state)
        bench_op_tpc_update(&r.pdev, &r.rep);
    uint32_t allocs = 0;
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
        allocs += cmnos_allocram_arena_get(i)->num_allocs - arena0[i];
    state.counters["allocs_per_report"] = benchmark::Counter((double)allocs / (double)state.iterations());
    const sched_ul_tpc_stats *s = sched_ul_tpc_stats_get();
    const bool ran =
        s->users_updated == kUsers * state.iterations() && s->rate_updates == s->users_updated && s->users_skipped == 0;
    sched_ul_tpc_reset();
    r.take_out();
    state.SetItemsProcessed(state.iterations());
    if (!ran)
        state.SkipWithError("a report did not update its four users");
    else if (allocs != 0)
        state.SkipWithError("a report allocated arena memory");
}
BENCHMARK(BM_UlTpcUpdate4Users);

BENCH_OP void bench_op_plain_copy(uint32_t *dst, const wal_rx_ul_report *rep) { memcpy(dst, rep, sizeof(*rep)); }

void BM_PlainReportCopy(benchmark::State &state)
{
    rig &r = the_rig();
    static uint32_t words[sizeof(wal_rx_ul_report) / 4];
    for (auto _ : state) {
        bench_op_plain_copy(words, &r.rep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainReportCopy);

}  // namespace

BENCH_RATIO("BM_UlTpcUpdate4Users", "BM_PlainReportCopy", "vs_plain_copy");
