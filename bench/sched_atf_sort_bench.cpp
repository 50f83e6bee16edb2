/*
 * Instructions of one full QoS master sort of 64 registered TIDs (TID 0 of
 * one peer each, all on transmit queue 0) with airtime fairness on, beside
 * the same sort with the ATF share metrics at 0 (no scheme: the TXOP
 * usage and queued-data metrics only) in the same run.  With ATF every
 * peer has its own share (1 to 64 %) and usage, so the three share
 * metrics of each TID differ; the benchmark fails unless the first
 * container's peer-share metric is positive (the ATF preset ran) or, for
 * the plain sort, unless the preset has no ATF metric.  Counters: heap
 * bytes (the C library's) taken per pass, 0; containers listed per pass.
 * The SAWF weighting of MSDU queues is not measured: no TID here carries
 * service classes.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_atf.h"

namespace {

using sched_bench::kTidsPerPeer;
using sched_bench::rig;
using sched_bench::the_rig;

constexpr uint32_t kTids = 64;

/* The QoS record and settings as the benchmark found them: put back on
 * destruction. */
struct atf_guard {
    rig &r;
    sched_qos_pdev *p;
    sched_qos_cfg cfg = g_sched_qos_cfg;
    static sched_qos_pdev &saved()
    {
        static sched_qos_pdev s;
        return s;
    }
    explicit atf_guard(rig &rr) : r(rr), p(sched_algo_qos_pdev(rr.ctx))
    {
        memcpy((void *)&saved(), (const void *)p, sizeof(*p));
        for (uint32_t i = 0; i < kTids; i++)
            r.tid[i * kTidsPerPeer].frq.num_mpdus = (int16_t)(1u + (i * 37u) % 61u);
    }
    ~atf_guard()
    {
        for (uint32_t i = 0; i < kTids; i++)
            r.tid[i * kTidsPerPeer].frq.num_mpdus = 1;
        memcpy((void *)p, (const void *)&saved(), sizeof(*p));
        g_sched_qos_cfg = cfg;
    }
    atf_guard(const atf_guard &) = delete;
    atf_guard &operator=(const atf_guard &) = delete;
};

BENCH_OP void bench_op_sched_qos_sort_atf(sched_txq_ctxt *q, sch_result *res) { sched_algo_qos_master_sort(q, res, 0); }
BENCH_OP void bench_op_sched_qos_sort_metrics0(sched_txq_ctxt *q, sch_result *res)
{
    sched_algo_qos_master_sort(q, res, 0);
}

void sort_run(benchmark::State &state, bool atf)
{
    bench::state_guard keep;
    rig &r = the_rig();
    atf_guard g(r);
    r.enter(kTids, kTidsPerPeer);
    sched_qos_pdev *p = g.p;
    p->atf_cfg = atf ? 1u : 0u;
    p->scheme = atf ? SCHED_SCHEME_ATF : 0u;
    p->scheme_cnt++;
    for (uint32_t i = 0; i < kTids; i++) {
        sched_atf_peer &pe = p->peer[r.q[i].sw_peer_id].atf;
        pe.flags = atf ? (uint8_t)(SCHED_ATF_PF_PEER | SCHED_ATF_PF_EXPLICIT) : 0u;
        pe.pct = (float)(1u + i);
        pe.usage = 1.0f + (float)((i * 13u) % 29u);
        pe.pending_us = (i * 50u) % 400u;
    }
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->candidates = 1;
    res->pass_start_us = p->win.start_us + 1000;
    sched_qos_list &l = p->txq[q->txq_id].list[0];
    uint64_t listed = 0;
    bool named_path = true;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        l.flags |= SCHED_QOS_LIST_FULL;
        if (atf)
            bench_op_sched_qos_sort_atf(q, res);
        else
            bench_op_sched_qos_sort_metrics0(q, res);
        listed += l.count;
        const bool atf_preset = (p->bitmap & 0x7u) != 0;
        if (atf_preset != atf || (atf && (l.head == nullptr || !(l.head->vec[p->type_idx[1]] > 0.0f))))
            named_path = false;
    }
    const double passes = (double)state.iterations();
    state.counters["heap_bytes_per_pass"] = (double)(mallinfo2().uordblks - heap0) / passes;
    state.counters["containers_per_pass"] = (double)listed / passes;
    r.leave(kTids, kTidsPerPeer);
    if (!named_path)
        state.SkipWithError(atf ? "the sort did not rank by the ATF share metrics" : "the sort ranked by ATF metrics");
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_SchedQosSortAtf64(benchmark::State &state) { sort_run(state, true); }
BENCHMARK(BM_SchedQosSortAtf64);

void BM_SchedQosSortMetrics0_64(benchmark::State &state) { sort_run(state, false); }
BENCHMARK(BM_SchedQosSortMetrics0_64);

}  // namespace
