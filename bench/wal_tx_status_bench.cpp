/*
 * Cost per interrupt of the transmit status processor: tx_send_status_process
 * over one PPDU's FES train (FES start, one user TLV per user, eight
 * accepted TLVs, FES end: ten TLVs of the PPDU's own) with 1 and 37 users,
 * the command-status ring empty; beside it, a plain walk over the same
 * TLVs that reads each header, its tag and length, and steps to the next.
 * Items are interrupts.
 *
 * One pdev with its transmit, completion and interrupt contexts is built
 * once over static arenas, with the MAC abstraction attached over the
 * register model; the ring's read position and the processor's pairing
 * guard go back to the start between iterations.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"
#include "whal/whal_hwsch.h"

namespace {

constexpr uint32_t kMem = 2u << 20;
alignas(4096) uint8_t g_mem[kMem];
constexpr uint32_t kTlvWords = 8;
constexpr uint32_t kOwnTlvs = 10;

struct rig {
    wal_pdev pdev{};
    wal_tx_pdev_ctx tx{};
    tx_send_compl_ctx *c = nullptr;
    whal_hwsch_fes_ring *st = nullptr;

    rig()
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + (1u << 20), 256u << 10, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(1, g_mem + (1280u << 10), 512u << 10, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_detach();
        platform_whal_cfg_pmac_set(0);
        whal_attach();
        memset(tx.hwq.hwq, WAL_TX_HWQ_NONE, sizeof(tx.hwq.hwq));
        memset(tx.hwq.pos_of, WAL_TX_HWQ_NONE, sizeof(tx.hwq.pos_of));
        tx.hwq.pos_of[2] = 2;
        tx.hwq.hwq[2] = 2;
        tx_send_hwqs_init(&tx);
        for (uint32_t i = 0; i < WAL_TX_SEMS; i++)
            kora_sem_init(&tx.sem[i], i == WAL_TX_SEM_RESUME ? 1u : 0u);
        tx.pdev = &pdev;
        pdev.whal = &whal_get_soc_ctx()[0];
        pdev.tx_ctx = &tx;
        c = tx_send_compl_attach(&pdev);
        cmnos_intr_handler_set(TX_SEND_COMPL_IRQ, nullptr);
        cmnos_intr_pending_run(TX_SEND_COMPL_IRQ, nullptr);
        st = whal_hwsch_ctx_get(0)->status_cfg;
    }

    /* One train of users from word 0; the head at the page after it. */
    void train(uint32_t users)
    {
        uint32_t n = 0;
        const auto put = [&](uint32_t tag, uint32_t inst, uint32_t w0) {
            uint32_t *e = st->base + n * kTlvWords;
            memset(e, 0, kTlvWords * 4);
            e[0] = tag << 1 | (kTlvWords * 4 - 8) << 10 | inst << 26;
            e[2] = w0;
            n++;
        };
        put(WHAL_HWSCH_TAG_FES_START, 0, 2u << 8 | 0x11);
        for (uint32_t u = 0; u < users; u++)
            put(0xB7, u, u);
        for (uint32_t i = 0; i < kOwnTlvs - 2; i++)
            put(0x48, 0, i);
        put(WHAL_HWSCH_TAG_FES_END, 0, 0);
        const uint32_t words = n * kTlvWords;
        *st->HP = (words + WHAL_HWSCH_FES_PAGE_WORDS - 1) / WHAL_HWSCH_FES_PAGE_WORDS * WHAL_HWSCH_FES_PAGE_WORDS;
        tlvs = n;
    }
    void rewind()
    {
        st->read_off = 0;
        st->tail_idx = 0;
        st->cur_page = WHAL_HWSCH_NO_PAGE;
        c->isr->guard = 0;
    }
    uint32_t tlvs = 0;
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP void bench_op_status_process(wal_pdev *pdev) { tx_send_status_process(pdev); }

void BM_TxStatusProcess(benchmark::State &state)
{
    rig &r = the_rig();
    r.train((uint32_t)state.range(0));
    for (auto _ : state) {
        r.rewind();
        bench_op_status_process(&r.pdev);
    }
    if (r.c->isr->st.errors != 0 || r.c->isr->st.fes_ends == 0)
        state.SkipWithError("the processor did not take the train");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TxStatusProcess)->ArgName("users")->Arg(1)->Arg(37);

void BM_PlainTlvWalk(benchmark::State &state)
{
    rig &r = the_rig();
    r.train((uint32_t)state.range(0));
    uint32_t sum = 0;
    for (auto _ : state) {
        r.rewind();
        uint32_t off = 0;
        for (uint32_t i = 0; i < r.tlvs; i++) {
            const uint32_t h = r.st->base[off];
            sum += (h >> 1) & 0x1FFu;
            off += (((h >> 10) & 0xFFFu) + 8u) / 4u;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTlvWalk)->ArgName("users")->Arg(1)->Arg(37);

}  // namespace
