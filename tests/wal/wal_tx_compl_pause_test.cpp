/*
 * Transmit ring pause: requests (message 107), the pause-finished events
 * and the queue flush of a type-6 entry, with the queue resume through
 * the hardware scheduler model.
 */
#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/sched_algo_compl_testing.h"
#include "tests/support/sched_algo_credit_return_double.h"
#include "tests/wal/wal_tx_compl_env.h"
#include "wal/wal_tx_compl_testing.h"

namespace {

using tx_compl_test::TxComplTest;

// Drives the pause of the hardware transmit queues from request to finish. Requests and finished
// events enter through the same message handler and differ in its last argument; the end of a
// queue's pause can also arrive as a type-6 status entry, which dsr() handles. The tests attach
// TID queues to hardware queues, set the masks and flags that a pause would find, and then compare
// the queue flags, the pause timer, the interrupt triggers, the device resets and the scheduler
// commands. The pending flag in a queue's qflags links the two halves: a request sets it and the
// type-6 entry clears it.
class TxComplPause : public TxComplTest {
protected:
    void request(uint64_t mask) { tx_send_pause_rings_msg(nullptr, mask, (uint32_t)(uintptr_t)&pdev_, 0); }
    void finished(uint64_t mask, bool reset)
    {
        // The finished bit tells the handler that the mask names queues whose pause has ended, and
        // the reset bit asks for a device reset on top. A request passes 0 here.
        tx_send_pause_rings_msg(nullptr,
                                mask,
                                (uint32_t)(uintptr_t)&pdev_,
                                TX_SEND_PAUSE_P3_FINISHED | (reset ? TX_SEND_PAUSE_P3_RESET : 0u));
    }
    // The count runs on across requests, so tests read it beforehand and compare the difference.
    uint32_t triggers() const { return cmnos_intr_triggers(TX_SEND_COMPL_IRQ); }
};

/* ---- pause requests ------------------------------------------------------------------------- */

TEST_F(TxComplPause, QueuesWithTidsArePausedAndTheOthersGetNothing)
{
    // Three TID queues share hardware queue 3: one that can be paused, one whose slot state is
    // KEEP and one being deleted.
    tx_send_tidq *a = tid(1);
    tx_send_tidq *b = tid(2);
    tx_send_tidq *gone = tid(3);
    a->slot = 4;
    b->slot = 5;
    b->slot_state = TX_TIDQ_SLOT_KEEP;
    gone->flags = TX_TIDQ_F_DELETING;
    attach(3, a);
    attach(3, b);
    attach(3, gone);
    // The pause timer is armed on behalf of this queue, so it must be among the paused ones for
    // the timer check below.
    c->timed_queue = 3;
    tx_ppdu p{};
    ASSERT_TRUE(tx_send_sched_ring_put(c->sched_rows[3].ring, 0x300, &p));
    // 0x48 is bits 3 and 6, the mask requested below. The handler has to clear both bits,
    // including the one of queue 6, which has nothing to pause.
    __atomic_or_fetch(&c->pause_req_mask, 0x48u, __ATOMIC_SEQ_CST);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = triggers();

    request(1u << 3 | 1u << 6);
    EXPECT_EQ(c->pause_req_mask, 0u);
    EXPECT_NE(tx_.hwqs[3].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    EXPECT_EQ(tx_.hwqs[6].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    // Queue 6 has no TIDs, so bit 3 alone is left to wait for.
    EXPECT_EQ(c->pending_pause_mask, 1u << 3);
    EXPECT_EQ(c->pause_timer_armed, 1u);
    EXPECT_EQ(triggers(), before + 1);
    EXPECT_EQ(a->pending, 1u);
    EXPECT_EQ(a->slot_state, TX_TIDQ_SLOT_PAUSING);
    // The KEEP state survives the pause, while the ordinary slot moves to PAUSING.
    EXPECT_EQ(b->slot_state, TX_TIDQ_SLOT_KEEP);
    // A PPDU already on the queue's scheduler ring is marked too, not just the queue itself.
    EXPECT_NE(p.flags & TX_PPDU_F_PAUSE_PENDING, 0u);
    const auto logs = wal_test::logs_since(seq, "pdev:%u, pause ring(%x:%x)");
    ASSERT_EQ(logs.size(), 1u);
    // The log gives the requested mask first, 0x48, and then the mask actually paused, 0x8.
    EXPECT_EQ(logs[0].args[1], 0x48u);
    EXPECT_EQ(logs[0].args[2], 0x8u);
    /* A pause that does not finish in time is counted at the timer's expiry. */
    tx_send_pause_timeout(&c->pause_timer, (uint32_t)(uintptr_t)&pdev_);
    EXPECT_EQ(c->pause_timer_armed, 0u);
    EXPECT_EQ(c->stats.pause_timeouts, 1u);
}

TEST_F(TxComplPause, ARequestForQueuesWithoutTidsDoesNothing)
{
    // The timed queue is one of those requested, so the unarmed timer shows that a queue without
    // TIDs does not start it.
    c->timed_queue = 6;
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = triggers();
    request(1u << 6 | 1u << 9);
    EXPECT_EQ(wal_test::log_count(seq, "pdev:%u, pause ring(%x:%x)"), 0u);
    EXPECT_EQ(c->pause_timer_armed, 0u);
    EXPECT_EQ(triggers(), before);
    EXPECT_EQ(c->pending_pause_mask, 0u);
    EXPECT_EQ(tx_.pause_state, 0u);
}

TEST_F(TxComplPause, TheDsrRunsInlineOnlyWithABudget)
{
    attach(3, tid(1));
    request(1u << 3);
    // With no budget configured the request leaves the work to the interrupt, and no run is
    // counted.
    EXPECT_EQ(c->stats.runs, 0u);
    // No type-6 entry has ended this pause, so the queue's flags are cleared by hand before the
    // second request.
    tx_.hwqs[3].qflags = 0;
    attach(4, tid(2));
    tx_send_compl_cfg_get()->tx_compl_dsr_budget = 8;
    // An entry is left waiting so that the inline run has something to take; it appears as the one
    // entry counted below.
    tx_isr::reserve(c, TX_ISR_SCHED_DONE, 4);
    tx_isr::commit(c);
    request(1u << 4);
    EXPECT_EQ(c->stats.runs, 1u);
    EXPECT_EQ(c->stats.entries, 1u);
    // The inline mark must be gone when the request returns, or later runs would still look like
    // part of a pause.
    EXPECT_EQ(c->flags & TX_CTX_F_PAUSE_INLINE, 0u);
}

TEST_F(TxComplPause, AHaltedContextOnlyMarksTheQueues)
{
    attach(3, tid(1));
    __atomic_or_fetch(&c->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    const uint32_t before = triggers();
    request(1u << 3);
    // The queue goes straight to paused instead of pending, and no interrupt is triggered that
    // could finish a pending pause.
    EXPECT_NE(tx_.hwqs[3].qflags & TX_HWQ_F_PAUSED, 0u);
    EXPECT_EQ(tx_.hwqs[3].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    EXPECT_EQ(triggers(), before);
}

/* ---- pause finished --------------------------------------------------------------------------- */

TEST_F(TxComplPause, AFinishedEventWithMaskZeroOnlyLogsAndMayReset)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = resets();
    finished(0, false);
    auto logs = wal_test::logs_since(seq, "pdev:%u, RING(%x) pause finished(%x)");
    ASSERT_EQ(logs.size(), 1u);
    // The bits of the 64-bit mask are numbered 0 to 63, so 64 names no queue.
    EXPECT_EQ(logs[0].args[1], 64u);
    EXPECT_EQ(logs[0].args[2], 0u);
    EXPECT_EQ(resets(), before);
    finished(0, true);
    EXPECT_EQ(resets(), before + 1);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 6u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 0x36u);
}

TEST_F(TxComplPause, AQueuesPauseEndsWithItsTypeSixEntry)
{
    // The state is set up as a request for queue 3 would leave it, with the timer armed for that
    // queue, so that the entry must undo both.
    c->timed_queue = 3;
    c->pause_timer_armed = 1;
    tx_.hwqs[3].qflags = TX_HWQ_F_PAUSE_PENDING;
    isr_status *e = tx_isr::reserve(c, TX_ISR_PAUSE, 3);
    e->flags = TX_ISR_F_PAUSE_RESET;
    tx_isr::commit(c);
    const uint32_t before = resets();
    (void)dsr();
    EXPECT_EQ(tx_.hwqs[3].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    EXPECT_EQ(c->pause_timer_armed, 0u);
    EXPECT_EQ(resets(), before + 1);
}

TEST_F(TxComplPause, AFinishedQueueWithTidsLeftStopsTheImage)
{
    // The TID queue is still attached when the pause of queue 5 is reported finished, which breaks
    // the rule that a finished queue is empty, and the assertion stops the image.
    attach(5, tid(1));
    EXPECT_COMPL_STOPS(finished(1u << 5, false), "Assertion 0 failed", "wal_tx_compl_pause");
}

/* ---- the queue flush of a type-6 entry ------------------------------------------------------ */

TEST_F(TxComplPause, AFlushEventEmptiesEveryTidOfTheQueueAndResumesIt)
{
    struct row {
        uint8_t flush_byte;
        uint32_t cmd;
    };
    const row rows[] = {{0, WHAL_HWSCH_QCMD_RESUME}, {1, WHAL_HWSCH_QCMD_RESUME_FLUSH}};
    for (const row &r : rows) {
        SCOPED_TRACE("flush byte " + std::to_string(r.flush_byte));
        // Each row expects exactly one scheduler command, so the hardware model starts afresh, and
        // the returned credits are measured from the current count.
        hw_hwsch::mac_reset();
        const uint32_t credits = sched_algo_credit_return_get()->count;
        tx_send_tidq *a = tid(1);
        tx_send_tidq *b = tid(2);
        a->sched_cmd = 0x401;
        b->sched_cmd = 0x402;
        b->flags = TX_TIDQ_F_SEQ_PENDING;
        b->slot = 3;
        // One queue holds its MPDUs on list 0 and the other on list 1, so a flush that handled a
        // single list would leave frames behind.
        tx_mpdu_list_append(&a->lists[0], mpdu(1));
        tx_mpdu_list_append(&b->lists[1], mpdu(2));
        tx_mpdu_list_append(&b->lists[1], mpdu(3));
        attach(4, a);
        attach(4, b);
        tx_send_hwq &h = tx_.hwqs[4];
        h.flush_byte = r.flush_byte;
        h.ppdu_count = 2;
        h.qflags = TX_HWQ_F_PAUSE_PENDING;
        __atomic_or_fetch(&c->pause_req_mask, 1u << 4, __ATOMIC_SEQ_CST);
        isr_status *e = tx_isr::reserve(c, TX_ISR_PAUSE, 4);
        e->flags = TX_ISR_F_FLUSH;
        tx_isr::commit(c);
        (void)dsr();
        EXPECT_EQ(h.tidq_head, nullptr);
        // An empty list has its tail pointing at the head pointer, so the next append through the
        // tail sets the head. A stale tail would write into a detached queue.
        EXPECT_EQ(h.tidq_tail, &h.tidq_head);
        EXPECT_EQ(h.ppdu_count, 0u);
        EXPECT_EQ(sched_algo_credit_return_get()->count - credits, 2u);
        /* Both queues' MPDUs are released, and the queue with a pending
         * sequence has it cleaned up. */
        EXPECT_TRUE(tx_mpdu_list_empty(&a->lists[0]));
        EXPECT_EQ(b->flags & TX_TIDQ_F_SEQ_PENDING, 0u);
        // 0x402 is the command of b, which was attached second and had the pending sequence.
        EXPECT_EQ(h.last_sched_cmd, 0x402u);
        EXPECT_EQ(h.last_sched_flags & 0x8u, 0x8u);
        EXPECT_TRUE(tx_mpdu_list_empty(&b->lists[1]));
        EXPECT_EQ(b->slot, TX_TIDQ_NO_SLOT);
        EXPECT_EQ(h.qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
        EXPECT_EQ(c->pause_req_mask & (1u << 4), 0u);
        const auto cmds = hw_hwsch::sched_cmds();
        ASSERT_EQ(cmds.size(), 1u);
        // The flush byte selects the resume: 0 sends the plain command, 1 the one that also
        // flushes, both for queue 4.
        EXPECT_EQ(cmds[0], (hw_hwsch::sched_cmd{r.cmd, 4}));
    }
}

TEST_F(TxComplPause, AFlushEventWithoutFlushWorkOnlyChecksThePeerFlushWord)
{
    tx_send_tidq *a = tid(1);
    attach(4, a);
    tx_send_tidq *t = tid(6);
    t->tid->flags = TX_TID_F_LINK_FLUSH | TX_TID_F_BAR_PENDING;
    struct row {
        uint32_t word;
        bool clears;
    };
    // The word holds the TID in its low byte and the peer from bit 8, so TID 6 of peer 7 is 0x706
    // plus the valid bit. The matching row has to stay last: the flag is not set again between
    // rows, and once cleared the others would fail.
    const row rows[] = {
        {6u | 50u << 8 | TX_ISR_PEER_FLUSH_VALID, false}, /* no such peer */
        {6u | 7u << 8, false},                            /* not valid */
        {9u | 7u << 8 | TX_ISR_PEER_FLUSH_VALID, false},  /* another TID */
        {6u | 7u << 8 | TX_ISR_PEER_FLUSH_VALID, true},
    };
    for (const row &r : rows) {
        isr_status *e = tx_isr::reserve(c, TX_ISR_PAUSE, 4);
        e->flags = TX_ISR_F_FLUSH | TX_ISR_F_NO_FLUSH_WORK;
        e->flush_word = r.word;
        tx_isr::commit(c);
        (void)dsr();
        EXPECT_EQ((t->tid->flags & TX_TID_F_LINK_FLUSH) == 0, r.clears) << std::hex << r.word;
    }
    // Just the link flush flag is taken off; the pending BAR on the same TID stays.
    EXPECT_NE(t->tid->flags & TX_TID_F_BAR_PENDING, 0u);
    // The queue keeps its TID and gets no resume command, unlike after a real flush.
    EXPECT_EQ(tx_.hwqs[4].tidq_head, a);
    EXPECT_TRUE(hw_hwsch::sched_cmds().empty());
}

}  // namespace
