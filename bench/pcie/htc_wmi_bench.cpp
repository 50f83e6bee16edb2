/*
 * The PCIe-radio image's HTC and WMI in one process, over a HIF whose send
 * completes at once (no copy engine: the pipe echo benchmark,
 * hif_echo_pcie_bench, measures the pipes themselves):
 *
 *  - wmi_event_to_pipe: a class-3 event with the 12-byte trace-memory TLV
 *    allocated, filled and sent on "WLAN_HIF" (TLV check, WMI header and
 *    history, HTC header and trailer check, the send and its completion
 *    that frees the event), beside a plain 24-byte copy into a buffer;
 *  - wmi_cmd_to_dispatcher: a host command frame of 12 bytes on the WMI
 *    receive pipe through HTC's header check, WMI's receive and the
 *    dispatcher's table walk to its handler, and the buffer's return with
 *    its credit;
 *  - wmi_cmd_through_main_tables: the same frame for the last table WLAN
 *    main init registers (0x44001, behind the WMI init, the pdev tables
 *    and every module's), so the walk passes over all of them;
 *  - evt_trace_log from 1 and 10 threads (the copies to the remote ring
 *    every 128 entries included), beside a 36-byte copy behind one atomic
 *    increment;
 *  - a log call of two arguments that passes the threshold with the binary
 *    log open, from 1 and 4 threads: the in-memory record and the binary
 *    record (the buffer switches and the uploads, whose buffers the host
 *    gives back at once, included).
 * Each benchmark checks that it ran the path its name says (the handler
 * ran, the event reached the pipe, the entries were written) and fails
 * otherwise.  bench/icount.py counts the bench_op_ functions'
 * instructions.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>

#include "bench/bench_util.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_main.h"
#include "pcie_radio/wlan/wlan_main_modules.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_log.h"

namespace {

uint32_t g_sent;
uint32_t g_handled;
htc_pipe_inst *g_htc;

int send_now(hif_inst *, uint32_t, hif_buf *chain)
{
    g_sent++;
    htc_send_complete(chain, g_htc);
    return 0;
}
int post_nothing(hif_inst *, uint32_t, hif_buf *) { return 0; }
int handler(void *, uint32_t, const uint8_t *, uint32_t)
{
    g_handled++;
    return 0;
}

const wmi_pcie_entry k_entries[] = {{0x3001, handler, 4}};
wmi_pcie_dispatch_tbl g_tbl = {nullptr, 0x3001, 1, k_entries};

/* HTC with WMI connected on endpoint 1, the sends completing at once. */
void rig_up()
{
    htc_rig::lay();
    htc_rig::thread_as hif(0);
    g_htc = htc_rig::ready();
    wmi_pcie_init(g_htc);
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x00, 0x01, 0, 0x08, 0, 0}), g_htc);
    for (auto &s : htc_rig::g.sends)
        htc_send_complete(s.chain, g_htc);
    htc_rig::g.sends.clear();
    hif_ce_ops.send = send_now;
    hif_ce_ops.return_recv_buf = post_nothing;
    wmi_register_dispatch_table(&g_tbl);
}

BENCH_OP void bench_op_wmi_event_to_pipe()
{
    wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 12);
    if (d == nullptr)
        return;
    const uint8_t t[12] = {8, 0, 0x8D, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(d->data, t, sizeof t);
    wmi_event_send(d, 0x16005, 12);
}

void BM_PcieWmiEventToPipe(benchmark::State &st)
{
    rig_up();
    htc_rig::thread_as hif(0);
    g_sent = 0;
    for (auto _ : st)
        bench_op_wmi_event_to_pipe();
    if (g_sent != st.iterations())
        st.SkipWithError("an event did not reach the pipe");
    st.SetItemsProcessed(st.iterations());
    memset(&wmi_ctx, 0, sizeof wmi_ctx);
    htc_rig::clear();
}
BENCHMARK(BM_PcieWmiEventToPipe);

void BM_PlainEventCopy(benchmark::State &st)
{
    uint8_t src[24] = {1, 2, 3}, dst[24];
    for (auto _ : st) {
        benchmark::DoNotOptimize(src);
        memcpy(dst, src, sizeof dst);
        benchmark::DoNotOptimize(dst);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainEventCopy);

BENCH_OP void bench_op_wmi_cmd_to_dispatcher(hif_buf *b) { htc_pipe_recv(3, 0, b, g_htc); }

void BM_PcieWmiCommandToDispatcher(benchmark::State &st)
{
    rig_up();
    htc_rig::thread_as rt(1);
    static uint8_t store[2048];
    static hif_buf b;
    const uint8_t frame[20] = {1, 0, 12, 0, 0, 0, 0, 0, 0x01, 0x30, 0, 0, 4, 0, 0x12, 0x00, 7, 0, 0, 0};
    g_handled = 0;
    for (auto _ : st) {
        htc_buf_init(&b, store, sizeof store, 0);
        memcpy(store, frame, sizeof frame);
        b.len = sizeof frame;
        bench_op_wmi_cmd_to_dispatcher(&b);
    }
    if (g_handled != st.iterations())
        st.SkipWithError("a command did not reach its handler");
    st.SetItemsProcessed(st.iterations());
    memset(&wmi_ctx, 0, sizeof wmi_ctx);
    htc_rig::clear();
}
BENCHMARK(BM_PcieWmiCommandToDispatcher);

BENCH_OP void bench_op_wmi_cmd_through_main_tables(hif_buf *b) { htc_pipe_recv(3, 0, b, g_htc); }

void BM_PcieWmiCommandThroughMainTables(benchmark::State &st)
{
    rig_up();
    htc_rig::thread_as rt(1);
    wlan_dev_forget();
    wlan_dev *dev = wlan_dev_init();
    wlan_pdev_wmi_register();
    wlan_main_modules_register(dev);
    static uint8_t store[2048];
    static hif_buf b;
    const uint8_t frame[20] = {1, 0, 12, 0, 0, 0, 0, 0, 0x01, 0x40, 0x04, 0, 4, 0, 0x12, 0x00, 7, 0, 0, 0};
    const uint32_t unknown = wmi_ctx.cmd_unknown;
    for (auto _ : st) {
        htc_buf_init(&b, store, sizeof store, 0);
        memcpy(store, frame, sizeof frame);
        b.len = sizeof frame;
        bench_op_wmi_cmd_through_main_tables(&b);
    }
    if (wmi_ctx.cmd_unknown != unknown)
        st.SkipWithError("a command found no table");
    st.SetItemsProcessed(st.iterations());
    memset(&wmi_ctx, 0, sizeof wmi_ctx);
    wlan_dev_forget();
    htc_rig::clear();
}
BENCHMARK(BM_PcieWmiCommandThroughMainTables);

BENCH_OP void bench_op_evt_trace_log(const uint32_t *payload) { evt_trace_log(0x00010301, 0, 1, payload, 16); }

/* The tracer, set up once before any thread of the benchmark writes. */
void tracer_once()
{
    static const bool done = [] {
        htc_rig::lay();
        return evt_trace_init(0x20000000) == 0;
    }();
    (void)done;
}

void BM_EvtTraceLog(benchmark::State &st)
{
    tracer_once();
    uint32_t payload[4] = {0, 1, 2, 3};
    for (auto _ : st) {
        payload[0]++;
        bench_op_evt_trace_log(payload);
    }
    st.SetItemsProcessed(st.iterations());
    if (evt_trace.local == nullptr || __atomic_load_n(&evt_trace.local->seq, __ATOMIC_RELAXED) == 0)
        st.SkipWithError("no entry was written");
}
BENCHMARK(BM_EvtTraceLog)->Threads(1)->Threads(10);

std::atomic<uint32_t> g_plain_seq;
alignas(64) uint8_t g_plain_ring[512][36];

void BM_PlainAtomicCopy36(benchmark::State &st)
{
    uint8_t e[36] = {1};
    for (auto _ : st) {
        const uint32_t s = g_plain_seq.fetch_add(1, std::memory_order_relaxed) + 1;
        memcpy(g_plain_ring[s & 511], e, sizeof e);
        benchmark::DoNotOptimize(g_plain_ring);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainAtomicCopy36)->Threads(1)->Threads(10);

BENCH_OP void bench_op_log_call(uint32_t a, uint32_t b) { PCIE_LOG(3, 4, "bench log call %d %d", a, b); }

std::atomic<uint32_t> g_log_uploaded;
bool log_back_at_once(uint8_t *, uint32_t, uint32_t *w)
{
    g_log_uploaded.fetch_add(1, std::memory_order_relaxed);
    cmnos_dbglog_buf_done(w);
    return true;
}

void BM_PcieLogCallBinary(benchmark::State &st)
{
    if (st.thread_index() == 0) {
        pcie_log::open_binary(8);
        cmnos_dbglog_send_set(log_back_at_once);
        g_log_uploaded = 0;
    }
    uint32_t i = 0;
    for (auto _ : st) {
        bench_op_log_call(i++, 7);
        /* WLAN_HIF's part: the closed buffers go. */
        if (st.thread_index() == 0 && __atomic_load_n(&cmnos_dbglog.full, __ATOMIC_RELAXED) != 0)
            cmnos_dbglog_upload();
    }
    st.SetItemsProcessed(st.iterations());
    if (st.thread_index() == 0) {
        cmnos_dbglog_flush(0, 0);
        if (g_log_uploaded.load() == 0)
            st.SkipWithError("no buffer reached the host");
        cmnos_dbglog_close();
        cmnos_dbglog_send_set(nullptr);
    }
}
BENCHMARK(BM_PcieLogCallBinary)->Threads(1)->Threads(4);

}  // namespace

BENCH_RATIO("BM_PcieWmiEventToPipe", "BM_PlainEventCopy", "vs_plain_copy");
BENCH_RATIO("BM_PcieWmiCommandToDispatcher", "BM_PlainEventCopy", "vs_plain_copy");
