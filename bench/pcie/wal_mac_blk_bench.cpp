/*
 * The PCIe radio's MAC block panics over the chip model:
 *
 *  - mac_panic_dispatch: the collector and the panic dispatcher with three
 *    blocks pending (PDG with a flush time-out, RXDMA_DST_RNG and MCMN):
 *    summary and status words read and acknowledged, the state filled,
 *    each block's handler with its log, policy and clear, the reset wishes;
 *  beside a plain read-and-acknowledge loop over the same registers.
 * Each benchmark checks that it ran the path its name says (every block
 * handled, or acknowledged, once per pass) and fails otherwise.
 * bench/icount.py counts the bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "chips/pcie/mac.h"
#include "chips/pcie/mac_blk_intr.h"
#include "core/dal/dalsys.h"
#include "hw/hw_chip.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_mac_blk.h"
#include "pcie_radio/whal/whal_attach.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/pcie_region_arenas.h"

namespace {

struct pending {
    uint32_t id, bits;
};
constexpr pending k_pending[] = {{WHAL_BLK_PDG, 0x1}, {WHAL_BLK_RXDMA_DST_RNG, 0x10}, {WHAL_BLK_MCMN, 0x40}};
constexpr uint32_t k_flush_cause = 30u;

wal_mac_pdev g_pdev;

bool setup_once()
{
    static bool ok = []() {
        if (!hw_chip::install())
            return false;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        whal_dev *dev = whal_dev_setup_mac0(0);
        pcie_test::lay_region_arenas_once();
        if (whal_mac_intr_state_get() == nullptr)
            whal_intr_attach();
        if (whal_mac_stats_get() == nullptr)
            whal_stats_attach();
        whal_intr_trace.evt_trace_mac_on = 0;
        g_pdev = wal_mac_pdev{dev, 1};
        hw_chip::reg_write(MAC_WINDOW + MAC_PDG_WDOG_CAUSE, k_flush_cause);
        return whal_mac_intr_state_get() != nullptr && whal_mac_stats_get() != nullptr;
    }();
    return ok;
}

void raise_three(void)
{
    uint32_t sum = 0;
    for (const pending &p : k_pending) {
        hw_chip::reg_write(MAC_WINDOW + MAC_BLK_PANIC_STATUS + 4 * p.id, p.bits);
        sum |= 1u << p.id;
    }
    hw_chip::reg_write(MAC_WINDOW + MAC_BLK_PANIC_SUMMARY, sum);
}

BENCH_OP uint32_t bench_op_mac_panic_dispatch(void)
{
    (void)wal_mac_intr_collect(&g_pdev);
    return wal_mac_panic_dispatch(&g_pdev);
}

BENCH_OP uint32_t bench_op_plain_mac_blk_ack(void)
{
    const uint32_t base = whal_default_dev()->base;
    const uint32_t sum = hwio_read(base + MAC_BLK_PANIC_SUMMARY);
    uint32_t acked = 0;
    for (uint32_t id = 0; id < MAC_BLK_IDS; id++) {
        if ((sum & 1u << id) == 0)
            continue;
        const uint32_t s = hwio_read(base + MAC_BLK_PANIC_STATUS + 4 * id);
        hwio_write(base + MAC_BLK_PANIC_STATUS + 4 * id, s);
        acked += s != 0;
    }
    hwio_write(base + MAC_BLK_PANIC_SUMMARY, sum);
    return acked;
}

void BM_MacPanicDispatch(benchmark::State &st)
{
    if (!setup_once()) {
        st.SkipWithError("no chip model");
        return;
    }
    const whal_mac_intr_state *s = whal_mac_intr_state_get();
    const uint32_t flushes = whal_mac_stats_get()->pdg_flush, mcmn = whal_mac_stats_get()->mcmn_panic;
    uint64_t wished = 0;
    for (auto _ : st) {
        raise_three();
        wished += bench_op_mac_panic_dispatch();
    }
    const uint64_t n = static_cast<uint64_t>(st.iterations());
    if (whal_mac_stats_get()->pdg_flush - flushes != n || whal_mac_stats_get()->mcmn_panic - mcmn != n ||
        wished != 2 * n || s->panic_blocks != 0)
        st.SkipWithError("a block was not handled");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_MacPanicDispatch);

void BM_PlainMacBlkAck(benchmark::State &st)
{
    if (!setup_once()) {
        st.SkipWithError("no chip model");
        return;
    }
    uint64_t acked = 0;
    for (auto _ : st) {
        raise_three();
        acked += bench_op_plain_mac_blk_ack();
    }
    if (acked != 3 * static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a block was not acknowledged");
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainMacBlkAck);

}  // namespace
