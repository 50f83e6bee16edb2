/*
 * One pass of swba_intr in the staggered mode with 1 and with 16 up,
 * beaconing access points of one interval on a hand-made pdev, against a
 * plain loop that reads the same vdevs' countdowns from their beacon
 * state.  The TSF stands still, so every pass does the same work.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_model.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kMaxVdevs = 16;

struct rig {
    whal_dev h{};
    wal_pdev pdev{};
    wal_vdev v[kMaxVdevs]{};
    void *table[kMaxVdevs] = {};

    explicit rig(uint32_t n)
    {
        hw_model::reset();
        whal_beacon_reset();
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        h.mac_id = 0;
        h.regs = WHAL_PMAC0_REGS;
        pdev.whal = &h;
        pdev.mac_id = 0;
        pdev.vdev_table = table;
        pdev.max_vdevs = kMaxVdevs;
        for (uint32_t i = 0; i < n; i++) {
            v[i].vdev_id = i;
            v[i].pdev = &pdev;
            v[i].vdev_type = WAL_VDEV_TYPE_AP;
            v[i].flags = WAL_VDEV_FLAG_UP;
            v[i].tsf_id = 0;
            table[i] = &v[i];
            wal_vdev_bcn_state_get(&v[i])->beaconing = 1;
            wal_vdev_beacon_intval_set(&v[i], 102400);
        }
        wal_swba_cfg cfg = {WAL_SWBA_MODE_STAGGERED, 0, 0, 0, 0};
        wal_swba_set_and_fire(&v[0], &cfg, 0);
    }
    ~rig()
    {
        wal_vdev_bcn_state_reset();
        wal_swba_ctx_reset();
        hw_model::reset();
    }
};

void BM_SwbaIntr(benchmark::State &state)
{
    bench::state_guard keep;
    rig r((uint32_t)state.range(0));
    for (auto _ : state)
        swba_intr(&r.pdev);
    benchmark::DoNotOptimize(wal_swba_ctx_get(&r.pdev)->intr_count);
}
BENCHMARK(BM_SwbaIntr)->Arg(1)->Arg(16);

void BM_PlainCountdownRead(benchmark::State &state)
{
    bench::state_guard keep;
    rig r((uint32_t)state.range(0));
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < r.pdev.max_vdevs; i++)
            if (r.table[i] != nullptr)
                sum += wal_vdev_bcn_state_get((wal_vdev *)r.table[i])->countdown;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainCountdownRead)->Arg(1)->Arg(16);

}  // namespace

BENCH_RATIO("BM_SwbaIntr/1", "BM_PlainCountdownRead/1", "vs_plain_read");
BENCH_RATIO("BM_SwbaIntr/16", "BM_PlainCountdownRead/16", "vs_plain_read");
