/*
 * Cost of ring_if on its hot path: reserve, fill, commit, peek, read,
 * release, against a std::deque behind a std::mutex doing the same push
 * and pop of a 16-byte entry.
 *
 * One thread: the bookkeeping alone, batches of 8 entries in and out.
 * Two threads: a producer and a consumer moving 4096 entries per
 * iteration, each side spinning (with a yield) when the ring is full or
 * empty, so the lock-free index handoff meets the mutex handoff.  The ring
 * runs without notifications: a wake-up costs the same in both.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/ring_if.h"

namespace {

struct entry {
    uint32_t w[4];
};

constexpr uint32_t kEntries = 255;
constexpr uint32_t kBatch = 8;
constexpr uint32_t kXfer = 4096;

alignas(64) uint8_t g_arena[1u << 20];

ring_if *new_ring()
{
    /* Each run's rings come from the start of the arena again: the last
     * run's are gone with it. */
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ring_if_params p{};
    p.entry_size = sizeof(entry);
    p.entries = kEntries;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    return ring_if_init(&p);
}

struct locked_deque {
    std::mutex m;
    std::deque<entry> q;
    bool push(const entry &e)
    {
        std::lock_guard<std::mutex> g(m);
        if (q.size() >= kEntries)
            return false;
        q.push_back(e);
        return true;
    }
    bool pop(entry *out)
    {
        std::lock_guard<std::mutex> g(m);
        if (q.empty())
            return false;
        *out = q.front();
        q.pop_front();
        return true;
    }
};

/* ---- one thread --------------------------------------------------------------------- */

void BM_RingIf_OneThread(benchmark::State &state)
{
    bench::state_guard keep;
    ring_if *r = new_ring();
    uint32_t seq = 0, sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; i++) {
            uint32_t n = 1;
            auto *e = (entry *)ring_if_reserve(r, &n);
            e->w[0] = seq++;
            ring_if_write(r, 1, 0);
        }
        for (uint32_t i = 0; i < kBatch; i++) {
            uint32_t n = 1;
            const auto *e = (const entry *)ring_if_peek(r, &n);
            sum += e->w[0];
            ring_if_advance(r, 1, 0);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RingIf_OneThread);

void BM_MutexDeque_OneThread(benchmark::State &state)
{
    locked_deque d;
    uint32_t seq = 0, sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; i++) {
            entry e{};
            e.w[0] = seq++;
            d.push(e);
        }
        for (uint32_t i = 0; i < kBatch; i++) {
            entry e{};
            d.pop(&e);
            sum += e.w[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MutexDeque_OneThread);

/* ---- two threads -------------------------------------------------------------------- */

void BM_RingIf_TwoThreads(benchmark::State &state)
{
    bench::state_guard keep;
    ring_if *r = new_ring();
    uint64_t sum = 0;
    for (auto _ : state) {
        std::thread prod([r] {
            for (uint32_t seq = 0; seq < kXfer;) {
                uint32_t n = kXfer - seq < 16 ? kXfer - seq : 16;
                auto *e = (entry *)ring_if_reserve(r, &n);
                if (e == nullptr) {
                    std::this_thread::yield();
                    continue;
                }
                for (uint32_t i = 0; i < n; i++)
                    e[i].w[0] = seq++;
                ring_if_write(r, n, 0);
            }
        });
        for (uint32_t got = 0; got < kXfer;) {
            uint32_t n = 16;
            const auto *e = (const entry *)ring_if_peek(r, &n);
            if (e == nullptr) {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < n; i++)
                sum += e[i].w[0];
            ring_if_advance(r, n, 0);
            got += n;
        }
        prod.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kXfer);
}
BENCHMARK(BM_RingIf_TwoThreads)->UseRealTime();

void BM_MutexDeque_TwoThreads(benchmark::State &state)
{
    locked_deque d;
    uint64_t sum = 0;
    for (auto _ : state) {
        std::thread prod([&d] {
            for (uint32_t seq = 0; seq < kXfer;) {
                entry e{};
                e.w[0] = seq;
                if (!d.push(e)) {
                    std::this_thread::yield();
                    continue;
                }
                seq++;
            }
        });
        for (uint32_t got = 0; got < kXfer;) {
            entry e{};
            if (!d.pop(&e)) {
                std::this_thread::yield();
                continue;
            }
            sum += e.w[0];
            got++;
        }
        prod.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kXfer);
}
BENCHMARK(BM_MutexDeque_TwoThreads)->UseRealTime();

}  // namespace
