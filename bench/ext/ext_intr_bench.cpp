/*
 * The MAC interrupt pass of the attached build beside the integrated
 * build's in the same run: the pdev's pending-interrupt handler with 0, 1
 * and 8 sources pending, the attached build with MAC error sources 14 and
 * 15 selected (its error words), the integrated build without; and the WSI
 * link's handler on a counted event without the fast recovery, on the
 * attached chip's WSI block and on the integrated one.  Each pass raises
 * its sources outside the counted operation; bench/icount.py counts one
 * call of each bench_op_ function; each benchmark checks its passes:
 * every raised MAC source acknowledged, both WSI events counted.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "chips/int/window.h"
#include "ext_radio/whal/whal_ext_hooks.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_mlo_link.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
wal_pdev g_pdev{};

/* A line the kernel does not have: the model drives nothing. */
constexpr uint32_t k_no_line = 0xFFFFFFFFu;
/* Error sources 14 and 15 of the attached chip (its error words). */
constexpr uint32_t k_err14 = 0x3FFFFE00u, k_err15 = 0x7FC0u;

uint32_t no_handler(wal_pdev *, uint32_t) { return 0; }

/* The pending sources of a pass: block and status bits. */
struct source {
    uint32_t blk, bits;
};
/* Sources both builds service and acknowledge; the attached build's first
 * is its error source 14 (counted, traced and handed to its handler), the
 * integrated build's summary bit 18. */
const source k_int_sources[8] = {
    {18, 1u << 0},
    {3, 1u << 2},
    {7, 1u << 0},
    {9, 1u << 0},
    {10, 1u << 0},
    {11, 1u << 0},
    {12, 1u << 0},
    {13, 1u << 0},
};
const source k_ext_sources[8] = {
    {14, 1u << 9},
    {3, 1u << 2},
    {7, 1u << 0},
    {9, 1u << 0},
    {10, 1u << 0},
    {11, 1u << 0},
    {12, 1u << 0},
    {13, 1u << 0},
};

void lay_mac(bool attached)
{
    memset(g_arena, 0, sizeof g_arena);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    hw_model::mac_intr_install(0, k_no_line);
    whal_intr_state_reset(0);
    g_pdev = wal_pdev{};
    g_pdev.mac_id = 0;
    (void)pdev_intr_attach(&g_pdev, 32);
    for (uint32_t b = 0; b < 32; b++)
        (void)wal_pdev_register_intr_handler(&g_pdev, 1u << b, no_handler);
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 0xFFFFFFFFu);
    for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++)
        hwio_write(hw_model::mac_intr_blk_enable(0, b), 0xFFFFFFFFu);
    wal_intr_err_src_select(attached ? k_err14 : 0, attached ? k_err15 : 0);
}

void unlay_mac()
{
    wal_intr_err_src_select(0, 0);
    hw_model::mac_intr_remove(0);
    hw_model::reset();
}

BENCH_OP uint32_t bench_op_ext_pending_pass() { return wal_pdev_intr_dsr(&g_pdev); }
BENCH_OP uint32_t bench_op_int_pending_pass() { return wal_pdev_intr_dsr(&g_pdev); }

void pending(benchmark::State &state, bool attached)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const source *sources = attached ? k_ext_sources : k_int_sources;
    lay_mac(attached);
    bool acked = true;
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; i++)
            hw_model::mac_intr_raise_block(0, sources[i].blk, sources[i].bits);
        benchmark::DoNotOptimize(attached ? bench_op_ext_pending_pass() : bench_op_int_pending_pass());
        acked = acked && hw_model::mac_intr_top_status(0) == 0;
    }
    if (!acked)
        state.SkipWithError("a raised source was still pending after a pass");
    unlay_mac();
}

void BM_ExtPendingInterrupts(benchmark::State &state) { pending(state, true); }
BENCHMARK(BM_ExtPendingInterrupts)->Arg(0)->Arg(1)->Arg(8);
void BM_IntPendingInterrupts(benchmark::State &state) { pending(state, false); }
BENCHMARK(BM_IntPendingInterrupts)->Arg(0)->Arg(1)->Arg(8);
BENCH_RATIO("BM_ExtPendingInterrupts/8", "BM_IntPendingInterrupts/8",
            "pending MAC interrupts, 8 sources: attached vs integrated");

/* The WSI handler with S1 events 0 and 2 (counted, no fast recovery). */
constexpr uint32_t k_counted_s1 = 0x5u;

BENCH_OP uint32_t bench_op_ext_wsi_handler() { return whal_wsi_intr_handler(); }
BENCH_OP uint32_t bench_op_int_wsi_handler() { return whal_wsi_intr_handler(); }

void wsi(benchmark::State &state, const whal_wsi_regs *regs)
{
    memset(g_arena, 0, sizeof g_arena);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    whal_dev *dev = &whal_get_soc_ctx()[0];
    const uintptr_t saved = dev->regs;
    dev->regs = WHAL_PMAC0_REGS;
    whal_wsi_regs_select(regs);
    const whal_wsi_regs &w = regs != nullptr ? *regs : *whal_wsi_regs_get();
    hw_model::poke(w.s1_enable, 0x3Fu);
    const uint32_t b0 = g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0], b2 = g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B2];
    uint64_t passes = 0;
    for (auto _ : state) {
        hw_model::poke(w.s1_status, k_counted_s1);
        benchmark::DoNotOptimize(regs != nullptr ? bench_op_ext_wsi_handler() : bench_op_int_wsi_handler());
        passes++;
    }
    if (g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0] - b0 != passes || g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B2] - b2 != passes)
        state.SkipWithError("an event was not counted on every pass");
    whal_wsi_regs_select(nullptr);
    dev->regs = saved;
    hw_model::reset();
}

void BM_ExtWsiHandler(benchmark::State &state) { wsi(state, &ext_wsi_regs); }
BENCHMARK(BM_ExtWsiHandler);
void BM_IntWsiHandler(benchmark::State &state) { wsi(state, nullptr); }
BENCHMARK(BM_IntWsiHandler);
BENCH_RATIO("BM_ExtWsiHandler", "BM_IntWsiHandler", "WSI handler without recovery: attached vs integrated");

}  // namespace
