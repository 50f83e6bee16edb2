/*
 * An IPC ring entry from one chip's model to its partner's: entries per
 * second through the group's region (post on link 0's slot 0, take from
 * link 1's slot 1: the region lock, the block rows' address checks, the
 * partner's index checks and its doorbell), against a plain ring of the
 * same entries in one process's memory (an index pair and a copy each
 * way), in the same run.  Argument 0 is the transport: 0 the plain ring,
 * 1 the region.  Both ends run in this process: the wire's wake-up of a
 * second image is not in it.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/plain_ipc_ring.h"
#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"

namespace {

using namespace hw_mlo_ipc;

using bench_ipc::plain_ring;

void BM_HwMloIpcEntry(benchmark::State &state)
{
    hw_mlo::install();
    region *r = region_open("");
    region_clear(r);
    chip a(r, 0), b(r, 1);
    for (chip *c : {&a, &b}) {
        const uint32_t slot = c == &a ? 0u : 1u;
        c->block_write(BLOCK_CTRL + 4 * slot, 0x71u);
        c->block_write(BLOCK_LO + 4 * slot, 0x00942870u);
        c->block_write(BLOCK_HI + 4 * slot, 0x10u);
    }
    static plain_ring plain;
    uint8_t e[ENTRY_BYTES] = {1, 2, 3}, got[ENTRY_BYTES];
    const bool region_path = state.range(0) == 1;
    uint64_t moved = 0;
    for (auto _ : state) {
        const bool ok = region_path ? a.post(0, e, sizeof e) == 1 && b.take(1, got) : plain.post(e) && plain.take(got);
        benchmark::DoNotOptimize(got);
        moved += ok ? 1 : 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(moved));
    if (moved != state.iterations())
        state.SkipWithError("an entry did not arrive");
    region_clear(r);
    hw_mlo::uninstall();
}

}  // namespace

BENCHMARK(BM_HwMloIpcEntry)->Arg(0)->Arg(1)->ArgNames({"transport"});
