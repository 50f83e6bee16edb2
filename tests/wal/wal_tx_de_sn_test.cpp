// The transmit data engine's message 78 and the transmit side of a vdev's
// delete-all-peers: every TID's TQM sequence number is restored from its
// block-ack window or its queue's last MPDU, a queue already at the right
// number completes at once without a TQM command, and the delete-all
// marks the vdev's peers and sends the vdev's TQM dummy frame.
#include <gtest/gtest.h>

#include "tests/support/wal_tx_de_fixture.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_de_mgmt.h"

using namespace wal_tx_de_test;

namespace {

constexpr const char *kRestore = "restore SN (skip=%d): tid=%x, mpdu_last_seq_num=%X, next_sn=%X frameq=%p %x";

class TxDeSn : public TxDeTest {
protected:
    wal_tid *tid = nullptr;
    wal_tid_ba_win win{};
    wal_tqm_queue_desc qdesc{};
    void *saved_qdesc = nullptr;

    void SetUp() override
    {
        TxDeTest::SetUp();
        if (HasFatalFailure())
            return;
        /* A station without QoS: its data TID is 16. */
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, WAL_NON_QOS_TID, &tid, 0), WAL_TID_ALLOC_OK);
        ASSERT_TRUE(tid != nullptr && tid->tx != nullptr && tid->tx->tidq != nullptr);
        /* The window is the TID's TQM queue descriptor's. */
        saved_qdesc = tid->tx->tidq->tqm_desc;
        tid->tx->tidq->tqm_desc = &qdesc;
        hw_tqm::clear();
    }
    void TearDown() override
    {
        if (tid != nullptr && tid->tx != nullptr && tid->tx->tidq != nullptr)
            tid->tx->tidq->tqm_desc = saved_qdesc;
        TxDeTest::TearDown();
    }
    void window(uint16_t start, uint64_t bitmap)
    {
        win.start_sn = start;
        win.bitmap = bitmap;
        qdesc.ba_win = &win;
    }
};

TEST_F(TxDeSn, NextSequenceNumberFromTheWindowOrTheLastMpdu)
{
    struct row {
        bool win;
        uint16_t start;
        uint64_t bitmap;
        uint16_t last;
        uint32_t next;
    } rows[] = {
        {false, 0, 0, 0x123, 0x124},
        {false, 0, 0, 4095, 0},
        {true, 100, 0, 7, 100},
        {true, 4090, (1ull << 9) | 1ull, 0, 4},
        {true, 0, 1ull << 63, 0, 64},
    };
    for (const row &r : rows) {
        qdesc.ba_win = nullptr;
        if (r.win)
            window(r.start, r.bitmap);
        tid->frq.last_seq = r.last;
        EXPECT_EQ(wal_tx_de_next_sn(tid), r.next) << r.start << " " << r.last;
    }
}

TEST_F(TxDeSn, AQueueAtNextSnMinusOneSendsNoCommandAndCompletesAtOnce)
{
    /* Window start 4090, highest bit 9: next_sn 4, and the last MPDU is 3. */
    window(4090, (1ull << 9) | (1ull << 2));
    tid->frq.last_seq = 3;
    const size_t cmds = hw_tqm::commands().size();
    __atomic_fetch_or(&tid->sched_state, WAL_TID_SS_SN_SYNC_PENDING, __ATOMIC_SEQ_CST);
    wal_tx_de_tid_restore_sn(pdev, tid);
    auto l = logs(kRestore);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 1u); /* skip */
    EXPECT_EQ(l[0][1], WAL_NON_QOS_TID);
    EXPECT_EQ(l[0][2], 3u);
    EXPECT_EQ(l[0][3], 4u);
    EXPECT_EQ(hw_tqm::commands().size(), cmds);
    /* The completion ran: restored, no longer pending. */
    EXPECT_EQ(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);
    EXPECT_NE(tid->sched_state & WAL_TID_SS_SN_SYNCED, 0u);
}

TEST_F(TxDeSn, ARestoreOfEveryPeerMarksEachTidAndSignalsTheRequester)
{
    wal_tx_de_sync *s = wal_tx_de_sync_get();
    const uint32_t done = s->done;
    tid->frq.last_seq = 0x40;
    wal_tx_de_restore_sn_all_peers(0);
    EXPECT_EQ(s->done, done + 1);
    EXPECT_EQ(kora_sem_try_down(&s->sem), 0);
    /* No window: next_sn is the last MPDU + 1, so the restore skips. */
    auto l = logs(kRestore);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back()[0], 1u);
    EXPECT_EQ(l.back()[3], 0x41u);
    EXPECT_EQ(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);

    /* A queue behind its window needs the TQM, whose command queue only
     * its owner thread fills: from here the TID stays pending. */
    window(0x40, 1ull << 5);
    wal_tx_de_restore_sn_all_peers(0);
    l = logs(kRestore);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back()[0], 0u);
    EXPECT_EQ(l.back()[3], 0x46u);
    EXPECT_NE(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);
    EXPECT_EQ(s->done, done + 2);

    /* A non-zero argument restores nothing but still answers. */
    tid->sched_state = tid->sched_state & ~WAL_TID_SS_SN_SYNC_PENDING;
    wal_tx_de_restore_sn_all_peers(1);
    EXPECT_EQ(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);
    EXPECT_EQ(s->done, done + 3);
}

TEST_F(TxDeSn, ACompletionForAPeerBeingDeletedOrAnUnknownTidDoesNothing)
{
    __atomic_fetch_or(&tid->sched_state, WAL_TID_SS_SN_SYNC_PENDING, __ATOMIC_SEQ_CST);
    const uint32_t cookie = (uint32_t)peer->sw_peer_id << 16 | WAL_NON_QOS_TID;
    wal_tx_de_tqm_ssn_sync_cb(pdev, 0, (cookie & ~0xFFu) | 9u); /* no TID 9 */
    wal_tx_de_tqm_ssn_sync_cb(pdev, 0, 0xFFFF0000u);            /* no such peer */
    set_state(peer, QPEER_F_DELETE_IN_PROGRESS);
    wal_tx_de_tqm_ssn_sync_cb(pdev, 0, cookie);
    clear_state(peer, QPEER_F_DELETE_IN_PROGRESS);
    EXPECT_NE(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);
    wal_tx_de_tqm_ssn_sync_cb(pdev, 0, cookie);
    EXPECT_EQ(tid->sched_state & WAL_TID_SS_SN_SYNC_PENDING, 0u);
}

TEST_F(TxDeSn, DeleteAllPeersMarksThePeersButTheBssPeerAndQueuesTheVdevsTqmDummy)
{
    const uint32_t slot_before = wal_tx_de_mgmt_rec_get()->pending_bitmap;
    wal_tx_de_delete_all_peer_handler(ap);
    EXPECT_EQ(logs("wal_tx_de_delete_all_peer_handler vdev_id = %d"),
              (std::vector<std::vector<uint32_t>>{{ap->vdev_id}}));
    EXPECT_EQ(ap->peer_bk->tx_marked, 1u);
    EXPECT_NE(peer->life_flags & WAL_PEER_LIFE_TX_DE, 0u);
    EXPECT_NE(qp(peer)->tx_del_state & QPEER_TX_DEL_MARKED, 0u);
    EXPECT_EQ(qp(bss)->tx_del_state & QPEER_TX_DEL_MARKED, 0u);
    EXPECT_EQ(qp(ap_peer)->tx_del_state & QPEER_TX_DEL_MARKED, 0u);
    /* The vdev's TQM dummy frame is outstanding in slot 4. */
    EXPECT_NE(wal_tx_de_mgmt_rec_get()->pending_bitmap & (1u << WAL_TX_DE_SLOT_VDEV_TQM), 0u);
    EXPECT_EQ(slot_before & (1u << WAL_TX_DE_SLOT_VDEV_TQM), 0u);
}

}  // namespace
