/*
 * The DMCMN error interrupt of the attached build with all sixteen sources
 * flagged, beside the integrated build's handler of the same interrupt in
 * the same run.  Every source shows its whole error mask (so the attached
 * build also takes its fatal bits); both builds run the same empty source
 * handlers, so the counts compare the accounting alone.  bench/icount.py
 * counts one call of each bench_op_ function; each benchmark checks that
 * every source was counted once per pass.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "chips/int/window.h"
#include "ext_radio/whal/whal_dmcmn_ext.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/device/wal_mac_panic.h"
#include "whal/whal_intr.h"

namespace {

alignas(4096) uint8_t g_arena[0x10000];

uint32_t no_handler(uint32_t) { return 0; }

/* The DMCMN record laid afresh, every source enabled and flagged with
 * the bits of its error mask. */
void lay_sources()
{
    memset(g_arena, 0, sizeof g_arena);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
    whal_intr_forget();
    whal_intr_attach();
    whal_dmcmn_int_state_get()->enable = 0xFFFF;
    for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++) {
        hw_model::poke(WLSX_BASE_ADDR + EXT_DMCMN_STATUS + 4 * i, whal_dmcmn_masks[i].error);
        hw_model::poke(WLSX_BASE_ADDR + EXT_DMCMN_ENABLE + 4 * i, 0xFFFFFFFFu);
        whal_dmcmn_err_hdlrs[i] = whal_dmcmn_fatal_hdlrs[i] = no_handler;
        wal_dmcmn_blk_hdlrs[i] = no_handler;
    }
    hw_model::poke(WLSX_BASE_ADDR + EXT_DMCMN_SUMMARY, 0xFFFF);
}

/* Every source with error bits in the record counted passes times. */
bool counted(uint32_t first, uint32_t last, uint64_t passes)
{
    const whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    for (uint32_t i = first; i <= last; i++)
        if (s->count[i] != static_cast<uint32_t>(passes))
            return false;
    return true;
}

BENCH_OP uint32_t bench_op_ext_dmcmn_err_16() { return whal_dmcmn_err_intr_handler(); }

BENCH_OP uint32_t bench_op_int_dmcmn_err_16() { return wal_dmcmn_error_hdlr(nullptr); }

void BM_ExtDmcmnErrIntr16(benchmark::State &state)
{
    lay_sources();
    uint64_t passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_ext_dmcmn_err_16());
        passes++;
    }
    if (!counted(0, 15, passes))
        state.SkipWithError("a source was not counted on every pass");
    whal_intr_forget();
}
BENCHMARK(BM_ExtDmcmnErrIntr16);

void BM_IntDmcmnErrorHdlr16(benchmark::State &state)
{
    lay_sources();
    uint64_t passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench_op_int_dmcmn_err_16());
        passes++;
    }
    /* The integrated build counts the fatal side of sources 2 to 15. */
    if (!counted(2, 15, passes))
        state.SkipWithError("a source was not counted on every pass");
    whal_intr_forget();
}
BENCHMARK(BM_IntDmcmnErrorHdlr16);
BENCH_RATIO("BM_ExtDmcmnErrIntr16", "BM_IntDmcmnErrorHdlr16",
            "DMCMN error interrupt, 16 sources: attached vs integrated");

}  // namespace
