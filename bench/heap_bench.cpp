/*
 * Allocation cost: the image's front end (fw_malloc / fw_free on the
 * checked default heap) against the C library's malloc / free, on the
 * same pattern of mixed sizes.  Each step frees one of 64 live blocks and
 * allocates a block of the next size in its place, so both allocators work
 * on a heap with holes, as the image's does.  The last row runs both in
 * one loop and reports their ratio (fw time / libc time).  Two more rows
 * run the checked heap alone on a heap of the benchmark's own, with and
 * without its lock, to show what the lock and the per-thread accounting
 * of the default heap add.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "bench/bench_util.h"
#include "core/memheap/malloc.h"
#include "core/memheap/mem_heap.h"

namespace {

constexpr size_t kSizes[] = {16, 24, 40, 64, 100, 128, 256, 300, 512, 1000, 1500, 2048, 4000, 32, 8, 72};
constexpr size_t kNumSizes = sizeof(kSizes) / sizeof(kSizes[0]);
constexpr size_t kSlots = 64;

struct fw_alloc {
    static void *get(size_t n) { return fw_malloc(n); }
    static void put(void *p) { fw_free(p); }
};
struct libc_alloc {
    static void *get(size_t n) { return std::malloc(n); }
    static void put(void *p) { std::free(p); }
};

template <typename A>
struct pattern {
    void *slot[kSlots] = {};
    size_t step = 0;

    pattern()
    {
        for (size_t i = 0; i < kSlots; i++)
            slot[i] = A::get(kSizes[i % kNumSizes]);
    }
    ~pattern()
    {
        for (void *p : slot)
            A::put(p);
    }
    /* One malloc/free pair. */
    void pair()
    {
        size_t i = (step * 7) % kSlots;
        A::put(slot[i]);
        slot[i] = A::get(kSizes[(step * 5 + 3) % kNumSizes]);
        benchmark::DoNotOptimize(slot[i]);
        step++;
    }
};

template <typename A>
void BM_HeapPairs(benchmark::State &state)
{
    pattern<A> p;
    for (auto _ : state)
        p.pair();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeapPairs<fw_alloc>)->Name("BM_HeapPairs/fw_malloc");
BENCHMARK(BM_HeapPairs<libc_alloc>)->Name("BM_HeapPairs/libc_malloc");
BENCH_RATIO("BM_HeapPairs/fw_malloc", "BM_HeapPairs/libc_malloc", "vs_libc");

template <typename A>
double time_batch(pattern<A> &p, int n)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        p.pair();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_HeapPairsRatio(benchmark::State &state)
{
    constexpr int kBatch = 256;
    pattern<fw_alloc> fw;
    pattern<libc_alloc> libc;
    double fw_ns = 0, libc_ns = 0;
    for (auto _ : state) {
        fw_ns += time_batch(fw, kBatch);
        libc_ns += time_batch(libc, kBatch);
    }
    double pairs = (double)state.iterations() * kBatch;
    state.counters["fw_ns_per_pair"] = fw_ns / pairs;
    state.counters["libc_ns_per_pair"] = libc_ns / pairs;
    state.counters["fw_over_libc"] = libc_ns > 0 ? fw_ns / libc_ns : 0;
}
BENCHMARK(BM_HeapPairsRatio);

alignas(16) uint8_t g_own_mem[8 << 20];
mem_heap_type g_own_heap;

struct own_alloc {
    static void *get(size_t n) { return mem_malloc(&g_own_heap, n); }
    static void put(void *p) { mem_free(&g_own_heap, p); }
};

void BM_OwnHeapPairs(benchmark::State &state)
{
    mem_init_heap(&g_own_heap, g_own_mem, sizeof(g_own_mem), nullptr);
    if (state.range(0) == 0)
        mem_heap_lock_off(&g_own_heap);
    {
        pattern<own_alloc> p;
        for (auto _ : state)
            p.pair();
    }
    state.SetItemsProcessed(state.iterations());
    memheap_set_lock_fns(&g_own_heap);
    mem_deinit_heap(&g_own_heap);
}
BENCHMARK(BM_OwnHeapPairs)->ArgName("locked")->Arg(1)->Arg(0);

}  // namespace
