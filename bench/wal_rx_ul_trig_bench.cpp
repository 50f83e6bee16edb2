/*
 * Uplink trigger completion and the smart basic trigger.
 *
 * One completed four-user basic trigger: its descriptor posted by the
 * transmit path, taken onto the pending list, marked as answered and
 * completed through wal_rx_ul_trig_status_process (the marking pass, the
 * responding-user statistics, the four stations' activity update, the RSSI
 * post onto the scheduler's uplink rate and power ring), and given back by
 * that ring's consumer; beside a plain walk of a pending list of the same
 * length that reads each entry's flags.  One smart-trigger sample: a
 * depletion measurement of an AC closed inside the filling window and
 * averaged in, beside the same 41-to-9 average on a plain record.  The
 * soc, the four stations and their records are the rig's own, put in for
 * the run and taken out after.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ul_stations_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_mem[1u << 20];
constexpr uint32_t kUsers = 4;

struct rig : bench::ul_stations<kUsers> {
    wal_tid tid[kUsers]{};

    rig() : ul_stations(g_mem, sizeof(g_mem), QPEER_F_AUTHORIZED)
    {
        for (uint32_t p = 0; p < kUsers; p++) {
            tid[p].tid_info = (uint16_t)(26u << 5);
            tid[p].owner = &q[p];
        }
    }
    void enter()
    {
        put_in(true);
        for (uint32_t p = 0; p < kUsers; p++)
            (void)wal_rx_ul_state_get(&peer[p]);
    }
    void leave() { take_out(); }
    /* A four-user basic trigger's descriptor as the Trigger frame leaves it. */
    wal_tx_selfgen_desc *desc()
    {
        wal_tx_selfgen_seq sg{};
        sg.num_users = kUsers;
        wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC);
        if (d == nullptr)
            return nullptr;
        for (uint32_t u = 0; u < kUsers; u++) {
            const uint32_t w0 = (u + 1) | 26u << 17 | u << 22, w1 = 1u << 4;
            memcpy(d->user_buf[u], &w0, 4);
            memcpy(d->user_buf[u] + 4, &w1, 4);
            d->user_buf[u][26] = (uint8_t)-50;
        }
        return d;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP uint32_t bench_op_complete(rig &r)
{
    wal_tx_selfgen_desc *d = r.desc();
    if (d == nullptr || !wal_rx_ul_trig_desc_post(&r.pdev, d, 0, 0, 0, 0))
        return 0;
    wal_rx_ul_trig_ring_handler(&r.pdev);
    for (uint32_t u = 0; u < kUsers; u++)
        wal_rx_ul_trig_user_resp_set(&r.pdev, d, u, 1u | 3u << 1);
    wal_rx_ul_trig_mark(&r.pdev, d, UL_TRIG_F_RX_DONE);
    wal_rx_ul_trig_status_process(&r.pdev, d, nullptr);
    return wal_rx_ul_rate_pwr_drain(&r.pdev);
}

void BM_UlTrigComplete4Users(benchmark::State &state)
{
    rig &r = the_rig();
    if (!r.ok) {
        state.SkipWithError("no descriptor pool");
        return;
    }
    r.enter();
    const int32_t free0 = wal_tx_selfgen_ctx(&r.pdev)->free_recs;
    uint32_t done = 0;
    for (auto _ : state)
        done += bench_op_complete(r);
    const bool balanced = wal_tx_selfgen_ctx(&r.pdev)->free_recs == free0;
    r.leave();
    state.SetItemsProcessed(state.iterations());
    if (done != state.iterations() || !balanced)
        state.SkipWithError("a trigger did not complete or a descriptor was not given back");
}
BENCHMARK(BM_UlTrigComplete4Users);

/* The plain walk: a pending list of one entry of four users, each flag
 * word read. */
struct plain_node {
    plain_node *next;
    uint32_t flags;
    uint16_t resp[kUsers];
};

BENCH_OP uint32_t bench_op_plain_walk(plain_node *head)
{
    uint32_t acc = 0;
    for (plain_node *n = head; n != nullptr; n = n->next) {
        acc += n->flags;
        for (uint16_t r : n->resp)
            acc += r & 1u;
    }
    return acc;
}

void BM_PlainPendingWalk(benchmark::State &state)
{
    static plain_node node = {nullptr, 0xB, {3, 3, 3, 3}};
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_walk(&node));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainPendingWalk);

BENCH_OP void bench_op_smart_sample(qcache_peer *q, ul_tid_state *r)
{
    /* The AC was seen empty 20 ms ago (the rig's TSF reads 0). */
    r->sample_null = 1;
    r->buffer_depletion_time = (uint64_t)0 - 20000u;
    __atomic_fetch_or(&r->flags, UL_TID_F_DEPL_VALID | UL_TID_F_DEPL_ARMED, __ATOMIC_SEQ_CST);
    r->bytes_ac = 6000;
    wal_rx_ul_smart_basic_trig_update(q, UL_RESP_BASIC, 1, 1u, 0, 1, 0);
}

void BM_UlSmartTrigSample(benchmark::State &state)
{
    rig &r = the_rig();
    r.enter();
    peer_ul_state *st = wal_rx_ul_state_get(&r.peer[0]);
    static ul_tid_state rec;
    rec = ul_tid_state{};
    rec.tid = &r.tid[0];
    rec.sw_peer_id = 1;
    st->ac[0] = &rec;
    const uint32_t samples0 = wal_rx_ul_trig_stats_get()->smart_samples;
    for (auto _ : state)
        bench_op_smart_sample(&r.q[0], &rec);
    const bool sampled = wal_rx_ul_trig_stats_get()->smart_samples - samples0 == state.iterations();
    st->ac[0] = nullptr;
    r.leave();
    state.SetItemsProcessed(state.iterations());
    if (!sampled)
        state.SkipWithError("an update took no sample");
}
BENCHMARK(BM_UlSmartTrigSample);

struct plain_avg {
    uint32_t bytes;
    uint64_t us;
    uint32_t n;
};

BENCH_OP void bench_op_plain_avg(plain_avg *a, uint32_t bytes, uint64_t us)
{
    a->bytes = (uint32_t)((41ull * a->bytes + 9ull * bytes) / 50u);
    a->us = (41u * a->us + 9u * us) / 50u;
    a->n = 1;
}

void BM_PlainSampleAverage(benchmark::State &state)
{
    static plain_avg a = {5000, 20000, 1};
    for (auto _ : state)
        bench_op_plain_avg(&a, 6000, 20000);
    benchmark::DoNotOptimize(a);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSampleAverage);

}  // namespace

BENCH_RATIO("BM_UlTrigComplete4Users", "BM_PlainPendingWalk", "vs_plain_walk");
BENCH_RATIO("BM_UlSmartTrigSample", "BM_PlainSampleAverage", "vs_plain_average");
