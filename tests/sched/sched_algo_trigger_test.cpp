/*
 * The scheduler thread's triggers, in process on the data engine's soc:
 * which ring a thread's trigger goes into (and what a thread without one
 * and a holding TID get), the bounds and results of a pass, the checks of
 * each entry (QoS, pdev, migration, suspension), the order of the rounds
 * with sched_run_all_active_txqs, the idle-TID sweep and the power-state
 * callback on the virtual clock, messages 164 and 68; and a frame enqueued
 * on a real "WLAN_TX_DE" thread whose trigger a real "WLAN_SCHED0" thread
 * turns into a round with the data engine's source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/timer/timer_client.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/sched_algo_run.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/support/log_records.h"
#include "tests/support/sched_algo_run_double.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/blockack.h"
#include "wal/mlo_blockack.h"
#include "wal/mlo_blockack_testing.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer_ops.h"
#include "wal/wal_thread.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_send.h"

namespace {

using namespace sched_trigger_test;

class SchedTrig : public TxSchedTest {
protected:
    void push(uint32_t which, const sched_trigger_msg &m)
    {
        ASSERT_EQ(sched_algo_trigger_msg_alloc(ctx->ring[which], &m, 0), 0u);
    }
    uint32_t pass(uint32_t which, uint32_t source)
    {
        uint32_t r = 0xFF;
        on_thread(kSched, [&] { r = sched_algo_process_trigger(ctx, ctx->ring[which], source); });
        return r;
    }
    std::vector<sched_algo_round_rec> rounds()
    {
        std::vector<sched_algo_round_rec> out;
        for (uint32_t i = 0; sched_algo_round_at(i) != nullptr; i++)
            out.push_back(*sched_algo_round_at(i));
        return out;
    }
    sched_trigger_msg trig(wal_tid *t, uint32_t msduq = 0)
    {
        return sched_trigger_msg{peer->sw_peer_id, (uint8_t)WAL_TID_NO(t), (uint8_t)msduq, t, 0};
    }
};

/* ---- sending ------------------------------------------------------------------------------ */

/* "WLAN BE", "WLAN_TX_DE" and the pdev's real-time thread write their own
 * ring; "WLAN_OFFLOADS" writes none and leaves an error trace; a holding
 * TID gets its trigger owed instead. */
TEST_F(SchedTrig, EachThreadWritesItsOwnRingAndOthersNone)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    const sched_trigger_msg m = trig(t);
    struct row {
        uint32_t thread;
        int ring; /* -1: none */
    } rows[] = {{kBe, SCHED_TRIG_RING_BE},
                {kTxDe, SCHED_TRIG_RING_DE},
                {ctx->rt_thread_id, SCHED_TRIG_RING_RT},
                {kOffloads, -1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.thread);
        const int traces = error_traces();
        on_thread(r.thread, [&] { sched_algo_send_trigger(t, &m); });
        for (uint32_t w = 0; w < SCHED_TRIG_RINGS; w++)
            EXPECT_EQ(ring_used(w), (int)w == r.ring ? 1u : 0u) << "ring " << w;
        EXPECT_EQ(error_traces() != traces, r.ring < 0);
        for (uint32_t w = 0; w < SCHED_TRIG_RINGS; w++)
            ring_take(w);
    }
    t->sched_flags |= WAL_TID_SF_HELD;
    on_thread(kTxDe, [&] { sched_algo_send_trigger(t, &m); });
    EXPECT_NE(t->sched_state2 & WAL_TID_SS2_TRIGGER_OWED, 0u);
    for (uint32_t w = 0; w < SCHED_TRIG_RINGS; w++)
        EXPECT_EQ(ring_used(w), 0u);
    /* Without waiting, a full ring refuses with 24 and writes nothing. */
    t->sched_flags = 0;
    while (sched_algo_trigger_msg_alloc(ctx->ring[SCHED_TRIG_RING_BE], &m, 0) == 0) {
    }
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_BE), SCHED_TRIG_BE_ENTRIES);
    EXPECT_EQ(sched_algo_trigger_msg_alloc(ctx->ring[SCHED_TRIG_RING_BE], &m, 0), SCHED_TRIG_E_NO_ENTRY);
}

/* ---- passes ------------------------------------------------------------------------------- */

/* A TQM pass takes half its ring and returns 2 while entries remain; an
 * RT pass drains its ring and returns 0; the DE handler returns its pass's
 * result, so a long burst is not left behind. */
TEST_F(SchedTrig, PassesTakeHalfTheTqmAndDeRingsAndAllOfTheRtRing)
{
    const sched_trigger_msg nobody = {0, 0, 0, nullptr, 0};
    for (int i = 0; i < 20; i++)
        push(SCHED_TRIG_RING_TQM, nobody);
    EXPECT_EQ(pass(SCHED_TRIG_RING_TQM, SCHED_SRC_TQM), 2u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_TQM), 4u);
    EXPECT_EQ(pass(SCHED_TRIG_RING_TQM, SCHED_SRC_TQM), 0u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_TQM), 0u);

    for (int i = 0; i < 40; i++)
        push(SCHED_TRIG_RING_RT, nobody);
    EXPECT_EQ(pass(SCHED_TRIG_RING_RT, SCHED_SRC_RT), 0u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_RT), 0u);

    for (int i = 0; i < 40; i++)
        push(SCHED_TRIG_RING_DE, nobody);
    timer_thread sched(kSched);
    uint32_t r = 0xFF;
    sched.run([&] { r = sched_algo_de_trigger_hdlr(pdev); });
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_DE), 8u);
    sched.run([&] { r = sched_algo_de_trigger_hdlr(pdev); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_DE), 0u);
}

/* ---- the checks of an entry -------------------------------------------------------------------- */

/* A TID the TQM thread made (it tells the connection pause nothing)
 * takes its peer's holds at its first trigger, on the holds' owner, before
 * anything can schedule it: with the peer held on all its TIDs, as a
 * sleeping station is, the trigger leaves it paused and unregistered; with
 * no hold it is active. */
TEST_F(SchedTrig, ATidTheTqmThreadMadeTakesItsPeersHoldsAtItsFirstTrigger)
{
    release_assoc_hold(peer);
    constexpr uint32_t kSleepModule = 11;
    constexpr uint32_t kTqmThread = 4; /* "WLAN_TQM" */
    struct row {
        const char *name;
        uint32_t tidno;
        bool held;
    };
    const row rows[] = {{"held on all TIDs", 0, true}, {"no hold", 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t st = WAL_TX_PAUSE_POSTED;
        if (r.held)
            on_thread(kSched,
                      [&] { st = wal_peer_tx_pause_tids(peer, kSleepModule, WAL_TX_PAUSE_TIDS_ALL, 0, nullptr, 0); });
        EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
        pause_pump(threads, {2, 3, 7}, false);
        wal_tid *t = nullptr;
        st = 0xFF;
        on_thread(kTqmThread, [&] { st = ar_wal_peer_alloc_tid_with_flags(peer, r.tidno, &t, 0); });
        ASSERT_EQ(st, WAL_TID_ALLOC_OK);
        ASSERT_NE(t, nullptr);
        pause_pump(threads, {2, 3, 7}, false);
        ASSERT_EQ(t->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT, 0u) << "nothing set its pause state yet";
        push(SCHED_TRIG_RING_DE, trig(t));
        (void)pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE);
        EXPECT_NE(t->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT, 0u);
        EXPECT_EQ(wal_tid_tx_pause_is(t, TX_PAUSE_PAUSED), r.held);
        if (r.held)
            EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "nothing schedules it";
        EXPECT_EQ((t->sched_state & WAL_TID_SS_PAUSED) != 0, r.held);
        if (r.held) {
            on_thread(kSched,
                      [&] { st = wal_peer_tx_unpause_tids(peer, kSleepModule, WAL_TX_PAUSE_TIDS_ALL, nullptr, 0); });
            EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
            pause_pump(threads, {2, 3, 7}, false);
            EXPECT_FALSE(wal_tid_tx_pause_is(t, TX_PAUSE_PAUSED));
        }
    }
}

/* A TID the TQM thread made while a key's block of its peer's TIDs is in
 * force (the host's datagram right after the key) is not scheduled until
 * the block ends, wherever its first trigger runs: on the holds' owner it
 * takes the block there; elsewhere ("WLAN RT0") it waits for the owner,
 * which sets its pause state from its creation with the block. */
TEST_F(SchedTrig, ATidTheTqmThreadMadeDuringAKeysBlockIsScheduledOnlyOnceTheBlockEnds)
{
    release_assoc_hold(peer);
    constexpr uint32_t kKeyModule = 19;
    constexpr uint32_t kKeyTids = 0x101FFFFu;
    struct row {
        const char *name;
        uint32_t tidno, trigger_thread;
    };
    const row rows[] = {{"trigger on the owner", 0, kSched}, {"trigger on WLAN RT0", 1, kRt}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t st = 0xFF;
        on_thread(kSched, [&] { st = wal_peer_tx_block_tids(peer, kKeyModule, kKeyTids, 0, nullptr, 0); });
        EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
        pause_pump(threads, {2, 3, 7}, false);
        wal_tid *t = nullptr;
        on_thread(kTqm, [&] { st = ar_wal_peer_alloc_tid_with_flags(peer, r.tidno, &t, 0); });
        ASSERT_EQ(st, WAL_TID_ALLOC_OK);
        ASSERT_NE(t, nullptr);
        /* A context where a TID registers without frames and no round
         * takes it out again. */
        ctx->txq[WAL_TID_TXQ(t)].sched_policy = SCHED_POLICY_SINGLE;
        ctx->txq[WAL_TID_TXQ(t)].paused = 1;
        push(SCHED_TRIG_RING_DE, trig(t));
        on_thread(r.trigger_thread,
                  [&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_DE], SCHED_SRC_DE); });
        EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "nothing schedules it during the block";
        pause_pump(threads, {2, 3, 7}, false);
        EXPECT_TRUE(wal_tid_tx_pause_is(t, TX_PAUSE_BLOCKED));
        EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
        on_thread(kSched, [&] { st = wal_peer_tx_unblock_tids(peer, kKeyModule, kKeyTids, nullptr, 0); });
        EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
        pause_pump(threads, {2, 3, 7}, false);
        EXPECT_EQ(wal_tid_tx_pause_state(t), TX_PAUSE_ACTIVE);
        push(SCHED_TRIG_RING_DE, trig(t));
        on_thread(r.trigger_thread,
                  [&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_DE], SCHED_SRC_DE); });
        EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "once the block ended its trigger schedules it";
    }
}

TEST_F(SchedTrig, ATriggerForAQosTidOfAPeerWithoutQosIsCountedAndRunsNoRound)
{
    release_assoc_hold(peer);
    wal_tid *t5 = tid_of(peer, 5), *t16 = tid_of(peer, WAL_NON_QOS_TID);
    ASSERT_TRUE(t5 != nullptr && t16 != nullptr);
    qp(peer)->type_flags &= ~QPEER_T_QOS;
    const uint32_t before = g_dbg_non_qos_tid_trigger;
    push(SCHED_TRIG_RING_DE, trig(t5));
    EXPECT_EQ(pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE), 0u);
    EXPECT_EQ(g_dbg_non_qos_tid_trigger, before + 1);
    EXPECT_TRUE(rounds().empty());
    EXPECT_EQ(t5->sched_state & WAL_TID_SS_REGISTERED, 0u);

    /* Without frames, a TID registers on a single-list context only; the
     * context is paused, so its round runs no pass that would find the
     * TID without frames and take it out again. */
    ctx->txq[WAL_TID_TXQ(t16)].sched_policy = SCHED_POLICY_SINGLE;
    ctx->txq[WAL_TID_TXQ(t16)].paused = 1;
    push(SCHED_TRIG_RING_DE, trig(t16));
    EXPECT_EQ(pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE), 0u);
    EXPECT_EQ(g_dbg_non_qos_tid_trigger, before + 1);
    ASSERT_EQ(rounds().size(), 1u);
    EXPECT_EQ(rounds()[0].source, SCHED_SRC_DE);
    EXPECT_EQ(rounds()[0].txq_id, WAL_TID_TXQ(t16));
    EXPECT_NE(t16->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(ctx->txq_stats[WAL_TID_TXQ(t16)].trig_de, 1u);
}

/* A peer on another pdev: a TQM trigger goes back to "WLAN_TQM" as message
 * 114 (sw_peer_id, TID number, MSDU queue index), a DE trigger is only counted;
 * a migrating peer is counted and skipped (a TQM trigger of it goes back
 * too); a peer suspended for migration marks its TID to register again. */
TEST_F(SchedTrig, TriggersOfAnotherPdevOrAMigratingOrSuspendedPeerAreSkipped)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    t->msduq_bmap = 1u; /* MSDU queue 0 active */
    const uint32_t rec = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 0, 0);
    ASSERT_NE(rec, WAL_TQM_MSDUQ_INFO_NONE);
    const uint32_t q = WAL_TID_TXQ(t);
    qcache_peer *e = qp(peer);
    auto run = [&](uint32_t pdev_bits, uint32_t flags, uint32_t ring, uint32_t source) {
        const uint32_t loc = e->location;
        e->location = (loc & ~QPEER_LOC_PDEV_MASK) | pdev_bits;
        __atomic_fetch_or(&e->qpeer_flags, flags, __ATOMIC_SEQ_CST);
        push(ring, trig(t));
        EXPECT_EQ(pass(ring, source), 0u);
        __atomic_fetch_and(&e->qpeer_flags, ~flags, __ATOMIC_SEQ_CST);
        e->location = loc;
        return take(kTqm);
    };

    std::vector<msg> m = run(1, 0, SCHED_TRIG_RING_TQM, SCHED_SRC_TQM);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, SCHED_TQM_REDIRECT_MSG_ID);
    uint32_t w[4];
    memcpy(w, m[0].payload.data(), 16);
    EXPECT_EQ(w[0], peer->sw_peer_id);
    EXPECT_EQ(w[2], WAL_TID_NO(t));
    EXPECT_EQ(w[3], 0u);
    EXPECT_EQ(ctx->txq_stats[q].disc_pdev, 1u);

    EXPECT_TRUE(run(1, 0, SCHED_TRIG_RING_DE, SCHED_SRC_DE).empty());
    EXPECT_EQ(ctx->txq_stats[q].disc_pdev, 2u);

    EXPECT_TRUE(run(0, QPEER_F_MIGRATING, SCHED_TRIG_RING_DE, SCHED_SRC_DE).empty());
    EXPECT_EQ(ctx->txq_stats[q].disc_migration, 1u);
    EXPECT_EQ(run(0, QPEER_F_MIGRATING, SCHED_TRIG_RING_TQM, SCHED_SRC_TQM).size(), 1u);
    EXPECT_EQ(ctx->txq_stats[q].disc_migration, 2u);

    t->sched_word = t->sched_word | 1u | WAL_TID_SW_WAS_PAUSED;
    EXPECT_TRUE(run(0, QPEER_F_SCHED_SUSPENDED, SCHED_TRIG_RING_DE, SCHED_SRC_DE).empty());
    EXPECT_NE(t->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_EQ(t->sched_word & (1u | WAL_TID_SW_WAS_PAUSED), 0u);
    const sched_hist_rec &h = ctx->hist[(ctx->hist_idx - 1) % SCHED_HIST_RECS];
    EXPECT_EQ(h.code, SCHED_HIST_SUSPENDED | kSched << 8);
    EXPECT_EQ(h.peer_tid, (uint32_t)peer->sw_peer_id);

    EXPECT_TRUE(rounds().empty());
    EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    wal_tqm_free_msduq_info(rec);
}

/* A TQM trigger handed back as message 114 goes through the WAL's handler
 * on "WLAN_TQM" to the TQM, which announces the TID's first active MSDU
 * queue to the scheduler again, after the peer's migration or at most ten
 * waits; a deleting, confirmed-deleted or unknown peer's trigger ends
 * there, and a TID number the peer has none of is logged as 0xFF. */
TEST_F(SchedTrig, ATriggerHandedBackReachesTheSchedulerThroughTheTqm)
{
    wal_tid *t = tid_of(peer, 5);
    ASSERT_NE(t, nullptr);
    t->msduq_bmap = 1u << 2; /* MSDU queue 2 active */
    const uint32_t rec = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 5, 2);
    ASSERT_NE(rec, WAL_TQM_MSDUQ_INFO_NONE);
    qcache_peer *e = qp(peer);
    const uint32_t loc = e->location;
    e->location = (loc & ~QPEER_LOC_PDEV_MASK) | 1u;
    push(SCHED_TRIG_RING_TQM, trig(t, 2));
    EXPECT_EQ(pass(SCHED_TRIG_RING_TQM, SCHED_SRC_TQM), 0u);
    e->location = loc;
    std::vector<msg> m = take(kTqm);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].id, WAL_PEER_TRIGGER_MSG_ID);
    uint32_t w[4];
    memcpy(w, m[0].payload.data(), 16);
    const auto handler = reinterpret_cast<cmnos_msg_call_fn_t>(wal_thread_msg_handler_get(m[0].id));

    struct row {
        const char *what;
        uint32_t flags; /* qpeer_flags set for the call */
        uint32_t id;    /* the message's sw_peer_id */
        uint32_t tidno; /* the message's TID number */
        bool announced; /* the scheduler's TQM ring gets the TID */
        uint32_t waits; /* sleeps taken */
        int logged_tid; /* the log line's TID, -1: no log line */
    } rows[] = {
        {"as handed back", 0, w[0], w[2], true, 0, 5},
        {"migrating: ten waits, then on", QPEER_F_MIGRATING, w[0], w[2], true, WAL_PEER_TRIGGER_WAITS, 5},
        {"being deleted", QPEER_F_DELETE_IN_PROGRESS, w[0], w[2], false, 0, -1},
        {"deletion confirmed", QPEER_F_DELETE_CONFIRMED, w[0], w[2], false, 0, -1},
        {"unknown peer", 0, 63, w[2], false, 0, -1},
        {"peer id out of range", 0, 0x10000, w[2], false, 0, -1},
        {"a TID the peer lacks", 0, w[0], 6, false, 0, 0xFF},
        {"a TID number past the TIDs", 0, w[0], 200, false, 0, 0xFF},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        t->tqm_qword = 0;
        (void)ring_take(SCHED_TRIG_RING_TQM);
        set_state(peer, r.flags);
        const uint32_t seq = log_records::mark();
        on_thread(kTqm, [&] { handler(nullptr, r.id, r.tidno, w[3]); });
        clear_state(peer, r.flags);
        const std::vector<sched_trigger_msg> got = ring_take(SCHED_TRIG_RING_TQM);
        if (r.announced) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].sw_peer_id, peer->sw_peer_id);
            EXPECT_EQ(got[0].tid_num, 5u);
            EXPECT_EQ(got[0].msduq_idx, 2u);
            EXPECT_EQ(got[0].tidq, t);
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(wal_peer_trigger_last_waits(), r.waits);
        const auto lines = log_records::of(seq, "TRIGGER PDEV MISMATCH, thread:%x, tid:%x");
        if (r.logged_tid < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], (std::vector<uint32_t>{kTqm, (uint32_t)r.logged_tid}));
        }
    }
    t->tqm_qword = 0;
    wal_tqm_free_msduq_info(rec);
}

/* Peers going away, a paused TID of the peer's bitmap and a trigger
 * without a tidq are consumed without a round (the last with an error
 * trace); so is a TQM trigger whose MSDU queue is not active. */
TEST_F(SchedTrig, EntriesWithoutAPeerStateToServeAreConsumed)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    qcache_peer *e = qp(peer);
    set_state(peer, 1u << 1);
    push(SCHED_TRIG_RING_DE, trig(t));
    e->tid_pause_bitmap = 1u;
    clear_state(peer, 1u << 1);
    push(SCHED_TRIG_RING_DE, trig(t));
    EXPECT_EQ(pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE), 0u);
    e->tid_pause_bitmap = 0;
    const int traces = error_traces();
    push(SCHED_TRIG_RING_DE, sched_trigger_msg{peer->sw_peer_id, 0, 0, nullptr, 0});
    push(SCHED_TRIG_RING_TQM, trig(t, 2));
    EXPECT_EQ(pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE), 0u);
    EXPECT_EQ(pass(SCHED_TRIG_RING_TQM, SCHED_SRC_TQM), 0u);
    EXPECT_NE(error_traces(), traces);
    EXPECT_TRUE(rounds().empty());
}

/* With sched_run_all_active_txqs the pass runs one round per queue at its
 * end: queues 3, 2, 1, 0 first, then 4 and up. */
TEST_F(SchedTrig, RunAllActiveTxqsRunsTheRoundsInQueueOrder)
{
    release_assoc_hold(peer);
    g_sched_cfg.sched_run_all_active_txqs = 1;
    const uint32_t queues[3] = {0, 2, 5};
    for (uint32_t i = 0; i < 3; i++) {
        wal_tid *t = tid_of(peer, i);
        ASSERT_NE(t, nullptr);
        t->sched_word = queues[i] << WAL_TID_SW_TXQ_SHIFT;
        push(SCHED_TRIG_RING_DE, trig(t));
        push(SCHED_TRIG_RING_DE, trig(t)); /* a second trigger of a queue costs no second round */
    }
    EXPECT_EQ(pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE), 0u);
    std::vector<uint32_t> order;
    for (const sched_algo_round_rec &r : rounds()) {
        order.push_back(r.txq_id);
        EXPECT_EQ(r.source, SCHED_SRC_DE);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 0, 5}));
}

/* ---- the idle-TID sweep and the power state ------------------------------------------------------ */

bool listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

std::vector<uint32_t> g_idle_events;
void on_idle(wal_peer *, wal_peer_event *evt) { g_idle_events.push_back(evt->event); }

TEST_F(SchedTrig, TheIdleSweepTakesTwelveTidsOfAPeerPerSweepAndStopsWhenNoneIsLeft)
{
    kora_sim::set_virtual_clock(true);
    timer_thread sched(kSched);
    sched.run([&] { sched_algo_thread_start(pdev); });
    uint32_t st = 1;
    on_thread(kRt, [&] { st = wal_peer_register_event(peer, nullptr, on_idle, SCHED_PEER_EVT_TID_IDLE); });
    ASSERT_EQ(st, 0u);
    const uint32_t now = (uint32_t)wal_pdev_get_global_tsf64(pdev);
    std::vector<wal_tid *> tids;
    for (uint32_t n = 0; n < 13; n++) {
        wal_tid *t = tid_of(peer, n);
        ASSERT_NE(t, nullptr);
        t->last_activity_us = now - 6000u;
        tids.push_back(t);
    }
    /* TIDs without frames register on single-list contexts; paused
     * contexts run no pass, so only the sweep takes the TIDs out. */
    for (sched_txq_ctxt &q : ctx->txq) {
        q.sched_policy = SCHED_POLICY_SINGLE;
        q.paused = 1;
    }
    sched.run([&] {
        for (wal_tid *t : tids)
            sched_algo_tid_register(t);
    });
    EXPECT_TRUE(ctx->idle_armed);
    EXPECT_TRUE(listed(&ctx->idle_timer));
    auto registered = [&] {
        uint32_t n = 0;
        for (wal_tid *t : tids)
            n += t->sched_state & WAL_TID_SS_REGISTERED;
        return n;
    };
    const int traces = error_traces();
    /* A TID the sweep takes out is resumed on the scheduler thread, the
     * pause's owner: its pause machine gets the empty queue in place,
     * which sets the TID's pause state up first. */
    auto pause_set_up = [&] {
        uint32_t n = 0;
        for (wal_tid *t : tids)
            n += (t->tx != nullptr && (t->tx->pause.ext_flags & WAL_TID_PAUSE_EXT_INIT)) ? 1u : 0u;
        return n;
    };
    ASSERT_EQ(pause_set_up(), 0u);
    sched.advance(10000);
    EXPECT_EQ(ctx->sweeps, 1u);
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(error_traces(), (traces + 1) % CMNOS_ERROR_TRACE_ENTRIES);
    std::vector<msg> ev = take(kRt);
    EXPECT_EQ(ev.size(), 12u);
    for (const msg &m : ev) {
        ASSERT_EQ(m.id, WAL_PEER_EVT_MSG_ID);
        uint32_t bit;
        memcpy(&bit, m.payload.data(), 4);
        EXPECT_EQ(bit, SCHED_PEER_EVT_TID_IDLE);
    }
    EXPECT_EQ(pause_set_up(), 12u) << "the twelve TIDs taken out were resumed";
    EXPECT_TRUE(ctx->idle_armed) << "a peer had TIDs";

    sched.advance(g_sched_cfg.idle_sweep_ms * 1000u);
    EXPECT_EQ(ctx->sweeps, 2u);
    EXPECT_EQ(registered(), 0u);
    EXPECT_EQ(take(kRt).size(), 1u);
    EXPECT_TRUE(ctx->idle_armed);

    sched.advance(g_sched_cfg.idle_sweep_ms * 1000u);
    EXPECT_EQ(ctx->sweeps, 3u);
    EXPECT_FALSE(ctx->idle_armed) << "no peer with TIDs: the sweep stops";
    EXPECT_FALSE(listed(&ctx->idle_timer));

    /* Power: 0x400 with state 2 re-arms the sweep, 0x200 with state 1
     * stops it. */
    wal_pdev_event e{};
    uint32_t *w = reinterpret_cast<uint32_t *>(&e);
    w[0] = WAL_PDEV_EVT_POWER_UP;
    w[3] = 2;
    sched.run([&] { sched_algo_power_state_cb(pdev, &e, ctx); });
    EXPECT_TRUE(ctx->idle_armed);
    EXPECT_TRUE(listed(&ctx->idle_timer));
    w[0] = WAL_PDEV_EVT_POWER_DOWN;
    w[3] = 1;
    sched.run([&] { sched_algo_power_state_cb(pdev, &e, ctx); });
    EXPECT_FALSE(ctx->idle_armed);
    EXPECT_FALSE(listed(&ctx->idle_timer));
    for (const sched_txq_ctxt &q : ctx->txq)
        EXPECT_FALSE(listed(&q.timer));
    sched.run([&] { wal_peer_unregister_all_events(peer); });
}

/* The MSDUs the TQM holds for a host data TID are in none of the TID's
 * frame counts, and no trigger comes for them again unless the host adds
 * more: the sweep leaves such a TID registered however long ago its last
 * enqueue was, and takes it out once a PPDU has taken what its queue
 * held. */
TEST_F(SchedTrig, TheIdleSweepKeepsATidWhoseTqmQueueStillHoldsMsdus)
{
    kora_sim::set_virtual_clock(true);
    timer_thread sched(kSched);
    sched.run([&] { sched_algo_thread_start(pdev); });
    const uint32_t tidno = 6, msdus = 40;
    uint32_t bound = 0xFF;
    on_thread(kTqm, [&] {
        bound = wal_tqm_msduq_bind(WAL_TQM_QNUM_PEER_FORM | (uint32_t)peer->sw_peer_id << 8 | tidno << 4, msdus);
    });
    ASSERT_EQ(bound, WAL_TQM_BIND_BOUND);
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ring_take(SCHED_TRIG_RING_TQM).size(), 1u) << "the queue is announced once";
    sched.run([&] { sched_algo_tid_register(t); });
    ASSERT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    ASSERT_EQ(wal_tid_pending_frames(t, 0), 0u);
    /* The last enqueue lies longer back than the idle limit. */
    t->last_activity_us = (uint32_t)wal_pdev_get_global_tsf64(pdev) - (g_sched_cfg.tid_idle_limit + 1u) * 1000u;
    const uint32_t sweeps = ctx->sweeps;
    sched.advance(g_sched_cfg.idle_sweep_ms * 1000u);
    ASSERT_GT(ctx->sweeps, sweeps);
    EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "the TQM still holds the TID's MSDUs";
    EXPECT_TRUE(ring_take(SCHED_TRIG_RING_TQM).empty()) << "nothing announces them again";

    uint32_t ssn = 0;
    EXPECT_EQ(wal_tqm_msduq_reserve(t, 0, 2 * msdus, &ssn), msdus);
    const uint32_t later = ctx->sweeps;
    sched.advance(g_sched_cfg.idle_sweep_ms * 1000u);
    ASSERT_GT(ctx->sweeps, later);
    EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << "its queue is empty";
}

/* The sweep's period: 10 ms, 10 more for every full 100 peers visited, at
 * most 50; TWT scheduling takes the smaller TWT period as its base. */
TEST_F(SchedTrig, TheSweepPeriodGrowsWithThePeersVisited)
{
    timer_thread sched(kSched);
    sched.run([&] {
        sched_algo_thread_start(pdev);
        sched_algo_idle_tid_sweep(&ctx->idle_timer, (uint32_t)(uintptr_t)ctx);
    });
    EXPECT_EQ(g_sched_cfg.idle_sweep_ms, 10u);
    ctx->twt_active = 1;
    sched.run([&] { sched_algo_idle_tid_sweep(&ctx->idle_timer, (uint32_t)(uintptr_t)ctx); });
    EXPECT_EQ(g_sched_cfg.idle_sweep_ms, 5u);
}

/* ---- messages ------------------------------------------------------------------------------------- */

TEST_F(SchedTrig, Message164RunsTheRoundOfItsQueueAndMessage68TheBlockAckTrigger)
{
    on_thread(kSched, [&] { sched_algo_run_txq_msg_hdlr(nullptr, (uint32_t)(uintptr_t)&ctx->txq[4], 0x10002u, 0); });
    ASSERT_EQ(rounds().size(), 1u);
    EXPECT_EQ(rounds()[0].txq_id, 4u);
    EXPECT_EQ(rounds()[0].source, SCHED_SRC_DE);
    const int traces = error_traces();
    uint32_t stray = 0;
    on_thread(kSched, [&] { sched_algo_run_txq_msg_hdlr(nullptr, (uint32_t)(uintptr_t)&stray, 2, 0); });
    EXPECT_EQ(rounds().size(), 1u);
    EXPECT_NE(error_traces(), traces);

    /* The accepted trigger runs its peer's originator state machine on
     * its TID, which logs each event while the block-ack log is on; a
     * short payload and an unknown peer are dropped before it. */
    wal_ba_global_cfg *ba_cfg = wal_ba_global_cfg_get();
    const uint8_t ba_log_on = ba_cfg->log_on;
    ba_cfg->log_on = 1;
    wal_ml_ba_sm_msg m = {peer->sw_peer_id, 3, 4};
    wal_ml_ba_sm_msg stranger = m;
    stranger.sw_peer_id = 0;
    on_thread(kSched, [&] { sched_algo_ml_ba_msg_hdlr(nullptr, &m, sizeof(m)); });
    on_thread(kSched, [&] { sched_algo_ml_ba_msg_hdlr(nullptr, &m, 2); });
    on_thread(kSched, [&] { sched_algo_ml_ba_msg_hdlr(nullptr, &stranger, sizeof(stranger)); });
    ba_cfg->log_on = ba_log_on;
    EXPECT_EQ(logs("MLO_BA_LOG wal_ml_ba_tx_sm_trigger peer 0x%x"),
              (std::vector<std::vector<uint32_t>>{{peer->sw_peer_id}}));
    const auto sm = logs("BA_TX_SM: peerid=%d tid_num=%d state=%d event=%d");
    ASSERT_EQ(sm.size(), 1u);
    ASSERT_EQ(sm[0].size(), 4u);
    EXPECT_EQ(sm[0][0], peer->sw_peer_id);
    EXPECT_EQ(sm[0][1], 3u);
}

/* An accepted trigger of a QoS data TID (0 to 7) of an aggregating peer
 * without a block-ack session asks for one while its originator side is
 * idle; TID 8, a peer that does not aggregate, a TID with a session and a
 * peer in manual ADDBA mode ask for none. */
TEST_F(SchedTrig, AnAcceptedTriggerOfAQosDataTidWithoutASessionStartsOne)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    ASSERT_NE(ba, nullptr);
    const uint8_t flags = peer->flags;
    const uint32_t ba_flags = ba->flags;
    const struct {
        const char *what;
        uint32_t tidno;
        bool aggr, session, manual, starts;
    } cases[] = {
        {"TID 0", 0, true, false, false, true},
        {"TID 7", 7, true, false, false, true},
        {"TID 8", 8, true, false, false, false},
        {"no aggregation", 1, false, false, false, false},
        {"session up", 2, true, true, false, false},
        {"manual ADDBA mode", 3, true, false, true, false},
    };
    const char *const start_log = "MLO_BA_LOG wal_ml_ba_start peer 0x%x tid_num=%d";
    for (const auto &c : cases) {
        wal_tid *t = tid_of(peer, c.tidno);
        ASSERT_NE(t, nullptr) << c.what;
        peer->flags = c.aggr ? (uint8_t)(flags | WAL_PEER_F_AGGR) : (uint8_t)(flags & ~WAL_PEER_F_AGGR_MASK);
        if (c.session)
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
        ba->flags = c.manual ? (ba_flags | WAL_BA_F_MANUAL) : (ba_flags & ~WAL_BA_F_MANUAL);
        const size_t before = logs(start_log).size();
        push(SCHED_TRIG_RING_DE, trig(t));
        pass(SCHED_TRIG_RING_DE, SCHED_SRC_DE);
        const auto after = logs(start_log);
        ASSERT_EQ(after.size(), before + (c.starts ? 1u : 0u)) << c.what;
        if (c.starts) {
            ASSERT_EQ(after.back().size(), 2u) << c.what;
            EXPECT_EQ(after.back()[1], c.tidno) << c.what;
        }
        if (c.session)
            __atomic_fetch_and(&t->flags, ~WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
    }
    peer->flags = flags;
    ba->flags = ba_flags;
}

/* ---- on real threads --------------------------------------------------------------------------- */

constexpr uint32_t kRunBit = 9;

uint32_t sched_row(void *arg) { return sched_algo_sig_dispatch(arg, 0); }

/* "WLAN_TX_DE" and "WLAN_SCHED0" as real WLAN threads (the scheduler's
 * DE-trigger row and the framework's rows), on the virtual clock so that
 * no queue timer runs on its own. */
class SchedTrigThreads : public TxSchedTest {
protected:
    /* The real threads take the places of the stand-ins of 3 and 8. */
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        timer_client_user_init();
        kora_mutex_init(&thr_test::g_filter_lock);
        cmnos_thread_deinit_filter_set(thr_test::filter_lock, thr_test::filter_pass);
        run_row_init();
        for (auto &d : thr_test::g_defs)
            d = thr_test::thread_def{};
        thr_test::thread_def &de = thr_test::g_defs[kTxDe];
        de.id = kTxDe;
        de.name = "WLAN_TX_DE";
        de.own.push_back({kRunBit, run_row, nullptr});
        thr_test::thread_def &sc = thr_test::g_defs[kSched];
        sc.id = kSched;
        sc.name = "WLAN_SCHED0";
        sc.own.push_back({SCHED_SIG_DE_TRIGGER, sched_row, (void *)(uintptr_t)SCHED_SIG_DE_TRIGGER});
        cmnos_threads_init(2);
        cmnos_thread_create("WLAN_TX_DE", kTxDe, 100, 2048, thr_test::thread_init, 0, 0);
        cmnos_thread_create("WLAN_SCHED0", kSched, 100, 2048, thr_test::thread_init, 0, 0);
        cmnos_threads_start_wait();
        started_ = true;
    }
    void TearDown() override
    {
        if (started_)
            cmnos_threads_delete();
        for (auto &e : cmnos_comm_fn_tbl)
            e = cmnos_comm_fn{};
        TxSchedTest::TearDown();
    }
    bool started_ = false;
};

TEST_F(SchedTrigThreads, AnEnqueuedFramesTriggerReachesTheSchedulerThreadAsADeRound)
{
    /* The station is associated: its TIDs start without the association's
     * block (a held TID's frames wait). */
    peer->pause.all_tids_block_module_bitmap &= ~wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_ASSOC);
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    /* A new TID's pause state is set up on the owner thread; frames come
     * once it is, as a host sends them only after the peer is made. */
    ASSERT_TRUE(test_support::poll_until([&] {
        return t->tx != nullptr &&
               (__atomic_load_n(&t->tx->pause.ext_flags, __ATOMIC_SEQ_CST) & WAL_TID_PAUSE_EXT_INIT);
    }));
    fr_prm fr = host_frame(peer, 0);
    uint32_t r = 0xFF;
    run_on(cmnos_thread_get_by_id(kTxDe), kRunBit, [&] { r = tx_q_enque(peer, t, &fr, ap, 0); });
    EXPECT_EQ(r, 0u);
    /* The pass releases its ring entries once the round it ran is over. */
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((sched_algo_round_count() == 0 || ring_used(SCHED_TRIG_RING_DE) != 0) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(sched_algo_round_count(), 1u);
    EXPECT_EQ(ctx->txq_stats[WAL_TID_TXQ(t)].posted, 1u) << "the round dispatched the frame's TID";
    EXPECT_EQ(sched_algo_round_at(0)->source, SCHED_SRC_DE);
    EXPECT_EQ(sched_algo_round_at(0)->txq_id, WAL_TID_TXQ(t));
    EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_DE), 0u);
}

}  // namespace
