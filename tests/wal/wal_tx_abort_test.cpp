/*
 * The thread side of the transmit abort: message 28's steps, the marks on
 * queued sequences and waiting schedule commands, and the release of the
 * waiter by the second of the two abort-done reports.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/util/ring_if.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_seq.h"

namespace {

using wlan_test::logs_since;

/* Ring memory for the tests' rings. */
alignas(64) uint8_t g_ring_mem[16384];
uint32_t g_ring_used;
// Hands out pieces of g_ring_mem from front to back and takes nothing back, so the rings of a
// whole test run share its 16384 bytes. The offset is rounded up before the size check: with 20
// bytes used and an alignment of 8, the next piece starts at 24. An alignment of 0 counts as 8. A
// request that does not fit returns null.
void *bump_alloc(void *, uint32_t bytes, uint32_t align)
{
    const uint32_t a = align != 0 ? align : 8u;
    g_ring_used = (g_ring_used + a - 1) / a * a;
    if (g_ring_used + bytes > sizeof(g_ring_mem))
        return nullptr;
    void *p = g_ring_mem + g_ring_used;
    g_ring_used += bytes;
    return p;
}

// A pdev and its transmit context, wired to each other by hand without the driver's attach. Each
// test builds its own, so counts and queue marks do not carry over from one to the next.
struct AbortRig {
    wal_pdev pdev{};
    std::unique_ptr<wal_tx_pdev_ctx> ctx = std::make_unique<wal_tx_pdev_ctx>();
    uint32_t saved_feature = g_tx_send_feature;

    AbortRig()
    {
        pdev.mac_id = 1;
        pdev.tx_ctx = ctx.get();
        ctx->pdev = &pdev;
        // The semaphore starts empty, so a later successful try-down can only come from a post by
        // the code under test.
        kora_sem_init(&ctx->sem[WAL_TX_SEM_ABORT], 0);
        for (uint32_t i = 0; i < WAL_TX_HWQS; i++) {
            ctx->hwqs[i].txqid = -1;
            kora_mutex_init(&ctx->hwqs[i].mutex);
            // An empty list has its tail pointing at its own head. tx_seq_list_append needs this
            // before the first sequence is added.
            ctx->hwqs[i].seq_tail = &ctx->hwqs[i].seq_head;
        }
        for (uint32_t k = 0; k < WAL_TX_HWQ_POSITIONS; k++)
            ctx->hwq.hwq[k] = (uint8_t)k;
        *tx_send_abort_state_get(&pdev) = tx_send_abort_state{};
    }
    // The feature word is global and one test overwrites it, so it is put back here even when an
    // assertion ends that test early.
    ~AbortRig() { g_tx_send_feature = saved_feature; }
    // A successful call takes the post away. Calling it twice in a row therefore tells one post
    // from two.
    bool released() { return kora_sem_try_down(&ctx->sem[WAL_TX_SEM_ABORT]) == 0; }
};

TEST(TxAbort, ReleaseHappensOnceOnTheSecondReportInEitherOrder)
{
    for (bool step_first : {true, false}) {
        SCOPED_TRACE(step_first);
        AbortRig r;
        const uint64_t step6 = (uint64_t)TX_SEND_ABORT_STEP_ABORT << TX_SEND_ABORT_STEP_SHIFT;
        // The message carries the pdev as a 32-bit word, so the rig's address has to fit in 32
        // bits.
        if (step_first)
            tx_send_abort_msg_hdlr(nullptr, step6, (uint32_t)(uintptr_t)&r.pdev, 0);
        else
            tx_send_abort_done(&r.pdev); /* the hardware reports first */
        // One report alone must leave the waiter blocked, whichever side it came from.
        EXPECT_FALSE(r.released());
        if (step_first)
            tx_send_abort_done(&r.pdev);
        else
            tx_send_abort_msg_hdlr(nullptr, step6, (uint32_t)(uintptr_t)&r.pdev, 0);
        EXPECT_TRUE(r.released());
        EXPECT_FALSE(r.released()) << "posted exactly once";
        // The count is back at 0 after the release, so a next abort again needs two reports.
        EXPECT_EQ(tx_send_abort_state_get(&r.pdev)->done_cnt, 0u);
        EXPECT_EQ(tx_send_abort_state_get(&r.pdev)->releases, 1u);
    }
}

// Both reports come from plain threads that race on the count. A lost update would leave it at 1
// with no release, and two threads both seeing the second report would post twice. The rounds
// repeat the race on a fresh rig.
TEST(TxAbort, ReportsFromTwoThreadsReleaseOnce)
{
    for (int round = 0; round < 50; round++) {
        AbortRig r;
        std::thread a([&] { tx_send_abort_done(&r.pdev); });
        std::thread b([&] { tx_send_abort_done(&r.pdev); });
        a.join();
        b.join();
        ASSERT_TRUE(r.released());
        ASSERT_FALSE(r.released());
    }
}

TEST(TxAbort, StepSixMarksSequencesAndKeepsSubRingStateThree)
{
    AbortRig r;
    tx_send_hwq *q = &r.ctx->hwqs[3];
    q->txqid = 2;
    seq_ctrl s[3]{};
    // Each slot's state is chosen by the sequence's sub_ring_id, so sequence i affects slot i.
    // States 1 and 5 are expected to become 2, while 3 stays.
    const uint32_t states[3] = {1, 3, 5};
    for (uint32_t i = 0; i < 3; i++) {
        s[i].ac_mlo = SEQ_AM_MLO_SYNC;
        s[i].sub_ring_id = (uint8_t)i;
        q->slots[i].mlo_state = states[i];
        tx_seq_list_append(q, &s[i]);
    }
    g_tx_send_mlo_flush_word = 1;
    // The flush counter runs on across tests, so only its growth is compared.
    const uint32_t marked = tx_send_mlo_flush_marked();
    tx_send_abort_step(&r.pdev);
    // The flush word is global too and is cleared before the checks, so that later tests do not
    // run with it set.
    g_tx_send_mlo_flush_word = 0;
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(s[i].abort_seq, 1);
        // Only bit 2 of the reason is required; other bits may be set beside it.
        EXPECT_EQ(s[i].abort_reason & 4u, 4u);
    }
    EXPECT_EQ(q->slots[0].mlo_state, 2u);
    EXPECT_EQ(q->slots[1].mlo_state, 3u) << "state 3 stays 3";
    EXPECT_EQ(q->slots[2].mlo_state, 2u);
    EXPECT_EQ(tx_send_mlo_flush_marked() - marked, 3u);
}

/* The DPD queue's packet is flagged aborted (both abort words of the
 * pdev's HALPHY context, and the log) only while one sent by the HALPHY
 * send is pending on the queue: not before any send, nor once its
 * completion (here a flush without status) has come. */
TEST(TxAbort, PendingDpdPacketIsFlaggedAborted)
{
    const struct {
        const char *what;
        bool send, complete, flagged;
    } rows[] = {
        {"a packet sent, not completed", true, false, true},
        {"no packet sent", false, false, false},
        {"a packet sent and completed", true, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        AbortRig r;
        r.ctx->hwqs[5].txqid = TX_HWQ_TXQID_PAPRD;
        wal_tx_halphy_attach(&r.pdev, nullptr, 0);
        halphy_send_ctx *h = wal_tx_halphy_ctx_get(&r.pdev);
        ASSERT_NE(h, nullptr);
        h->request[WAL_HALPHY_REQ_LEN] = 100;
        if (row.send)
            wal_tx_halphy_send_pkt(h);
        if (row.complete)
            tx_halphy_dpd_compl(&r.pdev, nullptr);
        // The log position is taken after the send and the completion, so that only lines of the
        // abort itself are counted.
        const uint32_t seq = wlan_log_mem_written();
        tx_send_halphy_abort_ppdu(&r.pdev);
        EXPECT_EQ(h->dpd_abort[0], row.flagged ? 1u : 0u);
        EXPECT_EQ(h->dpd_abort[1], row.flagged ? 1u : 0u);
        EXPECT_EQ(logs_since(seq, " tx_send_halphy_abort_ppdu : DPD packet is  aborted").size(), row.flagged ? 1u : 0u);
        wal_tx_halphy_attach(&r.pdev, nullptr, 0);
    }
}

/* The pending-schedule rings: bit 28 of each waiting command, unless the
 * single-step abort (feature bit 1) is chosen; the peek index is put back. */
TEST(TxAbort, WaitingScheduleCommandsAreMarkedOnlyWithoutFeatureBitOne)
{
    for (bool single : {true, false}) {
        SCOPED_TRACE(single);
        AbortRig r;
        /* The ring's index records come from arena 0. */
        alignas(64) static uint8_t arena0[16384];
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ring_if_params p{};
        // The ring holds pointers, not commands, so a mark made through an entry shows up in cmds
        // directly.
        p.entry_size = sizeof(sched_cmd *);
        p.entries = 8;
        p.arena = 17;
        p.alloc = bump_alloc;
        ring_if *ring = ring_if_init(&p);
        sched_cmd cmds[3]{};
        for (sched_cmd &c : cmds) {
            uint32_t n = 1;
            auto *e = static_cast<sched_cmd **>(ring_if_reserve(ring, &n));
            ASSERT_NE(e, nullptr);
            *e = &c;
            ring_if_write(ring, 1, 0);
        }
        r.ctx->hwqs[0].txqid = 0;
        r.ctx->hwqs[0].cmd_ring = ring;
        const uint32_t peek = ring_if_get_peek_idx(ring);
        // 0x1B and 0x19 differ only in bit 1, so the two passes differ in nothing but the abort
        // chosen.
        g_tx_send_feature = single ? 0x1Bu : 0x19u;
        tx_send_halphy_abort_ppdu(&r.pdev);
        for (const sched_cmd &c : cmds)
            EXPECT_EQ((c.flags1 >> 28) & 1u, single ? 0u : 1u);
        EXPECT_EQ(ring_if_get_peek_idx(ring), peek);
        // All three commands are still pending: marking walks the ring without consuming entries.
        EXPECT_EQ(ring_if_num_pending(ring), 3u);
    }
}

TEST(TxAbort, OtherStepsAndANullPdevAreOnlyTraced)
{
    AbortRig r;
    tx_send_abort_msg_hdlr(nullptr, 3ull << 60, (uint32_t)(uintptr_t)&r.pdev, 0);
    tx_send_abort_msg_hdlr(nullptr, (uint64_t)TX_SEND_ABORT_STEP_ABORT << 60, 0, 0);
    // A single wrongly counted report would not release the waiter, so the count is checked as
    // well as the semaphore.
    EXPECT_EQ(tx_send_abort_state_get(&r.pdev)->done_cnt, 0u);
    EXPECT_FALSE(r.released());
}

}  // namespace
