/*
 * The PCIe radio's UMAC interrupt summary over the chip model:
 *
 *  - umac_intr_pass: one pass of the three UMAC group handlers with all 17
 *    sources but the coexistence one pending (summary read, status and
 *    enable read, acknowledge, counting, status and fatal bits gathered);
 *  beside a plain read-and-acknowledge loop over the same registers.
 * Each benchmark checks that it ran the path its name says (every
 * source counted once per pass, or acknowledged) and fails otherwise.
 * bench/icount.py counts the bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "chips/pcie/coex.h"
#include "chips/pcie/umac.h"
#include "core/dal/dalsys.h"
#include "hw/hw_chip.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/pcie_region_arenas.h"

namespace {

constexpr uint32_t k_bit = 0x40u; /* a status bit no source treats as fatal */

bool setup_once()
{
    static bool ok = []() {
        if (!hw_chip::install())
            return false;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        whal_dev_setup_mac0(0);
        pcie_test::lay_region_arenas_once();
        whal_intr_trace.evt_trace_umac_on = 0;
        whal_intr_attach();
        return whal_umac_intr_ctx_get() != nullptr;
    }();
    return ok;
}

void raise_all(void)
{
    uint32_t sum = 0;
    for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++) {
        if (k == 1)
            continue;
        hw_chip::reg_write(UMAC_SRC_STATUS + 4 * k, k_bit);
        hw_chip::reg_write(UMAC_SRC_ENABLE + 4 * k, 0xFFFFFFFFu);
        sum |= 1u << k;
    }
    hw_chip::reg_write(UMAC_SUMMARY, sum);
}

BENCH_OP uint32_t bench_op_umac_intr_pass(void)
{
    return whalProcessUmacMiscIntrHdlr(0) | whalProcessUmacTclHdlr() | whalProcessUmacTqmHdlr();
}

BENCH_OP uint32_t bench_op_plain_umac_ack(void)
{
    uint32_t acked = 0;
    for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++) {
        if (k == 1)
            continue;
        const uint32_t s = hwio_read(plat_main_window + UMAC_SRC_STATUS + 4 * k) &
                           hwio_read(plat_main_window + UMAC_SRC_ENABLE + 4 * k);
        hwio_write(plat_main_window + UMAC_SRC_STATUS + 4 * k, s);
        acked += s != 0;
    }
    return acked;
}

void BM_UmacIntrPass(benchmark::State &st)
{
    if (!setup_once()) {
        st.SkipWithError("no chip model");
        return;
    }
    whal_umac_intr_ctx *c = whal_umac_intr_ctx_get();
    const uint32_t before = c->count[16] + c->count[0] + c->count[15];
    for (auto _ : st) {
        raise_all();
        benchmark::DoNotOptimize(bench_op_umac_intr_pass());
    }
    if (c->count[16] + c->count[0] + c->count[15] - before != 3u * st.iterations())
        st.SkipWithError("a source was not counted");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_UmacIntrPass);

void BM_PlainUmacAck(benchmark::State &st)
{
    if (!setup_once()) {
        st.SkipWithError("no chip model");
        return;
    }
    uint64_t acked = 0;
    for (auto _ : st) {
        raise_all();
        acked += bench_op_plain_umac_ack();
    }
    if (acked != (WHAL_UMAC_SOURCES - 1) * static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a source was not acknowledged");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainUmacAck);

}  // namespace
