/*
 * Direct DMA with the host: per iteration the capture engine fills five
 * posted buffers of the CFR ring, the host posts five fresh ones, and the
 * reader (head fetch and element read), the feeder's pass and the report
 * after the tail write move the five to the host in one release event
 * (timed, with the copies the DMA double makes when the harness runs
 * them).  Counted: buffers reported per second and event bytes per buffer,
 * beside a plain copy of the same five ring entries.  The rings, events
 * and index words are laid out once; nothing is allocated per buffer.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "phy/phyrf_spectral.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "tests/support/ddma_host_ring.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_soc_env.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_direct_dma.h"

namespace {

constexpr uint32_t kElems = 256;
constexpr uint32_t kBurst = 5;

struct rig : wal_test::soc_env {
    bench::state_guard guard;
    ddma_test::dma_engine dma;
    ddma_test::host_mem host;
    virtual_rt0::Thread rt0;
    wlan_ctx dev{};
    direct_dma_wmi *m = nullptr;
    uint32_t posted = 0;
    int prep = 1000;
    bool ok = false;

    static void prepared(void *arg, int status) { static_cast<rig *>(arg)->prep = status; }

    rig()
    {
        soc_prepare();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        if (soc_attach() != 0 || pdev == nullptr || !rt0.enter())
            return;
        host.install();
        dma.install();
        if (!hw_pcss::install())
            return;
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        g_pdev_p = &dev;
        wmi_svc_init(&dev);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        host.n = kElems;
        ddma_host_cfg c = host.ring_cfg(DDMA_MODULE_CFR, kBurst);
        if (wal_direct_dma_host_cfg(pdev, &c, prepared, this) != DDMA_IN_PROGRESS)
            return;
        m = wal_spectral_get_ctx(pdev, DDMA_MODULE_CFR);
        post(PHY_PCSS_RING_SIZE(PHY_PCSS_RING_CFR) + 1u);
        dma.run();
        ok = prep == DDMA_OK;
    }
    ~rig()
    {
        wmi_capture::complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        if (m != nullptr)
            direct_dma_ring_stop(m->ring);
        hw_pcss::uninstall();
        dma.uninstall();
        host.uninstall();
        rt0.leave();
        soc_restore();
        platform_mem_region_reset();
    }
    /* n buffers more at the host's head (the buffers cycle through the
     * ring's own set). */
    void post(uint32_t n)
    {
        host.post(posted % kElems, n, posted % (kElems - 1u));
        posted += n;
    }
};

/* One burst: captured, posted, read, fed and reported with its copies. */
BENCH_OP uint32_t bench_op_ddma_burst(rig *g)
{
    const uint32_t n = hw_pcss::capture(0, PHY_PCSS_RING_CFR, kBurst);
    g->post(kBurst);
    host_ring_reader_fetch_head(&g->m->ring->reader);
    g->dma.run();
    direct_dma_ring_feed(g->m->ring);
    g->dma.run();
    return n;
}

BENCH_OP void bench_op_ddma_plain_copy(uint64_t *dst, const uint64_t *src) { memcpy(dst, src, 8u * kBurst); }

void BM_DdmaBuffersToHost(benchmark::State &state)
{
    rig g;
    if (!g.ok) {
        state.SkipWithError("no soc or direct-DMA ring");
        return;
    }
    uint64_t bytes = 0, buffers = 0, events = 0, captured = 0;
    for (auto _ : state) {
        captured += bench_op_ddma_burst(&g);
        state.PauseTiming();
        for (const auto &e : wmi_capture::g_sent)
            if (e.id() == DDMA_EVENT_ID) {
                events++;
                bytes += e.payload().size();
            }
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        g.dma.done.clear();
        state.ResumeTiming();
    }
    buffers = g.m->buffers_reported;
    /* Every buffer the engine filled went to the host, but those an event
     * left at the output ring's end for the next one. */
    const uint64_t waiting = ring_if_num_pending(g.m->ring->feeder.out_ring);
    if (events < (uint64_t)state.iterations() || buffers + waiting != captured) {
        state.SkipWithError("the buffers did not all reach the host in release events");
        return;
    }
    state.SetItemsProcessed((int64_t)buffers);
    state.counters["event_bytes_per_buffer"] = (double)bytes / (double)buffers;
}
BENCHMARK(BM_DdmaBuffersToHost);

/* The plain alternative: the same five ring entries copied from the host's
 * ring into a local array. */
void BM_DdmaPlainEntryCopy(benchmark::State &state)
{
    static uint64_t ring[kElems], local[kBurst];
    for (uint32_t i = 0; i < kElems; i++)
        ring[i] = 0xB0010000ull + 512ull * i;
    uint32_t at = 0;
    uint64_t buffers = 0;
    for (auto _ : state) {
        bench_op_ddma_plain_copy(local, &ring[at]);
        benchmark::DoNotOptimize(local);
        at = (at + kBurst) % (kElems - kBurst);
        buffers += kBurst;
    }
    state.SetItemsProcessed((int64_t)buffers);
}
BENCHMARK(BM_DdmaPlainEntryCopy);
BENCH_RATIO("BM_DdmaBuffersToHost", "BM_DdmaPlainEntryCopy", "vs_entry_copy");

}  // namespace
