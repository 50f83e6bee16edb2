/*
 * One pass of the DMAC interrupt collector (whal_dmac_intr_collect) with
 * three sources pending in the model's DMAC instance (TXDMA error, CRYPTO
 * error and panic, RXDMA bit 6), against the plain alternative: read each
 * of the same seven status and enable registers and write the pending bits
 * back, with no record, trace or pending word.  Both raise the same status
 * words first, so the difference is the collector's bookkeeping.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "whal/whal_intr.h"

namespace {

alignas(64) uint8_t g_arena[1u << 16];
uint32_t g_sink;
constexpr uint32_t D = WHAL_DMAC_WLAN0_BASE;

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    hw_model::soc_intr_install();
    whal_intr_forget();
    whal_intr_attach();
    whal_mac_int_state_get(0)->dmac_enable = 0x7F;
    for (uint32_t off = 0x24; off <= 0x3C; off += 4)
        hwio_write(D + off + WHAL_DMAC_INTR_ENABLE_DIST, 0xFFFFFFFFu);
    hwio_write(D + WHAL_DMAC_INTR_SUMMARY_ENABLE, 0x7F);
    /* No trace ring here: the gate keeps the trace call out of the pass. */
    g_whal_intr_trace_cfg.mac_enable[0] = 0;
}

void teardown()
{
    g_whal_intr_trace_cfg.mac_enable[0] = 1;
    whal_intr_forget();
    hw_model::soc_intr_remove();
    hw_model::reset();
}

void raise_three()
{
    hw_model::raise(D + 0x24, 0x00020000u);
    hw_model::raise(D + 0x2C, 0x0120u);
    hw_model::raise(D + 0x34, 0x0040u);
}

void BM_WhalDmacIntrCollect(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    whal_dev dev{};
    dev.mac_id = 0;
    dev.pmac_id = 0;
    for (auto _ : state) {
        raise_three();
        uint32_t pending = 0;
        const uint32_t summary = hwio_read(D + WHAL_DMAC_INTR_SUMMARY) & hwio_read(D + WHAL_DMAC_INTR_SUMMARY_ENABLE);
        whal_dmac_intr_collect(&dev, &pending, summary & 0x7F);
        g_sink += pending;
    }
    benchmark::DoNotOptimize(g_sink);
    teardown();
}
BENCHMARK(BM_WhalDmacIntrCollect);

void BM_PlainDmacStatusReads(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    for (auto _ : state) {
        raise_three();
        uint32_t seen = 0;
        for (uint32_t off = 0x24; off <= 0x3C; off += 4) {
            const uint32_t st = hwio_read(D + off) & hwio_read(D + off + WHAL_DMAC_INTR_ENABLE_DIST);
            if (st != 0)
                hwio_write(D + off, st);
            seen |= st;
        }
        g_sink += seen;
    }
    benchmark::DoNotOptimize(g_sink);
    teardown();
}
BENCHMARK(BM_PlainDmacStatusReads);

}  // namespace
