/*
 * One data-stall monitor tick on a hand-made pdev with 21 queue records
 * and 4 up station vdevs, against a plain pass over the same arrays with
 * the same thresholds.  Every queue record is stalled-active but below the
 * type thresholds and the stations are weaker than -70 dBm, so each tick
 * walks all records and all vdevs, sends nothing and resets nothing.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hw/hw_model.h"
#include "wal/wal_dstall.h"
#include "wal/wal_dstall_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t kVdevs = 4;

struct rig {
    whal_dev h{};
    wal_pdev pdev{};
    wal_vdev v[kVdevs]{};
    void *table[kVdevs] = {};
    wal_dstall_ctx *c = nullptr;

    rig()
    {
        hw_model::reset();
        wal_dstall_reset_all();
        h.mac_id = 0;
        h.regs = WHAL_PMAC0_REGS;
        pdev.whal = &h;
        pdev.mac_id = 0;
        pdev.vdev_table = table;
        pdev.max_vdevs = kVdevs;
        pdev.vdev_up_total = kVdevs;
        for (uint32_t i = 0; i < kVdevs; i++) {
            v[i].vdev_id = i;
            v[i].pdev = &pdev;
            v[i].vdev_type = WAL_VDEV_TYPE_STA;
            v[i].flags = WAL_VDEV_FLAG_UP;
            table[i] = &v[i];
        }
        c = wal_dstall_ctx_get(0);
        c->dstall_cfg = 0x3FF;
        c->active_vdev_cnt = kVdevs;
        for (uint32_t q = 0; q < WAL_DSTALL_QUEUES; q++) {
            c->t_us[0][q] = 1500000;
            c->n_fail[0][q] = 120;
        }
    }
    ~rig()
    {
        wal_dstall_reset_all();
        hw_model::reset();
    }
};

void BM_DstallTick(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    for (auto _ : state)
        wal_dstall_tick(&r.pdev);
    benchmark::DoNotOptimize(r.c->det_count[0]);
}
BENCHMARK(BM_DstallTick);

/* The same thresholds over the same arrays, without the monitor. */
void BM_PlainQueuePass(benchmark::State &state)
{
    bench::state_guard keep;
    rig r;
    uint32_t hits = 0;
    for (auto _ : state) {
        for (uint32_t q = 0; q < WAL_DSTALL_QUEUES; q++) {
            if ((r.c->t_us[0][q] >= 1000000 && r.c->n_fail[0][q] > 99) ||
                (r.c->t_us[1][q] >= 2000000 && r.c->n_fail[1][q] > 99) ||
                (r.c->t_us[2][q] >= 1000000 && r.c->n_fail[2][q] > 99) ||
                (r.c->t_us[3][q] >= 1000000 && r.c->n_fail[3][q] >= 20))
                hits++;
        }
        for (uint32_t i = 0; i < kVdevs; i++)
            hits += (r.v[i].flags & WAL_VDEV_FLAG_UP) ? 1u : 0u;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainQueuePass);

}  // namespace

BENCH_RATIO("BM_DstallTick", "BM_PlainQueuePass", "vs_plain_pass");
