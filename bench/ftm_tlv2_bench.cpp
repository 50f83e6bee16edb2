/*
 * Cost of the factory test's command path and of segmenting a response.
 *
 * A command 2 (every field given, one test message) and a command 129
 * (2,122 elements, six test messages, five of them acknowledged) run from
 * the unified command's reassembly (ftm_parse_unifiedcmd) through the
 * processor (the 40,004-byte clear, the filling routine and the walk) to
 * the handler; a 4,152-byte response is encoded and cut into its three
 * segments.  Each runs beside a plain copy of the same bytes.  Each
 * benchmark checks after its loop that it ran the path its name says: the
 * command's fields in place, the handler called once per pass, three
 * segments per response.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/wmi_ftm_attach.h"
#include "host/ftm_host.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

using bytes = std::vector<uint8_t>;

alignas(64) uint8_t g_arena[1u << 20];
uint32_t g_handled;
uint32_t g_sent;

void sink(tcmd_ctx *, uint16_t, const uint8_t *) { g_sent++; }
void tone_plan(void *) { g_handled++; }

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ftm_testing_reset_all();
    tcmdInit();
    tcmdCtx.tx_op = sink;
    ftm_handlers.ofdmaTonePlanHandler = tone_plan;
    g_handled = g_sent = 0;
}

/* The 0x1D002 segments (segment header and data) of a command. */
std::vector<bytes> segments_of(const host::tlv2_msg &m)
{
    bytes s;
    host::tlv2_stream_encode(m, s);
    std::vector<bytes> out;
    for (const bytes &msg : host::tcmd_host_messages(s))
        for (const bytes &t : host::utf_host_cmds(msg, std::nullopt, FTM_UNIFIED_BUF_BYTES))
            out.emplace_back(t.begin() + 4, t.end());
    return out;
}

host::tlv2_msg cmd2()
{
    host::tlv2_msg m;
    m.code = 2;
    const uint32_t ids[] = {1,  172, 2,  3,  4,  5,  23, 6,  7,   33,  16,  18, 20,
                            22, 24,  25, 34, 27, 29, 31, 32, 166, 169, 495, 496};
    for (uint32_t id : ids) {
        const ftm_vocab::parm_def *d = ftm_vocab::parm_find(id);
        m.parms.push_back({id, 0, std::vector<uint32_t>(d->array ? 13 : 1, id & 0x7F), {}});
    }
    return m;
}

host::tlv2_msg cmd129()
{
    host::tlv2_msg m;
    m.code = 129;
    m.parms.push_back({166, 0, {0}, {}});
    m.parms.push_back({394, 0, std::vector<uint32_t>(2122, 0x5A), {}});
    return m;
}

BENCH_OP void bench_op_ftm_command(const std::vector<bytes> *segs)
{
    for (const bytes &s : *segs)
        (void)ftm_parse_unifiedcmd(s.data(), (uint16_t)s.size(), FTM_PHY_NONE);
}

BENCH_OP void bench_op_ftm_plain_copy(const std::vector<bytes> *segs, uint8_t *out)
{
    size_t at = 0;
    for (const bytes &s : *segs) {
        memcpy(out + at, s.data(), s.size());
        at += s.size();
    }
}

void BM_FtmCommand(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    const std::vector<bytes> segs = segments_of(state.range(0) == 2 ? cmd2() : cmd129());
    size_t n = 0;
    for (const bytes &s : segs)
        n += s.size();
    for (auto _ : state)
        bench_op_ftm_command(&segs);
    const uint8_t *area = ftm_tlv2_testing_parms();
    const bool ran = state.range(0) == 2 ? area[1] == (172 & 0x7F) && area[214] == (166 & 0x7F)
                                         : g_handled == state.iterations() && area[1] == 0x5A;
    if (!ran)
        state.SkipWithError("the command did not reach its structure and handler");
    state.SetBytesProcessed((int64_t)(n * state.iterations()));
}
BENCHMARK(BM_FtmCommand)->Arg(2)->Arg(129)->ArgNames({"code"})->UseRealTime();

void BM_FtmCommandPlainCopy(benchmark::State &state)
{
    bench::state_guard keep;
    const std::vector<bytes> segs = segments_of(state.range(0) == 2 ? cmd2() : cmd129());
    size_t n = 0;
    for (const bytes &s : segs)
        n += s.size();
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        bench_op_ftm_plain_copy(&segs, out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(n * state.iterations()));
}
BENCHMARK(BM_FtmCommandPlainCopy)->Arg(2)->Arg(129)->ArgNames({"code"})->UseRealTime();

std::vector<bytes> g_blocks(4, bytes(1024, 0x3C));

BENCH_OP uint32_t bench_op_ftm_rsp_segments(void)
{
    if (ftm_SendLargeRsp(nullptr,
                         4220,
                         10004,
                         5,
                         10,
                         (uintptr_t)10005,
                         (uintptr_t)1,
                         (uintptr_t)10014,
                         (uintptr_t)g_blocks[0].data(),
                         (uintptr_t)10015,
                         (uintptr_t)g_blocks[1].data(),
                         (uintptr_t)10016,
                         (uintptr_t)g_blocks[2].data(),
                         (uintptr_t)10017,
                         (uintptr_t)g_blocks[3].data()) != FTM_RSP_OK)
        return 0;
    uint32_t segs = 0;
    uint16_t len = 0;
    while (ftm_RspNextSegment(&len) != nullptr)
        segs++;
    return segs;
}

BENCH_OP void bench_op_ftm_rsp_plain_copy(uint8_t *out)
{
    for (size_t k = 0; k < 4; k++)
        memcpy(out + 24 + 1032 * k, g_blocks[k].data(), 1024);
}

void BM_FtmRspSegments(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    uint32_t segs = 3;
    for (auto _ : state) {
        const uint32_t n = bench_op_ftm_rsp_segments();
        if (n != 3)
            segs = n;
    }
    if (segs != 3)
        state.SkipWithError("the response did not leave as three segments");
    state.SetBytesProcessed((int64_t)(4152 * state.iterations()));
}
BENCHMARK(BM_FtmRspSegments)->UseRealTime();

void BM_FtmRspPlainCopy(benchmark::State &state)
{
    bench::state_guard keep;
    std::vector<uint8_t> out(4152);
    for (auto _ : state) {
        bench_op_ftm_rsp_plain_copy(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(4152 * state.iterations()));
}
BENCHMARK(BM_FtmRspPlainCopy)->UseRealTime();

BENCH_RATIO("BM_FtmCommand/code:2", "BM_FtmCommandPlainCopy/code:2", "vs_copy");
BENCH_RATIO("BM_FtmCommand/code:129", "BM_FtmCommandPlainCopy/code:129", "vs_copy");
BENCH_RATIO("BM_FtmRspSegments", "BM_FtmRspPlainCopy", "vs_copy");

}  // namespace
