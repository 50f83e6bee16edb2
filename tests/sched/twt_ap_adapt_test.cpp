/*
 * The TWT adaptor and the slot plan in process: the window a peer's SPs
 * give the scheduler, the integration decision, a peer's SP changes as the
 * power save and the host see them, its registration with the scheduler's
 * TWT policy, and the MAC's slots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sched/sched_algo_twt.h"
#include "sched/twt_ap_internal.h"
#include "tests/support/twt_ap_rig.h"
#include "tests/support/wal_ps_ap_twt_entry_double.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_ps_ap.h"

namespace {

using namespace twt_rig;

struct win_row {
    const char *name;
    std::vector<twt_ap_sp_ent> ents;
    uint64_t tsf;
    uint32_t mode;
    uint32_t found;
    uint64_t start, end;
};

TEST(TwtWindow, WindowOfTheSps)
{
    const win_row rows[] = {
        {"touching SPs join in union mode", {{100, 100, 0}, {200, 100, 0}}, 50, TWT_WIN_UNION, 1, 100, 300},
        {"touching SPs: the first alone in first-window mode",
         {{100, 100, 0}, {200, 100, 0}},
         50,
         TWT_WIN_FIRST,
         1,
         100,
         200},
        {"an SP 3000 µs on ends a first window at its start",
         {{0, 5000, 0}, {4000, 1000, 0}},
         1000,
         TWT_WIN_FIRST,
         1,
         1000,
         4000},
        {"the same SPs in union mode", {{0, 5000, 0}, {4000, 1000, 0}}, 1000, TWT_WIN_UNION, 1, 1000, 5000},
        {"an SP 1500 µs on stays in a first window",
         {{0, 3000, 0}, {2500, 1000, 0}},
         1000,
         TWT_WIN_FIRST,
         1,
         1000,
         3500},
        {"an ended periodic SP moves to its next", {{0, 100, 1000}}, 1500, TWT_WIN_UNION, 1, 2000, 2100},
        {"inside a periodic SP", {{0, 400, 1000}}, 2100, TWT_WIN_FIRST, 1, 2100, 2400},
        {"an ended SP without interval gives nothing", {{0, 100, 0}}, 1500, TWT_WIN_UNION, 0, 0, 0},
    };
    for (const win_row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<twt_ap_sp_ent> e = r.ents;
        uint64_t s = 0, en = 0;
        ASSERT_EQ(ap_twt_sp_window(e.data(), (uint32_t)e.size(), r.tsf, r.mode, &s, &en), r.found);
        if (!r.found)
            continue;
        EXPECT_EQ(s, r.start);
        EXPECT_EQ(en, r.end);
    }
}

TEST(TwtWindow, PeriodicStartIsStoredBack)
{
    twt_ap_sp_ent e[1] = {{0, 100, 1000}};
    uint64_t s, en;
    ASSERT_EQ(ap_twt_sp_window(e, 1, 5050, TWT_WIN_FIRST, &s, &en), 1u);
    EXPECT_EQ(e[0].start, 5000u) << "the SP not yet ended";
    /* More entries than a station may hold: the first eight are used. */
    twt_ap_sp_ent many[9];
    for (uint32_t i = 0; i < 9; i++)
        many[i] = twt_ap_sp_ent{1000u + 100u * i, 50, 0};
    many[8] = twt_ap_sp_ent{10, 20, 0};
    ASSERT_EQ(ap_twt_sp_window(many, 9, 0, TWT_WIN_FIRST, &s, &en), 1u);
    EXPECT_EQ(s, 1000u) << "the ninth, earliest, entry is not read";
}

TEST(TwtWindow, WhatAFrameMaySend)
{
    struct row {
        const char *name;
        uint64_t end, tsf;
        uint32_t fc;
        uint64_t left;
    };
    const row rows[] = {
        {"data frame", 10000, 8500, 0x08, 1500},
        {"trigger 1500 µs before the end", 10000, 8500, 0x24, 0},
        {"trigger 5000 µs before the end", 10000, 5000, 0x24, 5000 - 2048},
        {"action frame", 10000, 8500, 0xD0, TWT_WIN_UNLIMITED},
        {"past the end", 10000, 10001, 0x08, TWT_WIN_UNLIMITED},
    };
    for (const row &r : rows)
        EXPECT_EQ(ap_twt_window_left(r.end, r.tsf, r.fc), r.left) << r.name;
}

TEST(TwtIntegration, InForce)
{
    struct row {
        uint32_t flags, peers, in_force;
    };
    const row rows[] = {
        {0, 1025, 1},
        {0, 1024, 0},
        {TWT_AP_CF_SCHED_ON, 0, 1},
        {TWT_AP_CF_SCHED_OFF, 1025, 0},
        {TWT_AP_CF_SCHED_ON | TWT_AP_CF_SCHED_OFF, 1, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(ap_twt_sched_integration(r.flags, r.peers), r.in_force) << r.flags << " " << r.peers;
}

class TwtAdapt : public Rig {
protected:
    std::vector<host_msg> kind(uint32_t k) const
    {
        std::vector<host_msg> v;
        for (const host_msg &m : g_msgs)
            if (m.kind() == k)
                v.push_back(m);
        return v;
    }
    void sched_mode(uint32_t m) { post(TWT_AP_EVT_SCHED_MODE, &pdev, nullptr, m); }
};

/* An individual agreement's SP on the virtual clock: the power save hears
 * of its start and end, the host gets the vdev's notification at each. */
TEST_F(TwtAdapt, SpStartAndEndOfAPeer)
{
    ap_up();
    sta(0);
    wal_ps_ap_twt_seen_clear();
    twt_ap_twt_session_t *s = negotiate(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    g_msgs.clear();
    advance(s->next_sp_start - g_tsf_us);
    EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().starts, 1u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().last_event, (uint32_t)AP_PS_EVT_TWT_SP_START);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().last_word, 1u) << "an announced agreement";
    auto sp = kind(TWT_AP_MSG_SP);
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0].b.size(), sizeof(twt_ap_msg_sp));
    EXPECT_EQ(sp[0].word(4), vdev.vdev_id);
    EXPECT_EQ(sp[0].word(8), 1u) << "inside";
    EXPECT_EQ(sp[0].word(12), 0u) << "no time inside an SP";
    /* A re-evaluation that leaves the state sends nothing. */
    run([&] { ap_twt_txpz_arbiter(tpeer(0)); });
    EXPECT_EQ(kind(TWT_AP_MSG_SP).size(), 1u);
    advance(s->wake_dura_us);
    EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().ends, 1u);
    sp = kind(TWT_AP_MSG_SP);
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[1].word(8), 0u);
    EXPECT_EQ(sp[1].word(12), (uint32_t)(s->next_sp_start - 2000)) << "the next start, 2000 µs early";
}

/* The transmit path asks for a peer's window exactly while it has a
 * session: the WAL's table holds the query from the first session to the
 * last. */
TEST_F(TwtAdapt, WindowQueryIsRegisteredWhileThePeerHasASession)
{
    ap_up();
    sta(0);
    sta(1);
    ASSERT_NE(negotiate(0), nullptr);
    ASSERT_NE(negotiate(1, 8), nullptr);
    del_dialog(1, 1);
    complete_last(0);
    ASSERT_EQ(session(1, 1), nullptr);
    EXPECT_EQ(wal_event_handler_unregister(7, &vdev, &peers[1]), -1) << "gone with the last session";
    EXPECT_EQ(wal_event_handler_unregister(7, &vdev, &peers[0]), 0) << "held while the session lasts";
}

TEST_F(TwtAdapt, IntegrationRegistersQualifyingPeersAndSilencesThePowerSave)
{
    ap_up();
    vdev_mode(2);
    btwt_add(1, 102400, 100, 8192);
    sta(0, 0x4u);
    breq r;
    r.id = 1;
    rx_frame(0, bsetup_body(r));
    complete_last(0);
    ASSERT_EQ(ap_btwt_is_member(tpeer(0), 1), 1u);
    EXPECT_TRUE(kind(TWT_AP_MSG_SCHED_ADD).empty()) << "no registration without integration";
    sched_mode(2);
    EXPECT_TRUE(kind(TWT_AP_MSG_SCHED_ADD).empty()) << "mode 2 keeps it off";
    sched_mode(1);
    auto add = kind(TWT_AP_MSG_SCHED_ADD);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].b.size(), sizeof(twt_ap_msg_peer));
    EXPECT_EQ(add[0].word(4) >> 16, peers[0].sw_peer_id);
    EXPECT_EQ(sched_twt_peer_registered(&peers[0]), 1u);
    /* In an SP the power save hears nothing while the scheduler integrates. */
    wal_ps_ap_twt_seen_clear();
    advance(bsession(1)->cur.target_wake_time - g_tsf_us);
    EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().starts, 0u);
    /* The peer leaves: it stops qualifying. */
    rx_frame(0, {TWT_ACTION_CATEGORY, TWT_ACTION_TEARDOWN, (uint8_t)(1u | 3u << 5)});
    EXPECT_EQ(kind(TWT_AP_MSG_SCHED_DEL).size(), 1u);
    EXPECT_EQ(sched_twt_peer_registered(&peers[0]), 0u);
    EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    sched_twt_policy_reset();
}

/* Integration switched while a peer is inside an SP: turning it on ends
 * the SP for the power save (event 8) and registers the peer; turning it
 * off unregisters the peer and starts the SP again for the power save
 * (event 7 with the announced bit). */
TEST_F(TwtAdapt, IntegrationSwitchedInsideAnSp)
{
    ap_up();
    vdev_mode(2);
    btwt_add(1, 102400, 100, 8192);
    sta(0, 0x4u);
    breq r;
    r.id = 1;
    rx_frame(0, bsetup_body(r));
    complete_last(0);
    advance(bsession(1)->cur.target_wake_time - g_tsf_us);
    ASSERT_NE(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    wal_ps_ap_twt_seen_clear();
    g_msgs.clear();
    sched_mode(1);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().ends, 1u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().last_event, (uint32_t)AP_PS_EVT_TWT_SP_END);
    EXPECT_EQ(kind(TWT_AP_MSG_SCHED_ADD).size(), 1u);
    EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_SCHED_REG, 0u);
    sched_mode(0);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().starts, 1u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().last_event, (uint32_t)AP_PS_EVT_TWT_SP_START);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().last_word, 1u) << "an announced schedule";
    EXPECT_EQ(kind(TWT_AP_MSG_SCHED_DEL).size(), 1u);
    EXPECT_EQ(tpeer(0)->flags & (TWT_PEER_F_SCHED_REG | TWT_PEER_F_SCHED_QUAL), 0u);
    EXPECT_EQ(sched_twt_peer_registered(&peers[0]), 0u);
    /* Still inside: the SP's end reaches the power save again. */
    advance(8192);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().ends, 2u);
    sched_twt_policy_reset();
}

/* A member of a broadcast schedule is inside its SPs as the schedule's
 * timer moves from one to the next. */
TEST_F(TwtAdapt, BroadcastMemberFollowsTheScheduleSps)
{
    ap_up();
    vdev_mode(2);
    btwt_add(1, 102400, 100, 8192);
    sta(0, 0x4u);
    breq r;
    r.id = 1;
    rx_frame(0, bsetup_body(r));
    complete_last(0);
    wal_ps_ap_twt_seen_clear();
    const uint64_t first = bsession(1)->cur.target_wake_time;
    for (int sp = 0; sp < 3; sp++) {
        SCOPED_TRACE(sp);
        const uint64_t t = bsession(1)->cur.target_wake_time;
        EXPECT_EQ(t, first + (uint64_t)sp * 102400);
        advance(t - g_tsf_us);
        EXPECT_NE(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
        advance(8192);
        EXPECT_EQ(tpeer(0)->flags & TWT_PEER_F_IN_SP, 0u);
    }
    EXPECT_EQ(wal_ps_ap_twt_seen_get().starts, 3u);
    EXPECT_EQ(wal_ps_ap_twt_seen_get().ends, 3u);
}

class TwtSlots : public Rig {
protected:
    twt_ap_pdev *tpd = nullptr;
    void plan(uint32_t bi, uint32_t sd)
    {
        run([&] {
            tpd = twt_ap_pdev_of(&pdev);
            ap_smartwt_slot_plan_free(tpd);
            tpd->bcn_intvl_tu = (uint16_t)bi;
            ap_smartwt_slot_plan_build(tpd, bi, sd);
        });
    }
    uint32_t slot_at(uint64_t t, uint64_t *s, uint64_t *e)
    {
        uint32_t i = 0;
        run([&] { i = ap_smartwt_get_slot_idx_start_time_end_time(tpd, t, s, e); });
        return i;
    }
    std::vector<uint32_t> states()
    {
        std::vector<uint32_t> v;
        for (twt_slot *s = tpd->slot_head; s != nullptr; s = s->next)
            v.push_back(s->slot_state);
        return v;
    }
};

TEST_F(TwtSlots, PlanOfABeaconInterval)
{
    ap_up();
    struct row {
        uint32_t bi, sd, slots;
        uint64_t extra;
        bool too_many;
    };
    const row rows[] = {
        {100, 10, 10, 0, false},
        {100, 30, 3, 10240, false},
        {400, 1, 0, 0, true},
        {300, 1, 300, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bi) + "/" + std::to_string(r.sd));
        plan(r.bi, r.sd);
        EXPECT_EQ(tpd->slot_count, r.slots);
        EXPECT_EQ((tpd->ctrl_flags & TWT_AP_CF_SLOT_TOO_MANY) != 0, r.too_many);
        uint32_t n = 0;
        for (twt_slot *s = tpd->slot_head; s != nullptr; s = s->next)
            EXPECT_EQ(s->slot_idx, n++);
        EXPECT_EQ(n, r.slots);
        const uint64_t ref = tpd->ref_tsf, sl = r.sd * 1024ull;
        for (uint32_t k = 0; k < r.slots; k++) {
            uint64_t s = 0, e = 0;
            /* A time a beacon interval later finds the same slot. */
            const uint64_t t = ref + r.bi * 1024ull + k * sl + 7;
            ASSERT_EQ(slot_at(t, &s, &e), k);
            EXPECT_EQ(s, ref + r.bi * 1024ull + k * sl);
            EXPECT_EQ(e, s + sl + r.extra) << "each slot ends E after the next one starts";
        }
    }
}

TEST_F(TwtSlots, TheExtraTimeBelongsToTheLastSlot)
{
    ap_up();
    plan(100, 30);
    const uint64_t ref = tpd->ref_tsf;
    uint64_t s, e;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(slot_at(ref + 100000, &s, &e), 2u);
    EXPECT_EQ(s, ref + 2 * 30720);
    EXPECT_EQ(twt_rig::log_count(seq,
                                 "ap_smartwt_get_slot_idx_start_time_end_time last_slot_extra_dur_us %llu temp %llu "
                                 "diff_in_time %llu"),
              1u);
    /* A time before the reference is taken a whole interval later. */
    EXPECT_EQ(slot_at(ref - 102400 + 30720 + 1, &s, &e), 1u);
}

TEST_F(TwtSlots, SessionsMarkAndReleaseTheirSlots)
{
    ap_up();
    struct row {
        const char *name;
        uint32_t first_slot;
        uint32_t dura_us;
        std::vector<uint32_t> marked, released;
    };
    const row rows[] = {
        {"25 ms from slot 0 covers two", 0, 25000, {3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"three from slot 9 wrap to 0 and 1",
         9,
         3 * 10240,
         {3, 1, 0, 0, 0, 0, 0, 0, 0, 1},
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"shorter than a slot covers none", 4, 10000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        plan(100, 10);
        twt_ap_twt_session_t s{};
        s.wake_dura_us = (uint16_t)r.dura_us;
        s.next_sp_start = tpd->ref_tsf + 5 * 102400ull + r.first_slot * 10240ull;
        run([&] { ap_smartwt_slot_mark(tpd, &s, 1); });
        EXPECT_EQ(states(), r.marked);
        run([&] { ap_smartwt_slot_mark(tpd, &s, 0); });
        EXPECT_EQ(states(), r.released) << "slot 0 keeps state 3";
    }
}

/* A station's agreement marks the slots its SPs cover when its setup
 * completes and releases them when it goes. */
TEST_F(TwtSlots, AnAgreementOccupiesItsSlotsWhileItLasts)
{
    ap_up();
    run([&] { tpd = twt_ap_pdev_of(&pdev); });
    ASSERT_EQ(tpd->slot_count, 10u);
    sta(0);
    req r;
    r.dur = 80; /* 20480 µs: two 10-TU slots */
    rx_setup(0, r);
    ASSERT_EQ(g_sent.size(), 1u);
    complete(0, 0);
    twt_ap_twt_session_t *s = session(0, setup_of(0).sets[0].flow_id);
    ASSERT_NE(s, nullptr);
    const uint64_t b = 102400, sl = 10240;
    const uint32_t first = (uint32_t)(((s->next_sp_start - tpd->ref_tsf) % b) / sl);
    std::vector<uint32_t> want(10, 0);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t i = (first + k) % 10;
        want[i] = i == 0 ? 3u : 1u;
    }
    EXPECT_EQ(states(), want) << "first slot " << first;
    del_dialog(0, s->dialog_id);
    complete_last(0);
    ASSERT_EQ(tpeer(0)->sess_head, nullptr);
    for (uint32_t &w : want)
        w = w == 3u ? 3u : 0u;
    EXPECT_EQ(states(), want);
}

TEST_F(TwtSlots, PlanLogAndSlotDescription)
{
    ap_up();
    plan(100, 10);
    const uint32_t seq = wlan_log_mem_written();
    post(TWT_AP_EVT_SLOT_LOG, &pdev, nullptr, 0);
    EXPECT_EQ(twt_rig::log_count(seq, "<pdev%u-slot%u>: num_peer=%d, flags=0x%x"), 10u);
    twt_ap_slot_desc cur{}, next{};
    g_tsf_us = tpd->ref_tsf + 9 * 10240 + 100;
    uint32_t r = 1;
    run([&] { r = ap_twt_slot_desc(tpd, &cur, &next); });
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(cur.idx, 9u);
    EXPECT_EQ(next.idx, 0u) << "after the last slot comes the first";
    EXPECT_EQ(next.start, cur.end);
    EXPECT_EQ(next.end, cur.end + 10240);
}

TEST_F(TwtSlots, EnableMachineBuildsAndFreesThePlan)
{
    ap_up();
    tpd = nullptr;
    run([&] { tpd = twt_ap_pdev_of(&pdev); });
    EXPECT_EQ(tpd->slot_count, 10u) << "built when the vdev began to beacon";
    disable(0);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_DISABLED);
    EXPECT_EQ(tpd->slot_head, nullptr);
    enable();
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_EQ(tpd->slot_count, 10u);
}

/* The enable machine on the state-machine framework: its transitions are
 * logged with the pdev, the TWT peer count and the control flags packed
 * in one word and the event's first data word in the next; while enabled
 * it counts the MAC's TWT peers, and entering disabled tears down the
 * MAC's agreements with a teardown-all frame. */
/* The framework's state-change records of the enable machine (log
 * module 78 in its tag) since seq. */
static const char *const kChange = "[SM:ChgSta] CurS:%x->NxtS:%x mod_id/inst/evt_q=%x vapid=%d ext1/2/3=0x%x/0x%x/0x%x";
std::vector<std::vector<uint32_t>> en_changes(uint32_t seq)
{
    std::vector<std::vector<uint32_t>> v;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, kChange) == 0 && r.nargs == 7 &&
            r.args[2] >> 24 == 78u)
            v.emplace_back(r.args, r.args + r.nargs);
    }
    return v;
}

TEST_F(TwtSlots, EnableMachineTransitionsAndPeerCount)
{
    static const char *const kNotHandled = "SM: %x :%x :%p : event %d not handled in state %d";
    run([&] { tpd = twt_ap_pdev_of(&pdev); });
    sta(0);
    EXPECT_EQ(tpd->twt_peer_count, 0u) << "a peer added while disabled is not counted there";
    uint32_t seq = wlan_log_mem_written();
    twt_ap_enable_cmd cmd{};
    cmd.flags = 0x80; /* no teardown of emptied broadcast schedules: control flag bit 6 */
    enable(cmd);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_EQ(tpd->twt_peer_count, 0u) << "no vdev holds it yet";
    auto ch = en_changes(seq);
    ASSERT_EQ(ch.size(), 1u);
    std::vector<uint32_t> a = ch[0];
    EXPECT_EQ(a[0], (uint32_t)TWT_AP_EN_DISABLED);
    EXPECT_EQ(a[1], (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_EQ(a[4], (uint32_t)pdev.mac_id << 24 | TWT_AP_CF_BTWT_NO_AUTO_TD);
    post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
    post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
    post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    EXPECT_EQ(tpd->slot_count, 10u);
    sta(1);
    sta(2);
    EXPECT_EQ(tpd->twt_peer_count, 2u);
    post(TWT_AP_EVT_PEER_DEL, &vdev, &peers[2], 0);
    EXPECT_EQ(tpd->twt_peer_count, 1u);
    /* Disabled and enabled again: the count restarts from the vdev's peers. */
    disable(0);
    sta(3);
    enable(cmd);
    EXPECT_EQ(tpd->twt_peer_count, 2u);
    post(TWT_AP_EVT_PEER_DEL, &vdev, &peers[3], 0);
    EXPECT_EQ(tpd->twt_peer_count, 1u);
    ASSERT_EQ(tpd->slot_count, 10u);
    /* Channel-busy samples and a second enable change nothing. */
    seq = wlan_log_mem_written();
    run([&] { ap_twt_en_sm_post(tpd, TWT_AP_EN_EVT_CCA, 50, 0); });
    enable(cmd);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_TRUE(en_changes(seq).empty());
    EXPECT_EQ(twt_rig::log_count(seq, kNotHandled), 0u);
    /* An agreement of station 1, then the host's disable with reason 3. */
    ASSERT_NE(negotiate(1), nullptr);
    const size_t frames = g_sent.size();
    seq = wlan_log_mem_written();
    disable(3);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_DISABLED);
    ch = en_changes(seq);
    ASSERT_EQ(ch.size(), 1u);
    a = ch[0];
    EXPECT_EQ(a[0], (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_EQ(a[1], (uint32_t)TWT_AP_EN_DISABLED);
    EXPECT_EQ((a[4] >> 8) & 0xFFFFu, 1u) << "the peer count";
    ASSERT_EQ(g_sent.size(), frames + 1);
    EXPECT_EQ(g_sent.back().kind, (uint32_t)TWT_AP_TX_TEARDOWN);
    EXPECT_EQ(g_sent.back().body[2] & 0x80u, 0x80u) << "teardown of all agreements";
    EXPECT_EQ(tpd->slot_head, nullptr) << "the plan goes with the enabled state";
    /* Disabled: a channel-busy sample is not handled there. */
    seq = wlan_log_mem_written();
    run([&] { ap_twt_en_sm_post(tpd, TWT_AP_EN_EVT_CCA, 50, 0); });
    EXPECT_EQ(twt_rig::log_count(seq, kNotHandled), 1u);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_DISABLED);
}

}  // namespace
