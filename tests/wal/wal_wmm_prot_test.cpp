/*
 * WMM admission control of a peer's voice TIDs: an AC over its admission
 * one second is under it the next, which unblocks its TIDs in mode 1 and
 * blocks them for the re-queue in mode 0 (module 37, through the pause
 * layer on its owner thread).  The peer's records live on the owner
 * thread's timer list: its periodic update runs every second of the
 * virtual clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/flush_requests.h"
#include "tests/support/timer_thread.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"
#include "wal/wal_wmm_prot.h"

namespace {

using namespace conn_pause_test;
using timer_thread_support::timer_thread;

const char *const kStatusLog = "WMMAC_STATUS: peer=0x%x, used=%d, admitted=%d, txq_sts=%d/%d, downgrade=%d";

class WmmAc : public ConnPause {
protected:
    timer_thread sched{kPauseOwner};

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ConnPause::SetUp();
    }
    void TearDown() override
    {
        sched.run([&] { wal_wmmac_free(peer); });
        ConnPause::TearDown();
    }
    uint32_t init()
    {
        uint32_t r = 0;
        sched.run([&] { r = wal_wmmac_init(peer); });
        return r;
    }
    static std::vector<std::vector<uint32_t>> logs(uint32_t from, const char *fmt)
    {
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
                out.emplace_back(r.args, r.args + r.nargs);
        }
        return out;
    }
    std::vector<std::vector<uint32_t>> status_logs(uint32_t from) { return logs(from, kStatusLog); }
    bool blocked(wal_tid *t) { return (tp(t).block_module_id_map & bit(WAL_WMMAC_MODULE)) != 0; }
    void run_two_seconds(uint32_t mode, wal_tid *t6, wal_tid *t7, bool blocked_before, bool blocked_after)
    {
        ASSERT_EQ(init(), 0u);
        wal_wmmac_ac_rec &vo = wal_wmmac_peer_get(peer)->ac[WAL_WMMAC_AC_VO];
        vo.admitted = 500;
        vo.used = 1200;
        vo.mode = mode;
        const uint32_t from = wlan_log_mem_written();
        owner([&] { wal_wmmac_status_update(peer, WAL_WMMAC_AC_VO); });
        pump();
        EXPECT_EQ(vo.used, 700u);
        EXPECT_EQ(vo.txq_status, 1u) << "over";
        EXPECT_EQ(blocked(t6), blocked_before);
        owner([&] { wal_wmmac_status_update(peer, WAL_WMMAC_AC_VO); });
        pump();
        EXPECT_EQ(vo.used, 200u);
        EXPECT_EQ(vo.txq_status, 0u) << "under";
        EXPECT_EQ(blocked(t6), blocked_after);
        EXPECT_EQ(blocked(t7), blocked_after);
        const auto l = status_logs(from);
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0], (std::vector<uint32_t>{peer->sw_peer_id, 700, 500, 0, 1, mode}));
        EXPECT_EQ(l[1], (std::vector<uint32_t>{peer->sw_peer_id, 200, 500, 1, 0, mode}));
    }
};

TEST_F(WmmAc, BlockModeUnblocksTheVoiceTidsOnceBackUnderTheAdmission)
{
    wal_tid *t6 = tid(peer, 6), *t7 = tid(peer, 7);
    owner([&] { (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, 0xC0, 0, nullptr, 0); });
    pump();
    ASSERT_TRUE(blocked(t6));
    run_two_seconds(WAL_WMMAC_MODE_BLOCK, t6, t7, true, false);
}

/* The block's completion moves the TIDs to the voice queue 3 and
 * releases them: after the pump they are re-queued and unblocked. */
TEST_F(WmmAc, DowngradeModeRequeuesThemOnTheTargetQueueOnceBlocked)
{
    wal_tid *t6 = tid(peer, 6), *t7 = tid(peer, 7);
    __atomic_fetch_and(&t6->sched_word, ~(0x1Fu << 1), __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&t6->sched_word, 1u << 1, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&t7->sched_word, ~(0x1Fu << 1), __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&t7->sched_word, 3u << 1, __ATOMIC_SEQ_CST);
    const uint32_t from = wlan_log_mem_written();
    run_two_seconds(WAL_WMMAC_MODE_DOWNGRADE, t6, t7, false, false);
    EXPECT_EQ(wal_wmmac_peer_get(peer)->ac[WAL_WMMAC_AC_VO].target_q, 3u);
    EXPECT_EQ(wal_wmmac_peer_get(peer)->blocked, 0u);
    EXPECT_EQ((t6->sched_word >> 1) & 0x1Fu, 3u);
    EXPECT_EQ((t7->sched_word >> 1) & 0x1Fu, 3u);
    /* Only TID 6 was on another queue. */
    std::vector<std::vector<uint32_t>> reprio, unblock;
    for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        const std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt == "WMMAC_Q_REPRIO: peer=0x%x tid=%d qid:%d->%d")
            reprio.emplace_back(r.args, r.args + r.nargs);
        if (fmt == "WMMAC_PAUSE_CB: unblock tid(%d)=0x%x")
            unblock.emplace_back(r.args, r.args + r.nargs);
    }
    EXPECT_EQ(reprio, (std::vector<std::vector<uint32_t>>{{peer->sw_peer_id, 6, 1, 3}}));
    EXPECT_EQ(unblock, (std::vector<std::vector<uint32_t>>{{6, 0x40}, {7, 0x80}}));
}

TEST_F(WmmAc, ThePauseCallbackTakesOnlyABlockResponseWithTids)
{
    wal_tid *t6 = tid(peer, 6);
    ASSERT_EQ(init(), 0u);
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    w->ac[WAL_WMMAC_AC_VO].mode = WAL_WMMAC_MODE_DOWNGRADE;
    w->blocked = 0x40;
    __atomic_fetch_and(&t6->sched_word, ~(0x1Fu << 1), __ATOMIC_SEQ_CST);
    wal_tx_pause_rsp rsp{};
    rsp.cb_arg = peer->sw_peer_id;
    rsp.rsp_id = WAL_TX_PAUSE_RSP_PEER_PAUSE;
    rsp.u.peer.tids_on = 0x40;
    owner([&] { wal_wmmac_pause_cb(&rsp); });
    rsp.rsp_id = WAL_TX_PAUSE_RSP_PEER_BLOCK;
    rsp.u.peer.tids_on = 0;
    owner([&] { wal_wmmac_pause_cb(&rsp); });
    rsp.u.peer.tids_on = 0x40;
    rsp.cb_arg = 0xFFFF;
    owner([&] { wal_wmmac_pause_cb(&rsp); });
    EXPECT_EQ(w->blocked, 0x40u) << "a pause, an empty mask and no peer change nothing";
    EXPECT_EQ((t6->sched_word >> 1) & 0x1Fu, 0u);
}

/* The update of each second charges VO while the vdev admits it: over at
 * the first second (used 700), under at the next (used 200), which
 * releases the blocked voice TIDs in mode 1; VI, not admitted, is left. */
TEST_F(WmmAc, TheUpdateOfEachSecondChargesAnAdmittedAcAndReleasesItsTidsOnceUnder)
{
    wal_tid *t6 = tid(peer, 6), *t7 = tid(peer, 7);
    owner([&] { (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, 0xC0, 0, nullptr, 0); });
    pump();
    ASSERT_EQ(init(), 0u);
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    w->ac[WAL_WMMAC_AC_VO] = {1200, 500, 1000000, 3, 0, WAL_WMMAC_MODE_BLOCK};
    w->ac[WAL_WMMAC_AC_VI] = {900, 100, 1000000, 2, 0, WAL_WMMAC_MODE_BLOCK};
    wal_wmmac_vdev_admit_set(ap, WAL_WMMAC_AC_VO, 1);
    const uint32_t from = wlan_log_mem_written();
    sched.advance(999000);
    EXPECT_TRUE(logs(from, "WMMAC_PERIODIC_UPDATE 0x%x 0x%x 0x%x 0x%x").empty()) << "not before the second";
    sched.advance(1000);
    pump();
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].used, 700u);
    EXPECT_TRUE(blocked(t6));
    sched.advance(1000000);
    pump();
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].used, 200u);
    EXPECT_FALSE(blocked(t6));
    EXPECT_FALSE(blocked(t7));
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VI].used, 900u) << "VI is not admitted on the vdev";
    EXPECT_EQ(logs(from, "WMMAC_PERIODIC_UPDATE (VO): peer=0x%x, used=%d, admitted=%d"),
              (std::vector<std::vector<uint32_t>>{{peer->sw_peer_id, 1200, 500}, {peer->sw_peer_id, 700, 500}}));
    EXPECT_TRUE(logs(from, "WMMAC_PERIODIC_UPDATE (VI): peer=0x%x, used=%d, admitted=%d").empty());
    EXPECT_EQ(logs(from, "WMMAC_PERIODIC_UPDATE 0x%x 0x%x 0x%x 0x%x"),
              (std::vector<std::vector<uint32_t>>{{0, 0x101, 2, 0}, {0, 0x101, 2, 2}}));
    EXPECT_EQ(status_logs(from).size(), 2u);
}

/* In no-downgrade mode the AC's TIDs still blocked at the second are
 * flushed (one request, reason 0x200, on the scheduler thread) and
 * released; the next second has nothing left to release. */
TEST_F(WmmAc, NoDowngradeModeFlushesAndReleasesTheBlockedTidsAtTheSecond)
{
    wal_tid *t4 = tid(peer, 4), *t5 = tid(peer, 5);
    owner([&] { (void)wal_peer_tx_block_tids(peer, WAL_WMMAC_MODULE, 0x30, 0, nullptr, 0); });
    pump();
    ASSERT_TRUE(blocked(t4));
    ASSERT_EQ(init(), 0u);
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    w->ac[WAL_WMMAC_AC_VI].mode = WAL_WMMAC_MODE_NO_DOWNGRADE;
    w->blocked = 0x30;
    (void)take(kPauseOwner);
    const uint32_t from = wlan_log_mem_written();
    sched.advance(1000000);
    std::vector<msg> posted = take(kPauseOwner);
    pump();
    EXPECT_EQ(w->blocked, 0u);
    EXPECT_FALSE(blocked(t4));
    EXPECT_FALSE(blocked(t5));
    std::vector<flush_requests::req> asked = flush_requests::since(from);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].tid_mask, 0x30u);
    EXPECT_EQ(asked[0].reason, WAL_WMMAC_FLUSH_REASON);
    uint32_t flushes = 0;
    for (const msg &m : posted)
        flushes += m.id == WAL_TID_FLUSH_MSG_ID ? 1u : 0u;
    EXPECT_EQ(flushes, 1u);
    sched.advance(1000000);
    EXPECT_EQ(flush_requests::since(from).size(), 1u);
    EXPECT_EQ(logs(from, "WMMAC_NO_DOWNGRADE: unblock tid mask=0x%x"), (std::vector<std::vector<uint32_t>>{{0x30}}));
    EXPECT_EQ(logs(from, "WMMAC_PERIODIC_UPDATE 0x%x 0x%x 0x%x 0x%x").size(), 2u) << "it re-arms each second";
}

/* A peer's records clear its vdev's admission flags; freeing them stops
 * the update. */
TEST_F(WmmAc, RecordsClearTheVdevAdmissionAndTheirFreeStopsTheUpdate)
{
    wal_wmmac_vdev_admit_set(ap, WAL_WMMAC_AC_VI, 1);
    wal_wmmac_vdev_admit_set(ap, WAL_WMMAC_AC_VO, 1);
    ASSERT_EQ(init(), 0u);
    EXPECT_FALSE(wal_wmmac_vdev_admits(ap, WAL_WMMAC_AC_VI));
    EXPECT_FALSE(wal_wmmac_vdev_admits(ap, WAL_WMMAC_AC_VO));
    sched.run([&] { wal_wmmac_free(peer); });
    EXPECT_EQ(wal_wmmac_peer_get(peer), nullptr);
    const uint32_t from = wlan_log_mem_written();
    sched.advance(3000000);
    EXPECT_TRUE(logs(from, "WMMAC_PERIODIC_UPDATE 0x%x 0x%x 0x%x 0x%x").empty());
}

/* The host's admission (ADDTS through the WMI layer's call, on another
 * thread) reaches the peer's records as message 95 on the owning thread:
 * the AC takes the admitted time and the mode; a deletion in block mode
 * of an AC the vdev requires admission for blocks and flushes its TIDs,
 * and the next admission releases them.  Other ACs change nothing. */
/* Runs a message 95 posted in the call form (p1, p2, p3 in its payload). */
void run_wmmac_msg(const msg &m)
{
    ASSERT_EQ(m.id, WAL_WMMAC_MSG_ID);
    ASSERT_GE(m.payload.size(), 16u);
    uint64_t p1 = 0;
    uint32_t p2 = 0, p3 = 0;
    memcpy(&p1, m.payload.data(), 8);
    memcpy(&p2, m.payload.data() + 8, 4);
    memcpy(&p3, m.payload.data() + 12, 4);
    wal_wmmac_msg_hdlr(nullptr, p1, p2, p3);
}

/* The host creates the peer, then sets WMM parameters that require
 * admission for voice, then adds a traffic stream.  The creation and the
 * stream go to the owning thread as messages, the parameters are set at
 * once: however late the owning thread takes the creation, the voice
 * admission the parameters set stands for the stream.  A creation still
 * clears the flags set before it. */
TEST_F(WmmAc, TheVdevsAdmissionSetAfterThePeersCreationStandsWhenTheOwningThreadIsLate)
{
    struct row {
        const char *what;
        bool create_posted; /* else the stream finds no records */
    };
    const row rows[] = {{"the creation before the stream", true}, {"a stream for a peer without records", false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_vdev_ctrl_reset();
        sched.run([&] { wal_wmmac_free(peer); });
        wal_wmmac_vdev_admit_set(ap, WAL_WMMAC_AC_VO, 1);
        if (r.create_posted) {
            on_thread(kBe, [&] { (void)wal_wmmac_admission_post(peer, 0, 0, WAL_WMMAC_ACT_CREATE); });
            EXPECT_FALSE(wal_wmmac_vdev_admits(ap, WAL_WMMAC_AC_VO)) << "the creation clears what was set before it";
        }
        wal_vdev_set_ac_acm(ap, WAL_WMMAC_AC_VO, 1);
        on_thread(
            kBe, [&] { (void)wal_wmmac_addts(wal_wmmac_ctx_of(peer), WAL_WMMAC_AC_VO, 500, WAL_WMMAC_MODE_BLOCK, 0); });
        const uint32_t from = wlan_log_mem_written();
        for (const msg &m : take(kPauseOwner))
            sched.run([&] { run_wmmac_msg(m); });
        EXPECT_TRUE(wal_wmmac_vdev_admits(ap, WAL_WMMAC_AC_VO));
        const auto added = logs(from, "WMMAC_ADD_DELTS: ac=%d admitted=%d acm=%d block=0x%x downgrade=0x%x");
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0][2], 1u) << "acm";
        wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].admitted, 500u);
    }
    sched.run([&] { wal_wmmac_free(peer); });
}

/* The vdev's post reaches the owning thread as message 95 on a station
 * vdev only: the three words, then the peer. */
TEST_F(WmmAc, TheVdevsPostGoesOutOnAStationVdevOnly)
{
    const struct row {
        uint8_t type;
        uint32_t posted;
    } rows[] = {{WAL_VDEV_TYPE_STA, 1}, {WAL_VDEV_TYPE_AP, 0}};
    const uint8_t saved = peer->vdev->vdev_type;
    for (const row &r : rows) {
        SCOPED_TRACE((int)r.type);
        peer->vdev->vdev_type = r.type;
        uint32_t sent = 0;
        on_thread(kBe, [&] { sent = wal_vdev_wmmac_post(peer, 0x11223344u, 0x55667788u, 0x99AABBCCu); });
        EXPECT_EQ(sent, r.posted);
        const std::vector<msg> posted = take(kPauseOwner);
        ASSERT_EQ(posted.size(), r.posted);
        if (r.posted == 0)
            continue;
        EXPECT_EQ(posted[0].id, WAL_WMMAC_MSG_ID);
        const uint16_t id = peer->sw_peer_id;
        EXPECT_EQ(posted[0].payload,
                  (std::vector<uint8_t>{0x44,
                                        0x33,
                                        0x22,
                                        0x11,
                                        0x88,
                                        0x77,
                                        0x66,
                                        0x55,
                                        0xCC,
                                        0xBB,
                                        0xAA,
                                        0x99,
                                        (uint8_t)id,
                                        (uint8_t)(id >> 8),
                                        0,
                                        0}));
    }
    peer->vdev->vdev_type = saved;
}

TEST_F(WmmAc, TheHostsAdmissionReachesTheRecordsOnTheOwningThread)
{
    wal_tid *t6 = tid(peer, 6);
    (void)tid(peer, 7);
    wal_vdev_ctrl_reset();
    on_thread(kBe, [&] { (void)wal_wmmac_admission_post(peer, 0, 0, WAL_WMMAC_ACT_CREATE); });
    std::vector<msg> posted = take(kPauseOwner);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, WAL_WMMAC_MSG_ID);
    EXPECT_EQ(wal_wmmac_peer_get(peer), nullptr) << "made on the owning thread only";
    sched.run([&] { run_wmmac_msg(posted[0]); });
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    ASSERT_NE(w, nullptr);
    /* The WMM parameters require admission for voice. */
    wal_vdev_set_ac_acm(ap, WAL_WMMAC_AC_VO, 1);
    EXPECT_TRUE(wal_wmmac_vdev_admits(ap, WAL_WMMAC_AC_VO));

    auto addts = [&](uint32_t ac, uint32_t mt, uint32_t dg) {
        on_thread(kBe, [&] { (void)wal_wmmac_addts(wal_wmmac_ctx_of(peer), ac, mt, dg, 0); });
        for (const msg &m : take(kPauseOwner))
            sched.run([&] { run_wmmac_msg(m); });
        pump();
    };
    const uint32_t from = wlan_log_mem_written();
    addts(WAL_WMMAC_AC_VO, 500, WAL_WMMAC_MODE_BLOCK);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].admitted, 500u);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].mode, WAL_WMMAC_MODE_BLOCK);
    EXPECT_FALSE(blocked(t6));
    /* The used time of a completed voice PPDU is charged to the AC. */
    t6->type_word = (t6->type_word & ~(0xFu << 22)) | WAL_WMMAC_AC_VO << 22;
    sched.run([&] { wal_wmmac_update_used_time(t6, 300); });
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].used, 300u);

    const uint32_t removal = flush_requests::mark();
    addts(WAL_WMMAC_AC_VO, 0, WAL_WMMAC_ACT_REMOVE);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].admitted, 0u);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].mode, WAL_WMMAC_MODE_BLOCK) << "a removal keeps the mode";
    EXPECT_EQ(w->blocked, 0xC0u);
    EXPECT_TRUE(blocked(t6));
    const std::vector<flush_requests::req> removed = flush_requests::since(removal);
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.back().tid_mask, 0xC0u);
    EXPECT_EQ(removed.back().reason, WAL_WMMAC_FLUSH_REASON);

    /* Video and the best-effort AC: no change. */
    addts(WAL_WMMAC_AC_VI - 2, 700, 0);
    EXPECT_EQ(w->ac[0].admitted, 0u);
    addts(WAL_WMMAC_AC_VO, 800, WAL_WMMAC_MODE_DOWNGRADE);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].admitted, 800u);
    EXPECT_EQ(w->ac[WAL_WMMAC_AC_VO].mode, WAL_WMMAC_MODE_DOWNGRADE);
    EXPECT_EQ(w->blocked, 0u);
    EXPECT_FALSE(blocked(t6)) << "the next admission releases them";
    EXPECT_EQ(logs(from, "WMMAC_ADD_DELTS: ac=%d admitted=%d acm=%d block=0x%x downgrade=0x%x"),
              (std::vector<std::vector<uint32_t>>{
                  {3, 500, 1, 0, 0x100}, {3, 0, 1, 0, 0x201}, {3, 800, 1, 0xC0u << 24, 0x001}}));
    /* The peer's deletion frees the records on the owning thread. */
    on_thread(kBe, [&] { (void)wal_wmmac_admission_post(peer, 0, 0, WAL_WMMAC_ACT_FREE); });
    for (const msg &m : take(kPauseOwner))
        sched.run([&] { run_wmmac_msg(m); });
    EXPECT_EQ(wal_wmmac_peer_get(peer), nullptr);
}

/* The crossing of the admitted time, PPDU by PPDU: only video and voice
 * queues of a category that needs admission are accounted; the PPDU that
 * reaches the admitted time marks the record over and blocks the
 * category's TIDs (mode 1) or moves them to a lower queue (mode 0); later
 * PPDUs change nothing until the periodic update. */
TEST_F(WmmAc, ThePpduThatCrossesTheAdmittedTimeBlocksOrMovesTheCategory)
{
    struct row {
        const char *name;
        bool vi_acm, vo_acm;
        uint32_t tidno, ac, qid; /* the TID charged, its category and queue */
        uint32_t mode, ppdus;    /* PPDUs of 400 us against 1000 admitted */
        bool frames;             /* frames queued on the category's TIDs */
        uint32_t used, over, qid_after;
        bool blocked, mark_before, mark_after;
    } const rows[] = {
        {"voice over, video admitted too: best effort",
         true,
         true,
         6,
         3,
         3,
         0,
         3,
         false,
         1200,
         1,
         1,
         false,
         false,
         true},
        {"a fourth PPDU changes nothing", true, true, 6, 3, 3, 0, 4, false, 1200, 1, 1, false, false, true},
        {"voice with frames moves at once", true, true, 7, 3, 3, 0, 3, true, 1200, 1, 1, false, false, true},
        {"voice over, video free: video queue", false, true, 6, 3, 3, 0, 3, false, 1200, 1, 2, false, false, true},
        {"under the admission", true, true, 6, 3, 3, 0, 2, false, 800, 0, 3, false, false, true},
        {"video dropped at the crossing", true, false, 4, 2, 2, 1, 3, false, 1200, 1, 2, true, false, true},
        {"best effort never accounted", true, true, 0, 0, 0, 0, 5, false, 0, 0, 0, false, true, true},
        {"background never accounted", true, true, 1, 1, 1, 0, 5, false, 0, 0, 1, false, false, false},
        {"video without its admission flag", false, true, 4, 2, 2, 0, 5, false, 0, 0, 2, false, true, false},
        {"category above 3 counts as best effort", true, true, 6, 9, 3, 0, 5, false, 0, 0, 3, false, true, false},
        {"no admission on the vdev", false, false, 6, 3, 3, 0, 5, false, 0, 0, 3, false, true, false},
    };
    for (const row &x : rows) {
        SCOPED_TRACE(x.name);
        ASSERT_EQ(init(), 0u);
        wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VI, x.vi_acm ? 1u : 0u);
        wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VO, x.vo_acm ? 1u : 0u);
        wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
        const uint32_t rec_ac = x.ac > 3 ? 0u : x.ac;
        w->ac[rec_ac].admitted = 1000;
        w->ac[rec_ac].mode = x.mode;
        const uint32_t first = x.tidno & ~1u;
        const uint32_t pair[2] = {x.tidno < 4 ? x.tidno : first, x.tidno < 4 ? x.tidno : first + 1};
        wal_tid *ts[2] = {tid(peer, pair[0]), tid(peer, pair[1])};
        for (wal_tid *t : ts) {
            t->type_word = (t->type_word & ~(0xFu << 22)) | x.ac << 22;
            t->sched_word = (t->sched_word & ~WAL_TID_SW_TXQ_MASK) | x.qid << WAL_TID_SW_TXQ_SHIFT;
            t->sched_word =
                x.mark_before ? t->sched_word | WAL_TID_SW_WMMAC_ACM : t->sched_word & ~WAL_TID_SW_WMMAC_ACM;
            t->sw_count = x.frames ? 3u : 0u;
        }
        wal_tid *charged = wal_peer_get_tid(peer, x.tidno);
        ASSERT_NE(charged, nullptr);
        const uint32_t from = wlan_log_mem_written();
        for (uint32_t i = 0; i < x.ppdus; i++)
            sched.run([&] { wal_wmmac_update_used_time(charged, 400); });
        pump();
        EXPECT_EQ(w->ac[rec_ac].used, x.used);
        EXPECT_EQ(w->ac[rec_ac].txq_status, x.over);
        EXPECT_EQ((charged->sched_word & WAL_TID_SW_WMMAC_ACM) != 0, x.mark_after);
        for (wal_tid *t : ts) {
            EXPECT_EQ(WAL_TID_TXQ(t), x.qid_after) << WAL_TID_NO(t);
            EXPECT_EQ(blocked(t), x.blocked) << WAL_TID_NO(t);
            t->sw_count = 0;
        }
        const auto exceed = logs(from, "WMMAC_USED_TIME_EXCEED: used=%d admitted=%d wmmac_q=%d");
        EXPECT_EQ(exceed.size(), x.over);
        const auto deprio = logs(from, "WMMAC_Q_DEPRIO: peer=0x%x tid=%d qid:%d->%d");
        const auto drop = logs(from, "WMMAC_Q_DROP: peer=0x%x tid(%d)=0x%x");
        if (x.over != 0 && x.mode == 0) {
            EXPECT_EQ(deprio,
                      (std::vector<std::vector<uint32_t>>{{peer->sw_peer_id, first, x.qid, x.qid_after},
                                                          {peer->sw_peer_id, first + 1, x.qid, x.qid_after}}));
            EXPECT_TRUE(drop.empty());
        } else if (x.over != 0) {
            EXPECT_EQ(drop,
                      (std::vector<std::vector<uint32_t>>{{peer->sw_peer_id, first, 1u << first},
                                                          {peer->sw_peer_id, first + 1, 1u << (first + 1)}}));
            EXPECT_TRUE(deprio.empty());
        } else {
            EXPECT_TRUE(deprio.empty() && drop.empty());
        }
        sched.run([&] { wal_wmmac_free(peer); });
        if (x.blocked)
            owner([&] { (void)wal_peer_tx_unblock_tids(peer, WAL_WMMAC_MODULE, 0xF0u, nullptr, 0); });
        pump();
    }
    wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VI, 0);
    wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VO, 0);
}

/* An admission change names its category in a word from outside: one
 * above 3 (or BE and BK, which are not admitted) changes no record and
 * blocks nothing. */
TEST_F(WmmAc, AnAdmissionForACategoryOutsideTheRecordsIsRefused)
{
    ASSERT_EQ(init(), 0u);
    wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VO, 1);
    wal_wmmac_peer *w = wal_wmmac_peer_get(peer);
    const wal_wmmac_peer before = *w;
    for (uint32_t ac : {0u, 1u, 4u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ac);
        sched.run([&] {
            wal_wmmac_msg_hdlr(nullptr, (uint64_t)ac | (uint64_t)700 << 32, WAL_WMMAC_MODE_BLOCK, peer->sw_peer_id);
            wal_wmmac_msg_hdlr(nullptr, (uint64_t)ac | (uint64_t)0 << 32, WAL_WMMAC_ACT_REMOVE, peer->sw_peer_id);
        });
        EXPECT_EQ(memcmp(w->ac, before.ac, sizeof w->ac), 0);
        EXPECT_EQ(w->blocked, 0u);
    }
    wal_vdev_set_ac_acm(peer->vdev, WAL_WMMAC_AC_VO, 0);
}

}  // namespace
