/*
 * What is done with a peer's TIDs: counting walks, marks, packet numbers,
 * purging, the first TID set-up, freeing a TID (and the last one), the
 * flush request to the transmit completion thread, and the dummy frames of
 * a vdev's delete-all into the TCL ring and the TQM.
 *
 * The soc's peer pools come from arenas on static buffers; each test starts
 * with fresh arenas and a forgotten peer state.  Peers are laid into the
 * slot table by hand, as creation would leave them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_tqm.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/sched_algo_special_double.h"
#include "tests/support/sched_algo_trigger_double.h"
#include "tests/support/wal_tqm_desc_post_double.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "tests/support/wal_tx_flush_req_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

using namespace wal_test;

alignas(64) uint8_t g_arena14[8 * 1024];

void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

class WalTid : public WalHandPeerTest {
protected:
    uint32_t trig_base = 0; /* triggers asked before the test */
    void configure() override
    {
        cmnos_allocram_arena_set(14, g_arena14, sizeof(g_arena14), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    }
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        if (HasFatalFailure())
            return;
        dsr_base = wal_tx_compl_dsr_asked_get()->count;
        flush_base = wal_tx_flush_req_asked_get()->count;
        trig_base = sched_algo_trigger_asked_get()->count;
        wal_tid_dummy_state_reset();
        vdev_.vdev_id = 5;
        *wal_vdev_del_all_tid_rec_get(&vdev_) = wal_vdev_del_all_tid_rec{};
    }

    wal_tid *alloc(uint32_t tidno)
    {
        wal_tid *t = nullptr;
        EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, tidno, &t, 0), WAL_TID_ALLOC_OK) << tidno;
        return t;
    }

    uint32_t dsr_base = 0, flush_base = 0; /* what the set-up asked */

    /* The pairs of frame lists completed, and the TID flushes asked, since
     * the set-up. */
    uint32_t completions() const { return wal_tx_compl_dsr_asked_get()->count - dsr_base; }
    uint32_t flushes() const { return wal_tx_flush_req_asked_get()->count - flush_base; }

    /* Free elements of the pools of slot. */
    uint32_t free_in(uint32_t slot)
    {
        uint32_t n = 0;
        for (pool_mgr_pool *p : set(slot)->pool)
            n += p != nullptr ? p->free_count : 0;
        return n;
    }

    /* Free elements of every pool a TID takes from. */
    std::vector<uint32_t> free_counts()
    {
        std::vector<uint32_t> v;
        for (uint32_t slot : {4u, 5u, 6u, 7u, 8u, 10u, 11u, 16u, 26u, 31u})
            for (pool_mgr_pool *p : set(slot)->pool)
                v.push_back(p != nullptr ? p->free_count : 0);
        return v;
    }
};

/* ---- counting walks ------------------------------------------------------------------------ */

TEST_F(WalTid, PendingCountsSkipTid29OnlyInTheSoftwareSum)
{
    wal_tid *t0 = alloc(0), *t5 = alloc(5), *t29 = alloc(29);
    t0->sw_count = 1;
    t0->hw_count = 10;
    t5->sw_count = 2;
    t5->host_count = 20;
    t29->sw_count = 4;
    t29->pending_count = 40;

    EXPECT_EQ(wal_peer_sw_pending_frames(&peer_), 3u);        /* 1 + 2, not TID 29's 4 */
    EXPECT_EQ(wal_peer_pending_frames(&peer_), 77u);          /* every TID, every count */
    EXPECT_EQ(wal_peer_tids_pending_sum(&peer_, 1u << 29, WAL_TID_COUNT_ALL), 44u);
    EXPECT_EQ(wal_peer_tid_pending_frames(&peer_, 5), 22u);
    EXPECT_EQ(wal_peer_tid_pending_frames(&peer_, 6), 0u);    /* no such TID */
    EXPECT_EQ(wal_peer_tids_pending_bitmap(&peer_, 0xFFFFFFFFu, WAL_TID_COUNT_SW), (1u << 0) | (1u << 5) | (1u << 29));
    EXPECT_EQ(wal_peer_tids_pending_bitmap(&peer_, WAL_TID_MASK_NO_UL_RESP, WAL_TID_COUNT_SW), (1u << 0) | (1u << 5));

    /* A TID whose second flags word says "no count" counts 0 everywhere. */
    t5->flags2 |= 1u << 23;
    EXPECT_EQ(wal_peer_sw_pending_frames(&peer_), 1u);
    EXPECT_EQ(wal_peer_tid_pending_frames(&peer_, 5), 0u);
    EXPECT_EQ(wal_peer_tids_pending_bitmap(&peer_, 0xFFFFFFFFu, WAL_TID_COUNT_ALL), (1u << 0) | (1u << 29));
    EXPECT_EQ(wal_peer_pending_frames(nullptr), 0u);
}

TEST_F(WalTid, PendingOrGivesTheDefaultOnlyWhenBits2And16AreBothSet)
{
    wal_tid *t = alloc(20);
    t->sw_count = 3;
    struct row {
        uint32_t flags;
        uint32_t want;
    };
    const row rows[] = {{0, 3}, {WAL_TID_F_BIT2, 3}, {WAL_TID_F_TQM_FLUSH, 3}, {WAL_TID_F_BIT2 | WAL_TID_F_TQM_FLUSH, 99}};
    for (const row &r : rows) {
        t->flags = (t->flags & ~(WAL_TID_F_BIT2 | WAL_TID_F_TQM_FLUSH)) | r.flags;
        EXPECT_EQ(wal_peer_tid_pending_frames_or(&peer_, 20, 99), r.want) << std::hex << r.flags;
        EXPECT_EQ(wal_peer_tid_flag_get(&peer_, 20), r.flags & WAL_TID_F_BIT2);
    }
    EXPECT_EQ(wal_peer_tid_pending_frames_or(&peer_, 21, 99), 0u);
}

TEST_F(WalTid, StateUpdateMarksOnlyMaskedTidsOfALivePeer)
{
    wal_tid *t1 = alloc(1), *t2 = alloc(2);
    wal_tid_state_update_locked(&peer_, 1u << 2);
    EXPECT_FALSE(t1->flags & WAL_TID_F_REPORT_QEMPTY);
    EXPECT_TRUE(t2->flags & WAL_TID_F_REPORT_QEMPTY);
    for (uint32_t f : {QPEER_F_DELETE_IN_PROGRESS, QPEER_F_DELETE_CONFIRMED}) {
        q_.qpeer_flags = f;
        wal_tid_state_update_locked(&peer_, 1u << 1);
        EXPECT_FALSE(t1->flags & WAL_TID_F_REPORT_QEMPTY) << f;
    }
    wal_tid_state_update_locked(nullptr, 0xFFFFFFFFu);
}

TEST_F(WalTid, PacketNumberRoundTripsThroughTheTidsRecord)
{
    wal_tid *t = alloc(4);
    const uint32_t pn[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    wal_peer_tid_set_pn(&peer_, pn, 4);
    EXPECT_EQ(memcmp(t->tx->tidq->pn, pn, 16), 0);
    uint32_t out[4] = {};
    wal_peer_tid_get_pn(&peer_, out, 4);
    EXPECT_EQ(memcmp(out, pn, 16), 0);
    uint32_t none[4] = {7, 7, 7, 7};
    wal_peer_tid_get_pn(&peer_, none, 9);   /* no TID 9: untouched */
    EXPECT_EQ(none[0], 7u);
    wal_peer_tid_set_pn(&peer_, nullptr, 4);
}

TEST_F(WalTid, PurgeMovesMarkedFramesInOrderAndCompletesThem)
{
    wal_tid *t = alloc(20);
    wal_tid_frame f[4] = {};
    for (uint32_t i = 0; i < 4; i++) {
        f[i].bytes = (uint16_t)(100 * (i + 1));
        f[i].next = i < 3 ? &f[i + 1] : nullptr;
    }
    f[0].flags1 = WAL_TID_FRAME_F1_PURGE;
    f[3].flags1 = WAL_TID_FRAME_F1_PURGE;
    t->frq.head = &f[0];
    t->frq.tail = &f[3];
    t->sw_count = 4;
    t->frq.bytes = 1000;

    wal_peer_tids_purge_marked(&peer_, 1u << 20);
    EXPECT_EQ(t->frq.head, &f[1]);
    EXPECT_EQ(f[1].next, &f[2]);
    EXPECT_EQ(f[2].next, nullptr);
    EXPECT_EQ(t->frq.tail, &f[2]);
    EXPECT_EQ(t->sw_count, 2u);
    EXPECT_EQ(t->frq.bytes, 500u);
    const wal_tx_compl_dsr_asked *rec = wal_tx_compl_dsr_asked_get();
    EXPECT_EQ(completions(), 1u);
    EXPECT_EQ(rec->status, 255u);
    ASSERT_EQ(rec->frames, &f[0]);
    EXPECT_EQ(f[0].next, &f[3]);
    EXPECT_EQ(f[3].next, nullptr);

    /* Frames in the TQM, or no marked frame: nothing completed. */
    f[1].flags1 = WAL_TID_FRAME_F1_PURGE;
    t->flag_byte6 |= 1u;
    wal_peer_tids_purge_marked(&peer_, 1u << 20);
    t->flag_byte6 = 0;
    wal_peer_tids_purge_marked(&peer_, 1u << 21);
    EXPECT_EQ(completions(), 1u);
    EXPECT_EQ(t->frq.head, &f[1]);

    /* Every frame marked: the list and its byte count empty. */
    f[2].flags1 = WAL_TID_FRAME_F1_PURGE;
    wal_peer_tids_purge_marked(&peer_, 1u << 20);
    EXPECT_EQ(t->frq.head, nullptr);
    EXPECT_EQ(t->frq.tail, nullptr);
    EXPECT_EQ(t->frq.bytes, 0u);
    EXPECT_EQ(completions(), 2u);
}

/* ---- first TID set-up --------------------------------------------------------------------- */

TEST_F(WalTid, SetupCreatesTid28OnceAndNeverForBssOrSelfPeers)
{
    struct row {
        const char *name;
        uint32_t type_flags;
        bool made;
    };
    const row rows[] = {
        {"ordinary", QPEER_T_QOS, true},
        {"tdls", QPEER_T_QOS | QPEER_T_TDLS_ON_STA, true},
        {"bss", QPEER_T_QOS | QPEER_T_TYPE1, false},
        {"self", QPEER_T_SELF, false},
    };
    uint16_t id = 10;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_peer p{};
        qcache_peer q{};
        place(p, q, id++, r.type_flags);
        const uint32_t triggers = (sched_algo_trigger_asked_get()->count - trig_base);
        wal_peer_tid_setup(&p);
        wal_peer_tid_setup(&p);   /* a second association changes nothing */
        wal_tid *t = wal_peer_get_tid(&p, 28);
        EXPECT_EQ(t != nullptr, r.made);
        EXPECT_EQ(q.tid_info != nullptr, r.made);
        EXPECT_EQ((sched_algo_trigger_asked_get()->count - trig_base) - triggers, r.made ? 1u : 0u);
        if (!r.made)
            continue;
        EXPECT_EQ(q.tid_created_tidmask, 1u << 28);
        EXPECT_EQ(sched_algo_trigger_asked_get()->tid, t);
        EXPECT_EQ(sched_algo_trigger_asked_get()->msg.tid_num, 28u);
        uint32_t w0;
        memcpy(&w0, q.tid_info, 4);
        EXPECT_EQ(w0, 0x633117u);
    }
}

TEST_F(WalTid, SetupOfADeletingPeerLeavesNothingHalfMade)
{
    const std::vector<uint32_t> before = free_counts();
    peer_.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    wal_peer_tid_setup(&peer_);
    EXPECT_EQ(q_.tid_info, nullptr);
    EXPECT_EQ(peer_.tid_head, nullptr);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ((sched_algo_trigger_asked_get()->count - trig_base), 0u);
}

/* ---- freeing TIDs ------------------------------------------------------------------------- */

TEST_F(WalTid, FreeingATidKeepsTheListWhole)
{
    wal_tid *t0 = alloc(0);
    wal_tid *t3 = alloc(3);
    wal_tid *t20 = alloc(20);
    ASSERT_EQ(peer_.tid_head, t20);
    ASSERT_EQ(peer_.tid_tail, t0);
    const uint32_t seq = wlan_log_mem_written();
    /* Its TQM queue descriptor names its MSDU queue descriptor, which goes
     * back to its pool. */
    ASSERT_NE(t3->tx->tidq->tqm_desc, nullptr);
    ASSERT_NE(static_cast<wal_tqm_queue_desc *>(t3->tx->tidq->tqm_desc)->msdu_desc, nullptr);
    const uint32_t msdu_descs = free_in(WAL_PEER_POOL_MSDU_DESC);

    wal_peer_tid_free_mem(&peer_, t3);   /* the middle one */
    EXPECT_EQ(peer_.tid_head, t20);
    EXPECT_EQ(t20->next, t0);
    EXPECT_EQ(peer_.tid_tail, t0);
    EXPECT_EQ(peer_.tid_slot[3], nullptr);
    EXPECT_EQ(peer_.deleted_tidmask, 1u << 3);
    EXPECT_EQ(free_in(WAL_PEER_POOL_MSDU_DESC), msdu_descs + 1);
    EXPECT_EQ(log_count(seq, "wal_peer_tid_free_mem: sw_peer_id=%d, tidno = %d"), 1u);

    wal_peer_tid_free_mem(&peer_, t0);   /* the tail: the tail follows */
    EXPECT_EQ(peer_.tid_tail, t20);
    EXPECT_EQ(t20->next, nullptr);
    wal_peer_tid_free_mem(&peer_, t20);
    EXPECT_EQ(peer_.tid_head, nullptr);
    EXPECT_EQ(peer_.deleted_tidmask, (1u << 3) | (1u << 0) | (1u << 20));
}

TEST_F(WalTid, PoolsAreWholeAfterAllocAndFree)
{
    wal_tid *warm = alloc(1);   /* takes the TID pool's element 0 once */
    const std::vector<uint32_t> before = free_counts();
    for (uint32_t tidno : {3u, 16u, 18u, 20u, 28u, 31u}) {
        SCOPED_TRACE(tidno);
        wal_tid *t = alloc(tidno);
        ASSERT_NE(t, nullptr);
        wal_peer_tid_free_mem(&peer_, t);
        EXPECT_EQ(free_counts(), before);
    }
    EXPECT_EQ(peer_.tid_head, warm);
}

TEST_F(WalTid, FreeingATidTwiceIsRefused)
{
    wal_tid *t1 = alloc(1);
    wal_tid *t2 = alloc(2);
    wal_peer_tid_free_mem(&peer_, t2);
    const std::vector<uint32_t> before = free_counts();
    wal_tid stray{};
    stray.tid_info = 2u << 5;
    wal_peer_tid_free_mem(&peer_, &stray);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(peer_.tid_head, t1);
    EXPECT_EQ(peer_.tid_tail, t1);
    EXPECT_EQ(q_.qpeer_flags & QPEER_F_DEL_STEP0, 0u);
}

TEST_F(WalTid, UplinkTidFreeLeavesTheSpecialQueueAndItsTableEntry)
{
    wal_peer_tid_setup(&peer_);
    wal_tid *t = wal_peer_get_tid(&peer_, 28);
    ASSERT_NE(t, nullptr);
    t->tx->ul_desc = pool_mgr_alloc_by_prio(set(WAL_PEER_POOL_TID_UL), 1);
    ASSERT_NE(t->tx->ul_desc, nullptr);
    auto *qtbl = (uint32_t *)((uint8_t *)q_.tid_info + WAL_TID_INFO_QTBL_OFF);
    qtbl[0x1A] = 0xABCD;
    qtbl[3] = 0x1234;
    const uint32_t ul_free = set(WAL_PEER_POOL_TID_UL)->pool[1]->free_count;
    wal_peer_tid_free_mem(&peer_, t);
    EXPECT_EQ(sched_algo_special_get()->count, 1u);
    EXPECT_EQ(sched_algo_special_get()->tid, t);
    EXPECT_EQ(sched_algo_special_get()->pdev, peer_.pdev);
    EXPECT_EQ(qtbl[0x1A], 0u);
    EXPECT_EQ(qtbl[3], 0x1234u);
    EXPECT_EQ(set(WAL_PEER_POOL_TID_UL)->pool[1]->free_count, ul_free + 1);
}

TEST_F(WalTid, LastTidResetsTheTailAndReportsTheDeleteStep)
{
    wal_tid *t = alloc(5);
    peer_.flags |= WAL_PEER_F_TIDS_HELD;
    wal_peer_tid_free_mem(&peer_, t);
    EXPECT_EQ(peer_.tid_head, nullptr);
    EXPECT_EQ(peer_.tid_tail, nullptr);
    EXPECT_EQ(peer_.flags & WAL_PEER_F_TIDS_HELD, 0u);
    EXPECT_TRUE(q_.qpeer_flags & QPEER_F_DEL_STEP0);   /* qpeer_flags bit 10 */
    EXPECT_EQ(q_.qpeer_flags & ~QPEER_F_DEL_STEP0, 0u);
    EXPECT_EQ(wal_vdev_del_all_tid_rec_get(&vdev_)->tid_freed, 0u);
}

TEST_F(WalTid, LastTidOfADeleteAllPeerCountsInTheVdevsRecord)
{
    struct row {
        const char *name;
        uint32_t expected, expected_other, prior_freed;
        uint32_t confirm_mask, marker, done_after;
    };
    const row rows[] = {
        {"all peers freed", 3, 9, 2, 1u << 2, 0, 3},
        {"batch of the other thread", 9, 2, 1, 0, 0xDEADBEEFu, 0},
        {"neither", 9, 9, 0, 0, 0, 1},
        {"the last peer also ends the batch", 3, 3, 2, 1u << 2, 0xDEADBEEFu, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_vdev_del_all_tid_rec *rec = wal_vdev_del_all_tid_rec_get(&vdev_);
        *rec = wal_vdev_del_all_tid_rec{};
        rec->expected = r.expected;
        rec->expected_other = r.expected_other;
        rec->tid_freed = r.prior_freed;
        rec->done = r.prior_freed;
        q_.qpeer_flags = 0;
        peer_.not_counted = 1;
        const uint32_t seq = wlan_log_mem_written();
        wal_tid *t = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 30, &t, 0), WAL_TID_ALLOC_OK);
        q_.tid_created_tidmask = 0;   /* the same TID again in the next row */
        wal_peer_tid_free_mem(&peer_, t);
        peer_.deleted_tidmask = 0;
        EXPECT_TRUE(q_.qpeer_flags & QPEER_F_TIDS_RELEASED);
        EXPECT_EQ(rec->tid_freed, r.prior_freed + 1);
        EXPECT_EQ(rec->confirm_mask, r.confirm_mask);
        EXPECT_EQ(rec->marker, r.marker);
        EXPECT_EQ(rec->done, r.done_after);
        EXPECT_EQ(log_count(seq, "delete_all_peer wal_peer_tid_free_mem: WLAN_THREAD_COMM_FUNC_VDEV_DEL_ALL_PEER "
                                  "peer_id:%d"),
                  r.marker != 0 ? 1u : 0u);
    }
}

TEST_F(WalTid, FreeingATidStillInTheSchedulerQueueStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_tid *t = alloc(2);
            __atomic_fetch_or(&t->flags, WAL_TID_IN_SCHEDQ, __ATOMIC_SEQ_CST);
            wal_peer_tid_free_mem(&peer_, t);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion !CHK_TID_FLG\\(ptid, WAL_TID_IN_SCHEDQ\\) failed> file=<wal_tid>\n");
}

TEST_F(WalTid, FreeTidAsksTheCompletionThreadWithReason256)
{
    wal_tid *t = alloc(6);
    wal_peer no_vdev{};
    struct row {
        const char *name;
        wal_peer *peer;
        uint32_t tidno;
        int32_t want;
    };
    const row rows[] = {
        {"no peer", nullptr, 6, -1},
        {"no vdev", &no_vdev, 6, -1},
        {"no such tid", &peer_, 7, -1},
        {"tid out of range", &peer_, 40, -1},
        {"tid", &peer_, 6, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t asked = flushes();
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(_ar_wal_peer_free_tid(r.peer, r.tidno), r.want);
        const wal_tx_flush_req_asked *f = wal_tx_flush_req_asked_get();
        EXPECT_EQ(flushes() - asked, r.want == 0 ? 1u : 0u);
        EXPECT_EQ(log_count(seq, "_ar_wal_peer_free_tid: sending tid flush cmd to tac thread_id=%d, tidno=%d\n"),
                  r.want == 0 ? 1u : 0u);
        if (r.want != 0)
            continue;
        EXPECT_EQ(f->tid, t);
        EXPECT_EQ(f->reason, 256u);
        EXPECT_NE(t->flag_byte5 & WAL_TQM_TID_B5_REMOVING, 0u) << "a flush that frees the TID marks it at once";
        EXPECT_EQ(log_count(seq, "_ar_wal_peer_free_tid:                sw_peer_id=%d, tidno=%d"), 1u);
    }
    /* The TID stays until the completion thread frees it. */
    EXPECT_EQ(wal_peer_get_tid(&peer_, 6), t);
}

/* ---- dummy frames -------------------------------------------------------------------------------- */

TEST(WalTidCookie, VdevChipAndBufferIdBits)
{
    EXPECT_EQ(wal_tid_dummy_cookie(5, 0, 3), 0x30005000u);
    EXPECT_EQ(wal_tid_dummy_cookie(0xFFF, 0, 0), 0x00FFF000u);
    EXPECT_EQ(wal_tid_dummy_cookie(0, 7, 0), 0x0000E000u);
    EXPECT_EQ(wal_tid_dummy_cookie(0, 0, 15), 0xF0000000u);
    EXPECT_EQ(wal_tid_dummy_cookie(0x1000, 8, 16), 0u);   /* out of their fields */
}

/* Ring 0 of the WHAL ring table with memory and the firmware as producer,
 * as the ring set-up leaves it; the soc arena is a DMA row. */
alignas(64) uint8_t g_ring_mem[1024];
uint32_t g_head_word;
uint32_t g_tail_word;
constexpr uint32_t kEntryWords = 8;

class WalTidDummy : public WalTid {
protected:
    void SetUp() override
    {
        WalTid::SetUp();
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        whal_sring *r = whal_ring_table_get(0);
        ASSERT_NE(r, nullptr);
        memset(g_ring_mem, 0xA5, sizeof(g_ring_mem));
        g_head_word = 0;
        g_tail_word = 0;
        r->base = (uintptr_t)g_ring_mem;
        r->head_ptr = (uintptr_t)&g_head_word;
        r->tail_ptr = (uintptr_t)&g_tail_word;
        whal_sring_fw_ep_init(&r->ep[0]);
        whal_ring_params_init(&r->ep[1], 0);
        ring_ = r;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_pools_soc_arena, sizeof(g_pools_soc_arena));
        wal_tx_pdev_tcl_bank_set(0, 0x2C);
        wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_VDEV_TCL);
        wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_VDEV_TQM);
    }
    /* Whether the vdev's dummy frame of slot is registered, with buffer. */
    bool registered(uint32_t slot, uint32_t buffer_id)
    {
        const wal_tx_de_mgmt_rec *m = wal_tx_de_mgmt_rec_get();
        return (m->pending_bitmap >> slot & 1u) && m->slot[slot].kind == buffer_id && m->slot[slot].obj == &vdev_;
    }
    static bool slot_empty(uint32_t slot) { return !(wal_tx_de_mgmt_rec_get()->pending_bitmap >> slot & 1u); }
    void TearDown() override
    {
        /* The vdev's dummy-frame slots go back to empty. */
        wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_VDEV_TCL);
        wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_VDEV_TQM);
        wal_tx_pdev_tcl_bank_set(0, 0);
        whal_detach();
        platform_mlo_reset();
        WalTid::TearDown();
    }
    uint32_t word(uint32_t entry, uint32_t w)
    {
        uint32_t v;
        memcpy(&v, g_ring_mem + (entry * kEntryWords + w) * 4, 4);
        return v;
    }
    whal_sring *ring_ = nullptr;
};

TEST_F(WalTidDummy, TclDummyFrameGoldenWords)
{
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&vdev_, 3), WAL_TID_DUMMY_OK);
    EXPECT_EQ(g_head_word, kEntryWords);   /* one entry handed to the hardware */
    /* The buffer is the soc arena's: its bus address is its address here. */
    uint32_t pa_lo = word(0, 0);
    ASSERT_NE(platform_phys_to_virt(pa_lo), PLAT_PHYS_TO_VIRT_NONE);
    const uint32_t want[kEntryWords] = {
        pa_lo,
        0x30005000u | (1u << 10),            /* cookie: vdev 5 in 12-23, buffer 3 in 28-31; bit 10 */
        92u << 16,                           /* length 92; bit 0 clear */
        3u << 16,                            /* bits 16-17 */
        0x2Cu | (1u << 29),                  /* bank byte, bit 29 */
        0, 0, 0,
    };
    for (uint32_t w = 0; w < kEntryWords; w++)
        EXPECT_EQ(word(0, w), want[w]) << "word " << w;
    EXPECT_EQ(g_ring_mem[kEntryWords * 4], 0xA5u);   /* the next entry untouched */
    EXPECT_TRUE(registered(WAL_TX_DE_SLOT_VDEV_TCL, 3u)) << "the TCL dummy frame waits in its slot";
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TQM));
    EXPECT_EQ(log_count(seq, "wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl: vdev = %d, sw_cookie = %d, "
                              "buffer_id = %d \n"),
              1u);

    /* The shared buffer is the same for the next frame. */
    ASSERT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&vdev_, 15), WAL_TID_DUMMY_OK);
    EXPECT_EQ(word(1, 0), pa_lo);
    EXPECT_EQ(word(1, 1), 0xF0005000u | (1u << 10));
}

TEST_F(WalTidDummy, AStuckTclRingGivesUpAfterTheBoundWithAnError)
{
    /* Head at the last entry, tail at 0: the ring is full until the
     * consumer moves. */
    ring_->ep[0].rw_state.hp = 15 * kEntryWords;
    g_head_word = 0xDEAD;
    /* On the virtual clock the tries' waits (10 us each) are the time the
     * call takes. */
    struct virtual_clock {
        virtual_clock() { kora_sim::set_virtual_clock(true); }
        ~virtual_clock() { kora_sim::set_virtual_clock(false); }
    } clock;
    const uint32_t seq = wlan_log_mem_written();
    uint64_t t0 = cmnos_time_us();
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&vdev_, 1), WAL_TID_DUMMY_RING_FULL);
    EXPECT_EQ(cmnos_time_us() - t0, WAL_TID_TCL_RING_TRIES * 10u) << "every try of the bound waited";
    EXPECT_EQ(g_head_word, 0xDEADu);
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TCL));
    const auto full = logs_since(seq,
                                 "wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl: TCL ring full after %d tries, "
                                 "vdev = %d, buffer_id = %d");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].args[1], vdev_.vdev_id);
    EXPECT_EQ(full[0].args[2], 1u);

    /* The lock was let go: once the consumer frees an entry it works, on
     * the first try. */
    g_tail_word = kEntryWords;
    t0 = cmnos_time_us();
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&vdev_, 1), WAL_TID_DUMMY_OK);
    EXPECT_EQ(cmnos_time_us() - t0, 0u);
    EXPECT_TRUE(registered(WAL_TX_DE_SLOT_VDEV_TCL, 1u));
}

TEST_F(WalTidDummy, BadArgumentsWriteNothing)
{
    wal_vdev no_pdev{};
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(nullptr, 0), WAL_TID_DUMMY_BAD_ARG);
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&no_pdev, 0), WAL_TID_DUMMY_BAD_ARG);
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(&vdev_, 16), WAL_TID_DUMMY_BAD_ARG);
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(&vdev_, 16), WAL_TID_DUMMY_BAD_ARG);
    EXPECT_EQ(g_head_word, 0u);
    EXPECT_EQ(wal_tqm_desc_posted_get()->count, 0u);
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TCL));
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TQM));
}

TEST_F(WalTidDummy, TqmDummyDescriptorGoldenBytesAndPostStatus)
{
    pdev_.mac_id = 0;
    /* Without the TQM's entrance ring the frame cannot be posted. */
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(&vdev_, 2), (uint32_t)WAL_TQM_ENQ_NO_ROOM);
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TQM));
    const uint32_t posts = wal_tqm_desc_posted_get()->count;
    const dma_ring ent = attach_dma_ring(WAL_TQM_ENT_RING_NO, true);
    ASSERT_NE(ent.r, nullptr);
    ASSERT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(&vdev_, 2), 0u);
    /* The frame reaches the TQM as a 32-byte entrance descriptor with its
     * buffer, cookie and length. */
    std::vector<uint32_t> taken;
    ASSERT_EQ(hw_tqm::consume(ent.m, &taken), 1u);
    ASSERT_EQ(taken.size(), (size_t)WAL_TQM_ENT_DESC_BYTES / 4);
    const wal_tqm_desc_posted *f = wal_tqm_desc_posted_get();
    EXPECT_EQ(f->count - posts, 1u);
    uint32_t pa_lo;
    memcpy(&pa_lo, f->desc, 4);
    ASSERT_NE(platform_phys_to_virt(pa_lo), PLAT_PHYS_TO_VIRT_NONE);
    uint8_t want[68] = {};
    memcpy(want, f->desc, 4);
    const uint8_t w1[4] = {0x00, 0x54, 0x00, 0x20};   /* cookie 0x20005000 | bit 10, bus address high byte 0 */
    memcpy(want + 4, w1, 4);
    want[8] = 92;
    want[12] = 0;   /* MAC id */
    EXPECT_EQ(memcmp(f->desc, want, sizeof(want)), 0);
    EXPECT_EQ(taken, (std::vector<uint32_t>{pa_lo, 0x20005400u, 92u, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(registered(WAL_TX_DE_SLOT_VDEV_TQM, 2u)) << "the TQM dummy frame waits in its slot";
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TCL));

    /* A post the TQM refuses answers its status and registers nothing. */
    wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_VDEV_TQM);
    wal_tqm_desc_post_refuse_with(6);
    EXPECT_EQ(wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(&vdev_, 2), 6u);
    wal_tqm_desc_post_refuse_with(0);
    EXPECT_TRUE(slot_empty(WAL_TX_DE_SLOT_VDEV_TQM)) << "not registered";
}

/* ---- addresses ------------------------------------------------------------------------------------ */

/* The soc's vdev table and a four-entry AST in place of the attach's. */
class WalTidAddr : public WalTid {
protected:
    void SetUp() override
    {
        WalTid::SetUp();
        saved_soc_ = *wal_soc_get();
        saved_g_ = g_wal_soc;
        cfg_.max_vdevs = 8;
        table_[3] = &vdev_;
        wal_soc *soc = wal_soc_get();
        soc->vdev_table = table_;
        soc->cfg = &cfg_;
        ast_.num_ast_entries = 4;
        ast_.entries = entries_;
        soc->ast = &ast_;
        g_wal_soc = soc;
        memcpy(vdev_.mac_addr, k_vdev_mac, 6);
        q_.location = 3u << QPEER_LOC_VDEV_SHIFT;
        for (uint32_t i = 0; i < sizeof(tx_); i++)
            tx_[i] = (uint8_t)i;
        q_.dcache_peer = tx_;
        /* AST entry 2: bytes 48-53 hold 0xA0..0xA5; word 1 bits 29-31 = 5. */
        entries_[2].w[12] = 0xA3A2A1A0u;
        entries_[2].w[13] = 0x0000A5A4u;
        entries_[2].w[1] = 5u << 29;
        peer_.ast_index = 2;
    }
    void TearDown() override
    {
        *wal_soc_get() = saved_soc_;
        g_wal_soc = saved_g_;
        WalTid::TearDown();
    }
    static constexpr uint8_t k_vdev_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    wal_soc saved_soc_{};
    wal_soc *saved_g_ = nullptr;
    wal_soc_attach_cfg cfg_{};
    void *table_[8] = {};
    wal_ast_handle ast_{};
    wal_ast_entry entries_[4] = {};
    uint8_t tx_[80] = {};
};

std::vector<uint8_t> mac(std::initializer_list<uint8_t> b)
{
    return std::vector<uint8_t>(b);
}

std::vector<uint8_t> get(wal_peer *p, uint32_t kind)
{
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    wal_peer_get_mac_addr_by_kind(p, kind, out);
    return std::vector<uint8_t>(out, out + 6);
}

TEST_F(WalTidAddr, AddressesByKind)
{
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_TX0), mac({4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_TX1), mac({10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_AST), mac({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_VDEV), mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(get(&peer_, 4), mac({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(wal_peer_ast_flags_get(&peer_), 5u);

    /* A multi-link link on a vdev that sends from the MLD address. */
    q_.qpeer_flags = QPEER_F_ML_LINK;
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_AST), mac({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    vdev_.flags2 |= WAL_VDEV_FLAGS2_MLD_TX;
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_AST), mac({66, 67, 68, 69, 70, 71}));

    /* Nothing to copy: out stays as it was. */
    const std::vector<uint8_t> none = mac({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    q_.qpeer_flags = 0;
    peer_.ast_index = WAL_AST_INDEX_NONE;
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_AST), none);
    EXPECT_EQ(wal_peer_ast_flags_get(&peer_), 0u);
    peer_.ast_index = 9;   /* past the table */
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_AST), none);
    q_.dcache_peer = nullptr;
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_TX0), none);
    q_.location = 9u << QPEER_LOC_VDEV_SHIFT;   /* past the soc's vdev table */
    EXPECT_EQ(get(&peer_, WAL_PEER_MAC_VDEV), none);
}

TEST_F(WalTidAddr, TransmitAddressByVdevTypeAndPeerType)
{
    struct row {
        uint32_t vdev_type, type_flags;
        uint8_t first;   /* 4: the entry's first address, 10: its second */
    };
    const row rows[] = {
        {WAL_VDEV_TYPE_STA, QPEER_T_TYPE1, 4},
        {4, QPEER_T_TYPE1, 4},
        {WAL_VDEV_TYPE_STA, QPEER_T_TYPE1 | QPEER_T_TDLS_ON_STA, 10},
        {WAL_VDEV_TYPE_STA, 0, 10},
        {WAL_VDEV_TYPE_AP, QPEER_T_TYPE1, 10},
    };
    for (const row &r : rows) {
        vdev_.vdev_type = r.vdev_type;
        q_.type_flags = r.type_flags;
        uint8_t out[6] = {};
        wal_peer_get_tx_mac_addr(&peer_, out);
        EXPECT_EQ(out[0], r.first) << r.vdev_type << " " << std::hex << r.type_flags;
    }
}

}  // namespace
