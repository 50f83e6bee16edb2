/*
 * Cost of the scheduler's per-TID decisions: the downlink eligibility
 * (sched_algo_tid_eligibility_fake_sleep) per TID of a 64-TID list whose
 * TIDs all have frames queued and no peer in fake sleep, and the
 * aggregation sizing (sched_algo_aggr_size_calc) per decision of 1, 4
 * and 8 users (four are sized).  The plain alternative reads the same TID
 * fields in a loop (state words, pending commands, queued frames, the
 * peer's flags and fake-sleep time) and, for the sizing, takes the
 * minimum of each user's target and an equal share of the budget.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "sched/sched_algo_run.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"

namespace {

constexpr uint32_t kTids = 64;

struct elig_rig {
    wal_pdev pdev{};
    wal_peer peer{};
    qcache_peer q{};
    wal_tid tid[kTids]{};
    sched_txq_ctxt txq{};
    elig_rig()
    {
        peer.pdev = &pdev;
        q.peer = &peer;
        q.qpeer_flags = QPEER_F_DATA_ALLOWED;
        for (uint32_t i = 0; i < kTids; i++) {
            wal_tid &t = tid[i];
            t.owner = &q;
            t.tid_info = (uint16_t)((i % 8) << 5);
            t.sched_state = WAL_TID_SS_REGISTERED;
            t.sched_state2 = WAL_TID_SS2_LINKED;
            t.frq.num_mpdus = 10;
            t.frq.bytes = 15000;
        }
    }
};

void BM_TidEligibility(benchmark::State &state)
{
    sched_algo_elig_cfg_reset();
    static elig_rig r;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (wal_tid &t : r.tid)
            sum += sched_algo_tid_eligibility_fake_sleep(&r.txq, &t, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTids);
}
BENCHMARK(BM_TidEligibility);

void BM_TidEligibilityPlain(benchmark::State &state)
{
    static elig_rig r;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (wal_tid &t : r.tid) {
            const qcache_peer *e = t.owner;
            const uint32_t ok = (t.sched_state & WAL_TID_SS_REGISTERED) && t.sched_cmds < 2 && t.frq.num_mpdus > 0 &&
                                (e->qpeer_flags & QPEER_F_DATA_ALLOWED) && e->peer->last_fake_sleep_ms == 0;
            sum += ok ? 16u : 12u;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTids);
}
BENCHMARK(BM_TidEligibilityPlain);

struct aggr_rig {
    wal_tid tid[8]{};
    sched_user_rec user[8]{};
    sch_result res{};
    explicit aggr_rig(uint32_t n)
    {
        const uint16_t rix = rt_code_to_index(SCHED_DEFAULT_RATE_CODE, 0);
        res.dl.tail = &res.dl.head;
        res.ul.tail = &res.ul.head;
        res.ppdu_dur_us = 5000;
        for (uint32_t i = 0; i < n; i++) {
            tid[i].frq.num_mpdus = (int16_t)(50 + 40 * i);
            tid[i].frq.bytes = (uint32_t)tid[i].frq.num_mpdus * 1500u;
            user[i].tidq = &tid[i];
            user[i].rix[0] = (uint16_t)(rix + i);
            user[i].ru_size[0] = 5;
            sched_user_list_append(&res.dl, &user[i]);
            res.user_tidq[res.num_users++] = &tid[i];
        }
    }
};

void BM_AggrSizeCalc(benchmark::State &state)
{
    sched_algo_aggr_cfg_reset();
    aggr_rig r((uint32_t)state.range(0));
    for (auto _ : state) {
        for (uint32_t i = 0; i < r.res.num_users; i++)
            r.user[i].num_frames = 0xFFFF;
        sched_algo_aggr_size_calc(&r.res);
        benchmark::DoNotOptimize(r.user[0].num_frames);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AggrSizeCalc)->Arg(1)->Arg(4)->Arg(8);

void BM_AggrSizeCalcPlain(benchmark::State &state)
{
    aggr_rig r((uint32_t)state.range(0));
    for (auto _ : state) {
        const uint32_t n = r.res.num_users < 4 ? r.res.num_users : 4u;
        const uint32_t share = 256u / n;
        for (uint32_t i = 0; i < n; i++) {
            r.user[i].num_frames = 0xFFFF;
            const uint32_t d = (uint32_t)r.user[i].tidq->frq.num_mpdus;
            const uint32_t s = d < share ? d : share;
            r.user[i].num_frames = r.user[i].num_frames < s ? r.user[i].num_frames : s;
        }
        benchmark::DoNotOptimize(r.user[0].num_frames);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AggrSizeCalcPlain)->Arg(1)->Arg(4)->Arg(8);

}  // namespace
