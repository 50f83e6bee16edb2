/*
 * The anchor-link frame-queue migration of a multi-link peer: the old
 * link's peer (the fixture's) and a second peer of the same chip as the
 * third link record.  Frames are the test's own descriptors over buffers
 * of the soc arena, which the region table maps, so the migration finds
 * their headers by bus address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "wal/wal_ast.h"
#include "wal/wal_tx_anchor.h"
#include "wal/wal_tx_flush.h"

namespace {

using namespace conn_pause_test;

const uint8_t kPeer2Mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr uint32_t kMlId = 3;

struct frame_spec {
    uint16_t fc;
};

class Anchor : public ConnPause {
protected:
    wal_peer *np = nullptr;
    wal_ml_peer *ml = nullptr;
    std::vector<wal_tid_frame> frames;
    std::vector<uint8_t *> bufs;

    uint32_t dsr_base = 0; /* frame lists completed before the test */

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        dsr_base = wal_tx_compl_dsr_asked_get()->count;
        g_tx_send_mlo_frameq_all = 0;
        ml_links(kMlId);
        ASSERT_FALSE(HasFatalFailure());
        ml = wal_get_ml_peer_noassert(kMlId);
        ASSERT_NE(ml, nullptr);
        np = create(ap, kPeer2Mac);
        ASSERT_NE(np, nullptr);
        qp(np)->type_flags |= QPEER_T_QOS;
        /* The second peer is this chip's third link of the multi-link
         * peer. */
        ml->links[2].link_word =
            WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 2u << WAL_ML_LINK_HW_SHIFT | 2u << WAL_ML_LINK_IDX_SHIFT;
        ml->links[2].peer_word = np->sw_peer_id | (uint32_t)ap->vdev_id << 16;
        qp(np)->ml_peer = ml;
        __atomic_fetch_or(&qp(np)->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
        frames.reserve(16);
    }
    void TearDown() override
    {
        if (np != nullptr) {
            ml->links[2] = wal_ml_link{0, 0xFFFFu, 0};
            qp(np)->ml_peer = nullptr;
            __atomic_fetch_and(&qp(np)->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
            for (wal_peer *p : {peer, np})
                for (wal_tid *t = p->tid_head; t != nullptr; t = t->next)
                    t->frq = wal_tid_frq{};
        }
        g_tx_send_mlo_frameq_all = 0;
        ConnPause::TearDown();
    }
    /* Frames of the given frame controls queued on t, each a 24-byte
     * header in a mapped buffer, addresses filled with 0xEE. */
    void queue(wal_tid *t, std::initializer_list<frame_spec> specs)
    {
        t->frq = wal_tid_frq{};
        t->frq.per_frame = 1;
        for (const frame_spec &s : specs) {
            auto *b = static_cast<uint8_t *>(cmnos_allocram_soc_arena(64));
            ASSERT_NE(b, nullptr);
            memset(b, 0xEE, 64);
            b[0] = (uint8_t)s.fc, b[1] = (uint8_t)(s.fc >> 8);
            uint64_t pa = 0;
            ASSERT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)b, &pa));
            frames.emplace_back();
            wal_tid_frame &f = frames.back();
            f.bytes = 24;
            f.buf_addr[0] = (uint32_t)pa;
            f.buf_addr[1] = (uint32_t)(pa >> 32);
            if (t->frq.tail != nullptr)
                t->frq.tail->next = &f;
            else
                t->frq.head = &f;
            t->frq.tail = &f;
            t->frq.num_mpdus++;
            t->frq.bytes += 24;
            t->num_mpdus_pending++;
            t->sw_count++;
            bufs.push_back(b);
        }
    }
    static uint32_t len(const wal_tid_frame *f)
    {
        uint32_t n = 0;
        for (; f != nullptr; f = f->next)
            n++;
        return n;
    }
    void migrate()
    {
        owner([&] { tx_send_anchor_link_migrate(peer); });
    }
};

/* TID 17: a block-ack request behind two data frames moves alone, with the
 * new link's addresses; the old queue keeps its data frames. */
TEST_F(Anchor, ATid17QueueMovesOnlyItsBlockAckRequest)
{
    wal_tid *ot = tid(peer, 17), *nt = tid(np, 17);
    ASSERT_NE(ot, nullptr);
    ASSERT_NE(nt, nullptr);
    queue(ot, {{0x0088}, {0x0088}, {0x0084}});
    wal_tid_frame *bar = &frames[2];
    const uint32_t seq = wlan_log_mem_written();
    migrate();
    EXPECT_EQ(len(ot->frq.head), 2u);
    EXPECT_EQ(ot->frq.num_mpdus, 2);
    EXPECT_EQ(ot->frq.tail, &frames[1]) << "the old queue keeps its tail and is not reset";
    EXPECT_EQ(ot->num_mpdus_pending, 2u);
    ASSERT_EQ(nt->frq.head, bar);
    EXPECT_EQ(nt->frq.num_mpdus, 1);
    EXPECT_EQ(nt->num_mpdus_pending, 1u);
    uint8_t ra[6] = {};
    ASSERT_EQ(wal_peer_copy_mac_addr(pdev, np->ast_index, ra), 0);
    EXPECT_EQ(memcmp(bufs[2] + 4, ra, 6), 0) << "receiver: the new link's peer";
    EXPECT_EQ(memcmp(bufs[2] + 10, ap->mac_addr, 6), 0) << "transmitter: the new link's own address";
    EXPECT_EQ(bufs[0][4], 0xEE) << "data frames are not rewritten";
    EXPECT_EQ(log_count(seq, "Anchor_Link BAR frame"), 1u);
    const auto l = logs_since(seq, "Anchor_Link old cnt %d migrated mpdus %d total mpdus %d\n");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 1u);
    EXPECT_EQ(l[0].args[2], 1u);
    EXPECT_EQ(ot->hold_cnt, 0u);
    EXPECT_EQ(nt->hold_cnt, 0u);
}

/* TID 31: every frame moves, held frames of the new TID join its list
 * first, and the old queue is reset. */
TEST_F(Anchor, ATid31QueueMovesEveryFrameAndIsReset)
{
    wal_tid *ot = tid(peer, 31), *nt = tid(np, 31);
    ASSERT_NE(ot, nullptr);
    ASSERT_NE(nt, nullptr);
    queue(ot, {{0x00D0}, {0x0084}, {0x0040}});
    /* One frame that arrived at the new TID while it was held. */
    frames.emplace_back();
    wal_tid_frame *held = &frames.back();
    held->bytes = 30;
    nt->frq.held_head = nt->frq.held_tail = held;
    nt->frq.held_cnt = 1;
    ot->frq.last_seq = 77;
    const int32_t out_before = np->lframe_out_tid31;
    const uint32_t seq = wlan_log_mem_written();
    migrate();
    EXPECT_EQ(ot->frq.head, nullptr);
    EXPECT_EQ(ot->frq.tail, nullptr);
    EXPECT_EQ(ot->frq.num_mpdus, 0);
    EXPECT_EQ(ot->frq.bytes, 0u);
    EXPECT_EQ(ot->frq.last_seq, 77u);
    ASSERT_EQ(len(nt->frq.head), 4u);
    EXPECT_EQ(nt->frq.head, held) << "held frames first";
    EXPECT_EQ(nt->frq.num_mpdus, 4);
    EXPECT_EQ(nt->frq.held_cnt, 0u);
    EXPECT_EQ(nt->frq.bytes, 30u + 3 * 24u);
    EXPECT_EQ(nt->num_mpdus_pending, 4u);
    uint8_t ra[6] = {};
    ASSERT_EQ(wal_peer_copy_mac_addr(pdev, np->ast_index, ra), 0);
    EXPECT_EQ(memcmp(bufs[1] + 4, ra, 6), 0) << "the control frame is rewritten";
    EXPECT_EQ(bufs[0][4], 0xEE) << "management frames keep their addresses";
    /* Three frames moved (the new peer's TID-31 frames out follow them),
     * four with the held one on the new queue. */
    EXPECT_EQ(np->lframe_out_tid31 - out_before, 3);
    const auto l = logs_since(seq, "Anchor_Link old cnt %d migrated mpdus %d total mpdus %d\n");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 3u);
    EXPECT_EQ(l[0].args[2], 4u);
}

/* A data TID of a multi-link frame queue is emptied through the
 * completion path, never moved; without the multi-link mark it is left
 * alone. */
TEST_F(Anchor, ADataTidIsCompletedNotMoved)
{
    wal_tid *ot = tid(peer, 5), *nt = tid(np, 5);
    ASSERT_NE(ot, nullptr);
    ASSERT_NE(nt, nullptr);
    ot->tid_flags |= WAL_TID_SWF_SW_QUEUE;
    queue(ot, {{0x0088}, {0x0088}});
    wal_tid_frame *first = ot->frq.head;
    migrate();
    EXPECT_EQ(ot->frq.num_mpdus, 2) << "not a multi-link frame queue";
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count - dsr_base, 0u);

    ot->byte_flags |= WAL_TID_BF_ML_FRAMEQ;
    const uint32_t seq = wlan_log_mem_written();
    migrate();
    EXPECT_EQ(ot->frq.head, nullptr);
    EXPECT_EQ(ot->frq.num_mpdus, 0);
    EXPECT_EQ(nt->frq.head, nullptr) << "never moved";
    const wal_tx_compl_dsr_asked *f = wal_tx_compl_dsr_asked_get();
    EXPECT_EQ(f->count - dsr_base, 1u);
    EXPECT_EQ(f->status, 255u);
    EXPECT_EQ(f->frames, first);
    EXPECT_EQ(log_count(seq, "Anchor_Link Empty Data Frameq tid %d num_mpdus %d"), 1u);

    /* The soc-wide switch makes every frame queue a multi-link one. */
    ot->byte_flags &= (uint8_t)~WAL_TID_BF_ML_FRAMEQ;
    g_tx_send_mlo_frameq_all = 1;
    queue(ot, {{0x0088}});
    migrate();
    EXPECT_EQ(ot->frq.num_mpdus, 0);
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count - dsr_base, 2u);
}

/* A count of 0 ends the TID's work after its first log line. */
TEST_F(Anchor, ACountOf0EndsTheTidAfterTheFirstLine)
{
    wal_tid *ot = tid(peer, 31), *nt = tid(np, 31);
    ASSERT_NE(ot, nullptr);
    ASSERT_NE(nt, nullptr);
    frames.emplace_back();
    nt->frq.held_head = nt->frq.held_tail = &frames.back();
    nt->frq.held_cnt = 1;
    const uint32_t seq = wlan_log_mem_written();
    migrate();
    uint32_t lines31 = 0;
    for (const auto &l : logs_since(seq, "Anchor_Link Frameq movement for tid %d num_mpdus %d"))
        if (l.args[0] == 31u) {
            lines31++;
            EXPECT_EQ(l.args[1], 0u);
        }
    EXPECT_EQ(lines31, 1u);
    EXPECT_EQ(nt->frq.held_cnt, 1u) << "the new TID is not touched";
    EXPECT_EQ(log_count(seq, "Anchor_Link old cnt %d migrated mpdus %d total mpdus %d\n"), 0u);
}

/* Without a TID of the same number on the new link, or without a new
 * link, the TID is skipped with an error trace and its frames stay. */
TEST_F(Anchor, AMissingNewTidOrPeerLeavesTheFramesInPlace)
{
    wal_tid *ot = tid(peer, 31);
    ASSERT_NE(ot, nullptr);
    queue(ot, {{0x00D0}, {0x0084}});
    const int8_t tr = trace_index();
    migrate();
    EXPECT_EQ(ot->frq.num_mpdus, 2);
    EXPECT_EQ(len(ot->frq.head), 2u);
    EXPECT_NE(trace_index(), tr) << "the skip's error trace";
    EXPECT_EQ(bufs[1][4], 0xEE);

    /* The new link's peer being deleted: no new peer. */
    ASSERT_NE(tid(np, 31), nullptr);
    __atomic_fetch_or(&qp(np)->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    const int8_t tr2 = trace_index();
    migrate();
    __atomic_fetch_and(&qp(np)->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(ot->frq.num_mpdus, 2);
    EXPECT_EQ(len(ot->frq.head), 2u);
    EXPECT_NE(trace_index(), tr2) << "the skip's error trace";
    /* Once the peer is back the frames move. */
    migrate();
    EXPECT_EQ(ot->frq.num_mpdus, 0);
    wal_tid *nt = wal_peer_get_tid(np, 31);
    ASSERT_NE(nt, nullptr);
    EXPECT_EQ(len(nt->frq.head), 2u);
}

}  // namespace
