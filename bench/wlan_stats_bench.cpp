/*
 * The statistics processor's report events.
 *
 * One report of two full vdev records, five peers with their extensions
 * and the per-chain records, built event by event as the processor
 * builds them (plan from the section cursors, then the records), reported
 * per 0x1D004 event; with the binary log on and off, beside the plain
 * alternative in the same run: a copy of the same events' bytes into an
 * event buffer.
 *
 * The device is built as the unit tests build it (the test thread plays
 * "WLAN RT0"); the peers come from the peer command handler over
 * stand-in records and WAL peers.  Nothing is sent.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/wlan_dev_rig.h"
#include "host/wmi_host_peer.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_stats_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint32_t kPeers = 5;

struct rig : bench::wlan_dev_rig<kPeers> {
    bool up()
    {
        if (!dev_up(WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP))
            return false;
        for (uint32_t i = 0; i < 2; i++)
            dev->vdev_tbl[i]->vdev_state |= WLAN_VDEV_STATE_UP;
        for (uint32_t i = 0; i < kPeers; i++) {
            const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x00, (uint8_t)(i + 1)};
            create_peer(mac);
        }
        if (peers::nrecs != kPeers)
            return false;
        wlan_stats_init(dev);
        wlan_stats_req &r = wlan_stats_ctx_get()->req[0];
        r.bitmap = 1u << 0 | 1u << 3 | 1u << 8 | 1u << 10;
        r.pdev_id = 1;
        return true;
    }
    ~rig() { wlan_stats_reset(); }
};

bool ready(benchmark::State &state, rig &r)
{
    if (r.up())
        return true;
    state.SkipWithError("the device did not come up");
    return false;
}

/* The report's events, built once: their bytes one after another. */
std::vector<std::vector<uint8_t>> report_of(rig &r)
{
    std::vector<std::vector<uint8_t>> out;
    wlan_stats_report_begin(0);
    uint32_t last = 0;
    while (!last && out.size() < 32) {
        std::vector<uint8_t> e(WLAN_STATS_EVT_BUDGET);
        e.resize(wlan_stats_event_build(r.dev, 0, e.data(), &last));
        out.push_back(e);
    }
    return out;
}

void BM_StatsReport_EventBuild(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    if (!ready(state, r))
        return;
    const size_t events = report_of(r).size();
    bench::log_set(state.range(0) != 0);
    alignas(8) static uint8_t buf[WLAN_STATS_EVT_BUDGET];
    for (auto _ : state) {
        wlan_stats_report_begin(0);
        uint32_t last = 0;
        while (!last)
            benchmark::DoNotOptimize(wlan_stats_event_build(r.dev, 0, buf, &last));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)events);
    bench::log_set(false);
}
BENCHMARK(BM_StatsReport_EventBuild)->Arg(0)->Arg(1)->ArgName("log");

void BM_StatsReport_PlainCopy(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    if (!ready(state, r))
        return;
    const std::vector<std::vector<uint8_t>> evts = report_of(r);
    size_t bytes = 0;
    for (const auto &e : evts)
        bytes += e.size();
    alignas(8) static uint8_t buf[WLAN_STATS_EVT_BUDGET];
    for (auto _ : state) {
        for (const auto &e : evts) {
            uint8_t *d = buf;
            benchmark::DoNotOptimize(d);
            memcpy(d, e.data(), e.size());
            benchmark::DoNotOptimize(d);
            benchmark::ClobberMemory();
        }
    }
    state.counters["bytes"] = (double)bytes;
    state.SetItemsProcessed(state.iterations() * (int64_t)evts.size());
}
BENCHMARK(BM_StatsReport_PlainCopy);

}  // namespace
