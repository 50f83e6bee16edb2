/*
 * The WAL monitor's passes over a pdev of 128 and 512 created peers of an
 * access point: the statistics pass (the whole bitmap in one run, the TQM
 * holding nothing), the policy phase with its queue statistics step and
 * every 20-peer run of the policy pass to the cycle's end, and one 20-peer
 * run of the policy pass alone (BM_MonitorPolicySlice, items are slices).
 * Each walks the pdev's peer bitmap through the peer filter and reads the
 * peer's TID list under its lock.  Beside them, the plain alternative: a
 * walk of the same bitmap's words that finds each set bit.
 *
 * The file's name puts it before the interrupt benchmarks in the
 * process: its soc attach stops the process once the interrupt
 * controller's module has been set up (BM_IntrLineToHandler does that).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/wal_soc_env.h"
#include "wal/wal_monitor.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x30, 0x31};

struct rig : wal_test::soc_env {
    bench::state_guard guard;
    std::vector<std::unique_ptr<stand_in::fifo_thread>> threads;
    wal_vdev *ap = nullptr;
    uint32_t peers = 0;
    bool ok = false;

    explicit rig(uint32_t n)
    {
        soc_prepare();
        wal_test::peer_create_configure(*this);
        wal_txctl_reset();
        wal_peer_tid_state_reset();
        res.put(WAL_RES_OFF_PEERS, n + 8);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, n + 16);
        res.put(WAL_RES_OFF_SW_KEYS, n + 8);
        cfg.max_peers = n + 8;
        /* An address-search entry a peer. */
        cfg.ast_cfg.table_size = 2 * n;
        cfg.ast_cfg.hash_size = n / 2;
        wal_peer_create_state_get()->soc_opt &= ~0x2u;
        if (soc_attach() != 0 || pdev == nullptr || pdev->monitor == nullptr)
            return;
        /* Peer creation posts to these threads; nothing reads them. */
        threads.push_back(std::make_unique<stand_in::fifo_thread>(0, "fake", 4097));
        threads.push_back(std::make_unique<stand_in::fifo_thread>(2, "fake", 4097));
        if (wal_vdev_attach_ex(pdev, &ap, kAp, WAL_VDEV_TYPE_AP, 1, 0, 1) != 0)
            return;
        for (uint32_t k = 0; k < n; k++) {
            const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x44, (uint8_t)(k >> 8), (uint8_t)k};
            wal_peer *p = nullptr;
            if (wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev) != 0)
                return;
        }
        peers = n;
        ok = count_bitmap() == n;
    }
    ~rig()
    {
        threads.clear();
        soc_restore();
        platform_mem_region_reset();
    }
    wal_monitor_ctxt *m() const { return pdev->monitor; }
    const uint64_t *bitmap() const { return wal_pdev_peer_state_get(pdev->mac_id)->pdev_peer_bitmap; }
    uint32_t bitmap_words() const { return (wal_soc_peer_state_get()->max_sw_peer_id + 63) / 64; }
    uint32_t count_bitmap() const
    {
        uint32_t n = 0;
        for (uint32_t w = 0; w < bitmap_words(); w++)
            n += (uint32_t)__builtin_popcountll(bitmap()[w]);
        return n;
    }
};

/* A cycle's statistics pass, from its start to state 3. */
void BM_MonitorStatsPass(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    if (!r.ok) {
        state.SkipWithError("no soc or peers");
        return;
    }
    wal_monitor_ctxt *m = r.m();
    for (auto _ : state) {
        m->state = WAL_MONITOR_STATS_COLLECTION;
        m->last_peer_idx = WAL_SW_PEER_ID_NONE;
        m->cycle_peers = 0;
        m->tqm_stats_round = 0;
        benchmark::DoNotOptimize(wal_monitor_work(r.pdev));
    }
    if (m->state != WAL_MONITOR_WAIT_POLICY_ENFORCE || m->pdev_peers != r.peers)
        state.SkipWithError("the pass did not walk every peer");
    state.SetItemsProcessed(state.iterations() * r.peers);
}
BENCHMARK(BM_MonitorStatsPass)->Arg(128)->Arg(512)->ArgName("peers");

/* The policy phase and every run of the policy pass to the cycle's end. */
void BM_MonitorPolicyPass(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    if (!r.ok) {
        state.SkipWithError("no soc or peers");
        return;
    }
    wal_monitor_ctxt *m = r.m();
    uint32_t calls = 0;
    for (auto _ : state) {
        m->state = WAL_MONITOR_WAIT_POLICY_ENFORCE;
        (void)wal_monitor_policy_hdlr(r.pdev);
        calls = 1;
        while (wal_monitor_work(r.pdev) == 2)
            calls++;
    }
    /* Each run but the last ends after its 20th peer. */
    if (m->state != WAL_MONITOR_TIMER_RUNNING || calls != r.peers / 20 + 1)
        state.SkipWithError("the pass did not run in 20-peer slices");
    state.SetItemsProcessed(state.iterations() * r.peers);
}
BENCHMARK(BM_MonitorPolicyPass)->Arg(128)->Arg(512)->ArgName("peers");

/* One run of the policy pass: 20 peers. */
void BM_MonitorPolicySlice(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    if (!r.ok) {
        state.SkipWithError("no soc or peers");
        return;
    }
    wal_monitor_ctxt *m = r.m();
    m->state = WAL_MONITOR_POLICY_ENFORCE;
    m->last_peer_idx = WAL_SW_PEER_ID_NONE;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t rc = wal_monitor_work(r.pdev);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 2) {
            /* The cycle's last run handled fewer peers: start the pass again. */
            m->state = WAL_MONITOR_POLICY_ENFORCE;
            m->last_peer_idx = WAL_SW_PEER_ID_NONE;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorPolicySlice)->Arg(128)->Arg(512)->ArgName("peers")->UseManualTime();

/* The plain alternative: every set bit of the same bitmap, word by word. */
void BM_PlainPeerBitmapWalk(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    if (!r.ok) {
        state.SkipWithError("no soc or peers");
        return;
    }
    const uint64_t *bm = r.bitmap();
    const uint32_t words = r.bitmap_words();
    uint32_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (uint32_t w = 0; w < words; w++)
            for (uint64_t b = bm[w]; b != 0; b &= b - 1) {
                benchmark::DoNotOptimize(w * 64 + (uint32_t)__builtin_ctzll(b));
                seen++;
            }
    }
    if (seen != r.peers)
        state.SkipWithError("the walk missed peers");
    state.SetItemsProcessed(state.iterations() * r.peers);
}
BENCHMARK(BM_PlainPeerBitmapWalk)->Arg(128)->Arg(512)->ArgName("peers");

BENCH_RATIO("BM_MonitorStatsPass/peers:128", "BM_PlainPeerBitmapWalk/peers:128", "vs_plain_walk");
BENCH_RATIO("BM_MonitorStatsPass/peers:512", "BM_PlainPeerBitmapWalk/peers:512", "vs_plain_walk");
BENCH_RATIO("BM_MonitorPolicyPass/peers:128", "BM_PlainPeerBitmapWalk/peers:128", "vs_plain_walk");
BENCH_RATIO("BM_MonitorPolicyPass/peers:512", "BM_PlainPeerBitmapWalk/peers:512", "vs_plain_walk");

}  // namespace
