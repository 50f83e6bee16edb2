/*
 * Cost of one run of the TWT timer (twt_scheduler_timer) with 64 TWT peers
 * and 64 trigger-based ranging peers, against a plain walk of both lists
 * that compares each SP end with now.  Every TWT SP and every ranging SP
 * covers the slot, so each run walks both lists whole (the ranging pass
 * checks each SP for its refresh) and runs the slot queue once; the queue
 * is paused, so the round stops at its guard and the figure is the
 * timer's own.  The pdev TSF and the slot plan are the benchmark's (a
 * standing clock, no slot switch).  Each benchmark checks that it ran the
 * path its name says: the timer's run and the slot queue's round were
 * counted with both lists full, and the walk saw every peer of both.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap.h"
#include "wal/wal_rtt_11az.h"

namespace {

using sched_bench::the_rig;

constexpr uint64_t kNow = 80'000'000;
constexpr uint32_t kTwt = 64, kTbr = 64;

uint64_t tsf(wal_pdev *) { return kNow; }
uint32_t slots(wal_pdev *, twt_slot_info *cur, twt_slot_info *next)
{
    *cur = twt_slot_info{0, {}, 0, kNow - 1000, kNow + 4000};
    *next = twt_slot_info{1, {}, 0, kNow + 50000, kNow + 55000};
    return 1;
}
uint32_t descs(wal_peer *, twt_ap_sp_desc *d)
{
    memset(d, 0, 2 * sizeof(*d));
    d[0].start = kNow - 500;
    d[0].end = kNow + 10000;
    d[1].start = kNow + 102400;
    d[1].end = kNow + 112400;
    return 1;
}

/* Rig peers 0-63 registered for TWT and 64-127 for ranging on
 * "WLAN_SCHED0" (each with an extension record and a TID 17 of its own),
 * with a timer list of their own; everything goes back on leaving. */
struct tbr_scope {
    cmnos_thread_blk blk{};
    wal_soc_peer_state saved{};
    qcache_peer_slot slot[kTwt + kTbr + 2]{};
    wal_tid *tid_head[kTwt + kTbr]{};
    uint32_t created[kTwt + kTbr]{};
    void *ext[kTbr]{};
    std::vector<uint8_t> ext_mem = std::vector<uint8_t>(kTbr * WAL_PEER_EXT_BYTES, 0);
    wal_tid mgmt[kTbr]{};
    sched_twt_ops ops{};
    bool ok = false;

    tbr_scope()
    {
        sched_bench::rig &r = the_rig();
        r.enter(0);
        sched_bench::sched0_standing_thread(r, blk);
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        saved = *s;
        for (uint32_t p = 0; p < kTwt + kTbr; p++) {
            slot[p + 1].sw_peer_id = (uint16_t)(p + 1);
            slot[p + 1].entry = &r.q[p];
            tid_head[p] = r.peer[p].tid_head;
            created[p] = r.q[p].tid_created_tidmask;
        }
        for (uint32_t p = 0; p < kTwt; p++) {
            r.peer[p].tid_head = &r.tid[p * sched_bench::kTidsPerPeer];
            r.q[p].tid_created_tidmask |= 1u;
        }
        for (uint32_t i = 0; i < kTbr; i++) {
            const uint32_t p = kTwt + i;
            ext[i] = r.peer[p].ext;
            r.peer[p].ext = ext_mem.data() + i * WAL_PEER_EXT_BYTES;
            mgmt[i].tid_info = (uint16_t)(TBR_MGMT_TID << 5);
            mgmt[i].owner = &r.q[p];
            mgmt[i].frq.num_mpdus = 1;
            r.peer[p].tid_head = &mgmt[i];
            r.q[p].tid_created_tidmask |= 1u << TBR_MGMT_TID;
            rtt_11az_peer_ctx *az = wal_rtt_11az_peer_ctx_of(&r.peer[p]);
            az->periodicity_us = 100;
            az->last_start_time_us = kNow;
        }
        s->slots = slot;
        s->max_sw_peer_id = (uint16_t)(kTwt + kTbr + 1);
        ops = *sched_twt_ops_get();
        *sched_twt_ops_get() = sched_twt_ops{tsf, slots, descs};
        sched_twt_policy_reset();
        for (uint32_t p = 0; p < kTwt; p++)
            twt_peer_register(&r.peer[p]);
        for (uint32_t p = kTwt; p < kTwt + kTbr; p++)
            tbr_peer_register(&r.peer[p]);
        for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
            r.ctx->txq[q].paused |= 1u;
        ok = r.ctx->twt.peer_count == kTwt && r.ctx->twt.tbr_peer_count == kTbr;
    }
    ~tbr_scope()
    {
        sched_bench::rig &r = the_rig();
        for (uint32_t p = 0; p < kTwt; p++)
            twt_peer_unregister(&r.peer[p]);
        for (uint32_t p = kTwt; p < kTwt + kTbr; p++)
            tbr_peer_unregister(&r.peer[p]);
        for (uint32_t p = 0; p < kTwt; p++)
            sched_algo_tid_unregister(&r.tid[p * sched_bench::kTidsPerPeer], SCHED_UNREG_FREE);
        for (wal_tid &t : mgmt)
            sched_algo_tid_unregister(&t, SCHED_UNREG_FREE);
        for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
            r.ctx->txq[q].paused &= (uint8_t)~1u;
        (void)cmnos_timer_disarm(&r.ctx->twt.timer);
        r.ctx->twt = sched_twt_pdev{};
        for (uint32_t p = 0; p < kTwt + kTbr; p++) {
            r.peer[p].tid_head = tid_head[p];
            r.q[p].tid_created_tidmask = created[p];
            r.peer[p].twt_flags = 0;
        }
        for (uint32_t p = 0; p < kTwt; p++)
            __atomic_fetch_and(&r.tid[p * sched_bench::kTidsPerPeer].flags, ~WAL_TID_F_TWT, __ATOMIC_SEQ_CST);
        for (uint32_t i = 0; i < kTbr; i++)
            r.peer[kTwt + i].ext = ext[i];
        *wal_soc_peer_state_get() = saved;
        *sched_twt_ops_get() = ops;
        sched_twt_policy_reset();
        r.leave(0);
    }
};

BENCH_OP void bench_op_tbr_twt_timer(sched_pdev_ctxt *ctx) { twt_scheduler_timer(ctx); }

/* The plain alternative: both lists walked, each SP end against now. */
BENCH_OP uint32_t bench_op_tbr_twt_plain_walk(const sched_twt_pdev *t, uint64_t now)
{
    uint32_t live = 0;
    for (wal_peer *p = t->head; p != nullptr;) {
        const peer_twt_state *st = twt_sched_state_of(p);
        live += st->sp[0].end_time > now ? 1u : 0u;
        p = st->next;
    }
    for (wal_peer *p = t->tbr_head; p != nullptr;) {
        const tbr_peer_state *st = tbr_peer_state_of(p);
        live += st->sp_end > now ? 1u : 0u;
        p = st->next;
    }
    return live;
}

void BM_TbrTwtSchedTimer(benchmark::State &state)
{
    tbr_scope scope;
    sched_pdev_ctxt *ctx = the_rig().ctx;
    const uint32_t runs = ctx->twt.runs;
    /* The scheduler stamps the start of every round it takes up. */
    g_sched_round_cfg.last_call_us = 0;
    bench_op_tbr_twt_timer(ctx);
    const bool path = scope.ok && ctx->twt.runs == runs + 1 && g_sched_round_cfg.last_call_us != 0 &&
                      ctx->twt.tbr_peer_count == kTbr && tbr_peer_state_of(&the_rig().peer[kTwt])->sp_start == kNow;
    if (!path) {
        state.SkipWithError("the timer did not run the pass its name says");
        return;
    }
    for (auto _ : state) {
        bench_op_tbr_twt_timer(ctx);
        benchmark::ClobberMemory();
    }
    state.counters["peers"] = kTwt + kTbr;
}
BENCHMARK(BM_TbrTwtSchedTimer);

void BM_TbrTwtPeerWalkPlain(benchmark::State &state)
{
    tbr_scope scope;
    const sched_twt_pdev *t = &the_rig().ctx->twt;
    if (!scope.ok || bench_op_tbr_twt_plain_walk(t, kNow) != kTwt + kTbr) {
        state.SkipWithError("the walk did not see every peer");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_tbr_twt_plain_walk(t, kNow));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TbrTwtPeerWalkPlain);

}  // namespace
