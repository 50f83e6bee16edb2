/*
 * Hardware scheduler ring layer against plain alternatives in the same run.
 *
 * Posting: _whal_hwsch_post_cmd of one type-1 descriptor on a ring of 64
 * entries (tail read, fullness check, header control words, tracer word,
 * 56-byte entry copy, cache clean, post trace record), the hardware's tail
 * kept one behind by a plain register write per post; beside it, a plain
 * 56-byte copy into a ring slot with the same head wrap and tail write.
 *
 * FES reading: whal_hwsch_fes_status_read plus whal_hwsch_fes_status_advance
 * over 128 TLVs of 8 words (8 pages, the head in page 8); beside it, a plain
 * walk over the same TLVs reading each header and payload word 2.  Items are
 * TLVs.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_ctx.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit_desc.h"

namespace {

constexpr uint32_t kMem = 512 * 1024;
alignas(64) uint8_t g_mem[kMem];
constexpr uint32_t kRingEntries = 64;
constexpr uint32_t kTlvWords = 8;
constexpr uint32_t kTlvs = 128;

struct rig {
    bench::state_guard guard;
    whal_dev *dev = nullptr;
    whal_hwsch_ctx *ctx = nullptr;
    uint8_t *desc = nullptr;

    rig()
    {
        memset(g_mem, 0, sizeof(g_mem));
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 64 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + 64 * 1024, 64 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(1, g_mem + 128 * 1024, 128 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_detach();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
        ctx = whal_hwsch_ctx_get(0);
        whal_hwsch_ring_cfg *cfg = ctx->ring_cfg[2];
        cfg->sub_ring_info[0].base = g_mem + 256 * 1024;
        cfg->sub_ring_info[0].size = kRingEntries;
        whal_hwsch_ring_program(dev, 2, 0);
        whal_hwsch_fes_ring_init(dev);
        desc = g_mem + 384 * 1024;
        whal_xmit_ppdu_desc_init(dev, desc, 1, 0, 1);
        whal_hwsch_set_schedule_id(desc, 0, 0, 2, 0, 0, 0, 0);
    }
    ~rig()
    {
        whal_detach();
        platform_mem_region_reset();
    }
};

void BM_HwschPostCmd(benchmark::State &state)
{
    rig r;
    whal_hwsch_sub_ring *sr = &r.ctx->ring_cfg[2]->sub_ring_info[0];
    const uint32_t tail_reg = (uint32_t)r.dev->regs + WHAL_HWSCH_R_TAIL(2, 0);
    for (auto _ : state) {
        _whal_hwsch_post_cmd(r.dev, 2, r.desc, 0);
        hwio_write(tail_reg, sr->head == 0 ? kRingEntries - 1 : sr->head - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HwschPostCmd);

void BM_PlainSlotCopy(benchmark::State &state)
{
    rig r;
    uint8_t *base = g_mem + 256 * 1024;
    const uint32_t tail_reg = (uint32_t)r.dev->regs + WHAL_HWSCH_R_TAIL(2, 0);
    uint32_t head = 0;
    for (auto _ : state) {
        memcpy(base + head * WHAL_HWSCH_CMD_LEN, r.desc + WHAL_HWSCH_CMD_DESC_OFF, WHAL_HWSCH_CMD_LEN);
        benchmark::ClobberMemory();
        head = head + 1 == kRingEntries ? 0 : head + 1;
        hwio_write(tail_reg, head == 0 ? kRingEntries - 1 : head - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSlotCopy);

/* kTlvs TLVs of kTlvWords words from word 0, the head just past them. */
void fill_fes(whal_hwsch_fes_ring *st)
{
    for (uint32_t i = 0; i < kTlvs; i++) {
        uint32_t *e = st->base + i * kTlvWords;
        e[0] = (i % 2 ? WHAL_HWSCH_TAG_FES_END : WHAL_HWSCH_TAG_FES_START) << 1 | (kTlvWords * 4 - 8) << 10;
        e[1] = 0;
        e[2] = 0x200u | i;
    }
    *st->HP = kTlvs * kTlvWords;
}

void BM_HwschFesReadAdvance(benchmark::State &state)
{
    rig r;
    whal_hwsch_fes_ring *st = r.ctx->status_cfg;
    fill_fes(st);
    uint32_t sum = 0;
    for (auto _ : state) {
        st->read_off = 0;
        st->cur_page = WHAL_HWSCH_NO_PAGE;
        uint32_t *e = nullptr;
        while (whal_hwsch_fes_status_read(r.dev, &e) == 0 && e != nullptr) {
            sum += e[2];
            whal_hwsch_fes_status_advance(0, e);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTlvs);
}
BENCHMARK(BM_HwschFesReadAdvance);

void BM_PlainTlvWalk(benchmark::State &state)
{
    rig r;
    whal_hwsch_fes_ring *st = r.ctx->status_cfg;
    fill_fes(st);
    uint32_t sum = 0;
    for (auto _ : state) {
        const uint32_t head = *st->HP;
        for (uint32_t o = 0; o < head;) {
            const uint32_t *e = st->base + o;
            sum += e[2];
            o += (((e[0] >> 10) & 0xFFFu) + 8u) / 4u;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTlvs);
}
BENCHMARK(BM_PlainTlvWalk);

}  // namespace
