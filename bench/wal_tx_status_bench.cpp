/*
 * Cost per interrupt of the transmit status processor: tx_send_status_process
 * over one PPDU's FES train (FES start, one user TLV per user, eight
 * accepted TLVs, FES end: ten TLVs of the PPDU's own) with 1 and 37 users,
 * the command-status ring empty; beside it, a plain walk over the same
 * TLVs that reads each header, its tag and length, and steps to the next.
 * Items are interrupts.
 *
 * The catch-up read of the same train's range (tx_send_reap_fes_tlvs, per
 * TLV) beside the same plain walk, and the reap of a sequence's last
 * status (tx_send_seq_trig_dsr_done with its completion record, per
 * sequence) beside a plain write of a 64-byte record into a 176-byte
 * ring entry.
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
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"

namespace {

constexpr uint32_t kMem = 2u << 20;
alignas(4096) uint8_t g_mem[kMem];
constexpr uint32_t kTlvWords = 8;
constexpr uint32_t kOwnTlvs = 10;
constexpr uint32_t kQueue = 2;
constexpr uint32_t kSid = kQueue << 8 | 0x11;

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
        whal_attach(nullptr, nullptr);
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
        seq_ok = tx_seq_attach(&pdev, &tx);
        cmnos_intr_handler_set(TX_SEND_COMPL_IRQ, nullptr);
        cmnos_intr_pending_run(TX_SEND_COMPL_IRQ, nullptr);
        st = whal_hwsch_ctx_get(0)->status_cfg;
    }

    /* One train of users from word 0; the head at the page after it. */
    void train(uint32_t users)
    {
        uint32_t n = 0;
        const auto put = [&](uint32_t tag, uint32_t inst, uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0) {
            uint32_t *e = st->base + n * kTlvWords;
            memset(e, 0, kTlvWords * 4);
            e[0] = tag << 1 | (kTlvWords * 4 - 8) << 10 | inst << 26;
            e[2] = w0;
            e[3] = w1;
            e[4] = w2;
            n++;
        };
        put(WHAL_HWSCH_TAG_FES_START, 0, kSid, kQueue << 16, users << 4);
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
    bool seq_ok = false;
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

/* The plain alternative's walk: the train's TLVs header by header, their
 * tags summed. */
uint32_t plain_walk(const rig &r)
{
    uint32_t sum = 0, off = 0;
    for (uint32_t i = 0; i < r.tlvs; i++) {
        const uint32_t h = r.st->base[off];
        sum += (h >> 1) & 0x1FFu;
        off += (((h >> 10) & 0xFFFu) + 8u) / 4u;
    }
    return sum;
}

void BM_PlainTlvWalk(benchmark::State &state)
{
    rig &r = the_rig();
    r.train((uint32_t)state.range(0));
    uint32_t sum = 0;
    for (auto _ : state) {
        r.rewind();
        sum += plain_walk(r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTlvWalk)->ArgName("users")->Arg(1)->Arg(37);

/* ---- the catch-up read and the reap ------------------------------------------------------------ */

BENCH_OP uint32_t bench_op_catchup(wal_pdev *pdev, tx_status_rec *st, uint32_t last)
{
    return tx_send_reap_fes_tlvs(pdev, st, 0, last);
}

/* The catch-up read of one PPDU's range (the train above, from its FES
 * start to its FES end), with the map and the status context cleared
 * between reads as the PPDU-done leaves them.  Items are TLVs. */
void BM_TxCatchUpRead(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t users = (uint32_t)state.range(0);
    r.train(users);
    tx_send_isr_ctx *x = r.c->isr;
    const uint32_t last = (r.tlvs - 1) * kTlvWords;
    uint32_t bad = 0;
    for (auto _ : state) {
        r.rewind();
        tx_send_clear_ppdu_map(x);
        tx_send_reset_cur_sch_ctxt(x);
        memset(x->user_tlv, 0, sizeof(x->user_tlv));
        tx_status_rec st;
        tx_status_start(&st);
        st.queue_id = kQueue;
        st.schedule_id = kSid;
        bad += bench_op_catchup(&r.pdev, &st, last);
        /* The reservations of the users' elements go back. */
        ring_if_write(r.c->isr_ring, x->reserved, 0);
        x->reserved = 0;
        ring_if_advance(r.c->isr_ring, ring_if_num_pending(r.c->isr_ring), 0);
    }
    if (bad != 0 || (x->catchup_presence & TX_ISR_P_FES_END) == 0)
        state.SkipWithError("the catch-up read did not take the range");
    state.SetItemsProcessed(state.iterations() * r.tlvs);
}
BENCHMARK(BM_TxCatchUpRead)->ArgName("users")->Arg(1)->Arg(37);

/* The plain alternative: the same TLVs walked header by header.  Items are
 * TLVs. */
void BM_PlainCatchUpWalk(benchmark::State &state)
{
    rig &r = the_rig();
    r.train((uint32_t)state.range(0));
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += plain_walk(r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * r.tlvs);
}
BENCHMARK(BM_PlainCatchUpWalk)->ArgName("users")->Arg(1)->Arg(37);

sched_cmd g_cmd{};

BENCH_OP void bench_op_reap(wal_pdev *pdev, wal_txq *q, const tx_seq_status_rec *st)
{
    tx_send_seq_trig_dsr_done(pdev, q, st);
}

/* The reap of a sequence's last status: unlink, release to its pool and
 * the 64-byte completion record in a 176-byte entry of the scheduler
 * completion ring (taken off the ring between reaps, outside the
 * timing).  Items are sequences. */
void BM_TxSeqReap(benchmark::State &state)
{
    rig &r = the_rig();
    wal_txq *q = &r.tx.hwqs[kQueue];
    if (!r.seq_ok || q->pool == nullptr) {
        state.SkipWithError("no sequence pool");
        return;
    }
    ring_if *ring = r.c->sched_compl_ring;
    uint32_t reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seq_ctrl *s = tx_seq_pool_take(q);
        s->sched_cmd = &g_cmd;
        s->posted = 1;
        s->seq_ctrl_flags = 0;
        s->state.seq_cmds_posted = 1;
        s->state.seq_cmds_reaped_isr = 1;
        s->state.seq_cmds_reaped_dsr = 0;
        tx_seq_list_append(q, s);
        q->outstanding_seqs++;
        tx_seq_status_rec st{};
        st.seq = s;
        st.flags = TX_SEQ_ST_COUNT | TX_SEQ_ST_LAST;
        st.status_word = 0;
        state.ResumeTiming();
        bench_op_reap(&r.pdev, q, &st);
        state.PauseTiming();
        while (ring_if_get_next(ring) != nullptr) {
            ring_if_advance(ring, 1, 0);
            reports++;
        }
        state.ResumeTiming();
    }
    if (reports != state.iterations() || q->pool_used != 0)
        state.SkipWithError("the sequence was not reaped");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TxSeqReap);

/* The plain alternative: a 176-byte ring entry written with a 64-byte
 * record.  Items are entries. */
void BM_PlainRingWrite176(benchmark::State &state)
{
    alignas(8) static uint8_t ring[64][176];
    uint8_t rec[64];
    memset(rec, 0x5A, sizeof(rec));
    uint32_t w = 0;
    for (auto _ : state) {
        uint8_t *e = ring[w++ & 63u];
        memset(e, 0, 176);
        e[0] = 1;
        memcpy(e + 16, rec, sizeof(rec));
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRingWrite176);

}  // namespace
