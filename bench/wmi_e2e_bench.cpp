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
 * Each benchmark reports messages per second; the ratio table at the end of
 * the run divides the alternative's median time per message by the WMI
 * benchmark's ("vs_bare_echo", "vs_bare_up": below 1 by the factor HTC and
 * WMI cost).
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/wmi_e2e_rig.h"

namespace {

constexpr uint32_t MSG_BYTES = 20;  /* HTC 8 + WMI 4 + one 4-byte TLV 8 */

void report(benchmark::State &state, uint64_t msgs)
{
    state.SetItemsProcessed((int64_t)msgs);
    state.counters["msgs_per_s"] = benchmark::Counter((double)msgs, benchmark::Counter::kIsRate);
}

void BM_WmiBareHifEcho(benchmark::State &state)
{
    bench::state_guard keep;
    hif_echo::rig rig;
    if (!rig.start("wmibare-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<uint8_t> msg(MSG_BYTES, 0x5A);
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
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
    rig.stop();
    report(state, msgs);
}
BENCHMARK(BM_WmiBareHifEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

/* The one-way alternative of the event path: the same service thread,
 * asked the same way, sends 20 raw bytes up pipe 2 through the HIF; the
 * host reaps them from its ring without HTC or WMI. */
void BM_WmiBareHifSendUp(benchmark::State &state)
{
    bench::state_guard keep;
    wmi_e2e::rig rig;
    if (!rig.start("wmibareup-bench", true)) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
    for (auto _ : state) {
        rig.ask_event();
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
    rig.stop();
    report(state, msgs);
}
BENCHMARK(BM_WmiBareHifSendUp)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WmiEchoCommandToEvent(benchmark::State &state)
{
    bench::state_guard keep;
    wmi_e2e::rig rig;
    if (!rig.start("wmicmd-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    uint64_t msgs = 0;
    host::wmi_event ev;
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
    rig.stop();
    report(state, msgs);
}
BENCHMARK(BM_WmiEchoCommandToEvent)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WmiEventAllocSendToHost(benchmark::State &state)
{
    bench::state_guard keep;
    wmi_e2e::rig rig;
    if (!rig.start("wmievt-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    uint64_t msgs = 0;
    host::wmi_event ev;
    for (auto _ : state) {
        rig.ask_event();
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
    rig.stop();
    report(state, msgs);
}
BENCHMARK(BM_WmiEventAllocSendToHost)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCH_RATIO("BM_WmiEchoCommandToEvent", "BM_WmiBareHifEcho", "vs_bare_echo");
BENCH_RATIO("BM_WmiEventAllocSendToHost", "BM_WmiBareHifSendUp", "vs_bare_up");

}  // namespace
