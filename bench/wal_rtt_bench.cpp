/*
 * Fine timing measurement on the WAL: per operation one streamed frame
 * record of a two-sided measurement (the four timestamps known, the RTT,
 * the rate words and the sample), and one capture resolved (a CFR wish of
 * a capture request merged and applied over a prepared ring, then taken
 * back), beside a plain copy of the 64-byte record in the same run.  A
 * fresh report half is laid before a record would flush it, outside the
 * measured operation; each benchmark checks that the path it names ran (records counted in
 * the per-peer header, the configuration applied).
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "phy/phyrf_rtt.h"
#include "platform/cmnos/cmnos_intrinf_internal.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/ddma_host_ring.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_soc_env.h"
#include "wal/wal_cfir.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"

namespace {

constexpr uint8_t kPeer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t kSelf[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};

struct rtt_rig : wal_test::soc_env {
    bench::state_guard guard;
    rtt_pdev_ctxt *r = nullptr;
    wal_rtt_rx_desc rx{};
    bool ok = false;

    static void report(void *, uint32_t, uint8_t *, uint32_t) {}

    DalDeviceHandle *saved_ctrl = cmnos_intr_st.ctrl;

    rtt_rig()
    {
        /* The soc is attached without an interrupt controller, also after a
         * benchmark of the same process attached one: each run attaches
         * the soc again, and the controller takes an interrupt once. */
        cmnos_intr_st.ctrl = nullptr;
        soc_prepare();
        if (soc_attach() != 0 || pdev == nullptr)
            return;
        r = wal_rtt_pdev_ctxt_get(pdev);
        if (r == nullptr)
            return;
        _wal_rtt_init(pdev, nullptr, report, nullptr, nullptr, nullptr);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 2, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        rx.pdev = pdev;
        rx.valid = 1;
        rx.toa_clk = 3000;
        rx.rssi[0] = -60;
        restart();
        ok = true;
    }
    ~rtt_rig()
    {
        soc_restore();
        cmnos_intr_st.ctrl = saved_ctrl;
    }
    /* A fresh report with its per-peer header open for records. */
    void restart()
    {
        _wal_report_type2_buffer_init(pdev, 0, 36, 2);
        wal_report_type2_per_peer_report_buff_init(pdev, kPeer, 3, 0, 0);
        wal_rtt_open_frame_list(r->ctxt);
    }
    void arm(rtt_ctxt *c)
    {
        c->t1 = 5000000000ull;
        c->t2 = 3125000;
        c->t3 = 3156250;
        c->t4 = 5000231250ull;
        c->meas_count = 0;
        c->sample_count = 0;
        c->rtt_sum = 0;
    }
};

BENCH_OP void bench_op_rtt_record(rtt_rig *g) { _wal_report_type2_collect_report_info(g->r, &g->rx, nullptr, 3); }

BENCH_OP void bench_op_rtt_plain_record(uint8_t *dst, const uint8_t *src) { memcpy(dst, src, 64); }

void BM_WalRttRecord(benchmark::State &state)
{
    rtt_rig g;
    if (!g.ok) {
        state.SkipWithError("no soc or RTT context");
        return;
    }
    rtt_ctxt *c = g.r->ctxt;
    uint64_t records = 0, wrong = 0;
    for (auto _ : state) {
        /* a fresh half before the records would flush it (the per-peer
         * header counts up to 255 records) */
        if ((uint32_t)(c->cur_buf + WAL_RTT_REPORT_HALF_BYTES - c->wr) < 2u * WAL_RTT_FRAME_REC_BYTES) {
            uint32_t w3;
            memcpy(&w3, c->peer_head + 12, 4);
            records += w3 & 0xFFu;
            g.restart();
        }
        g.arm(c);
        bench_op_rtt_record(&g);
        wrong += (c->sample_count != 1 || c->samples[0].rtt_ps != 200000) ? 1u : 0u;
    }
    uint32_t w3;
    memcpy(&w3, c->peer_head + 12, 4);
    records += w3 & 0xFFu;
    if (wrong != 0 || records != (uint64_t)state.iterations()) {
        state.SkipWithError("not every operation wrote a record of the two-sided RTT");
        return;
    }
    state.SetItemsProcessed((int64_t)records);
}
BENCHMARK(BM_WalRttRecord);

void BM_WalRttPlainRecordCopy(benchmark::State &state)
{
    alignas(8) uint8_t src[64], dst[64];
    memset(src, 0x5A, sizeof(src));
    for (auto _ : state) {
        bench_op_rtt_plain_record(dst, src);
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_WalRttPlainRecordCopy);

/* ---- captures resolved ------------------------------------------------------------------------ */

struct cfr_rig : wal_test::soc_env {
    bench::state_guard guard;
    ddma_test::dma_engine dma;
    ddma_test::host_mem host;
    virtual_rt0::Thread rt0;
    wal_cfir_req req{};
    int prep = 1000;
    bool ok = false;

    static void prepared(void *arg, int status) { static_cast<cfr_rig *>(arg)->prep = status; }

    DalDeviceHandle *saved_ctrl = cmnos_intr_st.ctrl;

    cfr_rig()
    {
        /* Without an interrupt controller, as the ranging rig. */
        cmnos_intr_st.ctrl = nullptr;
        soc_prepare();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        if (soc_attach() != 0 || pdev == nullptr || !rt0.enter())
            return;
        host.install();
        dma.install();
        if (!hw_pcss::install())
            return;
        host.n = 128;
        ddma_host_cfg c = host.ring_cfg(DDMA_MODULE_CFR, 1);
        if (wal_direct_dma_host_cfg(pdev, &c, prepared, this) != DDMA_IN_PROGRESS)
            return;
        host.post(0, PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u, 0);
        dma.run();
        if (prep != DDMA_OK)
            return;
        /* the ring stays prepared: a CFR wish stays registered */
        static wal_cfir_req keep{};
        keep.cfg = WAL_CFIR_CFR;
        wal_cfir_req_register(pdev, &keep);
        dma.run();
        req.cfg = 0;
        wal_cfir_req_register(pdev, &req);
        ok = (wal_cfir_pdev_get(pdev)->dma_state & WAL_CFIR_DMA_PREPARED) != 0;
    }
    ~cfr_rig()
    {
        if (direct_dma_wmi *m = wal_spectral_get_ctx(pdev, DDMA_MODULE_CFR))
            direct_dma_ring_stop(m->ring);
        hw_pcss::uninstall();
        dma.uninstall();
        host.uninstall();
        rt0.leave();
        soc_restore();
        platform_mem_region_reset();
        cmnos_intr_st.ctrl = saved_ctrl;
    }
};

/* The RTT wish with a CIR capture added and resolved over the prepared
 * ring, then taken back. */
BENCH_OP int32_t bench_op_rtt_capture_resolve(cfr_rig *g)
{
    g->req.cfg = WAL_CFIR_RTT | WAL_CFIR_CIR;
    const int32_t a = wal_cfir_recompute(g->pdev);
    g->req.cfg = 0;
    const int32_t b = wal_cfir_recompute(g->pdev);
    return a == WAL_CFIR_APPLIED_PREPARED && b == WAL_CFIR_APPLIED_PREPARED ? 2 : 0;
}

void BM_WalRttCaptureResolve(benchmark::State &state)
{
    cfr_rig g;
    if (!g.ok) {
        state.SkipWithError("no soc or prepared CFR ring");
        return;
    }
    int64_t resolved = 0;
    for (auto _ : state)
        resolved += bench_op_rtt_capture_resolve(&g);
    if (resolved != 2 * (int64_t)state.iterations()) {
        state.SkipWithError("a capture was not applied at once on the prepared ring");
        return;
    }
    state.SetItemsProcessed(resolved);
}
BENCHMARK(BM_WalRttCaptureResolve);

}  // namespace
