/*
 * Register access cost: hwio on a plain register and on a hooked block,
 * against a plain std::unordered_map store (with and without the lock that
 * a store shared between threads needs).  The data path writes registers
 * per frame, so this is the floor under every per-frame cost.
 */
#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

#include "bench/bench_util.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

// No block that add_blocks registers covers this base: the others end at 0xA00E0FFF and the hooked
// one spans 0xE5800000 to 0xE58000FF. Accesses here therefore reach neither hook.
constexpr uint32_t kBase = 0xE5000000;
constexpr uint32_t kRegs = 64;   /* a block's worth of registers, cycled */
constexpr uint32_t kHooked = 0xE5800000;

// Backing store for both hooks. It has static storage, so it starts at zero and keeps its values
// from one benchmark to the next.
uint32_t g_hooked_regs[kRegs];

// The byte offset becomes a word index: 0xE5800008 gives 8 >> 2 = 2. The filler blocks share this
// hook although they lie below kHooked; there the unsigned subtraction wraps and the modulo still
// keeps the index below kRegs.
bool hook_read(uint32_t addr, uint32_t *value, void *)
{
    *value = g_hooked_regs[((addr - kHooked) >> 2) % kRegs];
    return true;
}

bool hook_write(uint32_t addr, uint32_t value, void *)
{
    g_hooked_regs[((addr - kHooked) >> 2) % kRegs] = value;
    return true;
}

/* One access each, for bench/icount.py's exact counts. */
BENCH_OP void bench_op_hwio_write_plain(uint32_t addr, uint32_t value) { hwio_write(addr, value); }
BENCH_OP uint32_t bench_op_hwio_read_plain(uint32_t addr) { return hwio_read(addr); }
BENCH_OP void bench_op_hwio_write_hooked(uint32_t addr, uint32_t value) { hwio_write(addr, value); }
BENCH_OP uint32_t bench_op_hwio_read_hooked(uint32_t addr) { return hwio_read(addr); }

/* Some other blocks in the table, so the lookup bisects as in an image. */
void add_blocks(bool with_hooked)
{
    hw_model::reset();
    // Fifteen 4 KiB blocks, 64 KiB apart, so none overlap. The benchmarks access none of them;
    // they only populate the table.
    for (uint32_t i = 0; i < 15; i++)
        hw_model::add_block({"other", 0xA0000000 + i * 0x10000, 0x1000, hook_read, hook_write, nullptr});
    if (with_hooked)
        hw_model::add_block({"bench", kHooked, kRegs * 4, hook_read, hook_write, nullptr});
}

void remove_blocks()
{
    for (uint32_t i = 0; i < 15; i++)
        hw_model::remove_block(0xA0000000 + i * 0x10000);
    // Done even after add_blocks(false), where this block was never registered, so one teardown
    // serves both set-ups.
    hw_model::remove_block(kHooked);
    hw_model::reset();
}

void BM_HwioWritePlain(benchmark::State &state)
{
    add_blocks(false);
    uint32_t i = 0;
    for (auto _ : state) {
        // The counter runs on while the address wraps: i = 65 writes 65 to kBase + 4.
        bench_op_hwio_write_plain(kBase + 4 * (i % kRegs), i);
        i++;
    }
    remove_blocks();
}
BENCHMARK(BM_HwioWritePlain);

void BM_HwioReadPlain(benchmark::State &state)
{
    add_blocks(false);
    // Filled before the timed loop, so each read finds a register already written.
    for (uint32_t r = 0; r < kRegs; r++)
        hwio_write(kBase + 4 * r, r);
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_hwio_read_plain(kBase + 4 * (i % kRegs)));
        i++;
    }
    remove_blocks();
}
BENCHMARK(BM_HwioReadPlain);

void BM_HwioWriteHooked(benchmark::State &state)
{
    add_blocks(true);
    uint32_t i = 0;
    for (auto _ : state) {
        bench_op_hwio_write_hooked(kHooked + 4 * (i % kRegs), i);
        i++;
    }
    remove_blocks();
}
BENCHMARK(BM_HwioWriteHooked);

void BM_HwioReadHooked(benchmark::State &state)
{
    // The registers are not filled first: the hook does the same work whatever value it returns.
    add_blocks(true);
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_hwio_read_hooked(kHooked + 4 * (i % kRegs)));
        i++;
    }
    remove_blocks();
}
BENCHMARK(BM_HwioReadHooked);

/* ---- the plain alternative -------------------------------------------------- */

void BM_UnorderedMapWrite(benchmark::State &state)
{
    std::unordered_map<uint32_t, uint32_t> regs;
    uint32_t i = 0;
    for (auto _ : state) {
        // The first 64 iterations insert a node each; later ones find the key and overwrite it, so
        // long runs measure the lookup and store.
        regs[kBase + 4 * (i % kRegs)] = i;
        i++;
    }
    benchmark::DoNotOptimize(regs.size());
}
BENCHMARK(BM_UnorderedMapWrite);

void BM_UnorderedMapRead(benchmark::State &state)
{
    std::unordered_map<uint32_t, uint32_t> regs;
    // Every address the loop asks for is inserted here, so find always hits and the end() case
    // only guards the dereference.
    for (uint32_t r = 0; r < kRegs; r++)
        regs[kBase + 4 * r] = r;
    uint32_t i = 0;
    for (auto _ : state) {
        auto it = regs.find(kBase + 4 * (i % kRegs));
        benchmark::DoNotOptimize(it == regs.end() ? 0 : it->second);
        i++;
    }
}
BENCHMARK(BM_UnorderedMapRead);

void BM_LockedUnorderedMapWrite(benchmark::State &state)
{
    std::mutex lock;
    std::unordered_map<uint32_t, uint32_t> regs;
    uint32_t i = 0;
    for (auto _ : state) {
        // The guard lives for one iteration, so each store pays for a lock and an unlock. The
        // mutex is local to a single thread, hence never contended.
        std::lock_guard lk(lock);
        regs[kBase + 4 * (i % kRegs)] = i;
        i++;
    }
    benchmark::DoNotOptimize(regs.size());
}
BENCHMARK(BM_LockedUnorderedMapWrite);

void BM_LockedUnorderedMapRead(benchmark::State &state)
{
    std::mutex lock;
    std::unordered_map<uint32_t, uint32_t> regs;
    for (uint32_t r = 0; r < kRegs; r++)
        regs[kBase + 4 * r] = r;
    uint32_t i = 0;
    for (auto _ : state) {
        // Held until the value has been read through the iterator, as sharing the map with a
        // writer would require.
        std::lock_guard lk(lock);
        auto it = regs.find(kBase + 4 * (i % kRegs));
        benchmark::DoNotOptimize(it == regs.end() ? 0 : it->second);
        i++;
    }
}
BENCHMARK(BM_LockedUnorderedMapRead);

}  // namespace
