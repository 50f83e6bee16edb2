/*
 * The cost of reaching a component operation through a command frame:
 * a baseband command through its wrapper (frame on the stack, slot read,
 * range routing, the sub-component's virtual operation) beside calling
 * the operation on the sub-component directly; and the two transceiver
 * commands a packet's power sends beside two direct calls of the
 * transceiver's processCmd.  Each checks the answer (or the journal) of
 * the path its name says.  The objects are made on an arena of their own
 * and the image's slots put back afterwards.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"

namespace {

/* The objects of one benchmark: laid on their own soc arena, the slots
 * and the arena put back as they were. */
struct objects_scope {
    alignas(8) static inline uint8_t mem[16 * 1024];
    cmnos_allocram_arena saved_arena = *cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    HcaHwComponent *saved[HCA_COMP_SLOTS];
    bool ok = false;
    objects_scope()
    {
        for (uint32_t i = 0; i < HCA_COMP_SLOTS; i++)
            saved[i] = hcaComponentTable[i];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem, sizeof mem, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ok = hcaConfigInit(hcaComponentDescTable) == 1;
    }
    ~objects_scope()
    {
        for (uint32_t i = 0; i < HCA_COMP_SLOTS; i++)
            hcaComponentTable[i] = saved[i];
        *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)) = saved_arena;
    }
};

BENCH_OP uint32_t bench_op_hca_bb_cmd(void) { return hcaBbCmd_init_705(); }
BENCH_OP uint32_t bench_op_hca_bb_direct(HcaHwComponentBb_init *init) { return init->numPhys(); }
BENCH_OP uint32_t bench_op_hca_trx_pair(void) { return hcaTrxCmdSel_11667(1) + hcaTrxCmdSel_11690(2); }
BENCH_OP uint32_t bench_op_hca_trx_direct_pair(HcaHwComponent *trx)
{
    uint32_t a = 1, b = 2;
    hcaCmdFrame f1 = {HCA_TRX_CMD_11667, 4, &a};
    hcaCmdFrame f2 = {HCA_TRX_CMD_11690, 4, &b};
    return trx->processCmd(&f1) + trx->processCmd(&f2);
}

void BM_HcaBbCmdThroughFrame(benchmark::State &state)
{
    objects_scope o;
    if (!o.ok)
        state.SkipWithError("the creation walk failed");
    for (auto _ : state)
        if (bench_op_hca_bb_cmd() != 1)
            state.SkipWithError("the init sub-component did not answer");
}
BENCHMARK(BM_HcaBbCmdThroughFrame);

void BM_HcaBbOpDirect(benchmark::State &state)
{
    objects_scope o;
    HcaHwComponentBb *bb = static_cast<HcaHwComponentBb *>(hcaComponentTable[HCA_COMP_BB]);
    if (!o.ok || bb == nullptr)
        state.SkipWithError("the creation walk failed");
    for (auto _ : state)
        if (bench_op_hca_bb_direct(bb->init) != 1)
            state.SkipWithError("the init sub-component did not answer");
}
BENCHMARK(BM_HcaBbOpDirect);

void BM_HcaTrxPairThroughFrames(benchmark::State &state)
{
    objects_scope o;
    const uint32_t before = hcaJournalGet(HCA_COMP_TRX)->n;
    uint64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_hca_trx_pair());
        n++;
    }
    if (hcaJournalGet(HCA_COMP_TRX)->n - before != (uint32_t)(2 * n))
        state.SkipWithError("the transceiver did not receive two frames a packet");
}
BENCHMARK(BM_HcaTrxPairThroughFrames);

void BM_HcaTrxPairDirect(benchmark::State &state)
{
    objects_scope o;
    HcaHwComponent *trx = hcaComponentTable[HCA_COMP_TRX];
    const uint32_t before = hcaJournalGet(HCA_COMP_TRX)->n;
    uint64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_hca_trx_direct_pair(trx));
        n++;
    }
    if (hcaJournalGet(HCA_COMP_TRX)->n - before != (uint32_t)(2 * n))
        state.SkipWithError("the transceiver did not receive two frames a packet");
}
BENCHMARK(BM_HcaTrxPairDirect);

/* ---- stubs through the routing to an operation ---------------------------------------------------- */

/* An operation that sums what it is given: the same body whether the
 * routing or a direct virtual call reaches it. */
template <class Base>
class summing final : public Base {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *) override
    {
        uint32_t x = n;
        for (uint32_t i = 0; i < nargs; i++)
            x += a[i];
        return x;
    }
};

/* Baseband and transceiver routing objects with summing sub-components in
 * the image's slots; the slots put back afterwards.  The success path may
 * write no log record and take no memory of the soc arena. */
struct routing_scope {
    HcaHwComponentBb bb;
    HcaHwComponentTrx trx;
    HcaHwComponent *saved[2] = {hcaComponentTable[HCA_COMP_BB], hcaComponentTable[HCA_COMP_TRX]};
    /* The in-memory copy, kept for the scope, sees every record. */
    bool kept0 = wlan_log_mem_kept();
    uint32_t logs = (wlan_log_mem_keep(true), wlan_log_mem_written());
    uint32_t arena = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)->current;
    routing_scope()
    {
        bb.debug = new summing<HcaHwComponentBb_debug>;
        trx.tpc = new summing<HcaHwSubComponent>;
        trx.bdf = new summing<HcaHwSubComponent>;
        hcaComponentTable[HCA_COMP_BB] = &bb;
        hcaComponentTable[HCA_COMP_TRX] = &trx;
    }
    ~routing_scope()
    {
        hcaComponentTable[HCA_COMP_BB] = saved[0];
        hcaComponentTable[HCA_COMP_TRX] = saved[1];
        wlan_log_mem_keep(kept0);
    }
    bool quiet() const
    {
        return wlan_log_mem_written() == logs && cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA)->current == arena;
    }
};

/* debug method 0x07 is operation 8; tpc 0x08 operation 9; bdf 0x044
 * operation 70 (first processor) and 0x194 operation 404 (second). */
constexpr uint32_t k_d07 = 8 + 1 + 2 + 3 + 4 + 5 + 6, k_10808 = 9 + 1 + 2 + 3, k_11644 = 70 + 1 + 2 + 3 + 4 + 5,
                   k_11794 = 404 + 1 + 2 + 3 + 4 + 5;

BENCH_OP uint32_t bench_op_hca_stub_bb_range(void) { return hcaBbCmd_debug_D07(1, 2, 3, 4, 5, 6); }
BENCH_OP uint32_t bench_op_hca_stub_trx_table(void) { return hcaTrxCmd_10808(1, 2, 3); }
BENCH_OP uint32_t bench_op_hca_stub_bdf_low(void) { return hcaTrxCmd_11644(1, 2, 3, 4, 5); }
BENCH_OP uint32_t bench_op_hca_stub_bdf_high(void) { return hcaTrxCmd_11794(1, 2, 3, 4, 5); }
BENCH_OP uint32_t bench_op_hca_op_direct(HcaHwSubComponent *sub, uint32_t n)
{
    const uint32_t a[6] = {1, 2, 3, 4, 5, 6};
    return sub->op(n, a, 6, nullptr);
}

template <uint32_t (*STUB)(void), uint32_t WANT>
void stub_bench(benchmark::State &state)
{
    routing_scope r;
    for (auto _ : state)
        if (STUB() != WANT)
            state.SkipWithError("the stub did not reach its operation");
    if (!r.quiet())
        state.SkipWithError("the success path logged or allocated");
}
void BM_HcaStubBbRange(benchmark::State &state) { stub_bench<bench_op_hca_stub_bb_range, k_d07>(state); }
void BM_HcaStubTrxTable(benchmark::State &state) { stub_bench<bench_op_hca_stub_trx_table, k_10808>(state); }
void BM_HcaStubBdfLow(benchmark::State &state) { stub_bench<bench_op_hca_stub_bdf_low, k_11644>(state); }
void BM_HcaStubBdfHigh(benchmark::State &state) { stub_bench<bench_op_hca_stub_bdf_high, k_11794>(state); }
BENCHMARK(BM_HcaStubBbRange);
BENCHMARK(BM_HcaStubTrxTable);
BENCHMARK(BM_HcaStubBdfLow);
BENCHMARK(BM_HcaStubBdfHigh);

void BM_HcaOpDirect(benchmark::State &state)
{
    routing_scope r;
    for (auto _ : state)
        if (bench_op_hca_op_direct(r.bb.debug, 8) != 8 + 21)
            state.SkipWithError("the operation did not answer");
}
BENCHMARK(BM_HcaOpDirect);
BENCH_RATIO("BM_HcaStubBbRange", "BM_HcaOpDirect", "vs_direct_call");
BENCH_RATIO("BM_HcaStubTrxTable", "BM_HcaOpDirect", "vs_direct_call");
BENCH_RATIO("BM_HcaStubBdfLow", "BM_HcaOpDirect", "vs_direct_call");
BENCH_RATIO("BM_HcaStubBdfHigh", "BM_HcaOpDirect", "vs_direct_call");

}  // namespace
