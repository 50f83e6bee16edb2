/*
 * One TIM beacon event handled by a station asleep (PS_STA_STATE_SLEEP)
 * with nothing buffered for it: through sm_dispatch (the framework's trace
 * record and log record, then the state's handler), beside a direct call
 * of the same handler in the same run.  The station is vdev 1 of a device
 * on the WLAN tests' records, put to sleep by one acknowledged null frame
 * (a stand-in send that completes at once).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/sm.h"
#include "tests/support/virtual_rt0.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_testing.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

namespace {

void *g_ctx;
int32_t null_send(wlan_ps_sta_handle *, uint32_t, uint32_t, wlan_ps_sta_cmpl_fn, void *ctx)
{
    g_ctx = ctx;
    return 0;
}
uint64_t now_us(void) { return virtual_rt0::now_us(); }
const wlan_ps_sta_ops k_ops = {null_send, nullptr, nullptr, nullptr, nullptr, nullptr, now_us};

struct rig {
    virtual_rt0::Thread rt;
    wlan_ctx *dev = nullptr;
    wal_vdev wv{};
    wlan_peer peer{};
    wlan_bss_info bss{};
    wlan_pm_arbiter arb{};
    alignas(8) uint8_t wal_pdev_mem[sizeof(wal_pdev)]{};
    wlan_ps_sta_handle *h = nullptr;

    bool up()
    {
        alignas(64) static uint8_t soc_mem[1u << 20];
        alignas(64) static uint8_t arena0[1u << 20];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        mlomgr_reset();
        wlan_ps_sta_reset();
        wlan_ps_sta_ops_set(&k_ops);
        if (!rt.enter())
            return false;
        dev = wlan_dev_ctx_create();
        if (dev == nullptr)
            return false;
        dev->res_cfg.num_vdevs = 2;
        if (wlan_vdev_tbl_init(dev, 2) != 0)
            return false;
        auto *wp = reinterpret_cast<wal_pdev *>(wal_pdev_mem);
        dev->pdevs[0]->wal_dev = wp;
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        wlan_pm_arb_init(&arb, 0, nullptr);
        dev->pdevs[0]->pm_arb = &arb;
        wlan_vdev *v = dev->vdev_tbl[1];
        wv.vdev_id = 1;
        v->wal_vdev_ptr = &wv;
        v->vdev_state = WLAN_VDEV_STATE_UP;
        v->ic_opmode = WLAN_IC_OPMODE_STA;
        v->mac_id = 0;
        v->dev = dev;
        bss.chan_mhz = 5180;
        v->bss_info = &bss;
        peer.vdev = v;
        peer.aid = 1;
        peer.peer_flags = WLAN_PEER_F_AUTH;
        v->bss_peer = &peer;
        h = wlan_ps_sta_vdev_attach(v);
        if (h == nullptr)
            return false;
        wlan_vdev_event ev{};
        ev.code = WLAN_VDEV_EVT_UP;
        wlan_ps_sta_vdev_event_handler(v, &ev, h);
        wlan_ps_sta_host_param(h, 3, 0);
        wlan_ps_sta_bmps_request(h, 0, 1);
        wlan_ps_sta_null_cmpl(g_ctx, 0);
        return wlan_ps_sta_sm_state(h) == PS_STA_STATE_SLEEP;
    }
    void down()
    {
        wlan_ps_sta_vdev_detach(dev->vdev_tbl[1]);
        wlan_ps_sta_ops_set(nullptr);
        dev->pdevs[0]->pm_arb = nullptr;
        rt.leave();
    }
};

void BM_StaPsTimAsleepDispatch(benchmark::State &state)
{
    rig r;
    if (!r.up()) {
        state.SkipWithError("the station did not reach sleep");
        return;
    }
    sm_obj *sm = wlan_ps_sta_sm_obj();
    uint32_t word = 0;
    for (auto _ : state) {
        sm_dispatch(sm, &r.h->sm_hdr, r.h, PS_STA_EVT_TIM, sizeof word, &word);
        benchmark::ClobberMemory();
    }
    if (wlan_ps_sta_sm_state(r.h) != PS_STA_STATE_SLEEP)
        state.SkipWithError("the station left sleep");
    state.SetItemsProcessed(state.iterations());
    r.down();
}
BENCHMARK(BM_StaPsTimAsleepDispatch);

void BM_StaPsTimAsleepDirect(benchmark::State &state)
{
    rig r;
    if (!r.up()) {
        state.SkipWithError("the station did not reach sleep");
        return;
    }
    const wlan_ps_sta_evt_fn fn = wlan_ps_sta_sm_state_handler(PS_STA_STATE_SLEEP);
    uint32_t word = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(r.h, PS_STA_EVT_TIM, sizeof word, &word));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    r.down();
}
BENCHMARK(BM_StaPsTimAsleepDirect);

BENCH_RATIO("BM_StaPsTimAsleepDispatch", "BM_StaPsTimAsleepDirect", "vs_direct_handler");

}  // namespace
