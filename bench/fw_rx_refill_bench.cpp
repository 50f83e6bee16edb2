/*
 * The receive refill of host-ring mode: per iteration every host refill
 * ring feeding the pdev's MAC refill ring offers 32 entries, and one
 * replenish with its copy completions (timed) moves them into the MAC
 * ring over engine 6 and writes each ring's tail back; then the MAC takes
 * them (not timed).  With one and with four host rings, counting engine-6
 * transfers per entry, beside a plain copy of the same entries.  Engine 6
 * is a double that queues each copy and makes it, with its callback, when
 * the harness completes the copies, as the engine's completion path does.
 *
 * The file's name puts it before the interrupt benchmarks in the
 * process: its soc attach stops the process once the interrupt
 * controller's module has been set up (BM_IntrLineToHandler does that).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hostif/ce/ce_dma.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/wal_soc_env.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_refill_testing.h"
#include "whal/whal_sring.h"

namespace {

constexpr uint32_t kMacEntries = 1024;
constexpr uint32_t kHostEntries = 63; /* 64 entries of two words */
constexpr uint32_t kOffered = 32;     /* entries each host ring offers per iteration */

struct copy {
    uint64_t dst, src;
    uint32_t len;
    ce_dma_compl *rec;
};
std::deque<copy> g_copies;
uint64_t g_transfers;

int engine6(uint64_t dst, uint64_t src, uint32_t len, uint32_t, ce_dma_compl *rec, uint32_t ce)
{
    if (ce != CE_DMA_ENGINE_RX)
        return 1;
    g_copies.push_back({dst, src, len, rec});
    g_transfers++;
    return 0;
}

void complete_all()
{
    while (!g_copies.empty()) {
        const copy c = g_copies.front();
        g_copies.pop_front();
        memcpy((void *)(uintptr_t)c.dst, (const void *)(uintptr_t)c.src, c.len);
        if (c.rec != nullptr && c.rec->cb != nullptr)
            c.rec->cb(c.rec);
    }
}

struct rig : wal_test::soc_env {
    bench::state_guard guard;
    ce_dma_copy_fn_t saved_copy = ce_dma_copy_fn;
    wal_rx_refill_ctx *r = nullptr;
    std::vector<uint32_t> mac_mem = std::vector<uint32_t>(2 * kMacEntries);
    std::vector<uint32_t> host[WAL_RX_HOST_REFILL_RINGS];
    uint32_t host_hp[WAL_RX_HOST_REFILL_RINGS] = {}, host_tp[WAL_RX_HOST_REFILL_RINGS] = {};
    bool ok = false;

    explicit rig(uint32_t rings)
    {
        soc_prepare();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)wal_test::g_arena, sizeof(wal_test::g_arena));
        if (soc_attach() != 0 || pdev == nullptr)
            return;
        wal_rx_refill_forget();
        ce_dma_copy_fn = engine6;
        pdev->mac_active = 1;
        r = wal_rx_refill_ctx_of(pdev);
        if (r == nullptr || wal_rx_refill_mac_ring_setup(pdev, mac_mem.data(), kMacEntries, 2, 0) == nullptr)
            return;
        for (uint32_t i = 0; i < rings; i++) {
            host[i].assign(2 + 2 * kHostEntries, 0);
            for (uint32_t w = 0; w < host[i].size(); w++)
                host[i][w] = 0xB0000000u + 0x10000u * i + 4 * w;
            wal_rx_refill_ring_params p = {};
            p.base = (uint32_t)(uintptr_t)host[i].data();
            p.entries = kHostEntries;
            p.hp_addr = (uint32_t)(uintptr_t)&host_hp[i];
            p.tp_addr = (uint32_t)(uintptr_t)&host_tp[i];
            if (wal_rx_refill_ring_setup(i, &p) != 0)
                return;
        }
        ok = true;
    }
    ~rig()
    {
        g_copies.clear();
        ce_dma_copy_fn = saved_copy;
        wal_rx_refill_forget();
        soc_restore();
        platform_mem_region_reset();
    }
    /* Each host ring's head moves kOffered entries past its tail, as the
     * head fetch would have found it. */
    void offer(uint32_t rings)
    {
        for (uint32_t i = 0; i < rings; i++) {
            wal_rx_host_refill_ring *h = wal_rx_host_refill_ring_get(i);
            h->shadow[0] = (h->shadow[1] + 2 * kOffered) % h->size;
        }
    }
    /* The MAC takes every entry: its tail reaches the head. */
    void mac_takes()
    {
        uint32_t hp = 0, tp = 0;
        whal_sring_get_hp_tp(r->ring, 0, &hp, &tp);
        *(uint32_t *)(uintptr_t)r->ring->tail_ptr = hp;
    }
};

void BM_RxRefillReplenish(benchmark::State &state)
{
    const uint32_t rings = (uint32_t)state.range(0);
    rig g(rings);
    if (!g.ok) {
        state.SkipWithError("no soc or refill ring");
        return;
    }
    g_transfers = 0;
    uint64_t moved = 0;
    for (auto _ : state) {
        g.offer(rings);
        uint32_t copied0 = 0;
        for (uint32_t i = 0; i < rings; i++)
            copied0 += wal_rx_host_refill_ring_get(i)->copied;
        const auto t0 = std::chrono::steady_clock::now();
        wal_rx_refill_replenish(g.r);
        complete_all();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        uint32_t copied = 0;
        for (uint32_t i = 0; i < rings; i++)
            copied += wal_rx_host_refill_ring_get(i)->copied;
        moved += copied - copied0;
        g.mac_takes();
    }
    if (moved != state.iterations() * rings * kOffered)
        state.SkipWithError("entries did not all move");
    state.SetItemsProcessed((int64_t)moved);
    state.counters["transfers_per_entry"] = moved != 0 ? (double)g_transfers / (double)moved : 0.0;
}
BENCHMARK(BM_RxRefillReplenish)->Arg(1)->Arg(4)->ArgName("rings")->UseManualTime();

/* The same entries copied from the host rings into a MAC ring of the same
 * size, one copy per ring. */
void BM_PlainRefillCopy(benchmark::State &state)
{
    const uint32_t rings = (uint32_t)state.range(0);
    static std::vector<uint32_t> host(WAL_RX_HOST_REFILL_RINGS * 2 * (kHostEntries + 1), 0x5A5A5A5Au);
    static std::vector<uint32_t> mac(2 * kMacEntries);
    uint32_t tail = 0, head = 0;
    for (auto _ : state) {
        benchmark::ClobberMemory();
        for (uint32_t i = 0; i < rings; i++) {
            memcpy(&mac[head], &host[i * 2 * (kHostEntries + 1) + tail], 2 * kOffered * 4);
            head = (head + 2 * kOffered) % (2 * kMacEntries);
        }
        tail ^= 2 * kOffered;
        benchmark::DoNotOptimize(mac.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rings * kOffered);
}
BENCHMARK(BM_PlainRefillCopy)->Arg(1)->Arg(4)->ArgName("rings");

}  // namespace

BENCH_RATIO("BM_RxRefillReplenish/rings:1", "BM_PlainRefillCopy/rings:1", "vs_plain_copy");
BENCH_RATIO("BM_RxRefillReplenish/rings:4", "BM_PlainRefillCopy/rings:4", "vs_plain_copy");
