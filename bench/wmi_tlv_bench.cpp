/*
 * Cost of parsing a WMI command's TLVs on "WLAN RT0".
 *
 * A typical vdev start (fixed part, channel, two NoA descriptors, four IE
 * bytes, two per-link records: 136 bytes) parsed in place by
 * wmi_tlv_parse_cmd, against a plain parse that walks the same TLVs and
 * memcpys each one into a fresh buffer at the definition's size, which is
 * how a parser that never moves the message would pad it.  Run twice: as
 * a current host sends it (nothing to move), and as an older host sends it
 * (fixed part 8 bytes short, so everything after it moves); the in-place
 * run then also restores the received bytes each time, as a new receive
 * would.  Each runs on a kora thread that is cmnos thread 1, the only one
 * the parser serves.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_state.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

alignas(64) uint8_t g_arena[64u << 10];

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

void strc(std::vector<uint8_t> &b, uint32_t tag, uint32_t size)
{
    put32(b, tag << 16 | (size - 4));
    for (uint32_t i = 4; i < size; i++)
        b.push_back((uint8_t)i);
}

std::vector<uint8_t> vdev_start(uint32_t fixed_size)
{
    std::vector<uint8_t> b;
    strc(b, WMI_TLV_TAG_VDEV_START_CMD, fixed_size);
    strc(b, WMI_TLV_TAG_CHANNEL, 24);
    put32(b, 18u << 16 | 40);
    strc(b, WMI_TLV_TAG_P2P_NOA_DESC, 20);
    strc(b, WMI_TLV_TAG_P2P_NOA_DESC, 20);
    put32(b, 17u << 16 | 4);
    put32(b, 0xDDCCBBAA);
    put32(b, 19u << 16 | 16);
    for (int i = 0; i < 16; i++)
        b.push_back((uint8_t)i);
    return b;
}

/* The plain alternative: copy each TLV to out at its defined size. */
int plain_parse(const uint8_t *in, uint32_t len, uint32_t cmd, uint8_t *out, wmi_parsed_ent *tbl)
{
    wmi_tlv_field_desc rec;
    if (wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, cmd, &rec) != 0)
        return -1;
    uint32_t off = 0, o = 0;
    for (uint32_t i = 0; i < rec.field_count && len - off >= 4; i++) {
        wmi_tlv_field_desc d;
        wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, cmd, (int32_t)i, &d);
        uint32_t hdr;
        memcpy(&hdr, in + off, 4);
        bool array = (hdr & 0xFFF00000u) == 0x00100000u;
        uint32_t val = array ? off + 4 : off;
        uint32_t size = (hdr & 0xFFFFu) + (array ? 0 : 4);
        if ((hdr >> 16) != d.tag || size > len - val)
            return -1;
        uint32_t want = d.variable ? size : d.elem_size * (d.count == 510 ? 1 : d.count);
        uint32_t n = size < want ? size : want;
        memcpy(out + o, in + val, n);
        memset(out + o + n, 0, want - n);
        tbl[i] = {out + o, d.variable ? size / d.elem_size : 1, size < want};
        o += want;
        off = val + size;
    }
    return 0;
}

void on_rt0(const std::function<void()> &fn)
{
    struct body {
        const std::function<void()> *fn;
        alignas(8) unsigned char stack[4096];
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

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    wmi_tlv_parsed_tbl_setup();
}

void BM_WmiTlvParseInPlace(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    const std::vector<uint8_t> msg = vdev_start(state.range(0) ? 24 : 32);
    std::vector<uint8_t> buf(msg.size() + 64);
    memcpy(buf.data(), msg.data(), msg.size());
    on_rt0([&] {
        for (auto _ : state) {
            if (state.range(0))
                memcpy(buf.data(), msg.data(), msg.size());
            wmi_parsed_ent *out;
            int rc = wmi_tlv_parse_cmd(buf.data(), (uint32_t)msg.size(), (uint32_t)buf.size(),
                                       WMI_VDEV_START_REQUEST_CMDID, &out);
            benchmark::DoNotOptimize(rc);
            benchmark::DoNotOptimize(out);
        }
    });
}
BENCHMARK(BM_WmiTlvParseInPlace)->Arg(0)->Arg(1)->ArgNames({"old_host"})->UseRealTime();

void BM_WmiTlvParsePlainCopy(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    const std::vector<uint8_t> msg = vdev_start(state.range(0) ? 24 : 32);
    std::vector<uint8_t> out(msg.size() + 64);
    wmi_parsed_ent tbl[WMI_TLV_PARSED_CAPACITY];
    for (auto _ : state) {
        int rc = plain_parse(msg.data(), (uint32_t)msg.size(), WMI_VDEV_START_REQUEST_CMDID,
                             out.data(), tbl);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WmiTlvParsePlainCopy)->Arg(0)->Arg(1)->ArgNames({"old_host"})->UseRealTime();

}  // namespace
