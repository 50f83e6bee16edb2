/*
 * Cost of the unicast rate query (wal_rc_pdev_query_rate_info_unicast) on
 * its three paths (a rate set of one HT rate with its retry series, a
 * host-fixed rate adjusted to a one-chain pdev, a management TID's
 * non-data rate) and of the fixed-rate adjustment alone, against a plain
 * copy of a prepared rate schedule in the same run.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_pdev_testing.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"

namespace {

constexpr uint16_t kPeerId = 5;

struct rig {
    wal_pdev pdev{};
    wal_vdev vdev{};
    wal_peer peer{};
    qcache_peer q{};
    wlan_peer wpeer{};
    wal_tid tid{};
    rc_node *node = nullptr;
    rate_sched rs{};
    uint8_t retry = 0;
    rig()
    {
        wal_rc_pdev_reset();
        rc_node_pool_reset();
        pdev.cur_chan.mhz = 5180;
        vdev.vdev_id = 1;
        vdev.pdev = &pdev;
        vdev.vdev_type = WAL_VDEV_TYPE_STA;
        wal_vdev_rate_init(&vdev, nullptr);
        peer.sw_peer_id = kPeerId;
        peer.vdev = &vdev;
        peer.pdev = &pdev;
        q.peer = &peer;
        q.sw_peer_id = kPeerId;
        tid.owner = &q;
        node = rc_node_alloc(&wpeer, kPeerId, RC_RATE_LIMIT_NONE);
        const uint8_t masks[2] = {0x1, 0x1};
        wal_rc_set_tx_chainmask(&pdev, 3, masks);
    }
    ~rig() { rc_node_free(&wpeer); }
    void set(uint32_t rix)
    {
        rc_rate_set s{};
        s.prot_rix = WAL_RATE_NONE;
        s.override_rix = WAL_RATE_NONE;
        s.num_entries = 1;
        s.rix[0] = (uint16_t)rix;
        wal_rc_peer_set_ratemask(node, &s, 0);
    }
    void query()
    {
        wal_rc_rate_req r{};
        r.retry = &retry;
        r.fixed_word = WAL_RC_FIXED_WORD_NONE;
        const wal_rate_tbl *t = nullptr;
        uint32_t out = 0;
        wal_rc_pdev_query_rate_info_unicast(&pdev, &rs, &t, &tid, &r, &out);
        benchmark::DoNotOptimize(rs);
    }
};

void BM_QueryRateSetWithRetrySeries(benchmark::State &state)
{
    rig g;
    g.set(19); /* HT MCS 7: three retry series below it */
    for (auto _ : state)
        g.query();
    state.counters["series"] = g.rs.num_series;
}
BENCHMARK(BM_QueryRateSetWithRetrySeries);

void BM_QueryHostFixedRate(benchmark::State &state)
{
    rig g;
    g.set(rt_code_to_index(0x227, 0));
    g.q.rate_opt |= QPEER_RATE_OPT_FIXED;
    for (auto _ : state)
        g.query();
    state.counters["code"] = wal_rate_table.rows[g.rs.rix[0]].rate_code;
}
BENCHMARK(BM_QueryHostFixedRate);

void BM_QueryNonData(benchmark::State &state)
{
    rig g;
    g.tid.tid_info = 18u << 5;
    for (auto _ : state)
        g.query();
}
BENCHMARK(BM_QueryNonData);

void BM_FixedRateAdjust(benchmark::State &state)
{
    rig g;
    wal_rc_rate_req r{};
    for (auto _ : state) {
        uint32_t code = 0x227, flags = 0;
        benchmark::DoNotOptimize(wal_rc_peer_fixed_rate_adjust(&g.peer, 0, &code, &flags, &r));
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(BM_FixedRateAdjust);

/* The plain alternative: copying a prepared schedule. */
void BM_PlainRateSchedCopy(benchmark::State &state)
{
    rig g;
    g.set(19);
    g.query();
    const rate_sched prepared = g.rs;
    rate_sched out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(&prepared);
        memcpy(&out, &prepared, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainRateSchedCopy);

}  // namespace
