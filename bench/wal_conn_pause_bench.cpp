/*
 * The connection pause's TID state machine and its completion walk on a
 * hand-made pdev with one peer and its TIDs, on a task that plays the
 * pdev's owner thread "WLAN_SCHED0" (tests/support/conn_pause_rig.h: its
 * FIFO is a stand-in).  The binary log is off.
 *
 * BM_ConnPauseSmEvent/N: PAUSE then UNPAUSE to each of N TIDs.  Every event
 * is a state change with its exit and entry actions (the scheduler's
 * registration, the peer's summary, the completion checks of the peer's,
 * vdev's and pdev's lists, all empty); time per event.
 *
 * BM_ConnPauseWalk/N: the peer's completion walk over N pending block
 * requests of which none can complete (TID 0 holds the module's block bit
 * but is not BLOCKED): each element is checked against the peer's TIDs
 * under the peer's lock and stays; time per walk.  BM_PlainListWalk/N: N
 * elements of a plain singly linked list, each checked with the same rule
 * against a plain array of the TIDs' states and block maps; the ratio is
 * printed for 1, 16 and 64.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/dbglog.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];
constexpr uint32_t kModule = 19;
constexpr uint16_t kPeerId = 1;
constexpr uint32_t kMaxPending = 64;

/* Runs fn on a task that plays the owner thread, and waits for it. */
void on_owner(const std::function<void()> &fn)
{
    struct body {
        const std::function<void()> *fn;
        alignas(16) unsigned char stack[256 * 1024];
    };
    static body b;
    b.fn = &fn;
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "WLAN_SCHED0");
    kora_thread_attr_set_stack(&attr, b.stack, sizeof(b.stack));
    kora_thread_t tid;
    auto run = [](void *p) { (*static_cast<body *>(p)->fn)(); };
    if (kora_thread_create(&tid, &attr, run, &b) == KORA_EOK)
        kora_thread_join(tid, nullptr);
}

/* The world of conn_pause_rig::ap_world with TIDs 0 to ntids - 1 of its
 * peer; made on the owner task. */
struct rig {
    conn_pause_rig::owner owner;
    wal_soc *saved_soc = g_wal_soc;
    conn_pause_rig::ap_world w;
    std::vector<wal_tid *> tids;
    bool ok = false;

    explicit rig(uint32_t ntids)
    {
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_wal_soc = &w.soc;
        owner.begin(&w.soc, kMaxPending, 2);
        if (!conn_pause_rig::peer_pools(4, 16, 1))
            return;
        w.build(kPeerId);
        for (uint32_t t = 0; t < ntids; t++) {
            wal_tid *tid = nullptr;
            if (ar_wal_peer_alloc_tid_with_flags(&w.peer, t, &tid, 0) != WAL_TID_ALLOC_OK)
                return;
            tids.push_back(tid);
        }
        owner.drain();
        ok = true;
        for (wal_tid *t : tids)
            ok = ok && wal_tid_tx_pause_state(t) == TX_PAUSE_ACTIVE;
    }
    ~rig() { g_wal_soc = saved_soc; }
};

BENCH_OP void bench_op_conn_pause_sm_event(wal_tid *tid, uint16_t ev) { wal_tid_tx_pause_event(tid, ev, 0, nullptr); }

void BM_ConnPauseSmEvent(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_log_deinit();
    const uint32_t n = (uint32_t)state.range(0);
    on_owner([&] {
        auto rp = std::make_unique<rig>(n);
        rig &r = *rp;
        if (!r.ok) {
            state.SkipWithError("the rig's TIDs were not made");
            return;
        }
        for (auto _ : state) {
            for (wal_tid *t : r.tids) {
                bench_op_conn_pause_sm_event(t, TX_PAUSE_EV_PAUSE);
                bench_op_conn_pause_sm_event(t, TX_PAUSE_EV_UNPAUSE);
            }
        }
        if (wal_tid_tx_pause_state(r.tids[0]) != TX_PAUSE_ACTIVE)
            state.SkipWithError("the TID did not come back to ACTIVE");
    });
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_ConnPauseSmEvent)->Arg(1)->Arg(8)->UseRealTime();

BENCH_OP void bench_op_conn_pause_walk(wal_peer *peer) { wal_tx_pause_check_peer(peer); }

void BM_ConnPauseWalk(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_log_deinit();
    const uint32_t n = (uint32_t)state.range(0);
    on_owner([&] {
        auto rp = std::make_unique<rig>(4);
        rig &r = *rp;
        if (!r.ok) {
            state.SkipWithError("the rig's TIDs were not made");
            return;
        }
        /* TID 0 holds the module's block bit but stays ACTIVE: no block
         * request naming it is complete. */
        for (wal_tid *t : r.tids)
            if (WAL_TID_NO(t) == 0)
                t->tx->pause.block_module_id_map |= wal_tx_pause_module_bit(kModule);
        for (uint32_t i = 0; i < n; i++) {
            wal_tx_pause_req q = {};
            q.req_id = WAL_PEER_TX_BLOCK_UNBLOCK_REQ;
            q.thread_id = conn_pause_rig::kOwner;
            q.u.peer.sw_peer_id = kPeerId;
            q.u.peer.module_id = kModule;
            q.u.peer.tids_on = 0xFu;
            wal_tx_pause_record(r.w.peer.pause.pending_cmds, &q);
        }
        if (wal_tx_pause_pending_count(r.w.peer.pause.pending_cmds) != n) {
            state.SkipWithError("the requests were not recorded");
            return;
        }
        for (auto _ : state)
            bench_op_conn_pause_walk(&r.w.peer);
        if (wal_tx_pause_pending_count(r.w.peer.pause.pending_cmds) != n)
            state.SkipWithError("a request completed");
        wal_tx_pause_discard(r.w.peer.pause.pending_cmds);
    });
}
BENCHMARK(BM_ConnPauseWalk)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();

/* The same rule over plain records. */
struct plain_req {
    plain_req *next;
    uint32_t module_bit;
    uint32_t tids;
};
struct plain_tid {
    uint32_t tidno;
    uint8_t state;
    uint32_t block_map;
};

BENCH_OP uint32_t bench_op_plain_list_walk(plain_req *head, const plain_tid *tids, uint32_t ntids)
{
    uint32_t complete = 0;
    for (plain_req *e = head; e != nullptr; e = e->next) {
        bool done = true;
        for (uint32_t k = 0; k < ntids && done; k++) {
            if (!((e->tids >> tids[k].tidno) & 1u))
                continue;
            if (tids[k].state == TX_PAUSE_BLOCKED)
                continue;
            done = !(tids[k].block_map & e->module_bit);
        }
        complete += done ? 1u : 0u;
    }
    return complete;
}

void BM_PlainListWalk(benchmark::State &state)
{
    const uint32_t n = (uint32_t)state.range(0);
    std::vector<plain_req> reqs(n);
    for (uint32_t i = 0; i < n; i++)
        reqs[i] = {i + 1 < n ? &reqs[i + 1] : nullptr, 1u << 3, 0xFu};
    /* TIDs in the peer's order (the newest first), TID 0 holding the bit. */
    const plain_tid tids[4] = {
        {3, TX_PAUSE_ACTIVE, 0}, {2, TX_PAUSE_ACTIVE, 0}, {1, TX_PAUSE_ACTIVE, 0}, {0, TX_PAUSE_ACTIVE, 1u << 3}};
    for (auto _ : state) {
        const uint32_t c = bench_op_plain_list_walk(reqs.data(), tids, 4);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PlainListWalk)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();

BENCH_RATIO("BM_ConnPauseWalk/1", "BM_PlainListWalk/1", "vs_plain_walk");
BENCH_RATIO("BM_ConnPauseWalk/16", "BM_PlainListWalk/16", "vs_plain_walk");
BENCH_RATIO("BM_ConnPauseWalk/64", "BM_PlainListWalk/64", "vs_plain_walk");

}  // namespace
