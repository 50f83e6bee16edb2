/*
 * Cost of one QoS pass (sched_algo_run_qos_scheduler) with 16, 64, 256 and
 * 1024 stations, each an HE station with one registered TID (TID 0, a
 * block-ack session, frames queued) on transmit queue 0, beside a plain
 * alternative in the same run.  Each pass runs the full master sort of
 * both lists with the eligibility walk and mode qualification, the mode
 * choice of each list, downlink or uplink, the candidate-list selection
 * and the result with its user and RU records; rate control holds HE
 * MCS 7 for every station, so the DL OFDMA result of four users is placed
 * by the RU allocator.  The result's records are returned after each pass
 * (outside the time of the pass).
 *
 * BM_SchedQosPassSteady times the same pass between full sorts, as the
 * lists' sort-need leaves it: the kept containers refreshed in place, each
 * with the eligibility verdict and metric vector it kept, and the result's
 * RU allocation and aggregation shares the kept ones;
 * BM_SchedQosPassSteadyPlain the same pass with that cache off.
 *
 * The plain alternative takes the first TID of the sorted downlink
 * container list and fills a one-user result.
 *
 * Counters: the mean and the worst pass in ns (each pass timed on its
 * own), heap bytes (the C library's) taken per pass (0), users and the
 * transmit mode of the last result, the TIDs on the downlink list.  Both
 * benchmarks fail unless every station's TID is on the list, the
 * container list holds as many as the stations (at most its capacity)
 * and users were scheduled.  The benchmark puts back the QoS and
 * pass records, the peers' capability blocks, rates and settings it
 * changes.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/ratectrl.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_send.h"
#include "wlan/wlan_vdev.h"

namespace {

using sched_bench::he_stations;
using sched_bench::kTidsPerPeer;
using sched_bench::rig;
using sched_bench::the_rig;

/* Whether the pass ran its named path: every station's TID on the
 * downlink list, the list's containers as many as the stations (at most
 * the capacity), and users scheduled. */
bool check_path(benchmark::State &state, const sched_qos_pdev *p, uint32_t n, uint64_t users)
{
    const sched_qos_list &l = p->txq[0].list[0];
    const uint32_t want = n < g_sched_qos_cfg.container_cap ? n : g_sched_qos_cfg.container_cap;
    if (l.reg_count != n) {
        state.SkipWithError("not every station's TID is on the downlink list");
        return false;
    }
    if (l.count != want) {
        state.SkipWithError("the container list does not hold the stations' best TIDs");
        return false;
    }
    if (users == 0) {
        state.SkipWithError("no TID was scheduled");
        return false;
    }
    return true;
}

void fresh_pass(sch_result *res)
{
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->candidates = 1;
    res->max_users = 8;
    res->flush_cnt = 0;
}

BENCH_OP void bench_op_sched_qos_pass(sched_txq_ctxt *q, sch_result *res) { sched_algo_run_qos_scheduler(q, res, 1); }

void BM_SchedQosPass(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    /* The records of the stations before the rig registers them. */
    auto *g = new he_stations(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sched_qos_pdev *p = g->p;
    sch_result *res = &r.ctx->result;
    uint64_t users = 0, total_ns = 0, worst_ns = 0;
    uint32_t mode = 14;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        fresh_pass(res);
        res->pass_start_us = cmnos_time_us();
        p->txq[0].list[0].flags |= SCHED_QOS_LIST_FULL;
        p->txq[0].list[1].flags |= SCHED_QOS_LIST_FULL;
        const auto t0 = std::chrono::steady_clock::now();
        bench_op_sched_qos_pass(q, res);
        const uint64_t ns =
            (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        total_ns += ns;
        worst_ns = ns > worst_ns ? ns : worst_ns;
        users += res->num_users;
        mode = res->tx_mode;
        state.PauseTiming();
        sched_algo_free_result_lists(r.ctx, res);
        state.ResumeTiming();
    }
    const double passes = (double)state.iterations();
    state.counters["heap_bytes_per_pass"] = (double)(mallinfo2().uordblks - heap0) / passes;
    state.counters["mean_ns"] = (double)total_ns / passes;
    state.counters["worst_ns"] = (double)worst_ns;
    state.counters["users_per_pass"] = (double)users / passes;
    state.counters["tx_mode"] = (double)mode;
    state.counters["tids_listed"] = (double)p->txq[0].list[0].reg_count;
    (void)check_path(state, p, n, users);
    r.leave(n, kTidsPerPeer);
    delete g;
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedQosPass)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

BENCH_OP void bench_op_sched_qos_pass_steady(sched_txq_ctxt *q, sch_result *res)
{
    sched_algo_run_qos_scheduler(q, res, 1);
}

BENCH_OP void bench_op_sched_qos_pass_steady_plain(sched_txq_ctxt *q, sch_result *res)
{
    sched_algo_run_qos_scheduler(q, res, 1);
}

/* The users of a built result in order: each one's TID, bandwidth, RU
 * and rates. */
struct placed_user {
    const wal_tid *tid;
    uint32_t bw, ru_size, ru_idx;
    std::vector<uint16_t> rix;
    std::vector<uint32_t> rc_flags;
    bool operator==(const placed_user &o) const
    {
        return tid == o.tid && bw == o.bw && ru_size == o.ru_size && ru_idx == o.ru_idx && rix == o.rix &&
               rc_flags == o.rc_flags;
    }
};
std::vector<placed_user> result_users(const sch_result *res)
{
    std::vector<placed_user> out;
    for (const sched_user_rec *u = res->dl.head; u != nullptr; u = u->next)
        out.push_back({u->tidq,
                       u->bw_idx,
                       u->ru_size[u->bw_idx % SCHED_BWS],
                       u->ru_idx,
                       std::vector<uint16_t>(u->rix, u->rix + SCHED_BWS),
                       std::vector<uint32_t>(u->rc_flags, u->rc_flags + SCHED_BWS)});
    return out;
}

/* The pass as the scheduler runs it between full sorts: the lists'
 * sort-need decides, and with every station's TID holding frames and the
 * lists at their capacity it asks for none, so each pass refreshes the
 * kept containers' metrics and eligibility in place.  The full sort that
 * a list's age asks for (every 400 ms) is BM_SchedQosPass's; here the age
 * is set past the run, so that no timed pass is one.  One untimed pass
 * sorts fully first.
 *
 * BM_SchedQosPassSteady runs it with the kept verdicts (the default): no
 * TID's state changes between passes, so every container's verdict and
 * metric vector come from what the container kept, and the result's RU
 * allocation from the kept one.  Proves the cached pass's cost at each
 * size: the benchmark fails unless every timed pass reused the verdict of
 * every kept container and checked none again (and, with a pass in
 * which the ATF window stood, reused kept metric vectors: a move of the
 * window computes them again), took every RU allocation
 * it asked for from the kept one and its aggregation shares from the
 * kept ones, and unless a pass without the cache,
 * run after the timed ones, picks the same users, RUs, rates and rate flags as a
 * cached pass.  BM_SchedQosPassSteadyPlain runs the same
 * passes with the cache off (every TID checked and its vector computed
 * each pass, the allocator run) and fails when a verdict, vector or
 * allocation was reused.  Both fail when a timed
 * pass sorted a list fully, or when the checks of BM_SchedQosPass fail. */
void steady(benchmark::State &state, bool cache, void (*op)(sched_txq_ctxt *, sch_result *))
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    auto *g = new he_stations(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sched_qos_pdev *p = g->p;
    sch_result *res = &r.ctx->result;
    const uint8_t cache0 = g_sched_qos_cfg.elig_cache;
    g_sched_qos_cfg.sort_age_ms = 0xFFFFu;
    g_sched_qos_cfg.elig_cache = cache ? 1u : 0u;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    p->txq[0].list[0].flags |= SCHED_QOS_LIST_FULL;
    p->txq[0].list[1].flags |= SCHED_QOS_LIST_FULL;
    sched_algo_run_qos_scheduler(q, res, 1);
    sched_algo_free_result_lists(r.ctx, res);
    const uint32_t sorts0 = p->txq[0].list[0].sorts;
    const uint32_t hits0 = p->elig_hits, misses0 = p->elig_misses, vec0 = p->vec_hits, win0 = p->win.id;
    const uint32_t allocs0 = ru_alloc_call_count(), kept_allocs0 = ru_alloc_kept_count();
    const uint32_t kept_aggr0 = sched_algo_aggr_kept_count();
    uint64_t users = 0, total_ns = 0, worst_ns = 0;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        fresh_pass(res);
        res->pass_start_us = cmnos_time_us();
        const auto t0 = std::chrono::steady_clock::now();
        op(q, res);
        const uint64_t ns =
            (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        total_ns += ns;
        worst_ns = ns > worst_ns ? ns : worst_ns;
        users += res->num_users;
        state.PauseTiming();
        sched_algo_free_result_lists(r.ctx, res);
        state.ResumeTiming();
    }
    const double passes = (double)state.iterations();
    const uint32_t full = (uint32_t)(uint16_t)(p->txq[0].list[0].sorts - sorts0);
    const uint32_t hits = p->elig_hits - hits0, misses = p->elig_misses - misses0, vec_hits = p->vec_hits - vec0;
    const uint32_t kept = p->txq[0].list[0].count;
    const uint32_t allocs = ru_alloc_call_count() - allocs0, kept_allocs = ru_alloc_kept_count() - kept_allocs0;
    const uint32_t kept_aggr = sched_algo_aggr_kept_count() - kept_aggr0;
    state.counters["heap_bytes_per_pass"] = (double)(mallinfo2().uordblks - heap0) / passes;
    state.counters["mean_ns"] = (double)total_ns / passes;
    state.counters["worst_ns"] = (double)worst_ns;
    state.counters["users_per_pass"] = (double)users / passes;
    state.counters["full_sorts"] = (double)full;
    state.counters["kept_verdicts_per_pass"] = (double)hits / passes;
    state.counters["kept_vectors_per_pass"] = (double)vec_hits / passes;
    state.counters["ru_allocs_per_pass"] = (double)allocs / passes;
    state.counters["kept_ru_allocs_per_pass"] = (double)kept_allocs / passes;
    state.counters["kept_aggr_sizings_per_pass"] = (double)kept_aggr / passes;
    /* The same pass with and without the cache: the same users. */
    std::vector<placed_user> with, without;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    sched_algo_run_qos_scheduler(q, res, 1);
    with = result_users(res);
    sched_algo_free_result_lists(r.ctx, res);
    g_sched_qos_cfg.elig_cache = 0;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    sched_algo_run_qos_scheduler(q, res, 1);
    without = result_users(res);
    sched_algo_free_result_lists(r.ctx, res);
    g_sched_qos_cfg.elig_cache = cache0;
    if (check_path(state, p, n, users)) {
        if (full != 0)
            state.SkipWithError("a timed pass sorted a list fully");
        else if (cache && (misses != 0 || (double)hits != passes * kept))
            state.SkipWithError("a timed pass checked a kept container's TID again");
        else if (cache && vec_hits == 0 && (double)(uint32_t)(p->win.id - win0) + 1.0 < passes)
            state.SkipWithError("no timed pass reused a kept container's metric vector");
        else if (cache && kept_allocs != allocs)
            state.SkipWithError("a timed pass ran the RU allocator for the kept users");
        else if (cache && (double)kept_aggr != passes)
            state.SkipWithError("a timed pass sized the kept users' aggregation again");
        else if (!cache && (hits != 0 || vec_hits != 0 || kept_allocs != 0 || kept_aggr != 0))
            state.SkipWithError(
                "a pass without the cache reused a kept verdict, vector, RU allocation or aggregation sizing");
        else if (with.empty() || !(with == without))
            state.SkipWithError("the cached and the plain pass picked different users, RUs, rates or rate flags");
    }
    r.leave(n, kTidsPerPeer);
    delete g;
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_SchedQosPassSteady(benchmark::State &state) { steady(state, true, bench_op_sched_qos_pass_steady); }
BENCHMARK(BM_SchedQosPassSteady)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

void BM_SchedQosPassSteadyPlain(benchmark::State &state) { steady(state, false, bench_op_sched_qos_pass_steady_plain); }
BENCHMARK(BM_SchedQosPassSteadyPlain)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

/* The plain alternative: the first TID of the sorted downlink list as a
 * one-user result. */
void BM_SchedQosPassPlainFirst(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    auto *g = new he_stations(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    g->p->txq[0].list[0].flags |= SCHED_QOS_LIST_FULL;
    sched_algo_qos_master_sort(q, res, 0);
    const sched_qos_list &l = g->p->txq[0].list[0];
    uint64_t total_ns = 0, worst_ns = 0, users = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const sched_qos_container *c = l.head;
        res->user_tidq[0] = c != nullptr && c->qt != nullptr ? c->qt->tid : nullptr;
        res->num_users = res->user_tidq[0] != nullptr ? 1u : 0u;
        res->tx_mode = 0;
        res->candidates = 1;
        res->user_pos[0] = 0;
        benchmark::DoNotOptimize(res);
        benchmark::ClobberMemory();
        const uint64_t ns =
            (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        total_ns += ns;
        worst_ns = ns > worst_ns ? ns : worst_ns;
        users += res->num_users;
    }
    const double passes = (double)state.iterations();
    state.counters["mean_ns"] = (double)total_ns / passes;
    state.counters["worst_ns"] = (double)worst_ns;
    state.counters["users_per_pass"] = (double)users / passes;
    (void)check_path(state, g->p, n, users);
    fresh_pass(res);
    r.leave(n, kTidsPerPeer);
    delete g;
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedQosPassPlainFirst)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

BENCH_RATIO("BM_SchedQosPass/16", "BM_SchedQosPassPlainFirst/16", "vs_first");
BENCH_RATIO("BM_SchedQosPass/64", "BM_SchedQosPassPlainFirst/64", "vs_first");
BENCH_RATIO("BM_SchedQosPass/256", "BM_SchedQosPassPlainFirst/256", "vs_first");
BENCH_RATIO("BM_SchedQosPass/1024", "BM_SchedQosPassPlainFirst/1024", "vs_first");
BENCH_RATIO("BM_SchedQosPassSteady/256", "BM_SchedQosPassPlainFirst/256", "vs_first");
BENCH_RATIO("BM_SchedQosPassSteady/1024", "BM_SchedQosPassPlainFirst/1024", "vs_first");
BENCH_RATIO("BM_SchedQosPassSteady/16", "BM_SchedQosPassSteadyPlain/16", "vs_uncached");
BENCH_RATIO("BM_SchedQosPassSteady/64", "BM_SchedQosPassSteadyPlain/64", "vs_uncached");
BENCH_RATIO("BM_SchedQosPassSteady/256", "BM_SchedQosPassSteadyPlain/256", "vs_uncached");
BENCH_RATIO("BM_SchedQosPassSteady/1024", "BM_SchedQosPassSteadyPlain/1024", "vs_uncached");

}  // namespace
