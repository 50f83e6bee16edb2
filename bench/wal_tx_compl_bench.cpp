/*
 * Cost per ISR status entry of the transmit completion DSR: a type-3 PPDU
 * entry (detectors, statistics, trace); a type-2 user entry of a failed
 * PPDU with its retry road (rate record, scheduler record, requeue merge
 * of 1, 8 or 64 MPDUs, window advance, the tx_status record reserved and
 * committed in the owner's ring); and a type-2 user entry of a PPDU whose
 * 1, 8 or 64 MPDUs were all acknowledged (window advance, the MPDUs handed
 * to the owner's ring to be freed); beside a plain walk that copies the
 * same 480-byte entries in the same run.
 *
 * One pdev with its transmit and completion contexts is built once over
 * static arenas (the arenas never free); the rings the DSR produces into
 * are emptied between iterations, outside the timing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_util.h"
#include "bench/tx_compl_rig.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "tests/support/tx_isr_double.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"

namespace {

constexpr uint32_t kEntries = 16;
constexpr uint32_t kMaxMpdus = 64;
constexpr uint32_t kQueued = 8;

alignas(64) uint8_t g_arena3[1u << 20];
alignas(64) uint8_t g_arena1[1u << 20];
alignas(64) uint8_t g_src[kEntries][TX_SEND_ISR_ENTRY_BYTES];
alignas(64) uint8_t g_dst[kEntries][TX_SEND_ISR_ENTRY_BYTES];

struct rig {
    wal_pdev pdev{};
    wal_tx_pdev_ctx tx{};
    tx_send_compl_ctx *c = nullptr;
    wal_tid tid{};
    tx_send_tidq tq{};
    wal_tid_frame queued[kQueued]{};
    wal_tid_frame requeued[kEntries][kMaxMpdus]{};
    wal_tid_frame freed[kEntries]{};
    tx_ppdu ppdu{};

    rig()
    {
        c = bench::tx_compl_pdev_attach(&pdev, &tx, g_arena3, sizeof(g_arena3), g_arena1, sizeof(g_arena1));
        tid.tid_info = 5u << 5;
        kora_mutex_init(&tid.mutex);
        tq.tid = &tid;
        tq.slot = TX_TIDQ_NO_SLOT;
    }

    /* The TID's queue: kQueued MPDUs above every requeued one. */
    void reset_queue()
    {
        for (uint32_t i = 0; i < kQueued; i++) {
            queued[i].seqno = (uint16_t)(3000 + i);
            queued[i].next = i + 1 < kQueued ? &queued[i + 1] : nullptr;
        }
        tid.frq = wal_tid_frq{};
        tid.frq.head = &queued[0];
        tid.frq.tail = &queued[kQueued - 1];
        tid.frq.num_mpdus = (int16_t)kQueued;
        tid.sw_count = kQueued;
        tq.ssn = 0;
        tq.sent = 64;
        tq.acked = 0;
        tq.enq_bitmap[0] = tq.enq_bitmap[1] = ~0u;
        tq.compl_bitmap[0] = tq.compl_bitmap[1] = 0;
    }

    /* kEntries user entries, each requeueing mpdus MPDUs and freeing one
     * (the PPDU failed), or each acknowledging and freeing mpdus MPDUs. */
    void user_entries(uint32_t mpdus, bool acked = false)
    {
        reset_queue();
        for (uint32_t i = 0; i < kEntries; i++) {
            isr_status *e = tx_isr::reserve(c, TX_ISR_USER_DONE, 1);
            e->ppdu = &ppdu;
            user_status *u = tx_isr::user(e, &tq);
            u->compl_status = acked ? TX_USER_ST_OK : TX_USER_ST_FAIL;
            u->rate_code = 0x100;
            u->rate_word = 0;
            u->mpdus_tried = (uint16_t)(acked ? mpdus : mpdus + 1);
            u->mpdus_failed = (uint16_t)(acked ? 0 : mpdus);
            u->valid = 0x4;
            u->sched_flags = SCHED_F_RATE_UPDATE;
            const uint64_t all = mpdus >= 64 ? ~0ull : (1ull << mpdus) - 1;
            u->ack_bitmap[0] = acked ? (uint32_t)all : 0x1;
            u->ack_bitmap[1] = acked ? (uint32_t)(all >> 32) : 0;
            u->ssn = 0;
            for (uint32_t m = 0; m < mpdus; m++) {
                requeued[i][m].seqno = (uint16_t)(i * kMaxMpdus + m + 1);
                tx_mpdu_list_append(acked ? &u->free_list : &u->requeue_list, &requeued[i][m]);
            }
            if (!acked)
                tx_mpdu_list_append(&u->free_list, &freed[i]);
            tx_isr::commit(c);
        }
    }

    void ppdu_entries()
    {
        for (uint32_t i = 0; i < kEntries; i++) {
            isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 1);
            e->ppdu = &ppdu;
            tx_isr::fes(e)->retry = 1;
            tx_isr::commit(c);
        }
    }

    /* What the owner threads and the scheduler take, outside the timing:
     * the number of records the owner's ring held. */
    uint32_t drain()
    {
        uint32_t n = 0;
        while (ring_if_get_next(c->data_ring) != nullptr) {
            ring_if_advance(c->data_ring, 1, 0);
            n++;
        }
        (void)sched_algo_completion_hdlr(&pdev);
        return n;
    }
};

rig &the_rig()
{
    static rig r;
    return r;
}

BENCH_OP int32_t bench_op_tx_compl_dsr(wal_pdev *pdev) { return tx_send_completion_dsr_hdlr(pdev); }

void BM_TxComplPpduEntry(benchmark::State &state)
{
    rig &r = the_rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.ppdu_entries();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_tx_compl_dsr(&r.pdev));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TxComplPpduEntry);

/* Proves the cost of a failed user's entry: its MPDUs merged back into the
 * TID's queue for a retry, and its record in the owner's ring. */
void BM_TxComplUserEntryRetry(benchmark::State &state)
{
    rig &r = the_rig();
    r.drain();
    const uint32_t mpdus = (uint32_t)state.range(0);
    bool merged = true;
    uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        records += r.drain();
        r.user_entries(mpdus);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_tx_compl_dsr(&r.pdev));
        merged = merged && r.tid.frq.num_mpdus == (int16_t)(kQueued + kEntries * mpdus);
    }
    records += r.drain();
    state.counters["records"] = (double)records / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kEntries);
    if (!merged)
        state.SkipWithError("the failed MPDUs did not go back to the TID's queue");
    else if (records != (uint64_t)state.iterations() * kEntries)
        state.SkipWithError("an entry left no completion record in the owner's ring");
}
BENCHMARK(BM_TxComplUserEntryRetry)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

/* Proves the cost of an acknowledged user's entry: every MPDU handed to the
 * owner's ring to be freed, nothing requeued. */
void BM_TxComplUserEntryAcked(benchmark::State &state)
{
    rig &r = the_rig();
    r.drain();
    const uint32_t mpdus = (uint32_t)state.range(0);
    bool kept = true;
    uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        records += r.drain();
        r.user_entries(mpdus, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench_op_tx_compl_dsr(&r.pdev));
        kept = kept && r.tid.frq.num_mpdus == (int16_t)kQueued;
    }
    records += r.drain();
    state.counters["records"] = (double)records / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * kEntries);
    if (!kept)
        state.SkipWithError("an acknowledged MPDU went back to the TID's queue");
    else if (records != (uint64_t)state.iterations() * kEntries)
        state.SkipWithError("an entry left no completion record in the owner's ring");
}
BENCHMARK(BM_TxComplUserEntryAcked)->ArgName("mpdus")->Arg(1)->Arg(8)->Arg(64);

/* The plain alternative: walk the same entries, copying each. */
void BM_TxComplPlainWalk(benchmark::State &state)
{
    for (auto _ : state) {
        for (uint32_t i = 0; i < kEntries; i++)
            memcpy(g_dst[i], g_src[i], TX_SEND_ISR_ENTRY_BYTES);
        benchmark::DoNotOptimize(g_dst);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TxComplPlainWalk);

BENCH_RATIO("BM_TxComplPpduEntry", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryRetry/mpdus:1", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryRetry/mpdus:8", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryRetry/mpdus:64", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryAcked/mpdus:1", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryAcked/mpdus:8", "BM_TxComplPlainWalk", "vs_walk");
BENCH_RATIO("BM_TxComplUserEntryAcked/mpdus:64", "BM_TxComplPlainWalk", "vs_walk");

}  // namespace
