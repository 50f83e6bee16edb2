/*
 * Cost of draining one compressed-beamforming report from the CBF ring
 * (cbf_mimo_ctrl: the ring entry, the address check against the pool's
 * lent buffers, the header read, the peer lookup and checks, a fresh
 * record filled and placed in the peer's slot, the older record of the
 * same shape released, and a fresh buffer handed back to the ring through
 * the PHY model's PCSS engine), against a plain copy of the report's
 * 24-byte header into a record.  The MAC model's writing of the report
 * into the buffer is outside the operation.  The counter gives records stored per drained report: one,
 * so the benchmark ran the storing path, and the pools end as they began
 * (no allocation is left per report).  Beside it the preparation of a
 * DL MU-MIMO result of 1 and of 4 users whose peers hold a stored MU
 * record (each user references its record; the users' records come from
 * the pdev's pools and go back when the result completes, outside the
 * operation): the counter gives stored records referenced per user, one.
 * bench/icount.py counts one call of each (operations cbf_mimo_ctrl,
 * plain_cv_header_copy, txbf_result_prepare).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ap_stations.h"
#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_pcss.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_txbf.h"
#include "sched/sched_txbf_prep.h"
#include "wal/wal_txbf.h"

namespace {

alignas(4096) uint8_t g_txbf_arena[512u << 10];

/* The report's header as the baseband writes it: a stored HE SU report of
 * sw_peer_id 1 at 20 MHz with the validity marker. */
const uint8_t k_report[24] = {1, 0, 0x04, 0x01, 0,    0, 0, 0, 0x10, 0,    0,    0,
                              0, 0, 0,    0,    0x20, 0, 0, 0, 0xBF, 0x0C, 0x0D, 0};
const std::vector<uint8_t> k_report_bytes(k_report, k_report + sizeof(k_report));

constexpr uint32_t kStations = 4;

struct txbf_rig {
    bench::state_guard keep;
    bench::ap_stations<kStations> st{0, 0};
    alignas(8) uint8_t ext[kStations][WAL_PEER_EXT_BYTES] = {};
    sched_txbf_pdev *bf = nullptr;
    mem_region saved_row = mem_region_tbl[MEM_REGION_SLOT8];

    txbf_rig()
    {
        (void)hw_pcss::install();
        cmnos_allocram_arena_set(0, g_txbf_arena, sizeof(g_txbf_arena), 8, 0);
        st.enter_soc();
        for (uint32_t p = 0; p < kStations; p++) {
            st.peer[p].ext = ext[p];
            wal_txbf_peer_init(&st.peer[p]);
            wal_peer_txbf_of(&st.peer[p])->state |= WAL_PEER_TXBF_ST_BFER;
            wal_peer_txbf_of(&st.peer[p])->mu_cv_lifetime_ms = 100;
        }
        st.pdev.phy = phyrf_GetPhyCtx(0);
        /* The CV buffers lie in the arena, which the bus map resolves for
         * the MAC model's writes. */
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_txbf_arena, sizeof(g_txbf_arena));
        bf = sched_txbf_pdev_ensure(&st.pdev);
    }
    ~txbf_rig()
    {
        for (wal_peer &p : st.peer)
            sched_txbf_peer_cleanup(&p, &st.pdev);
        sched_txbf_pdev_detach(&st.pdev);
        hw_pcss::uninstall();
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        st.leave_soc();
    }
    /* The MAC hands the report to the ring's next posted buffer. */
    void report(const std::vector<uint8_t> &bytes = k_report_bytes) { (void)hw_pcss::cbf_deliver(0, bytes); }
    /* Every station holds a stored MU record. */
    void store_mu()
    {
        for (uint32_t p = 0; p < kStations; p++) {
            std::vector<uint8_t> h = k_report_bytes;
            h[0] = (uint8_t)st.peer[p].sw_peer_id;
            h[9] = 0x40; /* feedback type 1 */
            report(h);
            cbf_mimo_ctrl(&st.pdev);
        }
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
    /* The timed loop holds the baseband's copy of the report too; the
     * instruction count is the drain's alone. */
    for (auto _ : state) {
        r.report();
        bench_op_cbf_mimo_ctrl(&r.st.pdev);
    }
    const double n = (double)state.iterations();
    state.counters["stored_per_report"] = (r.bf->stats.stored - stored0) / n;
    /* One record in the peer's slot, the rest back in the pool. */
    state.counters["records_left"] = (double)(free_recs - r.bf->rec_pool->free_count);
}
BENCHMARK(BM_CbfDrainOneReport);

BENCH_OP uint32_t bench_op_txbf_result_prepare(txbf_rig *r, sched_txbf_plan *plan, sched_txbf_result *res,
                                               sched_txbf_user *users, uint32_t n)
{
    return sched_txbf_result_prepare(r->bf, plan, res, users, n, 4);
}

void BM_TxbfPrepareDlMuMimoResult(benchmark::State &state)
{
    txbf_rig r;
    if (r.bf == nullptr) {
        state.SkipWithError("no beamforming pools");
        return;
    }
    r.store_mu();
    /* The records outlive the run: the benchmark measures their use. */
    g_sched_txbf_cfg.expiry_on = 0;
    const uint32_t n = (uint32_t)state.range(0);
    sched_txbf_plan plan{};
    sched_txbf_user users[kStations]{};
    uint64_t referenced = 0, answer = 0;
    /* The timed loop holds the users' set-up and completion too; the
     * instruction count is the preparation's alone. */
    for (auto _ : state) {
        sched_txbf_result res{};
        res.seq_type = SCHED_TXBF_SEQ_DL_MU_MIMO_HE;
        for (uint32_t i = 0; i < n; i++) {
            users[i] = sched_txbf_user{};
            users[i].peer = &r.st.peer[i];
            users[i].rate_code = wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 5);
            users[i].phy_class = 4;
            users[i].bw_mask = 1;
        }
        answer |= bench_op_txbf_result_prepare(&r, &plan, &res, users, n);
        for (uint32_t i = 0; i < n; i++) {
            referenced += users[i].ref != nullptr ? 1u : 0u;
            sched_txbf_user_done(r.bf, &users[i]);
        }
    }
    state.counters["referenced_per_user"] = (double)referenced / ((double)state.iterations() * n);
    state.counters["failed"] = (double)answer;
    sched_txbf_cfg_reset();
}
BENCHMARK(BM_TxbfPrepareDlMuMimoResult)->Arg(1)->Arg(4);

void BM_PlainCvHeaderCopy(benchmark::State &state)
{
    sched_txbf_rec rec{};
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_cv_header_copy(&rec, k_report));
}
BENCHMARK(BM_PlainCvHeaderCopy);

}  // namespace
