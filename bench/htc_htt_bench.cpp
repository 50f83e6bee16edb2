/*
 * HTC, HTT and WMI events over the copy engines in one process (the
 * one-process rig: the host's half runs on the benchmark's thread and its
 * register writes reach the model directly), each operation as the
 * firmware does it, with what the model adds counted apart by
 * bench/icount.py ("model"):
 *
 *  - htc_send_done: HTC alone: a 64-byte message of a service of the
 *    benchmark's own handed to htc_send, and the poll of its pipe that
 *    returns it to the service's send completion;
 *  - htt_t2h_send: an HTT target-to-host message (version confirmation,
 *    8 bytes) allocated, sent and completed (the poll that frees it);
 *  - htt_h2t_dispatch: the poll of HTT's downstream pipe that takes a
 *    host-to-target message (the host's sync, sent before the operation)
 *    through HTC to the HTT dispatch and its handler, and posts the buffer
 *    again;
 *  - wmi_event_alloc_send: a class-3 WMI event with one 4-byte TLV
 *    allocated, filled and sent as "WLAN_HIF" sends it (to HTC at once),
 *    the copy engine moving it to the host within the send;
 *  - wmi_event_done: the poll that completes it and puts the buffer back.
 *
 * The host takes what arrives between operations; that is not counted.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ce_inproc_rig.h"
#include "host/htt_host.h"
#include "hostif/htt/htt_tgt.h"

namespace {

/* ---- a service of the benchmark's own ------------------------------------------------ */

uint32_t g_svc_done;
void svc_send_done(uint32_t, hif_nbuf *list)
{
    for (; list != nullptr; list = list->next)
        g_svc_done++;
}
void svc_recv(uint32_t ep, hif_nbuf *buf) { htc_return_buffers(0, ep, buf); }
uint32_t svc_connect(htc_service *, uint32_t, const uint8_t *, uint32_t, uint8_t *, uint32_t *out_len)
{
    if (out_len != nullptr)
        *out_len = 0;
    return 0;
}

htc_service g_svc;

void svc_define()
{
    g_svc = {};
    g_svc.service_id = 0x600; /* upstream only: pipe 5 in the host's default map */
    g_svc.MaxSvcMsgSize = 2040;
    g_svc.send_done = svc_send_done;
    g_svc.recv = svc_recv;
    g_svc.connect = svc_connect;
}

/* ---- operations ------------------------------------------------------------------------- */

BENCH_OP void bench_op_htc_send_done(ce_inproc::rig *r, hif_nbuf *buf)
{
    htc_send(0, r->extra_ep, buf);
    _HIF_CE_poll(5);
}

BENCH_OP void bench_op_htt_t2h_send()
{
    hif_nbuf *buf = htt_tgt_msg_alloc(8);
    if (buf == nullptr)
        return;
    uint8_t *m = htt_tgt_msg_of(buf);
    const uint8_t msg[8] = {0x00, 0x88, 0x03, 0x00, 5, 4, 21, 0};
    memcpy(m, msg, sizeof msg);
    htt_tgt_msg_send(buf, m, sizeof msg);
    _HIF_CE_poll(1);
}

BENCH_OP void bench_op_htt_h2t_dispatch() { _HIF_CE_poll(4); }

BENCH_OP wmi_evt_buf *bench_op_wmi_event_alloc_send(uint32_t v)
{
    wmi_evt_buf *e = wmi_event_alloc(3, 8);
    if (e == nullptr)
        return nullptr;
    const uint8_t tlv[8] = {
        0x04, 0x00, 0x36, 0x00, (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    memcpy(e->payload, tlv, sizeof tlv);
    wmi_event_send(e, WMI_ECHO_EVENTID, sizeof tlv);
    return e;
}

BENCH_OP void bench_op_wmi_event_done() { _HIF_CE_poll(2); }

/* ---- benchmarks ------------------------------------------------------------------------- */

bool start(benchmark::State &state, ce_inproc::rig &rig, const char *name)
{
    if (rig.start(name, true))
        return true;
    state.SkipWithError("rig did not start");
    return false;
}

void BM_HtcSendDone(benchmark::State &state)
{
    bench::state_guard keep;
    svc_define();
    ce_inproc::rig rig;
    rig.extra = &g_svc;
    if (!start(state, rig, "htcsend-bench"))
        return;
    /* HTC writes its header in front of the payload: room for it. */
    static uint8_t *store = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 256, 64));
    hif_nbuf buf{};
    uint64_t n = 0;
    for (auto _ : state) {
        htc_nbuf_init(&buf, store, 256, HTC_HDR_LEN);
        buf.len = 64;
        const uint32_t done = g_svc_done;
        bench_op_htc_send_done(&rig, &buf);
        rig.htc->poll(0);
        if (g_svc_done != done + 1) {
            state.SkipWithError("the send did not complete");
            break;
        }
        n++;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_HtcSendDone);

void BM_HttT2HSendDone(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!start(state, rig, "htt-t2h-bench"))
        return;
    uint64_t n = 0;
    for (auto _ : state) {
        bench_op_htt_t2h_send();
        rig.ce->drop(1);
        n++;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_HttT2HSendDone);

void BM_HttH2TDispatch(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!start(state, rig, "htt-h2t-bench"))
        return;
    const std::vector<uint8_t> sync = host::htt_sync_msg(0);
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        /* HTT posts its buffer again in the dispatch: one more credit. */
        rig.htc->grant_credits(rig.htt_ep, 1);
        const bool sent = rig.htc->send(rig.htt_ep, sync.data(), sync.size()) == 0;
        state.ResumeTiming();
        if (!sent) {
            state.SkipWithError("the host could not send");
            break;
        }
        const uint32_t down = hw_ce::get_counters(4).down;
        bench_op_htt_h2t_dispatch();
        if (down == 0 && n > 0) {
            state.SkipWithError("nothing reached the image");
            break;
        }
        n++;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_HttH2TDispatch);

void BM_WmiEventAllocSend(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!start(state, rig, "wmievt1-bench"))
        return;
    uint64_t n = 0;
    for (auto _ : state) {
        if (bench_op_wmi_event_alloc_send((uint32_t)n) == nullptr) {
            state.SkipWithError("event pool empty");
            break;
        }
        rig.ce->drop(2);
        bench_op_wmi_event_done();
        n++;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_WmiEventAllocSend);

}  // namespace
