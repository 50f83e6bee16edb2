/*
 * Cost of dispatching a small WMI command (peer create: one 20-byte
 * structure) through wmi_dispatch_cmd with twelve registered tables, the
 * command's in the last one, against a plain switch on the command id that
 * parses the same TLVs and calls the same handler.  The difference is what
 * the dispatcher adds: history record, parameter and receive logs, the
 * range-filtered table search.  Dispatch runs with the binary log off and
 * on (its three records per command); each benchmark leaves the log as it
 * found it.  All run on a kora thread that is cmnos thread 1, the only one
 * the parser serves.  bench/icount.py counts one dispatch of each
 * (operations wmi_dispatch_log_off, wmi_dispatch_log_on, wmi_plain_switch).
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"

namespace {

alignas(64) uint8_t g_arena[64u << 10];
uint32_t g_sink;

void peer_handler(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    g_sink += cmd_id + len + (tlvs && tlvs[0].value ? *(const uint8_t *)tlvs[0].value : 0);
}

void other_handler(void *, uint32_t, wmi_parsed_ent *, uint32_t) {}

std::vector<uint8_t> peer_cmd()
{
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    put32(WMI_PEER_CREATE_CMDID);
    put32(WMI_TLV_TAG_PEER_CREATE_CMD << 16 | 16u);
    for (uint32_t i = 0; i < 16; i++)
        b.push_back((uint8_t)i);
    return b;
}

void on_rt0(const std::function<void()> &fn)
{
    struct body {
        const std::function<void()> *fn;
        alignas(8) unsigned char stack[8192];
    } b{&fn, {}};
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "WLAN RT0");
    kora_thread_attr_set_stack(&attr, b.stack, sizeof(b.stack));
    kora_thread_t tid;
    auto run = [](void *p) {
        cmnos_thread_register_foreign(1, "WLAN RT0");
        (*static_cast<body *>(p)->fn)();
    };
    if (kora_thread_create(&tid, &attr, run, &b) == KORA_EOK)
        kora_thread_join(tid, nullptr);
}

constexpr uint32_t kTables = 12;
wmi_dispatch_entry g_ents[kTables][4];
wmi_dispatch_tbl g_tbls[kTables];

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    wmi_tlv_parsed_tbl_setup();
    wmi_svc_ctx_set(nullptr);
    wmi_dispatch_reset();
    for (uint32_t t = 0; t < kTables; t++) {
        /* Other subsystems' ids, one table per command group. */
        uint32_t base = (0x8 + t) << 12;
        for (uint32_t i = 0; i < 4; i++)
            g_ents[t][i] = {other_handler, base + 1 + i, 0, 0};
        if (t == kTables - 1)
            g_ents[t][3] = {peer_handler, WMI_PEER_CREATE_CMDID, 0, 0};
        g_tbls[t] = {nullptr, 0, 0, 4, g_ents[t], WMI_EXEC_MODE_INLINE};
        wmi_register_dispatch_table(&g_tbls[t]);
    }
}

/* One command as HTC hands it over: a fresh copy in its receive buffer. */
struct cmd_buf {
    std::vector<uint8_t> msg = peer_cmd();
    std::vector<uint8_t> store = std::vector<uint8_t>(msg.size() + 64);
    hif_nbuf nb{};

    hif_nbuf *fresh()
    {
        memcpy(store.data(), msg.data(), msg.size());
        nb = {};
        nb.data = store.data();
        nb.len = (uint16_t)msg.size();
        nb.buf_end = store.data() + store.size();
        return &nb;
    }
};

BENCH_OP int bench_op_wmi_dispatch_log_off(hif_nbuf *nb) { return wmi_dispatch_cmd(1, nb); }
BENCH_OP int bench_op_wmi_dispatch_log_on(hif_nbuf *nb) { return wmi_dispatch_cmd(1, nb); }

template <int (*OP)(hif_nbuf *), bool LOG>
void BM_WmiDispatch(benchmark::State &state)
{
    bench::state_guard keep;
    if (LOG)
        wlan_log_init();
    else
        wlan_log_deinit();
    setup();
    cmd_buf c;
    on_rt0([&] {
        for (auto _ : state) {
            int rc = OP(c.fresh());
            benchmark::DoNotOptimize(rc);
        }
    });
    wmi_dispatch_reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_WmiDispatch, bench_op_wmi_dispatch_log_off, false)->Name("BM_WmiDispatchCmd")->UseRealTime();
BENCHMARK_TEMPLATE(BM_WmiDispatch, bench_op_wmi_dispatch_log_on, true)->Name("BM_WmiDispatchCmdLogOn")->UseRealTime();

/* The plain alternative: a switch on the id, the same parse and call. */
int plain_dispatch(uint8_t *msg, uint32_t len, uint32_t capacity)
{
    if (len < 4)
        return 1;
    uint32_t id = (uint32_t)msg[0] | (uint32_t)msg[1] << 8 | (uint32_t)msg[2] << 16;
    wmi_cmd_handler_t h;
    switch (id) {
    case WMI_PEER_CREATE_CMDID:
        h = peer_handler;
        break;
    case 0x8001:
    case 0x8002:
        h = other_handler;
        break;
    default:
        return 1;
    }
    wmi_parsed_ent *tlvs = nullptr;
    if (wmi_tlv_parse_cmd(msg + 4, len - 4, capacity - 4, id, &tlvs) != 0)
        return 1;
    h(nullptr, id, tlvs, len - 4);
    return 1;
}

BENCH_OP int bench_op_wmi_plain_switch(hif_nbuf *nb)
{
    return plain_dispatch(nb->data, nb->len, (uint32_t)(nb->buf_end - nb->data));
}

void BM_WmiPlainSwitch(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    cmd_buf c;
    on_rt0([&] {
        for (auto _ : state) {
            int rc = bench_op_wmi_plain_switch(c.fresh());
            benchmark::DoNotOptimize(rc);
        }
    });
    wmi_dispatch_reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WmiPlainSwitch)->UseRealTime();

BENCH_RATIO("BM_WmiDispatchCmd", "BM_WmiPlainSwitch", "vs_switch");
BENCH_RATIO("BM_WmiDispatchCmdLogOn", "BM_WmiPlainSwitch", "vs_switch");

}  // namespace
