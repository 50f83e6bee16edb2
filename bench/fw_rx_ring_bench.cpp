/*
 * Frames of the firmware receive ring, as the status interrupt's work
 * takes them: a batch of eight one-MSDU protected action frames of an
 * associated station (or one of three MSDUs), each after its PPDU's
 * status, is written by the hardware model (not timed); then one pass of the status work (timed)
 * walks each PPDU's status and takes the frames through peer_rx_event:
 * the descriptor walk, the window check, the packet-number check, the
 * delivery to the frame handler (which hands the buffers straight back)
 * and the descriptors' return; a frame of several MSDUs is a chaining
 * error, dropped with its buffers reposted.  The status walk alone is
 * BM_RxStatusWalk (wal_rx_status_bench.cpp).  With the binary log on and
 * off, beside a plain copy of the same frames out of buffers of their
 * size.
 *
 * The file's name puts it before the interrupt benchmarks in the
 * process: its soc attach stops the process once the interrupt
 * controller's module has been set up (BM_IntrLineToHandler does that).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_fw_rx_ring.h"
#include "hw/hw_rx_status.h"
#include "kora/kora.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/stand_in_fifo.h"
#include "tests/support/wal_soc_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kBatch = 8;
/* Three-MSDU frames go one a batch. */
constexpr uint32_t kBatch3 = 1;
constexpr uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x60};

/* A protected action frame of the station with packet number pn, padded
 * to len bytes. */
std::vector<uint8_t> frame_of(uint64_t pn, size_t len)
{
    std::vector<uint8_t> f(24, 0);
    f[0] = 0xD0;
    f[1] = 0x40;
    memcpy(f.data() + 4, kAp, 6);
    memcpy(f.data() + 10, kSta, 6);
    memcpy(f.data() + 16, kAp, 6);
    const uint8_t ccmp[8] = {(uint8_t)pn, (uint8_t)(pn >> 8), 0, 0x20, (uint8_t)(pn >> 16), (uint8_t)(pn >> 24), 0, 0};
    f.insert(f.end(), ccmp, ccmp + 8);
    f.push_back(4);
    f.resize(len, 0x5A);
    return f;
}

void release(wal_pdev *pdev, wal_peer *, const wal_rx_fw_frame_info *fi, const uint8_t *)
{
    wal_rx_stat_node *chain = fi->msdu[0].node;
    for (uint32_t i = 1; i < fi->n_msdu; i++)
        if (fi->msdu[i].node != nullptr) {
            fi->msdu[i].node->wnext = chain->wnext;
            chain->wnext = fi->msdu[i].node;
        }
    /* The harness plays "WLAN BE": the buffers go back to the posting
     * at once. */
    uint32_t count = 0;
    for (wal_rx_stat_node *n = chain; n != nullptr; n = n->wnext)
        count++;
    wal_rx_status_buf_return m = {pdev, count, chain};
    wal_rx_status_buf_return_msg(nullptr, &m, sizeof m);
}

struct rig : wal_test::soc_env {
    bench::state_guard guard;
    std::vector<std::unique_ptr<stand_in::fifo_thread>> threads;
    wal_vdev *ap = nullptr;
    wal_peer *sta = nullptr;
    uint16_t ast = 0xFFFF;
    bool ok = false;

    rig()
    {
        /* The harness runs the status work itself: the model's status
         * line is kept from the kernel's interrupt delivery meanwhile, and
         * what it raised is cleared before it is enabled again. */
        (void)kora_intr_disable(hw_rx_status::STATUS_LINE);
        if (!hw_rx_status::install() || !hw_fw_rx_ring::install())
            return;
        soc_prepare();
        wal_test::peer_create_configure(*this);
        wal_txctl_reset();
        wal_peer_tid_state_reset();
        if (soc_attach() != 0 || pdev == nullptr)
            return;
        /* Peer creation posts to these threads; nothing reads them. */
        threads.push_back(std::make_unique<stand_in::fifo_thread>(0, "fake", 4097));
        threads.push_back(std::make_unique<stand_in::fifo_thread>(2, "fake", 4097));
        wal_rx_frame_handler_register(pdev, release);
        if (wal_vdev_attach_ex(pdev, &ap, kAp, WAL_VDEV_TYPE_AP, 1, 0, 1) != 0 ||
            wal_peer_alloc(ap, &sta, kSta, nullptr, this, 0, pdev) != 0)
            return;
        ast = wal_ast_find_index(pdev, kSta);
        ok = ast != 0xFFFF && wal_rx_status_ctx_of(pdev) != nullptr;
    }
    ~rig()
    {
        threads.clear();
        hw_fw_rx_ring::uninstall();
        hw_rx_status::uninstall();
        soc_restore();
        platform_mem_region_reset();
        (void)kora_intr_clear(hw_rx_status::STATUS_LINE);
        (void)kora_intr_enable(hw_rx_status::STATUS_LINE);
    }
    /* The batch from the air: each frame's PPDU status, then its entry
     * on the firmware ring. */
    bool write(uint64_t &pn, size_t len, uint32_t batch)
    {
        for (uint32_t i = 0; i < batch; i++) {
            hw_rx_status::air_rx rx;
            rx.frame = frame_of(++pn, len);
            rx.ast_index = ast;
            hw_fw_rx_ring::frame f;
            f.bytes = rx.frame;
            f.ppdu_id = hw_rx_status::next_ppdu_id();
            f.ast_index = ast;
            if (!hw_rx_status::air_ppdu(rx) || !hw_fw_rx_ring::write_frame(f))
                return false;
        }
        return true;
    }
};

void BM_PeerRxEvent(benchmark::State &state)
{
    rig r;
    if (!r.ok) {
        state.SkipWithError("no soc, ring or peer");
        return;
    }
    const uint32_t msdus = (uint32_t)state.range(0);
    const uint32_t batch = msdus == 1 ? kBatch : kBatch3;
    hw_fw_rx_ring::frame_opts o;
    o.msdus = msdus;
    hw_fw_rx_ring::set_opts(o);
    bench::log_set(state.range(1) != 0);
    const wal_rx_fw_stats before = *wal_rx_fw_stats_get();
    uint64_t pn = 0;
    for (auto _ : state) {
        if (!r.write(pn, 120, batch)) {
            state.SkipWithError("the model refused a frame");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        (void)wal_rx_status_dsr(r.pdev);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    bench::log_set(false);
    hw_fw_rx_ring::set_opts(hw_fw_rx_ring::frame_opts{});
    state.SetItemsProcessed(state.iterations() * batch);
    /* A frame of one MSDU is delivered; one of several MSDUs is a
     * chaining error, dropped and its buffers reposted. */
    const wal_rx_fw_stats &now = *wal_rx_fw_stats_get();
    const uint64_t n = state.iterations() * batch;
    const bool as_expected = msdus == 1 ? now.to_handler - before.to_handler == n && now.pn_replays == before.pn_replays
                                        : now.drop_rows[0] - before.drop_rows[0] == n && now.held == before.held;
    if (!as_expected)
        state.SkipWithError("a frame did not go its way");
}
BENCHMARK(BM_PeerRxEvent)->ArgsProduct({{1, 3}, {0, 1}})->ArgNames({"msdus", "log"})->UseManualTime();

/* The same frames copied out of buffers of the same size, one copy per
 * MSDU. */
void BM_PlainRxFrameCopy(benchmark::State &state)
{
    const uint32_t msdus = (uint32_t)state.range(0);
    const std::vector<uint8_t> f = frame_of(1, 120);
    alignas(64) static uint8_t bufs[8][3][256];
    alignas(64) static uint8_t out[8][256];
    const size_t part = (f.size() + msdus - 1) / msdus;
    for (uint32_t i = 0; i < kBatch; i++)
        for (uint32_t m = 0; m < msdus; m++)
            memcpy(bufs[i][m], f.data() + m * part, m + 1 < msdus ? part : f.size() - m * part);
    for (auto _ : state) {
        benchmark::ClobberMemory();
        for (uint32_t i = 0; i < kBatch; i++)
            for (uint32_t m = 0; m < msdus; m++)
                memcpy(out[i] + m * part, bufs[i][m], m + 1 < msdus ? part : f.size() - m * part);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainRxFrameCopy)->Arg(1)->Arg(3)->ArgName("msdus");

}  // namespace

BENCH_RATIO("BM_PeerRxEvent/msdus:1/log:0", "BM_PlainRxFrameCopy/msdus:1", "vs_plain_copy");
BENCH_RATIO("BM_PeerRxEvent/msdus:1/log:1", "BM_PlainRxFrameCopy/msdus:1", "vs_plain_copy");
BENCH_RATIO("BM_PeerRxEvent/msdus:3/log:0", "BM_PlainRxFrameCopy/msdus:3", "vs_plain_copy");
