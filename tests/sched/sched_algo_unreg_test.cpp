/*
 * TID unregistration and the hold decisions, in process on the data
 * engine's soc: a TID that is not registered still takes the pause bit
 * and the time; a peer suspended for a migration keeps its TID registered
 * with the deferred bits; the last TID off a context stops its timer on
 * the scheduler thread; the scheduler side of a peer's deletion takes
 * every TID out; the SU and MU hold decisions with their age thresholds.
 */
#include <gtest/gtest.h>

#include "sched/sched_algo_hold.h"
#include "sched/sched_algo_hold_testing.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_dev.h"

namespace {

using namespace sched_trigger_test;

class SchedUnreg : public TxSchedTest {
protected:
    void SetUp() override
    {
        TxSchedTest::SetUp();
        sched_algo_hold_cfg_reset();
    }
    void TearDown() override
    {
        sched_algo_hold_cfg_reset();
        TxSchedTest::TearDown();
    }
    wal_tid *queued_tid(uint32_t tidno)
    {
        wal_tid *t = tid_of(peer, tidno);
        fr_prm fr = host_frame(peer, tidno);
        EXPECT_EQ(enque(peer, t, fr), 0u);
        return t;
    }
};

/* Not registered: no list changes, but the pause bit and the unregister
 * time are set. */
TEST_F(SchedUnreg, UnregisteringATidNotRegisteredStillPausesItAndStampsTheTime)
{
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(kora_us_to_ticks(5000000));
    wal_tid *t = tid_of(peer, 3);
    ASSERT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    sched_txq_ctxt *q = sched_algo_tid_txq(t);
    ASSERT_NE(q, nullptr);
    const uint32_t tids = q->num_tids, unregs = ctx->txq_stats[q->txq_id].unregistrations;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_PAUSE); });
    EXPECT_NE(t->sched_state & WAL_TID_SS_PAUSED, 0u);
    EXPECT_EQ(sched_algo_tid_times(t)->unreg_ms, now);
    EXPECT_EQ(q->num_tids, tids);
    EXPECT_EQ(ctx->txq_stats[q->txq_id].unregistrations, unregs);
    kora_sim::set_virtual_clock(false);
}

/* A peer suspended for a migration keeps the TID registered: only bit 19
 * (and 20 for a pause) of its scheduler word are marked. */
TEST_F(SchedUnreg, APeerInTransitionLeavesTheTidRegisteredWithItsDeferredBits)
{
    wal_tid *t = queued_tid(0);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    ASSERT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    set_state(peer, QPEER_F_SCHED_SUSPENDED);
    on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_PAUSE); });
    EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(t->sched_state & WAL_TID_SS_PAUSED, 0u);
    EXPECT_NE(t->sched_word & WAL_TID_SW_REREGISTER, 0u);
    EXPECT_NE(t->sched_word & WAL_TID_SW_WAS_PAUSED, 0u);
    clear_state(peer, QPEER_F_SCHED_SUSPENDED);
    on_thread(kSched, [&] { sched_algo_tid_unregister(t, SCHED_UNREG_IDLE); });
    EXPECT_EQ(t->sched_state & WAL_TID_SS_REGISTERED, 0u);
}

/* On the scheduler thread the context's timer runs while TIDs are
 * registered; the last one off stops it, the first of two does not. */
TEST_F(SchedUnreg, TheLastTidLeavingAContextStopsItsTimer)
{
    kora_sim::set_virtual_clock(true);
    timer_thread sched(kSched);
    sched.run([&] { sched_algo_thread_start(pdev); });
    wal_tid *a = queued_tid(0), *b = queued_tid(3);
    sched_txq_ctxt *q = sched_algo_tid_txq(a);
    ASSERT_EQ(q, sched_algo_tid_txq(b));
    q->paused = 1; /* no round takes the TIDs' frames */
    sched.run([&] {
        sched_algo_tid_register(a);
        sched_algo_tid_register(b);
    });
    ASSERT_NE(q->timer.next, CMNOS_TIMER_NOT_LISTED);
    sched.run([&] { sched_algo_tid_unregister(a, SCHED_UNREG_IDLE); });
    EXPECT_NE(q->timer.next, CMNOS_TIMER_NOT_LISTED);
    sched.run([&] { sched_algo_tid_unregister(b, SCHED_UNREG_IDLE); });
    EXPECT_EQ(q->timer.next, CMNOS_TIMER_NOT_LISTED);
    q->paused = 0;
    kora_sim::set_virtual_clock(false);
}

/* The peer's deletion takes every registered TID out and empties the
 * peer's list of TIDs with work. */
TEST_F(SchedUnreg, APeersDeletionUnregistersItsTids)
{
    wal_tid *a = queued_tid(0), *b = queued_tid(5);
    on_thread(kSched, [&] {
        sched_algo_tid_register(a);
        sched_algo_tid_register(b);
    });
    ASSERT_NE(peer->sched_tid_head, nullptr);
    const uint32_t before = sched_algo_peer_delete_count();
    on_thread(kSched, [&] { sched_algo_peer_delete(peer); });
    EXPECT_EQ(sched_algo_peer_delete_count(), before + 1);
    EXPECT_EQ(a->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(b->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(peer->sched_tid_head, nullptr);
    EXPECT_EQ(qp(peer)->sched_tid_word & QPEER_SCHED_TIDS_MASK, 0u);
}

/* Blocked TIDs count on their AC and, uplink TIDs and those marked so,
 * pdev-wide; the unregistration releases what the block counted, the
 * last one of an AC clearing its bitmap bit. */
TEST_F(SchedUnreg, UnregistrationReleasesTheTidsAcBlockCounts)
{
    sched_ac_block *b = sched_algo_ac_block_get(pdev);
    *b = sched_ac_block{};
    wal_tid *a = tid_of(peer, 0), *c = tid_of(peer, 1), *ul = tid_of(peer, 25);
    ASSERT_TRUE(a != nullptr && c != nullptr && ul != nullptr);
    sched_algo_tid_times(a)->block_flags = 1u << SCHED_TID_BLK_AC_SHIFT;
    sched_algo_tid_times(c)->block_flags = 1u << SCHED_TID_BLK_AC_SHIFT | SCHED_TID_BLK_PDEV;
    sched_algo_tid_times(ul)->block_flags = 3u << SCHED_TID_BLK_AC_SHIFT;
    on_thread(kSched, [&] {
        for (wal_tid *t : {a, c, ul, a})
            sched_algo_tid_ac_block(pdev, t);
    });
    EXPECT_EQ(b->count[1], 2u);
    EXPECT_EQ(b->count[3], 2u);
    EXPECT_EQ(b->bitmap, 1u << 1 | 1u << 3);
    on_thread(kSched, [&] { sched_algo_tid_unregister(a, SCHED_UNREG_IDLE); });
    EXPECT_EQ(b->count[1], 1u);
    EXPECT_EQ(b->bitmap, 1u << 1 | 1u << 3);
    on_thread(kSched, [&] {
        sched_algo_tid_unregister(c, SCHED_UNREG_IDLE);
        sched_algo_tid_unregister(a, SCHED_UNREG_IDLE);
    });
    EXPECT_EQ(b->count[1], 0u);
    EXPECT_EQ(b->count[3], 1u);
    EXPECT_EQ(b->bitmap, 1u << 3);
    on_thread(kSched, [&] { sched_algo_tid_unregister(ul, SCHED_UNREG_IDLE); });
    EXPECT_EQ(b->count[3], 0u);
    EXPECT_EQ(b->bitmap, 0u);
    EXPECT_EQ(sched_algo_tid_times(ul)->block_flags & SCHED_TID_BLK_BLOCKED, 0u);
}

/* ---- hold decisions ---------------------------------------------------------------------------- */

/* A fresh TID with a short queue is held; once older than 500 us it is
 * not; one that asks for no hold (flag bit 2) never is. */
TEST_F(SchedUnreg, AnSuTidIsHeldUntilItAgesPastTheThreshold)
{
    wal_tid *t = queued_tid(0);
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(kora_us_to_ticks(1000000));
    const uint32_t now = (uint32_t)wal_pdev_get_global_tsf64(pdev);
    t->last_activity_us = now - 499u;
    EXPECT_EQ(sched_algo_su_hold_check(t), 1u);
    t->last_activity_us = now - 500u;
    EXPECT_EQ(sched_algo_su_hold_check(t), 0u);
    t->last_activity_us = now;
    __atomic_fetch_or(&t->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    EXPECT_EQ(sched_algo_su_hold_check(t), 0u);
    __atomic_fetch_and(&t->flags, ~WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    sch_result res{};
    res.num_users = 1;
    res.user_tidq[0] = t;
    EXPECT_EQ(sched_algo_tid_hold_check(&res), 1u);
    g_sched_hold_cfg.enable = 0;
    EXPECT_EQ(sched_algo_tid_hold_check(&res), 0u);
    kora_sim::set_virtual_clock(false);
}

/* Two users age out at 1000 us, three or more at 1500 us. */
TEST_F(SchedUnreg, MuHoldsUseAnAgeThresholdThatGrowsWithTheUsers)
{
    struct row {
        uint32_t users;
        uint32_t age_us;
        uint32_t hold;
    };
    const row rows[] = {
        {2, 900, 1},
        {2, 1100, 0},
        {3, 1100, 1},
        {3, 1600, 0},
        {4, 1400, 1},
        {4, 1700, 0},
    };
    wal_tid *t[4] = {queued_tid(0), queued_tid(1), queued_tid(2), queued_tid(3)};
    /* The virtual clock stands still: the ages are exact. */
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(kora_us_to_ticks(1000000));
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.users << " users, " << r.age_us << " us");
        const uint32_t now = (uint32_t)wal_pdev_get_global_tsf64(pdev);
        sch_result res{};
        res.num_users = (uint8_t)r.users;
        for (uint32_t i = 0; i < r.users; i++) {
            t[i]->last_activity_us = now - r.age_us;
            res.user_tidq[i] = t[i];
        }
        EXPECT_EQ(sched_algo_mu_hold_check(&res), r.hold);
        EXPECT_EQ(sched_algo_tid_hold_check(&res), r.hold);
    }
    kora_sim::set_virtual_clock(false);
}

}  // namespace
