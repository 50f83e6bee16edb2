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
 * The third benchmark runs the same sort in the SAWF-only preset and then
 * weights and splits the five MSDU queues of each of the 64 TIDs by their
 * service classes; it fails unless every TID's weighting and split
 * succeed.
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
#include "sched/sched_sawf_weight.h"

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

/* Five MSDU queues per TID, bound to classes with a delay bound, a service
 * interval, a minimum throughput and none of them (credit only). */
struct sawf_set {
    sched_sawf_class cls[4];
    sched_sawf_stats st[kTids][SCHED_SAWF_MSDUQS];
    sched_sawf_msduq mq[kTids][SCHED_SAWF_MSDUQS];
    sched_sawf_tid tid[kTids];
    void fill()
    {
        memset((void *)this, 0, sizeof(*this));
        cls[0].delay_ms = 20;
        cls[0].si_ms = SCHED_SAWF_NONE16;
        cls[1].si_ms = 10;
        cls[1].delay_ms = SCHED_SAWF_NONE16;
        cls[2].min_tput = 20000;
        cls[2].si_ms = cls[2].delay_ms = SCHED_SAWF_NONE16;
        cls[3].si_ms = cls[3].delay_ms = SCHED_SAWF_NONE16;
        for (uint32_t i = 0; i < kTids; i++) {
            sched_sawf_tid &t = tid[i];
            t.mode_byte = 1;
            t.units = (uint16_t)(8u + i % 9u);
            t.unit_size = 256;
            for (uint32_t k = 0; k < SCHED_SAWF_MSDUQS; k++) {
                sched_sawf_msduq &m = mq[i][k];
                m.cls = &cls[(i + k) % 4u];
                m.stats = &st[i][k];
                m.fcredit = 1.0f + (float)((i * 7u + k * 3u) % 11u);
                m.hol_word = (uint32_t)(1000u + k * 10u) << 12;
                m.last_srv_ms = 100u + k;
                st[i][k].served = 500u + 300u * k + 17u * i;
                st[i][k].ingress = 900u + 200u * k;
                st[i][k].credit = 400u + 100u * k;
                t.q[k] = &m;
                t.q_byte[k] = 1;
            }
        }
    }
};

BENCH_OP void bench_op_sched_qos_sort_sawf(sched_txq_ctxt *q, sch_result *res, sawf_set *w, uint64_t now_us,
                                           uint32_t *fails)
{
    sched_algo_qos_master_sort(q, res, 0);
    float maxima[SCHED_SAWF_TERMS] = {};
    uint32_t out[SCHED_SAWF_MSDUQS];
    for (uint32_t i = 0; i < kTids; i++) {
        uint32_t flags = 0;
        if (sched_algo_sawf_msduq_weights(&w->tid[i], 150, 1100, now_us, now_us - 100000, maxima, &flags) != 0 ||
            sched_algo_sawf_msduq_split(&w->tid[i], out) != 0)
            (*fails)++;
    }
}

void BM_SchedQosSortSawf64(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    atf_guard g(r);
    const sched_sawf_wcfg wcfg = g_sched_sawf_wcfg;
    const sched_sawf_cnt cnt = *sched_algo_sawf_cnt_get();
    r.enter(kTids, kTidsPerPeer);
    sched_qos_pdev *p = g.p;
    p->atf_cfg = 0;
    p->scheme = 0;
    p->sawf_en = 1;
    p->scheme_cnt++;
    static sawf_set w;
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->candidates = 1;
    res->pass_start_us = p->win.start_us + 1000;
    sched_qos_list &l = p->txq[q->txq_id].list[0];
    uint32_t fails = 0;
    uint64_t listed = 0;
    bool sawf_preset = true;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        state.PauseTiming();
        w.fill();
        state.ResumeTiming();
        l.flags |= SCHED_QOS_LIST_FULL;
        bench_op_sched_qos_sort_sawf(q, res, &w, res->pass_start_us, &fails);
        listed += l.count;
        sawf_preset = sawf_preset && (p->bitmap & (1u << 3)) != 0;
    }
    const double passes = (double)state.iterations();
    state.counters["heap_bytes_per_pass"] = (double)(mallinfo2().uordblks - heap0) / passes;
    state.counters["containers_per_pass"] = (double)listed / passes;
    r.leave(kTids, kTidsPerPeer);
    g_sched_sawf_wcfg = wcfg;
    *sched_algo_sawf_cnt_get() = cnt;
    if (!sawf_preset)
        state.SkipWithError("the sort did not run the SAWF preset");
    else if (fails != 0)
        state.SkipWithError("a TID's MSDU queues were not weighted and split");
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedQosSortSawf64);

void BM_SchedQosSortAtf64(benchmark::State &state) { sort_run(state, true); }
BENCHMARK(BM_SchedQosSortAtf64);

void BM_SchedQosSortMetrics0_64(benchmark::State &state) { sort_run(state, false); }
BENCHMARK(BM_SchedQosSortMetrics0_64);

}  // namespace
