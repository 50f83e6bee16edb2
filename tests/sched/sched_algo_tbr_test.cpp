// Trigger-based ranging service periods on the rig's clock: the next SP
// from the availability window's periodicity and last start, the
// registration through scheduler requests 18 and 19 with the TWT timer the
// ranging and TWT lists share, the ranging list's order, the ranging
// eligibility codes at the SP's edges, the management TID offered to a TWT
// queue's uplink sort ahead of the TWT peers, and the timer moving ended
// SPs on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_tbr.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_twt.h"
#include "tests/support/twt_sched_rig.h"
#include "wal/wal_dev.h"
#include "wal/wal_rtt_11az.h"

using namespace twt_sched_rig;

namespace {

constexpr uint64_t N = 50'000'000;
constexpr uint64_t TU = 1024;

class TbrSched : public TwtSchedTest {
protected:
    void TearDown() override
    {
        for (wal_peer *p : {peer, pb, pc})
            if (p != nullptr && tbr_peer_state_of(p) != nullptr)
                run([&] { tbr_peer_unregister(p); });
        TwtSchedTest::TearDown();
    }
    rtt_11az_peer_ctx *az(wal_peer *p) { return wal_rtt_11az_peer_ctx_of(p); }
    /* The peer's availability windows: every period TU from last_start. */
    void windows(wal_peer *p, uint16_t period_tu, uint64_t last_start)
    {
        az(p)->periodicity_us = period_tu;
        az(p)->last_start_time_us = last_start;
    }
    void tbr_reg(wal_peer *p)
    {
        run([&] { tbr_peer_register(p); });
    }
    /* Requests queued for the scheduler thread, run there in order. */
    uint32_t run_requests()
    {
        uint32_t n = 0;
        for (msg &m : take(kSched)) {
            if (m.id != SCHED_REQ_MSG_ID)
                continue;
            run([&] { sched_algo_req_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            n++;
        }
        return n;
    }
    std::vector<wal_peer *> ranging_listed()
    {
        std::vector<wal_peer *> v;
        for (wal_peer *p = twt().tbr_head; p != nullptr && v.size() < 16; p = tbr_peer_state_of(p)->next)
            v.push_back(p);
        return v;
    }
    std::set<uint32_t> sorted(uint32_t txq, uint32_t list)
    {
        std::set<uint32_t> v;
        for (sched_qos_container *c = ctx->qos->txq[txq].list[list].head; c != nullptr; c = c->next)
            v.insert(WAL_TID_NO(c->qt->tid));
        return v;
    }
    void sort(uint32_t txq, uint32_t list, uint64_t ws, uint64_t we)
    {
        sched_txq_ctxt *q = &ctx->txq[txq];
        q->twt.slot = slot(0, ws, we);
        ctx->qos->txq[txq].list[list].flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = &ctx->result;
        res->pass_start_us = cmnos_time_us();
        res->source = (uint16_t)TWT_RUN_SRC;
        run([&] { sched_algo_qos_master_sort(q, res, list); });
    }
};

/* ---- the SP -------------------------------------------------------------------------------- */

TEST_F(TbrSched, TheNextSpIsTheFirstWindowStartNotBeforeNow)
{
    ASSERT_NE(az(peer), nullptr);
    struct row {
        uint64_t last;
        uint16_t period_tu;
        uint64_t now, start;
    } rows[] = {
        {0, 100, 250000, 307200},                          /* three periods of 102400 */
        {0, 0, 250000, 0},                                 /* no periodicity: the last start stays */
        {1000, 100, 1000 + 3 * 102400, 1000 + 3 * 102400}, /* exactly on a window start: now */
        {1000, 100, 1000 + 3 * 102400 + 1, 1000 + 4 * 102400},
        {900000, 100, 800000, 900000},                                  /* the last start lies ahead */
        {0x1'0000'0000ull, 1, 0x1'0000'0001ull, 0x1'0000'0000ull + TU}, /* 64-bit arithmetic */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.last << " " << r.period_tu << " " << r.now);
        windows(peer, r.period_tu, r.last);
        g_now = r.now;
        tbr_reg(peer);
        const tbr_peer_state *st = tbr_peer_state_of(peer);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->sp_start, r.start);
        EXPECT_EQ(st->sp_end, r.start + 10240);
        EXPECT_EQ(az(peer)->last_start_time_us, r.start) << "written back as the last window start";
        run([&] { tbr_get_next_unified_sp(peer); });
        EXPECT_EQ(tbr_peer_state_of(peer)->sp_start, r.start) << "a refresh at the same time keeps it";
        run([&] { tbr_peer_unregister(peer); });
        EXPECT_EQ(tbr_peer_state_of(peer), nullptr);
    }
}

/* ---- the bandwidth of a ranging result ------------------------------------------------------- */

/* A trigger-based ranging result goes out on the narrower of the pdev's
 * operating bandwidth and the station's 802.11az maximum bandwidth; the
 * result's bandwidth mask names that one bandwidth. */
TEST_F(TbrSched, ARangingResultTakesTheNarrowerOfThePdevsAndTheStationsBandwidth)
{
    ASSERT_NE(az(peer), nullptr);
    const uint8_t pm0 = pdev->cur_chan.phy_mode, f0 = az(peer)->flags0;
    wal_tid *t = tid_of(peer, TBR_MGMT_TID);
    ASSERT_NE(t, nullptr);
    struct row {
        uint8_t phymode; /* of the pdev's channel */
        uint32_t peer_bw, want;
    } const rows[] = {
        {10, 1, 1}, /* 80 MHz pdev, 40 MHz station */
        {10, 3, 2}, /* a 160 MHz station on 80 MHz */
        {14, 3, 3},
        {14, 7, 3}, /* a code past 320 MHz counts as 320 */
        {0, 2, 0},  /* a 20 MHz channel */
        {29, 4, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.phymode * 10 + r.peer_bw);
        pdev->cur_chan.phy_mode = r.phymode;
        az(peer)->flags0 = (uint8_t)((f0 & ~(7u << RTT_11AZ_F0_MAX_BW_SHIFT)) | r.peer_bw << RTT_11AZ_F0_MAX_BW_SHIFT);
        sch_result *res = &ctx->result;
        memset(res, 0, sizeof(*res));
        res->tx_mode = 12;
        res->num_users = 1;
        res->user_tidq[0] = t;
        res->bw_mask = 1;
        uint32_t got = 0;
        run([&] { got = tbr_result_bw_select(&ctx->txq[1], res); });
        EXPECT_EQ(got, r.want);
        EXPECT_EQ(res->bw_mask, 1u << r.want);
    }
    pdev->cur_chan.phy_mode = pm0;
    az(peer)->flags0 = f0;
    memset(&ctx->result, 0, sizeof(ctx->result));
}

/* ---- registration ---------------------------------------------------------------------------- */

TEST_F(TbrSched, Requests18And19RegisterAndRemoveOnTheSchedulerThread)
{
    windows(peer, 100, N);
    g_now = N;
    ASSERT_EQ(sched_algo_tbr_peer_update(peer, 0), 0u);
    EXPECT_EQ(tbr_peer_state_of(peer), nullptr) << "nothing happens before the scheduler thread runs it";
    EXPECT_EQ(run_requests(), 1u);
    ASSERT_NE(tbr_peer_state_of(peer), nullptr);
    EXPECT_EQ(twt().tbr_peer_count, 1u);
    EXPECT_EQ(ranging_listed(), std::vector<wal_peer *>{peer});
    EXPECT_TRUE(peer->twt_flags & WAL_PEER_TWT_TBR_REGISTERED);
    EXPECT_TRUE(timer_listed()) << "the first ranging peer starts the TWT timer";
    wal_tid *mgmt = wal_peer_get_tid(peer, 17);
    ASSERT_NE(mgmt, nullptr) << "the management TID is made";
    EXPECT_EQ(tbr_peer_state_of(peer)->mgmt_tid, mgmt);
    EXPECT_NE(sched_algo_qos_tid_find(ctx, mgmt), nullptr) << "and activated in the scheduler";
    ASSERT_EQ(sched_algo_tbr_peer_update(peer, 1), 0u);
    EXPECT_EQ(run_requests(), 1u);
    EXPECT_EQ(tbr_peer_state_of(peer), nullptr);
    EXPECT_EQ(twt().tbr_peer_count, 0u);
    EXPECT_TRUE(ranging_listed().empty());
    EXPECT_FALSE(peer->twt_flags & WAL_PEER_TWT_TBR_REGISTERED);
    EXPECT_FALSE(timer_listed()) << "the last peer of both lists stops it";
    EXPECT_EQ(sched_algo_tbr_peer_update(nullptr, 0), 3u);
}

TEST_F(TbrSched, TheTimerRunsWhileEitherListHasPeers)
{
    windows(peer, 100, N);
    give(pb, sp(N + 1000, N + 5000), sp(N + 90000, N + 91000));
    /* TWT first, ranging second; the ranging peer leaves first */
    reg(pb);
    ASSERT_TRUE(timer_listed());
    tbr_reg(peer);
    run([&] { tbr_peer_unregister(peer); });
    EXPECT_TRUE(timer_listed()) << "TWT peers remain";
    /* ranging first; the TWT peer leaves first */
    tbr_reg(peer);
    run([&] { twt_peer_unregister(pb); });
    EXPECT_TRUE(timer_listed()) << "a ranging peer remains";
    run([&] { tbr_peer_unregister(peer); });
    EXPECT_FALSE(timer_listed());
}

TEST_F(TbrSched, TheRangingListIsOrderedBySpStart)
{
    g_now = N;
    windows(peer, 0, N + 3000);
    windows(pb, 0, N + 1000);
    windows(pc, 0, N + 3000);
    for (wal_peer *p : {peer, pb, pc})
        tbr_reg(p);
    EXPECT_EQ(ranging_listed(), (std::vector<wal_peer *>{pb, peer, pc})) << "equal starts keep the older first";
    run([&] { tbr_peer_unregister(peer); });
    EXPECT_EQ(ranging_listed(), (std::vector<wal_peer *>{pb, pc}));
    EXPECT_EQ(twt().tbr_peer_count, 2u);
    /* the timer moves an ended SP on and puts its peer back in order */
    windows(pb, 10, N + 1000);
    tbr_peer_state_of(pb)->sp_end = N - 1;
    run([&] { (void)tbr_sched_timer_pass(ctx, N, N + 4000, 0); });
    EXPECT_EQ(tbr_peer_state_of(pb)->sp_start, N + 1000) << "the window at or after now";
    windows(pb, 10, N + 1000);
    tbr_peer_state_of(pb)->sp_end = N + 5000;
    g_now = N + 5000;
    run([&] { (void)tbr_sched_timer_pass(ctx, N + 5000, N + 9000, 0); });
    EXPECT_EQ(tbr_peer_state_of(pb)->sp_start, N + 1000 + 10 * TU);
    EXPECT_EQ(ranging_listed(), (std::vector<wal_peer *>{pc, pb}));
}

/* ---- eligibility and the sort --------------------------------------------------------------- */

TEST_F(TbrSched, RangingEligibilityFollowsTheSpEdges)
{
    /* the queue's window is [N - 1000, N + 4000]; look-ahead 1000 */
    struct row {
        const char *name;
        int64_t start, end;
        uint8_t status;
        uint32_t in, out;
    } rows[] = {
        {"done", -500, 3000, 0x80, 16, 3},
        {"beyond the look-ahead", 1001, 5000, 0, 16, 3},
        {"ended", -3000, -1, 0, 16, 3},
        {"begins soon inside the window", 500, 3000, 0, 15, 16},
        {"runs and ends inside the window", -500, 3000, 0, 18, 16},
        {"began before the window and ends after it", -2000, 9000, 0, 16, 3},
        {"begins exactly now and ends after the window", 0, 9000, 0, 37, 16},
        {"a code the rule does not take", -500, 3000, 0, 9, 9},
    };
    g_now = N;
    windows(peer, 0, N);
    tbr_reg(peer);
    tbr_peer_state *st = tbr_peer_state_of(peer);
    ASSERT_NE(st, nullptr);
    wal_tid *t = st->mgmt_tid;
    ASSERT_NE(t, nullptr);
    sched_txq_ctxt *q = &ctx->txq[13];
    q->twt.slot = slot(0, N - 1000, N + 4000);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        st->sp_start = N + r.start;
        st->sp_end = N + r.end;
        st->status = r.status;
        __atomic_fetch_or(&t->sched_state2, WAL_TID_SS2_RANGING, __ATOMIC_SEQ_CST);
        uint32_t code = r.in;
        sch_result res{};
        tbr_sched_eligibility_adjust(q, t, &code, &res);
        EXPECT_EQ(code, r.out);
        const bool kept = r.out == 16;
        EXPECT_EQ((t->sched_state2 & WAL_TID_SS2_RANGING) != 0, kept) << "the ranging mark stays only when served";
    }
    st->status = 0;
}

TEST_F(TbrSched, ARangingSpTakesTheTwtQueuesPassAheadOfTheTwtSort)
{
    g_now = N;
    give(pb, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(pb);
    sort(13, 0, N - 1000, N + 4000);
    EXPECT_EQ(sorted(13, 0), std::set<uint32_t>{0}) << "without ranging the TWT sort runs";
    windows(peer, 0, N + 500);
    tbr_reg(peer);
    wal_tid *mgmt = tbr_peer_state_of(peer)->mgmt_tid;
    ASSERT_NE(mgmt, nullptr);
    /* the ranging frames wait on the management TID */
    mgmt->frq.num_mpdus = 2;
    sort(13, 0, N - 1000, N + 4000);
    EXPECT_TRUE(sorted(13, 0).empty()) << "the ranging SP overlaps: the TWT downlink sort does not run";
    sort(13, 1, N - 1000, N + 4000);
    EXPECT_EQ(sorted(13, 1), std::set<uint32_t>{17}) << "the management TID is offered to the uplink sort";
    EXPECT_TRUE(mgmt->sched_state2 & WAL_TID_SS2_RANGING);
    EXPECT_EQ(sched_algo_tid_ul_type(mgmt), 5u);
    /* the queue's eligibility check of the marked TID applies the SP's edges */
    sched_txq_ctxt *q = &ctx->txq[13];
    sch_result res{};
    res.source = TWT_RUN_SRC;
    const uint32_t inside = sched_algo_tid_eligibility_fake_sleep(q, mgmt, &res);
    EXPECT_NE(inside, SCHED_TID_NOT_NOW) << "inside its SP";
    EXPECT_TRUE(mgmt->sched_state2 & WAL_TID_SS2_RANGING);
    tbr_peer_state_of(peer)->sp_start = N + 1500;
    tbr_peer_state_of(peer)->sp_end = N + 9000;
    EXPECT_EQ(sched_algo_tid_eligibility_fake_sleep(q, mgmt, &res), SCHED_TID_NOT_NOW) << "beyond the look-ahead";
    EXPECT_FALSE(mgmt->sched_state2 & WAL_TID_SS2_RANGING) << "the mark is cleared";
    tbr_peer_state_of(peer)->sp_start = N + 500;
    tbr_peer_state_of(peer)->sp_end = N + 10740;
    /* a window the ranging SP does not reach */
    sort(13, 0, N + 20000, N + 25000);
    sort(13, 1, N + 20000, N + 25000);
    EXPECT_TRUE(sorted(13, 1).count(17) == 0);
    mgmt->frq.num_mpdus = 0;
}

TEST_F(TbrSched, TheTimerRunsTheSlotQueueForARangingSpInItsSlot)
{
    g_now = N;
    g_slot_valid = 1;
    g_cur = slot(0, N - 1000, N + 4000);
    g_next = slot(1, N + 90000, N + 95000);
    windows(peer, 100, N - 20 * 102400);
    tbr_reg(peer);
    EXPECT_EQ(tbr_peer_state_of(peer)->sp_start, N) << "a window starts now";
    mark_rounds();
    tick();
    const auto r = rounds();
    ASSERT_FALSE(r.empty()) << "the ranging SP opens the slot queue's run";
    EXPECT_EQ(r[0].txq_id, 13u);
    /* once the SP ended the next tick moves it one period on, and no
     * queue runs for it */
    g_now = N + 10240;
    g_cur = slot(2, N + 9000, N + 14000);
    mark_rounds();
    tick();
    EXPECT_EQ(tbr_peer_state_of(peer)->sp_start, N + 102400);
    EXPECT_TRUE(rounds().empty());
}

/* A completed ranging sequence (schedule type 17) of the management TID
 * marks its peer served in this slot: the rest of the SP is not eligible,
 * so no second sequence follows in the same window; the timer's next slot
 * switch clears the mark.  Other completions leave the peer as it is. */
TEST_F(TbrSched, ACompletedRangingSequenceServesItsPeerUntilTheNextSlot)
{
    g_now = N;
    windows(peer, 0, N);
    tbr_reg(peer);
    tbr_peer_state *st = tbr_peer_state_of(peer);
    ASSERT_NE(st, nullptr);
    wal_tid *mgmt = st->mgmt_tid;
    ASSERT_NE(mgmt, nullptr);
    wal_tid *data = tid_of(peer, 0);
    ASSERT_NE(data, nullptr);
    sched_txq_ctxt *q = &ctx->txq[13];
    q->twt.slot = slot(0, N - 1000, N + 9000);
    const auto code = [&] {
        __atomic_fetch_or(&mgmt->sched_state2, WAL_TID_SS2_RANGING, __ATOMIC_SEQ_CST);
        uint32_t c = SCHED_TID_ELIG16;
        sch_result res{};
        tbr_sched_eligibility_adjust(q, mgmt, &c, &res);
        return c;
    };
    struct row {
        const char *what;
        wal_tid *tid;
        uint32_t seq_type;
        uint32_t after;
    } rows[] = {
        {"a data TID's ranging-type completion", data, TBR_SEQ_TYPE, SCHED_TID_ELIG16},
        {"another sequence of the management TID", mgmt, TBR_SEQ_TYPE - 1u, SCHED_TID_ELIG16},
        {"the ranging sequence", mgmt, TBR_SEQ_TYPE, SCHED_TID_NOT_NOW},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        st->status = 0;
        ASSERT_EQ(code(), SCHED_TID_ELIG16) << "inside its SP";
        run([&] { tbr_sched_cmd_completed(r.tid, r.seq_type); });
        EXPECT_EQ(code(), r.after);
    }
    run([&] { (void)tbr_sched_timer_pass(ctx, N + 100, N + 1100, 0); });
    EXPECT_EQ(code(), SCHED_TID_NOT_NOW) << "a pass inside the slot keeps the mark";
    run([&] { (void)tbr_sched_timer_pass(ctx, N + 200, N + 1200, 1); });
    EXPECT_EQ(code(), SCHED_TID_ELIG16) << "the slot switch clears it";
}

}  // namespace

namespace {

/* A registered ranging peer's management TID is kept registered without
 * frames, so the TWT queues' uplink sorts can find it in each ranging SP:
 * neither the idle sweep nor a deactivation takes it; once the peer is
 * unregistered a deactivation does. */
TEST_F(TbrSched, TheManagementTidOfARangingPeerStaysRegisteredWithoutFrames)
{
    g_now = N;
    windows(peer, 100, N + 500);
    tbr_reg(peer);
    wal_tid *mgmt = tbr_peer_state_of(peer)->mgmt_tid;
    ASSERT_NE(mgmt, nullptr);
    ASSERT_NE(sched_algo_qos_tid_find(ctx, mgmt), nullptr) << "registered at the peer's registration";
    mgmt->last_activity_us = 0;
    const uint32_t sweeps = ctx->sweeps;
    run([&] { sched_algo_idle_tid_sweep(&ctx->idle_timer, (uint32_t)(uintptr_t)ctx); });
    ASSERT_GT(ctx->sweeps, sweeps);
    run([&] { sched_algo_tid_deactivate(mgmt); });
    EXPECT_NE(mgmt->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(sched_algo_qos_tid_find(ctx, mgmt), nullptr);
    run([&] { tbr_peer_unregister(peer); });
    run([&] { sched_algo_tid_deactivate(mgmt); });
    EXPECT_EQ(mgmt->sched_state & WAL_TID_SS_REGISTERED, 0u) << "a plain idle TID once the peer is gone";
}

}  // namespace

namespace {

/* The ranging sequence carries none of the management TID's frames: in
 * its ranging SP an empty management TID is eligible on the TWT queue and
 * offered the trigger-based ranging mode (12), and a pass that finds it
 * empty elsewhere passes it over without unregistering it. */
TEST_F(TbrSched, AnEmptyManagementTidIsServedInItsSpByTheRangingMode)
{
    g_now = N;
    windows(peer, 0, N + 500);
    tbr_reg(peer);
    wal_tid *mgmt = tbr_peer_state_of(peer)->mgmt_tid;
    ASSERT_NE(mgmt, nullptr);
    ASSERT_EQ(mgmt->frq.num_mpdus, 0u);
    sort(13, 1, N - 1000, N + 4000);
    ASSERT_EQ(sorted(13, 1), std::set<uint32_t>{17});
    sched_txq_ctxt *q = &ctx->txq[13];
    sch_result *res = &ctx->result;
    EXPECT_EQ(sched_algo_tid_eligibility_fake_sleep(q, mgmt, res), SCHED_TID_ELIG16) << "eligible in its SP";
    run([&] { sched_algo_qos_check_eligibility(q, res, 1); });
    const sched_qos_container *c = ctx->qos->txq[13].list[1].head;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mode_mask, 1u << 12) << "the ranging mode, no BSR poll";
    /* its own queue's pass finds it empty: passed over, kept */
    EXPECT_EQ(sched_algo_tid_skip(&ctx->txq[WAL_TID_TXQ(mgmt)], nullptr, mgmt, nullptr, nullptr, SCHED_TID_IDLE, 1),
              1u);
    EXPECT_NE(mgmt->sched_state & WAL_TID_SS_REGISTERED, 0u);
    run([&] { tbr_peer_unregister(peer); });
    EXPECT_EQ(sched_algo_tid_skip(&ctx->txq[WAL_TID_TXQ(mgmt)], nullptr, mgmt, nullptr, nullptr, SCHED_TID_IDLE, 1),
              1u);
    EXPECT_EQ(mgmt->sched_state & WAL_TID_SS_REGISTERED, 0u) << "a plain empty TID once the peer is gone";
}

/* ---- timed commands -------------------------------------------------------------------------- */

/* A command of a TWT queue carries the timed start and names its window:
 * the head user's SP (the ranging SP for a ranging peer's management TID,
 * the TWT SP for a TWT peer's TID) within the queue's slot window, in
 * TSF 1 (the rig's TSF 1 and global TSF as the pdev reads them).  A
 * command of another queue carries none. */
TEST_F(TbrSched, TwtQueueCommandsAreTimedToTheirWindow)
{
    g_now = N;
    windows(peer, 100, N + 500);
    tbr_reg(peer);
    give(pb, sp(N + 200, N + 3000), sp(N + 102400, N + 105000));
    reg(pb);
    ASSERT_EQ(tbr_peer_state_of(peer)->sp_end, N + 500 + g_sched_tbr_cfg.sp_duration_us);
    struct timed_case {
        const char *name;
        uint32_t txq;
        bool ranging;
        uint64_t ws, we; /* the queue's slot window */
        bool timed;
        uint64_t start, end;
    };
    const uint64_t sp_end = N + 500 + g_sched_tbr_cfg.sp_duration_us;
    const timed_case cases[] = {
        {"a ranging SP inside the slot", 13, true, N - 1000, N + 20000, true, N + 500, sp_end},
        {"a ranging SP beyond the slot's end", 13, true, N - 1000, N + 4000, true, N + 500, N + 4000},
        {"a TWT SP begun before the slot", 14, false, N + 1000, N + 9000, true, N + 1000, N + 3000},
        {"a queue outside the TWT queues", 1, false, 0, 0, false, 0, 0},
    };
    for (const timed_case &c : cases) {
        SCOPED_TRACE(c.name);
        ctx->txq[c.txq].twt.slot = slot(0, c.ws, c.we);
        ctx->txq[c.txq].cmds_in_flight = 0;
        sch_result *res = fresh_result(c.ranging ? 12u : 0u);
        if (c.ranging)
            result_user(res, peer, tbr_peer_state_of(peer)->mgmt_tid, true);
        else
            result_user(res, pb, tid_of(pb, 0));
        uint32_t st = 0xFF;
        sched_cmd *cmd = dispatch_one(c.txq, res, &st);
        ASSERT_NE(cmd, nullptr) << "dispatch status " << st;
        const uint64_t off = wal_pdev_get_tsf64_by_id(pdev, 1) - wal_pdev_get_tsf64_by_id(pdev, 2);
        EXPECT_EQ((cmd->timing_flags & SCHED_CMD_T_START_TIME) != 0, c.timed);
        if (!c.timed)
            continue;
        EXPECT_EQ(cmd->start_tsf - off, c.start);
        EXPECT_EQ(cmd->end_tsf - off, c.end);
    }
}

}  // namespace
