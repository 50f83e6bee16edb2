/*
 * The PCIe-radio image's rings and address translation: a buffer-ring
 * allocation and its release (64 and 2048 bytes) beside a ring-interface
 * reservation, commit, peek and release of one entry, beside the plain
 * alternative (malloc and free of the same bytes); and
 * convert_virt_to_phys through the 15-row region table beside the plain
 * one-offset translation, in the same run.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/util/buf_ring.h"
#include "pcie_radio/platform/util/ring_if.h"

namespace {

alignas(64) uint8_t g_arena[2][0x40000];

void arenas_once()
{
    static bool done = [] {
        cmnos_allocram_reset();
        cmnos_allocram_arena_init(g_arena[0], sizeof g_arena[0], 2 | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
        cmnos_allocram_arena_init(g_arena[1], sizeof g_arena[1], 3 | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
        return true;
    }();
    (void)done;
}

void BM_BufRingAllocRelease(benchmark::State &st)
{
    arenas_once();
    static buf_ring *r = buf_ring_create(2, 0x10000, BUF_RING_F_ALIGN8);
    const uint32_t n = (uint32_t)st.range(0);
    for (auto _ : st) {
        void *p = buf_ring_alloc(r, n);
        benchmark::DoNotOptimize(p);
        buf_ring_release(r, p);
    }
}
BENCHMARK(BM_BufRingAllocRelease)->Arg(64)->Arg(2048);

void BM_RingIfReserveCommitPeekRelease(benchmark::State &st)
{
    arenas_once();
    static ring_if_hdr *r = [] {
        ring_if_params p{};
        p.entry_size = 48;
        p.count = 63;
        p.arena = 3;
        return ring_if_create(&p);
    }();
    for (auto _ : st) {
        uint32_t n = 1;
        void *e = ring_if_reserve(r, &n);
        benchmark::DoNotOptimize(e);
        ring_if_write_commit(r, 1, 0);
        n = 1;
        benchmark::DoNotOptimize(ring_if_peek(r, &n));
        ring_if_read_release(r, 1, 0);
    }
}
BENCHMARK(BM_RingIfReserveCommitPeekRelease);

void BM_PlainMallocFree(benchmark::State &st)
{
    const size_t n = (size_t)st.range(0);
    for (auto _ : st) {
        void *p = malloc(n);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_PlainMallocFree)->Arg(64)->Arg(2048);

/* Fourteen rows before the one that holds the address: the worst case. */
void table_once()
{
    static bool done = [] {
        for (uint32_t i = 0; i < MEM_REGION_ROWS; i++)
            mem_region_tbl[i] = {
                0x10000000u + i * 0x100000u, 0x4C000000ull + i * 0x100000u, 0x100000u, 0, 0, 0, 0, "row"};
        return true;
    }();
    (void)done;
}

void BM_ConvertVirtToPhys15Rows(benchmark::State &st)
{
    table_once();
    uint32_t va = 0x10000000u + 14 * 0x100000u + 0x40;
    for (auto _ : st) {
        benchmark::DoNotOptimize(va);
        benchmark::DoNotOptimize(convert_virt_to_phys(va));
    }
}
BENCHMARK(BM_ConvertVirtToPhys15Rows);

void BM_PlainOneOffsetTranslation(benchmark::State &st)
{
    uint32_t va = 0x10000000u + 14 * 0x100000u + 0x40;
    const uint64_t off = 0x4C000000ull - 0x10000000u;
    for (auto _ : st) {
        benchmark::DoNotOptimize(va);
        benchmark::DoNotOptimize(va + off);
    }
}
BENCHMARK(BM_PlainOneOffsetTranslation);

}  // namespace
