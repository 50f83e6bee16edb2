/*
 * One pass of the pdev monitor (wal_pdev_ucode_stats_hdlr) on a hand-made
 * pdev of MAC 0 whose per-peer report is due every pass and walks 500
 * peers, sending its records over HTT on the one-process copy-engine rig,
 * against a plain loop that reads and clears the same peers' five
 * counters.  The host drops what arrives between passes.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ce_inproc_rig.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint16_t kPeers = 500;
constexpr uint16_t kSlots = 512;

struct peers_rig {
    whal_dev h{};
    wal_pdev pdev{};
    wal_soc saved_soc{};
    qcache_peer_slot *saved_slots = nullptr;
    uint16_t saved_max = 0;
    uint64_t *saved_bitmap = nullptr;
    wal_peer_rpt_cfg saved_rpt{};
    std::vector<qcache_peer_slot> slots = std::vector<qcache_peer_slot>(kSlots);
    std::vector<qcache_peer> q = std::vector<qcache_peer>(kSlots);
    std::vector<wal_peer_rpt_counters> cnt = std::vector<wal_peer_rpt_counters>(kSlots);
    uint64_t bitmap[kSlots / 64] = {};

    peers_rig()
    {
        h.mac_id = 0;
        h.regs = WHAL_PMAC0_REGS;
        pdev.whal = &h;
        pdev.mac_id = 0;
        pdev.mac_active = 1;
        wal_pdev_cu_init(wal_pdev_cu(&pdev));
        saved_soc = *wal_soc_get();
        for (auto &p : wal_soc_get()->pdevs)
            p = nullptr;
        wal_soc_get()->pdevs[0] = &pdev;
        pdev.soc = wal_soc_get();
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        saved_slots = ps->slots;
        saved_max = ps->max_sw_peer_id;
        ps->slots = slots.data();
        ps->max_sw_peer_id = kSlots;
        saved_bitmap = wal_pdev_peer_state_get(0)->pdev_peer_bitmap;
        wal_pdev_peer_state_get(0)->pdev_peer_bitmap = bitmap;
        for (uint16_t id = 1; id <= kPeers; id++) {
            q[id].sw_peer_id = id;
            q[id].stats = &cnt[id];
            slots[id] = qcache_peer_slot{id, 0, &q[id]};
            bitmap[id / 64] |= 1ull << (id % 64);
        }
        saved_rpt = g_wal_peer_rpt;
        g_wal_peer_rpt.enable = 1;
        g_wal_peer_rpt.type_mask = 0xFF;
        g_wal_peer_rpt.period_ms = 0;
    }
    ~peers_rig()
    {
        g_wal_peer_rpt = saved_rpt;
        wal_pdev_peer_state_get(0)->pdev_peer_bitmap = saved_bitmap;
        wal_soc_peer_state_get()->slots = saved_slots;
        wal_soc_peer_state_get()->max_sw_peer_id = saved_max;
        *wal_soc_get() = saved_soc;
    }
    void refill()
    {
        for (uint16_t id = 1; id <= kPeers; id++)
            for (uint16_t &c : cnt[id].cnt)
                c = id;
    }
};

BENCH_OP void bench_op_pdev_monitor_pass(wal_pdev *pdev)
{
    wal_pdev_ucode_stats_hdlr(nullptr, (uint32_t)(uintptr_t)pdev);
}

void BM_PdevMonitorPass500Peers(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!rig.start("pdevmon-bench", true)) {
        state.SkipWithError("rig did not start");
        return;
    }
    {
        peers_rig r;
        uint64_t n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            r.refill();
            const uint32_t sent = g_wal_peer_rpt.sent;
            state.ResumeTiming();
            bench_op_pdev_monitor_pass(&r.pdev);
            state.PauseTiming();
            rig.pump();
            rig.ce->drop(1);
            if (g_wal_peer_rpt.sent == sent || r.cnt[kPeers].cnt[0] != 0) {
                state.SkipWithError("the report did not walk every peer");
                break;
            }
            state.ResumeTiming();
            n++;
        }
        state.SetItemsProcessed((int64_t)n);
    }
    rig.stop();
}
BENCHMARK(BM_PdevMonitorPass500Peers);

/* The same peers' five counters read and cleared in a plain loop. */
void BM_PlainPeerCounterLoop(benchmark::State &state)
{
    bench::state_guard keep;
    peers_rig r;
    uint64_t n = 0, sum = 0;
    /* Filled once: the loop's reads and clears cost the same over zeros,
     * so the timer is never paused to fill the counters again. */
    r.refill();
    for (auto _ : state) {
        for (uint16_t id = 1; id <= kPeers; id++) {
            qcache_peer *e = &r.q[id];
            auto *c = static_cast<wal_peer_rpt_counters *>(e->stats);
            for (uint16_t &v : c->cnt) {
                sum += v;
                v = 0;
            }
        }
        n++;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_PlainPeerCounterLoop);

BENCH_RATIO("BM_PdevMonitorPass500Peers", "BM_PlainPeerCounterLoop", "pdev monitor pass, report over 500 peers");

}  // namespace
