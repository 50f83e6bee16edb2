/*
 * The MU EDCA decision and the per-AC air-time estimate.
 *
 * One MU EDCA decision over four ACs of five HE stations with uplink
 * statistics (the uplink-MU state, the AP EDCA rule and the MU EDCA record
 * of each AC, and the change test of the report), and one air-time
 * estimate over a measured interval with DL air time on every AC (shares,
 * OBSS change test, per-AC case, ordering and the 112-byte message);
 * beside a plain pass over the same per-AC records.  Neither allocates
 * or reaches a pdev: the records live in the benchmark.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "sched/sched_muedca.h"
#include "sched/sched_pmlo.h"

namespace {

struct muedca_rig {
    sched_muedca_pdev m{};
    sched_muedca_ac_in in[4]{};
    muedca_rig()
    {
        for (uint32_t ac = 0; ac < 4; ac++) {
            in[ac].sta.trig_capable_user_count = 5;
            in[ac].sta.num_sta = 5;
            in[ac].sta.ul_ppdu = 800;
            in[ac].sta.ulmu_ppdu = 200;
            in[ac].ul_hist = 0xFFFFu;
            m.trig_status[ac] = SCHED_MUEDCA_ST_PSD_BOOST;
        }
        m.state = 1;
    }
};

BENCH_OP uint32_t bench_op_muedca_decision(muedca_rig *r)
{
    sched_muedca_pdev &m = r->m;
    m.state = (uint8_t)sched_muedca_state(&r->in[0], 0);
    sched_edca_ac cur[4];
    for (uint32_t ac = 0; ac < 4; ac++) {
        (void)sched_edca_ac_defaults(&cur[ac], ac);
        sched_muedca_ap_edca(&m, ac, &r->in[ac], 0, &cur[0], &cur[ac]);
    }
    sched_mu_edca_rec rec[4];
    for (uint32_t ac = 0; ac < 4; ac++)
        rec[ac] = sched_muedca_compute(&m, ac, &r->in[ac], 0);
    const bool send = sched_muedca_report_needed(&m, rec);
    sched_muedca_report_done(&m, rec);
    return (send ? 1u : 0u) | (uint32_t)rec[0].aifsn << 8;
}

void BM_MuEdcaDecision(benchmark::State &state)
{
    static muedca_rig r;
    const uint32_t t3 = r.m.cnt.table[3];
    uint32_t last = 0;
    for (auto _ : state) {
        last = bench_op_muedca_decision(&r);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations());
    /* Status 3 with trigger-capable users only: table 3 (AIFSN 0) on all
     * four ACs of every decision. */
    if (r.m.cnt.table[3] - t3 != 4 * state.iterations() || (last >> 8) != 0)
        state.SkipWithError("the decision did not take table 3 on every AC");
}
BENCHMARK(BM_MuEdcaDecision);

void pmlo_fill(pmlo_ctxt *p)
{
    p->period_ms = 1000;
    p->sum_cycles = 1000000;
    p->sum_busy = 600000;
    p->sum_pre_rx = 200000;
    p->sum_my_rx = 100000;
    p->sum_tx = 200000;
    p->samples = 20;
    for (uint32_t ac = 0; ac < 4; ac++) {
        p->ac[ac].dl_air_us = 50000u * (ac + 1);
        p->ac[ac].dl_txop_ovh_us = 5000;
        p->ac[ac].tid_count_sum = 40;
    }
}

BENCH_OP void bench_op_pmlo_estimate(pmlo_ctxt *p, uint8_t *msg) { pmlo_estimate_build(p, msg); }

void BM_PmloEstimate(benchmark::State &state)
{
    static pmlo_ctxt p{};
    static uint8_t msg[PMLO_ESTIMATE_BYTES];
    const uint32_t before = p.estimates;
    for (auto _ : state) {
        state.PauseTiming();
        pmlo_fill(&p);
        state.ResumeTiming();
        bench_op_pmlo_estimate(&p, msg);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    if (p.estimates - before != state.iterations() || msg[37] == 0)
        state.SkipWithError("the estimate did not run over a measured interval");
}
BENCHMARK(BM_PmloEstimate);

/* The plain alternative: one pass summing the same per-AC records. */
BENCH_OP uint32_t bench_op_plain_ac_pass(const sched_muedca_ac_in *in, const pmlo_ac_rec *a)
{
    uint32_t s = 0;
    for (uint32_t ac = 0; ac < 4; ac++)
        s += in[ac].sta.trig_capable_user_count + in[ac].sta.ul_ppdu + (uint32_t)a[ac].dl_air_us + a[ac].tid_count_sum;
    return s;
}

void BM_PlainAcPass(benchmark::State &state)
{
    static muedca_rig r;
    static pmlo_ctxt p{};
    pmlo_fill(&p);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_ac_pass(r.in, p.ac));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAcPass);

}  // namespace

BENCH_RATIO("BM_MuEdcaDecision", "BM_PlainAcPass", "vs_plain_ac_pass");
BENCH_RATIO("BM_PmloEstimate", "BM_PlainAcPass", "vs_plain_ac_pass");
