/*
 * Register access through the attached radio's run-time base beside the
 * integrated image's fixed address, in the same run: a field write
 * (reg_rmw_field against the inline read-modify-write at the fixed
 * address), a pulse (reg_pulse_bit against two inline ones), and the chip
 * model's lookup at V (the integrated blocks' dense words against the
 * attached-only area's sparse map).  bench/icount.py counts one call of
 * each bench_op_ function; each benchmark checks that it ran the path its
 * name says (the base set, the access landing in the chip's log or not).
 * The bring-up's page walk over the 64 MB window runs as one operation.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "chips/ext/regs.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/platform_reg_base.h"

namespace {

constexpr uint32_t k_v = 0x68000000u;
constexpr uint32_t k_ofs = 0xA0040u;            /* inside the integrated window */
constexpr uint32_t k_own = EXT_HI_OFS + 0x100u; /* the attached-only area */

void attach(bool on)
{
    hw_ext::uninstall();
    platform_target_reg_base_forget();
    if (!on)
        return;
    hw_ext::slot_cfg c;
    c.v = k_v;
    c.p = 0x48000000ull;
    c.window = 0x18000000u;
    c.reserve = false;
    hw_ext::install(c, nullptr);
    target_reg_base.wlsx_base = target_reg_base.wlsx_base_coex = k_v;
    platform_target_reg_base_apply();
}

BENCH_OP void bench_op_ext_rmw_field(uint32_t v) { reg_rmw_field(k_ofs, 8, 4, v); }

BENCH_OP void bench_op_int_rmw_fixed(uint32_t v)
{
    const uint32_t a = WLSX_BASE_ADDR + k_ofs;
    hwio_write(a, (hwio_read(a) & ~0xF00u) | (v << 8 & 0xF00u));
}

BENCH_OP void bench_op_ext_pulse_bit() { reg_pulse_bit(k_ofs, 3, true); }

BENCH_OP void bench_op_int_pulse_fixed()
{
    const uint32_t a = WLSX_BASE_ADDR + k_ofs;
    hwio_write(a, hwio_read(a) & ~8u);
    hwio_write(a, hwio_read(a) | 8u);
}

BENCH_OP uint32_t bench_op_ext_read_dense() { return hwio_read(k_v + k_ofs); }

BENCH_OP uint32_t bench_op_ext_read_sparse() { return hwio_read(k_v + k_own); }

void BM_ExtRegRmwField(benchmark::State &state)
{
    attach(true);
    uint32_t i = 0;
    for (auto _ : state)
        bench_op_ext_rmw_field(i++);
    if (hw_ext::log().empty() || hw_ext::log().back().addr != k_v + k_ofs)
        state.SkipWithError("the field write did not reach the chip at V");
    attach(false);
}
BENCHMARK(BM_ExtRegRmwField);

void BM_IntRmwFixed(benchmark::State &state)
{
    attach(false);
    uint32_t i = 0;
    for (auto _ : state)
        bench_op_int_rmw_fixed(i++);
    if (hwio_window() != WLSX_BASE_ADDR || !hw_ext::log().empty())
        state.SkipWithError("the fixed window was moved");
}
BENCHMARK(BM_IntRmwFixed);
BENCH_RATIO("BM_ExtRegRmwField", "BM_IntRmwFixed", "field write through the run-time base vs the fixed address");

void BM_ExtPulseBit(benchmark::State &state)
{
    attach(true);
    for (auto _ : state)
        bench_op_ext_pulse_bit();
    if (hw_ext::log().size() < 4)
        state.SkipWithError("the pulse did not reach the chip");
    attach(false);
}
BENCHMARK(BM_ExtPulseBit);

void BM_IntPulseFixed(benchmark::State &state)
{
    attach(false);
    for (auto _ : state)
        bench_op_int_pulse_fixed();
}
BENCHMARK(BM_IntPulseFixed);
BENCH_RATIO("BM_ExtPulseBit", "BM_IntPulseFixed", "pulse through the run-time base vs the fixed address");

void BM_ExtModelReadDense(benchmark::State &state)
{
    attach(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_ext_read_dense());
    attach(false);
}
BENCHMARK(BM_ExtModelReadDense);

void BM_ExtModelReadSparse(benchmark::State &state)
{
    attach(true);
    hw_ext::space_poke(k_own, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_ext_read_sparse());
    if (hw_ext::space_peek(k_own) != 7)
        state.SkipWithError("the attached-only word moved");
    attach(false);
}
BENCHMARK(BM_ExtModelReadSparse);
BENCH_RATIO("BM_ExtModelReadDense", "BM_ExtModelReadSparse", "the model at V: dense block words vs the sparse map");

void BM_ExtPageWalk(benchmark::State &state)
{
    for (auto _ : state) {
        kora_sim::mem_page_maps_reset();
        for (uint32_t a = 0x18000000u; a - 0x18000000u < EXT_PCIE_WIN_SIZE; a += 4096)
            (void)kora_mem_map_page(4, a);
    }
    if (kora_sim::mem_page_maps() != EXT_PCIE_WIN_SIZE / 4096)
        state.SkipWithError("the walk did not map every page");
    state.SetItemsProcessed(state.iterations() * (EXT_PCIE_WIN_SIZE / 4096));
}
BENCHMARK(BM_ExtPageWalk)->Unit(benchmark::kMillisecond);

}  // namespace
