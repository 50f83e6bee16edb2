/*
 * WMI over the real host link, one message at a time, in one process:
 *
 *  - Command: the host peer sends the value-echo command on the WMI
 *    endpoint (HTC header, WMI header, one TLV: 20 bytes on the wire); it
 *    crosses pipe 3, HTC's receive path hands it to WMI, the dispatcher
 *    parses and checks its TLVs and runs the echo handler inline, which
 *    allocates and sends the echo event up pipe 2; the host has it when
 *    its HTC and WMI have taken it apart.  A handler cannot be hooked, so
 *    the command is timed to the event that proves its handler ran: both
 *    directions per message.
 *  - Event: the firmware allocates a class-3 event, fills its TLV and
 *    sends it as "WLAN_HIF" does; timed until the host peer has it.
 *
 * The plain alternatives, in the same run, carry the same 20 bytes with
 * no HTC or WMI, and a service thread that polls the pipes the same way:
 *  - for the command, the bare HIF echo (pipe 3 down, pipe 2 up);
 *  - for the event, a one-way raw send up pipe 2, asked for the same way
 *    the event is.
 * Each WMI benchmark reports messages per second and its time per message
 * over its alternative's ("x_bare_echo", "x_bare_up"): the factor HTC and
 * WMI cost.  The alternatives are registered first so that their rates are
 * known when the WMI benchmarks run (a filter must keep them: "Wmi" does).
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/wmi_e2e_rig.h"

namespace {

constexpr uint32_t MSG_BYTES = 20;  /* HTC 8 + WMI 4 + one 4-byte TLV 8 */

/* Messages per second of the bare round trip and of the bare one-way
 * send in this run (0 until they ran). */
double g_bare_rate = 0;
double g_bare_up_rate = 0;

void report(benchmark::State &state, uint64_t msgs, double rate_of_this_run, double bare_rate, const char *name)
{
    state.SetItemsProcessed((int64_t)msgs);
    state.counters["msgs_per_s"] = benchmark::Counter((double)msgs, benchmark::Counter::kIsRate);
    if (bare_rate > 0 && rate_of_this_run > 0)
        state.counters[name] = bare_rate / rate_of_this_run;
}

double rate(uint64_t msgs, double seconds) { return seconds > 0 ? (double)msgs / seconds : 0; }

void BM_WmiBareHifEcho(benchmark::State &state)
{
    hif_echo::rig rig;
    if (!rig.start("wmibare-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<uint8_t> msg(MSG_BYTES, 0x5A);
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (rig.host->send(3, msg.data(), MSG_BYTES, (uint16_t)msgs) != 0) {
            state.SkipWithError("send refused");
            break;
        }
        got.clear();
        while (got.empty()) {
            rig.host->reap(2, got);
            if (got.empty() && !rig.host->wait_irq(wmi_e2e::WAIT_MS)) {
                state.SkipWithError("no echo");
                break;
            }
        }
        if (got.empty())
            break;
        msgs++;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rig.stop();
    g_bare_rate = rate(msgs, secs);
    state.SetItemsProcessed((int64_t)msgs);
    state.counters["msgs_per_s"] = benchmark::Counter((double)msgs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WmiBareHifEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

/* The one-way alternative of the event path: the same service thread,
 * asked the same way, sends 20 raw bytes up pipe 2 through the HIF; the
 * host reaps them from its ring without HTC or WMI. */
void BM_WmiBareHifSendUp(benchmark::State &state)
{
    wmi_e2e::rig rig;
    if (!rig.start("wmibareup-bench", true)) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.evt_asked.fetch_add(1, std::memory_order_release);
        got.clear();
        while (got.empty()) {
            rig.ce->reap(2, got);
            if (got.empty() && !rig.ce->wait_irq(wmi_e2e::WAIT_MS)) {
                state.SkipWithError("nothing came up");
                break;
            }
        }
        if (got.empty())
            break;
        if (got.size() != 1 || got[0].data.size() != MSG_BYTES) {
            state.SkipWithError("another message");
            break;
        }
        msgs++;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rig.stop();
    g_bare_up_rate = rate(msgs, secs);
    state.SetItemsProcessed((int64_t)msgs);
    state.counters["msgs_per_s"] = benchmark::Counter((double)msgs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WmiBareHifSendUp)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WmiEchoCommandToEvent(benchmark::State &state)
{
    wmi_e2e::rig rig;
    if (!rig.start("wmicmd-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    uint64_t msgs = 0;
    host::wmi_event ev;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const uint32_t v = (uint32_t)msgs;
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {v});
        if (rig.wmi->send_cmd(host::WMI_HOST_ECHO, t.bytes(), wmi_e2e::WAIT_MS) != 0) {
            state.SkipWithError("command not sent (no credit)");
            break;
        }
        if (!rig.wmi->wait_event(host::WMI_HOST_ECHO, ev, wmi_e2e::WAIT_MS)) {
            state.SkipWithError("no echo event");
            break;
        }
        if (ev.payload.size() != 8 || memcmp(ev.payload.data() + 4, &v, 4) != 0) {
            state.SkipWithError("echo event carries another value");
            break;
        }
        msgs++;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rig.stop();
    report(state, msgs, rate(msgs, secs), g_bare_rate, "x_bare_echo");
}
BENCHMARK(BM_WmiEchoCommandToEvent)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WmiEventAllocSendToHost(benchmark::State &state)
{
    wmi_e2e::rig rig;
    if (!rig.start("wmievt-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    uint64_t msgs = 0;
    host::wmi_event ev;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.evt_asked.fetch_add(1, std::memory_order_release);
        if (!rig.wmi->next_event(ev, wmi_e2e::WAIT_MS)) {
            state.SkipWithError(rig.evt_alloc_fail.load() ? "event pool empty" : "no event");
            break;
        }
        if (ev.id != host::WMI_HOST_ECHO || ev.payload.size() != 8) {
            state.SkipWithError("another event");
            break;
        }
        msgs++;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rig.stop();
    report(state, msgs, rate(msgs, secs), g_bare_up_rate, "x_bare_up");
}
BENCHMARK(BM_WmiEventAllocSendToHost)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
