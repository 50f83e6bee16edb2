/*
 * The Block Ack action-frame parser on a hand-made pdev with one connected
 * QoS peer (tests/support/conn_pause_rig.h), on a task that plays the
 * pdev's scheduler thread "WLAN_SCHED0", so that the originator event runs
 * in place.  The binary log is off.
 *
 * BM_BlockAckRxFrame: a station's DELBA (initiator 0) for an idle TID from
 * the frame's bytes to the originator machine's TEARDOWN event, which the
 * idle state ignores: the header and body checks, the duplicate filter,
 * the field decode and the event; time per frame.  BM_PlainFrameCopy: a
 * plain copy of the same frame into a buffer; the ratio is printed.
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
#include "tests/support/ba_frames.h"
#include "tests/support/conn_pause_rig.h"
#include "wal/blockack.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

alignas(4096) uint8_t g_soc_arena[4u << 20];
alignas(4096) uint8_t g_arena0[1u << 20];
constexpr uint16_t kPeerId = 1;
const uint8_t kAp[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kSta[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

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

struct rig {
    conn_pause_rig::owner owner;
    wal_soc *saved_soc = g_wal_soc;
    conn_pause_rig::ap_world w;
    bool ok = false;

    rig()
    {
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_wal_soc = &w.soc;
        owner.begin(&w.soc, 8, 2);
        if (!conn_pause_rig::peer_pools(4, 16, 1))
            return;
        w.build(kPeerId);
        wal_ba_soc_attach(&w.soc, 2, 0);
        wal_ba_vdev_attach(&w.vdev);
        if (wal_ba_peer_attach(&w.peer) == nullptr)
            return;
        w.entry.type_flags |= 2u << QPEER_T_ASSOC_SHIFT;
        w.peer.flags |= WAL_PEER_F_AGGR;
        owner.drain();
        ok = true;
    }
    ~rig()
    {
        wal_ba_peer_detach(&w.peer);
        wal_ba_vdev_detach(&w.vdev);
        g_wal_soc = saved_soc;
    }
};

BENCH_OP void bench_op_blockack_rx(wal_peer *peer, const uint8_t *f, uint32_t len) { wal_ba_rx_frame(peer, f, len); }

void BM_BlockAckRxFrame(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_log_deinit();
    const std::vector<uint8_t> f = ba_frames::delba(kAp, kSta, {9}, 0, 0, 39);
    on_owner([&] {
        auto rp = std::make_unique<rig>();
        rig &r = *rp;
        if (!r.ok) {
            state.SkipWithError("the rig's peer has no block-ack record");
            return;
        }
        for (auto _ : state)
            bench_op_blockack_rx(&r.w.peer, f.data(), (uint32_t)f.size());
        if (wal_ba_tx_state(&r.w.peer, 0) != WAL_BA_TX_IDLE)
            state.SkipWithError("the TID left the idle state");
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockAckRxFrame)->UseRealTime();

BENCH_OP void bench_op_plain_frame_copy(uint8_t *dst, const uint8_t *f, uint32_t len) { memcpy(dst, f, len); }

void BM_PlainFrameCopy(benchmark::State &state)
{
    const std::vector<uint8_t> f = ba_frames::delba(kAp, kSta, {9}, 0, 0, 39);
    uint8_t dst[64];
    for (auto _ : state) {
        bench_op_plain_frame_copy(dst, f.data(), (uint32_t)f.size());
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFrameCopy)->UseRealTime();

BENCH_RATIO("BM_BlockAckRxFrame", "BM_PlainFrameCopy", "vs_plain_copy");

}  // namespace
