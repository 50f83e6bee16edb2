/*
 * Cost of the log call: WLAN_LOG with 0 and 9 word arguments (descriptor by
 * index, binary record, no formatting) against formatting the same message
 * with snprintf, which a text log would pay on every call.  The ratio table
 * at the end of the run ("vs_snprintf") divides snprintf's median time per
 * call by the log call's; bench/icount.py counts the instructions of one
 * call of each (operations log0, log9, snprintf0, snprintf9).
 *
 * The log is initialised with nobody to upload to, so buffers fill, switch
 * and wrap as in an image whose host is slow; each benchmark puts the log's
 * state back as it found it.
 *
 * Binary log upload: one full buffer handed to the host and completed, as
 * thread 0 ("WLAN_HIF") does it, with a send routine that completes at once
 * (the host's side is not measured).
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"

namespace {

char g_text[256];

/* Through a volatile pointer: a literal format without conversions would let
 * the compiler turn the call into a plain copy, which no text log gets. */
const char *volatile g_fmt0 = "scan done";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
BENCH_OP void bench_op_snprintf0(int) { benchmark::DoNotOptimize(snprintf(g_text, sizeof(g_text), g_fmt0)); }
#pragma GCC diagnostic pop
BENCH_OP void bench_op_snprintf9(int i)
{
    benchmark::DoNotOptimize(snprintf(g_text, sizeof(g_text), "vdev %d peer 0x%x tid %d ac %d len %u seq %u rate %u rssi %d flags 0x%x",
                                      i, 0xABCD0000u + i, i & 15, i & 3, 1500u, (unsigned)i, 866u, -40, 0x11u));
}
BENCH_OP void bench_op_log0(int) { WLAN_LOG(3, 6, "scan done"); }
BENCH_OP void bench_op_log9(int i)
{
    WLAN_LOG(3, 6, "vdev %d peer 0x%x tid %d ac %d len %u seq %u rate %u rssi %d flags 0x%x", i,
             0xABCD0000u + i, i & 15, i & 3, 1500u, (unsigned)i, 866u, -40, 0x11u);
}

template <void (*LOG)(int)>
void BM_WlanLog(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_log_init();
    int i = 0;
    for (auto _ : state)
        LOG(i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_WlanLog, bench_op_log0)->Name("BM_WlanLog0Args");
BENCHMARK_TEMPLATE(BM_WlanLog, bench_op_log9)->Name("BM_WlanLog9Args");

template <void (*TEXT)(int)>
void BM_Snprintf(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        TEXT(i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_Snprintf, bench_op_snprintf0)->Name("BM_Snprintf0Args");
BENCHMARK_TEMPLATE(BM_Snprintf, bench_op_snprintf9)->Name("BM_Snprintf9Args");

BENCH_RATIO("BM_WlanLog0Args", "BM_Snprintf0Args", "vs_snprintf");
BENCH_RATIO("BM_WlanLog9Args", "BM_Snprintf9Args", "vs_snprintf");

/* ---- upload ------------------------------------------------------------------------ */

uint32_t g_uploaded_words;

void send_completes_at_once(void (*done)(wlan_log_buf_desc *), wlan_log_buf_desc *d, uint32_t bytes, uint32_t)
{
    g_uploaded_words += bytes / 4;
    done(d);
}

/* Closes the current buffer and hands it over, as the flush timer does:
 * the switch, the hand-over message's handler and the completion. */
BENCH_OP void bench_op_log_upload(uint64_t dropped, uint32_t reason_at, wlan_log_buf_desc *d)
{
    wlan_log_upload_msg_hdlr(nullptr, dropped, reason_at, (uint32_t)(uintptr_t)d);
}

void BM_WlanLogUpload(benchmark::State &state)
{
    bench::state_guard keep;
    wlan_log_init();
    wlan_log_state.send = send_completes_at_once;
    g_uploaded_words = 0;
    int i = 0;
    for (auto _ : state) {
        /* A few records, then the next buffer closes and goes in flight as
         * wlan_log_upload leaves it for thread 0. */
        for (int k = 0; k < 4; k++)
            bench_op_log9(i++);
        uint32_t cand = (wlan_log_state.last_uploaded + 1) % WLAN_LOG_NUM_BUFS;
        wlan_log_buf_desc *d = &wlan_log_state.bufs[cand];
        __atomic_store_n(&d->closed, 1, __ATOMIC_SEQ_CST);
        d->in_flight = 1;
        wlan_log_state.last_uploaded = cand;
        wlan_log_state.in_flight_count = wlan_log_state.in_flight_count + 1;
        if (wlan_log_state.current == cand) {
            wlan_log_state.current = (cand + 1) % WLAN_LOG_NUM_BUFS;
            wlan_log_state.bufs[wlan_log_state.current].closed = 0;
        }
        bench_op_log_upload(d->dropped, (uint32_t)(uintptr_t)&d->reason, d);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = buffers (four records each)");
}
BENCHMARK(BM_WlanLogUpload);

}  // namespace
