/*
 * Cost of the completion's owner side: per tx_status entry of the
 * completion-status ring pass on "WLAN_TX_DE" (each entry's list of 1, 8
 * or 64 host frames requeued by its status and handed back, descriptors to
 * their pool), and per PPDU of the sequence completion
 * (tx_send_complete_seq_ppdus: queue counts back, the PPDU's MPDUs to the
 * owner's ring, the PPDU to its free list), each beside a plain walk that
 * frees the same lists in the same run.
 *
 * One pdev with its transmit and completion contexts is built once over
 * static arenas; the entries and PPDUs are laid out again before each
 * iteration, outside the timing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "bench/tx_compl_rig.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_seq.h"

namespace {

constexpr uint32_t kEntries = 16;
constexpr uint32_t kMaxMpdus = 64;
constexpr uint32_t kMaxPpdus = 64;

alignas(64) uint8_t g_arena3[1u << 20];
alignas(64) uint8_t g_arena1[1u << 20];

struct rig {
    wal_pdev pdev{};
    wal_tx_pdev_ctx tx{};
    tx_send_compl_ctx *c = nullptr;
    wal_tid tid{};
    wal_tid_frame frames[kEntries][kMaxMpdus]{};
    wal_tid_frame ppdu_frames[kMaxPpdus]{};
    tx_ppdu ppdus[kMaxPpdus]{};
    seq_ctrl seq{};
    wal_tid *users[1] = {&tid};

    rig()
    {
        c = bench::tx_compl_pdev_attach(&pdev, &tx, g_arena3, sizeof(g_arena3), g_arena1, sizeof(g_arena1));
        tid.tid_info = 0;
        kora_mutex_init(&tid.mutex);
        cmnos_thread_register_foreign(WLAN_THREAD_ID_TX_DE, "WLAN_TX_DE");
    }

    static void take(wal_tid_frame *f)
    {
        f->next = nullptr;
        f->flags0 = WAL_TID_FRAME_F0_TAKEN;
        f->pool = WAL_ENQ_POOL_RAW;
    }

    /* kEntries entries of mpdus acknowledged host frames each. */
    void entries(uint32_t mpdus)
    {
        for (uint32_t i = 0; i < kEntries; i++) {
            uint32_t n = 1;
            auto *s = static_cast<tx_status *>(ring_if_reserve(c->data_ring, &n));
            memset(s, 0, sizeof(*s));
            s->a_tail = &s->a_head;
            s->b_tail = &s->b_head;
            for (uint32_t m = 0; m < mpdus; m++) {
                take(&frames[i][m]);
                *s->a_tail = &frames[i][m];
                s->a_tail = &frames[i][m].next;
            }
            s->flags = TX_STATUS_F_LISTS;
            s->tid = &tid;
            s->comp = TX_COMP_OK;
            (void)ring_if_write(c->data_ring, 1, 0);
        }
        tid.num_mpdus_pending = (uint16_t)(kEntries * mpdus);
        tid.sw_count = kEntries * mpdus;
    }

    /* A sequence of n PPDUs, one MPDU each, counted in queue 1. */
    void sequence(uint32_t n)
    {
        seq = seq_ctrl{};
        seq.num_users = 1;
        seq.users = users;
        seq.ppdu_tail_link = &seq.ppdu_head;
        for (uint32_t l = 0; l < 2; l++)
            seq.state.desc_tail[l] = &seq.state.desc_head[l];
        for (uint32_t i = 0; i < n; i++) {
            tx_ppdu *p = &ppdus[i];
            *p = tx_ppdu{};
            tx_mpdu_list_init(&p->mpdus);
            take(&ppdu_frames[i]);
            tx_mpdu_list_append(&p->mpdus, &ppdu_frames[i]);
            p->user_mask = 1;
            p->fes_code = 1;
            p->flags = TX_PPDU_F_IN_HWQ;
            *seq.ppdu_tail_link = p;
            seq.ppdu_tail_link = &p->next;
        }
        tx.hwqs[1].num_queued_ppdus[0] = n;
    }

    /* What the owner thread takes, outside the timing. */
    void drain()
    {
        while (ring_if_get_next(c->data_ring) != nullptr)
            ring_if_advance(c->data_ring, 1, 0);
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP uint32_t bench_op_compl_status_pass(wal_pdev *pdev) { return tx_send_process_compl_status_hdlr(pdev); }
BENCH_OP void bench_op_complete_seq_ppdus(wal_pdev *pdev, wal_txq *q, seq_ctrl *s)
{
    tx_send_complete_seq_ppdus(pdev, q, s);
}

void BM_TxComplStatusEntry(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t mpdus = (uint32_t)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        r.entries(mpdus);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_compl_status_pass(&r.pdev));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TxComplStatusEntry)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

/* The plain alternative: walk the same lists, freeing each frame. */
void BM_TxComplStatusPlainFree(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t mpdus = (uint32_t)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kEntries; i++)
            for (uint32_t m = 0; m < mpdus; m++) {
                rig::take(&r.frames[i][m]);
                r.frames[i][m].next = m + 1 < mpdus ? &r.frames[i][m + 1] : nullptr;
            }
        state.ResumeTiming();
        for (uint32_t i = 0; i < kEntries; i++)
            for (wal_tid_frame *f = &r.frames[i][0]; f != nullptr;) {
                wal_tid_frame *next = f->next;
                f->flags0 = 0;
                f->next = nullptr;
                f = next;
            }
        benchmark::DoNotOptimize(r.frames);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TxComplStatusPlainFree)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

void BM_TxComplSeqPpdus(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        r.drain();
        r.sequence(n);
        state.ResumeTiming();
        bench_op_complete_seq_ppdus(&r.pdev, &r.tx.hwqs[1], &r.seq);
    }
    r.drain();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TxComplSeqPpdus)->ArgName("ppdus")->Arg(1)->Arg(16)->Arg(64);

/* The plain alternative: pop the same PPDUs onto a free list. */
void BM_TxComplSeqPlainWalk(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        r.sequence(n);
        state.ResumeTiming();
        while (tx_ppdu *p = r.seq.ppdu_head) {
            r.seq.ppdu_head = p->next;
            p->next = nullptr;
            p->user_mask = 0;
            *r.seq.state.desc_tail[0] = p;
            r.seq.state.desc_tail[0] = &p->next;
        }
        benchmark::DoNotOptimize(r.seq);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TxComplSeqPlainWalk)->ArgName("ppdus")->Arg(1)->Arg(16)->Arg(64);

BENCH_RATIO("BM_TxComplStatusEntry/mpdus:1", "BM_TxComplStatusPlainFree/mpdus:1", "vs_walk");
BENCH_RATIO("BM_TxComplStatusEntry/mpdus:8", "BM_TxComplStatusPlainFree/mpdus:8", "vs_walk");
BENCH_RATIO("BM_TxComplStatusEntry/mpdus:64", "BM_TxComplStatusPlainFree/mpdus:64", "vs_walk");
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:1", "BM_TxComplSeqPlainWalk/ppdus:1", "vs_walk");
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:16", "BM_TxComplSeqPlainWalk/ppdus:16", "vs_walk");
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:64", "BM_TxComplSeqPlainWalk/ppdus:64", "vs_walk");

}  // namespace
