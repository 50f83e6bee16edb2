/*
 * TID-to-link mapping of multi-link stations on hand-made peers of one
 * pdev (hardware link 1 of chip 0).  The binary log is off.
 *
 * BM_TidTxLink/K: wal_ml_peer_tid_tx_link of one TID, which TID
 * allocation, the transmit path and the scheduler ask per TID: K 0 a
 * single-link peer's TID, 1 a multi-link TID set up for TID-to-link
 * mapping (its link owns it on a partner chip), 2 a multi-link TID not set
 * up.  BM_TidTxLinkPlainRead: the plain alternative, a read of the TID's
 * transmit-link field.  Ratios are printed for each K.
 *
 * BM_TltTupleUpdate/N/C: tuple_update_per_tid of TID 0 of a station with
 * N links (2 or 4), all served by this image so that both ends of the
 * handshake run in this process: the master's peer is link 0, a peer per
 * other link.  C 0: a selection that keeps the bitmap (the steady case of
 * a trigger); C 1: the host's transmit bitmap alternates between link 0
 * and all links, so every selection blocks or adds a link; the rest of
 * the handshake (the block, its confirmation, the scheduler's status and
 * the status to the other links, through the scheduler thread's stand-in
 * FIFO) runs with the timer paused, and each pass checks that the bitmap
 * changed as asked.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_tlt.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/wal_ml_cfg.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];
constexpr uint32_t kSched = 8;
constexpr uint32_t kIpcMsg = 141;
constexpr uint32_t kOwnHw = 1;
constexpr uint32_t kMaxLinks = 4;
constexpr uint32_t kSingleId = 20;

struct hand_tid {
    wal_tid t{};
    wal_tid_tx tx{};
    wal_tidq tq{};
    wal_tqm_queue_desc qd{};
};

/* The pools, a pdev, a vdev, the station's link peers (ids 7 up), a
 * single-link peer and the scheduler thread's stand-in. */
struct rig {
    wal_peer_pool_ctx ctx{};
    whal_dev h{};
    wal_pdev pdev{};
    wal_vdev vdev{};
    wal_peer peer[kMaxLinks + 1]{};
    qcache_peer q[kMaxLinks + 1]{};
    alignas(8) uint8_t data[kMaxLinks + 1][4096]{};
    hand_tid tid[kMaxLinks + 1];
    wal_mlo_ipc_desc chans[WAL_MLO_HW_LINKS]{};
    std::unique_ptr<stand_in::fifo_thread> sched;
    wal_ml_peer *ml = nullptr;
    bool ok = false;

    void place(uint32_t i, uint16_t id)
    {
        wal_peer &p = peer[i];
        qcache_peer &e = q[i];
        p = wal_peer{};
        e = qcache_peer{};
        p.sw_peer_id = id;
        p.vdev = &vdev;
        p.pdev = &pdev;
        kora_rmutex_init(&p.lock);
        e.peer = &p;
        e.sw_peer_id = id;
        e.type_flags = QPEER_T_QOS;
        e.data = data[i];
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &e;
        slot->sw_peer_id = id;
        e.slot = slot;
        hand_tid &t = tid[i];
        t = hand_tid{};
        t.t.owner = &e;
        t.t.tid_info = (uint16_t)(0u << 5 | kSched);
        t.t.tx = &t.tx;
        t.tx.tidq = &t.tq;
        t.tq.tqm_desc = &t.qd;
        kora_mutex_init(&t.t.mutex);
        p.tid_head = &t.t;
        e.tid_created_tidmask = 1u;
    }

    /* A station of n links on chip 0: link i is the peer of slot i. */
    bool build(uint32_t n)
    {
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_peer_state_reset();
        platform_mlo_reset();
        platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
        m.num_chip_records = 1;
        m.chip_config[0].chip_id = 0;
        m.chip_config[0].num_local_links = 3;
        uint8_t res[WAL_RES_MIN_BYTES] = {};
        auto put = [&res](uint32_t off, uint32_t v) {
            for (uint32_t i = 0; i < 4; i++)
                res[off + i] = (uint8_t)(v >> (8 * i));
        };
        put(WAL_RES_OFF_VDEVS, 4);
        put(WAL_RES_OFF_PEERS, 16);
        put(WAL_RES_OFF_TQM_QUEUES, 16);
        put(WAL_RES_OFF_TIDS, 64);
        put(WAL_RES_OFF_MAX_SW_PEER_ID, 64);
        put(WAL_RES_OFF_ML_PEERS, 4);
        if (wal_soc_peer_pools_create(nullptr, &ctx, res, sizeof(res)) != WAL_PEER_POOLS_OK)
            return false;
        h.hw_link_id = kOwnHw;
        pdev = wal_pdev{};
        pdev.whal = &h;
        vdev = wal_vdev{};
        vdev.vdev_id = 1;
        vdev.pdev = &pdev;
        vdev.vdev_type = WAL_VDEV_TYPE_AP;
        kora_rmutex_init(&vdev.peer_evt_lock);
        for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++) {
            wal_mlo_ipc_sw_desc_init(&chans[l], 0, kSched, kIpcMsg);
            pdev.ipc_prod[0][l] = &chans[l];
        }
        if (!sched)
            sched = std::make_unique<stand_in::fifo_thread>(kSched, "WLAN_SCHED0", 1025);
        place(kMaxLinks, kSingleId);
        const uint32_t cfg_links = n < 4 ? n : 3;
        for (uint32_t i = 0; i < n; i++)
            place(i, (uint16_t)(7 + i));
        for (uint32_t i = 0; i < cfg_links; i++) {
            wal_test::ml_cfg c(cfg_links, 1, i);
            for (uint32_t k = 0; k < cfg_links; k++) {
                wal_test::ml_link l;
                l.hw = kOwnHw + k, l.vdev = 1, l.master = k == 0, l.primary = k == 0, l.assoc = k == 0;
                c.link(k, l);
            }
            if (wal_peer_init_ml_peer(&peer[i], c.get(), 0) != WAL_ML_OK)
                return false;
        }
        ml = q[0].ml_peer;
        if (ml == nullptr || ml->mlo == nullptr)
            return false;
        if (n == 4) {
            /* The fourth link, as a partner's parameters would add it. */
            ml->links[3].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | (kOwnHw + 3) << WAL_ML_LINK_HW_SHIFT |
                                     3u << WAL_ML_LINK_IDX_SHIFT;
            ml->links[3].peer_word = 10;
            q[3].ml_peer = ml;
            q[3].qpeer_flags |= QPEER_F_ML_LINK;
            q[3].type_flags |= 3u << QPEER_T_ML_LINK_IDX_SHIFT;
        }
        for (uint32_t i = 0; i < n; i++) {
            ml->links[i].peer_word = (ml->links[i].peer_word & ~0xFFFFu) | (7 + i);
            ml->mlo->assoc_ipc |= 1u << i;
            ml->mlo->tlt_active_tids |= 1u;
        }
        ml->mlo->tlt_state[0] =
            WAL_TLT_ACTIVE | WAL_TLT_HW_NONE << WAL_TLT_HW0_SHIFT | WAL_TLT_HW_NONE << WAL_TLT_HW1_SHIFT;
        (void)sched->take();
        ok = true;
        return true;
    }

    /* The scheduler thread's messages until none is left: kind-0 messages
     * through the dispatcher, thread messages through their handlers. */
    void pump()
    {
        for (int round = 0; round < 16; round++) {
            std::vector<stand_in::msg> ms = sched->take();
            if (ms.empty())
                return;
            for (stand_in::msg &m : ms) {
                if (m.id == kIpcMsg) {
                    wal_mlo_ipc_dispatch_sched(&pdev, m.payload.data(), (uint16_t)m.payload.size());
                    continue;
                }
                if (m.payload.size() != 16)
                    continue;
                uint64_t p1;
                uint32_t p2, p3;
                memcpy(&p1, m.payload.data(), 8);
                memcpy(&p2, m.payload.data() + 8, 4);
                memcpy(&p3, m.payload.data() + 12, 4);
                reinterpret_cast<cmnos_msg_call_fn_t>(sched_thread_msg_handler_get(m.id))(nullptr, p1, p2, p3);
            }
        }
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

/* The binary log off for a benchmark's run (the state guard puts it back). */
struct log_off {
    log_off() { wlan_log_deinit(); }
};

BENCH_OP uint32_t bench_op_tid_tx_link(wal_tid *tid) { return wal_ml_peer_tid_tx_link(tid); }
BENCH_OP uint32_t bench_op_tid_tx_link_plain(const wal_tid *tid)
{
    return (__atomic_load_n(&tid->sched_word, __ATOMIC_RELAXED) >> SCHED_TLT_SW_TX_LINK_SHIFT) & 7u;
}
BENCH_OP void bench_op_tuple_update(wal_tid *tid) { tuple_update_per_tid(tid); }

void BM_TidTxLink(benchmark::State &state)
{
    bench::state_guard keep;
    log_off quiet;
    rig &r = the_rig();
    if (!r.build(2)) {
        state.SkipWithError("the rig was not made");
        return;
    }
    const int64_t k = state.range(0);
    wal_tid *t = k == 0 ? &r.tid[kMaxLinks].t : &r.tid[0].t;
    uint32_t want = WAL_TLT_HW_NONE;
    if (k == 1) {
        /* Link 1 owns TID 0 on a partner chip. */
        r.ml->links[0].link_state &= ~1u;
        r.ml->links[1].link_word |= 1u << WAL_ML_LINK_CHIP_SHIFT;
        r.ml->links[1].link_state = 1u;
        want = kOwnHw + 1;
    } else if (k == 2) {
        r.ml->mlo->tlt_active_tids = 0;
    }
    if (wal_ml_peer_tid_tx_link(t) != want || sched_tlt_tx_link_get(t) != want) {
        state.SkipWithError("the transmit link is not the case's");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_tid_tx_link(t));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TidTxLink)->Arg(0)->Arg(1)->Arg(2);

void BM_TidTxLinkPlainRead(benchmark::State &state)
{
    bench::state_guard keep;
    rig &r = the_rig();
    if (!r.build(2)) {
        state.SkipWithError("the rig was not made");
        return;
    }
    const wal_tid *t = &r.tid[0].t;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_tid_tx_link_plain(t));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TidTxLinkPlainRead);

BENCH_RATIO("BM_TidTxLink/0", "BM_TidTxLinkPlainRead", "tx_link_single_vs_plain");
BENCH_RATIO("BM_TidTxLink/1", "BM_TidTxLinkPlainRead", "tx_link_ml_vs_plain");
BENCH_RATIO("BM_TidTxLink/2", "BM_TidTxLinkPlainRead", "tx_link_ml_unset_vs_plain");

void BM_TltTupleUpdate(benchmark::State &state)
{
    bench::state_guard keep;
    log_off quiet;
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    const bool change = state.range(1) != 0;
    if (!r.build(n)) {
        state.SkipWithError("the rig was not made");
        return;
    }
    wal_tid *t = &r.tid[0].t;
    /* The first selection and its handshake. */
    tuple_update_per_tid(t);
    r.pump();
    const uint32_t all = wal_tlt_cur(r.ml->mlo->tlt_state[0]);
    if (all != 0x7u) {
        state.SkipWithError("the first selection did not take three links");
        return;
    }
    /* The host's bitmaps the changing case alternates: link 0 alone, then
     * links 0-1 (two links) or 0-2 (four). */
    const uint32_t wide = n == 2 ? 0x3u : 0x7u;
    uint32_t want = all;
    for (auto _ : state) {
        if (change) {
            state.PauseTiming();
            want = want == 0x1u ? wide : 0x1u;
            r.ml->mlo->host_tx_link_bitmap = want;
            state.ResumeTiming();
        }
        bench_op_tuple_update(t);
        if (change) {
            state.PauseTiming();
            r.pump();
            if (wal_tlt_cur(r.ml->mlo->tlt_state[0]) != want || (r.ml->mlo->tlt_state[0] & WAL_TLT_SEL)) {
                state.SkipWithError("the handshake did not apply the asked bitmap");
                return;
            }
            state.ResumeTiming();
        } else if (r.ml->mlo->tlt_state[0] & WAL_TLT_SEL) {
            state.SkipWithError("a steady selection left a handshake running");
            return;
        }
    }
    r.ml->mlo->host_tx_link_bitmap = 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TltTupleUpdate)->Args({2, 0})->Args({4, 0})->Args({2, 1})->Args({4, 1});

}  // namespace
