/*
 * MPDU completion: tx_status records to the owner threads, the requeue
 * merge, the block-ack window and the per-peer counters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/wal/wal_tx_compl_env.h"

namespace {

using tx_compl_test::TxComplTest;

// Feeds completions through the transmit context and checks what comes out on the far side. Most
// tests take a user status from user_done, fill its lists and fields, commit the entry, run dsr()
// and then read a drained record, a TID's frame queue, the window or the peer's counters. Fields
// have to be set before the commit, and dsr() has to run before a drain, as the records appear on
// the owner threads' rings in that run. The window arithmetic is tested apart from this path, by
// direct calls on a zeroed queue.
class TxComplMpdu : public TxComplTest {
protected:
    /* Drains the tx_status ring of thread: the records that waited on it,
     * as the thread's pass found them; the pass takes every one. */
    std::vector<tx_status> drain(uint32_t thread)
    {
        ring_if *r = status_ring(thread);
        // The snapshot has to come before the handler's pass, which leaves nothing pending on the
        // ring. The records are copies, but the MPDU lists they name are still reached through
        // pointers.
        std::vector<tx_status> got = waiting(r);
        // The handler is given just the pdev, so the thread whose ring it drains is set by running
        // it through on_thread.
        wal_test::on_thread(thread, [&] { (void)tx_send_process_compl_status_hdlr(&pdev_); });
        EXPECT_EQ(ring_if_num_pending(r), 0u);
        return got;
    }
    /* The sequence numbers of a TID's frame queue, in order. */
    static std::vector<uint16_t> queue(const wal_tid *t)
    {
        std::vector<uint16_t> out;
        // Follows the next links from the head and does not look at the tail, so a wrong tail
        // pointer would not show here; tests of the merge check the tail separately.
        for (const wal_tid_frame *f = t->frq.head; f != nullptr; f = f->next)
            out.push_back(f->seqno);
        return out;
    }
    // Appends frames in the order given, without sorting. Callers must list them in window order,
    // for example {4094, 1} for a window that starts at 4090. The next pointer is not written
    // here, so each frame must arrive with it null.
    void enqueue(wal_tid *t, std::initializer_list<uint16_t> seqs)
    {
        for (uint16_t s : seqs) {
            wal_tid_frame *f = mpdu(s);
            if (t->frq.tail != nullptr)
                t->frq.tail->next = f;
            else
                t->frq.head = f;
            t->frq.tail = f;
            // The software count has to follow the list by hand: three frames queued here and two
            // requeued later must read 5 in the merge test.
            t->sw_count++;
        }
    }
};

/* ---- records to the owner threads ---------------------------------------------------------- */

TEST_F(TxComplMpdu, RecordsReachTheOwnerThreadWithTheCompletionCode)
{
    struct row {
        uint32_t tidno;
        uint32_t compl_status;
        uint32_t tid_flags;
        uint32_t comp;
        uint32_t thread;
    };
    const uint32_t mgmt = c->mgmt_thread;
    // The completion code depends on the TID's flags as well as the status: status 1 gives FAIL,
    // but with flag bit 1 set it gives FLUSH, and bit 8 does the same to status 2. Bit 12 leaves
    // an acknowledged user at OK. Statuses 1 and 3 share FAIL. TIDs 17 and 20 go to the management
    // thread, while 16, 23 and 24 stay with TX_DE.
    const row rows[] = {
        {0, 0, 0, TX_COMP_OK, WLAN_THREAD_ID_TX_DE},
        {5, 1, 0, TX_COMP_FAIL, WLAN_THREAD_ID_TX_DE},
        {7, 2, 0, TX_COMP_NO_RESP, WLAN_THREAD_ID_TX_DE},
        {9, 4, 0, TX_COMP_DROP, WLAN_THREAD_ID_TX_DE},
        {12, 3, 0, TX_COMP_FAIL, WLAN_THREAD_ID_TX_DE},
        {16, 1, 1u << 1, TX_COMP_FLUSH, WLAN_THREAD_ID_TX_DE},
        {3, 0, 1u << 12, TX_COMP_OK, WLAN_THREAD_ID_TX_DE},
        {23, 1, 0, TX_COMP_FAIL, WLAN_THREAD_ID_TX_DE},
        {24, 0, 0, TX_COMP_OK, WLAN_THREAD_ID_TX_DE},
        {17, 1, 0, TX_COMP_FAIL, mgmt},
        {20, 2, 1u << 8, TX_COMP_FLUSH, mgmt},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("TID " + std::to_string(r.tidno) + " status " + std::to_string(r.compl_status));
        tx_send_tidq *tq = tid(r.tidno);
        tq->tid->flags = r.tid_flags;
        user_status *u = user_done(tq, r.compl_status);
        // A cookie derived from the TID differs from row to row, 0xC5 for TID 5 and 0xD1 for TID
        // 17, so a record left over from an earlier row would be noticed.
        u->rc_cookie = 0xC0 + r.tidno;
        tx_mpdu_list_append(&u->free_list, mpdu(1));
        tx_mpdu_list_append(&u->free_list, mpdu(2));
        tx_isr::commit(c);
        (void)dsr();
        // The ring of the other thread is drained first and must be empty, which shows that the
        // record went to one owner and was not sent to both.
        const uint32_t other = r.thread == WLAN_THREAD_ID_TX_DE ? mgmt : (uint32_t)WLAN_THREAD_ID_TX_DE;
        EXPECT_TRUE(drain(other).empty());
        const std::vector<tx_status> got = drain(r.thread);
        ASSERT_EQ(got.size(), 1u);
        const tx_status &s = got[0];
        EXPECT_EQ(s.comp, r.comp);
        EXPECT_EQ(s.compl_status, r.compl_status);
        EXPECT_EQ(s.tid, tq->tid);
        EXPECT_EQ(s.rc_cookie, 0xC0 + r.tidno);
        EXPECT_NE(s.flag_word & TX_STATUS_FW_USER, 0u);
        ASSERT_NE(s.a_head, nullptr);
        EXPECT_EQ(s.a_head->seqno, 1u);
        // The tail is the address of the last MPDU's next pointer, not of the MPDU. With MPDUs 1
        // and 2 on the list it is the next field of the second one, and what it points at is null.
        EXPECT_EQ(*s.a_tail, nullptr);
        EXPECT_EQ(s.a_tail, &s.a_head->next->next);
    }
}

// The user failed, but both its free list and its requeue list are empty. A completion status
// alone does not produce a record.
TEST_F(TxComplMpdu, AUserWithNothingToReleaseGivesNoRecord)
{
    (void)user_done(tid(2), 1);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_TRUE(drain(WLAN_THREAD_ID_TX_DE).empty());
}

TEST_F(TxComplMpdu, AFlushingTidReleasesItsRequeueListInstead)
{
    tx_send_tidq *tq = tid(2, 10);
    // Flag bit 3 puts the TID into flushing. Without it, MPDU 11 would be merged back into the
    // frame queue ahead of 14.
    tq->tid->flags = 1u << 3;
    enqueue(tq->tid, {14});
    user_status *u = user_done(tq, 1);
    tx_mpdu_list_append(&u->free_list, mpdu(10));
    tx_mpdu_list_append(&u->requeue_list, mpdu(11));
    tx_isr::commit(c);
    (void)dsr();
    // The frame queue keeps its single MPDU, since the requeue list leaves through the record's b
    // list instead.
    EXPECT_EQ(queue(tq->tid), (std::vector<uint16_t>{14}));
    const std::vector<tx_status> got = drain(WLAN_THREAD_ID_TX_DE);
    ASSERT_EQ(got.size(), 1u);
    const tx_status &s = got[0];
    EXPECT_EQ(s.comp, TX_COMP_FLUSH);
    ASSERT_NE(s.b_head, nullptr);
    EXPECT_EQ(s.b_head->seqno, 11u);
    EXPECT_NE(last_entry_->flags & TX_ISR_F_FLUSHED, 0u);
}

/* The record layout as the owner thread reads it: golden offsets. */
TEST_F(TxComplMpdu, ARecordLaysItsFieldsAtTheirOffsets)
{
    tx_send_tidq *tq = tid(4);
    user_status *u = user_done(tq, 2);
    u->ts_lo = 0x11223344;
    u->ts_hi = 0x55;
    u->rate_code = 0x1A2;
    u->rate_word = 0x00600000;
    // Three fields are packed at bits 25, 19 and 5, each filled with ones so that a shift or mask
    // that is off by one bit changes the values checked below.
    u->user_flags = 0xF << 25 | 0x3F << 19 | 0x1F << 5;
    u->status16 = 0xBEEF;
    tx_mpdu_list_append(&u->free_list, mpdu(7));
    // The command belongs to the status entry and not to the user, yet it has to reach the user's
    // record. It must be set before the commit.
    last_entry_->sched_cmd = 0xCAFE;
    tx_isr::commit(c);
    (void)dsr();
    const std::vector<tx_status> got = drain(WLAN_THREAD_ID_TX_DE);
    ASSERT_EQ(got.size(), 1u);
    const auto *b = reinterpret_cast<const uint8_t *>(&got[0]);
    // Assembles a little-endian word byte by byte, so the checks depend on the offsets alone and
    // not on the member names or the alignment.
    auto rd32 = [&](uint32_t o) {
        return (uint32_t)b[o] | (uint32_t)b[o + 1] << 8 | (uint32_t)b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
    };
    EXPECT_EQ(rd32(16), 0x11223344u);
    EXPECT_EQ(rd32(20), 0x55u);
    EXPECT_EQ(rd32(24), 0x1A2u);
    EXPECT_EQ(rd32(28), 0x00600000u);
    EXPECT_EQ(rd32(56), TX_COMP_NO_RESP);
    EXPECT_EQ(rd32(60), 2u);
    EXPECT_EQ(rd32(68), 0xCAFEu);
    EXPECT_EQ(rd32(76), (uint32_t)(uintptr_t)tq->tid);
    // The user's bits 25 to 28 arrive at bits 17 to 20 of this word and its bits 19 to 24 at bits
    // 22 to 27. Bit 21 between them is expected set as well.
    EXPECT_EQ(rd32(84) >> 17, 0xFu | 1u << 4 | 0x3Fu << 5);
    EXPECT_EQ(b[98] | b[99] << 8, 0xBEEF);
    EXPECT_EQ(b[106], 0x1Fu);
}

/* ---- the requeue merge ---------------------------------------------------------------------- */

TEST_F(TxComplMpdu, RequeuedMpdusGoBackBeforeTheFirstHigherSequenceNumber)
{
    tx_send_tidq *tq = tid(1, 10);
    enqueue(tq->tid, {10, 12, 14});
    // Both requeued MPDUs belong before 14, so the tail must remain this very frame after the
    // merge.
    wal_tid_frame *last = tq->tid->frq.tail;
    user_status *u = user_done(tq, 1);
    tx_mpdu_list_append(&u->requeue_list, mpdu(11));
    tx_mpdu_list_append(&u->requeue_list, mpdu(13));
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(queue(tq->tid), (std::vector<uint16_t>{10, 11, 12, 13, 14}));
    EXPECT_EQ(tq->tid->frq.tail, last);
    EXPECT_EQ(tq->tid->sw_count, 5u);

    /* Past the queue's last MPDU the requeued ones end the queue. */
    u = user_done(tq, 1);
    // Nothing in the queue is higher than 15, so the merge reaches the end of the list and has to
    // move the tail as well, here to 16.
    tx_mpdu_list_append(&u->requeue_list, mpdu(15));
    tx_mpdu_list_append(&u->requeue_list, mpdu(16));
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(queue(tq->tid), (std::vector<uint16_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(tq->tid->frq.tail->seqno, 16u);

    /* Sequence numbers compare from the window start, across the wrap. */
    tx_send_tidq *w = tid(2, 4090);
    // Measured from 4090, 4094 is at distance 4, 4095 at 5 and 1 at 7, so 4095 belongs between the
    // two. A plain comparison would find no number above 4095 and put it last.
    enqueue(w->tid, {4094, 1});
    u = user_done(w, 1);
    tx_mpdu_list_append(&u->requeue_list, mpdu(4095));
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(queue(w->tid), (std::vector<uint16_t>{4094, 4095, 1}));
}

/* ---- the window ------------------------------------------------------------------------------ */

TEST_F(TxComplMpdu, TheWindowAdvancesByWhatIsDoneAndNeverPastWhatWasSent)
{
    struct row {
        const char *name;
        uint16_t dist; /* sent - acked */
        uint64_t enq;
        uint64_t acked;
        uint32_t advance;
        uint64_t compl_after;
        uint64_t enq_after;
    };
    // The advance is the run of finished MPDUs from the window start, limited by sent minus acked:
    // 64 acknowledged but 10 sent gives 10. The completion bitmap shifts logically, the enqueue
    // bitmap arithmetically, so all ones stay all ones. In the third row, 0xF80000000000000F
    // equals 0xFF with bit 63 set, shifted right by 4 with sign fill. With no advance the enqueue
    // bitmap keeps its value.
    const row rows[] = {
        {"all 64 acknowledged, 10 sent", 10, ~0ull, ~0ull, 10, ~0ull >> 10, ~0ull},
        {"all 64 acknowledged, 100 sent", 100, ~0ull, ~0ull, 64, 0, ~0ull},
        {"the first four of eight", 8, 0xFF, 0x0F, 4, 0, 0xF80000000000000Full},
        {"nothing acknowledged", 8, 0xFF, 0, 0, 0, 0xFF},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tx_send_tidq tq{};
        // Starting at 4090 makes the sequence number wrap at 12 bits: an advance of 10 ends at 4
        // and one of 64 at 58.
        tq.ssn = 4090;
        tq.acked = 500;
        tq.sent = (uint16_t)(500 + r.dist);
        tq.enq_bitmap[0] = (uint32_t)r.enq;
        tq.enq_bitmap[1] = (uint32_t)(r.enq >> 32);
        tx_send_ba_window_advance(&tq, r.acked, 0, 0);
        EXPECT_EQ(tq.ssn, (4090 + r.advance) & 0xFFFu);
        EXPECT_EQ(tq.acked, 500 + r.advance);
        EXPECT_EQ((uint64_t)tq.compl_bitmap[0] | (uint64_t)tq.compl_bitmap[1] << 32, r.compl_after);
        EXPECT_EQ((uint64_t)tq.enq_bitmap[0] | (uint64_t)tq.enq_bitmap[1] << 32, r.enq_after);
    }
    /* Shifts of 64 or more give 0 (all ones for the arithmetic shift). */
    EXPECT_EQ(tx_send_shr64(~0ull, 64), 0u);
    // C++ leaves a shift by the operand's width or more undefined, so the helpers have to treat
    // these counts apart. The row above that advances by 64 depends on it.
    EXPECT_EQ(tx_send_shr64(~0ull, 100), 0u);
    EXPECT_EQ(tx_send_sar64(1ull << 63, 64), ~0ull);
    EXPECT_EQ(tx_send_sar64(1, 70), 0u);
}

TEST_F(TxComplMpdu, BitmapsOfAWindowFarBehindAlignToNothing)
{
    tx_send_tidq *tq = tid(3, 200);
    tq->sent = 10;
    tq->enq_bitmap[0] = 0x3;
    user_status *u = user_done(tq, 0);
    // The user's 64 bits start at 100 and cover sequence numbers up to 163, so they end before the
    // window start at 200.
    u->ssn = 100;
    // With every bit set, a wrong alignment would complete the two enqueued MPDUs and move the
    // window.
    u->ack_bitmap[0] = u->ack_bitmap[1] = ~0u;
    tx_isr::commit(c);
    (void)dsr();
    /* Nothing of the user's bitmaps lies in the window: nothing advances. */
    EXPECT_EQ(tq->ssn, 200u);
    EXPECT_EQ(tq->compl_bitmap[0], 0u);
}

/* ---- peer counters --------------------------------------------------------------------------- */

TEST_F(TxComplMpdu, TwentyNoResponseCompletionsRaiseOnePeerEventAndRestartTheCount)
{
    tx_send_tidq *tq = tid(6);
    // All n entries are committed before a single run of the DSR, so the count must also be right
    // when many completions are handled together.
    auto no_resp = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            user_done(tq, 2)->no_resp = 1;
            tx_isr::commit(c);
        }
        (void)dsr();
    };
    /* The event's record is as long as its layout: none is refused. */
    const uint32_t refused = wal_peer_notify_event_refused();
    no_resp(19);
    EXPECT_EQ(c->stats.no_resp_events, 0u);
    EXPECT_EQ(tx_send_peer_compl_get(&pdev_, 7)->no_resp, 19u);
    // The twentieth completion in a row raises the event and sets the count back to 0. The full 20
    // needed for the next event show that nothing is carried over.
    no_resp(1);
    EXPECT_EQ(c->stats.no_resp_events, 1u);
    EXPECT_EQ(tx_send_peer_compl_get(&pdev_, 7)->no_resp, 0u);
    no_resp(20);
    EXPECT_EQ(c->stats.no_resp_events, 2u);
    EXPECT_EQ(wal_peer_notify_event_refused(), refused);
    /* Any other outcome restarts the count. */
    no_resp(5);
    (void)user_done(tq, 0);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(tx_send_peer_compl_get(&pdev_, 7)->no_resp, 0u);
}

TEST_F(TxComplMpdu, QosNullStallsCountOnlyWithAThreshold)
{
    tx_send_tidq *tq = tid(23);
    auto stalls = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            user_status *u = user_done(tq, 1);
            u->fc = 0x00C8;
            u->ppdu_rec[2] = 3u << 27;
            tx_isr::commit(c);
        }
        (void)dsr();
    };
    const uint32_t before = resets();
    // The threshold has not been set yet, so six stalls leave even the stall counter at 0.
    stalls(6);
    EXPECT_EQ(c->qosnull_stall_cnt, 0u);
    EXPECT_EQ(c->stats.qosnull_resets, 0u);
    tx_send_compl_cfg_get()->qosnull_stall_thresh = 3;
    // Log lines are counted from this position, after the threshold is set.
    const uint32_t seq = wlan_log_mem_written();
    stalls(2);
    EXPECT_EQ(c->qosnull_stall_cnt, 2u);
    // The third stall reaches the threshold of 3: it requests one device reset and clears the
    // counter, so a new series has to start from nothing.
    stalls(1);
    EXPECT_EQ(c->stats.qosnull_resets, 1u);
    EXPECT_EQ(c->qosnull_stall_cnt, 0u);
    EXPECT_EQ(wal_test::log_count(seq, "pdev=%d, QoS NULL stall by CCA error, trigger dev reset!"), 1u);
    EXPECT_EQ(resets() - before, 1u);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 9u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 1u);
}

TEST_F(TxComplMpdu, AcknowledgementsStampThePeersActivityTimes)
{
    tx_send_tidq *tq = tid(17);
    user_status *u = user_done(tq, 0);
    u->ts_lo = 0x1000;
    u->ts_hi = 2;
    tx_isr::commit(c);
    (void)dsr();
    const tx_send_peer_compl *pc = tx_send_peer_compl_get(&pdev_, 7);
    // Index 0 of the pair holds the low timestamp word and index 1 the high one. TID 17 stamps the
    // management time in addition to the general acknowledgement and completion times.
    EXPECT_EQ(pc->last_ack_ts[0][0], 0x1000u);
    EXPECT_EQ(pc->last_ack_ts[0][1], 2u);
    EXPECT_EQ(pc->mgmt_ack_ts[0], 0x1000u);
    EXPECT_EQ(pc->last_compl_ts[0][0], 0x1000u);
}

}  // namespace
