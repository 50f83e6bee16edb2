/*
 * The liveness watchdogs' periodic work.
 *
 * wlan_vdev_ap_keepalive_hdlr over one access point with 100 associated
 * stations, a batch of 100 (each station silent past its idle time, so
 * every one is measured, logged and probed), reported per peer; and one
 * run of a station's beacon-miss timer (the count below the pre-miss
 * stage: count, checks, rearm).  Both with the binary log on and off,
 * beside the plain alternative in the same run: a walk of the same peer
 * table reading each station's last activity and comparing its silence
 * with the idle times.
 *
 * The device is built as the unit tests build it (the test thread plays
 * "WLAN RT0" with a timer list on a virtual clock); peers come from the
 * peer command handler over stand-in records and WAL peers, the MAC's TSF
 * and the peers' activity from the keep-alive's ops table, and the null
 * frames and kickouts go nowhere.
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
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_keepalive_testing.h"

namespace {

constexpr uint32_t kStations = 100;
constexpr uint32_t kRecs = kStations + 1;
constexpr uint32_t kLast = 1000000;
constexpr uint32_t kNow = kLast + 5500000; /* 5.5 s of silence: idle, probed */

using peers = bench::wlan_dev_rig<kRecs>::peers;

uint32_t now_tsf(wal_pdev *) { return kNow; }
uint32_t last_txrx(wal_peer *) { return kLast; }
uint32_t buffered(wal_peer *) { return 0; }
int kickout(wlan_peer *) { return 0; }
int32_t send_null(wlan_vdev *, wlan_peer *) { return 0; }
const wlan_vdev_ka_ops k_ka_ops = {now_tsf, last_txrx, buffered, kickout, send_null};

uint32_t one_elapsed(wlan_vdev *) { return 1; }
uint64_t tsf_of(wlan_vdev *) { return 5000000; }
int32_t no_probe(wlan_vdev *, wlan_peer *, uint32_t, void *) { return 0; }
uint32_t no_activity(wlan_vdev *, uint32_t *now)
{
    *now = 0;
    return 0;
}
const wlan_swbmiss_ops k_bmiss_ops = {one_elapsed, tsf_of, no_probe, no_activity};

/* The device: an access point (vdev 0) with kStations stations and a
 * station vdev (1) with its beacon-miss context, counting. */
struct rig : bench::wlan_dev_rig<kRecs> {
    wlan_bss_info bss{};
    wlan_peer bss_peer{};
    wlan_swbmiss_vdev *bmiss = nullptr;

    bool up()
    {
        wlan_swbmiss_reset();
        wlan_vdev_keepalive_reset();
        if (!dev_up(WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA))
            return false;
        wlan_vdev *ap = dev->vdev_tbl[0];
        ap->mac_addr[0] = 0x02;
        ap->mac_addr[5] = 0x31;
        for (uint32_t i = 0; i < kStations; i++) {
            uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, (uint8_t)(i >> 8), (uint8_t)i};
            create_peer(mac);
            wlan_peer *p = wlan_find_peer(ap, mac);
            if (p == nullptr)
                return false;
            p->assoc_state = 3;
            p->aid = (uint16_t)(i + 1);
        }
        ap->vdev_state |= WLAN_VDEV_STATE_UP;
        ap->min_idle_inactive_time_secs = 2;
        ap->max_idle_inactive_time_secs = 4;
        ap->max_unresponsive_time_secs = 60;
        wlan_vdev_keepalive_init(dev);
        wlan_vdev_ka_ops_set(&k_ka_ops);

        wlan_vdev *sta = dev->vdev_tbl[1];
        bss.bcn_intval = 100;
        bss.chan_mhz = 5180;
        sta->bss_info = &bss;
        bss_peer.vdev = sta;
        sta->bss_peer = &bss_peer;
        wlan_swbmiss_init(dev);
        bmiss = wlan_swbmiss_vdev_attach(sta);
        if (bmiss == nullptr)
            return false;
        wlan_swbmiss_ops_set(&k_bmiss_ops);
        sta->vdev_state |= WLAN_VDEV_STATE_UP;
        wlan_vdev_event ev{};
        ev.code = WLAN_VDEV_EVT_UP;
        wlan_vdev_event_notify(sta, &ev);
        return true;
    }
    ~rig()
    {
        if (bmiss != nullptr)
            wlan_swbmiss_vdev_free(bmiss);
        wlan_swbmiss_reset();
        wlan_vdev_keepalive_reset();
    }
};

bool ready(benchmark::State &state, rig &r)
{
    if (r.up())
        return true;
    state.SkipWithError("the device did not come up");
    return false;
}

void BM_ApKeepalive_Pass100(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    if (!ready(state, r))
        return;
    bench::log_set(state.range(0) != 0);
    wlan_vdev_ka_mac *mac = wlan_vdev_ka_mac_get(0);
    for (auto _ : state)
        wlan_vdev_ap_keepalive_hdlr(mac);
    if (peers::recs[1].inactivity_gen != (kNow - kLast) / 1000000u)
        state.SkipWithError("the stations were not measured");
    state.SetItemsProcessed(state.iterations() * kStations);
    bench::log_set(false);
}
BENCHMARK(BM_ApKeepalive_Pass100)->Arg(0)->Arg(1)->ArgName("log");

void BM_ApKeepalive_PlainPeerWalk(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    if (!ready(state, r))
        return;
    const wlan_vdev *ap = r.dev->vdev_tbl[0];
    for (auto _ : state) {
        uint32_t idle = 0, idx = 0, next = 0;
        wlan_peer *p = nullptr;
        while (wlan_peer_get_next_all(r.dev, idx, &next, &p)) {
            const uint32_t s = (now_tsf(nullptr) - last_txrx(p->wal_peer_ptr)) / 1000000u;
            idle += s > ap->max_idle_inactive_time_secs && s <= ap->max_unresponsive_time_secs;
            idx = next + 1;
        }
        benchmark::DoNotOptimize(idle);
    }
    state.SetItemsProcessed(state.iterations() * kStations);
}
BENCHMARK(BM_ApKeepalive_PlainPeerWalk);

void BM_Swbmiss_TimerRun(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    if (!ready(state, r))
        return;
    bench::log_set(state.range(0) != 0);
    wlan_swbmiss_vdev *c = r.bmiss;
    for (auto _ : state) {
        /* Below the pre-miss stage each run: the count goes back to 1. */
        c->state &= ~(WLAN_SWBMISS_ST_CUR_MASK << WLAN_SWBMISS_ST_CUR_SHIFT);
        wlan_swbmiss_timer_fn(&c->timer, (uint32_t)(uintptr_t)c);
    }
    if (wlan_swbmiss_cur_cnt(c) != 1)
        state.SkipWithError("the timer did not count");
    state.SetItemsProcessed(state.iterations());
    bench::log_set(false);
}
BENCHMARK(BM_Swbmiss_TimerRun)->Arg(0)->Arg(1)->ArgName("log");

}  // namespace
