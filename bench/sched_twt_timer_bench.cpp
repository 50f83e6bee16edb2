/*
 * Cost of one run of the scheduler's TWT timer (twt_scheduler_timer) with
 * 8, 64 and 256 registered TWT peers, in a normal pass and in a slot
 * switch, against a plain walk of the same peer list that compares each
 * peer's SP end with now.  Every peer's current SP covers the slot, so
 * each run walks the whole list and runs the slot queue once; the queue
 * is paused, so the round stops at its guard and the figure is the
 * timer's own.  The pdev TSF and the slot plan are the benchmark's (a
 * standing clock, a switch each run alternating between two next slots).
 * Each benchmark checks that it ran the path its name says: the pass and
 * the slot queue's run were counted, and the walk saw every peer.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "bench/sched_rig.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap.h"

namespace {

using sched_bench::the_rig;

constexpr uint64_t kNow = 80'000'000;
constexpr uint32_t kMaxPeers = 256;

bool g_switch;
uint8_t g_next_idx;

uint64_t tsf(wal_pdev *) { return kNow; }
uint32_t slots(wal_pdev *, twt_slot_info *cur, twt_slot_info *next)
{
    *cur = twt_slot_info{0, {}, 0, kNow - 1000, kNow + 4000};
    const uint64_t at = g_switch ? kNow + 1000 : kNow + 50000;
    if (g_switch)
        g_next_idx ^= 1;
    *next = twt_slot_info{(uint8_t)(1 + g_next_idx), {}, 0, at, at + 5000};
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

/* The rig's peers registered for TWT on "WLAN_SCHED0", with a timer list
 * of their own; everything goes back on leaving. */
struct twt_scope {
    uint32_t n;
    cmnos_thread_blk blk{};
    wal_soc_peer_state saved{};
    qcache_peer_slot slot[kMaxPeers + 2]{};
    wal_tid *tid_head[kMaxPeers]{};
    uint32_t created[kMaxPeers]{};
    sched_twt_ops ops{};
    bool ok = false;

    explicit twt_scope(uint32_t peers) : n(peers)
    {
        sched_bench::rig &r = the_rig();
        r.enter(0);
        sched_bench::sched0_standing_thread(r, blk);
        /* The peers' queue-cache entries are found by id while it lasts. */
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        saved = *s;
        for (uint32_t p = 0; p < n; p++) {
            slot[p + 1].sw_peer_id = (uint16_t)(p + 1);
            slot[p + 1].entry = &r.q[p];
            tid_head[p] = r.peer[p].tid_head;
            created[p] = r.q[p].tid_created_tidmask;
            /* TID 0 of each peer is its own first TID queue. */
            r.peer[p].tid_head = &r.tid[p * sched_bench::kTidsPerPeer];
            r.q[p].tid_created_tidmask |= 1u;
        }
        s->slots = slot;
        s->max_sw_peer_id = (uint16_t)(n + 1);
        ops = *sched_twt_ops_get();
        *sched_twt_ops_get() = sched_twt_ops{tsf, slots, descs};
        sched_twt_policy_reset();
        for (uint32_t p = 0; p < n; p++)
            twt_peer_register(&r.peer[p]);
        for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
            r.ctx->txq[q].paused |= 1u;
        ok = r.ctx->twt.peer_count == n;
    }
    ~twt_scope()
    {
        sched_bench::rig &r = the_rig();
        for (uint32_t p = 0; p < n; p++)
            twt_peer_unregister(&r.peer[p]);
        for (uint32_t p = 0; p < n; p++)
            sched_algo_tid_unregister(&r.tid[p * sched_bench::kTidsPerPeer], SCHED_UNREG_FREE);
        for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
            r.ctx->txq[q].paused &= (uint8_t)~1u;
        (void)cmnos_timer_disarm(&r.ctx->twt.timer);
        r.ctx->twt = sched_twt_pdev{};
        for (uint32_t p = 0; p < n; p++) {
            r.peer[p].tid_head = tid_head[p];
            r.q[p].tid_created_tidmask = created[p];
            r.peer[p].twt_flags = 0;
            __atomic_fetch_and(&r.tid[p * sched_bench::kTidsPerPeer].flags, ~WAL_TID_F_TWT, __ATOMIC_SEQ_CST);
        }
        *wal_soc_peer_state_get() = saved;
        *sched_twt_ops_get() = ops;
        sched_twt_policy_reset();
        r.leave(0);
    }
};

BENCH_OP void bench_op_twt_timer(sched_pdev_ctxt *ctx) { twt_scheduler_timer(ctx); }

/* The plain alternative: the same list walked, each SP end against now. */
BENCH_OP uint32_t bench_op_twt_plain_walk(wal_peer *head, uint64_t now)
{
    uint32_t live = 0;
    for (wal_peer *p = head; p != nullptr;) {
        const peer_twt_state *st = twt_sched_state_of(p);
        live += st->sp[0].end_time > now ? 1u : 0u;
        p = st->next;
    }
    return live;
}

void timer_bench(benchmark::State &state, bool sw)
{
    const uint32_t n = (uint32_t)state.range(0);
    twt_scope scope(n);
    sched_pdev_ctxt *ctx = the_rig().ctx;
    g_switch = sw;
    const uint32_t runs = ctx->twt.runs, switches = ctx->twt.switches;
    /* The scheduler stamps the start of every round it takes up; the TWT
     * queues are held, so the round on them ends there. */
    g_sched_round_cfg.last_call_us = 0;
    bench_op_twt_timer(ctx);
    const bool path = scope.ok && ctx->twt.runs == runs + 1 && ctx->twt.switches == switches + (sw ? 1u : 0u) &&
                      g_sched_round_cfg.last_call_us != 0;
    if (!path) {
        state.SkipWithError("the timer did not run the pass its name says");
        return;
    }
    for (auto _ : state) {
        bench_op_twt_timer(ctx);
        benchmark::ClobberMemory();
    }
    state.counters["peers"] = n;
}

void BM_TwtSchedTimerNormal(benchmark::State &state) { timer_bench(state, false); }
BENCHMARK(BM_TwtSchedTimerNormal)->Arg(8)->Arg(64)->Arg(256);

void BM_TwtSchedTimerSwitch(benchmark::State &state) { timer_bench(state, true); }
BENCHMARK(BM_TwtSchedTimerSwitch)->Arg(8)->Arg(64)->Arg(256);

void BM_TwtPeerWalkPlain(benchmark::State &state)
{
    const uint32_t n = (uint32_t)state.range(0);
    twt_scope scope(n);
    wal_peer *head = the_rig().ctx->twt.head;
    if (!scope.ok || bench_op_twt_plain_walk(head, kNow) != n) {
        state.SkipWithError("the walk did not see every peer");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_twt_plain_walk(head, kNow));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwtPeerWalkPlain)->Arg(8)->Arg(64)->Arg(256);

}  // namespace
