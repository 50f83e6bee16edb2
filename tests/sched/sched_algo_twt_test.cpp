/*
 * The scheduler's TWT peers and the TWT timer: slot switches against the
 * lead time, the queues and flags of each run, the SP records' alternation,
 * the list order, registration and release, the TWT queues' sorts and the
 * per-TID TWT rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_run.h"

#include "tests/support/twt_sched_rig.h"

using namespace twt_sched_rig;

namespace {

constexpr uint64_t N = 50'000'000;

class TwtSched : public TwtSchedTest {
protected:
    /* The current slot [N-1000, N+4000) and the next one after it at
     * next_start. */
    void slots_at(uint64_t next_start, uint8_t next_idx = 1)
    {
        g_slot_valid = 1;
        g_cur = slot(0, N - 1000, N + 4000);
        g_next = slot(next_idx, next_start, next_start + 5000);
    }
    /* The TID numbers in a TWT queue's sorted list. */
    std::set<uint32_t> sorted(uint32_t txq, uint32_t list)
    {
        std::set<uint32_t> v;
        for (sched_qos_container *c = ctx->qos->txq[txq].list[list].head; c != nullptr; c = c->next)
            v.insert(WAL_TID_NO(c->qt->tid));
        return v;
    }
    /* A full sort of a TWT queue's list for its window [ws, we). */
    void sort(uint32_t txq, uint32_t list, uint64_t ws, uint64_t we, uint32_t source = TWT_RUN_SRC)
    {
        sched_txq_ctxt *q = &ctx->txq[txq];
        q->twt.slot = slot(0, ws, we);
        ctx->qos->txq[txq].list[list].flags |= SCHED_QOS_LIST_FULL;
        sch_result *res = &ctx->result;
        res->pass_start_us = cmnos_time_us();
        res->source = (uint16_t)source;
        run([&] { sched_algo_qos_master_sort(q, res, list); });
    }
    /* A registered TID with frames queued (their count only). */
    wal_tid *queued_tid(wal_peer *p, uint32_t tidno)
    {
        wal_tid *t = tid_of(p, tidno);
        t->frq.num_mpdus = 2;
        counted.push_back(t);
        run([&] { sched_algo_tid_register(t); });
        return t;
    }
    void TearDown() override
    {
        for (wal_tid *t : counted)
            t->frq.num_mpdus = 0;
        TwtSchedTest::TearDown();
    }
    std::vector<wal_tid *> counted;
};

/* ---- the timer ------------------------------------------------------------------------------- */

/* A slot switch is due when the next slot begins within the lead time. */
TEST_F(TwtSched, SlotSwitchHappensWithinTheLeadTimeOnly)
{
    struct row {
        uint64_t next_in;
        bool switched;
        txq_run run;
    } rows[] = {
        {3000, true, {14, 0x108}},
        {3001, false, {13, 0x8}},
        {0, true, {14, 0x108}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.next_in);
        give(peer, sp(N - 500, N + 10000), sp(N + 102400 - 500, N + 102400 + 10000));
        g_now = N;
        slots_at(N + r.next_in);
        reg(peer);
        mark_rounds();
        tick();
        EXPECT_EQ(twt().switches, r.switched ? 1u : 0u);
        EXPECT_EQ(rounds(), std::vector<txq_run>{r.run});
        EXPECT_EQ((twt().flags & TWT_F_PARITY) != 0, r.switched);
        run([&] { twt_peer_unregister(peer); });
        twt() = sched_twt_pdev{};
    }
}

/* The same next slot is switched to once; the following run is a normal
 * pass on the queue the switch made current. */
TEST_F(TwtSched, TheSameNextSlotIsNeverSwitchedTwice)
{
    give(peer, sp(N - 500, N + 10000), sp(N + 102400, N + 112400));
    slots_at(N + 2000, 7);
    reg(peer);
    mark_rounds();
    tick();
    g_now += 1000;
    tick();
    EXPECT_EQ(twt().switches, 1u);
    EXPECT_EQ(twt().last_switched, 7u);
    EXPECT_EQ(rounds(), (std::vector<txq_run>{{14, 0x108}, {14, 0x8}}));
    /* The window the switch handed over stays with its queue. */
    EXPECT_EQ(ctx->txq[14].twt.slot.start, N + 2000);
    EXPECT_EQ(ctx->txq[14].twt_slot_end, N + 7000);
    /* Slot index 0 is switched to like any other the first time. */
    run([&] { twt_peer_unregister(peer); });
    twt() = sched_twt_pdev{};
    slots_at(N + 3000 + 1000, 0);
    give(peer, sp(N - 500, N + 10000), sp(N + 102400, N + 112400));
    reg(peer);
    tick();
    EXPECT_EQ(twt().switches, 1u);
}

/* A peer refreshed in a normal pass whose new SP starts before the
 * current slot's end asks for flags 0x108; a run for record 1 carries
 * 0x400. */
TEST_F(TwtSched, NormalPassFlagsFollowTheRefreshedPeerAndTheRecord)
{
    slots_at(N + 50000);
    give(peer, sp(N - 20000, N - 10000), sp(N - 500, N + 10000));
    reg(peer);
    give(peer, sp(N - 500, N + 10000), sp(N + 100000, N + 110000));
    mark_rounds();
    tick();
    EXPECT_EQ(rounds(), (std::vector<txq_run>{{13, 0x508}}));
    /* Record 1 holds the current SP now. */
    EXPECT_EQ(twt_sched_cur_sp_idx(twt_sched_state_of(peer)), 1u);
}

TEST_F(TwtSched, WithoutASlotScheduleTheRunOnlyRearms)
{
    give(peer, sp(N - 500, N + 10000), sp(N + 102400, N + 112400));
    reg(peer);
    mark_rounds();
    tick();
    EXPECT_TRUE(rounds().empty());
    EXPECT_EQ(twt().runs, 1u);
    EXPECT_EQ(twt().slot_valid, 0u);
    EXPECT_TRUE(timer_listed());
    /* The timer itself runs the pass once its period is over. */
    slots_at(N + 50000);
    sched.advance(g_sched_twt_cfg.timer_period_us);
    EXPECT_EQ(twt().runs, 2u);
    EXPECT_EQ(rounds(), (std::vector<txq_run>{{13, 0x8}}));
}

/* ---- SP records ---------------------------------------------------------------------------- */

TEST_F(TwtSched, RecordsAlternateAsTheirSpsEnd)
{
    give(peer, sp(N - 100, N + 1000), sp(N + 100000, N + 101000));
    reg(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(twt_sched_cur_sp_idx(st), 0u);
    struct step {
        uint64_t now;
        uint64_t d0, d1;
        uint32_t cur;
    } steps[] = {
        {N + 2000, N + 100000, N + 200000, 1},
        {N + 101500, N + 200000, N + 300000, 0},
    };
    for (const step &s : steps) {
        g_now = s.now;
        give(peer, sp(s.d0, s.d0 + 1000), sp(s.d1, s.d1 + 1000));
        uint32_t r = 0;
        run([&] { r = twt_update_start_end_time(peer); });
        ASSERT_EQ(r, 1u);
        const uint32_t c = twt_sched_cur_sp_idx(st);
        EXPECT_EQ(c, s.cur) << s.now;
        EXPECT_EQ(st->sp[c].start_time, s.d0);
        EXPECT_EQ(st->sp[c ^ 1].start_time, s.d1);
        EXPECT_EQ(st->sp[c ^ 1].is_later, 1u);
    }
}

/* An SP ending exactly now counts as ended for a normal pass, not for a
 * slot switch. */
TEST_F(TwtSched, AnSpEndingNowIsRefreshedByANormalPassOnly)
{
    for (const bool sw : {false, true}) {
        SCOPED_TRACE(sw);
        g_now = N;
        slots_at(sw ? N + 1000 : N + 50000);
        give(peer, sp(N - 1000, N), sp(N + 100000, N + 101000));
        reg(peer);
        const uint32_t before = sched_twt_policy_rec_get()->refreshes;
        tick();
        EXPECT_EQ(sched_twt_policy_rec_get()->refreshes - before, sw ? 0u : 1u);
        EXPECT_EQ(twt().switches, sw ? 1u : 0u);
        run([&] { twt_peer_unregister(peer); });
        twt() = sched_twt_pdev{};
    }
}

TEST_F(TwtSched, EqualCurrentStartsKeepRegistrationOrder)
{
    give(pb, sp(N + 500, N + 900), sp(N + 90000, N + 91000));
    give(peer, sp(N + 500, N + 800), sp(N + 80000, N + 81000));
    give(pc, sp(N + 400, N + 700), sp(N + 70000, N + 71000));
    reg(pb);
    reg(peer);
    reg(pc);
    EXPECT_EQ(listed(), (std::vector<wal_peer *>{pc, pb, peer}));
    EXPECT_EQ(twt().peer_count, 3u);
    /* Removal keeps the rest linked both ways. */
    run([&] { twt_peer_unregister(pb); });
    EXPECT_EQ(listed(), (std::vector<wal_peer *>{pc, peer}));
    run([&] { twt_peer_unregister(peer); });
    EXPECT_EQ(listed(), (std::vector<wal_peer *>{pc}));
    EXPECT_EQ(twt().tail, &twt_sched_state_of(pc)->next);
}

/* A peer whose only SP is restricted and is its later one is served by
 * the slot queue; a restricted current SP by queue 15. */
TEST_F(TwtSched, RestrictedSpsGoToQueue15OnlyAsTheCurrentSp)
{
    struct row {
        twt_ap_sp_desc d0, d1;
        std::vector<txq_run> runs;
    } rows[] = {
        {sp(N + 300000, N + 301000), sp(N + 500, N + 2000, TWT_SPD_F_RTWT, 0x20, 0x20), {{13, 0x408}}},
        {sp(N + 500, N + 2000, TWT_SPD_F_RTWT, 0x20, 0x20), sp(N + 300000, N + 301000), {{15, 0x8}}},
    };
    for (const row &r : rows) {
        slots_at(N + 50000);
        give(peer, r.d0, r.d1);
        reg(peer);
        mark_rounds();
        tick();
        EXPECT_EQ(rounds(), r.runs);
        run([&] { twt_peer_unregister(peer); });
        twt() = sched_twt_pdev{};
    }
}

/* ---- registration -------------------------------------------------------------------------- */

/* A registration leaves the TWT trace record of the peer: its id, the
 * downlink TIDs of both service periods, the slot's queue and its
 * pending and list flags as the TWT state holds them. */
TEST_F(TwtSched, RegistrationLeavesThePeersTwtTraceRecord)
{
    give(pb, sp(N + 500, N + 900), sp(N + 90000, N + 91000));
    reg(pb);
    const peer_twt_state *st = twt_sched_state_of(pb);
    ASSERT_NE(st, nullptr);
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_NE(c->recs, nullptr);
    const uint8_t *found = nullptr;
    for (uint32_t k = 0; k < c->wr_cnt && k < c->num_recs && found == nullptr; k++) {
        const uint8_t *r = c->recs + ((c->wr_cnt - 1 - k) % c->num_recs) * c->rec_size;
        uint32_t ev;
        memcpy(&ev, r + 4, 4);
        if ((ev & 0xF000001Fu) == (sched_algo_trace_word(SCHED_TRACE_CODE_TWT, 0, pdev->mac_id) & 0xF000001Fu) &&
            (ev & 0x1F00u) == (SCHED_TRACE_CODE_TWT << 8) && (r[8] | r[9] << 8) == pb->sw_peer_id)
            found = r + 8;
    }
    ASSERT_NE(found, nullptr) << "no TWT trace record of the peer";
    EXPECT_EQ(found[4], TWT_SP_DL_MASK(st->sp[0].tid_word));
    EXPECT_EQ(found[5], TWT_SP_DL_MASK(st->sp[1].tid_word));
    EXPECT_EQ(found[6], twt_sched_slot_txq(ctx));
    EXPECT_EQ(found[8], st->pending);
    EXPECT_EQ(found[12], st->list_flags);
    run([&] { twt_peer_unregister(pb); });
}

TEST_F(TwtSched, RegistrationMakesTid0AndActivatesThePlaceholders)
{
    ASSERT_EQ(wal_peer_get_tid(pb, 0), nullptr);
    wal_tid *ul = tid_of(pb, 28);
    give(pb, sp(N + 500, N + 900), sp(N + 90000, N + 91000));
    EXPECT_FALSE(timer_listed());
    reg(pb);
    wal_tid *dl = wal_peer_get_tid(pb, 0);
    ASSERT_NE(dl, nullptr);
    const peer_twt_state *st = twt_sched_state_of(pb);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->dl_placeholder, dl);
    EXPECT_EQ(st->ul_placeholder, ul);
    for (wal_tid *t : {dl, ul})
        EXPECT_NE(t->sched_state & WAL_TID_SS_REGISTERED, 0u) << WAL_TID_NO(t);
    EXPECT_TRUE(timer_listed()) << "the first registration arms the timer";
    EXPECT_EQ(sched_twt_peer_registered(pb), 1u);
    /* A peer without a session is registered but not listed. */
    reg(pc);
    EXPECT_EQ(sched_twt_peer_registered(pc), 1u);
    EXPECT_EQ(listed(), std::vector<wal_peer *>{pb});
    run([&] { twt_peer_unregister(pc); });
    EXPECT_TRUE(timer_listed());
    run([&] { twt_peer_unregister(pb); });
    EXPECT_FALSE(timer_listed()) << "the last listed peer's going stops it";
    EXPECT_EQ(twt_sched_state_of(pb), nullptr);
}

TEST_F(TwtSched, AnUplinkFrameInTheSecondAnnouncedSpRunsTheTimerAtOnce)
{
    slots_at(N + 50000);
    give(peer, sp(N - 1000, N + 10000), sp(N + 2000, N + 5000, TWT_SPD_F_ANNOUNCED));
    reg(peer);
    const uint32_t w = qp(peer)->twt_word;
    EXPECT_EQ(w & QPEER_TWT_ANNOUNCED, 0u);
    EXPECT_NE(w & QPEER_TWT_ANNOUNCED_SP1, 0u);
    g_now = N + 2500;
    const uint32_t runs = twt().runs;
    run([&] { sched_algo_twt_sp_info_update(peer->sw_peer_id); });
    EXPECT_NE(qp(peer)->twt_word & QPEER_TWT_UL_RECEIVED_SP1, 0u);
    EXPECT_EQ(qp(peer)->twt_word & QPEER_TWT_UL_RECEIVED, 0u);
    EXPECT_EQ(twt().runs, runs + 1);
    EXPECT_NE(ctx->txq[13].twt.flags & TWT_Q_UL_RECEIVED, 0u);
    EXPECT_TRUE(timer_listed());
    /* The second frame of the same SP changes nothing. */
    run([&] { sched_algo_twt_sp_info_update(peer->sw_peer_id); });
    EXPECT_EQ(twt().runs, runs + 1);
    /* Ids nobody has are ignored. */
    run([&] { sched_algo_twt_sp_info_update(0xFFFFu); });
    run([&] { sched_algo_twt_sp_info_update(4095u); });
    EXPECT_EQ(twt().runs, runs + 1);
}

TEST_F(TwtSched, InsertingAListedPeerLeavesTheListAlone)
{
    give(peer, sp(N + 500, N + 900), sp(N + 90000, N + 91000));
    give(pb, sp(N + 600, N + 900), sp(N + 90000, N + 91000));
    reg(peer);
    reg(pb);
    const int before = error_traces();
    run([&] { twt_sched_peer_list_insert(peer); });
    EXPECT_EQ(sched_trigger_test::traces_since(before), 1);
    EXPECT_EQ(listed(), (std::vector<wal_peer *>{peer, pb}));
    EXPECT_EQ(sched_twt_policy_rec_get()->list_dups, 1u);
}

TEST_F(TwtSched, UnregisterPurgesTheTwtQueuesAndKeepsALiveStatesPlaceholders)
{
    wal_tid *t5 = queued_tid(peer, 5);
    give(peer, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(peer);
    for (uint32_t q : {13u, 14u})
        sort(q, 0, N - 1000, N + 4000);
    EXPECT_EQ(sorted(13, 0), (std::set<uint32_t>{0, 5}));
    EXPECT_EQ(sorted(14, 0), (std::set<uint32_t>{0, 5}));
    const uint32_t in_use = ctx->qos->cont_in_use;
    /* An idle TID taken in since. */
    wal_tid *t3 = tid_of(peer, 3);
    run([&] { sched_algo_tid_activate(t3); });
    ASSERT_NE(t3->sched_state & WAL_TID_SS_REGISTERED, 0u);
    /* A state still referenced outlives the unregister with its
     * placeholders; the idle TID is taken out, the one with frames stays. */
    peer_twt_state *st = twt_sched_state_of(peer);
    st->ref_cnt = 1;
    wal_tid *dl = st->dl_placeholder;
    run([&] { twt_peer_unregister(peer); });
    EXPECT_TRUE(sorted(13, 0).empty());
    EXPECT_TRUE(sorted(14, 0).empty());
    EXPECT_EQ(ctx->qos->cont_in_use, in_use - 4);
    EXPECT_EQ(twt_sched_state_of(peer), st);
    EXPECT_NE(dl->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_NE(t5->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_EQ(t3->sched_state & WAL_TID_SS_REGISTERED, 0u);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(sched_twt_peer_registered(peer), 0u);
    /* Released once its references are gone; the placeholder then goes
     * like any idle TID. */
    st->ref_cnt = 0;
    run([&] { twt_sched_peer_state_release(peer); });
    EXPECT_EQ(twt_sched_state_of(peer), nullptr);
    EXPECT_EQ(dl->sched_state & WAL_TID_SS_REGISTERED, 0u);
}

/* ---- the TWT queues' sorts ----------------------------------------------------------------- */

TEST_F(TwtSched, ARestrictedSpOffersItsTidsToQueue15AndTheOthersInTheNonPriorityPass)
{
    for (uint32_t n : {3u, 5u})
        queued_tid(peer, n);
    give(peer, sp(N - 500, N + 10000, TWT_SPD_F_RTWT, 0x20, 0x20), sp(N + 90000, N + 91000));
    reg(peer);
    sort(15, 0, N - 1000, N + 4000);
    EXPECT_EQ(sorted(15, 0), std::set<uint32_t>{5});
    sort(13, 0, N - 1000, N + 4000);
    EXPECT_TRUE(sorted(13, 0).empty()) << "a restricted SP is not the slot queue's";
    ctx->txq[15].twt.nonprio = 1;
    sort(15, 0, N - 1000, N + 4000);
    ctx->txq[15].twt.nonprio = 0;
    EXPECT_EQ(sorted(15, 0), (std::set<uint32_t>{0, 3}));
}

TEST_F(TwtSched, TheSlotQueueOffersTid0OfAPeerWithoutTrafficAndSkipsSpsOutsideTheWindow)
{
    struct row {
        twt_ap_sp_desc d0;
        std::set<uint32_t> tids;
    } rows[] = {
        {sp(N - 500, N + 10000), {0}},
        {sp(N - 3000, N - 1000), {}}, /* ends at the window start */
        {sp(N + 4000, N + 9000), {}}, /* starts at the window end */
        {sp(N + 3999, N + 9000), {0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.d0.start);
        give(pb, r.d0, sp(N + 90000, N + 91000));
        reg(pb);
        sort(13, 0, N - 1000, N + 4000);
        EXPECT_EQ(sorted(13, 0), r.tids);
        run([&] { twt_peer_unregister(pb); });
    }
}

/* Runs for record 1 sort by record 1's SP. */
TEST_F(TwtSched, Record1RunsSortByRecord1)
{
    give(peer, sp(N + 80000, N + 81000), sp(N - 500, N + 10000));
    reg(peer);
    sort(13, 0, N - 1000, N + 4000);
    EXPECT_TRUE(sorted(13, 0).empty());
    sort(13, 0, N - 1000, N + 4000, TWT_RUN_SRC | TWT_RUN_SP1);
    EXPECT_EQ(sorted(13, 0), std::set<uint32_t>{0});
}

/* ---- the per-TID rules --------------------------------------------------------------------- */

TEST_F(TwtSched, EligibilityCodesNearSpBoundaries)
{
    struct row {
        int64_t start, end; /* relative to now */
        uint32_t tidno, in, out;
        uint32_t out_unheld; /* the MAC not holding the peer */
    } rows[] = {
        {1000, 5000, 0, 16, 15, 3},
        {1, 5000, 0, 16, 15, 3},
        {1001, 5000, 0, 16, 3, 3},
        {0, 5000, 0, 16, 16, 16},      /* starts now */
        {-2000, -1, 0, 18, 3, 3},      /* ended */
        {-2000, 2000, 0, 16, 15, 15},  /* ends before the window's end */
        {-2000, 2000, 26, 16, 16, 16}, /* the same for an uplink TID */
        {-2000, 9000, 0, 37, 37, 37},  /* covers the window */
        {1001, 5000, 0, 9, 9, 9},      /* a refusal stays */
    };
    ASSERT_NE(pdev->whal, nullptr);
    for (const bool held : {true, false})
        for (const row &r : rows) {
            SCOPED_TRACE(::testing::Message() << r.start << " " << r.tidno << " " << r.in << (held ? " held" : ""));
            wal_tid *t = tid_of(peer, r.tidno);
            give(peer, sp(N + r.start, N + r.end), sp(N + 90000, N + 91000));
            reg(peer);
            /* The MAC holds the peer: its option on and the peer paused. */
            wal_pdev_twt_mac_option_set(pdev, held ? 1u : 0u);
            wal_peer_twt_pause_set(peer, 0);
            ASSERT_EQ(wal_peer_twt_mac_holds(peer), held ? 1u : 0u);
            sched_txq_ctxt *q = &ctx->txq[13];
            q->twt.slot = slot(0, N - 1000, N + 4000);
            uint32_t code = r.in;
            sch_result res{};
            res.source = TWT_RUN_SRC;
            twt_sched_eligibility_adjust(q, t, &code, &res);
            EXPECT_EQ(code, held ? r.out : r.out_unheld);
            wal_peer_twt_pause_set(peer, 1);
            wal_pdev_twt_mac_option_set(pdev, 0);
            run([&] { twt_peer_unregister(peer); });
        }
}

/* The TWT queues' eligibility pass holds a TWT TID by its SP's edges: an
 * SP 1001 µs ahead keeps it out (code 3), one 1000 µs ahead lets it wait
 * for the start in a MAC that holds the peer (15) and keeps it out of one
 * that does not (3), and one under way offers it (15, the TID's own code). */
TEST_F(TwtSched, TheTwtQueuesEligibilityPassFollowsTheSpEdges)
{
    wal_tid *t = queued_tid(peer, 5);
    struct row {
        int64_t start;
        bool held;
        uint32_t code;
    } rows[] = {{1001, true, 3}, {1000, true, 15}, {1000, false, 3}, {-500, false, 15}};
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.start << (r.held ? " held" : ""));
        give(peer, sp(N + r.start, N + r.start + 20000), sp(N + 102400, N + 112400));
        reg(peer);
        wal_pdev_twt_mac_option_set(pdev, r.held ? 1u : 0u);
        wal_peer_twt_pause_set(peer, r.held ? 0u : 1u);
        sort(13, 0, N - 1000, N + 4000);
        ASSERT_EQ(sorted(13, 0).count(5), 1u);
        run([&] { sched_algo_qos_check_eligibility(&ctx->txq[13], &ctx->result, 0); });
        const sched_qos_container *c = ctx->qos->txq[13].list[0].head;
        while (c != nullptr && c->qt->tid != t)
            c = c->next;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->code, r.code);
        wal_peer_twt_pause_set(peer, 1);
        wal_pdev_twt_mac_option_set(pdev, 0);
        run([&] { twt_peer_unregister(peer); });
    }
}

TEST_F(TwtSched, EospVerdict)
{
    struct row {
        uint32_t elapsed, left, inactive;
        uint32_t trigger, counter, refreshes, hw_frames;
        uint32_t verdict;
    } rows[] = {
        {10001, 5001, 10001, 0, 0, 0, 0, 1},
        {10000, 5001, 10001, 0, 0, 0, 0, 0},
        {10001, 5000, 10001, 0, 0, 0, 0, 0},
        {10001, 5001, 10000, 0, 0, 0, 0, 0},
        {10001, 5001, 10001, 0, 0, 0, 1, 0},
        {10001, 5001, 10001, 1, 3, 0, 0, 0},
        {10001, 5001, 10001, 1, 2, 0, 0, 1},
        {10001, 5001, 10001, 0, 0, 2, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.elapsed << " " << r.left << " " << r.inactive << " " << r.counter);
        give(peer, sp(N - r.elapsed, N + r.left), sp(N + 90000, N + 91000));
        reg(peer);
        peer_twt_state *st = twt_sched_state_of(peer);
        st->sp[0].is_trigger_sp = r.trigger;
        st->sp[0].sp_counter = (uint8_t)r.counter;
        st->refresh_cnt = (uint8_t)r.refreshes;
        st->status &= (uint8_t)~TWT_PS_STATUS1;
        peer->last_tx_tsf = peer->last_rx_tsf = (uint32_t)(N - r.inactive);
        wal_tid *dl = st->dl_placeholder;
        dl->hw_count = r.hw_frames;
        sch_result res{};
        EXPECT_EQ(check_eosp_eligibility(dl, &res), r.verdict);
        /* The placeholder carries the verdict. */
        twt_sched_eosp_update(dl, &res);
        EXPECT_EQ((dl->flags & WAL_TID_F_EOSP) != 0, r.verdict == 1);
        EXPECT_EQ(st->sp_mode, r.verdict == 1 ? TWT_SP_MODE_EOSP : TWT_SP_MODE_NONE);
        dl->hw_count = 0;
        run([&] { twt_peer_unregister(peer); });
    }
}

TEST_F(TwtSched, SpWindowOverlap)
{
    struct row {
        int64_t start, end;
        uint32_t result;
    } rows[] = {
        {-1000, 4000, 1},
        {-2000, 5000, 1},
        {-500, 4000, 2},
        {-1000, 3000, 2},
        {4000, 6000, 0},
        {-3000, -1000, 0},
        {-3000, -999, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.start);
        give(peer, sp(N + r.start, N + r.end), sp(N + 90000, N + 91000));
        reg(peer);
        sched_txq_ctxt *q = &ctx->txq[14];
        q->twt.slot = slot(0, N - 1000, N + 4000);
        EXPECT_EQ(twt_sched_sp_window_overlap(q, peer, TWT_RUN_SRC), r.result);
        run([&] { twt_peer_unregister(peer); });
    }
}

/* Stations' sessions decide the SPs: none of them may stop the image or
 * reach past the two records, and a TID is in its SP only while the
 * selected record runs. */
TEST_F(TwtSched, TidInSpFollowsTheSelectedRecord)
{
    give(peer, sp(N - 500, N + 1000), sp(N + 5000, N + 6000));
    wal_tid *t = tid_of(peer, 0);
    sch_result res{};
    EXPECT_EQ(twt_sched_tid_in_sp(t, &res), 0u) << "not registered";
    reg(peer);
    EXPECT_EQ(twt_sched_tid_in_sp(t, &res), 1u);
    res.source = TWT_RUN_SP1;
    EXPECT_EQ(twt_sched_tid_in_sp(t, &res), 1u) << "record 1 has not ended";
    g_now = N + 6001;
    EXPECT_EQ(twt_sched_tid_in_sp(t, &res), 0u);
    res.source = 0;
    g_now = N;
    twt_sched_state_of(peer)->sp_mode = TWT_SP_MODE_MARK;
    EXPECT_EQ(twt_sched_tid_in_sp(t, &res), 0u);
}

TEST_F(TwtSched, ServiceHistogramBins)
{
    uint16_t bins[TWT_HIST_BINS] = {};
    const uint32_t w = g_sched_twt_cfg.hist_bin;
    for (uint32_t v : {0u, w, w + 1, 2 * w + 1, 3 * w + 1, 4 * w + 1, 5 * w, 5 * w + 1, 100000u})
        sched_algo_twt_hist_add(v, bins);
    EXPECT_EQ(std::vector<uint16_t>(bins, bins + TWT_HIST_BINS), (std::vector<uint16_t>{2, 1, 1, 1, 2, 2}));
}

}  // namespace

namespace {

/* A TWT peer's TIDs are served inside its SPs on the TWT queues only; in
 * an announced SP, once its station has sent an uplink frame. */
TEST_F(TwtSched, TidsOfTwtPeersAreRefusedOutsideTheirSps)
{
    wal_tid *t = queued_tid(peer, 0);
    wal_tid *other = queued_tid(pb, 0);
    for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
        ctx->txq[q].sched_policy = SCHED_POLICY_QOS;
    struct row {
        twt_ap_sp_desc d0;
        uint32_t txq;
        bool ul_received;
        bool refused;
    } rows[] = {
        {sp(N - 3000, N - 1000), 13, false, true},                      /* its SP has ended */
        {sp(N + 10000, N + 11000), 13, false, false},                   /* one to come: the boundary codes decide */
        {sp(N - 500, N + 10000), 13, false, false},                     /* inside */
        {sp(N - 500, N + 10000), 1, false, true},                       /* not a TWT queue */
        {sp(N - 500, N + 10000, TWT_SPD_F_ANNOUNCED), 13, false, true}, /* announced, silent */
        {sp(N - 500, N + 10000, TWT_SPD_F_ANNOUNCED), 13, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.d0.start << " q" << r.txq << " " << r.d0.flags);
        give(peer, r.d0, sp(N + 90000, N + 91000));
        reg(peer);
        if (r.ul_received)
            qp(peer)->twt_word |= QPEER_TWT_UL_RECEIVED;
        sch_result res{};
        res.source = TWT_RUN_SRC;
        uint32_t code = 0;
        run([&] { code = sched_algo_tid_eligibility_fake_sleep(&ctx->txq[r.txq], t, &res); });
        if (r.refused)
            EXPECT_EQ(code, SCHED_TID_TWT_OUT);
        else
            EXPECT_NE(code, SCHED_TID_TWT_OUT);
        /* A peer without TWT is not held on its own queue. */
        run([&] { code = sched_algo_tid_eligibility_fake_sleep(&ctx->txq[WAL_TID_TXQ(other)], other, &res); });
        EXPECT_NE(code, SCHED_TID_TWT_OUT);
        run([&] { twt_peer_unregister(peer); });
    }
    /* While the TWT queues do not sort TWT peers, their own queue still
     * serves them. */
    for (uint32_t q = SCHED_TXQ_TWT_FIRST; q <= SCHED_TXQ_TWT_LAST; q++)
        ctx->txq[q].sched_policy = SCHED_POLICY_RR;
    give(peer, sp(N - 3000, N - 1000), sp(N + 90000, N + 91000));
    reg(peer);
    sch_result res{};
    uint32_t code = 0;
    run([&] { code = sched_algo_tid_eligibility_fake_sleep(&ctx->txq[1], t, &res); });
    EXPECT_NE(code, SCHED_TID_TWT_OUT);
    run([&] { code = sched_algo_tid_eligibility_fake_sleep(&ctx->txq[13], t, &res); });
    EXPECT_EQ(code, SCHED_TID_TWT_OUT);
}

}  // namespace

namespace {

/* A trigger that brings a TID to life while TWT peers are listed runs the
 * TWT timer at once; one for a TID already registered does not. */
TEST_F(TwtSched, ATriggerActivatingATidRunsTheTimerAtOnce)
{
    release_assoc_hold(pb);
    slots_at(N + 50000);
    give(peer, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(peer);
    wal_tid *t = tid_of(pb, 2);
    t->frq.num_mpdus = 2;
    counted.push_back(t);
    ctx->txq[WAL_TID_TXQ(t)].paused = 1; /* no round takes the frames */
    const uint32_t runs = twt().runs;
    for (uint32_t k = 0; k < 2; k++) {
        const sched_trigger_msg m{pb->sw_peer_id, 2, 0, t, 0};
        ASSERT_EQ(sched_algo_trigger_msg_alloc(ctx->ring[SCHED_TRIG_RING_BE], &m, 0), 0u);
        run([&] { (void)sched_algo_process_trigger(ctx, ctx->ring[SCHED_TRIG_RING_BE], SCHED_SRC_BE); });
        EXPECT_EQ(twt().runs, runs + 1) << k;
    }
    EXPECT_TRUE(timer_listed());
    ctx->txq[WAL_TID_TXQ(t)].paused = 0;
}

}  // namespace

namespace {

uint32_t logged(uint32_t since, const char *fmt)
{
    uint32_t n = 0;
    for (uint32_t i = since; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            n++;
    }
    return n;
}

/* The host's unit-test command sets the TWT debug switch; with it the
 * timer's runs write their "twt_dbg:" lines. */
TEST_F(TwtSched, TheHostsDebugSwitchTurnsTheTwtDebugLinesOn)
{
    struct row {
        std::vector<uint32_t> words;
        uint32_t dbg;
    } rows[] = {
        {{SCHED_UT_CASE_TWT_DBG, 1}, 1},
        {{SCHED_UT_CASE_TWT_DBG, 0}, 0},
        {{SCHED_UT_CASE_TWT_DBG, 1, 7}, 0},  /* a count the case does not take */
        {{SCHED_UT_CASE_TWT_DBG, 0x101}, 1}, /* the switch is 8 bits */
    };
    const char *switch_line =
        "twt_dbg: twt_scheduler_timer1: tsf_now_msb=%u, lsb=%u, curr_slot_idx=%d, curr_slot_start "
        "msb=%u, lsb=%u";
    const char *reg_line = "twt_dbg: twt_peer_register peer_id=%u, twt_peer_count=%u";
    for (const row &r : rows) {
        SCOPED_TRACE(r.words.size());
        sched_twt_cfg_reset();
        sched_algo_unit_test((uint32_t)r.words.size(), r.words.data());
        EXPECT_EQ(g_sched_twt_cfg.dbg_log, r.dbg);
        EXPECT_EQ(g_sched_round_cfg.twt_dbg_log, r.dbg);
        const uint32_t seq = wlan_log_mem_written();
        slots_at(N + 1000);
        give(peer, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
        reg(peer);
        tick();
        EXPECT_EQ(logged(seq, reg_line), r.dbg);
        EXPECT_EQ(logged(seq, switch_line), r.dbg);
        run([&] { twt_peer_unregister(peer); });
        twt() = sched_twt_pdev{};
    }
    g_sched_round_cfg.twt_dbg_log = 0;
    /* The uplink-trigger switch of the same command marks peers registered
     * after it. */
    const uint32_t w[] = {SCHED_UT_CASE_TWT_WMM_TRIG, 1};
    sched_algo_unit_test(2, w);
    give(pb, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(pb);
    EXPECT_NE(pb->twt_flags & WAL_PEER_TWT_WMM_UL_TRIG_OFF, 0u);
}

}  // namespace

namespace {

/* Each result served counts the interval since the peer's last service,
 * and since a pending mark, into the peer's histograms. */
TEST_F(TwtSched, ResultsCountTheIntervalsBetweenAPeersServices)
{
    give(peer, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    sch_result res{};
    res.num_users = 1;
    res.user_tidq[0] = st->dl_placeholder;
    const uint32_t w = g_sched_twt_cfg.hist_bin;
    sched_algo_twt_service_hist(1000, &res);
    EXPECT_EQ(st->last_service_ms, 1000u);
    st->mark_ms = 1000 - 6 * w;
    st->mark_pending = 1;
    sched_algo_twt_service_hist(1000 + 2 * w + 1, &res);
    EXPECT_EQ(std::vector<uint16_t>(st->svc_hist[0], st->svc_hist[0] + 6), (std::vector<uint16_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint16_t>(st->svc_hist[1], st->svc_hist[1] + 6), (std::vector<uint16_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(st->mark_pending, 0u);
    /* A user of a peer without TWT counts nothing. */
    res.user_tidq[0] = tid_of(pb, 0);
    sched_algo_twt_service_hist(5000, &res);
    EXPECT_EQ(st->last_service_ms, 1000 + 2 * w + 1);
}

}  // namespace

namespace {

/* Stations' sessions give any SPs at all (ended, reversed, empty, near
 * 2^64 µs, restricted, announced): timer runs, frames and re-registrations
 * never stop the image, the list holds exactly the listed peers, ordered
 * by the start of each one's current SP. */
TEST_F(TwtSched, ArbitrarySpsKeepTheListWholeAndOrdered)
{
    std::mt19937 rng(170);
    auto pick = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };
    auto any_sp = [&]() {
        switch (pick(0, 5)) {
        case 0: return twt_ap_sp_desc{};
        case 1: return sp(~0ull - pick(0, 3000), ~0ull - pick(0, 3000), (uint32_t)pick(0, 0xFF));
        case 2: {
            const uint64_t s = g_now + pick(0, 200000);
            return sp(s, s - pick(0, 1000), (uint32_t)pick(0, 0xFF)); /* ends before it starts */
        }
        default: {
            const uint64_t s = g_now - 20000 + pick(0, 200000);
            return sp(s, s + pick(0, 30000), (uint32_t)pick(0, 0xFF), (uint8_t)pick(0, 0xFF), (uint8_t)pick(0, 0xFF));
        }
        }
    };
    wal_peer *peers[] = {peer, pb, pc};
    for (uint32_t i = 0; i < 400; i++) {
        wal_peer *p = peers[pick(0, 2)];
        give(p, any_sp(), any_sp());
        switch (pick(0, 9)) {
        case 0: reg(p); break;
        case 1: run([&] { twt_peer_unregister(p); }); break;
        case 2: run([&] { sched_algo_twt_sp_info_update(p->sw_peer_id); }); break;
        case 3: g_descs.erase(p->sw_peer_id); break; /* the sessions go */
        default: break;
        }
        g_now += pick(0, 4000);
        g_slot_valid = pick(0, 4) != 0;
        g_cur = slot((uint8_t)pick(0, 255), g_now - pick(0, 5000), g_now + pick(0, 5000));
        const uint64_t ns = g_now + pick(0, 6000);
        g_next = slot((uint8_t)pick(0, 255), ns, ns + pick(0, 8000));
        tick();
        const auto l = listed();
        ASSERT_LE(l.size(), 3u);
        ASSERT_EQ(l.size(), twt().peer_count) << i;
        for (size_t k = 0; k + 1 < l.size(); k++) {
            const peer_twt_state *a = twt_sched_state_of(l[k]), *b = twt_sched_state_of(l[k + 1]);
            ASSERT_LE(a->sp[twt_sched_cur_sp_idx(a)].start_time, b->sp[twt_sched_cur_sp_idx(b)].start_time) << i;
        }
        for (wal_peer *x : l)
            ASSERT_EQ(twt_sched_state_of(x)->list_flags & TWT_PS_IN_LIST, TWT_PS_IN_LIST);
    }
}

}  // namespace

namespace {

/* A refresh that leaves a peer no running SP still moves it to its new
 * place, so the list stays ordered for the walks that stop early. */
TEST_F(TwtSched, ARefreshWithoutARunningSpStillReordersThePeer)
{
    slots_at(N + 50000);
    give(peer, sp(N - 6000, N - 5500), sp(N + 90000, N + 91000));
    give(pb, sp(N - 5000, N + 10000), sp(N + 95000, N + 96000));
    reg(peer);
    reg(pb);
    ASSERT_EQ(listed(), (std::vector<wal_peer *>{peer, pb}));
    give(peer, sp(N - 4000, N - 3000)); /* ended, and nothing after it */
    tick();
    EXPECT_EQ(listed(), (std::vector<wal_peer *>{pb, peer}));
}

}  // namespace

namespace {

/* Completions of the TWT queues' commands: sequence type 17 marks the
 * TID's announced record done, the per-kind counts step, the peer's
 * commands in flight go down; none goes below 0 whatever the completions
 * say. */
TEST_F(TwtSched, TwtQueueCompletionsStepTheTidsCounts)
{
    give(peer, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(peer);
    peer_twt_state *st = twt_sched_state_of(peer);
    wal_tid *t = st->dl_placeholder;
    uint32_t &w = st->tid_word[0];
    auto kind = [&](uint32_t k) { return (w >> TWT_TW_KIND_SHIFT(k)) & TWT_TW_KIND_MASK; };
    for (uint32_t k : {13u, 13u, 14u, 15u})
        twt_sched_cmd_posted(t, k);
    EXPECT_EQ(kind(13), 2u);
    EXPECT_EQ(kind(14), 1u);
    EXPECT_EQ(kind(15), 0u);
    EXPECT_EQ(st->pending, 4u);
    w |= TWT_TW_ANN_PENDING | 2u;
    struct step {
        uint32_t kind, seq;
        uint32_t k13, k14, k15, ann, pending;
        bool done;
    } steps[] = {
        {13, 17, 1, 1, 0, 1, 3, true},
        {14, 0, 1, 0, 0, 1, 2, true},
        {14, 17, 1, 0, 0, 0, 1, true}, /* more completions than posts */
        {15, 4, 1, 0, 1, 0, 0, true},
        {15, 17, 1, 0, 2, 0, 0, true},
        {12, 17, 1, 0, 2, 0, 0, true}, /* not a TWT queue */
    };
    for (const step &s : steps) {
        SCOPED_TRACE(::testing::Message() << s.kind << " " << s.seq);
        twt_sched_cmd_completed(t, s.kind, s.seq);
        EXPECT_EQ(kind(13), s.k13);
        EXPECT_EQ(kind(14), s.k14);
        EXPECT_EQ(kind(15), s.k15);
        EXPECT_EQ(w & TWT_TW_ANN_CNT_MASK, s.ann);
        EXPECT_EQ((w & TWT_TW_ANN_DONE) != 0, s.done);
        EXPECT_EQ(w & TWT_TW_ANN_PENDING, 0u);
        EXPECT_EQ(st->pending, s.pending);
    }
    /* A TID of a peer without TWT state counts nothing and stops nothing. */
    twt_sched_cmd_posted(tid_of(pb, 0), 13);
    twt_sched_cmd_completed(tid_of(pb, 0), 13, 17);
}

}  // namespace

namespace {

/* A peer whose TID 0 cannot be made (its deletion under way) is still
 * registered and listed, with "Default TID NULL" logged and no DL
 * placeholder; its TWT queue sort offers nothing in its place. */
TEST_F(TwtSched, APeerWhoseTid0CannotBeMadeIsRegisteredWithoutADlPlaceholder)
{
    ASSERT_EQ(wal_peer_get_tid(pb, 0), nullptr);
    const uint32_t seq = wlan_log_mem_written();
    pb->flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    give(pb, sp(N - 500, N + 10000), sp(N + 90000, N + 91000));
    reg(pb);
    pb->flags &= ~WAL_PEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(logged(seq, "Default TID NULL"), 1u);
    EXPECT_EQ(wal_peer_get_tid(pb, 0), nullptr);
    const peer_twt_state *st = twt_sched_state_of(pb);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->dl_placeholder, nullptr);
    EXPECT_EQ(sched_twt_peer_registered(pb), 1u);
    EXPECT_EQ(listed(), std::vector<wal_peer *>{pb});
    sort(13, 0, N - 1000, N + 4000);
    EXPECT_TRUE(sorted(13, 0).empty());
    run([&] { twt_peer_unregister(pb); });
    EXPECT_EQ(twt_sched_state_of(pb), nullptr);
}

}  // namespace
