/*
 * TID flushes on the pdev's scheduler thread ("WLAN_SCHED0", played by the
 * test): the reason marks, the drain that completes a TID's frames as
 * flushed, the TQM reclaim the flush waits for (its answers given by the
 * test as the TQM's message 50 would), message 53 from other threads and
 * its peer, vdev and TID kinds; then the coordinated multi-link flush with
 * partner links on chip 1, whose channel the test reads and whose
 * responses it sends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/log_records.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_mlo_tx_testing.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_vdev.h"

namespace {

using namespace conn_pause_test;

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        m[at + i] = (uint8_t)(v >> (8 * i));
}

/* A message 53 as its senders lay it out. */
std::vector<uint8_t> flush_msg(uint32_t kind, const void *obj, uint32_t reason, uint32_t identity, uint32_t ctrl,
                               uint32_t bitmap)
{
    std::vector<uint8_t> m(WAL_TID_FLUSH_MSG_BYTES, 0);
    put32(m, 0, kind);
    put32(m, 4, (uint32_t)(uintptr_t)obj);
    put32(m, 8, reason);
    m[12] = (uint8_t)identity;
    m[13] = (uint8_t)(identity >> 8);
    put32(m, 16, ctrl);
    put32(m, 20, bitmap);
    return m;
}

class TidFlush : public ConnPause {
protected:
    std::vector<wal_tid_frame> frames;
    wal_tx_flush_stats base{};
    uint32_t dsr_base = 0; /* frame lists completed before the test */

    /* The pairs of frame lists completed since the set-up. */
    uint32_t completions() const { return wal_tx_compl_dsr_asked_get()->count - dsr_base; }

    /* The flush statistics counted since the set-up. */
    wal_tx_flush_stats counted() const
    {
        const wal_tx_flush_stats &n = *wal_tx_flush_stats_get();
        return wal_tx_flush_stats{n.drains - base.drains,
                                  n.frames - base.frames,
                                  n.ends - base.ends,
                                  n.dropped - base.dropped,
                                  n.post_failed - base.post_failed,
                                  n.late - base.late,
                                  n.releases_queued - base.releases_queued};
    }

    void SetUp() override
    {
        ConnPause::SetUp();
        base = *wal_tx_flush_stats_get();
        dsr_base = wal_tx_compl_dsr_asked_get()->count;
        wal_mlo_tid_flush_reset();
    }
    /* n frames queued on the TID (elements of the test's own). */
    void queue(wal_tid *t, uint32_t n, uint32_t purge_mask = 0)
    {
        frames.assign(n, wal_tid_frame{});
        t->frq = wal_tid_frq{};
        for (uint32_t i = 0; i < n; i++) {
            frames[i].bytes = 100;
            frames[i].flags1 = (purge_mask >> i) & 1u ? WAL_TID_FRAME_F1_PURGE : 0u;
            frames[i].next = i + 1 < n ? &frames[i + 1] : nullptr;
        }
        t->frq.head = n != 0 ? &frames[0] : nullptr;
        t->frq.tail = n != 0 ? &frames[n - 1] : nullptr;
        t->frq.num_mpdus = (int16_t)n;
        t->frq.per_frame = 1;
        t->frq.bytes = 100 * n;
    }
    uint32_t flush(wal_tid *t, uint32_t reason, uint32_t arg = 0)
    {
        uint32_t st = 0xFF;
        owner([&] { st = wal_peer_tid_flush_req(pdev, t, reason, arg); });
        return st;
    }
    /* The TQM's answers to the TID's reclaim commands. */
    void answer(wal_tid *t)
    {
        for (uint32_t n = t->tx->tidq->reclaim_pending; n != 0; n--)
            owner([&] { wal_peer_tid_flush_reclaim_done(t, 0, 0, 0); });
    }
    void handle(std::vector<uint8_t> &m)
    {
        owner([&] { _wal_peer_flush_tids_msg_hdlr(nullptr, m.data(), (uint16_t)m.size()); });
    }
    static wal_tidq *q(wal_tid *t) { return t->tx->tidq; }
};

/* Frames queued while the flush waits for the TQM (the host goes on
 * sending during a key's flush) are not the flush's: a TID that stays
 * keeps them and the flush ends without a stop. */
TEST_F(TidFlush, FramesQueuedWhileTheTqmReclaimsStayQueued)
{
    wal_tid *t = tid(peer, 5);
    ASSERT_NE(t, nullptr);
    queue(t, 3);
    EXPECT_EQ(flush(t, 0x40), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    ASSERT_GE(q(t)->reclaim_pending, 1u);
    queue(t, 2);
    const uint32_t dsr = completions();
    answer(t);
    EXPECT_EQ(counted().ends, 1u);
    EXPECT_EQ(counted().late, 1u);
    EXPECT_EQ(t->frq.num_mpdus, 2);
    EXPECT_EQ(t->frq.head, &frames[0]);
    EXPECT_EQ(completions(), dsr) << "nothing completed";
    EXPECT_EQ(q(t)->flush_reasons & 0x40u, 0u);
}

TEST_F(TidFlush, AReasonIsMarkedOnceAndARepeatIsAbsorbedUnlessForced)
{
    wal_tid *t = tid(peer, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(wal_peer_tid_flush_mark(t, 0x40, 0), 1u);
    EXPECT_EQ(q(t)->flush_reasons, 0x40u);
    EXPECT_EQ(wal_peer_tid_flush_mark(t, 0x40, 0), 0u);
    EXPECT_EQ(wal_peer_tid_flush_mark(t, 0x40, 1u << 2), 1u) << "flags bit 2 reports the repeat as 1";
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_PENDING, 0u);
    EXPECT_EQ(wal_peer_tid_flush_mark(t, 0x40, 1u), 0u);
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_PENDING, WAL_TID_FL_PENDING) << "flags bit 0 marks the flush pending";

    /* A flush for the reason already under way leaves the queue alone. */
    queue(t, 3);
    EXPECT_EQ(flush(t, 0x40), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 3);
    EXPECT_EQ(counted().drains, 0u);
}

TEST_F(TidFlush, FlushedFramesCompleteWithStatus255AndTheFlushEndsWithTheTqm)
{
    wal_tid *t = tid(peer, 5);
    queue(t, 3);
    wal_tid_frame *first = t->frq.head;
    EXPECT_EQ(flush(t, 0x40), 0u);
    const wal_tx_compl_dsr_asked *f = wal_tx_compl_dsr_asked_get();
    EXPECT_EQ(completions(), 1u);
    EXPECT_EQ(f->status, 255u);
    EXPECT_EQ(f->frames, first);
    EXPECT_EQ(counted().frames, 3u);
    EXPECT_EQ(t->frq.head, nullptr);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(t->frq.bytes, 0u);
    /* The reason stays until the TQM has answered the reclaim. */
    EXPECT_EQ(q(t)->flush_reasons, 0x40u);
    ASSERT_GE(q(t)->reclaim_pending, 1u);
    EXPECT_EQ(counted().ends, 0u);
    answer(t);
    EXPECT_EQ(q(t)->flush_reasons, 0u);
    EXPECT_EQ(counted().ends, 1u);
    EXPECT_EQ(q(t)->reclaim_mask, 0u) << "the next flush reclaims again";
}

TEST_F(TidFlush, AnEmptyTidStillHasTheTqmReclaimAndPassesTheChecks)
{
    wal_tid *t = tid(peer, 6);
    queue(t, 0);
    EXPECT_EQ(flush(t, 0x10), 0u);
    EXPECT_EQ(completions(), 0u) << "nothing to complete";
    EXPECT_EQ(counted().drains, 1u);
    EXPECT_GE(q(t)->reclaim_pending, 1u) << "the TQM reclaim still runs";
    answer(t);
    EXPECT_EQ(counted().ends, 1u);
    EXPECT_EQ(q(t)->flush_reasons, 0u);
}

TEST_F(TidFlush, ASelectiveFlushTakesOnlyTheMarkedFrames)
{
    wal_tid *t = tid(peer, 5);
    q(t)->flush_opt |= WAL_TID_FO_SELECTIVE;
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_SELECTIVE_OK, __ATOMIC_SEQ_CST);
    queue(t, 4, 0x5); /* frames 0 and 2 */
    wal_tid_frame *keep0 = &frames[1], *keep1 = &frames[3];
    EXPECT_EQ(flush(t, 0x40, 1), 0u);
    EXPECT_EQ(counted().frames, 2u);
    EXPECT_EQ(t->frq.head, keep0);
    EXPECT_EQ(keep0->next, keep1);
    EXPECT_EQ(t->frq.tail, keep1);
    EXPECT_EQ(t->frq.num_mpdus, 2);
    answer(t);
    EXPECT_EQ(counted().ends, 1u);
}

TEST_F(TidFlush, ACallFromAnotherThreadPostsMessage53AndReturns0)
{
    wal_tid *t = tid(peer, 5);
    queue(t, 2);
    (void)threads.take(kPauseOwner);
    uint32_t st = 0xFF;
    on_thread(kRt0, [&] { st = wal_peer_tid_flush_req(pdev, t, 0x40, 0x1234); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(t->frq.num_mpdus, 2) << "nothing flushed on the caller's thread";
    std::vector<msg> ms = threads.take(kPauseOwner);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].id, WAL_TID_FLUSH_MSG_ID);
    EXPECT_EQ(ms[0].payload, flush_msg(WAL_TID_FLUSH_KIND_TID, t, 0x40, peer->sw_peer_id, 0x1234, 0));
    handle(ms[0].payload);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(counted().frames, 2u);
}

/* A marked request (kind 4) takes the frames its mark found queued: the
 * frames queued between the mark and the flush thread's run stay, as the
 * frames queued while the flush waits for the TQM do. */
TEST_F(TidFlush, AMarkedRequestTakesOnlyTheFramesQueuedBeforeItsMark)
{
    wal_tid *t = tid(peer, 5);
    ASSERT_NE(t, nullptr);
    queue(t, 4);
    /* Two frames queued at the mark, two after it. */
    frames[1].next = nullptr;
    t->frq.tail = &frames[1];
    t->frq.num_mpdus = 2;
    on_thread(kRt0, [&] { wal_peer_flush_tids_mark(peer, 1u << 5); });
    frames[1].next = &frames[2];
    t->frq.tail = &frames[3];
    t->frq.num_mpdus = 4;
    (void)threads.take(kPauseOwner);
    uint32_t st = 0xFF;
    on_thread(kRt0, [&] { st = wal_peer_flush_marked_tids(peer, 1u << 5, 0x40, 0); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(t->frq.num_mpdus, 4) << "nothing flushed on the caller's thread";
    std::vector<msg> ms = threads.take(kPauseOwner);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].payload, flush_msg(WAL_TID_FLUSH_KIND_PEER_MARKED, peer, 0x40, peer->sw_peer_id, 0, 1u << 5));
    const uint32_t dsr = completions();
    handle(ms[0].payload);
    EXPECT_EQ(counted().frames, 2u);
    EXPECT_EQ(completions(), dsr + 1);
    EXPECT_EQ(wal_tx_compl_dsr_asked_get()->frames, &frames[0]);
    EXPECT_EQ(t->frq.head, &frames[2]);
    EXPECT_EQ(t->frq.tail, &frames[3]);
    EXPECT_EQ(t->frq.num_mpdus, 2);
    answer(t);
    EXPECT_EQ(counted().ends, 1u);
    EXPECT_EQ(t->frq.num_mpdus, 2) << "the TID stays: the later frames stay queued";
    /* An unmarked request of the same TIDs takes them all. */
    std::vector<uint8_t> m = flush_msg(WAL_TID_FLUSH_KIND_PEER, peer, 0x40, peer->sw_peer_id, 0, 1u << 5);
    handle(m);
    EXPECT_EQ(counted().frames, 4u);
    EXPECT_EQ(t->frq.head, nullptr);
    answer(t);
}

/* The TQM's queues of a TID hold the host's MSDUs, those it sent after a
 * mark as well as before (a key handed to a new master link flushes the
 * TIDs the host is sending on): a marked request ends without reclaiming
 * them, so nothing of the host's is dropped, while an unmarked one has
 * the TQM reclaim them and ends with its answers.  Each row a key's
 * reason and TID. */
TEST_F(TidFlush, AMarkedRequestLeavesTheTidsTqmQueuesToTheHost)
{
    struct row {
        const char *name;
        uint32_t kind, reason, tidno;
        bool reclaims;
    };
    const row rows[] = {
        {"marked pairwise key, TID 0", WAL_TID_FLUSH_KIND_PEER_MARKED, 0x8, 0, false},
        {"marked group key, TID 16", WAL_TID_FLUSH_KIND_PEER_MARKED, 0x200, 16, false},
        {"unmarked, TID 0", WAL_TID_FLUSH_KIND_PEER, 0x8, 0, true},
        {"unmarked, TID 16", WAL_TID_FLUSH_KIND_PEER, 0x200, 16, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_tid *t = tid(peer, r.tidno);
        ASSERT_NE(t, nullptr);
        queue(t, 1);
        const wal_tx_flush_stats before = counted();
        std::vector<uint8_t> m = flush_msg(r.kind, peer, r.reason, peer->sw_peer_id, 0, 1u << r.tidno);
        handle(m);
        EXPECT_EQ(counted().drains, before.drains + 1);
        EXPECT_EQ(q(t)->reclaim_mask != 0, r.reclaims) << "the TQM commands of the TID's queues";
        EXPECT_EQ(q(t)->reclaim_pending != 0, r.reclaims);
        EXPECT_EQ(counted().ends, before.ends + (r.reclaims ? 0u : 1u)) << "ended before any TQM answer";
        answer(t);
        EXPECT_EQ(counted().ends, before.ends + 1);
        EXPECT_EQ(q(t)->flush_reasons & r.reason, 0u);
        EXPECT_EQ(q(t)->reclaim_mask, 0u);
    }
}

TEST_F(TidFlush, MalformedAndStaleMessagesAreDropped)
{
    wal_tid *t = tid(peer, 5);
    queue(t, 1);
    struct row {
        const char *name;
        std::vector<uint8_t> m;
    } rows[] = {
        {"no object", flush_msg(WAL_TID_FLUSH_KIND_TID, nullptr, 0x40, peer->sw_peer_id, 0, 0)},
        {"stale peer id", flush_msg(WAL_TID_FLUSH_KIND_TID, t, 0x40, peer->sw_peer_id + 1, 0, 0)},
        {"stale peer id, kind 1", flush_msg(WAL_TID_FLUSH_KIND_PEER, peer, 0x40, peer->sw_peer_id + 1, 0, 0x20)},
        {"stale vdev id", flush_msg(WAL_TID_FLUSH_KIND_VDEV, ap, 0x40, ap->vdev_id + 1, 0, 0x20)},
        {"unknown kind", flush_msg(9, t, 0x40, peer->sw_peer_id, 0, 0)},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t dropped = counted().dropped;
        handle(r.m);
        EXPECT_EQ(counted().dropped, dropped + 1);
        EXPECT_EQ(t->frq.num_mpdus, 1);
    }
    std::vector<uint8_t> shorter = flush_msg(WAL_TID_FLUSH_KIND_TID, t, 0x40, peer->sw_peer_id, 0, 0);
    shorter.resize(20);
    handle(shorter);
    EXPECT_EQ(t->frq.num_mpdus, 1);
}

TEST_F(TidFlush, APeerRequestForTidsThePeerLacksDoesNothingAndLeavesTheBitmap0)
{
    (void)tid(peer, 5);
    std::vector<uint8_t> m = flush_msg(WAL_TID_FLUSH_KIND_PEER, peer, 0x40, peer->sw_peer_id, 0, 1u << 3 | 1u << 7);
    handle(m);
    EXPECT_EQ(u32(m, 20), 0u);
    EXPECT_EQ(counted().drains, 0u);
    /* Of TIDs 5 and 6 the one the peer has is flushed. */
    m = flush_msg(WAL_TID_FLUSH_KIND_PEER, peer, 0x40, peer->sw_peer_id, 0, 1u << 5 | 1u << 6);
    handle(m);
    EXPECT_EQ(u32(m, 20), 1u << 5);
    EXPECT_EQ(counted().drains, 1u);
}

/* The lifetime pass of a kind-1 request runs on the TIDs of the peer's
 * flush mask only: with PPDUs of both TIDs in the hardware, only TID 6's
 * pass is left pending for them. */
TEST_F(TidFlush, TheLifetimePassRunsOnlyOnThePeersTidMask)
{
    wal_tid *t5 = tid(peer, 5), *t6 = tid(peer, 6);
    ASSERT_TRUE(t5 != nullptr && t6 != nullptr);
    for (uint32_t ac = 0; ac < TX_SEND_TTL_ACS; ac++)
        ASSERT_EQ(tx_send_vdev_ttl_set(peer->vdev, ac, 100), 0u);
    const uint32_t tqm_flags = t5->flags & WAL_TID_F_TQM_FLUSH;
    for (wal_tid *t : {t5, t6}) {
        __atomic_fetch_and(&t->flags, ~WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
        t->hw_count = 1;
        ASSERT_FALSE(tx_send_ttl_pending(t));
    }
    peer->flush_tidmask = 1u << 6;
    std::vector<uint8_t> m = flush_msg(
        WAL_TID_FLUSH_KIND_PEER, peer, 0x40, peer->sw_peer_id, WAL_TID_FLUSH_CTRL_LIFETIME, 1u << 5 | 1u << 6);
    handle(m);
    EXPECT_TRUE(tx_send_ttl_pending(t6));
    EXPECT_FALSE(tx_send_ttl_pending(t5));
    EXPECT_EQ(counted().drains, 0u) << "no flush in the lifetime pass";
    EXPECT_EQ(q(t5)->flush_reasons | q(t6)->flush_reasons, 0u);
    peer->flush_tidmask = 0;
    /* With the hardware done, the pending pass runs and ends. */
    for (wal_tid *t : {t5, t6}) {
        t->hw_count = 0;
        owner([&] { (void)tx_send_ttl_check(pdev, t); });
        EXPECT_FALSE(tx_send_ttl_pending(t));
        __atomic_fetch_or(&t->flags, tqm_flags, __ATOMIC_SEQ_CST);
    }
    for (uint32_t ac = 0; ac < TX_SEND_TTL_ACS; ac++)
        (void)tx_send_vdev_ttl_set(peer->vdev, ac, 0);
}

TEST_F(TidFlush, AVdevFlushRunsItsLocalPeersAndForwardsOnePerRemotePeer)
{
    wal_tid *t = tid(peer, 5);
    queue(t, 1);
    wal_peer *other = create(ap, kMonMac);
    ASSERT_NE(other, nullptr);
    qp(other)->type_flags |= QPEER_T_QOS;
    (void)tid(other, 5);
    /* The second peer sits on another pdev, whose scheduler thread is 7. */
    wal_pdev remote = *pdev;
    wal_pdev_hw_cfg cfg{};
    cfg.thread_pair[0] = 7;
    cfg.thread_pair[1] = 7;
    remote.hw_cfg = &cfg;
    ASSERT_EQ(wal_pdev_peer_thread_id(&remote, 1), 7u);
    other->pdev = &remote;
    (void)threads.take(7);
    std::vector<uint8_t> m = flush_msg(WAL_TID_FLUSH_KIND_VDEV, ap, 0x40, ap->vdev_id, 0x2, 1u << 5);
    handle(m);
    other->pdev = pdev;
    EXPECT_EQ(t->frq.num_mpdus, 0) << "the local peer at once";
    EXPECT_EQ(counted().drains, 1u);
    std::vector<msg> fwd = threads.take(7);
    ASSERT_EQ(fwd.size(), 1u);
    EXPECT_EQ(fwd[0].id, WAL_TID_FLUSH_MSG_ID);
    EXPECT_EQ(fwd[0].payload, flush_msg(WAL_TID_FLUSH_KIND_PEER, other, 0x40, other->sw_peer_id, 0x2, 1u << 5));
}

TEST_F(TidFlush, PeerAndVdevRequestsPostFromAnyThreadAndAFullQueueIsReported)
{
    (void)threads.take(kPauseOwner);
    uint32_t st = 0xFF;
    on_thread(kBe, [&] { st = _wal_peer_flush_tids(peer, 0x1FFFF, 0x200, 0x4); });
    EXPECT_EQ(st, 0u);
    on_thread(kBe, [&] { st = _wal_vdev_flush_tids(ap, 0x20, 0x40, 0); });
    EXPECT_EQ(st, 0u);
    std::vector<msg> ms = threads.take(kPauseOwner);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].payload, flush_msg(WAL_TID_FLUSH_KIND_PEER, peer, 0x200, peer->sw_peer_id, 0x4, 0x1FFFF));
    EXPECT_EQ(ms[1].payload, flush_msg(WAL_TID_FLUSH_KIND_VDEV, ap, 0x40, ap->vdev_id, 0, 0x20));
    /* With the owner's queue full the request is refused, not lost. */
    uint32_t refused = 0;
    on_thread(kBe, [&] {
        for (uint32_t i = 0; i < 4096 && refused == 0; i++)
            refused = _wal_peer_flush_tids(peer, 0x1, 0x200, 0);
    });
    EXPECT_EQ(refused, WAL_TID_FLUSH_E_POST);
    EXPECT_GE(counted().post_failed, 1u);
    (void)threads.take(kPauseOwner);
}

TEST_F(TidFlush, AllVdevsRunsTheSpecialTidFlushOfEachVdev)
{
    const uint32_t before = wal_vdev_flush_special_tids_count();
    std::vector<uint8_t> m = flush_msg(WAL_TID_FLUSH_KIND_ALL, pdev, 0, 0, 0, 0);
    handle(m);
    EXPECT_EQ(wal_vdev_flush_special_tids_count() - before, 2u) << "the access point and the station";
}

/* The pdev's flush-all request goes to the flush thread as kind 3 with the
 * pdev and its MAC id, logged with that thread; run there it flushes the
 * special TIDs of each vdev. */
TEST_F(TidFlush, FlushAllNonPauseTidsPostsKindThreeToTheFlushThread)
{
    (void)threads.take(kPauseOwner);
    const uint32_t seq = log_records::mark();
    uint32_t st = 0xFF;
    on_thread(kRt0, [&] { st = wal_pdev_flush_all_non_pause_tids(pdev); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(log_records::of(seq, "wal_pdev_flush_all_non_pause_tids: send msg to SCHED_ALGO, thread_id =%d\n"),
              (std::vector<std::vector<uint32_t>>{{kPauseOwner}}));
    std::vector<msg> ms = threads.take(kPauseOwner);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].id, WAL_TID_FLUSH_MSG_ID);
    EXPECT_EQ(ms[0].payload, flush_msg(WAL_TID_FLUSH_KIND_ALL, pdev, pdev->mac_id, 0, 0, 0));
    const uint32_t before = wal_vdev_flush_special_tids_count();
    handle(ms[0].payload);
    EXPECT_EQ(wal_vdev_flush_special_tids_count() - before, 2u);
    EXPECT_EQ(wal_pdev_flush_all_non_pause_tids(nullptr), 0u);
    EXPECT_TRUE(threads.take(kPauseOwner).empty());
}

/* ---- the coordinated multi-link flush ------------------------------------------------------ */

constexpr uint32_t kMlId = 3, kPartnerChip = 1;

class MlTidFlush : public TidFlush {
protected:
    /* Kind-0 channels towards the partner links' hardware links 2-5. */
    mlo_ipc_test::far_end far[4];
    wal_tid *t = nullptr;

    void SetUp() override
    {
        TidFlush::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t &st : soc->chip_state)
            st = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        for (uint32_t k = 0; k < 4; k++)
            far[k].open(pdev, 0, 2 + k);
        ml_links(kMlId);
        ASSERT_FALSE(HasFatalFailure());
        t = tid(peer, 4);
        ASSERT_NE(t, nullptr);
        __atomic_fetch_or(&q(t)->flush_state, WAL_TID_FS_ML_QUEUE, __ATOMIC_SEQ_CST);
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    /* This peer as link own of the multi-link peer, the other links of
     * the mask partners on chip 1 (hardware link 2 + index). */
    void links(uint32_t own, uint32_t partners)
    {
        wal_ml_peer *m = ml();
        for (uint32_t k = 0; k < WAL_ML_MAX_LINKS; k++) {
            wal_ml_link &l = m->links[k];
            if (k == own) {
                l.link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_PRIMARY | 1u << WAL_ML_LINK_HW_SHIFT;
                l.peer_word = peer->sw_peer_id;
            } else if ((partners >> k) & 1u) {
                l.link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | kPartnerChip << WAL_ML_LINK_CHIP_SHIFT |
                              (2u + k) << WAL_ML_LINK_HW_SHIFT;
                l.peer_word = 40 + k;
            } else {
                l.link_word = 0;
                l.peer_word = WAL_SW_PEER_ID_NONE;
            }
        }
        qcache_peer *e = qp(peer);
        e->type_flags = (e->type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | own << QPEER_T_ML_LINK_IDX_SHIFT;
    }
    void TearDown() override
    {
        for (mlo_ipc_test::far_end &f : far)
            f.close();
        TidFlush::TearDown();
    }
    /* What the partner links were sent, link by link (whole slots). */
    std::vector<std::vector<uint8_t>> partner_take()
    {
        std::vector<std::vector<uint8_t>> out;
        for (mlo_ipc_test::far_end &f : far)
            for (std::vector<uint8_t> &m : f.take())
                out.push_back(std::move(m));
        return out;
    }
    /* The type-3 response of partner link idx to requester link req. */
    std::vector<uint8_t> response(uint32_t idx, uint32_t req, uint32_t reasons)
    {
        std::vector<uint8_t> m(16, 0);
        m[0] = WAL_MLO_TID_FLUSH_RSP_TYPE;
        m[1] = 1u << 1;
        m[2] = (uint8_t)(2 + idx);
        put32(m, 4, req | idx << 2 | 4u << 4 | (uint32_t)peer->sw_peer_id << 9);
        put32(m, 8, kMlId | (uint32_t)peer->sw_peer_id << 16);
        put32(m, 12, reasons);
        return m;
    }
    /* Link 1 (hardware link 3, sw_peer_id 41) asks link 0 to flush TID 4. */
    std::vector<uint8_t> link1_request(uint32_t reasons)
    {
        std::vector<uint8_t> m(16, 0);
        m[0] = WAL_MLO_TID_FLUSH_REQ_TYPE;
        m[1] = 1u << 1;
        m[2] = 3;
        put32(m, 4, 1u | 0u << 2 | 4u << 4 | (uint32_t)peer->sw_peer_id << 9);
        put32(m, 8, kMlId | 41u << 16);
        put32(m, 12, reasons);
        return m;
    }
    /* A partner's message as its transport hands it to this pdev: kind 1
     * for type 43, the TQM path's handler for 25, 26 and 28, kind 0 for
     * the others. */
    void partner_send(const std::vector<uint8_t> &m)
    {
        std::vector<uint8_t> v = m;
        const uint32_t n = (uint32_t)v.size();
        on_thread(kRt0, [&] {
            switch (v.empty() ? 0 : v[0]) {
            case WAL_MLO_STAKO_MASTER_TYPE: wal_mlo_ipc_dispatch_rt(pdev, v.data(), (uint16_t)n); return;
            case WAL_MLO_SN_SYNC_TYPE: wal_tqm_sync_seq_num_ipc_hdlr(pdev, v.data(), n); return;
            case WAL_MLO_STAKO_BLOCK_TYPE: wal_mlo_stako_block_enable(pdev, v.data(), n); return;
            case WAL_MLO_PEER_COUNTER_TYPE: wal_mlo_peer_counter_hdlr(pdev, v.data(), n); return;
            default: wal_mlo_ipc_dispatch_sched(pdev, v.data(), (uint16_t)n); return;
            }
        });
    }
    uint32_t ml_flush(uint32_t reason, uint32_t flags = 0)
    {
        uint32_t st = 0xFF;
        owner([&] { st = wal_mlo_tid_flush(pdev, t, reason, flags); });
        return st;
    }
};

TEST_F(MlTidFlush, ThreePartnerLinksAreAskedAndOnlyTheThirdResponseIssuesTheFlush)
{
    links(3, 0x7);
    queue(t, 2);
    EXPECT_EQ(ml_flush(4), WAL_MLO_TID_FLUSH_PENDING);
    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const std::vector<uint8_t> &m = sent[k];
        EXPECT_EQ(m[0], WAL_MLO_TID_FLUSH_REQ_TYPE);
        EXPECT_EQ(m[1], 1u << (2 + k)) << "the destination link's bit";
        EXPECT_EQ(m[2], 1u) << "this link's hardware id";
        EXPECT_EQ(u32(m, 4), 3u | k << 2 | 4u << 4 | (40u + k) << 9);
        EXPECT_EQ(u32(m, 8), kMlId | (uint32_t)peer->sw_peer_id << 16);
        EXPECT_EQ(u32(m, 12), 4u);
    }
    /* Reason 4 is index 2: links 0, 1 and 2 pending (bits 6, 7 and 8 of
     * three bits per reason). */
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 2), 0x7u);
    EXPECT_EQ(wal_mlo_tid_flush_requested(t, 2), 1u << 3);
    EXPECT_EQ(q(t)->flush_reasons, 4u);

    /* A repeat while pending: 5, logged, nothing sent. */
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(ml_flush(4), WAL_MLO_TID_FLUSH_PENDING);
    EXPECT_EQ(log_count(seq,
                        "TID_FLUSH_DBG: tid flush not required - sw peer id = %d, tidnum = %d, current flush "
                        "reasons = %d, req flush reason = %d"),
              1u);
    EXPECT_TRUE(partner_take().empty());

    partner_send(response(0, 3, 4));
    partner_send(response(1, 3, 4));
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 2), 1u << 2);
    EXPECT_EQ(t->frq.num_mpdus, 2) << "not before the last response";
    partner_send(response(2, 3, 4));
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 2), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 0) << "the third response issues the flush";
    answer(t);
    EXPECT_EQ(q(t)->flush_reasons, 0u);
}

TEST_F(MlTidFlush, APartnerAtLinkIndex3StaysInItsOwnReason)
{
    links(0, 0xE);
    EXPECT_EQ(ml_flush(4), WAL_MLO_TID_FLUSH_PENDING);
    EXPECT_EQ(partner_take().size(), 3u);
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 2), 0xEu);
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 3), 0u) << "link 3 of reason index 2 is not reason index 3";
    /* The highest reasons have their own maps too. */
    EXPECT_EQ(ml_flush(1u << 31, WAL_MLO_TID_FLUSH_FORCE), WAL_MLO_TID_FLUSH_PENDING);
    EXPECT_EQ(wal_mlo_tid_flush_pending(t, 31), 0xEu);
}

TEST_F(MlTidFlush, TheClassesDecideWhetherAFurtherReasonNeedsAFlush)
{
    struct row {
        uint32_t x, cls;
    } rows[] = {{1, 8},
                {0x800, 0x800},
                {0x1000, 0x800},
                {0x400, 0x400},
                {0x40, 0x40},
                {0x200, 0x40},
                {0x10, 0x10},
                {2, 2},
                {8, 2},
                {0x20, 0},
                {0x402, 2}};
    for (const row &r : rows)
        EXPECT_EQ(wal_mlo_tid_flush_class(r.x), r.cls) << std::hex << r.x;
    links(3, 0x1);
    EXPECT_EQ(ml_flush(4), WAL_MLO_TID_FLUSH_PENDING);
    (void)partner_take();
    /* Same class as the current reasons: not needed. */
    EXPECT_EQ(ml_flush(2), WAL_MLO_TID_FLUSH_PENDING);
    EXPECT_TRUE(partner_take().empty());
    /* A class of its own above the current ones: the partners are asked. */
    EXPECT_EQ(ml_flush(0x40), WAL_MLO_TID_FLUSH_PENDING);
    EXPECT_EQ(partner_take().size(), 1u);
}

TEST_F(MlTidFlush, APartnersRequestIsAnsweredAtOnceWithoutPendingCommands)
{
    links(0, 0x2);
    /* Link 1 (hardware link 3) asks link 0 (this peer) to flush TID 4. */
    const std::vector<uint8_t> m = link1_request(0x40);
    partner_send(m);
    EXPECT_EQ(q(t)->flush_reasons, 0x40u);
    EXPECT_EQ(wal_mlo_tid_flush_requested(t, 6), 1u << 1);
    const auto rsp = partner_take();
    ASSERT_EQ(rsp.size(), 1u);
    EXPECT_EQ(rsp[0][0], WAL_MLO_TID_FLUSH_RSP_TYPE);
    EXPECT_EQ(rsp[0][1], 1u << 3);
    EXPECT_EQ(u32(rsp[0], 4), 1u | 0u << 2 | 4u << 4 | 41u << 9);
    EXPECT_EQ(u32(rsp[0], 8), kMlId | 41u << 16);
    EXPECT_EQ(u32(rsp[0], 12), 0x40u);
}

/* With schedule commands pending the answer is owed: it goes out when the
 * TID's flush for the reason ends, and the request is forgotten. */
TEST_F(MlTidFlush, AnOwedResponseGoesOutWhenTheDeferredFlushEnds)
{
    links(0, 0x2);
    const std::vector<uint8_t> m = link1_request(0x40);
    t->sched_cmds = 1;
    partner_send(m);
    EXPECT_TRUE(partner_take().empty()) << "deferred";
    EXPECT_EQ(wal_mlo_tid_flush_owed(t, 6), 1u << 1);
    t->sched_cmds = 0;
    queue(t, 2);
    uint32_t st = 0xFF;
    owner([&] { st = wal_peer_tid_flush(pdev, t, 0x40, WAL_MLO_TID_FLUSH_FORCE); });
    EXPECT_EQ(st, 0u);
    EXPECT_TRUE(partner_take().empty()) << "the flush has not ended before the TQM answered";
    answer(t);
    const auto rsp = partner_take();
    ASSERT_EQ(rsp.size(), 1u);
    EXPECT_EQ(rsp[0][0], WAL_MLO_TID_FLUSH_RSP_TYPE);
    EXPECT_EQ(rsp[0][1], 1u << 3);
    EXPECT_EQ(u32(rsp[0], 4), 1u | 0u << 2 | 4u << 4 | 41u << 9);
    EXPECT_EQ(u32(rsp[0], 12), 0x40u);
    EXPECT_EQ(wal_mlo_tid_flush_owed(t, 6), 0u);
    EXPECT_EQ(wal_mlo_tid_flush_requested(t, 6), 0u);
}

/* A response whose requester link is not on this chip while the
 * responder's is: the responder's TID forgets the request, the answer it
 * owed and the reasons. */
TEST_F(MlTidFlush, AResponseSeenOnlyByTheRespondersChipClearsTheRequestAndItsReasons)
{
    links(0, 0x2);
    t->sched_cmds = 1;
    partner_send(link1_request(0x40));
    ASSERT_EQ(wal_mlo_tid_flush_owed(t, 6), 1u << 1);
    ASSERT_EQ(q(t)->flush_reasons, 0x40u);
    const int8_t before = trace_index();
    partner_send(response(0, 1, 0x40));
    EXPECT_EQ(trace_index(), before);
    EXPECT_EQ(wal_mlo_tid_flush_owed(t, 6), 0u);
    EXPECT_EQ(wal_mlo_tid_flush_requested(t, 6), 0u);
    EXPECT_EQ(q(t)->flush_reasons, 0u);
    EXPECT_TRUE(partner_take().empty());
    t->sched_cmds = 0;
}

/* A link-switch flush of a multi-link queue only marks its reason and
 * keeps the frames: the TID is paused for the flush.  A partner's response
 * for a reason no longer set runs that flush through (the frames complete
 * as flushed and the reason ends with the TQM's answers). */
TEST_F(MlTidFlush, AResponseForAReasonNoLongerSetResumesATidPausedForTheLinkSwitch)
{
    links(3, 0x1);
    queue(t, 2);
    uint32_t st = 0xFF;
    owner([&] { st = wal_peer_tid_flush(pdev, t, WAL_TID_FLUSH_R_LINK_SWITCH, 0); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(q(t)->flush_reasons, WAL_TID_FLUSH_R_LINK_SWITCH);
    EXPECT_EQ(t->frq.num_mpdus, 2) << "paused: the frames stay";
    EXPECT_EQ(ml_flush(4, WAL_MLO_TID_FLUSH_FORCE), WAL_MLO_TID_FLUSH_PENDING);
    ASSERT_EQ(partner_take().size(), 1u);
    /* Reason 4 ended locally before the partner answered. */
    __atomic_fetch_and(&q(t)->flush_reasons, ~4u, __ATOMIC_SEQ_CST);
    partner_send(response(0, 3, 4));
    EXPECT_EQ(t->frq.num_mpdus, 0) << "resumed: the link-switch flush drained the TID";
    EXPECT_EQ(counted().frames, 2u);
    answer(t);
    EXPECT_EQ(q(t)->flush_reasons, 0u);
}

/* The last response while the TID is paused for a link switch resumes it
 * instead of issuing a flush of its own. */
TEST_F(MlTidFlush, TheLastResponseResumesAPausedTidForAHigherReason)
{
    links(3, 0x1);
    queue(t, 3);
    owner([&] { (void)wal_peer_tid_flush(pdev, t, WAL_TID_FLUSH_R_LINK_SWITCH, 0); });
    EXPECT_EQ(ml_flush(WAL_TID_FLUSH_R_UMAC_MIGRATION, WAL_MLO_TID_FLUSH_FORCE), WAL_MLO_TID_FLUSH_PENDING);
    ASSERT_EQ(partner_take().size(), 1u);
    partner_send(response(0, 3, WAL_TID_FLUSH_R_UMAC_MIGRATION));
    EXPECT_EQ(t->frq.num_mpdus, 0);
    answer(t);
    EXPECT_EQ(q(t)->flush_reasons & WAL_TID_FLUSH_R_LINK_SWITCH, 0u) << "the link-switch flush ended";
}

TEST_F(MlTidFlush, MalformedPartnerMessagesEndWithAnErrorTrace)
{
    links(3, 0x7);
    EXPECT_EQ(ml_flush(4), WAL_MLO_TID_FLUSH_PENDING);
    (void)partner_take();
    std::vector<uint8_t> good = response(0, 3, 4);
    struct row {
        const char *name;
        std::vector<uint8_t> m;
    } rows[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"unknown ml peer", good},
        {"TID 9", good},
        {"requester link without peer", response(0, 2, 4)},
        {"request for an unknown ml peer", good},
    };
    put32(rows[1].m, 8, 0xABCu);
    put32(rows[2].m, 4, (u32(good, 4) & ~(0x1Fu << 4)) | 9u << 4);
    rows[4].m[0] = WAL_MLO_TID_FLUSH_REQ_TYPE;
    put32(rows[4].m, 8, 0xABCu);
    for (row &r : rows) {
        SCOPED_TRACE(r.name);
        const int8_t before = trace_index();
        partner_send(r.m);
        EXPECT_NE(trace_index(), before);
        EXPECT_EQ(wal_mlo_tid_flush_pending(t, 2), 0x7u);
    }
    EXPECT_TRUE(partner_take().empty());
}

/* ---- the station kickout across links ------------------------------------------------------ */

/* The BAR sends and kickout reports the test's doubles saw. */
std::vector<uint32_t> g_bars;
std::vector<uint32_t> g_stakos;
uint32_t bar_double(wal_peer *, uint32_t tidno, uint32_t, void (*)(wal_peer *, uint32_t))
{
    g_bars.push_back(tidno);
    return 0;
}
void stako_double(wal_peer *, uint32_t reason) { g_stakos.push_back(reason); }

class MlStako : public MlTidFlush {
protected:
    void SetUp() override
    {
        MlTidFlush::SetUp();
        if (HasFatalFailure())
            return;
        g_bars.clear();
        g_stakos.clear();
        soc->mlo_bar_send = bar_double;
        soc->stako_hdlr = stako_double;
        ASSERT_TRUE(ml()->links[0].link_word & WAL_ML_LINK_MASTER) << "this peer's link is the master";
    }
    void TearDown() override
    {
        soc->mlo_bar_send = nullptr;
        soc->stako_hdlr = nullptr;
        MlTidFlush::TearDown();
    }
    /* A message of the partner's link (hardware link 4) to this one. */
    std::vector<uint8_t> from_partner(uint8_t type, std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> m(4 + 4 * words.size(), 0);
        m[0] = type;
        m[1] = 1u << 1;
        m[2] = 4;
        size_t at = 4;
        for (uint32_t w : words)
            put32(m, at, w), at += 4;
        return m;
    }
    uint32_t sn_word(uint32_t tidno) { return (uint32_t)peer->sw_peer_id | tidno << 16; }
    uint32_t link_word(uint32_t dst) { return 1u | dst << 3 | kMlId << 6; }
    std::vector<uint8_t> types_sent(std::vector<std::vector<uint8_t>> *all = nullptr)
    {
        std::vector<uint8_t> types;
        for (std::vector<uint8_t> &m : partner_take()) {
            types.push_back(m[0]);
            if (all != nullptr)
                all->push_back(std::move(m));
        }
        return types;
    }
    /* The partner answers the multi-link pause request it was sent. */
    void partner_answers(const std::vector<uint8_t> &req)
    {
        std::vector<uint8_t> m(WAL_ML_PAUSE_IPC_RSP_BYTES, 0);
        m[0] = WAL_ML_PAUSE_IPC_RSP_TYPE;
        m[1] = 1u << 1;
        m[2] = 4;
        m[4] = req[4], m[5] = req[5];
        m[6] = (uint8_t)kMlId;
        put32(m, 8, u32(req, 8));
        put32(m, 12, u32(req, 12));
        put32(m, 16, u32(req, 20) != 0 ? u32(req, 16) : 0u);
        put32(m, 20, u32(req, 20) != 0 ? 0u : u32(req, 16));
        m[28] = 1;
        partner_send(m);
    }
    void block_done()
    {
        wal_tx_pause_rsp rsp{};
        rsp.cb_arg = (uint32_t)peer->sw_peer_id | 4u << 16;
        owner([&] { wal_mlo_stako_block_done(&rsp); });
    }
};

TEST_F(MlStako, Type26OnTheMasterBlocksModule90)
{
    partner_send(from_partner(WAL_MLO_STAKO_BLOCK_TYPE, {sn_word(4), link_word(0)}));
    pump();
    EXPECT_NE(tp(t).block_module_id_map & bit(WAL_MLO_STAKO_MODULE), 0u);
    /* To a link that is not the master: nothing. */
    wal_tid *t5 = tid(peer, 5);
    ml()->links[0].link_word &= ~WAL_ML_LINK_MASTER;
    partner_send(from_partner(WAL_MLO_STAKO_BLOCK_TYPE, {sn_word(5), link_word(0)}));
    pump();
    EXPECT_EQ(tp(t5).block_module_id_map & bit(WAL_MLO_STAKO_MODULE), 0u);
    ml()->links[0].link_word |= WAL_ML_LINK_MASTER;
}

TEST_F(MlStako, ABarFailingFourTimesUnblocksWithoutTheSequenceNumberSync)
{
    ml()->links[0].link_word |= WAL_ML_LINK_ANCHOR;
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_SN_SYNC, __ATOMIC_SEQ_CST);
    block_done();
    ASSERT_EQ(g_bars.size(), 1u);
    for (int i = 0; i < 4; i++)
        owner([&] { wal_mlo_stako_bar_completion(peer, 1); });
    EXPECT_EQ(g_bars.size(), 4u) << "the first BAR and three retries";
    std::vector<std::vector<uint8_t>> sent;
    const std::vector<uint8_t> types = types_sent(&sent);
    ASSERT_EQ(types, std::vector<uint8_t>{WAL_ML_PAUSE_IPC_REQ_TYPE}) << "the unblock, no type 25";
    EXPECT_EQ(u32(sent[0], 20), 0u) << "an unblock";
    EXPECT_EQ(u32(sent[0], 12), WAL_MLO_STAKO_MODULE);
    partner_answers(sent[0]);
    pump();
    EXPECT_TRUE(types_sent().empty());
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_SN_SYNC, WAL_TID_FL_SN_SYNC) << "no completion: no sequence-number sync";
}

TEST_F(MlStako, ABarThatSucceedsUnblocksAndSyncsEveryLink)
{
    ml()->links[0].link_word |= WAL_ML_LINK_ANCHOR;
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_SN_SYNC, __ATOMIC_SEQ_CST);
    block_done();
    owner([&] { wal_mlo_stako_bar_completion(peer, 0); });
    std::vector<std::vector<uint8_t>> sent;
    ASSERT_EQ(types_sent(&sent), std::vector<uint8_t>{WAL_ML_PAUSE_IPC_REQ_TYPE});
    pump();
    partner_answers(sent[0]);
    pump();
    /* The sync goes to this chip's link at once (the partner's goes on the
     * TQM path). */
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_SN_SYNC, 0u);
}

TEST_F(MlStako, AnInvalidAnchorCancelsTheBar)
{
    for (wal_ml_link &l : ml()->links)
        l.link_word &= ~WAL_ML_LINK_ANCHOR;
    const uint32_t seq = wlan_log_mem_written();
    block_done();
    EXPECT_TRUE(g_bars.empty());
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: cancel BAR enqueue, anchor link is invalid\n"), 1u);
}

TEST_F(MlStako, KickoutReportsReachTheWlanLayerOnceAndReason3SkipsTheRecoveryCheck)
{
    const uint32_t w = 1u | 0u << 2 | (uint32_t)peer->sw_peer_id << 4;
    const uint32_t seq = wlan_log_mem_written();
    partner_send(from_partner(WAL_MLO_STAKO_MASTER_TYPE, {w | 1u << 20}));
    EXPECT_TRUE(g_stakos.empty()) << "recovered: the station answers again";
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Sta recovered before kickout - sw peer id = %d, ml peer id = %d\n"), 1u);
    partner_send(from_partner(WAL_MLO_STAKO_MASTER_TYPE, {w | 3u << 20}));
    EXPECT_EQ(g_stakos, std::vector<uint32_t>{3});
    partner_send(from_partner(WAL_MLO_STAKO_MASTER_TYPE, {w | 3u << 20}));
    EXPECT_EQ(g_stakos.size(), 1u);
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Stako detected already - sw peer id = %d, ml peer id = %d\n"), 1u);
    /* With the log switch off the texts are not written. */
    wal_mlo_stako_log_set(0);
    const uint32_t seq2 = wlan_log_mem_written();
    partner_send(from_partner(WAL_MLO_STAKO_MASTER_TYPE, {w | 3u << 20}));
    EXPECT_EQ(log_count(seq2, "MLO_STAKO_LOG: Stako detected already - sw peer id = %d, ml peer id = %d\n"), 0u);
    wal_mlo_stako_log_set(1);
}

TEST_F(MlStako, Type25ClearsTheSyncFlagsAndTid8ChangesNothing)
{
    wal_tid *t8 = tid(peer, 8);
    ASSERT_NE(t8, nullptr);
    __atomic_fetch_or(&q(t8)->flush_flags, WAL_TID_FL_SN_SYNC, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_SN_SYNC, __ATOMIC_SEQ_CST);
    const int8_t before = trace_index();
    partner_send(from_partner(WAL_MLO_SN_SYNC_TYPE, {sn_word(8), link_word(0)}));
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(q(t8)->flush_flags & WAL_TID_FL_SN_SYNC, WAL_TID_FL_SN_SYNC);
    partner_send(from_partner(WAL_MLO_SN_SYNC_TYPE, {sn_word(4), link_word(0)}));
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_SN_SYNC, 0u);
}

TEST_F(MlStako, TheKickoutCheckFlushesForReason2OrDefers)
{
    const uint32_t w = 4u << 4 | (uint32_t)peer->sw_peer_id << 9;
    const uint32_t seq = wlan_log_mem_written();
    partner_send(from_partner(WAL_MLO_STAKO_CHECK_TYPE, {w}));
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Sta recovered - ml peer id = %d, sw peer id = %x, tidno = %d\n"), 1u);
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_XRETRY, __ATOMIC_SEQ_CST);
    t->sched_cmds = 1;
    partner_send(from_partner(WAL_MLO_STAKO_CHECK_TYPE, {w}));
    EXPECT_EQ(q(t)->flush_reasons, WAL_TID_FLUSH_R_XRETRY) << "deferred: the reason waits for the commands";
    partner_send(from_partner(WAL_MLO_STAKO_CHECK_TYPE, {w}));
    EXPECT_EQ(log_count(seq, "MLO_STAKO_LOG: Xretry detected already - ml peer id = %d, sw peer id = %x, tidno = %d\n"),
              1u);
    t->sched_cmds = 0;
}

TEST_F(MlStako, SmallStateCopiesAndTheirBadInput)
{
    /* Type 15: the peer's partner-state byte. */
    std::vector<uint8_t> m15 = from_partner(WAL_MLO_PEER_STATE_TYPE, {0});
    m15[4] = (uint8_t)peer->sw_peer_id, m15[5] = (uint8_t)(peer->sw_peer_id >> 8), m15[6] = 0x5A;
    partner_send(m15);
    EXPECT_EQ(peer->partner_state, 0x5Au);
    /* Type 19: the smaller limits and the 5-bit value. */
    q(t)->queue_limit = 100;
    t->rate_factor = 2.0f;
    std::vector<uint8_t> m19 = from_partner(WAL_MLO_TID_LIMITS_TYPE, {60, 0, 0, 0});
    const float half = 0.5f;
    memcpy(&m19[8], &half, 4);
    m19[12] = (uint8_t)peer->sw_peer_id, m19[13] = (uint8_t)(peer->sw_peer_id >> 8), m19[14] = 0xFF, m19[15] = 4;
    partner_send(m19);
    EXPECT_EQ(q(t)->queue_limit, 60u);
    EXPECT_EQ(t->rate_factor, 0.5f);
    EXPECT_EQ(q(t)->flush_wait & WAL_TID_FW_LIMIT5, 0x1Fu);
    /* Type 28: the counter, and its reset. */
    partner_send(from_partner(WAL_MLO_PEER_COUNTER_TYPE, {7u << 16, 1u | 0u << 3 | kMlId << 6}));
    partner_send(from_partner(WAL_MLO_PEER_COUNTER_TYPE, {2u << 16, 1u | 0u << 3 | kMlId << 6}));
    EXPECT_EQ(ml()->mlo->peer_counter, 9u);
    partner_send(from_partner(WAL_MLO_PEER_COUNTER_TYPE, {0, kMlId << 6 | 1u << 22}));
    EXPECT_EQ(ml()->mlo->peer_counter, 0u);
    /* Out-of-range ids, TIDs and short messages: an error trace each. */
    std::vector<uint8_t> bad19 = m19;
    bad19[15] = 200;
    const std::vector<std::vector<uint8_t>> bad = {
        bad19,
        std::vector<uint8_t>(m19.begin(), m19.begin() + 12),
        from_partner(WAL_MLO_PEER_COUNTER_TYPE, {1u << 16, 0xFFFu << 6}),
        from_partner(WAL_MLO_PEER_STATE_TYPE, {0xFFFFu}),
        from_partner(WAL_MLO_PARTNER_PAUSE_TYPE, {4u << 4 | 0x7777u << 9}),
        from_partner(WAL_MLO_PARTNER_UNPAUSE_TYPE, {9u << 4 | (uint32_t)peer->sw_peer_id << 9}),
        from_partner(WAL_MLO_STAKO_CHECK_TYPE, {}),
        from_partner(WAL_MLO_STAKO_BLOCK_TYPE, {sn_word(4), 1u | 0xABCu << 6}),
        from_partner(WAL_MLO_STAKO_MASTER_TYPE, {0xFFFFu << 4}),
    };
    for (size_t i = 0; i < bad.size(); i++) {
        SCOPED_TRACE(i);
        const int8_t before = trace_index();
        partner_send(bad[i]);
        EXPECT_NE(trace_index(), before);
    }
    EXPECT_EQ(q(t)->queue_limit, 60u);
    EXPECT_EQ(ml()->mlo->peer_counter, 0u);
}

TEST_F(MlStako, APartnersPauseIsUndoneByItsCompletion)
{
    const uint32_t w = 1u | 0u << 2 | 4u << 4 | (uint32_t)peer->sw_peer_id << 9;
    partner_send(from_partner(WAL_MLO_PARTNER_PAUSE_TYPE, {w}));
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_PARTNER_PAUSED, WAL_TID_FL_PARTNER_PAUSED);
    partner_send(from_partner(WAL_MLO_PARTNER_UNPAUSE_TYPE, {w}));
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_PARTNER_PAUSED, 0u);
    pump();
}

}  // namespace

/* ---- the link-ownership clear ------------------------------------------------------------ */

/* TID 4 of the peer (link 0, hardware link 1) and TID 4 of a second peer
 * of this chip, link 1 of the same multi-link peer on hardware link 2:
 * the partner TID.  "WLAN TAC0" (thread 6) is a stand-in whose messages
 * the test takes and runs; the scheduler thread owns the TQM command
 * queue the removals go to. */
class MlLinkOwnership : public MlTidFlush {
protected:
    static constexpr uint32_t kTac = 6;
    static constexpr uint32_t kSched = kPauseOwner;
    wal_peer *p2 = nullptr;
    wal_tid *pt = nullptr;
    uint32_t feature_before = 0;

    void SetUp() override
    {
        MlTidFlush::SetUp();
        if (HasFatalFailure())
            return;
        feature_before = g_tx_send_feature;
        static const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
        p2 = create(ap, mac2);
        ASSERT_NE(p2, nullptr);
        qp(p2)->type_flags |= QPEER_T_QOS;
        links(0, 0);
        wal_ml_link &l1 = ml()->links[1];
        l1.link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 2u << WAL_ML_LINK_HW_SHIFT;
        l1.peer_word = p2->sw_peer_id;
        qcache_peer *e2 = qp(p2);
        __atomic_fetch_or(&e2->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
        e2->ml_peer = ml();
        e2->type_flags = (e2->type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | 1u << QPEER_T_ML_LINK_IDX_SHIFT;
        pt = tid(p2, 4);
        ASSERT_NE(pt, nullptr);
        for (wal_tid *x : {t, pt}) {
            q(x)->flush_opt |= WAL_TID_FO_LINK_OWN;
            x->sched_word = (x->sched_word & ~WAL_TID_SW_TXQ_MASK) | 3u << WAL_TID_SW_TXQ_SHIFT;
        }
        (void)threads.take(kTac);
        (void)threads.take(kSched);
        wal_mlo_link_ownership_reset();
    }
    void TearDown() override
    {
        g_tx_send_feature = feature_before;
        if (p2 != nullptr) {
            qcache_peer *e2 = qp(p2);
            __atomic_fetch_and(&e2->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
            e2->ml_peer = nullptr;
        }
        MlTidFlush::TearDown();
    }
    static uint32_t marks(wal_tid *x) { return q(x)->flush_flags & (WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY); }
    /* The call messages queued for thread id: id, p1, p2, p3. */
    struct call {
        uint32_t id;
        uint64_t p1;
        uint32_t p2, p3;
    };
    std::vector<call> calls(uint32_t id)
    {
        std::vector<call> out;
        for (msg &m : threads.take(id)) {
            call c{m.id, 0, 0, 0};
            if (m.payload.size() >= 16) {
                memcpy(&c.p1, m.payload.data(), 8);
                memcpy(&c.p2, m.payload.data() + 8, 4);
                memcpy(&c.p3, m.payload.data() + 12, 4);
            }
            out.push_back(c);
        }
        return out;
    }
    /* Runs the TQM callbacks queued for the scheduler thread there. */
    uint32_t run_sched_callbacks()
    {
        uint32_t n = 0;
        for (const call &c : calls(kSched))
            if (c.id == WAL_TQM_CB_MSG_ID) {
                on_thread(kSched, [&] { wal_tqm_cb_msg_hdlr(nullptr, c.p1, c.p2, c.p3); });
                n++;
            }
        return n;
    }
    wal_tqm_cmdq *sched_queue() { return wal_tqm_cmdq_of_thread(kSched, 0); }
};

TEST_F(MlLinkOwnership, ARequestRunsOnlyWithTheFeatureAndGoesToTheTacThreadAsMessage166)
{
    const char *requested =
        "mlo_link_ownership: clear requested from RT/SCHED, peer=%d tid=%d, list count=%d, recipe in-prog=%d";
    const uint32_t seq0 = wlan_log_mem_written();
    owner([&] { wal_mlo_link_ownership_clear_req(t); });
    EXPECT_TRUE(calls(kTac).empty()) << "the image's defaults leave the clear off";
    EXPECT_EQ(log_count(seq0, requested), 0u);

    g_tx_send_feature |= 1u << 16;
    const uint32_t seq = wlan_log_mem_written();
    owner([&] { wal_mlo_link_ownership_clear_req(t); });
    EXPECT_EQ(log_count(seq, requested), 1u);
    std::vector<call> c = calls(kTac);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].id, WAL_MLO_LOR_MSG_ID);
    EXPECT_EQ(c[0].p1, peer->sw_peer_id);
    EXPECT_EQ(c[0].p2, 4u);

    /* No request while a clear is in progress or without a partner TID. */
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST);
    owner([&] { wal_mlo_link_ownership_clear_req(t); });
    __atomic_fetch_and(&q(t)->flush_flags, ~WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST);
    q(pt)->flush_opt |= WAL_TID_FO_LOR_EXCLUDED;
    owner([&] { wal_mlo_link_ownership_clear_req(t); });
    EXPECT_TRUE(calls(kTac).empty()) << "neither request posts a message";
    EXPECT_EQ(log_count(seq, requested), 3u) << "each is still logged";
}

/* Message 166 on "WLAN TAC0" runs the clear; TAC0 writes no TQM queue, so
 * the removal goes to the scheduler thread's queue as a TQM callback: a
 * remove-MPDU command on the partner TID with the link-ownership flag.
 * The TQM's removal status (message 169) ends the clear on both TIDs. */
TEST_F(MlLinkOwnership, Message166RemovesThePartnersMpdusAndTheTqmStatusEndsTheClear)
{
    ASSERT_NE(sched_queue(), nullptr);
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kTac, [&] { wal_mlo_link_ownership_msg_handler(nullptr, peer->sw_peer_id, 4, 0); });
    EXPECT_EQ(log_count(seq,
                        "mlo_link_ownership: clear is started, peer=%d tid=%d cons_cnt=%d trig_type=%d qdepth=%d "
                        "start_us=%u"),
              1u);
    EXPECT_EQ(marks(t), WAL_TID_FL_LOR_IN_PROG);
    EXPECT_EQ(marks(pt), WAL_TID_FL_LOR_IN_PROG);
    wal_tqm_cmdq *cq = sched_queue();
    const uint32_t at = ring_if_get_commit_idx(cq->rif);
    EXPECT_EQ(run_sched_callbacks(), 1u);
    ASSERT_EQ(ring_if_get_commit_idx(cq->rif), (at + 1) % cq->rif->slots);
    const auto *cmd = (const wal_tqm_cmd *)ring_if_entry_addr(cq->rif, at);
    EXPECT_EQ(cmd->type, WAL_TQM_REMOVE_MPDU_CMD);
    EXPECT_EQ(cmd->u.c.arg[0], (uint32_t)(uintptr_t)pt) << "the partner TID's queue";
    EXPECT_EQ(cmd->u.c.arg[1] & WAL_TQM_TGT_MASK, WAL_TQM_TGT_TID_MPDUQ);
    EXPECT_EQ(cmd->u.c.arg[5], WAL_TQM_REMOVE_LINK_OWN);
    EXPECT_EQ(log_count(seq, "mlo_link_ownership: flush req done, posting tqm remove mpdu, peer=%d tid=%d time_us=%u"),
              1u);

    /* A second request while in progress is denied; trigger type 4 is not. */
    uint32_t st = 0xFF;
    on_thread(kTac, [&] { st = wal_mlo_link_ownership_clear(t, WAL_MLO_LOR_TRIG_REQ); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(log_count(seq, "mlo_link_ownership: clear is denied, peer=%d tid=%d peer_del=%d/%d xretry=%d in-prog=%d"),
              1u);

    on_thread(kSched, [&] { ownership_clear_handler(nullptr, (uint64_t)(uintptr_t)pt, p2->sw_peer_id, kMlId); });
    EXPECT_EQ(marks(t), 0u);
    EXPECT_EQ(marks(pt), 0u);
}

TEST_F(MlLinkOwnership, DenialsAndThePartnerTidRules)
{
    struct row {
        const char *name;
        std::function<void()> set, undo;
        uint32_t trig;
        bool started;
    } rows[] = {
        {"trigger type 1", [] {}, [] {}, 1, false},
        {"xretry",
         [&] { __atomic_fetch_or(&q(t)->flush_reasons, WAL_TID_FLUSH_R_XRETRY, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&q(t)->flush_reasons, ~WAL_TID_FLUSH_R_XRETRY, __ATOMIC_SEQ_CST); },
         3,
         false},
        {"partner being deleted",
         [&] { __atomic_fetch_or(&qp(p2)->qpeer_flags, QPEER_F_DELETING, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&qp(p2)->qpeer_flags, ~QPEER_F_DELETING, __ATOMIC_SEQ_CST); },
         3,
         false},
        {"in progress",
         [&] { __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&q(t)->flush_flags, ~WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST); },
         3,
         false},
        {"in progress, trigger type 4",
         [&] { __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST); },
         [&] { __atomic_fetch_and(&q(t)->flush_flags, ~WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST); },
         4,
         true},
        {"partner excluded",
         [&] { q(pt)->flush_opt |= WAL_TID_FO_LOR_EXCLUDED; },
         [&] { q(pt)->flush_opt &= ~WAL_TID_FO_LOR_EXCLUDED; },
         3,
         false},
        {"same hardware link without the option",
         [&] {
             ml()->links[1].link_word =
                 (ml()->links[1].link_word & ~(7u << WAL_ML_LINK_HW_SHIFT)) | 1u << WAL_ML_LINK_HW_SHIFT;
             q(pt)->flush_opt &= ~WAL_TID_FO_LINK_OWN;
         },
         [&] {
             ml()->links[1].link_word =
                 (ml()->links[1].link_word & ~(7u << WAL_ML_LINK_HW_SHIFT)) | 2u << WAL_ML_LINK_HW_SHIFT;
             q(pt)->flush_opt |= WAL_TID_FO_LINK_OWN;
         },
         3,
         false},
        {"other hardware link without the option",
         [&] { q(pt)->flush_opt &= ~WAL_TID_FO_LINK_OWN; },
         [&] { q(pt)->flush_opt |= WAL_TID_FO_LINK_OWN; },
         3,
         true},
    };
    for (row &r : rows) {
        SCOPED_TRACE(r.name);
        r.set();
        uint32_t st = 0xFF;
        on_thread(kTac, [&] { st = wal_mlo_link_ownership_clear(t, r.trig); });
        EXPECT_EQ(st, r.started ? 1u : 0u);
        EXPECT_EQ((q(pt)->flush_flags & WAL_TID_FL_LOR_IN_PROG) != 0, r.started);
        r.undo();
        __atomic_fetch_and(&q(t)->flush_flags, ~(WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY), __ATOMIC_SEQ_CST);
        __atomic_fetch_and(&q(pt)->flush_flags, ~(WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY), __ATOMIC_SEQ_CST);
        (void)calls(kSched);
    }
    /* TIDs above 7 have no partner TID. */
    wal_tid *t8 = tid(peer, 8);
    ASSERT_NE(t8, nullptr);
    EXPECT_EQ(wal_mlo_link_ownership_partner_tid_get(t8), nullptr);
    EXPECT_EQ(wal_mlo_link_ownership_partner_tid_get(t), pt);
    EXPECT_EQ(wal_mlo_link_ownership_partner_tid_get(pt), t);
}

/* A TID with frames in the hardware has its hardware queue flushed, and
 * the end of that flush releases the clear's flush mark through
 * wal_tx_tid_flush_done; a partner TID with schedule commands pending
 * gets message 108 on its pdev's "WLAN TAC0", whose handler has the TQM
 * remove its MPDUs. */
TEST_F(MlLinkOwnership, TheHardwareFlushAndMessage108PathsEndInTheRemoval)
{
    t->hw_count = 2;
    pt->sched_cmds = 1;
    const uint32_t seq = wlan_log_mem_written();
    uint32_t st = 0xFF;
    on_thread(kTac, [&] { st = wal_mlo_link_ownership_clear(t, WAL_MLO_LOR_TRIG_REQ); });
    EXPECT_EQ(st, 1u);
    EXPECT_NE(tx_send_hwq_flush_state_get(pdev)->flushing & 1u << 3, 0u) << "the TID's hardware queue flushes";
    EXPECT_NE(q(t)->flush_flags & WAL_TID_FL_LOR_HW_FLUSH, 0u);
    std::vector<call> c = calls(kTac);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].id, TX_SEND_TID_FLUSH_MSG_ID);
    EXPECT_EQ(c[0].p1, (uint64_t)(TX_SEND_TID_FLUSH_F_TID | 1u << 3));
    EXPECT_EQ(c[0].p2, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(c[0].p3, (uint32_t)(uintptr_t)pt);
    EXPECT_EQ(run_sched_callbacks(), 0u) << "no removal before the partner's flush";

    /* The queue's flush ends (the flushed-queue processing). */
    tx_send_hwq_flush_end(pdev, 3);
    EXPECT_EQ(tx_send_hwq_flush_state_get(pdev)->flushing & 1u << 3, 0u);
    EXPECT_EQ(q(t)->flush_flags & WAL_TID_FL_LOR_HW_FLUSH, 0u);
    EXPECT_EQ(log_count(seq,
                        "mlo_link_ownership: hwsch will be reset, unset flush pending flg, pdev=%d peer=%d tid=%d "
                        "time_us=%u"),
              1u);

    on_thread(kTac, [&] { tx_send_tid_flush_msg_hdlr(nullptr, c[0].p1, c[0].p2, c[0].p3); });
    wal_tqm_cmdq *cq = sched_queue();
    const uint32_t at = ring_if_get_commit_idx(cq->rif);
    EXPECT_EQ(run_sched_callbacks(), 1u);
    ASSERT_EQ(ring_if_get_commit_idx(cq->rif), (at + 1) % cq->rif->slots);
    const auto *cmd = (const wal_tqm_cmd *)ring_if_entry_addr(cq->rif, at);
    EXPECT_EQ(cmd->u.c.arg[0], (uint32_t)(uintptr_t)pt);
    EXPECT_EQ(cmd->u.c.arg[5], WAL_TQM_REMOVE_LINK_OWN);
}

/* A removal that cannot be sent marks both TIDs for a retry; one the TQM
 * queue discards undispatched (a MAC reset) does the same; WoW or a TID
 * without the option refuses it. */
TEST_F(MlLinkOwnership, AnUnsentOrDiscardedRemovalMarksTheRetryAndWowRefusesIt)
{
    wal_tqm_cmdq *cq = sched_queue();
    ASSERT_NE(cq, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    /* The queue full: records the test allocates and commits. */
    uint32_t filled = 0;
    on_thread(kSched, [&] {
        while (wal_tqm_alloc_cmd(cq, WAL_TQM_RAW_CMD, 0, 0, WAL_TQM_DST_CHIP_NONE, 0, 3) != nullptr) {
            wal_tqm_commit_cmd(cq);
            filled++;
        }
        wal_mlo_link_ownership_remove_mpdus(t);
    });
    ASSERT_GT(filled, 0u);
    EXPECT_EQ(marks(t), WAL_TID_FL_LOR_RETRY);
    EXPECT_EQ(marks(pt), WAL_TID_FL_LOR_RETRY);
    EXPECT_EQ(log_count(seq, "mlo_link_ownership: TQM command retry=%d, peer=%d tid=%d"), 1u);
    /* A MAC reset discards what was never dispatched. */
    on_thread(kSched, [&] {
        wal_tqm_mac_reset_begin(cq->mac);
        wal_tqm_discard_commands(cq);
        wal_tqm_mac_reset_end(cq->mac);
    });
    __atomic_fetch_and(&q(t)->flush_flags, ~WAL_TID_FL_LOR_RETRY, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&q(pt)->flush_flags, ~WAL_TID_FL_LOR_RETRY, __ATOMIC_SEQ_CST);

    const uint32_t at_room = ring_if_get_commit_idx(cq->rif);
    on_thread(kSched, [&] { wal_mlo_link_ownership_remove_mpdus(t); });
    ASSERT_EQ(ring_if_get_commit_idx(cq->rif), (at_room + 1) % cq->rif->slots) << "room again after the discard";
    EXPECT_EQ(((const wal_tqm_cmd *)ring_if_entry_addr(cq->rif, at_room))->type, WAL_TQM_REMOVE_MPDU_CMD);
    EXPECT_EQ(marks(t), 0u);
    on_thread(kSched, [&] {
        wal_tqm_mac_reset_begin(cq->mac);
        wal_tqm_discard_commands(cq);
        wal_tqm_mac_reset_end(cq->mac);
    });
    EXPECT_EQ(marks(t), WAL_TID_FL_LOR_RETRY) << "the discarded removal is to be sent again";
    EXPECT_EQ(marks(pt), WAL_TID_FL_LOR_RETRY);

    /* A clear in progress with the retry mark: the next request sends the
     * removal again. */
    g_tx_send_feature |= 1u << 15;
    __atomic_fetch_or(&q(t)->flush_flags, WAL_TID_FL_LOR_IN_PROG, __ATOMIC_SEQ_CST);
    owner([&] { wal_mlo_link_ownership_clear_req(t); });
    std::vector<call> c = calls(kTac);
    ASSERT_EQ(c.size(), 1u);
    const uint32_t at0 = ring_if_get_commit_idx(cq->rif);
    on_thread(kTac, [&] { wal_mlo_link_ownership_msg_handler(nullptr, c[0].p1, c[0].p2, c[0].p3); });
    EXPECT_EQ(run_sched_callbacks(), 1u);
    EXPECT_EQ(ring_if_get_commit_idx(cq->rif), (at0 + 1) % cq->rif->slots);
    EXPECT_EQ(marks(t), WAL_TID_FL_LOR_IN_PROG);
    EXPECT_EQ(marks(pt), 0u);
    on_thread(kSched, [&] {
        wal_tqm_mac_reset_begin(cq->mac);
        wal_tqm_discard_commands(cq);
        wal_tqm_mac_reset_end(cq->mac);
    });
    __atomic_fetch_and(&q(t)->flush_flags, ~(WAL_TID_FL_LOR_IN_PROG | WAL_TID_FL_LOR_RETRY), __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&q(pt)->flush_flags, ~WAL_TID_FL_LOR_RETRY, __ATOMIC_SEQ_CST);

    /* Without a partner only this TID's mark goes. */
    q(pt)->flush_opt |= WAL_TID_FO_LOR_EXCLUDED;
    owner([&] { wal_mlo_link_ownership_retry_set(t, 1); });
    EXPECT_EQ(marks(t), 0u);
    EXPECT_EQ(log_count(seq,
                        "mlo_link_ownership: TQM command retry=%d UNSET due to unavailable partner tid, peer=%d "
                        "tid=%d"),
              1u);
    q(pt)->flush_opt &= ~WAL_TID_FO_LOR_EXCLUDED;

    const uint32_t at = ring_if_get_commit_idx(cq->rif);
    soc->wow_active = 1;
    owner([&] { wal_mlo_link_ownership_remove_mpdus(t); });
    soc->wow_active = 0;
    q(t)->flush_opt &= ~WAL_TID_FO_LINK_OWN;
    owner([&] { wal_mlo_link_ownership_remove_mpdus(t); });
    EXPECT_EQ(ring_if_get_commit_idx(cq->rif), at);
    EXPECT_EQ(log_count(seq, "mlo_link_ownership: failed on posting tqm cmd due to wow %d tqm %d"), 2u);
}

/* A message 166 or a removal callback whose peer or TID is gone ends with
 * an error trace. */
TEST_F(MlLinkOwnership, StaleRequestsEndWithAnErrorTrace)
{
    struct row {
        uint64_t sw;
        uint32_t tidno;
    } rows[] = {{0xFFFF, 4}, {0x12345, 4}, {peer->sw_peer_id, 9}, {peer->sw_peer_id, 5}};
    const uint32_t seq = wlan_log_mem_written();
    for (const row &r : rows) {
        const int8_t before = trace_index();
        on_thread(kTac, [&] { wal_mlo_link_ownership_msg_handler(nullptr, r.sw, r.tidno, 0); });
        EXPECT_NE(trace_index(), before) << r.sw << " " << r.tidno;
    }
    /* No clear started: no line, no mark. */
    EXPECT_EQ(log_count(seq,
                        "mlo_link_ownership: clear is started, peer=%d tid=%d cons_cnt=%d trig_type=%d qdepth=%d "
                        "start_us=%u"),
              0u);
    EXPECT_EQ(marks(t), 0u);
    EXPECT_EQ(marks(pt), 0u);
}
