/*
 * Per-frame cost of the TID enqueue up to the scheduler trigger:
 * tx_q_enque on "WLAN_TX_DE" with a host frame (admission, MSDU
 * descriptor, frame queue, counters, the trigger written into the data
 * engine's ring), over 1 TID and round robin over 64 TIDs of four peers;
 * and the scheduler's side, the cost per trigger of a DE pass over TIDs
 * with a frame queued (checks, registration with the TID's queue).  The plain alternative of both is a
 * list append and a 12-byte ring write.  Each iteration takes its frame
 * back off the queue and its trigger off the ring, so the pools and the
 * ring never fill; nothing allocates per frame.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/ap_stations.h"
#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "sched/sched_algo.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_mem[1u << 20];
alignas(64) uint8_t g_blk_mem[256];
constexpr uint32_t kPeers = 4;
constexpr uint32_t kTidsPerPeer = 16;

struct rig : bench::ap_stations<kPeers> {
    wal_tid tid[kPeers][kTidsPerPeer]{};
    wal_tid_tx tx{};
    sched_pdev_ctxt *ctx = nullptr;
    cmnos_thread_blk *prev_cur = nullptr;
    int key = -1;

    rig() : ap_stations(QPEER_T_QOS, QPEER_F_AUTHORIZED)
    {
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, sizeof(g_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ctx = sched_algo_pdev_ctxt_create(&pdev);
        a.restore();
        pdev.sched_ctx = ctx;
        for (uint32_t p = 0; p < kPeers; p++)
            for (uint32_t t = 0; t < kTidsPerPeer; t++) {
                wal_tid &w = tid[p][t];
                w.tid_info = (uint16_t)(t << 5);
                w.owner = &q[p];
                w.tx = &tx;
                kora_mutex_init(&w.mutex);
            }
    }
    /* The soc, the peer slots and "WLAN_TX_DE" for the run; put back by
     * leave(). */
    void enter()
    {
        enter_soc();
        wal_soc_get()->attach_failed = 0;
        tx_q_enque_state_reset();
        prev_cur = cmnos_thread_get_current();
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_blk_mem, sizeof(g_blk_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(3, "WLAN_TX_DE");
        a.restore();
        void *pseudo = cmnos_thread_get_current();
        for (int k = 0; k < 256; k++)
            if (kora_tls_get_specific(k) == pseudo) {
                key = k;
                break;
            }
    }
    void leave()
    {
        if (key >= 0)
            cmnos_thread_set_current(prev_cur);
        key = -1;
        leave_soc();
    }
    /* The frame back off its TID and its trigger off the ring. */
    void undo(wal_tid *t)
    {
        wal_tid_frame *f = t->frq.head;
        t->frq = wal_tid_frq{};
        t->num_mpdus_pending = 0;
        t->sw_count = 0;
        wal_tx_msdu_desc_free(f);
        ring_if *r = ctx->ring[SCHED_TRIG_RING_DE];
        if (ring_if_get_next(r) != nullptr)
            ring_if_advance(r, 1, 0);
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

fr_prm host_frame(uint16_t sw_peer_id, uint32_t tidno)
{
    fr_prm fr{};
    fr.sw_peer_id = sw_peer_id;
    fr.msdu_flags = 1u;
    fr.pdev_tid = FR_PRM_PDEV_TID(0, tidno, WAL_TX_DE_QKIND_TQM);
    fr.desc_idx = WAL_TX_DE_NO_DESC;
    fr.buf_addr[0] = 0x00801000u;
    fr.msdu_len = 60;
    return fr;
}

BENCH_OP uint32_t bench_op_tx_q_enque(wal_peer *p, wal_tid *t, fr_prm *fr, void *ctx)
{
    return tx_q_enque(p, t, fr, ctx, WAL_TID_NO(t));
}

void BM_TxEnqueToTrigger(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    r.enter();
    const uint32_t tids = (uint32_t)state.range(0);
    uint32_t i = 0;
    for (auto _ : state) {
        const uint32_t p = (i / kTidsPerPeer) % kPeers, t = i % kTidsPerPeer;
        i = (i + 1) % tids;
        fr_prm fr = host_frame(r.peer[p].sw_peer_id, t);
        benchmark::DoNotOptimize(bench_op_tx_q_enque(&r.peer[p], &r.tid[p][t], &fr, &r.ap));
        r.undo(&r.tid[p][t]);
    }
    r.leave();
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_TxEnqueToTrigger)->Arg(1)->Arg(64);

/* The plain alternative: a node appended to a list and 12 bytes written
 * into a ring slot, and both taken back. */
struct node {
    node *next;
    uint32_t w[4];
};

void BM_TxEnquePlainAppendAndRingWrite(benchmark::State &state)
{
    static node nodes[64];
    static uint8_t ring[65][12];
    node *head = nullptr, *tail = nullptr;
    uint32_t wr = 0, i = 0;
    for (auto _ : state) {
        node *n = &nodes[i++ % 64];
        n->next = nullptr;
        n->w[1] = 60;
        (tail != nullptr ? tail->next : head) = n;
        tail = n;
        const uint32_t msg[3] = {1, (uint32_t)(uintptr_t)n, 0};
        memcpy(ring[wr], msg, sizeof(ring[wr]));
        wr = (wr + 1) % 65;
        benchmark::DoNotOptimize(head);
        benchmark::ClobberMemory();
        head = tail = nullptr;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_TxEnquePlainAppendAndRingWrite);

BENCH_OP uint32_t bench_op_sched_de_pass(sched_pdev_ctxt *ctx, ring_if *ring)
{
    return sched_algo_process_trigger(ctx, ring, SCHED_SRC_DE);
}

/* Proves the cost per trigger of a DE pass over 32 triggers of TIDs that
 * hold a frame each: the checks and each TID's registration with its
 * queue.  The TIDs are taken off the queue again between passes, outside
 * the timing. */
void BM_SchedDePass(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    r.enter();
    ring_if *ring = r.ctx->ring[SCHED_TRIG_RING_DE];
    constexpr uint32_t kPass = 32;
    bool registered = true, first = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t k = 0; k < kPass; k++) {
            const uint32_t p = k / kTidsPerPeer % kPeers, t = k % kTidsPerPeer;
            wal_tid *tid = &r.tid[p][t];
            registered = registered && (first || (tid->sched_state & WAL_TID_SS_REGISTERED) != 0);
            sched_algo_tid_unregister(tid, SCHED_UNREG_IDLE);
            tid->frq.num_mpdus = 1;
            const sched_trigger_msg m = {r.peer[p].sw_peer_id, (uint8_t)t, 0, tid, 0};
            (void)sched_algo_trigger_msg_alloc(ring, &m, 0);
        }
        first = false;
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_sched_de_pass(r.ctx, ring));
    }
    for (uint32_t k = 0; k < kPass; k++) {
        wal_tid *tid = &r.tid[k / kTidsPerPeer % kPeers][k % kTidsPerPeer];
        registered = registered && (tid->sched_state & WAL_TID_SS_REGISTERED) != 0;
        sched_algo_tid_unregister(tid, SCHED_UNREG_IDLE);
        tid->frq.num_mpdus = 0;
    }
    r.leave();
    state.SetItemsProcessed((int64_t)state.iterations() * kPass);
    if (!registered)
        state.SkipWithError("a trigger did not register its TID");
}
BENCHMARK(BM_SchedDePass);

BENCH_RATIO("BM_TxEnqueToTrigger/1", "BM_TxEnquePlainAppendAndRingWrite", "vs_append");
BENCH_RATIO("BM_TxEnqueToTrigger/64", "BM_TxEnquePlainAppendAndRingWrite", "vs_append");
BENCH_RATIO("BM_SchedDePass", "BM_TxEnquePlainAppendAndRingWrite", "vs_append");

}  // namespace
