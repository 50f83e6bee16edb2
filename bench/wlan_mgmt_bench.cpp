/*
 * Management frames to the host.
 *
 * Receive: wlan_mgmt_rx_frame_handler forwarding a 300-byte beacon as a
 * 0x7001 event (drop checks, event buffer, receive header, the frame's
 * copy, send and send completion), with the binary log on and off, beside
 * the plain alternative in the same run: one memcpy of the frame into a
 * preallocated buffer.  Each reports frames per second and the bytes
 * copied per frame.
 *
 * Completions: wlan_mgmt_tx_comp_hdlr with 1 frame outstanding (one 0x7006
 * each), with the log on and off, beside the plain alternative: filling a
 * 48-byte report by hand.  Completions held for a bundle arm the bundle
 * timer, which only a WLAN thread's timer list takes: the benchmark's
 * thread has none, so the bundled case is not measured here.
 *
 * The WMI service is set up over a zeroed device record with HTC's send
 * replaced: the events a call sent are completed when it returns, so their
 * buffers go back to the pool as HTC's completions would return them.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"

namespace {

alignas(64) uint8_t g_soc[2u << 20];
alignas(64) uint8_t g_arena0[1u << 20];
wlan_ctx g_dev;
uint64_t g_events;
uint64_t g_event_bytes;

std::vector<std::pair<uint32_t, hif_nbuf *>> g_pending;

int send_now(uint32_t, uint32_t ep, hif_nbuf *buf)
{
    g_events++;
    g_event_bytes += buf->len;
    g_pending.push_back({ep, buf});
    return 0;
}

/* HTC's send completions of the events sent, after the sender returned. */
void complete_sent()
{
    for (auto &p : g_pending) {
        p.second->next = nullptr;
        wmi_evt_send_done(p.first, p.second);
    }
    g_pending.clear();
}
uint32_t no_msg(uint32_t, uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }
uint32_t as_hif(void) { return 0; }
const wmi_evt_ops k_ops = {send_now, no_msg, as_hif};

/* The WMI service up with events completed at once; false when it is not. */
bool wmi_up()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    htc_reset();
    wmi_dispatch_reset();
    wmi_svc_reset();
    wmi_evt_ops_set(&k_ops);
    memset(&g_dev, 0, sizeof g_dev);
    g_pdev_p = &g_dev;
    wmi_svc_init(&g_dev);
    if (wmi_svc_ctx_get() == nullptr)
        return false;
    wmi_svc_ctx_get()->ep_ctrl = 1;
    wlan_mgmt_txrx_reset();
    return true;
}

void wmi_down()
{
    wlan_mgmt_txrx_reset();
    wmi_evt_ops_set(nullptr);
    g_pdev_p = nullptr;
    wmi_svc_reset();
}

void log_set(bool on)
{
    if (on)
        wlan_log_init();
    else
        memset((void *)&wlan_log_state, 0, sizeof wlan_log_state);
}

std::vector<uint8_t> beacon300()
{
    std::vector<uint8_t> f(300, 0);
    f[0] = 0x80;
    for (int i = 0; i < 6; i++)
        f[4 + i] = 0xFF, f[10 + i] = f[16 + i] = (uint8_t)(0x30 + i);
    for (size_t i = 36; i < f.size(); i++)
        f[i] = (uint8_t)i;
    return f;
}

void BM_MgmtRxForward_Beacon300(benchmark::State &state)
{
    bench::state_guard keep;
    if (!wmi_up()) {
        state.SkipWithError("WMI service not up");
        return;
    }
    log_set(state.range(0) != 0);
    const std::vector<uint8_t> f = beacon300();
    offldmgr_rxbuf b{};
    b.frame = f.data();
    b.len = (uint32_t)f.size();
    b.rssi_chain[0] = -40;
    b.chan_mhz = 5180;
    g_events = g_event_bytes = 0;
    for (auto _ : state) {
        wlan_mgmt_rx_frame_handler(nullptr, &g_dev, &b, 0);
        complete_sent();
    }
    if (g_events != (uint64_t)state.iterations())
        state.SkipWithError("a frame was not forwarded");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_copied_per_frame"] = (double)f.size();
    state.counters["event_bytes"] = g_events != 0 ? (double)g_event_bytes / (double)g_events : 0.0;
    wmi_down();
}
BENCHMARK(BM_MgmtRxForward_Beacon300)->Arg(0)->Arg(1)->ArgName("log");

void BM_MgmtRxForward_PlainCopy(benchmark::State &state)
{
    const std::vector<uint8_t> f = beacon300();
    std::vector<uint8_t> out(f.size() + 80);
    for (auto _ : state) {
        memcpy(out.data() + 76, f.data(), f.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_copied_per_frame"] = (double)f.size();
}
BENCHMARK(BM_MgmtRxForward_PlainCopy);

/* range(0): frames outstanding when each round's completions arrive;
 * range(1): the log on. */
void BM_MgmtTxCompletions(benchmark::State &state)
{
    bench::state_guard keep;
    if (!wmi_up()) {
        state.SkipWithError("WMI service not up");
        return;
    }
    log_set(state.range(1) != 0);
    const uint32_t n = (uint32_t)state.range(0);
    g_events = 0;
    uint32_t desc = 0;
    for (auto _ : state) {
        wlan_mgmt_tx_outstanding_add((int32_t)n);
        for (uint32_t i = 0; i < n; i++, desc++)
            wlan_mgmt_tx_comp_hdlr(desc, 0, 0, 0x00D0, desc, -40, 0);
        complete_sent();
    }
    if (g_events != (uint64_t)state.iterations())
        state.SkipWithError("completions not reported as expected");
    state.SetItemsProcessed(state.iterations() * n);
    wmi_down();
}
BENCHMARK(BM_MgmtTxCompletions)->Args({1, 0})->Args({1, 1})->ArgNames({"outstanding", "log"});

void BM_MgmtTxCompletions_PlainReport(benchmark::State &state)
{
    uint8_t rep[48];
    uint32_t desc = 0;
    for (auto _ : state) {
        const uint32_t w[12] = {423u << 16 | 44u, desc, 0, 1, desc, (uint32_t)-40, 0, 0, 0, 0, 0, 0};
        memcpy(rep, w, sizeof rep);
        benchmark::DoNotOptimize(rep);
        benchmark::ClobberMemory();
        desc++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MgmtTxCompletions_PlainReport);

}  // namespace
