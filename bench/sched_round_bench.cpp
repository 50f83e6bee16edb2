/*
 * Cost of one scheduling round with its dispatch: sched_algo_run_scheduler
 * on a transmit queue whose TIDs all have a frame queued (4 TIDs per peer;
 * 1, 64, 256 and 512 TIDs) and one command of space, so that each round
 * takes the head TID, builds its decision, dispatches one schedule
 * command into the queue's ring and rotates the list.  Each iteration
 * then takes the command back as the completion would (out of the ring,
 * its credits and records returned).  The plain alternative does the
 * round's bare work on a 256-entry list: take the head TID, check its
 * frame count, write one pointer into a ring, rotate the list.
 *
 * Counters: heap bytes (the C library's) and soc-arena bytes taken per
 * round, both 0: every record of a round comes from the pdev's pools.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"

namespace {

using sched_bench::kMaxTids;
using sched_bench::rig;
using sched_bench::the_rig;

BENCH_OP void bench_op_sched_round(sched_txq_ctxt *q) { sched_algo_run_scheduler(q, SCHED_SRC_DE); }

void BM_SchedRound(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    r.enter(n);
    const uint32_t posted0 = r.ctx->txq_stats[0].posted;
    const uint32_t arena0 = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)->used;
    const size_t heap0 = mallinfo2().uordblks;
    for (auto _ : state) {
        bench_op_sched_round(&r.ctx->txq[0]);
        r.complete();
    }
    const double rounds = (double)state.iterations();
    state.counters["heap_bytes_per_round"] = (double)(mallinfo2().uordblks - heap0) / rounds;
    state.counters["arena_bytes_per_round"] =
        (double)(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)->used - arena0) / rounds;
    state.counters["commands_per_round"] = (double)(r.ctx->txq_stats[0].posted - posted0) / rounds;
    r.leave(n);
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedRound)->Arg(1)->Arg(64)->Arg(256)->Arg(512);

BENCH_OP uint32_t bench_op_sched_compl(wal_pdev *pdev) { return sched_algo_completion_hdlr(pdev); }

constexpr uint32_t kRecs = 32;

/* ns per PPDU record of the completion handler (a batch of 32). */
void BM_SchedComplPpduRecord(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    r.enter(1);
    for (auto _ : state) {
        state.PauseTiming();
        r.ppdu_records(kRecs);
        state.ResumeTiming();
        while (bench_op_sched_compl(&r.pdev) != 0) {
        }
    }
    r.leave(1);
    state.SetItemsProcessed((int64_t)state.iterations() * kRecs);
}
BENCHMARK(BM_SchedComplPpduRecord);

/* ns per command record: the command's completion through the handler
 * (users, parameter record and command back to their pools). */
void BM_SchedComplCmdRecord(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    r.enter(1);
    for (auto _ : state) {
        state.PauseTiming();
        bench_op_sched_round(&r.ctx->txq[0]);
        r.report();
        state.ResumeTiming();
        while (bench_op_sched_compl(&r.pdev) != 0) {
        }
    }
    r.leave(1);
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedComplCmdRecord);

/* Frames per second, enqueue (a TID with a frame) to completion: the
 * round, the dispatch, the report and the completion, with the SCHED2TAC
 * and TAC2SCHED bins of the run as counters. */
void BM_SchedFrameToCompletion(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    r.enter(1);
    sched_compl_stats &st = r.ctx->compl_stats;
    memset(st.sched2tac, 0, sizeof(st.sched2tac));
    memset(st.tac2sched, 0, sizeof(st.tac2sched));
    for (auto _ : state) {
        bench_op_sched_round(&r.ctx->txq[0]);
        r.report();
        while (bench_op_sched_compl(&r.pdev) != 0) {
        }
    }
    for (uint32_t b = 0; b < SCHED_LAT_BINS; b++) {
        state.counters["sched2tac_bin" + std::to_string(b)] = st.sched2tac[b];
        state.counters["tac2sched_bin" + std::to_string(b)] = st.tac2sched[b];
    }
    r.leave(1);
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedFrameToCompletion);

/* The plain alternative of the handler: walk 32 records of the ring's
 * size, read the fields a PPDU record is judged by, and free the lists a
 * command record holds (one user record, the parameter record, the
 * command) back to the same pools. */
void BM_SchedComplPlainWalk(benchmark::State &state)
{
    rig &r = the_rig();
    static uint8_t recs[kRecs][SCHED_COMPL_REC_BYTES];
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRecs; i++) {
            const auto *rec = reinterpret_cast<const sched_tx_compl_status *>(recs[i]);
            sum += sched_rec_enqued(rec) + rec->chan_acc_lat_us + rec->duration_us;
        }
        void *u = pool_mgr_alloc_by_prio(r.ctx->user_pool, 10);
        void *p = pool_mgr_alloc_by_prio(r.ctx->param_pool, 1);
        void *c = pool_mgr_alloc_by_prio(r.ctx->cmd_pool, 1);
        pool_mgr_free(r.ctx->user_pool, u);
        pool_mgr_free(r.ctx->param_pool, p);
        pool_mgr_free(r.ctx->cmd_pool, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kRecs);
}
BENCHMARK(BM_SchedComplPlainWalk);

/* The plain alternative: the head of a 256-entry list, its frame count,
 * one pointer into a ring, the head rotated to the tail. */
struct plain_tid {
    plain_tid *next;
    uint32_t frames;
};

void BM_SchedRoundPlainHeadToRing(benchmark::State &state)
{
    static plain_tid tids[256];
    static void *ring[65];
    for (uint32_t i = 0; i < 256; i++) {
        tids[i].next = i + 1 < 256 ? &tids[i + 1] : nullptr;
        tids[i].frames = 1;
    }
    plain_tid *head = &tids[0], *tail = &tids[255];
    uint32_t wr = 0;
    for (auto _ : state) {
        plain_tid *t = head;
        if (t->frames != 0) {
            ring[wr] = t;
            wr = (wr + 1) % 65;
        }
        head = t->next;
        t->next = nullptr;
        tail->next = t;
        tail = t;
        benchmark::DoNotOptimize(ring[wr]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SchedRoundPlainHeadToRing);

BENCH_RATIO("BM_SchedRound/1", "BM_SchedRoundPlainHeadToRing", "vs_plain");
BENCH_RATIO("BM_SchedRound/64", "BM_SchedRoundPlainHeadToRing", "vs_plain");
BENCH_RATIO("BM_SchedRound/256", "BM_SchedRoundPlainHeadToRing", "vs_plain");
BENCH_RATIO("BM_SchedRound/512", "BM_SchedRoundPlainHeadToRing", "vs_plain");
BENCH_RATIO("BM_SchedComplPpduRecord", "BM_SchedComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_SchedComplCmdRecord", "BM_SchedComplPlainWalk", "vs_walk");

}  // namespace
