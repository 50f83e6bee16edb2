/*
 * The transmit sequences and the PPDU post, beside plain alternatives in
 * the same run.
 *
 * Sequences: a list of four data commands and the loop tail walked and
 * posted by tx_seq_send_post_ppdu in batches of 1, 2 and 4 commands (the
 * PPDU post itself answered at once through the post operations, so that
 * the sequence layer alone is timed), with the queue's kicks; items are
 * commands.  Counter: kicks per batch.  The construction of the list from a
 * schedule command is not in the timed loop.  Beside it, a plain copy of
 * the same command list into an array.
 *
 * PPDU post: whal_post_ppdu_to_hw of one user of a firmware-queue TID on a
 * type-1 descriptor, handed to the hardware command ring, with a fresh TLV
 * layout and with the descriptor reused; and the MPDU fill of 7 frames
 * (items are MPDUs).  Beside them, a memcpy of the finished descriptor.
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
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit_desc.h"

namespace {

constexpr uint32_t kMem = 1024 * 1024;
alignas(64) uint8_t g_mem[kMem];
constexpr uint32_t kRing = 2;
constexpr uint32_t kRingEntries = 64;
constexpr uint32_t kFrames = 7;

struct rig {
    bench::state_guard guard;
    whal_dev *dev = nullptr;
    wal_pdev pdev{};
    wal_tx_pdev_ctx tx{};
    tx_seq_pdev sp{};
    wal_txq *q = nullptr;
    sched_cmd cmd{};
    seq_ctrl seq{};
    wal_tid tid{};
    tx_ppdu rec{};
    wal_tid_frame fr[kFrames]{};
    uint8_t *desc = nullptr;
    uint8_t *copy = nullptr;
    uint32_t tail_reg = 0;

    rig()
    {
        memset(g_mem, 0, sizeof(g_mem));
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, 256 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + 256 * 1024, 64 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(1, g_mem + 320 * 1024, 128 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_detach();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
        whal_hwsch_ring_cfg *cfg = whal_hwsch_ctx_get(0)->ring_cfg[kRing];
        cfg->sub_ring_info[0].base = g_mem + 512 * 1024;
        cfg->sub_ring_info[0].size = kRingEntries;
        whal_hwsch_ring_program(dev, kRing, 0);
        tail_reg = (uint32_t)dev->regs + WHAL_HWSCH_R_TAIL(kRing, 0);
        pdev.whal = dev;
        pdev.tx_ctx = &tx;
        tx.pdev = &pdev;
        tx.seq = &sp;
        q = &tx.hwqs[kRing];
        q->owner = &tx;
        q->hwq_num = kRing;
        q->txqid = 1;
        /* The sequence of one data command and its descriptor. */
        desc = g_mem + 600 * 1024;
        copy = g_mem + 700 * 1024;
        rec.desc = desc;
        cmd.num_users = 1;
        cmd.round_count = 1;
        seq.sched_cmd = &cmd;
        seq.seq_len = 4;
        seq.cmds[0][0] = 0x4063u;
        seq.num_users = seq.num_users_copy = 1;
        seq.ppdu_head = nullptr;
        seq.ppdu_tail_link = &seq.ppdu_head;
        for (uint32_t l = 0; l < 2; l++) {
            seq.state.desc_head[l] = nullptr;
            seq.state.desc_tail[l] = &seq.state.desc_head[l];
        }
        kora_mutex_init(&tid.mutex);
        user_info &u = seq.uinfo[0];
        u.valid = 1;
        u.ptid = &tid;
        u.win_credit = 64;
        u.rc_subfrm_max = 64;
        u.options = TX_USER_OPT_AGGR;
        /* The frames: 100-byte Ethernet frames in DMA memory. */
        for (uint32_t i = 0; i < kFrames; i++) {
            uint8_t *f = g_mem + 800 * 1024 + 128 * i;
            memset(f, 0x11, 100);
            fr[i].bytes = 100;
            fr[i].buf_addr[0] = (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)f);
        }
    }
    ~rig()
    {
        whal_detach();
        platform_mem_region_reset();
    }
    /* n frames on the TID's queue, the record back on its free list. */
    void refill(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            fr[i].next = i + 1 < n ? &fr[i + 1] : nullptr;
        tid.frq.head = &fr[0];
        tid.frq.tail = &fr[n - 1];
        tid.frq.num_mpdus = (int16_t)n;
        seq.ppdu_head = nullptr;
        seq.ppdu_tail_link = &seq.ppdu_head;
        rec.next = nullptr;
        seq.state.desc_head[1] = &rec;
        seq.state.desc_tail[1] = &rec.next;
        seq.state.desc_head[0] = nullptr;
        seq.state.desc_tail[0] = &seq.state.desc_head[0];
        /* The hardware takes the entry at once. */
        const uint32_t head = whal_hwsch_ctx_get(0)->ring_cfg[kRing]->sub_ring_info[0].head;
        hwio_write(tail_reg, head);
    }
};

void post_bench(benchmark::State &state, bool reuse, uint32_t frames)
{
    rig r;
    r.seq.options = reuse ? 1u : 0u;
    r.refill(frames);
    whal_post_ppdu_to_hw(r.q, nullptr, &r.seq, &r.seq.uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0);
    for (auto _ : state) {
        r.refill(frames);
        const uint32_t res =
            whal_post_ppdu_to_hw(r.q, nullptr, &r.seq, &r.seq.uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0);
        benchmark::DoNotOptimize(res);
    }
    state.SetItemsProcessed(state.iterations() * (frames == 1 ? 1 : frames));
    state.counters["reused"] = (double)tx_send_post_stats_get()->reused;
}

void BM_PostPpduFreshLayout(benchmark::State &state) { post_bench(state, false, 1); }
BENCHMARK(BM_PostPpduFreshLayout);

void BM_PostPpduReused(benchmark::State &state) { post_bench(state, true, 1); }
BENCHMARK(BM_PostPpduReused);

/* Items: MPDUs of the fill (7 per PPDU), the descriptor reused. */
void BM_PostPpduFillPerMpdu(benchmark::State &state) { post_bench(state, true, kFrames); }
BENCHMARK(BM_PostPpduFillPerMpdu);

void BM_PlainDescriptorCopy(benchmark::State &state)
{
    rig r;
    r.refill(1);
    whal_post_ppdu_to_hw(r.q, nullptr, &r.seq, &r.seq.uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0);
    const uint32_t n = whal_xmit_word_table_get(1);
    for (auto _ : state) {
        memcpy(r.copy, r.desc, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainDescriptorCopy);

/* ---- the sequence layer -------------------------------------------------------------------- */

uint32_t answer_ok(wal_pdev *, seq_ctrl *, void *, wal_txq *, uint32_t) { return 0; }

void BM_SeqWalkAndPost(benchmark::State &state)
{
    rig r;
    const uint32_t batch = (uint32_t)state.range(0);
    const tx_seq_post_ops saved = g_tx_seq_post_ops;
    g_tx_seq_post_ops.post_ppdu = answer_ok;
    r.sp.desc_pool = nullptr;
    r.q->seq_head = nullptr;
    r.q->seq_tail = &r.q->seq_head;
    /* A list of four data commands with the loop tail, posted in batches. */
    uint64_t kicks = 0, posts = 0;
    for (auto _ : state) {
        seq_ctrl &s = r.seq;
        s.seq_len = 7;
        for (uint32_t i = 0; i < 4; i++) {
            s.cmds[i][0] = 0x4063u;
            s.cmds[i][1] = 0xFF000000u;
        }
        s.cmds[4][0] = SEQ_CMD_LOOP | 6u << 24;
        s.cmds[5][0] = SEQ_CMD_END;
        s.cmds[6][0] = SEQ_CMD_JUMP;
        s.state.seq_completion_status = 0;
        s.state.desc_usable = 4;
        s.post_batch = (uint8_t)batch;
        s.seq_ctrl_flags = SEQ_F_ALL_DESC;
        s.post_flags = SEQ_PF_NO_QUEUE;
        s.state.seq_cmds_posted = 0;
        const uint32_t k0 = r.sp.kicks;
        uint32_t posted = 0;
        while (posted < 4) {
            const uint32_t before = s.state.seq_cmds_posted;
            tx_seq_send_post_ppdu(&r.pdev, &s, r.q, batch, 1);
            const uint32_t n = s.state.seq_cmds_posted - before;
            if (n == 0)
                break;
            posted += n;
            s.state.seq_cmds_reaped_isr = s.state.seq_cmds_posted;
        }
        kicks += r.sp.kicks - k0;
        posts += posted;
        r.refill(1);
    }
    g_tx_seq_post_ops = saved;
    state.SetItemsProcessed((int64_t)posts);
    state.counters["kicks_per_batch"] =
        posts != 0 ? benchmark::Counter((double)kicks * batch / (double)posts) : benchmark::Counter(0);
}
BENCHMARK(BM_SeqWalkAndPost)->Arg(1)->Arg(2)->Arg(4);

void BM_PlainCommandListCopy(benchmark::State &state)
{
    uint32_t src[7][2] = {{0x4063u, 0xFF000000u},
                          {0x4063u, 0xFF000000u},
                          {0x4063u, 0xFF000000u},
                          {0x4063u, 0xFF000000u},
                          {SEQ_CMD_LOOP | 6u << 24, 0},
                          {SEQ_CMD_END, 0},
                          {SEQ_CMD_JUMP, 0}};
    uint32_t dst[WAL_TXSEND_MAX_SEQLEN][2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(src);
        memcpy(dst, src, sizeof(src));
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PlainCommandListCopy);

}  // namespace
