/*
 * The scheduler's decisions about a TID, in process on the data engine's
 * soc: the downlink eligibility of a TID with frames queued by the
 * enqueue (fake sleep on the virtual clock, the pending-command limit,
 * short single-MPDU PPDUs, the idle limit, data before allow-data), the
 * uplink TIDs' access categories and eligibility, the scheduling modes of
 * the uplink period, the smart trigger's service interval, the uplink
 * OFDMA check, and the aggregation sizing of a decision's users.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_rate.h"
#include "wal/wal_vdev_ctrl.h"

namespace {

using namespace sched_trigger_test;

const char *const kFakeSleepLog =
    "FAKE_SLEEP_SCHED_DBG: sw_peer_id: %d, tid_num: %d curr_tstamp_ms %u dcache_peer->fake_sleep_time %u";
const char *const kBeforeAllowLog = "tx_sched_check_tid_eligible: data before allow data tid_num %d, qpeer flags = %x";

class SchedElig : public TxSchedTest {
protected:
    /* TID tidno of the peer with n host frames queued, registered. */
    wal_tid *queued_tid(uint32_t tidno, uint32_t n)
    {
        wal_tid *t = tid_of(peer, tidno);
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(peer, tidno, 100, 0x00801000u + i * 0x100u);
            EXPECT_EQ(enque(peer, t, fr), 0u);
        }
        on_thread(kSched, [&] { sched_algo_tid_register(t); });
        return t;
    }
    uint32_t elig(wal_tid *t, const sch_result *res = nullptr)
    {
        uint32_t r = 0xFF;
        sched_txq_ctxt *q = &ctx->txq[WAL_TID_TXQ(t) < SCHED_TXQS ? WAL_TID_TXQ(t) : 0];
        on_thread(kSched, [&] { r = sched_algo_tid_eligibility_fake_sleep(q, t, res); });
        return r;
    }
    static void set_compl_word(wal_tid *t, uint32_t w) { t->tx->tidq->sched_compl_word = w; }
};

/* ---- downlink ---------------------------------------------------------------------------------- */

/* A peer put to fake sleep at T is skipped with 41 (and the log names
 * the peer, the TID, now and T) up to T + 50 ms on pdev 0, and is
 * eligible again 1 ms later. */
TEST_F(SchedElig, AFakeSleepingPeerIsSkippedUntilTheRetryTimeHasPassed)
{
    kora_sim::set_virtual_clock(true);
    wal_tid *t = queued_tid(0, 2);
    ASSERT_EQ(pdev->mac_id, 0u);
    const uint32_t t0 = (uint32_t)cmnos_time_ms() + 1000u;
    peer->last_fake_sleep_ms = t0;
    kora_sim::advance_ticks(kora_us_to_ticks(1000000));
    const uint32_t now = (uint32_t)cmnos_time_ms();
    EXPECT_EQ(elig(t), SCHED_TID_FAKE_SLEEP);
    auto l = logs(kFakeSleepLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], (uint32_t)peer->sw_peer_id);
    EXPECT_EQ(l[0][1], 0u);
    EXPECT_EQ(l[0][2], now);
    EXPECT_EQ(l[0][3], t0);
    kora_sim::advance_ticks(kora_us_to_ticks((uint64_t)(t0 + 50u - now) * 1000u));
    EXPECT_EQ((uint32_t)cmnos_time_ms(), t0 + 50u);
    EXPECT_EQ(elig(t), SCHED_TID_FAKE_SLEEP);
    kora_sim::advance_ticks(kora_us_to_ticks(1000));
    EXPECT_TRUE(sched_algo_dl_eligible_code(elig(t)));
    /* With the check off the peer is never skipped for it. */
    peer->last_fake_sleep_ms = (uint32_t)cmnos_time_ms();
    g_sched_elig_cfg.fake_sleep_chk = 0;
    EXPECT_TRUE(sched_algo_dl_eligible_code(elig(t)));
}

/* A TID held by its station's primary UMAC migration is not taken, and is
 * again once the hold goes. */
TEST_F(SchedElig, ATidHeldByThePrimaryMigrationIsNotTaken)
{
    wal_tid *t = queued_tid(0, 2);
    ASSERT_TRUE(sched_algo_dl_eligible_code(elig(t)));
    __atomic_fetch_or(&t->flags, WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST);
    EXPECT_EQ(elig(t), SCHED_TID_NOT_NOW);
    __atomic_fetch_and(&t->flags, ~WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(sched_algo_dl_eligible_code(elig(t)));
}

/* The downlink table: pending commands against the TID limit of 2 and the
 * context's commands, short single-MPDU PPDUs, the idle limit and data
 * before allow-data. */
TEST_F(SchedElig, DownlinkEligibilityTable)
{
    struct row {
        const char *what;
        uint32_t frames;   /* queued */
        uint32_t tid_cmds; /* pending for the TID */
        uint32_t ctx_cmds; /* in flight on its context */
        uint32_t short_hist;
        bool linked;
        bool before_allow;
        uint32_t want;
    };
    const row rows[] = {
        {"limit reached, context busy", 3, 2, 1, 0, true, false, SCHED_TID_LIMIT},
        {"limit reached, context idle", 3, 2, 0, 0, true, false, 0},
        {"one over the limit", 3, 3, 0, 0, true, false, SCHED_TID_LIMIT},
        {"a command pending, TID not linked", 3, 1, 0, 0, false, false, SCHED_TID_PENDING},
        {"nothing queued, nothing pending", 0, 0, 0, 0, true, false, SCHED_TID_IDLE},
        {"nothing queued, a command pending", 0, 1, 0, 0, true, false, SCHED_TID_IDLE_WAIT},
        {"six of eight short with a command", 3, 1, 0, 0xFCu, true, false, SCHED_TID_LIMIT},
        {"five of eight short with a command", 3, 1, 0, 0xF8u, true, false, 0},
        {"six of eight short without a command", 3, 0, 0, 0xFCu, true, false, 0},
        {"data before allow-data", 3, 0, 0, 0, true, true, SCHED_TID_BEFORE_ALLOW},
    };
    ASSERT_EQ(g_sched_elig_cfg.tid_pending_limit, 2u);
    uint32_t tidno = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_tid *t = queued_tid(tidno++, r.frames);
        if (r.frames == 0 && !(t->sched_state & WAL_TID_SS_REGISTERED))
            __atomic_fetch_or(&t->sched_state, WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST);
        t->sched_cmds = (uint8_t)r.tid_cmds;
        if (r.linked)
            __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_LINKED, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&t->sched_state2, ~WAL_TID_SS2_LINKED, __ATOMIC_SEQ_CST);
        set_compl_word(t, r.short_hist << SCHED_TCW_SHORT_SHIFT);
        ctx->txq[WAL_TID_TXQ(t)].cmds_in_flight = (uint8_t)r.ctx_cmds;
        if (r.before_allow)
            set_state(peer, QPEER_F_DATA_BEFORE_ALLOW);
        const uint32_t got = elig(t);
        if (r.want == 0)
            EXPECT_TRUE(sched_algo_dl_eligible_code(got)) << got;
        else
            EXPECT_EQ(got, r.want);
        if (r.before_allow) {
            auto l = logs(kBeforeAllowLog);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0][0], WAL_TID_NO(t));
            EXPECT_NE(l[0][1] & QPEER_F_DATA_BEFORE_ALLOW, 0u);
            clear_state(peer, QPEER_F_DATA_BEFORE_ALLOW);
        }
        t->sched_cmds = 0;
        ctx->txq[WAL_TID_TXQ(t)].cmds_in_flight = 0;
    }
}

/* With the access-category queues sharing one command budget, a TID
 * whose own queue has its command limit in flight waits (3, logged when
 * the debug log is on), asked from any of the four queues; below the
 * limit, or with budgets of their own, it is eligible. */
TEST_F(SchedElig, ASharedBudgetHoldsATidWhoseQueueIsFull)
{
    const char *const log = "GRP_SSID_DBG: txq_id %d sched_cmd_space %d ";
    wal_tid *t = queued_tid(0, 2);
    sched_txq_ctxt &own = ctx->txq[WAL_TID_TXQ(t)];
    ASSERT_LE(own.txq_id, 3u);
    ASSERT_NE(own.cmd_limit, 0u);
    g_sched_cfg.debug_log = 1;
    struct row {
        uint8_t combined;
        uint32_t in_flight, asked_from;
        bool waits;
    };
    const uint32_t other = (own.txq_id + 1u) % 4u;
    const row rows[] = {
        {1, own.cmd_limit, own.txq_id, true},
        {1, own.cmd_limit, other, true},
        {1, own.cmd_limit - 1u, own.txq_id, false},
        {1, own.cmd_limit, 4, false},
        {0, own.cmd_limit, own.txq_id, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.combined << " " << r.in_flight << " " << r.asked_from);
        ctx->combined_ac = r.combined;
        own.cmds_in_flight = (uint8_t)r.in_flight;
        const uint32_t seq = wlan_log_mem_written();
        uint32_t got = 0;
        on_thread(kSched, [&] { got = sched_algo_tid_eligibility_fake_sleep(&ctx->txq[r.asked_from], t, nullptr); });
        if (r.waits) {
            EXPECT_EQ(got, SCHED_TID_NOT_NOW);
            auto l = logs_since(seq, log);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args[0], own.txq_id);
        } else {
            EXPECT_NE(got, SCHED_TID_NOT_NOW);
        }
    }
    ctx->combined_ac = 0;
    own.cmds_in_flight = 0;
    g_sched_cfg.debug_log = 0;
}

/* With an idle limit of 3 a TID without frames waits (7) twice and is
 * taken out (12) on the third round; a frame resets the count. */
TEST_F(SchedElig, TheIdleLimitCountsRoundsWithNothingQueued)
{
    g_sched_elig_cfg.idle_limit = 3;
    wal_tid *t = tid_of(peer, 0);
    __atomic_fetch_or(&t->sched_state, WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST);
    EXPECT_EQ(elig(t), SCHED_TID_IDLE_WAIT);
    EXPECT_EQ(elig(t), SCHED_TID_IDLE_WAIT);
    EXPECT_EQ(elig(t), SCHED_TID_IDLE);
    fr_prm fr = host_frame(peer, 0);
    ASSERT_EQ(enque(peer, t, fr), 0u);
    EXPECT_TRUE(sched_algo_dl_eligible_code(elig(t)));
    while (t->frq.head != nullptr)
        t->frq.head = t->frq.head->next;
    t->frq.num_mpdus = 0;
    EXPECT_EQ(elig(t), SCHED_TID_IDLE_WAIT) << "the count starts again";
}

/* Unregistered, paused, flushing and debug-excluded TIDs are not
 * scheduled; a forced TID always is. */
TEST_F(SchedElig, TheTidStateDecidesBeforeItsQueue)
{
    wal_tid *t = queued_tid(0, 2);
    __atomic_fetch_or(&t->sched_state, WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    EXPECT_EQ(elig(t), SCHED_TID_NOT_NOW);
    __atomic_fetch_and(&t->sched_state, ~WAL_TID_SS_PAUSED, __ATOMIC_SEQ_CST);
    g_sched_elig_cfg.dbg_excluded_tid = 0;
    EXPECT_EQ(elig(t), SCHED_TID_NOT_NOW);
    g_sched_elig_cfg.dbg_excluded_tid = 255;
    t->tx->tidq->flush_reasons = 1;
    EXPECT_EQ(elig(t), SCHED_TID_FLUSH);
    t->tx->tidq->flush_reasons = 0;
    /* The re-check mark holds while a command is pending and goes after. */
    __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_RECHECK, __ATOMIC_SEQ_CST);
    t->sched_cmds = 1;
    EXPECT_EQ(elig(t), SCHED_TID_FLUSH);
    t->sched_cmds = 0;
    EXPECT_TRUE(sched_algo_dl_eligible_code(elig(t)));
    EXPECT_EQ(t->sched_state2 & WAL_TID_SS2_RECHECK, 0u);
    __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_FORCED, __ATOMIC_SEQ_CST);
    t->sched_cmds = 5;
    EXPECT_EQ(elig(t), SCHED_TID_ELIG16);
}

/* ---- uplink ----------------------------------------------------------------------------------- */

TEST_F(SchedElig, UplinkTidsMapToTheirAccessCategories)
{
    const uint32_t want[][2] = {{25, 1}, {26, 0}, {27, 2}, {28, 3}, {0, 0}, {24, 0}, {29, 0}};
    for (const auto &w : want)
        EXPECT_EQ(sched_algo_ul_tid_to_ac(w[0]), w[1]) << "TID " << w[0];
}

/* An uplink TID with two pending commands is refused with 29 before its
 * mode and backlog are looked at; without the peer's permission 28. */
TEST_F(SchedElig, AnUplinkTidWithTwoPendingCommandsReturns29)
{
    wal_tid *t = tid_of(peer, 26);
    sch_result res{};
    for (uint32_t mode = 1; mode <= 4; mode++) {
        SCOPED_TRACE(mode);
        res.sched_mode = (uint8_t)mode;
        t->sched_cmds = 2;
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_PENDING);
        t->sched_cmds = 1;
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_SMALL);
        t->sched_cmds = 0;
        EXPECT_NE(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_PENDING);
    }
    /* The peer's reported best-effort queue is the TID's backlog: above
     * the small-backlog limit a pending command no longer holds it back,
     * and a basic-trigger round takes it. */
    {
        ul_queue_rig ul(peer, 0);
        ASSERT_TRUE(ul.ok());
        res.sched_mode = 1;
        t->sched_cmds = 1;
        ul.set(10000);
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_SMALL);
        ul.set(6000, 3000, 2000);
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_SMALL);
        ul.set(10001);
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_ELIG16);
        /* An uplink round (mode 2) of the uplink TWT mode leaves a queue the
         * peer already reported to the basic triggers. */
        res.sched_mode = 2;
        EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_QUEUED);
        t->sched_cmds = 0;
    }
    res.sched_mode = 1;
    g_sched_elig_cfg.ul_sched_mode = 6;
    EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_ELIG16);
    clear_state(peer, QPEER_F_DATA_ALLOWED);
    t->sched_cmds = 2;
    EXPECT_EQ(sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res), SCHED_TID_UL_OFF_LOW);
    t->sched_cmds = 0;
}

/* An uplink TID's buffer status is due for a poll once its category's
 * timeout passed since it was last polled (4 ms more in an uplink round,
 * mode 2), while no command of it is pending and at least 20 ms after the
 * station's own last report; an uplink round then takes the TID (16) and
 * leaves it otherwise (20).  The TWT contexts never poll this way. */
TEST_F(SchedElig, AnUplinkRoundPollsAnUplinkTidWhoseBufferStatusIsDue)
{
    wal_tid *t = tid_of(peer, 26); /* AC 0 */
    ASSERT_NE(t, nullptr);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, t);
    ASSERT_NE(qt, nullptr) << "the QoS record of the registered uplink TID";
    ul_queue_rig ul(peer, 0);
    ASSERT_TRUE(ul.ok());
    const uint32_t timeout = t->ul_timeout_ms;
    ASSERT_NE(timeout, 0u);
    const uint32_t now = 100000;
    struct row {
        const char *what;
        uint32_t mode, polled_ago, pending, reported_ago; /* reported_ago 0: never */
        uint32_t due;
    };
    const row rows[] = {
        {"uplink round, timeout and extra passed", 2, timeout + 4, 0, 0, 1},
        {"uplink round, one ms short", 2, timeout + 3, 0, 0, 0},
        {"other round, the timeout alone", 1, timeout, 0, 0, 1},
        {"other round, one ms short", 1, timeout - 1, 0, 0, 0},
        {"a command pending", 2, timeout + 4, 1, 0, 0},
        {"the station reported 19 ms ago", 2, timeout + 4, 0, 19, 0},
        {"the station reported 20 ms ago", 2, timeout + 4, 0, 20, 1},
        {"a reference ahead of the clock", 2, 0u - 5u, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sch_result res{};
        res.sched_mode = (uint8_t)r.mode;
        res.time_ms = now;
        qt->poll_ms = now - r.polled_ago;
        t->sched_cmds = r.pending;
        ul.reported_at(r.reported_ago != 0 ? now - r.reported_ago : 0u);
        uint32_t due = 9, code = 0, twt = 9;
        on_thread(kSched, [&] {
            due = sched_algo_bsr_timeout_check(&ctx->txq[0], t, &res);
            code = sched_algo_ul_check_eligibility(&ctx->txq[0], t, &res);
            twt = sched_algo_bsr_timeout_check(&ctx->txq[13], t, &res);
        });
        EXPECT_EQ(due, r.due);
        EXPECT_EQ(twt, 0u);
        if (r.mode == 2 && r.pending == 0)
            EXPECT_EQ(code, r.due ? SCHED_TID_ELIG16 : SCHED_TID_UL_NOT_NOW);
    }
    t->sched_cmds = 0;
}

/* With SAWF on, an uplink TID whose uplink queue state says its service
 * classes forbid uplink OFDMA is kept out of the uplink OFDMA and BSRP
 * modes (counted); the MU-MIMO flag alone, or SAWF off, leaves them. */
TEST_F(SchedElig, AnUplinkTidsServiceClassesKeepItOutOfTheModesTheyForbid)
{
    wal_tid *t = tid_of(peer, 26); /* AC 0 */
    ASSERT_NE(t, nullptr);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    ul_queue_rig ul(peer, 0);
    ASSERT_TRUE(ul.ok());
    ul.attach(t);
    caps(peer, 0, WAL_PEER_TRIG_CAP_HE);
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    ASSERT_NE(p, nullptr);
    const uint8_t sawf0 = p->sawf_en;
    struct row {
        uint8_t sawf;
        uint32_t flags, mode, want;
    };
    const row rows[] = {
        {1, 0, 8, 1},
        {1, UL_TID_F_SAWF_NO_UL_OFDMA, 8, 0},
        {1, UL_TID_F_SAWF_NO_UL_OFDMA, 10, 0},
        {1, UL_TID_F_SAWF_NO_UL_MUMIMO, 8, 1},
        {1, UL_TID_F_SAWF_NO_UL_MUMIMO | UL_TID_F_DETER_ON, 10, 1},
        {0, UL_TID_F_SAWF_NO_UL_OFDMA, 8, 1},
        {0, UL_TID_F_SAWF_NO_UL_OFDMA, 10, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "sawf " << (uint32_t)r.sawf << " flags 0x" << std::hex << r.flags << std::dec
                                        << " mode " << r.mode);
        p->sawf_en = r.sawf;
        ul.flags(r.flags);
        const uint32_t refused = g_sched_elig_cfg.sawf_mode_refused;
        uint32_t got = 9;
        on_thread(kSched, [&] { got = sched_algo_tx_mode_eligible(t, r.mode, SCHED_TID_ELIG16, 1); });
        EXPECT_EQ(got, r.want);
        EXPECT_EQ(g_sched_elig_cfg.sawf_mode_refused, refused + (r.want ? 0u : 1u));
    }
    p->sawf_en = sawf0;
    caps(peer, 0, 0);
}

/* The manual uplink trigger of a peer's vdev decides the uplink TIDs of
 * its AC in scheduling modes 1 and 3: eligible (16) when the TID's kind is
 * 8, refused (38) otherwise; another AC, another mode, or no record leaves
 * the decision to the uplink checks. */
TEST_F(SchedElig, AManualTriggerDecidesTheUplinkTidsOfItsAc)
{
    wal_tid *t = tid_of(peer, 26); /* AC 0 */
    ASSERT_NE(t, nullptr);
    ASSERT_NE(peer->vdev, nullptr);
    on_thread(kSched, [&] { sched_algo_tid_register(t); });
    const uint32_t type0 = t->type_word;
    auto with_kind = [&](uint32_t kind) { t->type_word = (type0 & ~(0x1Fu << 1)) | (kind & 0x1Fu) << 1; };
    sch_result res{};
    uint32_t plain[5] = {};
    wal_vdev_ul_trig_clear(peer->vdev);
    for (uint32_t mode = 1; mode <= 4; mode++) {
        res.sched_mode = (uint8_t)mode;
        with_kind(8);
        plain[mode] = elig(t, &res);
    }
    struct row {
        const char *what;
        uint32_t mode, ac, kind, peers;
        uint32_t want; /* 0: as without the record */
    };
    const std::vector<row> rows = {
        {"mode 1, kind 8", 1, 0, 8, 1, SCHED_TID_ELIG16},
        {"mode 3, kind 8", 3, 0, 8, 2, SCHED_TID_ELIG16},
        {"mode 1, another kind", 1, 0, 3, 1, SCHED_TID_MANUAL_WRONG_KIND},
        {"mode 3, kind 0", 3, 0, 0, 1, SCHED_TID_MANUAL_WRONG_KIND},
        {"mode 2 is an uplink round of its own", 2, 0, 8, 1, 0},
        {"mode 4", 4, 0, 3, 1, 0},
        {"another AC", 1, 2, 3, 1, 0},
        {"a record naming no peer is not active", 1, 0, 3, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_ul_trig_rec rec{};
        rec.type = 1;
        rec.ac = r.ac;
        rec.num_peers = r.peers;
        rec.sw_peer_id[0] = peer->sw_peer_id;
        wal_vdev_ul_trig_set(peer->vdev, &rec);
        with_kind(r.kind);
        res.sched_mode = (uint8_t)r.mode;
        const uint32_t got = elig(t, &res);
        with_kind(8);
        EXPECT_EQ(got, r.want != 0 ? r.want : plain[r.mode]);
    }
    /* A data TID of the AC is not an uplink TID. */
    wal_ul_trig_rec rec{};
    rec.num_peers = 1;
    wal_vdev_ul_trig_set(peer->vdev, &rec);
    wal_tid *d = queued_tid(0, 1);
    res.sched_mode = 1;
    EXPECT_NE(elig(d, &res), SCHED_TID_MANUAL_WRONG_KIND);
    wal_vdev_ul_trig_clear(peer->vdev);
    t->type_word = type0;
}

/* A multi-user manual trigger serves the peers it names together: while
 * one of its peers' uplink TIDs is not yet of the manual kind (the command
 * sets the record first) or its trigger is still queued in a trigger ring
 * (the ring's reader registers the TIDs one entry at a time and runs a
 * round after each), every TID of the record waits (3); once the last is
 * marked and its entry taken they are eligible (16), in any scheduling
 * mode.  A single-user
 * record, a peer whose TID left the manual kind after the record's first
 * Trigger, a peer without the TID and a peer that is gone hold nothing
 * back. */
TEST_F(SchedElig, AMultiUserManualTriggerWaitsForEveryPeersQueuedTrigger)
{
    static const uint8_t kMacB[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};
    static const uint8_t kMacC[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x52};
    wal_peer *pb = create(ap, kMacB);
    wal_peer *pc = create(ap, kMacC);
    ASSERT_NE(pb, nullptr);
    ASSERT_NE(pc, nullptr);
    qp(pb)->type_flags |= QPEER_T_QOS;
    set_state(pb, qp(peer)->qpeer_flags & (QPEER_F_AUTHORIZED | QPEER_F_DATA_ALLOWED));
    wal_tid *a = tid_of(peer, 26);
    wal_tid *b = tid_of(pb, 26);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    on_thread(kSched, [&] {
        sched_algo_tid_register(a);
        sched_algo_tid_register(b);
    });
    const uint32_t type_a = a->type_word, type_b = b->type_word;
    auto queued = [](wal_tid *t, bool on) {
        if (on)
            __atomic_fetch_or(&t->trig_word, WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&t->trig_word, ~WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    };
    struct row {
        const char *what;
        uint32_t type;  /* 0 single user, 1 multi user */
        bool b_manual;  /* b's TID is of the manual kind */
        bool b_queued;  /* b's trigger is still in a ring */
        uint16_t third; /* a third peer the record names */
        uint32_t sent;  /* the record's Triggers sent */
        uint32_t want;
    };
    const uint16_t gone = 0x3FE;
    const std::vector<row> rows = {
        {"b's trigger still queued", 1, true, true, 0, 0, SCHED_TID_NOT_NOW},
        {"b's trigger still queued after a first Trigger", 1, true, true, 0, 1, SCHED_TID_NOT_NOW},
        {"b's trigger taken", 1, true, false, 0, 0, SCHED_TID_ELIG16},
        {"a single-user record", 0, true, true, 0, 0, SCHED_TID_ELIG16},
        {"b not yet of the manual kind", 1, false, false, 0, 0, SCHED_TID_NOT_NOW},
        {"b no longer of the manual kind after a first Trigger", 1, false, true, 0, 1, SCHED_TID_ELIG16},
        {"a peer without the TID", 1, true, false, pc->sw_peer_id, 0, SCHED_TID_ELIG16},
        {"a peer that is gone", 1, true, false, gone, 0, SCHED_TID_ELIG16},
    };
    sch_result res{};
    res.sched_mode = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_tid_ul_manual_mark(a, 1);
        wal_tid_ul_manual_mark(b, r.b_manual ? 1u : 0u);
        queued(a, false);
        queued(b, r.b_queued);
        wal_ul_trig_rec rec{};
        rec.type = r.type;
        rec.ac = 0;
        rec.sw_peer_id[rec.num_peers++] = peer->sw_peer_id;
        rec.sw_peer_id[rec.num_peers++] = pb->sw_peer_id;
        if (r.third != 0)
            rec.sw_peer_id[rec.num_peers++] = r.third;
        rec.sent = r.sent;
        wal_vdev_ul_trig_set(peer->vdev, &rec);
        EXPECT_EQ(elig(a, &res), r.want);
        if (r.b_manual)
            EXPECT_EQ(elig(b, &res), r.want) << "b waits as a does";
    }
    /* The wait holds in every scheduling mode, also where the record does
     * not decide the TID. */
    for (uint32_t mode = 1; mode <= 4; mode++) {
        SCOPED_TRACE(mode);
        sch_result m{};
        m.sched_mode = (uint8_t)mode;
        wal_tid_ul_manual_mark(b, 1);
        queued(b, true);
        EXPECT_EQ(elig(a, &m), SCHED_TID_NOT_NOW);
        queued(b, false);
        EXPECT_NE(elig(a, &m), SCHED_TID_NOT_NOW);
    }
    queued(b, false);
    wal_vdev_ul_trig_clear(peer->vdev);
    a->type_word = type_a;
    b->type_word = type_b;
}

/* Uplink mode 14 on a round-robin context: mode 2 once 20 ms have passed
 * since the last uplink round, mode 3 otherwise; the QoS context takes 1
 * (2 for its uplink rounds when it has uplink TIDs), an unknown setting
 * 4. */
TEST_F(SchedElig, UplinkMode14AlternatesBetweenUplinkAndBasicRounds)
{
    kora_sim::set_virtual_clock(true);
    sched_txq_ctxt *q = &ctx->txq[1];
    q->sched_policy = SCHED_POLICY_RR;
    sch_result res{};
    kora_sim::advance_ticks(kora_us_to_ticks(20000));
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 2u);
    EXPECT_EQ(res.sched_mode, 2u);
    EXPECT_EQ(q->sched_mode, 2u);
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 3u);
    /* Steps clear of the tick rounding of one microsecond either side. */
    kora_sim::advance_ticks(kora_us_to_ticks(19990));
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 3u);
    kora_sim::advance_ticks(kora_us_to_ticks(20));
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 2u);
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 3u);
    /* Contexts above 3 never have an uplink round. */
    kora_sim::advance_ticks(kora_us_to_ticks(40000));
    ctx->txq[5].sched_policy = SCHED_POLICY_RR;
    EXPECT_EQ(sched_algo_sched_mode_select(&ctx->txq[5], &res), 3u);
    q->sched_policy = SCHED_POLICY_QOS;
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 1u);
    /* A QoS context with uplink TIDs has its uplink rounds: mode 2 once
     * the period passed, 1 otherwise; a TWT context never. */
    ASSERT_NE(ctx->qos, nullptr);
    uint32_t &ul_tids = ctx->qos->txq[q->txq_id].list[1].reg_count;
    const uint32_t ul_tids0 = ul_tids;
    ul_tids = 1;
    kora_sim::advance_ticks(kora_us_to_ticks(20010));
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 2u);
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), 1u);
    ul_tids = ul_tids0;
    sched_txq_ctxt *twt = &ctx->txq[13];
    twt->sched_policy = SCHED_POLICY_QOS;
    const uint32_t twt0 = ctx->qos->txq[13].list[1].reg_count;
    ctx->qos->txq[13].list[1].reg_count = 1;
    kora_sim::advance_ticks(kora_us_to_ticks(20010));
    EXPECT_EQ(sched_algo_sched_mode_select(twt, &res), 1u);
    ctx->qos->txq[13].list[1].reg_count = twt0;
    q->sched_policy = SCHED_POLICY_RR;
    g_sched_elig_cfg.ul_sched_mode = 3;
    EXPECT_EQ(sched_algo_sched_mode_select(q, &res), SCHED_MODE_SELECT_NONE);
}

/* The service interval: p = size / 1500 against 1.5 (1.5 p below one
 * packet) for 10, 20 and 30 ms; a rate of 0 chooses nothing (the reset
 * path). */
TEST_F(SchedElig, SmartTriggerServiceIntervalTable)
{
    struct row {
        uint64_t rate;
        uint32_t size;
        uint32_t interval, bytes;
    };
    const row rows[] = {
        {12500, 3000, 10, 2400}, /* x = 1.6 at 10 ms */
        {20000, 3000, 20, 3000}, /* 1.0, then 2.0 */
        {50000, 3000, 0, 0},     /* 0.4, 0.8, 1.2 */
        {2000, 750, 10, 3750},   /* p = 0.5: threshold 0.75, x = 2.5 */
        {0, 3000, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " " << r.size);
        uint32_t iv = 99, b = 99;
        sched_algo_smart_trig_service_interval(r.rate, r.size, &iv, &b);
        EXPECT_EQ(iv, r.interval);
        EXPECT_EQ(b, r.bytes);
    }
}

/* Uplink OFDMA needs the HE peer and class 16: 37 (and every class
 * outside the set) never passes. */
TEST_F(SchedElig, ClassCode37NeverPassesTheUplinkOfdmaCheck)
{
    wal_tid *t = tid_of(peer, 0);
    /* An HE-trigger-capable peer passes the HE modes (8, 10), an EHT one
     * the EHT modes (9, 11), a peer without either none. */
    struct row {
        uint8_t trig;
        uint32_t modes; /* bit per mode that passes with class 16 */
    };
    for (const row &r : {row{WAL_PEER_TRIG_CAP_HE, 1u << 8 | 1u << 10},
                         row{WAL_PEER_TRIG_CAP_EHT, 1u << 9 | 1u << 11},
                         row{WAL_PEER_TRIG_CAP_HE | WAL_PEER_TRIG_CAP_EHT, 0xFu << 8},
                         row{0, 0}}) {
        caps(peer, 0, r.trig);
        for (uint32_t mode = 8; mode <= 11; mode++) {
            SCOPED_TRACE(testing::Message() << "trig " << (uint32_t)r.trig << " mode " << mode);
            for (uint32_t cls : {15u, 17u, 18u, 37u, 3u})
                EXPECT_EQ(sched_algo_ul_mu_disable_check(t, cls, mode), 0u) << cls;
            EXPECT_EQ(sched_algo_ul_mu_disable_check(t, 16, mode), (r.modes >> mode) & 1u);
            EXPECT_EQ(sched_algo_tx_mode_eligible(t, mode, 37, 0), 0u);
        }
    }
    caps(peer, 0, WAL_PEER_TRIG_CAP_HE);
    g_sched_elig_cfg.ul_ofdma_en = 0;
    EXPECT_EQ(sched_algo_ul_mu_disable_check(t, 16, 8), 0u);
    caps(peer, 0, 0);
    /* The single-user modes follow the class; modes 1-3 and 13 are
     * invalid. */
    EXPECT_EQ(sched_algo_tx_mode_eligible(t, 0, 37, 0), 1u);
    EXPECT_EQ(sched_algo_tx_mode_eligible(t, 12, 17, 0), 0u);
    const int traces = error_traces();
    EXPECT_EQ(sched_algo_tx_mode_eligible(t, 2, 16, 0), 0u);
    EXPECT_EQ(sched_algo_tx_mode_eligible(t, 13, 16, 0), 0u);
    EXPECT_EQ(traces_since(traces), 2);
}

/* DL OFDMA takes an HE peer's TID of class 16 (15, 18 and 37 refuse,
 * as does every class outside the set); four empty completions in a row
 * refuse it (with the option), four fully failed MU completions only with
 * the MU fail-streak switch and its option bit, a pending command over a
 * small queue only with the low-queue option, and an AC whose
 * channel-access latency switched DL OFDMA off refuses every TID. */
TEST_F(SchedElig, DownlinkOfdmaEligibilityTable)
{
    wal_tid *t = queued_tid(0, 2);
    const uint32_t ac = WAL_TID_AC(t) > 3 ? 0u : WAL_TID_AC(t);
    struct row {
        const char *what;
        uint32_t cls;
        bool he;
        uint32_t empty, mu_fail; /* streak counts */
        uint8_t mu_fail_en;
        uint32_t opt_clear, opt_set;
        uint8_t lowq_opt;
        uint32_t pending;
        uint32_t lat_state;
        uint32_t want;
    };
    const row rows[] = {
        {"class 16", 16, true, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"class 15", 15, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"class 18", 18, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"class 37", 37, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"class 17", 17, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"not HE", 16, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"not HE, granted", 16, false, 0, 0, 0, 0, SCHED_TXM_OPT_DL_NO_CAP, 0, 0, 0, 1},
        {"DL OFDMA off", 16, true, 0, 0, 0, SCHED_TXM_OPT_DL_OFDMA, 0, 0, 0, 0, 0},
        {"three empty", 16, true, 3, 0, 0, 0, 0, 0, 0, 0, 1},
        {"four empty", 16, true, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {"four empty, test off", 16, true, 4, 0, 0, SCHED_TXM_OPT_EMPTY_STREAK, 0, 0, 0, 0, 1},
        {"four MU failed, switch off", 16, true, 0, 4, 0, 0, SCHED_TXM_OPT_DL_RESTRICT, 0, 0, 0, 1},
        {"four MU failed, switch on", 16, true, 0, 4, 1, 0, SCHED_TXM_OPT_DL_RESTRICT, 0, 0, 0, 0},
        {"four MU failed, bit clear", 16, true, 0, 4, 1, 0, 0, 0, 0, 0, 1},
        {"low queue, option off", 16, true, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {"low queue, option on", 16, true, 0, 0, 0, 0, 0, SCHED_LOWQ_OPT_DL, 1, 0, 0},
        {"option on, nothing pending", 16, true, 0, 0, 0, 0, 0, SCHED_LOWQ_OPT_DL, 0, 0, 1},
        {"latency switched it off", 16, true, 0, 0, 0, 0, 0, 0, 0, SCHED_DLOFDMA_DISABLED, 0},
        {"latency state pending", 16, true, 0, 0, 0, 0, 0, 0, 0, SCHED_DLOFDMA_PENDING, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sched_algo_elig_cfg_reset();
        g_sched_elig_cfg.tx_mode_opt = (g_sched_elig_cfg.tx_mode_opt & ~r.opt_clear) | r.opt_set;
        g_sched_elig_cfg.lowq_opt = r.lowq_opt;
        g_sched_compl_cfg.mu_fail_streak_en = r.mu_fail_en;
        if (r.he)
            peer->omi_caps |= WAL_PEER_OMI_CAP_HE;
        else
            peer->omi_caps &= ~WAL_PEER_OMI_CAP_HE;
        set_compl_word(t, r.empty << SCHED_TCW_EMPTY_SHIFT | r.mu_fail << SCHED_TCW_MUFAIL_SHIFT);
        t->sched_cmds = (uint8_t)r.pending;
        ctx->chan_lat[ac].chan_acc_lat_based_dlofdma_state = r.lat_state;
        EXPECT_EQ(sched_algo_tx_mode_eligible(t, 4, r.cls, 0), r.want);
        /* The counters say why. */
        if (!sched_algo_dl_eligible_code(r.cls)) {
            EXPECT_EQ(g_sched_elig_cfg.dl_ofdma_cls_refused, 1u);
        } else if (r.cls != 16) {
            EXPECT_EQ(g_sched_elig_cfg.dl_ofdma_cls16_refused_ac[ac], 1u);
        }
        if (r.lowq_opt != 0 && r.pending != 0) {
            EXPECT_EQ(g_sched_elig_cfg.dl_ofdma_lowq_ac[ac], 1u);
        }
        EXPECT_EQ(g_sched_elig_cfg.dl_ofdma_lat_state_ac[r.lat_state][ac],
                  r.opt_clear & SCHED_TXM_OPT_DL_OFDMA ? 0u : 1u);
    }
    t->sched_cmds = 0;
    set_compl_word(t, 0);
    ctx->chan_lat[ac].chan_acc_lat_based_dlofdma_state = 0;
    g_sched_compl_cfg.mu_fail_streak_en = 0;
    peer->omi_caps &= ~WAL_PEER_OMI_CAP_HE;
    sched_algo_elig_cfg_reset();
}

/* An otherwise eligible TID stays out of DL OFDMA with more frames than
 * the frame limit: by default its MPDUs pending, by the setting its
 * queued MSDUs; a caller with the flag set asks without the limit. */
TEST_F(SchedElig, DownlinkOfdmaFrameLimitTable)
{
    wal_tid *t = queued_tid(0, 2);
    peer->omi_caps |= WAL_PEER_OMI_CAP_HE;
    struct row {
        const char *what;
        uint16_t mpdus_pending;
        uint32_t msdus_queued;
        uint8_t sel;
        uint32_t flag;
        uint32_t want;
    };
    const row rows[] = {
        {"500 pending", 500, 0, 1, 0, 1},
        {"501 pending", 501, 0, 1, 0, 0},
        {"501 pending, flag set", 501, 0, 1, 1, 1},
        {"501 pending, queued MSDUs counted", 501, 10, 0, 0, 1},
        {"501 queued MSDUs counted", 0, 501, 0, 0, 0},
        {"501 queued MSDUs, pending counted", 0, 501, 1, 0, 1},
    };
    const uint32_t sw = t->sw_count;
    const uint16_t pend = t->num_mpdus_pending;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sched_algo_elig_cfg_reset();
        g_sched_elig_cfg.dl_frame_sel = r.sel;
        t->num_mpdus_pending = r.mpdus_pending;
        t->sw_count = r.msdus_queued;
        EXPECT_EQ(sched_algo_tx_mode_eligible(t, 4, 16, r.flag), r.want);
        EXPECT_EQ(g_sched_elig_cfg.dl_ofdma_frames_refused, r.want ? 0u : 1u);
    }
    t->sw_count = sw;
    t->num_mpdus_pending = pend;
    peer->omi_caps &= ~WAL_PEER_OMI_CAP_HE;
}

/* ---- aggregation ------------------------------------------------------------------------------ */

/* Decisions over TIDs that only carry a frame-queue count and bytes. */
class SchedAggr : public testing::Test {
protected:
    void SetUp() override { sched_algo_aggr_cfg_reset(); }
    void TearDown() override { sched_algo_aggr_cfg_reset(); }
    static int error_traces() { return cmnos_error_trace_get()->index; }
    /* Two non-HE rate indexes whose 20 MHz rates are k and 3k, k near
     * 100 Mbit/s. */
    static bool one_to_three(uint16_t *r1, uint16_t *r3)
    {
        uint32_t best = ~0u;
        for (uint16_t a = 0; a < RATE_TABLE_SIZE; a++)
            for (uint16_t b = 0; b < RATE_TABLE_SIZE; b++) {
                const uint32_t ka = wal_rate_get_kbps_by_gi(a, 0), kb = wal_rate_get_kbps_by_gi(b, 0);
                if (ka == 0 || kb != 3 * ka || he_class(a) || he_class(b))
                    continue;
                const uint32_t d = ka > 100000 ? ka - 100000 : 100000 - ka;
                if (d < best) {
                    best = d;
                    *r1 = a;
                    *r3 = b;
                }
            }
        return best != ~0u;
    }
    static bool he_class(uint16_t r)
    {
        const uint32_t pre = wal_rc_preamble(wal_rate_table.rows[r].rate_code);
        return pre == WAL_RATE_PREAMBLE_HE || pre == WAL_RATE_PREAMBLE_EHT;
    }
    static uint16_t rix_of(uint32_t min_kbps)
    {
        for (uint16_t r = 0; r < RATE_TABLE_SIZE; r++)
            if (!he_class(r) && wal_rate_get_kbps_by_gi(r, 0) >= min_kbps)
                return r;
        return 0;
    }
    wal_tid tids_[4]{};
    sched_user_rec users_[4]{};
    sch_result res_{};
    /* TID i with n frames of bytes each. */
    wal_tid *tid(uint32_t i, int16_t n, uint32_t bytes = 1500)
    {
        wal_tid *t = &tids_[i];
        memset(t, 0, sizeof(*t));
        t->frq.num_mpdus = n;
        t->frq.bytes = (uint32_t)n * bytes;
        return t;
    }
    sch_result *fresh(uint32_t dur_us)
    {
        memset(&res_, 0, sizeof(res_));
        res_.dl.tail = &res_.dl.head;
        res_.ul.tail = &res_.ul.head;
        res_.ppdu_dur_us = dur_us;
        return &res_;
    }
    sched_user_rec *user(uint32_t i, wal_tid *t, uint16_t rix, uint32_t target = 0xFFFF)
    {
        sched_user_rec *u = &users_[i];
        memset(u, 0, sizeof(*u));
        u->tidq = t;
        u->rix[0] = rix;
        u->ru_size[0] = 5;
        u->num_frames = target;
        sched_user_list_append(&res_.dl, u);
        res_.user_tidq[res_.num_users++] = t;
        return u;
    }
};

/* Two users at rates 1:3 (about 100 and 300 Mbit/s) with deep queues and
 * a long PPDU get 64 and 192 of the 256 budget. */
TEST_F(SchedAggr, TwoUsersShareTheBudgetByRate)
{
    uint16_t r1 = 0, r3 = 0;
    ASSERT_TRUE(one_to_three(&r1, &r3));
    sch_result *res = fresh(20000);
    sched_user_rec *ua = user(0, tid(0, 1000), r1), *ub = user(1, tid(1, 1000), r3);
    sched_algo_aggr_size_calc(res);
    EXPECT_EQ(ua->num_frames, 64u);
    EXPECT_EQ(ub->num_frames, 192u);
}

/* One user needing fewer MPDUs than the budget ends with the whole
 * budget as its cap; a lower target stays. */
TEST_F(SchedAggr, OneUserEndsWithTheWholeBudget)
{
    const uint16_t r = rix_of(50000);
    sch_result *res = fresh(100);
    sched_user_rec *u = user(0, tid(0, 4), r, 1000);
    sched_algo_aggr_size_calc(res);
    EXPECT_EQ(u->num_frames, 256u);
    fresh(100);
    u = user(0, tid(0, 4), r, 7);
    sched_algo_aggr_size_calc(&res_);
    EXPECT_EQ(u->num_frames, 7u);
    /* Small MPDUs and no A-MSDU: the small-MPDU budget. */
    fresh(100);
    u = user(0, tid(0, 4, 500), r, 1000);
    sched_algo_aggr_size_calc(&res_);
    EXPECT_EQ(u->num_frames, 512u);
}

/* A user holding 3 frames with a share of 100 (and more required) gets 3;
 * the other two share the rest (297, 148 each, scaled to 148.5). */
TEST_F(SchedAggr, AShallowQueueTakesItsDepthAndTheOthersTheRest)
{
    const uint16_t r = rix_of(100000);
    g_sched_aggr_cfg.mpdu_budget = 300;
    sch_result *res = fresh(20000);
    sched_user_rec *ua = user(0, tid(0, 3), r), *ub = user(1, tid(1, 1000), r), *uc = user(2, tid(2, 1000), r);
    sched_algo_aggr_size_calc(res);
    EXPECT_EQ(ua->num_frames, 3u);
    EXPECT_EQ(ub->num_frames, 148u);
    EXPECT_EQ(uc->num_frames, 148u);
}

/* MSDUs per MPDU: 1618 / the average MSDU below 1618 bytes, two above
 * the two-MSDU rate, then the peer's A-MSDU limit; an MPDU is never below
 * 64 bytes and a limit of 0 still carries one MSDU. */
TEST_F(SchedAggr, MsdusPerMpduTable)
{
    struct row {
        uint32_t kbps, avg_msdu, avg_mpdu, max_amsdu;
        uint32_t msdus, bytes;
    };
    const row rows[] = {
        {100000, 100, 5000, 63, 16, 1600},
        {100000, 100, 5000, 8, 8, 800},
        {200000, 1600, 5000, 63, 2, 3200},
        {100000, 1600, 5000, 63, 1, 1600},
        {100000, 100, 900, 63, 16, 900},
        {100000, 10, 10, 63, 25, 64},
        {100000, 100, 5000, 0, 1, 100},
        {100000, 0, 0, 0, 1, 64},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.kbps << " " << r.avg_msdu << " " << r.avg_mpdu << " " << r.max_amsdu);
        uint32_t m = 0;
        EXPECT_EQ(sched_algo_aggr_mpdu_bytes(r.kbps, r.avg_msdu, r.avg_mpdu, r.max_amsdu, &m), r.bytes);
        EXPECT_EQ(m, r.msdus);
    }
}

/* A bandwidth index of 5 leaves the rate at 0 with an error trace; users
 * whose rates are all 0 share the budget equally. */
TEST_F(SchedAggr, ABadBandwidthIndexAndZeroRates)
{
    const uint16_t r = rix_of(100000);
    sch_result *res = fresh(20000);
    sched_user_rec *ua = user(0, tid(0, 1000), r), *ub = user(1, tid(1, 1000), r);
    ua->bw_idx = ub->bw_idx = 5;
    const int traces = error_traces();
    sched_algo_aggr_size_calc(res);
    EXPECT_EQ(traces_since(traces), 2);
    EXPECT_EQ(ua->num_frames, 128u);
    EXPECT_EQ(ub->num_frames, 128u);
    /* One user with a rate beside one without: the rated one is sized. */
    fresh(20000);
    ua = user(0, tid(0, 1000), r);
    ub = user(1, tid(1, 1000), r);
    ub->bw_idx = 5;
    sched_algo_aggr_size_calc(&res_);
    EXPECT_GT(ua->num_frames, 128u);
    EXPECT_GE(ub->num_frames, 1u);
}

}  // namespace
