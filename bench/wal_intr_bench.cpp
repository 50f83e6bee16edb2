/*
 * One pass of the pdev's MAC interrupt DSR with four blocks pending
 * (receive, block 7 panic/error, block 9 and block 20), against a plain
 * alternative: scan every block's status and enable register, translate
 * bit by bit through a std::map and dispatch through std::function slots.
 * Both raise the same status words in the model first, so the difference
 * is the dispatch itself.
 */
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <vector>

#include "bench/bench_state.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "whal/whal_intr.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
uint32_t g_sink;

uint32_t count_hdlr(wal_pdev *, uint32_t first)
{
    g_sink += 1 + first;
    return 0;
}

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    hw_model::mac_intr_install(0, 0xFFFFFFFFu);
    whal_intr_state_reset(0);
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 0xFFFFFFFFu);
    for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++)
        hwio_write(hw_model::mac_intr_blk_enable(0, b), 0xFFFFFFFFu);
}

void teardown()
{
    hw_model::mac_intr_remove(0);
    hw_model::reset();
}

void raise_four()
{
    hw_model::mac_intr_raise_block(0, 5, 0x211);
    hw_model::mac_intr_raise_block(0, 7, 0x4);
    hw_model::mac_intr_raise_block(0, 9, 0x30000);
    hw_model::mac_intr_raise_block(0, 20, 0x1);
}

void BM_WalPdevIntrDsr(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    static wal_pdev pdev;
    pdev.mac_id = 0;
    pdev_intr_attach(&pdev, 32);
    for (uint32_t b = 0; b < 32; b++)
        wal_pdev_register_intr_handler(&pdev, 1u << b, count_hdlr);
    for (auto _ : state) {
        raise_four();
        wal_pdev_intr_dsr(&pdev);
    }
    benchmark::DoNotOptimize(g_sink);
    teardown();
}
BENCHMARK(BM_WalPdevIntrDsr);

void BM_PlainScanMapDispatch(benchmark::State &state)
{
    bench::state_guard keep;
    setup();
    /* (block << 8 | status bit) -> WAL bits, the same translations */
    std::map<uint32_t, uint32_t> xlat = {
        {5u << 8 | 0, 0x40},       {5u << 8 | 4, 0x400},    {5u << 8 | 9, 0x800000},
        {7u << 8 | 2, 0x80000200}, {9u << 8 | 16, 0x1},     {9u << 8 | 17, 0x10},
        {20u << 8 | 0, 0x10000},
    };
    std::vector<std::function<uint32_t(uint32_t)>> slots(32);
    for (auto &s : slots)
        s = [](uint32_t first) { return count_hdlr(nullptr, first); };
    for (auto _ : state) {
        raise_four();
        uint32_t pending = 0;
        for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++) {
            uint32_t st = hwio_read(hw_model::mac_intr_blk_status(0, b)) &
                          hwio_read(hw_model::mac_intr_blk_enable(0, b));
            if (st == 0)
                continue;
            hwio_write(hw_model::mac_intr_blk_status(0, b), st);
            for (uint32_t i = 0; i < 32; i++) {
                if (st & (1u << i)) {
                    auto it = xlat.find(b << 8 | i);
                    if (it != xlat.end())
                        pending |= it->second;
                }
            }
        }
        uint32_t first = 1;
        for (uint32_t i = 0; i < 32; i++) {
            if (pending & (1u << i)) {
                slots[i](first);
                first = 0;
            }
        }
    }
    benchmark::DoNotOptimize(g_sink);
    teardown();
}
BENCHMARK(BM_PlainScanMapDispatch);

}  // namespace
