/*
 * Cost of rate control's completion update (rc_txcomp_update: the series'
 * rix lookup, mask checks, PER average, monotonic spread and probe
 * bookkeeping) with 1 and 5 series, and of the rate find after a cached
 * rate was invalidated, against a plain exponential-average loop over the
 * same series.  The counters give PER updates per series and rate finds
 * per completion: one update per series, and a rate find only where a
 * rate was invalidated.  bench/icount.py counts one call of each
 * (operations rc_txcomp_update, rc_rate_find, plain_ewma).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint16_t kPeerId = 5;

struct rig {
    wlan_peer peer{};
    rc_node *node = nullptr;
    rc_rate_obj rs{};
    wal_pdev pdev{};
    rc_pdev rcp{};
    qcache_peer qp{};
    rig()
    {
        rc_cfg_defaults();
        pdev.rc = &rcp;
        pdev.rc_probe_override[0] = pdev.rc_probe_override[1] = 0xFFFFFFFFu;
        rc_pdev_mask_init(&pdev);
        node = rc_node_alloc(&peer, kPeerId, RC_RATE_LIMIT_NONE);
        rc_rate_obj_init(&rs);
        node->rs = &rs;
        node->pdev = &pdev;
        qp.sw_peer_id = kPeerId;
        rc_peer_params &p = node->peer_params;
        p.phymode = 10;
        p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26);
        p.peer_nss = 2;
        p.vht_rx_mcs_map = 0xFFFAu;
        p.legacy_rate_set = 0xFFF;
        rc_ctx c = ctx();
        rc_validate_rateset(&c);
        c = ctx();
        rc_rate_find(&pdev, nullptr, 1000, &c, nullptr);
    }
    rc_ctx ctx()
    {
        rc_ctx c;
        rc_ctx_init(&c, node, &pdev, 0, 0);
        return c;
    }
    /* A completion of n series at the node's 20 MHz series rates. */
    rc_txcomp_info info(uint32_t n)
    {
        rc_txcomp_info i{};
        i.n_series = (uint8_t)n;
        i.time_ms = 1000;
        int16_t s[RC_SERIES_MAX];
        const uint32_t have = rc_node_series(node, 0, s);
        for (uint32_t k = 0; k < n; k++) {
            rc_txcomp_series &e = i.series[k];
            e.rate_code = wal_rate_table.rows[s[k < have ? k : 0]].rate_code;
            e.nFrames = 32;
            e.nBad = 1;
            e.retries = 1;
            e.ack = 1;
        }
        return i;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP void bench_op_rc_txcomp_update(rig *r, rc_txcomp_info *i) { rc_txcomp_update(&r->pdev, &r->qp, i); }

BENCH_OP uint32_t bench_op_rc_rate_find(rig *r, rc_ctx *c)
{
    r->rs.su.grp[0]->cur_rix = RC_RIX_NONE;
    return rc_rate_find(&r->pdev, nullptr, 1000, c, nullptr);
}

BENCH_OP uint32_t bench_op_plain_ewma(uint8_t *per, const rc_txcomp_info *i)
{
    uint32_t sum = 0;
    for (uint32_t k = 0; k < i->n_series; k++) {
        const rc_txcomp_series &s = i->series[k];
        const uint32_t sample = s.nFrames != 0 ? s.nBad * 100u / s.nFrames : 0u;
        per[k] = (uint8_t)((7u * per[k] + sample) / 8u);
        sum += per[k];
    }
    return sum;
}

void BM_rc_txcomp_update(benchmark::State &st)
{
    rig &r = the_rig();
    rc_txcomp_info i = r.info((uint32_t)st.range(0));
    const uint32_t per0 = r.rcp.per_updates, find0 = r.rcp.rate_finds;
    for (auto _ : st)
        bench_op_rc_txcomp_update(&r, &i);
    const double n = (double)st.iterations();
    st.counters["per_updates_per_series"] = (r.rcp.per_updates - per0) / (n * (double)st.range(0));
    st.counters["rate_finds_per_compl"] = (r.rcp.rate_finds - find0) / n;
}
BENCHMARK(BM_rc_txcomp_update)->Arg(1)->Arg(5);

void BM_rc_rate_find_after_invalidation(benchmark::State &st)
{
    rig &r = the_rig();
    rc_ctx c = r.ctx();
    const uint32_t find0 = r.rcp.rate_finds;
    for (auto _ : st)
        benchmark::DoNotOptimize(bench_op_rc_rate_find(&r, &c));
    st.counters["rate_finds_per_call"] = (r.rcp.rate_finds - find0) / (double)st.iterations();
}
BENCHMARK(BM_rc_rate_find_after_invalidation);

void BM_plain_ewma(benchmark::State &st)
{
    rig &r = the_rig();
    const rc_txcomp_info i = r.info((uint32_t)st.range(0));
    uint8_t per[RC_SERIES_MAX] = {};
    for (auto _ : st)
        benchmark::DoNotOptimize(bench_op_plain_ewma(per, &i));
}
BENCHMARK(BM_plain_ewma)->Arg(1)->Arg(5);

}  // namespace
