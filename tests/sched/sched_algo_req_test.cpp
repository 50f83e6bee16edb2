/*
 * Scheduler requests, in process on the data engine's soc: message 75 as
 * a poster writes it into "WLAN_SCHED0"'s queue, run there, and the reply
 * (message 76) that carries the callback back to the requester's thread;
 * unsupported and short requests; the suspension and resumption of a
 * migrating peer's TIDs; the deterministic-scheduling probe on the
 * virtual clock with its result (message 195) for the real-time thread;
 * the sounding and 11az ranging wrappers; the counted SAWF switch and the
 * MPDU-size and airtime-share estimates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_sawf.h"
#include "sched/sched_cbf.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace sched_trigger_test;

const char *const kUnsupported = "sched_algo_req_handler: unsupported msg type:%d";
const char *const kProbeIgnored = "DET_SCHED_PROBE: ignored probe request, current state: %u";
const char *const kNtbrNoTid = "11AZ NTBR: tidq is NUL cannot post message to sched";
const char *const kSawfLog = "SCHED_DBG : SAWF enable %d, sched_scheme_cnt %d latency_aware_tx_mode_sel %u";

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

std::vector<void *> g_callbacks;
void record_cb(void *arg) { g_callbacks.push_back(arg); }

class SchedReq : public TxSchedTest {
protected:
    void SetUp() override
    {
        TxSchedTest::SetUp();
        g_callbacks.clear();
    }
    /* The requests queued for the scheduler thread, run there in order. */
    uint32_t run_requests()
    {
        uint32_t n = 0;
        for (msg &m : take(kSched)) {
            if (m.id != SCHED_REQ_MSG_ID)
                continue;
            EXPECT_EQ(m.payload.size(), SCHED_REQ_MSG_BYTES);
            on_thread(kSched, [&] { sched_algo_req_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            n++;
        }
        return n;
    }
    /* The messages with id queued for thread tid. */
    std::vector<msg> taken(uint32_t tid, uint32_t id)
    {
        std::vector<msg> out;
        for (msg &m : take(tid))
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    void migrating(bool on)
    {
        if (on)
            set_state(peer, QPEER_F_MIGRATING);
        else
            clear_state(peer, QPEER_F_MIGRATING | QPEER_F_SCHED_SUSPENDED);
    }
};

/* ---- message 75 and its reply ------------------------------------------------------------------ */

/* Type 9 is not supported: logged with its type, and the requester still
 * gets message 76 with the callback and argument, which runs the callback
 * on its thread.  The request is 32 little-endian bytes. */
TEST_F(SchedReq, AnUnsupportedTypeIsLoggedAndStillAnswered)
{
    int token = 0;
    uint32_t st = 1;
    on_thread(kBe, [&] { st = sched_algo_req_post(kSched, kBe, 9, record_cb, &token, 1, 2, 3, 4); });
    ASSERT_EQ(st, 0u);
    std::vector<msg> req = taken(kSched, SCHED_REQ_MSG_ID);
    ASSERT_EQ(req.size(), 1u);
    ASSERT_EQ(req[0].payload.size(), 32u);
    EXPECT_EQ(le32(req[0].payload, 0), 9u);
    EXPECT_EQ(le32(req[0].payload, 4), kBe);
    EXPECT_EQ(le32(req[0].payload, 8), (uint32_t)(uintptr_t)record_cb);
    EXPECT_EQ(le32(req[0].payload, 12), (uint32_t)(uintptr_t)&token);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(le32(req[0].payload, 16 + 4 * i), i + 1);
    on_thread(kSched, [&] { sched_algo_req_handler(nullptr, req[0].payload.data(), 32); });
    auto l = logs(kUnsupported);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 9u);
    std::vector<msg> reply = taken(kBe, SCHED_REQ_REPLY_MSG_ID);
    ASSERT_EQ(reply.size(), 1u);
    ASSERT_EQ(reply[0].payload.size(), SCHED_REQ_REPLY_BYTES);
    EXPECT_TRUE(g_callbacks.empty());
    on_thread(kBe, [&] { sched_algo_req_reply_hdlr(nullptr, reply[0].payload.data(), 8); });
    ASSERT_EQ(g_callbacks.size(), 1u);
    EXPECT_EQ(g_callbacks[0], &token);
}

/* Types above 23 and the unsupported ones are all logged; a request
 * without a callback gets no reply. */
TEST_F(SchedReq, EveryUnsupportedTypeIsLoggedWithoutAReplyWhenNoCallbackIsGiven)
{
    for (uint32_t type : {8u, 9u, 15u, 20u, 24u, 0xFFFFFFFFu})
        on_thread(kBe, [&] { sched_algo_req_post(kSched, kBe, type, nullptr, nullptr, 0, 0, 0, 0); });
    EXPECT_EQ(run_requests(), 6u);
    auto l = logs(kUnsupported);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[4][0], 24u);
    EXPECT_EQ(l[5][0], 0xFFFFFFFFu);
    EXPECT_TRUE(taken(kBe, SCHED_REQ_REPLY_MSG_ID).empty());
}

/* A message shorter than 32 bytes leaves an error trace and nothing else:
 * no log, no reply; a reply without a callback is traced too. */
TEST_F(SchedReq, AShortRequestOrAnEmptyReplyLeavesOnlyAnErrorTrace)
{
    uint8_t m[32] = {9, 0, 0, 0, kBe, 0, 0, 0};
    const uintptr_t cb = (uintptr_t)record_cb;
    memcpy(m + 8, &cb, 4);
    int before = error_traces();
    on_thread(kSched, [&] { sched_algo_req_handler(nullptr, m, 31); });
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_TRUE(logs(kUnsupported).empty());
    EXPECT_TRUE(taken(kBe, SCHED_REQ_REPLY_MSG_ID).empty());
    uint8_t r[8] = {};
    before = error_traces();
    on_thread(kBe, [&] { sched_algo_req_reply_hdlr(nullptr, r, 8); });
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_TRUE(g_callbacks.empty());
}

/* Types 4 and 5 register and unregister a TID queue on the scheduler
 * thread. */
TEST_F(SchedReq, RegisterAndUnregisterRequestsRunOnTheSchedulerThread)
{
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kTxDe, [&] { sched_algo_req_post_nocb(kSched, kTxDe, SCHED_REQ_TID_REGISTER, (uint32_t)(uintptr_t)t); });
    EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    on_thread(kTxDe,
              [&] { sched_algo_req_post_nocb(kSched, kTxDe, SCHED_REQ_TID_UNREGISTER, (uint32_t)(uintptr_t)t); });
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t->sched_state & WAL_TID_SS_PAUSED, 0u);
}

/* A vdev's peer flush is a message to the scheduler thread and runs
 * there: the peers its delete-all queued lose their TIDs' registration, a
 * peer not queued keeps it, and no vdev is refused or ignored. */
TEST_F(SchedReq, AVdevPeerFlushTakesTheQueuedPeersTidsOutOnTheSchedulerThread)
{
    sched_algo_vdev_flush_stats_reset();
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    ASSERT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    ASSERT_NE(ap->peer_bk, nullptr);

    struct row {
        const char *what;
        bool queued;
        bool registered_after;
    };
    for (const row &r : {row{"not queued", false, true}, row{"queued", true, false}}) {
        SCOPED_TRACE(r.what);
        if (r.queued)
            ap->peer_bk->delete_head = peer;
        on_thread(kBe, [&] { EXPECT_EQ(sched_algo_vdev_peer_flush(ap, 13), 0u); });
        EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "the poster's thread leaves it";
        uint32_t flushes = 0;
        for (msg &m : take(kSched)) {
            if (m.id != SCHED_VDEV_PEER_FLUSH_MSG_ID)
                continue;
            flushes++;
            uint64_t v = 0;
            uint32_t reason = 0;
            memcpy(&v, m.payload.data(), 8);
            memcpy(&reason, m.payload.data() + 8, 4);
            EXPECT_EQ(v, (uint64_t)(uintptr_t)ap);
            on_thread(kSched, [&] { sched_algo_vdev_peer_flush_msg_hdlr(nullptr, v, reason, 0); });
        }
        EXPECT_EQ(flushes, 1u);
        EXPECT_EQ((t->sched_state & WAL_TID_SS_REGISTERED) != 0, r.registered_after);
        ap->peer_bk->delete_head = nullptr;
    }
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->flushes, 2u);
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->last_reason, 13u);
    EXPECT_EQ(sched_algo_vdev_peer_flush(nullptr, 13), 3u);
    on_thread(kSched, [&] { sched_algo_vdev_peers_flush(nullptr, 13); });
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->flushes, 2u);
    sched_algo_vdev_flush_stats_reset();
}

/* ---- suspend and resume ------------------------------------------------------------------------- */

/* A peer that is not migrating is left as it is by a suspend. */
TEST_F(SchedReq, SuspendingAPeerNotInMigrationChangesNothing)
{
    wal_tid *t = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    ASSERT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    const uint32_t sw = t->sched_word, ss = t->sched_state, flags = qp(peer)->qpeer_flags;
    on_thread(kRt, [&] { sched_algo_peer_tids_req(peer, 0); });
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_EQ(t->sched_word, sw);
    EXPECT_EQ(t->sched_state, ss);
    EXPECT_EQ(qp(peer)->qpeer_flags, flags);
}

/* The special TID 19, not registered, is remembered (bit 19) by the
 * suspension, like the registered TID 0, which leaves the scheduler; a
 * TID neither special nor registered is not.  The resume registers both
 * again and puts back the pause state of the paused one. */
TEST_F(SchedReq, ASpecialTidIsRememberedBySuspensionAndRegisteredOnResume)
{
    wal_tid *t0 = tid_of(peer, 0), *t19 = tid_of(peer, 19), *t2 = tid_of(peer, 2);
    ASSERT_TRUE(t0 != nullptr && t19 != nullptr && t2 != nullptr);
    for (auto [t, n] : {std::pair{t0, 0u}, std::pair{t19, 19u}}) {
        fr_prm fr = host_frame(peer, n);
        ASSERT_EQ(enque(peer, t, fr), 0u);
    }
    on_thread(kSched, [&] { sched_algo_tid_register(t0); });
    ASSERT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    ASSERT_EQ(t19->sched_state & WAL_TID_SS_REGISTERED, 0u);
    __atomic_fetch_or(&t19->sched_state, WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    migrating(true);
    on_thread(kRt, [&] { sched_algo_peer_tids_req(peer, 0); });
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_NE(qp(peer)->qpeer_flags & QPEER_F_SCHED_SUSPENDED, 0u);
    EXPECT_NE(t19->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_NE(t19->sched_word & WAL_TID_SW_WAS_PAUSED, 0u);
    EXPECT_NE(t0->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_EQ(t0->sched_word & WAL_TID_SW_WAS_PAUSED, 0u);
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(t2->sched_word & WAL_TID_SW_REREGISTER, 0u);

    /* Registration clears the pause bit; the resume puts it back. */
    __atomic_fetch_and(&t19->sched_state, ~WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    on_thread(kRt, [&] { sched_algo_peer_tids_req(peer, 1); });
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_EQ(qp(peer)->qpeer_flags & QPEER_F_SCHED_SUSPENDED, 0u);
    EXPECT_NE(t19->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t19->sched_state & WAL_TID_SS_PAUSED, 0u);
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_PAUSED, 0u);
    EXPECT_EQ(t2->sched_state & WAL_TID_SS_REGISTERED, 0u);
    migrating(false);
}

/* Type 11 hands its peer to the TxBF teardown; type 13 hands every peer
 * of the vdev but its BSS peer to it and then releases the vdev's
 * synchronous poster. */
constexpr const char *kTxbfTeardownLog = "txbf_peer_teardown:Peer_caps EHT: SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x";

TEST_F(SchedReq, TheVdevTxbfTeardownReleasesItsPoster)
{
    det_sched_probe *p = sched_algo_det_probe_get(ap);
    ASSERT_NE(p, nullptr);
    while (kora_sem_try_down(&p->txbf_done) == 0) {
    }
    uint32_t others = 0;
    for (wal_peer *q = ap->peer_head; q != nullptr; q = q->next)
        others += q != ap->bss_peer;
    ASSERT_GE(others, 1u);
    for (wal_peer *q = ap->peer_head; q != nullptr; q = q->next)
        ASSERT_NE(wal_peer_txbf_of(q), nullptr) << "each peer has its beamforming record";
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kRt, [&] {
        sched_algo_req_post_nocb(kSched, kRt, SCHED_REQ_TXBF_TEARDOWN, (uint32_t)(uintptr_t)peer);
        sched_algo_req_post_nocb(kSched, kRt, SCHED_REQ_VDEV_TXBF_TEARDOWN, (uint32_t)(uintptr_t)ap);
    });
    EXPECT_EQ(run_requests(), 2u);
    EXPECT_EQ(wal_test::logs_since(seq, kTxbfTeardownLog).size(), 1 + others) << "one teardown per peer";
    EXPECT_EQ(kora_sem_try_down(&p->txbf_done), 0);
    EXPECT_EQ(sched_algo_req_unhandled_count(SCHED_REQ_VDEV_TXBF_TEARDOWN), 0u);
}

/* ---- peer migration between MACs -------------------------------------------------------------- */

class SchedMigrate : public SchedReq {
protected:
    void SetUp() override
    {
        SchedReq::SetUp();
        if (HasFatalFailure())
            return;
        m = sched_algo_migrate_rec_get(pdev);
        while (kora_sem_try_down(&m->waiter) == 0) {
        }
        m->not_paused = 0;
    }
    void TearDown() override
    {
        migrating(false);
        SchedReq::TearDown();
    }
    /* Phase of the vdevs in bitmap posted from the real-time thread and
     * run on the scheduler thread; whether the waiter was released. */
    bool phase(uint32_t ph, uint32_t bitmap)
    {
        on_thread(kRt, [&] {
            EXPECT_EQ(
                sched_algo_req_post(
                    kSched, kRt, SCHED_REQ_PEER_MIGRATE, nullptr, nullptr, (uint32_t)(uintptr_t)pdev, bitmap, ph, 0),
                0u);
        });
        EXPECT_EQ(run_requests(), 1u);
        return kora_sem_try_down(&m->waiter) == 0;
    }
    uint32_t own() const { return 1u << ap->vdev_id; }
    sched_migrate_rec *m = nullptr;
};

/* Phase 0 takes the migrating peer's registered TID 0 (not paused:
 * logged with a running count) and its special TID 19 (paused, not
 * registered) out of the scheduler and suspends the peer; phase 1 resumes
 * it and registers both again, TID 19 paused once more; phase 2 ends the
 * pdev's migration.  Each phase releases the waiter. */
TEST_F(SchedMigrate, ThePeersTidsLeaveAndComeBackWithTheirPause)
{
    wal_tid *t0 = tid_of(peer, 0), *t19 = tid_of(peer, 19);
    ASSERT_TRUE(t0 != nullptr && t19 != nullptr);
    for (auto [t, n] : {std::pair{t0, 0u}, std::pair{t19, 19u}}) {
        fr_prm fr = host_frame(peer, n);
        ASSERT_EQ(enque(peer, t, fr), 0u);
    }
    on_thread(kSched, [&] { sched_algo_tid_register(t0); });
    __atomic_fetch_or(&t19->sched_state, WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    migrating(true);
    m->tx_flags |= SCHED_PDEV_TX_F_MIGRATING;

    EXPECT_TRUE(phase(SCHED_MIGRATE_OUT, own()));
    EXPECT_NE(qp(peer)->qpeer_flags & QPEER_F_SCHED_SUSPENDED, 0u);
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t0->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_EQ(t0->sched_word & WAL_TID_SW_WAS_PAUSED, 0u);
    EXPECT_NE(t19->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_NE(t19->sched_word & WAL_TID_SW_WAS_PAUSED, 0u);
    auto l = logs("migrate peer %d, tid(%u) isnot paused! pdev=%u, total_cnt=%u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], peer->sw_peer_id);
    EXPECT_EQ(l[0][1], 0u);
    EXPECT_EQ(l[0][3], 1u);

    __atomic_fetch_and(&t19->sched_state, ~WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(phase(SCHED_MIGRATE_IN, own()));
    EXPECT_EQ(qp(peer)->qpeer_flags & QPEER_F_SCHED_SUSPENDED, 0u);
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t19->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t19->sched_state & WAL_TID_SS_PAUSED, 0u);
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_PAUSED, 0u);

    EXPECT_TRUE(phase(SCHED_MIGRATE_DONE, 0));
    EXPECT_EQ(m->tx_flags & SCHED_PDEV_TX_F_MIGRATING, 0u);
}

/* The poster on the scheduler thread runs the phase in place and comes
 * back (nothing is posted). */
TEST_F(SchedMigrate, OnTheSchedulerThreadThePhaseRunsInPlace)
{
    wal_tid *t0 = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t0, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t0); });
    migrating(true);
    uint32_t r = 0xFF;
    on_thread(kSched, [&] { r = sched_algo_peer_migrate_req(pdev, own(), SCHED_MIGRATE_OUT); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(run_requests(), 0u);
    EXPECT_EQ(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(qp(peer)->qpeer_flags & QPEER_F_SCHED_SUSPENDED, 0u);
    EXPECT_NE(m->tx_flags & SCHED_PDEV_TX_F_MIGRATING, 0u);
    on_thread(kSched, [&] { r = sched_algo_peer_migrate_req(pdev, own(), SCHED_MIGRATE_IN); });
    on_thread(kSched, [&] { r = sched_algo_peer_migrate_req(pdev, 0, SCHED_MIGRATE_DONE); });
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(m->tx_flags & SCHED_PDEV_TX_F_MIGRATING, 0u);
}

/* A peer that is not migrating, a vdev outside the bitmap and an unknown
 * phase change nothing, and the waiter is still released each time. */
TEST_F(SchedMigrate, WhatIsNotMigratingStaysAndThePosterIsReleased)
{
    wal_tid *t0 = tid_of(peer, 0);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t0, fr), 0u);
    on_thread(kSched, [&] { sched_algo_tid_register(t0); });
    const uint32_t sw = t0->sched_word, flags = qp(peer)->qpeer_flags;
    EXPECT_TRUE(phase(SCHED_MIGRATE_OUT, own()));
    EXPECT_EQ(t0->sched_word, sw);
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    migrating(true);
    EXPECT_TRUE(phase(SCHED_MIGRATE_OUT, ~own()));
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(qp(peer)->qpeer_flags, flags | QPEER_F_MIGRATING);
    const int traces = error_traces();
    EXPECT_TRUE(phase(3, own()));
    EXPECT_EQ(traces_since(traces), 1);
    EXPECT_NE(t0->sched_state & WAL_TID_SS_REGISTERED, 0u);
}

/* ---- the deterministic-scheduling probe ---------------------------------------------------------- */

/* A probe with a first phase of 0 ms and a second of 10 ms: a second
 * start while it runs is logged with the state and changes nothing; when
 * the second phase has run its course, the result goes to the real-time
 * thread as message 195: vdev id, a first rate of 0 and the second
 * counter's bits per microsecond. */
TEST_F(SchedReq, TheProbeIgnoresAStartWhileRunningAndReportsItsRatesToTheRealTimeThread)
{
    kora_sim::set_virtual_clock(true);
    timer_thread sched(kSched);
    det_sched_probe *p = sched_algo_det_probe_get(ap);
    ASSERT_NE(p, nullptr);
    on_thread(kBe, [&] { EXPECT_EQ(sched_algo_det_probe_start_req(ap, 7, 0, 10), 0u); });
    std::vector<msg> req = taken(kSched, SCHED_REQ_MSG_ID);
    ASSERT_EQ(req.size(), 1u);
    sched.run([&] { sched_algo_req_handler(nullptr, req[0].payload.data(), 32); });
    EXPECT_EQ(p->state, (uint32_t)DET_PROBE_SECOND);
    EXPECT_EQ(p->value, 7u);
    sched.run([&] { sched_algo_det_probe_start(p, 9, 5, 5); });
    auto l = logs(kProbeIgnored);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], (uint32_t)DET_PROBE_SECOND);
    EXPECT_EQ(p->value, 7u);
    EXPECT_EQ(p->second_ms, 10u);
    p->first_cnt = 123456;
    p->second_cnt = 100000;
    sched.advance(9000);
    EXPECT_EQ(p->state, (uint32_t)DET_PROBE_SECOND);
    EXPECT_TRUE(taken(kRt, SCHED_DET_PROBE_RESULT_MSG_ID).empty());
    sched.advance(1000);
    EXPECT_EQ(p->state, (uint32_t)DET_PROBE_IDLE);
    std::vector<msg> res = taken(kRt, SCHED_DET_PROBE_RESULT_MSG_ID);
    ASSERT_EQ(res.size(), 1u);
    /* A call message: p1 (8 bytes) the vdev id, p2 and p3 the rates. */
    ASSERT_EQ(res[0].payload.size(), 16u);
    EXPECT_EQ(le32(res[0].payload, 0), ap->vdev_id);
    EXPECT_EQ(le32(res[0].payload, 8), 0u);
    EXPECT_EQ(le32(res[0].payload, 12), 100000u * 8u / 10000u);
    const uint32_t before = wlan_vdev_msg_count(WLAN_VDEV_MSG_SCHED_MODE_PROBE_RESP);
    uint64_t p1;
    uint32_t p2, p3;
    memcpy(&p1, res[0].payload.data(), 8);
    memcpy(&p2, res[0].payload.data() + 8, 4);
    memcpy(&p3, res[0].payload.data() + 12, 4);
    on_thread(kRt, [&] { wlan_vdev_send_sched_mode_probe_resp(nullptr, p1, p2, p3); });
    EXPECT_EQ(wlan_vdev_msg_count(WLAN_VDEV_MSG_SCHED_MODE_PROBE_RESP), before + 1);
    kora_sim::set_virtual_clock(false);
}

/* A stop returns the probe to idle with its timer disarmed. */
TEST_F(SchedReq, AStopReturnsTheProbeToIdle)
{
    kora_sim::set_virtual_clock(true);
    timer_thread sched(kSched);
    det_sched_probe *p = sched_algo_det_probe_get(ap);
    ASSERT_NE(p, nullptr);
    sched.run([&] { sched_algo_det_probe_start(p, 1, 20, 20); });
    EXPECT_EQ(p->state, (uint32_t)DET_PROBE_FIRST);
    EXPECT_NE(p->timer.next, CMNOS_TIMER_NOT_LISTED);
    on_thread(kBe, [&] { EXPECT_EQ(sched_algo_det_probe_stop_req(ap), 0u); });
    std::vector<msg> req = taken(kSched, SCHED_REQ_MSG_ID);
    ASSERT_EQ(req.size(), 1u);
    sched.run([&] { sched_algo_req_handler(nullptr, req[0].payload.data(), 32); });
    EXPECT_EQ(p->state, (uint32_t)DET_PROBE_IDLE);
    EXPECT_EQ(p->timer.next, CMNOS_TIMER_NOT_LISTED);
    sched.advance(50000);
    EXPECT_TRUE(taken(kRt, SCHED_DET_PROBE_RESULT_MSG_ID).empty());
    kora_sim::set_virtual_clock(false);
}

/* ---- sounding and ranging -------------------------------------------------------------------------- */

/* An HE peer takes a second value up to 3: 4 returns 3 and posts nothing;
 * 3 posts request 16, which marks the TID for standalone sounding.  An
 * EHT peer takes only 0 and 1. */
TEST_F(SchedReq, StandaloneSoundingChecksTheValuesAgainstThePeersCapability)
{
    wal_tid *t = tid_of(peer, 0);
    uint8_t *caps = qp(peer)->data + WAL_PEER_DATA_CAP_OFF;
    *caps = (uint8_t)((*caps & ~WAL_PEER_CAP_HE_ANY) | (1u << 5));
    uint32_t st = 0;
    on_thread(kBe, [&] { st = sched_algo_standalone_sounding_req(pdev, peer->sw_peer_id, 0, 1, 4); });
    EXPECT_EQ(st, 3u);
    EXPECT_TRUE(taken(kSched, SCHED_REQ_MSG_ID).empty());
    on_thread(kBe, [&] { st = sched_algo_standalone_sounding_req(pdev, peer->sw_peer_id, 0, 1, 3); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(sched_algo_peer_rec(qp(peer))->sounding_ctl, 0x0Fu);
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_NE(t->sched_state2 & SCHED_TID_TRIG_SOUNDING, 0u);
    *caps |= WAL_PEER_CAP_EHT;
    on_thread(kBe, [&] { st = sched_algo_standalone_sounding_req(pdev, peer->sw_peer_id, 0, 1, 2); });
    EXPECT_EQ(st, 3u);
    on_thread(kBe, [&] { st = sched_algo_standalone_sounding_req(pdev, peer->sw_peer_id, 0, 1, 1); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(sched_algo_peer_rec(qp(peer))->sounding_ctl & 0x0Fu, 0x3u);
    EXPECT_EQ(run_requests(), 1u);
}

/* Without the peer's TID queue the 11az request logs and returns 3,
 * posting nothing; with it, request 17 sets the ranging parameter and
 * the sounding sequence takes the ranging flag, which a paused TID
 * keeps. */
TEST_F(SchedReq, An11azRequestWithoutATidQueueReturns3)
{
    ASSERT_EQ(wal_peer_get_tid(peer, 6), nullptr);
    sched_11az_ntbr_req r{0x55, 2, 6};
    uint32_t st = 0;
    on_thread(kBe, [&] { st = sched_algo_11az_ntbr_req(peer, &r); });
    EXPECT_EQ(st, 3u);
    EXPECT_EQ(logs(kNtbrNoTid).size(), 1u);
    EXPECT_TRUE(taken(kSched, SCHED_REQ_MSG_ID).empty());
    wal_tid *t = tid_of(peer, 6);
    on_thread(kBe, [&] { st = sched_algo_11az_ntbr_req(peer, &r); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_EQ(t->sched_state2 & SCHED_TID_TRIG_11AZ, 0u) << "the sounding sequence took the request";
    EXPECT_EQ(g_sched_req_cfg.ranging_param, 0x55u);
    EXPECT_EQ(sched_algo_peer_rec(qp(peer))->az_kind, 2u);
    /* A paused TID keeps the request for later. */
    __atomic_fetch_or(&t->sched_state, WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    on_thread(kBe, [&] { st = sched_algo_11az_ntbr_req(peer, &r); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_NE(t->sched_state2 & SCHED_TID_TRIG_11AZ, 0u);
    __atomic_fetch_and(&t->sched_state, ~WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
}

/* ---- the SAWF switch and the estimates ------------------------------------------------------------ */

/* The switch logs only when the value changes; users count it on and
 * the last one off. */
TEST_F(SchedReq, TheSawfSwitchLogsOnlyWhenTheValueChanges)
{
    sched_sawf_state *s = sched_algo_sawf_state(pdev);
    *s = sched_sawf_state{};
    sched_algo_sawf_user_add(pdev);
    sched_algo_sawf_user_add(pdev);
    auto l = logs(kSawfLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 1u);
    EXPECT_EQ(l[0][1], 1u);
    EXPECT_EQ(l[0][2], 1u);
    EXPECT_NE(s->tx_mode_flags & SCHED_TXMODE_F_LATENCY_AWARE, 0u);
    sched_algo_sawf_user_del(pdev);
    EXPECT_EQ(logs(kSawfLog).size(), 1u);
    sched_algo_sawf_user_del(pdev);
    l = logs(kSawfLog);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1][0], 0u);
    EXPECT_EQ(l[1][1], 2u);
    EXPECT_EQ(l[1][2], 0u);
    sched_algo_sawf_user_del(pdev);
    EXPECT_EQ(logs(kSawfLog).size(), 2u);
    EXPECT_EQ(s->users, 0u);
    /* Locked transmit-mode flags keep their bit 7. */
    s->tx_mode_flags = SCHED_TXMODE_F_LOCKED;
    sched_algo_sawf_set(pdev, 1);
    EXPECT_EQ(logs(kSawfLog).size(), 3u);
    EXPECT_EQ(s->tx_mode_flags & SCHED_TXMODE_F_LATENCY_AWARE, 0u);
    *s = sched_sawf_state{};
}

/* A rate index up to 11 gives one MSDU; a fast rate over a long PPDU
 * gives seven (11326 bytes); a PPDU under 100 us one MSDU; a bandwidth
 * index above 4 an error trace and 0. */
TEST_F(SchedReq, TheMpduEstimateGivesOneToSevenMsdus)
{
    sched_user_rec u{};
    u.bw_idx = 0;
    u.rix[0] = 11;
    EXPECT_EQ(sched_algo_mpdu_bytes_estimate(pdev, &u, nullptr, 0, 5000), 1618u);
    uint32_t fast = 0, best = 0;
    for (uint32_t r = 12; r <= 411; r++) {
        const uint32_t k = wal_rate_get_kbps_by_gi(r, 0);
        if (k > best) {
            best = k;
            fast = r;
        }
    }
    ASSERT_GT(best, 2000000u);
    u.rix[0] = (uint16_t)fast;
    EXPECT_EQ(sched_algo_mpdu_bytes_estimate(pdev, &u, nullptr, 0, 20000), 11326u);
    EXPECT_EQ(sched_algo_mpdu_bytes_estimate(pdev, &u, nullptr, 0, 100), 1618u);
    EXPECT_EQ(sched_algo_mpdu_bytes_estimate(pdev, &u, nullptr, 0, 40), 1618u);
    u.bw_idx = 5;
    const int before = error_traces();
    EXPECT_EQ(sched_algo_mpdu_bytes_estimate(pdev, &u, nullptr, 0, 20000), 0u);
    EXPECT_EQ(traces_since(before), 1);
}

/* The share of two times in 1/512 units; a whole of 0 gives 0; kind 2
 * caps it by the thresholds. */
/* The latency-class cap of a command: a table of SAWF states, proximity
 * records and delay classes against the command's TXOP, PPDU count,
 * flags1 bit 0 and transmit time. */
TEST_F(SchedReq, TheSawfTxopLimitCapsByLatencyClass)
{
    struct row {
        const char *what;
        uint32_t sawf_on;
        int16_t low_latency;
        uint32_t fixed;
        uint8_t state, flags0, flags1;
        uint32_t interval_ms, ago_ms;
        uint32_t delay_class;
        uint32_t txop, txtime, ppdus, f1;
    };
    const row rows[] = {
        /* SAWF off on a low-latency pdev: one PPDU of at most 2000 us. */
        {"low latency", 0, 1, 0, 0, 0, 0, 0, 0, 0, 2000, 6000, 1, 0},
        {"fixed class 4", 1, 0, 1, 0, 0, 0, 0, 0, 4, 500, 6000, 1, 0},
        {"fixed class 3", 1, 0, 1, 0, 0, 0, 0, 0, 3, 5000, 6000, 4, 1},
        /* State 1 (bit 0): class 0 when the delay class is above it. */
        {"state 1", 1, 0, 0, 1, 0, 0, 0, 0, 1, 1200, 6000, 1, 0},
        {"state 1, class 0", 1, 0, 0, 1, 0, 0, 0, 0, 0, 5000, 6000, 4, 1},
        {"state 2", 1, 0, 0, 2, 0, 0, 0, 0, 3, 2000, 2000, 4, 1},
        {"state 4", 1, 0, 0, 4, 0, 0, 0, 0, 3, 4000, 4000, 4, 1},
        /* State with proximity mode and record 1: class 1. */
        {"state, record 1", 1, 0, 0, 0x11, 0, 2, 10, 0, 3, 2000, 2000, 4, 1},
        /* State 0, no proximity mode: a delay class above 4 caps the time. */
        {"no proximity", 1, 0, 0, 0, 0, 0, 0, 0, 5, 5000, 5000, 4, 1},
        {"no proximity, class 4", 1, 0, 0, 0, 0, 0, 0, 0, 4, 5000, 6000, 4, 1},
        /* Proximity mode without a record: class 0. */
        {"proximity, no record", 1, 0, 0, 0x10, 0, 0, 0, 0, 2, 1200, 6000, 1, 0},
        /* A record of at most 4 ms: its class. */
        {"short interval", 1, 0, 0, 0x10, 0, 2, 4, 100, 3, 2000, 2000, 4, 1},
        /* A record of 10 ms: from 5 ms to below 30 ms since its event. */
        {"inside the window", 1, 0, 0, 0x10, 2, 0, 10, 7, 3, 1200, 6000, 1, 0},
        {"too early", 1, 0, 0, 0x10, 2, 0, 10, 2, 3, 5000, 6000, 4, 1},
        {"too late", 1, 0, 0, 0x10, 2, 0, 10, 30, 3, 5000, 6000, 4, 1},
    };
    sched_sawf_latency *l = sched_algo_sawf_latency(pdev);
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(kora_us_to_ticks(100000000ull));
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        *l = sched_sawf_latency{};
        l->low_latency = r.low_latency;
        l->state = r.state;
        l->sawf_flags[0] = r.flags0;
        l->sawf_flags[1] = r.flags1;
        const uint32_t now = (uint32_t)cmnos_time_ms();
        for (sched_sawf_prox &p : l->prox)
            p = {now - r.ago_ms, r.interval_ms};
        g_sched_sawf_txop_cfg.fixed_class = r.fixed;
        sched_algo_sawf_state(pdev)->enable = r.sawf_on;
        sched_cmd cmd{};
        cmd.txop_us = 5000;
        cmd.txtime_us = 6000;
        cmd.max_ppdus = 4;
        cmd.flags1 = 1;
        sched_algo_sawf_txop_limit(pdev, r.delay_class << 9, &cmd);
        EXPECT_EQ(cmd.txop_us, r.txop);
        EXPECT_EQ(cmd.txtime_us, r.txtime);
        EXPECT_EQ(cmd.max_ppdus, r.ppdus);
        EXPECT_EQ(cmd.flags1 & 1u, r.f1);
    }
    /* Outside the window the miss is logged with the two thresholds. */
    auto lg = logs("    SAWF: idx %d optimize %d diff %x, time_delta_prxmity_upr_tshold  %x "
                   "time_delta_prximty_lwr_tshold %x");
    ASSERT_EQ(lg.size(), 2u);
    EXPECT_EQ(lg[0][2], 2u);
    EXPECT_EQ(lg[0][3], 30u);
    EXPECT_EQ(lg[0][4], 5u);
    *l = sched_sawf_latency{};
    g_sched_sawf_txop_cfg = sched_sawf_txop_cfg{};
    sched_algo_sawf_state(pdev)->enable = 0;
    kora_sim::set_virtual_clock(false);
}

TEST_F(SchedReq, TheTxopFractionIsASharePerFiveHundredTwelfthAndZeroForNoWhole)
{
    EXPECT_EQ(sched_algo_sawf_txop_fraction(0, 500, 0, 1), 0u);
    EXPECT_EQ(sched_algo_sawf_txop_fraction(0, 500, 1000, 1), 256u);
    EXPECT_EQ(sched_algo_sawf_txop_fraction(0, 1000, 1000, 1), 512u);
    EXPECT_EQ(sched_algo_sawf_txop_fraction(2, 500, 1000, 1), 32u);
    EXPECT_EQ(sched_algo_sawf_txop_fraction(2, 2000000, 4000000, 1), 192u);
    EXPECT_EQ(sched_algo_sawf_txop_fraction(3, 500, 1000, 7), 256u);
    EXPECT_EQ(sched_algo_bytes_airtime(0, 1500, 2, 0), 0u);
    EXPECT_TRUE(sched_algo_band_ok(2412, 1));
    EXPECT_TRUE(sched_algo_band_ok(5180, 3));
    EXPECT_FALSE(sched_algo_band_ok(5180, 4));
    EXPECT_TRUE(sched_algo_band_ok(5955, 4));
}

/* ---- the attach ------------------------------------------------------------------------------------- */

/* The soc attach ran the scheduler's pdev attach: seventeen contexts, the
 * pools and the ring contexts over the transmit path's command rings. */
TEST_F(SchedReq, TheAttachMakesSeventeenContextsThePoolsAndTheRings)
{
    for (uint32_t q = 0; q < SCHED_TXQS; q++) {
        EXPECT_EQ(ctx->txq[q].txq_id, q);
        EXPECT_EQ(ctx->txq[q].pdev_ctxt, ctx);
    }
    EXPECT_EQ(SCHED_TXQS, 17u);
    EXPECT_NE(ctx->user_pool, nullptr);
    EXPECT_NE(ctx->cmd_pool, nullptr);
    EXPECT_NE(ctx->param_pool, nullptr);
    ASSERT_NE(ctx->ring_ctxt, nullptr);
    EXPECT_NE(ctx->ring_ctxt[0].ring, nullptr);
    EXPECT_EQ(ctx->active_chains,
              (uint32_t)__builtin_popcount(pdev->chainmask_default[0] | pdev->chainmask_default[1]));
    EXPECT_NE(ctx->active_chains, 0u);
    ASSERT_NE(sched_algo_attach_rec_get(pdev), nullptr);
}

/* The four user limits are lowered to pdev parameter 123 when it is
 * smaller (hardware variant 2: 8) and kept when it is not (variant 0:
 * 37). */
TEST_F(SchedReq, TheUserLimitsAreLoweredToPdevParameter123)
{
    whal_mac_param_rec *mp = whal_mac_param_get(pdev->mac_id);
    ASSERT_NE(mp, nullptr);
    const uint32_t saved = mp->hw_variant;
    const sched_attach_cfg cfg = g_sched_attach_cfg;
    g_sched_attach_cfg = {{10, 4, 20, 8}};
    mp->hw_variant = 2;
    ASSERT_EQ(wal_pdev_get_param_by_id(pdev, SCHED_PDEV_PARAM_USER_CAP), 8u);
    void *c = sched_algo_pdev_attach(pdev);
    ASSERT_NE(c, nullptr);
    const sched_attach_rec *r = sched_algo_attach_rec_get(pdev);
    EXPECT_EQ(r->user_limit[0], 8u);
    EXPECT_EQ(r->user_limit[1], 4u);
    EXPECT_EQ(r->user_limit[2], 8u);
    EXPECT_EQ(r->user_limit[3], 8u);
    /* Each access category's queue takes its limit as user cap and as the
     * users it asks of the other descriptor pools. */
    const sched_pdev_ctxt *sc = static_cast<const sched_pdev_ctxt *>(c);
    for (uint32_t q = 0; q < 4; q++) {
        EXPECT_EQ(sc->txq[q].user_cap, r->user_limit[q]) << q;
        EXPECT_EQ(sc->txq[q].sec_user_limit, r->user_limit[q]) << q;
    }
    EXPECT_EQ(sc->txq[4].user_cap, 1u);
    EXPECT_EQ(sc->txq[4].sec_user_limit, 0u);
    mp->hw_variant = 0;
    c = sched_algo_pdev_attach(pdev);
    EXPECT_EQ(r->user_limit[0], 10u);
    EXPECT_EQ(r->user_limit[2], 20u);
    EXPECT_EQ(static_cast<const sched_pdev_ctxt *>(c)->txq[2].user_cap, 20u);
    mp->hw_variant = saved;
    g_sched_attach_cfg = cfg;
}

/* Signals 7 and 10 of "WLAN_SCHED0" reach their handlers. */
TEST_F(SchedReq, SignalsSevenAndTenAreServed)
{
    const uint32_t ul = sched_algo_ul_report_sig_count(), cbf = cbf_mimo_ctrl_runs();
    on_thread(kSched, [&] {
        EXPECT_EQ(sched_algo_sig_dispatch((void *)(uintptr_t)SCHED_SIG_UL_REPORT, 0), 0u);
        EXPECT_EQ(sched_algo_sig_dispatch((void *)(uintptr_t)SCHED_SIG_CBF, 0), 0u);
    });
    EXPECT_EQ(sched_algo_ul_report_sig_count(), ul + 1);
    EXPECT_EQ(cbf_mimo_ctrl_runs(), cbf + 1);
}

}  // namespace
