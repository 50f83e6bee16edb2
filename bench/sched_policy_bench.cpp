/*
 * Cost of the scheduler's policies on their own, beside plain alternatives
 * in the same run, with 16, 64, 256 and 1024 registered TIDs (TID 0 of one
 * peer each, every one with frames queued, all on transmit queue 0):
 *
 *  - the round-robin round (sched_algo_run_rr_scheduler_tidq0 on list 0,
 *    its result cleared before and its user records freed after, as a
 *    scheduling round does) of HE stations: the head TID is offered and
 *    gathers further users of its vdev into a DL OFDMA round placed by
 *    the RU allocator, the list rebuilt and the extra list collected; the
 *    benchmark fails unless the rounds serve two TIDs or more each on
 *    average (counters: users per round, the share of rounds with more
 *    than one user).  The plain
 *    alternative rotates an array of the same TID pointers: the head and
 *    the next TIDs with frames taken up to the same user count, the head
 *    index moved past them, and up to 16 following pointers copied as the
 *    extra list.
 *  - the QoS master sort of the downlink list (sched_algo_qos_master_sort):
 *    a full sort (the metrics and eligibility of every registered TID,
 *    the bounded heap of at most 50, the container list, the eligibility
 *    pass) and an incremental pass (the metrics of the listed containers
 *    recomputed and re-sorted, as after a completion that asks for it,
 *    then the eligibility pass).  The plain alternatives take the same
 *    metric vectors, computed once before the run: a bounded min-heap of
 *    50 with std::push_heap / std::pop_heap then std::sort_heap for the
 *    full sort, std::make_heap and std::sort_heap of the kept vectors for
 *    the incremental pass.  The firmware's figures include the metric and
 *    eligibility work the alternatives leave out.
 *
 * The TIDs queue 1 to 61 frames each, so that the vectors differ.  Every
 * benchmark puts back the QoS record and settings it changes.  Counters:
 * heap bytes (the C library's) taken per operation, 0; users served per
 * round; containers listed per pass, and full sorts per incremental
 * pass (0).
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_peer.h"

namespace {

using sched_bench::kPeers;
using sched_bench::kTidsPerPeer;
using sched_bench::rig;
using sched_bench::the_rig;

constexpr uint32_t kExtra = 16;
constexpr uint32_t kUsers = 4;

/* The result as a scheduling pass clears it. */
void fresh_pass(sch_result *res)
{
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->candidates = 1;
    res->flush_cnt = 0;
}

wal_tid *tid_of_peer(rig &r, uint32_t i) { return &r.tid[i * kTidsPerPeer]; }

/* The QoS record and settings as the benchmark found them, and the frame
 * counts of the TIDs it uses: put back on destruction (after the TIDs
 * left the rig). */
struct qos_guard {
    rig &r;
    uint32_t n;
    sched_qos_pdev *p;
    sched_qos_cfg cfg = g_sched_qos_cfg;
    static sched_qos_pdev &saved()
    {
        static sched_qos_pdev s;
        return s;
    }

    qos_guard(rig &rr, uint32_t nn) : r(rr), n(nn), p(sched_algo_qos_pdev(rr.ctx))
    {
        memcpy((void *)&saved(), (const void *)p, sizeof(*p));
        for (uint32_t i = 0; i < n; i++)
            tid_of_peer(r, i)->frq.num_mpdus = (int16_t)(1u + (i * 37u) % 61u);
    }
    ~qos_guard()
    {
        for (uint32_t i = 0; i < n; i++)
            tid_of_peer(r, i)->frq.num_mpdus = 1;
        memcpy((void *)p, (const void *)&saved(), sizeof(*p));
        g_sched_qos_cfg = cfg;
    }
    qos_guard(const qos_guard &) = delete;
    qos_guard &operator=(const qos_guard &) = delete;
};

/* ---- round robin ------------------------------------------------------------------------------------ */

BENCH_OP void bench_op_sched_rr_round(sched_txq_ctxt *q, sch_result *res)
{
    sched_algo_run_rr_scheduler_tidq0(q, 0, res, 1);
}

void BM_SchedRrRound(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    /* HE stations: the primary gathers users of its vdev into a DL OFDMA
     * round. */
    auto *he = new sched_bench::he_stations(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    uint64_t served = 0, multi = 0;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        fresh_pass(res);
        res->max_users = 8;
        bench_op_sched_rr_round(q, res);
        served += res->num_users;
        multi += res->num_users > 1 ? 1u : 0u;
        sched_algo_free_result_lists(r.ctx, res);
    }
    const double rounds = (double)state.iterations();
    state.counters["heap_bytes_per_round"] = (double)(mallinfo2().uordblks - heap0) / rounds;
    state.counters["users_per_round"] = (double)served / rounds;
    state.counters["multi_user_rounds"] = (double)multi / rounds;
    /* The named path: the rounds serve several TIDs each (at 1024 stations
     * the stations past rate control's node pool have no rate and are
     * served alone). */
    if (served < 2u * (uint64_t)state.iterations())
        state.SkipWithError("the rounds served one TID each");
    r.leave(n, kTidsPerPeer);
    delete he;
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedRrRound)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

/* The plain alternative: a rotation of an array of the TID pointers that
 * takes the head and the next TIDs with frames, up to the users the round
 * serves (4), and copies up to 16 following pointers as the extra list. */
void BM_SchedRrRoundPlainRotate(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    static wal_tid *ring[kPeers];
    wal_tid *extra[kExtra];
    wal_tid *users[kUsers];
    for (uint32_t i = 0; i < n; i++)
        ring[i] = tid_of_peer(r, i);
    uint32_t head = 0;
    uint64_t served = 0;
    const uint32_t n_extra = n < kExtra ? n : kExtra;
    for (auto _ : state) {
        uint32_t u = 0;
        for (uint32_t i = 0, k = head; i < n && u < kUsers; i++, k = k + 1u == n ? 0u : k + 1u)
            if (ring[k]->frq.num_mpdus > 0)
                users[u++] = ring[k];
        head = head + u >= n ? head + u - n : head + u;
        for (uint32_t i = 0, k = head; i < n_extra; i++, k = k + 1u == n ? 0u : k + 1u)
            extra[i] = ring[k];
        served += u;
        benchmark::DoNotOptimize(users);
        benchmark::DoNotOptimize(extra);
        benchmark::ClobberMemory();
    }
    state.counters["users_per_round"] = (double)served / (double)state.iterations();
    if (served < 2u * (uint64_t)state.iterations())
        state.SkipWithError("the rounds served one TID each");
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedRrRoundPlainRotate)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

/* ---- the QoS master sort ------------------------------------------------------------------------------ */

BENCH_OP void bench_op_sched_qos_sort(sched_txq_ctxt *q, sch_result *res) { sched_algo_qos_master_sort(q, res, 0); }

/* A master-sort benchmark: full (each pass a full sort) or incremental
 * (one full sort before the run, then each pass re-sorts). */
void qos_sort_run(benchmark::State &state, bool full)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    qos_guard qkeep(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    sched_qos_list &l = qkeep.p->txq[q->txq_id].list[0];
    if (!full) {
        g_sched_qos_cfg.always_incremental = 1;
        l.flags |= SCHED_QOS_LIST_FULL;
        bench_op_sched_qos_sort(q, res);
    }
    const uint32_t sorts0 = l.sorts;
    uint64_t listed = 0;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        l.flags |= full ? SCHED_QOS_LIST_FULL : SCHED_QOS_LIST_RESORT;
        bench_op_sched_qos_sort(q, res);
        listed += l.count;
    }
    const double passes = (double)state.iterations();
    state.counters["heap_bytes_per_pass"] = (double)(mallinfo2().uordblks - heap0) / passes;
    state.counters["containers_per_pass"] = (double)listed / passes;
    if (!full) /* the sort count is 16 bits: read only where it stands still */
        state.counters["full_sorts_per_pass"] = (double)(uint16_t)(l.sorts - sorts0) / passes;
    r.leave(n, kTidsPerPeer);
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_SchedQosSortFull(benchmark::State &state) { qos_sort_run(state, true); }
BENCHMARK(BM_SchedQosSortFull)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

void BM_SchedQosSortIncremental(benchmark::State &state) { qos_sort_run(state, false); }
BENCHMARK(BM_SchedQosSortIncremental)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

/* The metric vectors the firmware computes for the n TIDs, and how many
 * of their metrics count. */
struct vectors {
    float v[kPeers][SCHED_QOS_METRICS];
    uint32_t metrics = 0;
};

void vectors_of(rig &r, uint32_t n, vectors &out)
{
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sched_qos_pdev *p = sched_algo_qos_pdev(r.ctx);
    sched_algo_qos_weight_config(r.ctx);
    const uint64_t now = cmnos_time_us();
    for (uint32_t i = 0; i < n; i++)
        (void)sched_algo_qos_weights_calc(q, sched_algo_qos_tid_find(r.ctx, tid_of_peer(r, i)), now, out.v[i]);
    out.metrics = p->n_metrics;
}

/* Strictly greater, metric by metric. */
struct greater_vec {
    uint32_t m;
    bool operator()(const float *a, const float *b) const
    {
        for (uint32_t i = 0; i < m; i++)
            if (a[i] != b[i])
                return a[i] > b[i];
        return false;
    }
};

/* The plain alternatives: full (bounded heap over every vector, then
 * sorted) or re-sort (the kept vectors heaped and sorted again). */
void plain_heap_run(benchmark::State &state, bool full)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    static vectors vs;
    {
        qos_guard qkeep(r, n);
        r.enter(n, kTidsPerPeer);
        vectors_of(r, n, vs);
        r.leave(n, kTidsPerPeer);
    }
    const greater_vec gt{vs.metrics};
    const float *heap[SCHED_QOS_HEAP_MAX];
    uint32_t size = 0;
    auto bounded_sort = [&] {
        size = 0;
        for (uint32_t i = 0; i < n; i++) {
            const float *v = vs.v[i];
            if (size < SCHED_QOS_HEAP_MAX) {
                heap[size++] = v;
                std::push_heap(heap, heap + size, gt);
            } else if (gt(v, heap[0])) {
                std::pop_heap(heap, heap + size, gt);
                heap[size - 1u] = v;
                std::push_heap(heap, heap + size, gt);
            }
        }
        std::sort_heap(heap, heap + size, gt);
    };
    bounded_sort();
    const float *kept[SCHED_QOS_HEAP_MAX];
    std::copy(heap, heap + size, kept);
    for (auto _ : state) {
        if (full) {
            bounded_sort();
        } else {
            std::copy(kept, kept + size, heap);
            std::make_heap(heap, heap + size, gt);
            std::sort_heap(heap, heap + size, gt);
        }
        benchmark::DoNotOptimize(heap);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_SchedQosSortPlainHeap(benchmark::State &state) { plain_heap_run(state, true); }
BENCHMARK(BM_SchedQosSortPlainHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

void BM_SchedQosResortPlainHeap(benchmark::State &state) { plain_heap_run(state, false); }
BENCHMARK(BM_SchedQosResortPlainHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

BENCH_RATIO("BM_SchedRrRound/16", "BM_SchedRrRoundPlainRotate/16", "vs_rotate");
BENCH_RATIO("BM_SchedRrRound/64", "BM_SchedRrRoundPlainRotate/64", "vs_rotate");
BENCH_RATIO("BM_SchedRrRound/256", "BM_SchedRrRoundPlainRotate/256", "vs_rotate");
BENCH_RATIO("BM_SchedRrRound/1024", "BM_SchedRrRoundPlainRotate/1024", "vs_rotate");
BENCH_RATIO("BM_SchedQosSortFull/16", "BM_SchedQosSortPlainHeap/16", "vs_heap");
BENCH_RATIO("BM_SchedQosSortFull/64", "BM_SchedQosSortPlainHeap/64", "vs_heap");
BENCH_RATIO("BM_SchedQosSortFull/256", "BM_SchedQosSortPlainHeap/256", "vs_heap");
BENCH_RATIO("BM_SchedQosSortFull/1024", "BM_SchedQosSortPlainHeap/1024", "vs_heap");
BENCH_RATIO("BM_SchedQosSortIncremental/16", "BM_SchedQosResortPlainHeap/16", "vs_heap");
BENCH_RATIO("BM_SchedQosSortIncremental/64", "BM_SchedQosResortPlainHeap/64", "vs_heap");
BENCH_RATIO("BM_SchedQosSortIncremental/256", "BM_SchedQosResortPlainHeap/256", "vs_heap");
BENCH_RATIO("BM_SchedQosSortIncremental/1024", "BM_SchedQosResortPlainHeap/1024", "vs_heap");

}  // namespace
