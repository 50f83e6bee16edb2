/*
 * The PCIe-radio image's hardware scheduler paths over the chip model:
 *
 *  - hwsch_post_cmd: a 52-byte command posted to a command ring (the tail
 *    register read, the full check, the debug marker, the copy and the
 *    sequence count) and the ring's head handed to the scheduler, beside a
 *    plain 52-byte copy into a ring slot with its index wrap;
 *  - hwsch_fes_tlv: one FES status TLV peeked (the hardware head read, the
 *    shadow head, the length check) and the tail advanced past it, beside a
 *    plain walk of the same TLV words.
 * Each benchmark checks that it ran the path its name says (the head
 * moved round the ring, TLVs were returned) and fails otherwise.
 * bench/icount.py counts the bench_op_ functions' instructions.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "chips/pcie/mac.h"
#include "core/dal/dalsys.h"
#include "hw/hw_chip.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "platform/pcie/pcie_osal.h"

namespace {

constexpr uint32_t kEntries = 64;
constexpr uint32_t kFesWords = 768; /* 256 TLVs of 3 words */
uint8_t g_ring_mem[kEntries * WHAL_HWSCH_CMD_BYTES];
uint32_t g_fes_mem[kFesWords];
volatile uint32_t g_shadow;

whal_dev *setup_once()
{
    static whal_dev *dev = []() -> whal_dev * {
        if (!hw_chip::install())
            return nullptr;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        return whal_dev_setup_mac0(0);
    }();
    return dev;
}

BENCH_OP void bench_op_hwsch_post_cmd(whal_dev *d, const whal_hwsch_cmd *c)
{
    whal_hwsch_post_cmd(d, 5, c, 0);
    whal_hwsch_trig_cmd_ring(d, 5);
}

void BM_HwschPostCmd(benchmark::State &st)
{
    whal_dev *d = setup_once();
    if (d == nullptr) {
        st.SkipWithError("no chip model");
        return;
    }
    whal_hwsch_reset();
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_TAIL + 4 * 5, 0);
    whal_hwsch_ring_setup(5, g_ring_mem, kEntries);
    whal_hwsch_cmd c{};
    whal_hwsch_make_sched_id(&c, d, 5, 0, 1, 0, false);
    uint64_t posts = 0;
    for (auto _ : st) {
        bench_op_hwsch_post_cmd(d, &c);
        posts++;
    }
    if (whal_hwsch_get_cmd_ring_head(d, 5) != posts % kEntries)
        st.SkipWithError("the posts did not move the head");
    st.SetItemsProcessed(st.iterations());
    whal_hwsch_reset();
}
BENCHMARK(BM_HwschPostCmd);

void BM_PlainRingCopy52(benchmark::State &st)
{
    uint8_t cmd[WHAL_HWSCH_CMD_BYTES] = {1, 2, 3};
    uint32_t head = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(cmd);
        memcpy(g_ring_mem + head * WHAL_HWSCH_CMD_BYTES, cmd, sizeof cmd);
        head = head + 1 == kEntries ? 0 : head + 1;
        benchmark::DoNotOptimize(g_ring_mem);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainRingCopy52);

BENCH_OP uint32_t bench_op_hwsch_fes_tlv(whal_dev *d)
{
    uint32_t *tlv = nullptr;
    if (whal_hwsch_fes_status_peek(d, &tlv) != 0 || tlv == nullptr)
        return 0;
    return whal_hwsch_fes_status_advance(0, tlv) == 0 ? 1u : 0u;
}

void fes_fill()
{
    for (uint32_t i = 0; i < kFesWords; i += 3)
        g_fes_mem[i] = 7u << 26 | 8u << 10; /* 8 bytes: 3 words with the header */
}

void BM_HwschFesTlv(benchmark::State &st)
{
    whal_dev *d = setup_once();
    if (d == nullptr) {
        st.SkipWithError("no chip model");
        return;
    }
    whal_hwsch_reset();
    fes_fill();
    g_shadow = kFesWords;
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_HEAD, kFesWords);
    whal_hwsch_fes_setup(g_fes_mem, kFesWords, &g_shadow);
    uint64_t got = 0;
    for (auto _ : st)
        got += bench_op_hwsch_fes_tlv(d);
    if (got != static_cast<uint64_t>(st.iterations()))
        st.SkipWithError("a TLV was not returned");
    st.SetItemsProcessed(st.iterations());
    whal_hwsch_reset();
}
BENCHMARK(BM_HwschFesTlv);

void BM_PlainTlvWalk(benchmark::State &st)
{
    fes_fill();
    uint32_t tail = 0;
    uint64_t got = 0;
    for (auto _ : st) {
        const uint32_t len = (g_fes_mem[tail] >> 10) & 0xFFFFu;
        tail += (len + 4) / 4;
        if (tail >= kFesWords)
            tail = 0;
        got++;
        benchmark::DoNotOptimize(tail);
    }
    benchmark::DoNotOptimize(got);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainTlvWalk);

}  // namespace

BENCH_RATIO("BM_HwschPostCmd", "BM_PlainRingCopy52", "vs_plain_copy");
BENCH_RATIO("BM_HwschFesTlv", "BM_PlainTlvWalk", "vs_plain_walk");
