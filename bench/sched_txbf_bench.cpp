/*
 * Cost of draining one compressed-beamforming report from the CBF ring
 * (cbf_mimo_ctrl: the ring entry, the address check against the pool's
 * lent buffers, the header read, the peer lookup and checks, a fresh
 * record filled and placed in the peer's slot, the older record of the
 * same shape released, and a fresh buffer handed back to the ring),
 * against a plain copy of the report's 24-byte header into a record.  The
 * baseband's writing of the report into the buffer is outside the
 * operation.  The counter gives records stored per drained report: one,
 * so the benchmark ran the storing path, and the pools end as they began
 * (no allocation is left per report).  bench/icount.py counts one call of
 * each (operations cbf_mimo_ctrl, plain_cv_header_copy).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/ap_stations.h"
#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "phy/phyrf_pcss.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_txbf.h"
#include "wal/wal_txbf.h"

namespace {

alignas(4096) uint8_t g_txbf_arena[512u << 10];

/* The report's header as the baseband writes it: a stored HE SU report of
 * sw_peer_id 1 at 20 MHz with the validity marker. */
const uint8_t k_report[24] = {1, 0, 0x04, 0x01, 0,    0, 0, 0, 0x10, 0,    0,    0,
                              0, 0, 0,    0,    0x20, 0, 0, 0, 0xBF, 0x0C, 0x0D, 0};

struct txbf_rig {
    bench::state_guard keep;
    bench::ap_stations<1> st{0, 0};
    alignas(8) uint8_t ext[WAL_PEER_EXT_BYTES] = {};
    sched_txbf_pdev *bf = nullptr;

    txbf_rig()
    {
        cmnos_allocram_arena_set(0, g_txbf_arena, sizeof(g_txbf_arena), 8, 0);
        st.enter_soc();
        st.peer[0].ext = ext;
        wal_txbf_peer_init(&st.peer[0]);
        wal_peer_txbf_of(&st.peer[0])->state |= WAL_PEER_TXBF_ST_BFER;
        phyrf_pcss_reset();
        bf = sched_txbf_pdev_ensure(&st.pdev);
    }
    ~txbf_rig()
    {
        sched_txbf_peer_cleanup(&st.peer[0], &st.pdev);
        sched_txbf_pdev_detach(&st.pdev);
        phyrf_pcss_reset();
        st.leave_soc();
    }
    /* The baseband completes the oldest lent buffer with the report. */
    void report()
    {
        const uint64_t bus = phyrf_pcss_complete(PHYRF_PCSS_RING_CBF);
        const uint32_t v = platform_phys_to_virt(bus);
        memcpy(reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(v != PLAT_PHYS_TO_VIRT_NONE ? v : (uint32_t)bus)),
               k_report,
               sizeof(k_report));
    }
};

BENCH_OP void bench_op_cbf_mimo_ctrl(wal_pdev *pdev) { cbf_mimo_ctrl(pdev); }

/* The plain alternative: the header's fields copied into a record. */
BENCH_OP uint32_t bench_op_plain_cv_header_copy(sched_txbf_rec *r, const uint8_t *h)
{
    uint32_t w[6];
    memcpy(w, h, sizeof(w));
    r->fb_word = w[2];
    r->fb_word2 = w[3];
    r->asnr = w[4];
    r->first_word = w[2] >> 16 | 0xFFFF0000u;
    r->flags = (w[0] >> 16) & 0xFFu;
    return r->flags;
}

void BM_CbfDrainOneReport(benchmark::State &state)
{
    txbf_rig r;
    if (r.bf == nullptr) {
        state.SkipWithError("no beamforming pools");
        return;
    }
    const uint32_t stored0 = r.bf->stats.stored, free_recs = r.bf->rec_pool->free_count;
    for (auto _ : state) {
        state.PauseTiming();
        r.report();
        state.ResumeTiming();
        bench_op_cbf_mimo_ctrl(&r.st.pdev);
    }
    const double n = (double)state.iterations();
    state.counters["stored_per_report"] = (r.bf->stats.stored - stored0) / n;
    /* One record in the peer's slot, the rest back in the pool. */
    state.counters["records_left"] = (double)(free_recs - r.bf->rec_pool->free_count);
}
BENCHMARK(BM_CbfDrainOneReport);

void BM_PlainCvHeaderCopy(benchmark::State &state)
{
    sched_txbf_rec rec{};
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_cv_header_copy(&rec, k_report));
}
BENCHMARK(BM_PlainCvHeaderCopy);

}  // namespace
