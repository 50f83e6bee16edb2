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
#include "phy/hca_testing.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_allocram.h"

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

}  // namespace
