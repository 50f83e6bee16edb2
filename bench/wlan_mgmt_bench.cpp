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
 * each) and with 15 outstanding (fourteen held, each re-arming the bundle
 * timer, the fifteenth sending one 0x7007 and disarming it), with the log
 * on and off, beside the plain alternatives: filling one 48-byte report,
 * or one bundle of 15, by hand.  The bundle timer belongs to a WLAN
 * thread's timer list, so the completion runs take place on a WLAN thread
 * ("WLAN RT0", started for the run): the benchmark's loop runs in that
 * thread's message handler while the calling thread waits for it.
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
#include "core/timer/timer_client.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/log/wlan_log.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"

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
    bench::log_set(state.range(0) != 0);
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

/* ---- a WLAN thread for the completion runs ------------------------------------------ */

constexpr uint32_t kMsgRun = 100;
constexpr uint32_t kRows = 8;
cmnos_sig_row g_rows[kRows];
uint32_t g_order[kRows];
kora_mutex_t g_filter_lock;
kora_sem_t g_done;
kora_mutex_t *filter_lock() { return &g_filter_lock; }
uint32_t filter_pass(uint32_t) { return 0; }

/* The thread's rows: its timers, park, exit and messages. */
void rt0_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, g_rows, g_order, kRows, nullptr, 0);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_TIMER_A, cmnos_thread_timer_handler, me);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_TIMER_B, cmnos_thread_timer_handler, me);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, 8, 64, 32};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

/* What the thread's run does: the benchmark's state loop. */
void (*g_run)(benchmark::State &) = nullptr;
benchmark::State *g_state = nullptr;

void run_call(void *, uint64_t, uint32_t, uint32_t)
{
    g_run(*g_state);
    kora_sem_up(&g_done);
}

/* Runs fn(state) on a WLAN thread "WLAN RT0" started for it (after the
 * WMI service is up, whose arena the thread's records share). */
void on_rt0(benchmark::State &state, void (*fn)(benchmark::State &))
{
    timer_client_user_init();
    kora_mutex_init(&g_filter_lock);
    cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
    kora_sem_init(&g_done, 0);
    cmnos_thread_msg_handler_set(kMsgRun, run_call, nullptr);
    cmnos_threads_init(1);
    cmnos_thread_blk *rt0 = cmnos_thread_create("WLAN RT0", 1, 100, 4096, rt0_init, 0, 0);
    cmnos_threads_start_wait();
    g_run = fn;
    g_state = &state;
    if (rt0 == nullptr) {
        state.SkipWithError("no WLAN thread");
    } else {
        cmnos_thread_msg_send(rt0, kMsgRun, 0, 0, 0, 0);
        kora_sem_down(&g_done);
    }
    cmnos_threads_delete();
}

uint32_t g_outstanding;

/* Each round: n frames outstanding, then their n completions. */
void completions_loop(benchmark::State &state)
{
    const uint32_t n = g_outstanding;
    uint32_t desc = 0;
    for (auto _ : state) {
        wlan_mgmt_tx_outstanding_add((int32_t)n);
        for (uint32_t i = 0; i < n; i++, desc++)
            wlan_mgmt_tx_comp_hdlr(desc, 0, 0, 0x00D0, desc, -40, 0);
        complete_sent();
    }
}

/* range(0): frames outstanding when each round's completions arrive (1:
 * one 0x7006 per round; 15: one 0x7007 bundle per round); range(1): the
 * log on. */
void BM_MgmtTxCompletions(benchmark::State &state)
{
    bench::state_guard keep;
    if (!wmi_up()) {
        state.SkipWithError("WMI service not up");
        return;
    }
    bench::log_set(state.range(1) != 0);
    g_outstanding = (uint32_t)state.range(0);
    g_events = g_event_bytes = 0;
    on_rt0(state, completions_loop);
    if (g_events != (uint64_t)state.iterations() || wlan_mgmt_tx_bundle_view().held != 0)
        state.SkipWithError("completions not reported as expected");
    state.SetItemsProcessed(state.iterations() * g_outstanding);
    state.counters["event_bytes"] = g_events != 0 ? (double)g_event_bytes / (double)g_events : 0.0;
    wmi_down();
}
BENCHMARK(BM_MgmtTxCompletions)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({15, 0})
    ->Args({15, 1})
    ->ArgNames({"outstanding", "log"});

/* The plain bundle: 15 entries gathered into four arrays, then one report
 * of tag, count and the arrays written out. */
void BM_MgmtTxCompletions_PlainBundle(benchmark::State &state)
{
    uint32_t desc_a[15], status_a[15], ppdu_a[15];
    int32_t rssi_a[15];
    uint8_t rep[8 + 4 * 4 * 15];
    uint32_t desc = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 15; i++, desc++) {
            desc_a[i] = desc;
            status_a[i] = 0;
            ppdu_a[i] = desc;
            rssi_a[i] = -40;
        }
        const uint32_t head[2] = {552u << 16 | (uint32_t)(sizeof rep - 4), 15};
        memcpy(rep, head, sizeof head);
        memcpy(rep + 8, desc_a, sizeof desc_a);
        memcpy(rep + 8 + 60, status_a, sizeof status_a);
        memcpy(rep + 8 + 120, ppdu_a, sizeof ppdu_a);
        memcpy(rep + 8 + 180, rssi_a, sizeof rssi_a);
        benchmark::DoNotOptimize(rep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_MgmtTxCompletions_PlainBundle);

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
