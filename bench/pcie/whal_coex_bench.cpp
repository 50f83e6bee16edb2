/*
 * The PCIe radio's GPM receive over the chip model:
 *
 *  - coex_gpm_receive: one message the Bluetooth side left in the ring
 *    walked (both index reads, the empty check, the callback, the refill
 *    and the software index write);
 *  - coex_smh_pass: one SMH handler pass that finds the GPM bit, clears it
 *    and receives the message;
 *  beside a plain 16-byte copy out of the same ring with its index wrap.
 * Each benchmark checks that it ran the path its name says (every message
 * reached the callback) and fails otherwise.  bench/icount.py counts the
 * bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "chips/pcie/coex.h"
#include "core/dal/dalsys.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_coex.h"
#include "hw/hw_chip_rri.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/whal_dev.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/pcie_region_arenas.h"

namespace {

uint64_t g_delivered;
void on_gpm(const uint32_t *) { g_delivered++; }

whal_mci_ctx *setup_once()
{
    static whal_mci_ctx *m = []() -> whal_mci_ctx * {
        if (!hw_chip::install())
            return nullptr;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        whal_dev_setup_mac0(0);
        pcie_test::lay_region_arenas_once();
        hw_chip::rri_reset();
        plat_rri_init();
        whal_coex_ctx_alloc();
        whal_mci_attach_ext();
        return g_whal_mci_ctx;
    }();
    if (m != nullptr) {
        hw_chip::coex_reset();
        m->gpm_rx = on_gpm;
        m->act_smh = 0x3FF;
        m->loop_bound = 255;
        whal_mci_gpm_ring_arm();
    }
    return m;
}

/* What the Bluetooth side leaves: the message in slot k and the hardware
 * index past it. */
void leave_message(whal_mci_ctx *m, uint32_t k)
{
    const uint32_t msg[4] = {0xA0 + k, 0xB0 + k, k, ~k};
    memcpy(m->ring + GPM_ENTRY_BYTES * k, msg, sizeof msg);
    hw_chip::reg_write(GPM_HW_INDEX, GPM_RING_ENABLE | ((k + 1) % GPM_RING_ENTRIES));
}

BENCH_OP void bench_op_coex_gpm_receive(void) { whal_mci_gpm_receive(); }
BENCH_OP uint32_t bench_op_coex_smh_pass(void) { return WHAL_COEX_SMH_ISR(); }

void BM_CoexGpmReceive(benchmark::State &st)
{
    whal_mci_ctx *m = setup_once();
    if (m == nullptr) {
        st.SkipWithError("no chip model");
        return;
    }
    g_delivered = 0;
    uint32_t k = 0;
    for (auto _ : st) {
        leave_message(m, k);
        bench_op_coex_gpm_receive();
        k = (k + 1) % GPM_RING_ENTRIES;
    }
    if (g_delivered != static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a message was not delivered");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CoexGpmReceive);

void BM_CoexSmhPass(benchmark::State &st)
{
    whal_mci_ctx *m = setup_once();
    if (m == nullptr) {
        st.SkipWithError("no chip model");
        return;
    }
    g_delivered = 0;
    uint32_t k = 0;
    for (auto _ : st) {
        leave_message(m, k);
        hw_chip::coex_raise(hw_chip::COEX_SMH, 1u << 2);
        benchmark::DoNotOptimize(bench_op_coex_smh_pass());
        k = (k + 1) % GPM_RING_ENTRIES;
    }
    if (g_delivered != static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a message was not delivered");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CoexSmhPass);

void BM_PlainGpmCopy16(benchmark::State &st)
{
    whal_mci_ctx *m = setup_once();
    if (m == nullptr) {
        st.SkipWithError("no chip model");
        return;
    }
    uint32_t out[4];
    uint32_t k = 0;
    for (auto _ : st) {
        memcpy(out, m->ring + GPM_ENTRY_BYTES * k, sizeof out);
        benchmark::DoNotOptimize(out);
        k = k + 1 == GPM_RING_ENTRIES ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainGpmCopy16);

}  // namespace
