/*
 * The PCIe-radio image's HTT receive path and its real-time thread's
 * dispatch, in one process:
 *
 *  - rt_timed_stub: a hooked signal row of "WLAN RT0" through its timed
 *    dispatch stub (two RTOS tick reads around the handler and the
 *    slow-dispatch check), beside the plain stub of "WLAN BE" calling the
 *    same handler;
 *  - htt_sring_to_pdev: one SRING_SETUP host frame on the HTT receive pipe
 *    through HTC's header check, the HTT type dispatch and the set-up's
 *    parse into the pdev request posted to the pdev thread's FIFO, and the
 *    thread running it in WAL, beside a plain post of a message of the same
 *    size to that FIFO and its run.
 * Each benchmark checks that it ran the path its name says (the handler ran
 * once per iteration, WAL got each request) and fails otherwise.
 * bench/icount.py counts the bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "tests/support/pcie_htt_rig.h"

namespace {

uint32_t g_calls;
uint32_t handler(void *) { return ++g_calls; }
int post_nothing(hif_inst *, uint32_t, hif_buf *) { return 0; }

BENCH_OP uint32_t bench_op_pcie_rt_timed_stub(const cmnos_sig_row *row) { return row->handler(row->arg); }
BENCH_OP uint32_t bench_op_pcie_plain_stub(const cmnos_sig_row *row) { return row->handler(row->arg); }

void stub_bench(benchmark::State &st, uint32_t id, uint32_t (*op)(const cmnos_sig_row *))
{
    wlan_thread_tbl_reset();
    htc_rig::thread_as t(id);
    wlan_thread_sig_ctx *ctx = &wlan_thread_sig_ctxs[id];
    cmnos_sig_tbl_add_hooked(ctx, 30, handler, nullptr, wlan_thread_sig_stub(id));
    g_calls = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(op(&ctx->rows[0]));
    if (g_calls != st.iterations())
        st.SkipWithError("the row's handler did not run once per dispatch");
    st.SetItemsProcessed(st.iterations());
    wlan_thread_tbl_reset();
}

void BM_PcieRtTimedStub(benchmark::State &st) { stub_bench(st, 1, bench_op_pcie_rt_timed_stub); }
BENCHMARK(BM_PcieRtTimedStub);
void BM_PciePlainStub(benchmark::State &st) { stub_bench(st, 2, bench_op_pcie_plain_stub); }
BENCHMARK(BM_PciePlainStub);
BENCH_RATIO("BM_PcieRtTimedStub", "BM_PciePlainStub", "RT0 timed stub vs plain stub");

BENCH_OP void bench_op_htt_sring_to_pdev(htt_rig::rig &r, hif_buf *b)
{
    htc_pipe_recv(htt_rig::k_pipe, 0, b, r.htc);
    r.rt0.drain();
}

BENCH_OP void bench_op_plain_msg_post(htt_rig::rig &r, const htt_pdev_sring_req &q)
{
    void *p = cmnos_thread_msg_buf_alloc(&r.rt0.b, HTT_MSG_PDEV_REQ, sizeof q);
    memcpy(p, &q, sizeof q);
    cmnos_thread_msg_post_ex(&r.rt0.b);
    r.rt0.drain();
}

void BM_PcieHttSringToPdev(benchmark::State &st)
{
    htt_rig::rig r;
    hif_ce_ops.return_recv_buf = post_nothing;
    wal_htt_soc.rings_fail = 1; /* WAL keeps the request and sends nothing */
    /* Ring 3 of 64 words in entries of 8 at 0x10000. */
    std::vector<uint8_t> m(52, 0);
    m[0] = HTT_H2T_SRING_SETUP;
    m[2] = 3;
    m[6] = 0x01;
    m[12] = 64;
    m[14] = 8;
    static uint8_t store[2048];
    static hif_buf b;
    const uint8_t ep = static_cast<uint8_t>(htt_ctx.ep);
    const uint32_t before = wal_htt_log.per_msg[0];
    for (auto _ : st) {
        htc_buf_init(&b, store, sizeof store, 0);
        store[0] = ep;
        store[1] = 0;
        store[2] = static_cast<uint8_t>(m.size());
        store[3] = 0;
        memcpy(store + 8, m.data(), m.size());
        b.len = static_cast<uint16_t>(8 + m.size());
        bench_op_htt_sring_to_pdev(r, &b);
    }
    if (wal_htt_log.per_msg[0] - before != st.iterations())
        st.SkipWithError("a set-up did not reach WAL on the pdev thread");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PcieHttSringToPdev);

void BM_PciePlainMsgPost(benchmark::State &st)
{
    htt_rig::rig r;
    wal_htt_soc.rings_fail = 1;
    htt_pdev_sring_req q{};
    q.h.kind = 10;
    const uint32_t before = wal_htt_log.per_msg[0];
    for (auto _ : st)
        bench_op_plain_msg_post(r, q);
    if (wal_htt_log.per_msg[0] - before != st.iterations())
        st.SkipWithError("a message did not reach WAL on the pdev thread");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PciePlainMsgPost);
BENCH_RATIO("BM_PcieHttSringToPdev", "BM_PciePlainMsgPost", "SRING_SETUP to the pdev thread vs plain post");

}  // namespace
