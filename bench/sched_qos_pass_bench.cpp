/*
 * Cost of one QoS pass (sched_algo_run_qos_scheduler) with 4, 16, 64 and
 * 256 stations, each an HE station with one registered TID (TID 0, a
 * block-ack session, frames queued) on transmit queue 0, beside a plain
 * alternative in the same run.  Each pass runs the full master sort of
 * both lists with the eligibility walk and mode qualification, the mode
 * choice of each list, downlink or uplink, the candidate-list selection
 * and the result with its user and RU records; rate control holds HE
 * MCS 7 for every station, so the DL OFDMA result of four users is placed
 * by the RU allocator.  The result's records are returned after each pass
 * (outside the time of the pass).
 *
 * The plain alternative takes the first TID of the sorted downlink
 * container list and fills a one-user result.
 *
 * Counters: the mean and the worst pass in ns (each pass timed on its
 * own), heap bytes (the C library's) taken per pass (0), users and the
 * transmit mode of the last result.  The benchmark puts back the QoS and
 * pass records, the peers' capability blocks, rates and settings it
 * changes.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/ratectrl.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_tx_send.h"
#include "wlan/wlan_vdev.h"

namespace {

using sched_bench::kPeers;
using sched_bench::kTidsPerPeer;
using sched_bench::rig;
using sched_bench::the_rig;

void fresh_pass(sch_result *res)
{
    memset(res, 0, SCH_RESULT_PASS_BYTES);
    res->dl.tail = &res->dl.head;
    res->ul.tail = &res->ul.head;
    res->candidates = 1;
    res->max_users = 8;
    res->flush_cnt = 0;
}

wal_tid *tid_of_peer(rig &r, uint32_t i) { return &r.tid[i * kTidsPerPeer]; }

/* The stations as HE stations with rates, and everything put back. */
struct pass_guard {
    rig &r;
    uint32_t n;
    sched_qos_pdev *p;
    sched_qos_pass *ps;
    sched_qos_cfg qcfg = g_sched_qos_cfg;
    sched_txmode_cfg tcfg = g_sched_txmode_cfg;
    sched_qos_run_cfg rcfg = g_sched_qos_run_cfg;
    ru_alloc_ctx *saved_ru;
    uint8_t saved_cap;
    static sched_qos_pdev &saved_p()
    {
        static sched_qos_pdev s;
        return s;
    }
    static sched_qos_pass &saved_ps()
    {
        static sched_qos_pass s;
        return s;
    }
    static uint8_t (&data())[kPeers][64]
    {
        static uint8_t d[kPeers][64];
        return d;
    }
    static ru_alloc_ctx &ractx()
    {
        static ru_alloc_ctx c;
        return c;
    }
    wlan_peer wp[kPeers]{};
    rc_rate_obj rs[kPeers]{};
    rc_node *node[kPeers] = {};
    rc_rate_obj *own_rs[kPeers] = {};

    pass_guard(rig &rr, uint32_t nn)
        : r(rr), n(nn), p(sched_algo_qos_pdev(rr.ctx)), ps(sched_algo_qos_pass(rr.ctx)), saved_ru(rr.ctx->ru_ctx),
          saved_cap(rr.ctx->txq[0].user_cap)
    {
        memcpy((void *)&saved_p(), (const void *)p, sizeof(*p));
        memcpy((void *)&saved_ps(), (const void *)ps, sizeof(*ps));
        static uint8_t work48[48];
        ru_alloc_ctx &c = ractx();
        memset((void *)&c, 0, sizeof(c));
        c.pdev = &r.pdev;
        c.category = 2;
        c.n_rx_chains = 1;
        c.work48 = work48;
        r.ctx->ru_ctx = &c;
        r.ctx->txq[0].user_cap = 8;
        const uint16_t he7 = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
        for (uint32_t i = 0; i < n; i++) {
            memset(data()[i], 0, sizeof(data()[i]));
            data()[i][WAL_PEER_DATA_CAP_OFF] = 0x20;
            r.q[i].data = data()[i];
            wal_tid *t = tid_of_peer(r, i);
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            t->frq.num_mpdus = (int16_t)(1u + (i * 37u) % 61u);
            node[i] = rc_node_alloc(&wp[i], r.q[i].sw_peer_id, RC_RATE_LIMIT_NONE);
            if (node[i] != nullptr) {
                own_rs[i] = node[i]->rs;
                rc_rate_obj_init(&rs[i]);
                rs[i].su.group_mask = 1;
                rs[i].su.groups[0].cur_rix = (int16_t)he7;
                node[i]->rs = &rs[i];
            }
        }
    }
    ~pass_guard()
    {
        for (uint32_t i = 0; i < n; i++) {
            if (node[i] != nullptr) {
                node[i]->rs = own_rs[i];
                rc_node_free(&wp[i]);
            }
            r.q[i].data = nullptr;
            wal_tid *t = tid_of_peer(r, i);
            __atomic_fetch_and(&t->flags, ~WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            t->frq.num_mpdus = 1;
        }
        r.ctx->ru_ctx = saved_ru;
        r.ctx->txq[0].user_cap = saved_cap;
        memcpy((void *)p, (const void *)&saved_p(), sizeof(*p));
        memcpy((void *)ps, (const void *)&saved_ps(), sizeof(*ps));
        g_sched_qos_cfg = qcfg;
        g_sched_txmode_cfg = tcfg;
        g_sched_qos_run_cfg = rcfg;
    }
    pass_guard(const pass_guard &) = delete;
    pass_guard &operator=(const pass_guard &) = delete;
};

BENCH_OP void bench_op_sched_qos_pass(sched_txq_ctxt *q, sch_result *res) { sched_algo_run_qos_scheduler(q, res, 1); }

void BM_SchedQosPass(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    /* The records of the stations before the rig registers them. */
    auto *g = new pass_guard(r, n);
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
    r.leave(n, kTidsPerPeer);
    delete g;
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedQosPass)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

/* The plain alternative: the first TID of the sorted downlink list as a
 * one-user result. */
void BM_SchedQosPassPlainFirst(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    auto *g = new pass_guard(r, n);
    r.enter(n, kTidsPerPeer);
    sched_txq_ctxt *q = &r.ctx->txq[0];
    sch_result *res = &r.ctx->result;
    fresh_pass(res);
    res->pass_start_us = cmnos_time_us();
    g->p->txq[0].list[0].flags |= SCHED_QOS_LIST_FULL;
    sched_algo_qos_master_sort(q, res, 0);
    const sched_qos_list &l = g->p->txq[0].list[0];
    uint64_t total_ns = 0, worst_ns = 0;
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
    }
    const double passes = (double)state.iterations();
    state.counters["mean_ns"] = (double)total_ns / passes;
    state.counters["worst_ns"] = (double)worst_ns;
    fresh_pass(res);
    r.leave(n, kTidsPerPeer);
    delete g;
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedQosPassPlainFirst)->Arg(4)->Arg(16)->Arg(64)->Arg(256);

BENCH_RATIO("BM_SchedQosPass/4", "BM_SchedQosPassPlainFirst/4", "vs_first");
BENCH_RATIO("BM_SchedQosPass/16", "BM_SchedQosPassPlainFirst/16", "vs_first");
BENCH_RATIO("BM_SchedQosPass/64", "BM_SchedQosPassPlainFirst/64", "vs_first");
BENCH_RATIO("BM_SchedQosPass/256", "BM_SchedQosPassPlainFirst/256", "vs_first");

}  // namespace
