/*
 * Anchor-link migration of a multi-link station: two link peers of this
 * chip (the fixture's peer, link 0 and the anchor, and a second peer as
 * link 2).  The migration runs on a task playing the MLO manager's thread;
 * the test plays "WLAN_TX_DE" and the scheduler thread, taking message 174
 * from their queues and running its handler there, so the order in which
 * the threads meet is the one the migration imposes.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "sched/sched_algo_req.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_anchor.h"
#include "wal/wal_tx_compl.h"

namespace conn_pause_test {
namespace {

const uint8_t kPeer2Mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr uint32_t kMlId = 3;
constexpr uint32_t kMloMgr = kBe; /* the thread the migration runs on */
const char kStart[] = "Anchor_Link START Migration old link peer_id %d, new link peer id %d";
const char kEnd[] = "Anchor_Link Migration Ended new link is peer_id %d\n";
const char kAbort[] = "Anchor_Link TX abort old_peer id %d\n";
const char kFailed[] = "Anchor_Link Migration failed: tx:%x reset_cause %x";

class AnchorMig : public ConnPause {
protected:
    wal_peer *np = nullptr;
    wal_ml_peer *ml = nullptr;
    uint32_t anchor_at_txde_resume = 0xFF; /* the anchor index "WLAN_TX_DE" saw as it went on */
    /* A frame waiting on the old link's TID 31, and that TID of both links. */
    wal_tid_frame mgmt_frame{};
    wal_tid *old31 = nullptr, *new31 = nullptr;
    uint32_t trace_base = 0; /* debug-trace records written before the test */
    uint32_t trace_cats = 0; /* the migration module's trace categories before */

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        /* The migration's steps reach the debug trace once the host lets
         * category 1 of their module through. */
        wlan_dbg_trace_init();
        trace_cats = wlan_dbg_trace_filter_get()->cat_mask[WAL_ML_ANCHOR_TRACE_MODULE];
        wlan_dbg_trace_set_category_mask(WAL_ML_ANCHOR_TRACE_MODULE, trace_cats | 1u << 1);
        trace_base = wlan_dbg_trace_ctl_get()->wr_cnt;
        ml_links(kMlId);
        ASSERT_FALSE(HasFatalFailure());
        ml = wal_get_ml_peer_noassert(kMlId);
        ASSERT_NE(ml, nullptr);
        np = create(ap, kPeer2Mac);
        ASSERT_NE(np, nullptr);
        ml->links[2].link_word =
            WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 2u << WAL_ML_LINK_HW_SHIFT | 2u << WAL_ML_LINK_IDX_SHIFT;
        ml->links[2].peer_word = np->sw_peer_id | (uint32_t)ap->vdev_id << 16;
        qp(np)->ml_peer = ml;
        __atomic_fetch_or(&qp(np)->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
        /* Link 0 is the anchor, in its link bit and its address entry. */
        ml->id_word &= ~(3u << WAL_ML_ID_ANCHOR_SHIFT);
        ml->links[0].link_word |= WAL_ML_LINK_ANCHOR;
        ASSERT_EQ(wal_ml_peer_set_ast_anchor(peer, pdev, 1), WAL_AST_OK);
        tx()->ready = 1;
        queue_tid31();
    }
    void TearDown() override
    {
        wlan_dbg_trace_set_category_mask(WAL_ML_ANCHOR_TRACE_MODULE, trace_cats);
        for (wal_tid *t : {old31, new31})
            if (t != nullptr) {
                t->frq = wal_tid_frq{};
                t->num_mpdus_pending = 0;
                t->sw_count = 0;
            }
        for (wal_peer *p : {peer, np})
            if (p != nullptr)
                p->lframe_out = p->lframe_out_tid31 = 0;
        if (np != nullptr) {
            ml->links[2] = wal_ml_link{0, 0xFFFFu, 0};
            qp(np)->ml_peer = nullptr;
            __atomic_fetch_and(&qp(np)->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
        }
        ConnPause::TearDown();
    }
    wal_tx_pdev_ctx *tx() { return static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx); }
    /* One frame of the old link waits on its TID 31 (every frame of that
     * TID moves with the anchor). */
    void queue_tid31()
    {
        old31 = tid(peer, WAL_MLO_MGMT_TID);
        new31 = tid(np, WAL_MLO_MGMT_TID);
        ASSERT_NE(old31, nullptr);
        ASSERT_NE(new31, nullptr);
        mgmt_frame.bytes = 24;
        old31->frq.head = old31->frq.tail = &mgmt_frame;
        old31->frq.num_mpdus = 1;
        old31->frq.bytes = mgmt_frame.bytes;
        old31->num_mpdus_pending = 1;
        old31->sw_count = 1;
        peer->lframe_out = peer->lframe_out_tid31 = 1;
    }
    /* The steps the migrations traced since the set-up, in order. */
    static std::vector<uint32_t> steps_since(uint32_t cnt)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        std::vector<uint32_t> out;
        for (uint32_t i = cnt; i < c->wr_cnt; i++) {
            const uint8_t *r = c->recs + (i % c->num_recs) * c->rec_size;
            uint32_t w[3];
            memcpy(w, r, sizeof(w));
            if ((w[0] & WLAN_DBG_TRACE_W0_MODULE_MASK) == WAL_ML_ANCHOR_TRACE_MODULE && w[1] == WAL_ML_ANCHOR_TRACE_ID)
                out.push_back(w[2]);
        }
        return out;
    }
    std::vector<uint32_t> steps() const { return steps_since(trace_base); }
    /* The resume requests posted to the pdev's completion thread. */
    uint32_t resume_requests()
    {
        uint32_t n = 0;
        for (const auto &m : threads.take(wal_pdev_peer_thread_id(pdev, 0)))
            n += m.id == SCHED_REQ_REPLY_MSG_ID;
        return n;
    }
    /* Whether the waiting frame left the old link for the new one. */
    bool frame_moved() const { return old31->frq.head == nullptr && new31->frq.head == &mgmt_frame; }
    bool frame_stayed() const { return old31->frq.head == &mgmt_frame && new31->frq.head == nullptr; }
    uint32_t anchor_idx() { return (ml->id_word >> WAL_ML_ID_ANCHOR_SHIFT) & 3u; }
    static bool ast_anchor(wal_peer *p) { return (wal_ast_peer_entry(p)->w[8] & WAL_AST_W8_ANCHOR) != 0; }

    /* Waits (bounded) for message 174 on the stand-in of thread tid; the
     * queue is read under its writers' mutex. */
    bool wait_174(uint32_t tid, uint64_t *p1)
    {
        for (int i = 0; i < 4000; i++) {
            cmnos_thread_blk *b = threads.blk(tid);
            kora_mutex_lock(&b->main_fifo.mutex);
            auto msgs = threads.take(tid);
            kora_mutex_unlock(&b->main_fifo.mutex);
            for (const auto &m : msgs) {
                if (m.id == WAL_ML_ANCHOR_SYNC_MSG_ID) {
                    memcpy(p1, m.payload.data(), 8);
                    return true;
                }
            }
            kora_sleep_ticks(kora_us_to_ticks(500));
        }
        return false;
    }

    /* Runs the migration to new_idx with the threads met in turn;
     * *parked_seen says whether "WLAN_TX_DE" was still parked when the
     * scheduler met the migration. */
    void migrate(uint32_t new_idx, bool *parked_at_sched = nullptr)
    {
        std::atomic<int> txde_done{0};
        test_support::task mig, txde;
        mig.start(
            [&] {
                cmnos_thread_register_foreign(kMloMgr, "mlomgr");
                wal_ml_peer_anchor_migrate(new_idx, ml);
            },
            "anchor_mig");
        uint64_t p1 = 0;
        ASSERT_TRUE(wait_174(kTxDe, &p1)) << "message 174 to WLAN_TX_DE";
        EXPECT_EQ(p1, (uint64_t)(uintptr_t)pdev);
        txde.start(
            [&] {
                cmnos_thread_register_foreign(kTxDe, "txde");
                wal_ml_peer_anchor_sync_hdlr(nullptr, p1, 0, 0);
                anchor_at_txde_resume = anchor_idx();
                txde_done = 1;
            },
            "anchor_txde");
        ASSERT_TRUE(wait_174(kPauseOwner, &p1)) << "message 174 to the scheduler thread";
        if (parked_at_sched != nullptr)
            *parked_at_sched = txde_done == 0;
        on_thread(kPauseOwner, [&] { wal_ml_peer_anchor_sync_hdlr(nullptr, p1, 0, 0); });
        mig.join();
        txde.join();
        EXPECT_EQ(txde_done, 1) << "the transmit data engine went on";
    }
};

TEST_F(AnchorMig, TheRolesMoveAfterBothThreadsMetAndTheStepsAreBracketedByTheLogs)
{
    const uint32_t seq = wlan_log_mem_written();
    bool parked = false;
    migrate(2, &parked);
    EXPECT_TRUE(parked) << "WLAN_TX_DE stays parked past the scheduler's rendezvous";
    EXPECT_EQ(anchor_at_txde_resume, 2u) << "WLAN_TX_DE goes on only once the roles have switched";
    EXPECT_EQ(anchor_idx(), 2u);
    EXPECT_TRUE(ml->links[2].link_word & WAL_ML_LINK_ANCHOR);
    EXPECT_FALSE(ml->links[0].link_word & WAL_ML_LINK_ANCHOR);
    EXPECT_TRUE(ast_anchor(np));
    EXPECT_FALSE(ast_anchor(peer));
    EXPECT_EQ(steps(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(frame_moved()) << "the old link's frames moved";
    EXPECT_EQ(np->lframe_out_tid31, 1);
    const auto start = logs_since(seq, kStart), end = logs_since(seq, kEnd);
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(start[0].args[0], (uint32_t)peer->sw_peer_id);
    EXPECT_EQ(start[0].args[1], (uint32_t)np->sw_peer_id);
    EXPECT_EQ(end[0].args[0], (uint32_t)np->sw_peer_id);
    EXPECT_EQ(pdev->mig_tx_flags & WAL_PDEV_MIG_TX_F_PEER, 0u) << "the migration flag is cleared";
}

TEST_F(AnchorMig, MigratingToTheCurrentAnchorRunsEveryStep)
{
    migrate(0);
    EXPECT_EQ(steps(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(anchor_idx(), 0u);
    EXPECT_TRUE(ml->links[0].link_word & WAL_ML_LINK_ANCHOR);
    EXPECT_TRUE(ast_anchor(peer)) << "set again after the clear";
    EXPECT_TRUE(frame_moved()) << "the frame queues move also when the anchor stays";
}

/* The transmit state and the abort's answer decide abort, reset and
 * resume request. */
struct abort_case {
    const char *name;
    uint8_t ready;         /* transmit state */
    uint32_t ctx_flags;    /* completion context flags set */
    uint32_t abort_result; /* the abort's answer */
    uint32_t aborts, fails, resets, resume_reqs;
};

class AnchorAbort : public AnchorMig, public ::testing::WithParamInterface<abort_case> {};

TEST_P(AnchorAbort, AbortsOnlyARunningPdevAndResetsWhenTheAbortFails)
{
    const abort_case &c = GetParam();
    tx()->ready = c.ready;
    tx_send_compl_ctx *cc = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(cc, nullptr);
    __atomic_fetch_or(&cc->flags, c.ctx_flags, __ATOMIC_SEQ_CST);
    wal_tx_abort_script_get()->abort_result = c.abort_result;
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = wlan_log_mem_written();
    migrate(2);
    __atomic_fetch_and(&cc->flags, ~c.ctx_flags, __ATOMIC_SEQ_CST);
    EXPECT_EQ(logs_since(seq, kAbort).size(), c.aborts);
    EXPECT_EQ(logs_since(seq, kFailed).size(), c.fails);
    EXPECT_EQ(whal_reset_last()->count - resets, c.resets);
    if (c.resets != 0) {
        EXPECT_EQ(whal_reset_last()->cause, WAL_ML_ANCHOR_RESET_CAUSE);
        const auto f = logs_since(seq, kFailed);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].args[1], WAL_ML_ANCHOR_RESET_CAUSE);
    }
    EXPECT_EQ(resume_requests(), c.resume_reqs);
    EXPECT_EQ(steps().size(), 5u) << "the migration continues";
    EXPECT_EQ(anchor_idx(), 2u);
}

const abort_case k_aborts[] = {
    {"RunningPdevIsAbortedAndResumed", 1, 0, 1, 1, 0, 0, 1},
    {"FailedAbortResetsWithCause24AndContinues", 1, 0, 0, 1, 1, 1, 1},
    {"StoppedPdevIsNotAborted", 0, 0, 1, 0, 0, 0, 0},
    {"AnAbortUnderWayForbidsIt", 1, TX_CTX_F_ABORT, 1, 0, 0, 0, 0},
    {"PauseOffForbidsIt", 1, TX_CTX_F_PAUSE_OFF, 1, 0, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, AnchorAbort, ::testing::ValuesIn(k_aborts),
                         [](const ::testing::TestParamInfo<abort_case> &i) { return std::string(i.param.name); });

/* An old anchor on the partner chip: no rendezvous, the roles move. */
TEST_F(AnchorMig, AnOldAnchorOnThePartnerChipOnlyMovesTheRoles)
{
    ml->id_word |= 1u << WAL_ML_ID_ANCHOR_SHIFT;
    ml->links[1].link_word |= WAL_ML_LINK_ANCHOR;
    ml->links[0].link_word &= ~WAL_ML_LINK_ANCHOR;
    ASSERT_EQ(wal_ml_peer_set_ast_anchor(peer, pdev, 0), WAL_AST_OK);
    on_thread(kMloMgr, [&] { wal_ml_peer_anchor_migrate(2, ml); });
    EXPECT_EQ(anchor_idx(), 2u);
    EXPECT_TRUE(ml->links[2].link_word & WAL_ML_LINK_ANCHOR);
    EXPECT_FALSE(ml->links[1].link_word & WAL_ML_LINK_ANCHOR);
    EXPECT_TRUE(ast_anchor(np));
    EXPECT_TRUE(steps().empty()) << "nothing of this chip drains";
    EXPECT_EQ(threads.take(kTxDe).size(), 0u) << "no rendezvous";
    EXPECT_TRUE(frame_stayed()) << "no frame queue of this chip moves";
}

/* Links the run cannot take are refused before anything moves. */
TEST_F(AnchorMig, ALinkWithoutAPeerOnThisChipIsRefused)
{
    for (uint32_t idx : {1u, 3u, 7u}) {
        SCOPED_TRACE(idx);
        const int8_t t = trace_index();
        on_thread(kMloMgr, [&] { wal_ml_peer_anchor_migrate(idx, ml); });
        EXPECT_NE(trace_index(), t);
        EXPECT_EQ(anchor_idx(), 0u);
        EXPECT_TRUE(ast_anchor(peer));
    }
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(threads.take(kTxDe).size(), 0u) << "nothing posted";
    on_thread(kMloMgr, [&] { wal_ml_peer_anchor_migrate(2, nullptr); });
    EXPECT_TRUE(steps().empty());
}

/* The address entry's anchor bit is word 8 bit 22 and nothing else. */
TEST_F(AnchorMig, TheAnchorBitIsWord8Bit22)
{
    wal_ast_entry *e = wal_ast_peer_entry(np);
    ASSERT_NE(e, nullptr);
    wal_ast_entry before = *e;
    ASSERT_EQ(wal_ml_peer_set_ast_anchor(np, pdev, 1), WAL_AST_OK);
    for (uint32_t w = 0; w < WAL_AST_ENTRY_WORDS; w++)
        EXPECT_EQ(e->w[w], before.w[w] | (w == 8 ? 0x00400000u : 0u)) << "word " << w;
    ASSERT_EQ(wal_ml_peer_set_ast_anchor(np, pdev, 0), WAL_AST_OK);
    EXPECT_EQ(e->w[8], before.w[8]);
    EXPECT_EQ(wal_ml_peer_set_ast_anchor(nullptr, pdev, 1), WAL_AST_EINVAL);
}

/* The other threads' side of message 174. */
TEST_F(AnchorMig, OnOtherThreadsMessage174DoesNothing)
{
    kora_sem_t *done = &tx()->sem[WAL_TX_SEM_ANCHOR_DONE];
    on_thread(kRt0, [&] { wal_ml_peer_anchor_sync_hdlr(nullptr, (uint64_t)(uintptr_t)pdev, 0, 0); });
    EXPECT_NE(kora_sem_try_down(done), KORA_EOK);
    on_thread(kPauseOwner, [&] { wal_ml_peer_anchor_sync_hdlr(nullptr, (uint64_t)(uintptr_t)pdev, 0, 0); });
    EXPECT_EQ(kora_sem_try_down(done), KORA_EOK) << "the scheduler thread posts step-done";
    const int8_t t = trace_index();
    on_thread(kPauseOwner, [&] { wal_ml_peer_anchor_sync_hdlr(nullptr, 0, 0, 0); });
    EXPECT_NE(trace_index(), t) << "no pdev";
}

}  // namespace
}  // namespace conn_pause_test
