/*
 * Cost of the completion's owner side: per tx_status entry of the
 * completion-status ring pass on "WLAN_TX_DE" (each entry's list of 1, 8
 * or 64 acknowledged host frames handed back, each host buffer released
 * to the WBM through ring 16 and its descriptor to its pool), and per PPDU of the sequence completion
 * (tx_send_complete_seq_ppdus: queue counts back, the PPDU's MPDUs to the
 * owner's ring, the PPDU to its free list), each beside a plain walk that
 * frees the same lists in the same run.  The sequence completion runs for
 * a station's plain PPDUs and for PPDUs a send-N queued (a sleeping
 * station's answer, whose frames are kept settling until their record is
 * read): the first takes no part in the settling, which each checks.
 *
 * One pdev with its transmit and completion contexts is built once over
 * static arenas; the entries and PPDUs are laid out again before each
 * iteration, outside the timing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "bench/tx_compl_rig.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_sring.h"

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
    std::vector<uint32_t> rel_mem;
    uint32_t rel_ptr[2] = {};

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

    /* Ring 16 (firmware to WBM) over this rig's memory, empty: the WBM
     * has taken everything released before. */
    void release_ring()
    {
        if (whal_ring_table_get(WAL_TX_DE_RING_FW2WBM) == nullptr)
            whal_ring_records_init();
        whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_FW2WBM);
        if (r == nullptr)
            return;
        rel_mem.assign(r->ring_sz, 0);
        rel_ptr[0] = rel_ptr[1] = 0;
        r->base = (uintptr_t)rel_mem.data();
        r->flags = 0;
        r->head_ptr = (uintptr_t)&rel_ptr[0];
        r->tail_ptr = (uintptr_t)&rel_ptr[1];
        whal_sring_fw_ep_init(&r->ep[0]);
        whal_ring_params_init(&r->ep[1], 0);
    }

    /* The entries of mpdus frames whose releases ring 16 holds at once. */
    uint32_t entries_fitting(uint32_t mpdus) const
    {
        const uint32_t room = rel_mem.size() / 8u - 1u;
        return room / mpdus < kEntries ? room / mpdus : kEntries;
    }

    /* Release entries written since the ring was last emptied; empties it. */
    uint32_t released()
    {
        const uint32_t sz = (uint32_t)rel_mem.size();
        const uint32_t n = sz == 0 ? 0u : (rel_ptr[0] + sz - rel_ptr[1]) % sz / 8u;
        rel_ptr[1] = rel_ptr[0];
        return n;
    }

    /* n entries of mpdus acknowledged host frames each. */
    void entries(uint32_t mpdus, uint32_t n = kEntries)
    {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t n = 1;
            auto *s = static_cast<tx_status *>(ring_if_reserve(c->data_ring, &n));
            memset(s, 0, sizeof(*s));
            s->a_tail = &s->a_head;
            s->b_tail = &s->b_head;
            for (uint32_t m = 0; m < mpdus; m++) {
                take(&frames[i][m]);
                frames[i][m].buf_addr[0] = 0x00801000u + (i * kMaxMpdus + m) * 0x800u;
                *s->a_tail = &frames[i][m];
                s->a_tail = &frames[i][m].next;
            }
            s->flags = TX_STATUS_F_LISTS;
            s->tid = &tid;
            s->comp = TX_COMP_OK;
            (void)ring_if_write(c->data_ring, 1, 0);
        }
        tid.num_mpdus_pending = (uint16_t)(n * mpdus);
        tid.sw_count = n * mpdus;
    }

    /* A sequence of n PPDUs, one MPDU each, counted in queue 1; sendn:
     * each PPDU's MPDU was queued by a send-N. */
    void sequence(uint32_t n, bool sendn = false)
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
            p->sendn_mpdus_queued = sendn ? 1u : 0u;
            *seq.ppdu_tail_link = p;
            seq.ppdu_tail_link = &p->next;
        }
        tx.hwqs[1].num_queued_ppdus[0] = n;
    }

    /* What the owner thread takes, outside the timing: counts the records
     * and those of settling frames, whose settling goes with them. */
    void drain()
    {
        while (auto *st = static_cast<tx_status *>(ring_if_get_next(c->data_ring))) {
            records++;
            if (st->flag_word & TX_STATUS_FW_SETTLING) {
                settling_records++;
                tx_settle_release(st->tid, st->flag_word & TX_STATUS_FW_SETTLING_N, nullptr, 0);
            }
            ring_if_advance(c->data_ring, 1, 0);
        }
    }
    uint64_t records = 0;
    uint64_t settling_records = 0;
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

/* Proves the cost per entry of the status pass that releases each entry's
 * acknowledged host buffers to the WBM: every buffer's release entry is
 * counted in ring 16 (a pass takes as many entries as the ring's room
 * allows: 16, or fewer of 64 frames). */
void BM_TxComplStatusEntry(benchmark::State &state)
{
    rig &r = the_rig();
    r.release_ring();
    const uint32_t mpdus = (uint32_t)state.range(0);
    const uint32_t n = r.entries_fitting(mpdus);
    uint64_t released = 0;
    for (auto _ : state) {
        state.PauseTiming();
        released += r.released();
        r.entries(mpdus, n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_compl_status_pass(&r.pdev));
    }
    released += r.released();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["entries"] = n;
    state.counters["released"] = (double)released / (double)state.iterations();
    if (released != (uint64_t)state.iterations() * n * mpdus)
        state.SkipWithError("a host buffer was not released through ring 16");
}
BENCHMARK(BM_TxComplStatusEntry)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

/* The plain alternative: walk the same lists, each frame marked free and
 * pushed on a free stack (the lists stay linked, so nothing is laid out
 * again between iterations). */
void BM_TxComplStatusPlainFree(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t mpdus = (uint32_t)state.range(0);
    for (uint32_t i = 0; i < kEntries; i++)
        for (uint32_t m = 0; m < mpdus; m++) {
            rig::take(&r.frames[i][m]);
            r.frames[i][m].next = m + 1 < mpdus ? &r.frames[i][m + 1] : nullptr;
        }
    static wal_tid_frame *free_stack[kEntries * kMaxMpdus];
    for (auto _ : state) {
        uint32_t top = 0;
        for (uint32_t i = 0; i < kEntries; i++)
            for (wal_tid_frame *f = &r.frames[i][0]; f != nullptr; f = f->next) {
                f->flags0 = 0;
                free_stack[top++] = f;
            }
        benchmark::DoNotOptimize(free_stack);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TxComplStatusPlainFree)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

/* A sleeping station's sequence: PPDUs a send-N queued. */
BENCH_OP void bench_op_complete_seq_ppdus_sendn(wal_pdev *pdev, wal_txq *q, seq_ctrl *s)
{
    tx_send_complete_seq_ppdus(pdev, q, s);
}

/* The sequence completion (op) of n PPDUs of one station (sendn: PPDUs a
 * send-N queued); proves each PPDU left one record, settling exactly for
 * a send-N's PPDUs, and no settling frame was left behind. */
void seq_ppdus(benchmark::State &state, bool sendn, void (*op)(wal_pdev *, wal_txq *, seq_ctrl *))
{
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    r.drain();
    r.records = r.settling_records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.drain();
        r.sequence(n, sendn);
        state.ResumeTiming();
        op(&r.pdev, &r.tx.hwqs[1], &r.seq);
    }
    r.drain();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["settling"] = (double)r.settling_records / (double)state.iterations();
    if (r.records != (uint64_t)state.iterations() * n)
        state.SkipWithError("a PPDU's frames did not reach the owner's ring");
    else if (r.settling_records != (sendn ? r.records : 0u))
        state.SkipWithError(sendn ? "a send-N's frames were not kept settling" : "a plain PPDU's frames were settling");
    else if (tx_settle_count(&r.tid) != 0)
        state.SkipWithError("settling frames were left behind");
}

/* A station not in power save: plain PPDUs. */
void BM_TxComplSeqPpdus(benchmark::State &state) { seq_ppdus(state, false, bench_op_complete_seq_ppdus); }
BENCHMARK(BM_TxComplSeqPpdus)->ArgName("ppdus")->Arg(1)->Arg(16)->Arg(64);

void BM_TxComplSeqPpdusSendN(benchmark::State &state) { seq_ppdus(state, true, bench_op_complete_seq_ppdus_sendn); }
BENCHMARK(BM_TxComplSeqPpdusSendN)->ArgName("ppdus")->Arg(1)->Arg(16)->Arg(64);

/* The plain alternative: pop the same PPDUs onto a free list, which the
 * next iteration pops again (so the timer is never paused to lay out the
 * sequence anew). */
void BM_TxComplSeqPlainWalk(benchmark::State &state)
{
    rig &r = the_rig();
    const uint32_t n = (uint32_t)state.range(0);
    r.sequence(n);
    tx_ppdu *from = r.seq.ppdu_head;
    for (auto _ : state) {
        tx_ppdu *head = nullptr, **tail = &head;
        while (tx_ppdu *p = from) {
            from = p->next;
            p->next = nullptr;
            p->user_mask = 0;
            *tail = p;
            tail = &p->next;
        }
        from = head;
        benchmark::DoNotOptimize(from);
        benchmark::ClobberMemory();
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
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:1", "BM_TxComplSeqPpdusSendN/ppdus:1", "vs_sendn");
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:16", "BM_TxComplSeqPpdusSendN/ppdus:16", "vs_sendn");
BENCH_RATIO("BM_TxComplSeqPpdus/ppdus:64", "BM_TxComplSeqPpdusSendN/ppdus:64", "vs_sendn");

}  // namespace
