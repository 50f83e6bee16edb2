/*
 * Cost of taking an element from a fixed-size pool and giving it back
 * (_pool_alloc, pool_mgr_free_to_pool: the pool's lock, its free list,
 * counters and the element's guard checks) against a plain free list of
 * the same elements without a lock.  bench/icount.py counts one take and
 * free of each (operations pool_take_free, plain_take_free).
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"

namespace {

constexpr uint32_t kElem = 64;
constexpr uint32_t kCount = 256;

alignas(4096) uint8_t g_arena[64u << 10];

BENCH_OP void *bench_op_pool_take_free(pool_mgr_pool *p)
{
    void *e = _pool_alloc(p);
    if (e != nullptr)
        pool_mgr_free_to_pool(p, e);
    return e;
}

struct plain_list {
    void *head = nullptr;
};

BENCH_OP void *bench_op_plain_take_free(plain_list *l)
{
    void *e = l->head;
    if (e == nullptr)
        return nullptr;
    l->head = *static_cast<void **>(e);
    *static_cast<void **>(e) = l->head;
    l->head = e;
    return e;
}

/* One pool for the whole process: pools are never destroyed. */
pool_mgr_pool *the_pool()
{
    static pool_mgr_pool *p = [] {
        bench::state_guard keep;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        return pool_mgr_create(kElem, kCount, POOL_MGR_F_ARENA_SOC, 0, 0);
    }();
    return p;
}

void BM_PoolMgrTakeFree(benchmark::State &state)
{
    pool_mgr_pool *p = the_pool();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_pool_take_free(p));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolMgrTakeFree);

void BM_PlainFreeListTakeFree(benchmark::State &state)
{
    static uint8_t elems[kCount][kElem];
    plain_list l;
    for (uint32_t i = kCount; i-- > 0;) {
        *reinterpret_cast<void **>(elems[i]) = l.head;
        l.head = elems[i];
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_take_free(&l));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFreeListTakeFree);

BENCH_RATIO("BM_PoolMgrTakeFree", "BM_PlainFreeListTakeFree", "vs_plain");

}  // namespace
