/*
 * The MAC initialisation of the attached chip beside the integrated
 * chip's in the same run, both on MAC 0's window of the model with its
 * quiesce engine answering the handshake (the polls take no virtual
 * time).  The run-time base is the fixed window's own address, so both
 * reach the same model registers.  bench/icount.py counts one call of
 * each bench_op_ function; each benchmark checks every pass completed and
 * left a word only its own build writes (the attached chip's last table
 * word, the integrated chip's first slot-timing word).
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "chips/int/mac.h"
#include "chips/int/window.h"
#include "ext_radio/whal/whal_mac_init_ext.h"
#include "hw/hw_model.h"
#include "hw/hw_quiesce.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_reg_base.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_init.h"

namespace {

alignas(4096) uint8_t g_arena[0x10000];
whal_dev g_dev;
whal_mac_timing g_t;

void lay_mac()
{
    memset(g_arena, 0, sizeof g_arena);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
    whal_reset_state_alloc();
    platform_target_reg_base_forget();
    target_reg_base.wlsx_base = target_reg_base.wlsx_base_coex = WLSX_BASE_ADDR;
    platform_target_reg_base_apply();
    hw_quiesce::install();
    g_dev = whal_dev{};
    g_dev.regs = PMAC0_BASE;
    g_t = whal_mac_timing{};
}

void unlay_mac()
{
    hw_quiesce::uninstall();
    whal_reset_state_forget();
    platform_target_reg_base_forget();
}

BENCH_OP int32_t bench_op_ext_mac_hw_init() { return whal_mac_hw_init(&g_dev, 2, &g_t, 0, 0); }

BENCH_OP int32_t bench_op_int_mac_init() { return whal_mac_init(&g_dev, 2, &g_t, 0, 0); }

void BM_ExtMacHwInit(benchmark::State &state)
{
    lay_mac();
    bool all_done = true;
    for (auto _ : state)
        all_done &= bench_op_ext_mac_hw_init() == 0;
    if (!all_done || hw_model::peek(PMAC0_BASE + 0x10368u) == 0)
        state.SkipWithError("an initialisation did not run the attached chip's sequence to its end");
    unlay_mac();
}
BENCHMARK(BM_ExtMacHwInit);

void BM_IntMacInit(benchmark::State &state)
{
    lay_mac();
    const uint32_t failures = whal_mac_init_failures();
    bool all_done = true;
    for (auto _ : state)
        all_done &= bench_op_int_mac_init() == 0;
    if (!all_done || whal_mac_init_failures() != failures || hw_model::peek(PMAC0_BASE + 0x30u) == 0)
        state.SkipWithError("an initialisation did not run the integrated chip's sequence to its end");
    unlay_mac();
}
BENCHMARK(BM_IntMacInit);
BENCH_RATIO("BM_ExtMacHwInit", "BM_IntMacInit", "MAC initialisation: attached vs integrated");

}  // namespace
