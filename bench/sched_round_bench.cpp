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

alignas(4096) uint8_t g_mem[4u << 20];
alignas(64) uint8_t g_blk_mem[256];
constexpr uint32_t kTidsPerPeer = 4;
constexpr uint32_t kMaxTids = 512;
constexpr uint32_t kPeers = kMaxTids / kTidsPerPeer;

struct rig {
    wal_soc saved_soc{};
    wal_pdev pdev{};
    wal_vdev ap{};
    wal_peer peer[kPeers]{};
    qcache_peer q[kPeers]{};
    wal_tid tid[kMaxTids]{};
    wal_tx_pdev_ctx tx{};
    tx_send_compl_ctx cc{};
    tx_send_tidq tq{};
    sched_pdev_ctxt *ctx = nullptr;
    void *prev_cur = nullptr;
    int key = -1;

    rig()
    {
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, sizeof(g_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_tx_inter_thread_rings_forget();
        wal_tx_inter_thread_rings_init();
        wal_tx_ring_notify_setup(&pdev);
        memset(tx.hwq.hwq, WAL_TX_HWQ_NONE, sizeof(tx.hwq.hwq));
        tx.hwq.hwq[0] = 0; /* queue position 0 on hardware queue 0 */
        pdev.tx_ctx = &tx;
        ctx = sched_algo_pdev_ctxt_create(&pdev);
        sched_algo_pdev_pools_attach(&pdev, ctx);
        ring_if_params rp = {};
        rp.entry_size = SCHED_COMPL_REC_BYTES;
        rp.entries = TX_SEND_SCHED_COMPL_ENTRIES;
        rp.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        cc.sched_compl_ring = ring_if_init(&rp);
        a.restore();
        (void)kora_signal_init(&cc.sched_drain_sig);
        cc.flags = TX_CTX_F_ABORT; /* no reruns: each iteration runs its own round */
        tx.compl_ctx = &cc;
        pdev.sched_ctx = ctx;
        ap.vdev_id = 1;
        ap.pdev = &pdev;
        for (uint32_t p = 0; p < kPeers; p++) {
            peer[p].sw_peer_id = (uint16_t)(p + 1);
            peer[p].vdev = &ap;
            peer[p].pdev = &pdev;
            q[p].peer = &peer[p];
            q[p].sw_peer_id = (uint16_t)(p + 1);
            q[p].qpeer_flags = QPEER_F_AUTHORIZED | QPEER_F_DATA_ALLOWED;
        }
        for (uint32_t i = 0; i < kMaxTids; i++) {
            wal_tid &t = tid[i];
            t.tid_info = (uint16_t)((i % kTidsPerPeer) << 5);
            t.owner = &q[i / kTidsPerPeer];
            t.frq.num_mpdus = 1;
            t.frq.bytes = 1500;
        }
        sched_txq_ctxt &t0 = ctx->txq[0];
        t0.cmd_limit = 1;
        t0.flag_word = 0;
        tq.tid = &tid[0];
    }
    /* The completion as the transmit path reports it: the command out of
     * the ring, stamped as "WLAN TAC0" stamps it, and its kind-1 record. */
    void report()
    {
        ring_if *r = ctx->ring_ctxt[0].ring;
        while (auto *e = static_cast<sched_cmd **>(ring_if_get_next(r))) {
            sched_cmd *c = *e;
            ring_if_advance(r, 1, 0);
            c->tac_time_us = c->post_time_us + 150;
            c->tac_sig_time_us = (uint32_t)cmnos_time_us();
            uint32_t n = 1;
            auto *rec = static_cast<sched_compl_cmd_rec *>(ring_if_reserve(cc.sched_compl_ring, &n));
            if (rec == nullptr)
                return;
            memset(rec, 0, SCHED_COMPL_REC_BYTES);
            rec->kind = SCHED_COMPL_KIND_CMD;
            rec->cmd = c;
            rec->rec.sched_id = c->sched_id;
            ring_if_write(cc.sched_compl_ring, 1, 0);
        }
    }
    /* n PPDU records of TID 0's single-user PPDUs. */
    void ppdu_records(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t k = 1;
            auto *rec = static_cast<sched_tx_compl_status *>(ring_if_reserve(cc.sched_compl_ring, &k));
            if (rec == nullptr)
                return;
            memset(rec, 0, SCHED_COMPL_REC_BYTES);
            rec->tidq = &tq;
            rec->ppdu_id = (uint16_t)(ppdu_id++);
            rec->chan_acc_lat_us = 120;
            rec->duration_us = 300;
            rec->num_users = 1;
            rec->rc.elems[0].mpdus_tried = 2;
            ring_if_write(cc.sched_compl_ring, 1, 0);
        }
    }
    uint32_t ppdu_id = 1;
    /* Registers the first n TIDs on queue 0, as "WLAN_SCHED0". */
    void enter(uint32_t n)
    {
        wal_soc *s = wal_soc_get();
        saved_soc = *s;
        s->pdevs[0] = &pdev;
        s->num_pdevs = 1;
        prev_cur = cmnos_thread_get_current();
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_blk_mem, sizeof(g_blk_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0");
        a.restore();
        void *pseudo = cmnos_thread_get_current();
        for (int k = 0; k < 256; k++)
            if (kora_tls_get_specific(k) == pseudo) {
                key = k;
                break;
            }
        for (uint32_t i = 0; i < n; i++)
            sched_algo_tid_register(&tid[i]);
    }
    void leave(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            sched_algo_tid_unregister(&tid[i], SCHED_UNREG_FREE);
        if (key >= 0)
            kora_tls_set_specific(key, prev_cur);
        key = -1;
        *wal_soc_get() = saved_soc;
    }
    /* The completion's part: the command out of the ring and back. */
    void complete()
    {
        sched_txq_ctxt &t0 = ctx->txq[0];
        ring_if *r = ctx->ring_ctxt[0].ring;
        while (auto *e = static_cast<sched_cmd **>(ring_if_get_next(r))) {
            sched_cmd *c = *e;
            ring_if_advance(r, 1, 0);
            for (sched_user_rec *u = c->users; u != nullptr; u = u->next)
                u->tidq->sched_cmds = 0;
            sched_algo_cmd_release(&t0, c);
        }
        t0.cmds_in_flight = 0;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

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
