// The coex scheduler against the MAC coex layer and the model's coex
// block: the free run's BT and WLAN intervals in CXC 0x100 and their
// weight groups on the virtual clock, the requests it refuses, the OCS
// re-entry hold, T2BT and BT's busy time over BT's schedule entries, OCS
// shaping, factory test and the interval timer's warning.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/wal_coex_sched_fixture.h"

namespace {

using namespace wal_coex_test;

class CoexSched : public CoexSchedFixture {};

TEST_F(CoexSched, TheFreeRunAlternatesBtAndWlanIntervalsWithTheirWeightGroupsOnTheVirtualClock)
{
    force_algo(0);
    ivl->wlan_share = 12000; /* inside the 30 ms base interval */
    wb->group2 = 1;
    wb->req_group = 4;
    tt.run([this] { wal_coex_sched_req(&dev->mac[0], WAL_COEX_SCHED_NORMAL); });
    EXPECT_EQ(ivl->btsm_state, 1u);
    EXPECT_EQ(dev->coex_policy_state, 0u);
    /* The BT interval: bit 1 pulsed, then bit 0 set. */
    const auto w = writes_to(CXC_INTVL);
    ASSERT_GE(w.size(), 3u);
    const auto set = std::find_if(w.begin(), w.end(), [](uint32_t v) { return (v & 1u) != 0; });
    ASSERT_NE(set, w.end());
    ASSERT_GE(set - w.begin(), 2);
    EXPECT_EQ(*(set - 2) & 2u, 2u) << "bit 1 set";
    EXPECT_EQ(*(set - 1) & 3u, 0u) << "then cleared";
    auto bt = logs("COEX_BT_INTERVAL_START:");
    ASSERT_EQ(bt.size(), 1u);
    EXPECT_EQ(bt[0].args[3], 18000u) << "the base less the WLAN share";
    auto wg = logs("COEX_SET_COEX_WEIGHT:");
    ASSERT_FALSE(wg.empty());
    EXPECT_EQ(wg.back().args[0], 1u);
    EXPECT_EQ(wg.back().args[1], 3u) << "reason 3";

    /* The timer ends the BT interval: a WLAN interval of the share. */
    mark();
    hw_model::write_log_clear();
    tt.advance(17990);
    EXPECT_EQ(ivl->btsm_state, 1u) << "not before its end";
    tt.advance(10);
    EXPECT_EQ(ivl->btsm_state, 2u);
    const auto wl = logs("COEX_WLAN_INTERVAL_START:");
    ASSERT_EQ(wl.size(), 1u);
    EXPECT_EQ(wl[0].args[3], 12000u);
    const auto w2 = writes_to(CXC_INTVL);
    ASSERT_FALSE(w2.empty());
    EXPECT_EQ(w2.back() & 1u, 0u) << "bit 0 clear in the WLAN interval";
    wg = logs("COEX_SET_COEX_WEIGHT:");
    ASSERT_FALSE(wg.empty());
    EXPECT_EQ(wg.back().args[0], 4u);
    EXPECT_EQ(wg.back().args[1], 4u) << "reason 4";
    EXPECT_EQ(logs("WAL_COEX_SCHED_INTERVAL:").size(), 1u);

    /* And the next BT interval after the WLAN one. */
    mark();
    tt.advance(12000);
    EXPECT_EQ(ivl->btsm_state, 1u);
    EXPECT_EQ(logs("COEX_BT_INTERVAL_START:").size(), 1u);
}

TEST_F(CoexSched, ARequestOutsideTheFourKindsEndsWithStatus17AndStartsNothing)
{
    force_algo(0);
    for (uint32_t req : {3u, 4u, 6u, 17u, 255u}) {
        dev->coex_policy_state = 0; /* unchanged algorithm: the request decides */
        mark();
        hw_model::write_log_clear();
        EXPECT_EQ(WAL_COEX_SCHEDULER(&dev->mac[0], req, WAL_COEX_NONE_US), WAL_COEX_SCHED_BAD_REQ) << req;
        const auto l = logs("WAL_COEX_SCHEDULER:");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[1], 17u) << req;
        EXPECT_EQ(l[0].args[2], req);
        EXPECT_TRUE(writes_to(CXC_INTVL).empty()) << req;
    }
    for (uint32_t req : {0u, 1u, 2u, 5u}) {
        dev->coex_policy_state = 0;
        EXPECT_EQ(WAL_COEX_SCHEDULER(&dev->mac[0], req, WAL_COEX_NONE_US), 0u) << req;
    }
}

TEST_F(CoexSched, OcsIsNotEnteredAgainWithinNineMillisecondsOfItsExit)
{
    install_policy();
    force_algo(4);
    struct row {
        uint32_t since_us;
        size_t starts;
        size_t err_logs;
    };
    const row rows[] = {{8000, 0, 1}, {8999, 0, 1}, {9100, 1, 0}};
    for (const row &r : rows) {
        scalls().ocs_start.clear();
        dev->coex_policy_state = WAL_COEX_POLICY_NONE;
        ivl->ocs_dur_us = ivl->ocs_intvl_us = 0;
        dev->ocs_exit_us = now_us() - r.since_us;
        dev->ocs_exit_valid = 1;
        mark();
        wal_coex_sched_req(&dev->mac[0], WAL_COEX_SCHED_NORMAL);
        EXPECT_EQ(scalls().ocs_start.size(), r.starts) << r.since_us;
        const auto l = logs("COEX_ERR_FREQ_OCS_ENTER:");
        ASSERT_EQ(l.size(), r.err_logs) << r.since_us;
        if (!l.empty())
            EXPECT_EQ(l[0].args[0], r.since_us);
    }
    /* The accepted start carries the shaped pair and marks it pending. */
    ASSERT_EQ(scalls().ocs_start.size(), 1u);
    EXPECT_EQ(scalls().ocs_start[0].first, ivl->ocs_dur_us);
    EXPECT_EQ(scalls().ocs_start[0].second, ivl->ocs_intvl_us);
    EXPECT_EQ(dev->ocs_pending, 1u);
}

TEST_F(CoexSched, ARefusedOcsStartForcesATenMillisecondBtInterval)
{
    install_policy();
    force_algo(4);
    scalls().ocs_start_result = -1;
    tt.run([this] { wal_coex_sched_req(&dev->mac[0], WAL_COEX_SCHED_NORMAL); });
    EXPECT_EQ(dev->ocs_pending, 0u);
    EXPECT_EQ(ivl->btsm_state, 1u);
    const auto bt = logs("COEX_BT_INTERVAL_START:");
    ASSERT_EQ(bt.size(), 1u);
    EXPECT_EQ(bt[0].args[3], 10000u);
    EXPECT_EQ(bt[0].args[0] & (WAL_COEX_ERR_OCS_START | WAL_COEX_ERR_OCS_FORCED_BT),
              WAL_COEX_ERR_OCS_START | WAL_COEX_ERR_OCS_FORCED_BT);
}

TEST_F(CoexSched, TimeToBtTakesTheEarliestEntryAboveTheClassWithinFortyMilliseconds)
{
    const uint32_t now = 1000000;
    struct row {
        const char *what;
        std::vector<std::array<uint32_t, 3>> entries;
        uint32_t cls;
        uint32_t t2bt, prio;
    };
    const row rows[] = {
        {"none", {}, 0, WAL_COEX_NONE_US, 0},
        {"one ahead", {{now + 5000, now + 6000, 100}}, 0, 5000, 100},
        {"the earlier of two", {{now + 9000, now + 9500, 100}, {now + 3000, now + 3500, 120}}, 0, 3000, 120},
        {"started already", {{now - 1000, now + 2000, 100}}, 0, 0, 100},
        {"more than 40 ms away", {{now + 40001, now + 41000, 100}}, 0, WAL_COEX_NONE_US, 0},
        {"just within 40 ms", {{now + 40000, now + 41000, 100}}, 0, 40000, 100},
        {"ended", {{now - 3000, now - 1000, 100}}, 0, WAL_COEX_NONE_US, 0},
        {"end before start", {{now + 3000, now + 2000, 100}}, 0, WAL_COEX_NONE_US, 0},
        {"priority at the class's threshold", {{now + 3000, now + 4000, 54}}, 1, WAL_COEX_NONE_US, 0},
        {"priority above it", {{now + 3000, now + 4000, 55}}, 1, 3000, 55},
        {"a class past the table", {{now + 3000, now + 4000, 1}}, 9, 3000, 1},
    };
    for (const row &r : rows) {
        bt_schedule(r.entries);
        uint32_t prio = 0;
        EXPECT_EQ(COEX_GET_T2BT(now, r.cls, &prio), r.t2bt) << r.what;
        EXPECT_EQ(prio, r.prio) << r.what;
    }
    /* The pass's entries wrap with the TSF. */
    bt_schedule({{0x100, 0x900, 100}});
    EXPECT_EQ(COEX_GET_T2BT(0xFFFFFF00u, 0, nullptr), 0x200u);
}

TEST_F(CoexSched, BtBusyTimeMergesGapsUpToTheMinimumGap)
{
    const uint32_t now = 500000;
    struct row {
        const char *what;
        std::vector<std::array<uint32_t, 3>> entries;
        uint32_t min_gap, busy;
    };
    const row rows[] = {
        {"none", {}, 625, 0},
        {"one", {{now + 100, now + 1350, 100}}, 625, 1350},
        {"600 us apart: one period", {{now, now + 1250, 100}, {now + 1850, now + 3100, 100}}, 625, 3100},
        {"700 us apart: two", {{now, now + 1250, 100}, {now + 1950, now + 3200, 100}}, 625, 1250},
        {"sorted by start", {{now + 1850, now + 3100, 100}, {now, now + 1250, 100}}, 625, 3100},
        {"overlapping", {{now, now + 3000, 100}, {now + 1000, now + 2000, 100}}, 0, 3000},
    };
    for (const row &r : rows) {
        bt_schedule(r.entries);
        EXPECT_EQ(wal_coex_bt_busy_remaining(now, 0, r.min_gap), r.busy) << r.what;
    }
}

TEST_F(CoexSched, OcsShapingTakesTheTableRowOrThirtyAndThirtyAndAForcedPairReplacesBoth)
{
    struct row {
        uint32_t kind, level, dur_ms, wlan_ms;
    };
    const row rows[] = {{2, 3, 85, 22}, {2, 2, 40, 30}, {2, 1, 30, 70}, {1, 0, 30, 40}, {3, 0, 30, 30}, {2, 4, 30, 30}};
    for (const row &r : rows) {
        uint32_t d = 0, w = 0;
        wal_coex_ocs_table(r.kind, r.level, &d, &w);
        EXPECT_EQ(d, r.dur_ms) << r.kind << "/" << r.level;
        EXPECT_EQ(w, r.wlan_ms) << r.kind << "/" << r.level;
    }
    /* Level 0 of kind 2: the row's 30 ms and 40 ms. */
    uint32_t dur = 0, intvl = 0;
    wal_coex_traffic_shape_ocs(&dev->mac[0], &dur, &intvl);
    EXPECT_EQ(dur, 30000u);
    EXPECT_EQ(intvl, 70000u);
    WAL_COEX_SET_INTERVAL(50000, 90000);
    EXPECT_EQ(logs("WAL_COEX_SET_INTERVAL:").size(), 1u);
    wal_coex_traffic_shape_ocs(&dev->mac[0], &dur, &intvl);
    EXPECT_EQ(dur, 50000u);
    EXPECT_EQ(intvl, 90000u);
    wal_coex_traffic_shape_ocs_pause(&dev->mac[0], &dur, &intvl);
    EXPECT_EQ(dur, 50000u);
    EXPECT_EQ(intvl, 90000u);
    WAL_COEX_SET_INTERVAL(0, 0);
    wal_coex_traffic_shape_ocs(&dev->mac[0], &dur, &intvl);
    EXPECT_EQ(dur, 30000u);
}

TEST_F(CoexSched, InFactoryTestTheBtIntervalIsLongOnlyWhileATestTransmissionRuns)
{
    for (uint8_t running : {0, 1}) {
        dev->ftm_running = running;
        uint32_t wlan = 0, btl = 0;
        COEX_TRF_FREERUN_FTM(1, 1, &wlan, &btl);
        EXPECT_EQ(wlan, 30000u);
        EXPECT_EQ(btl, running ? 970000u : 30000u);
    }
    /* Past bt_max BT intervals the next kind is BT, unless one runs. */
    ivl->bt_count = 2;
    ivl->btsm_state = 2;
    EXPECT_EQ(COEX_TRF_FREERUN_FTM(1, 1, nullptr, nullptr), WAL_COEX_KIND_BT);
    ivl->btsm_state = 1;
    EXPECT_EQ(COEX_TRF_FREERUN_FTM(1, 1, nullptr, nullptr), WAL_COEX_KIND_NONE);
}

TEST_F(CoexSched, ArmingTheArmedIntervalTimerWarnsAndTheCancelDisarmsIt)
{
    (void)wal_coex_err_take(WAL_COEX_ACC_MNGR, 1);
    tt.run([] { wal_coex_timer_arm(5000); });
    EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_MNGR, 1) & WAL_COEX_WARN_TIMER_ARMED, 0u);
    tt.run([] { wal_coex_timer_arm(5000); });
    EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_MNGR, 1) & WAL_COEX_WARN_TIMER_ARMED, WAL_COEX_WARN_TIMER_ARMED);
    EXPECT_NE(dev->intvl_timer.next, CMNOS_TIMER_NOT_LISTED);
    tt.run([] { wal_coex_timer_cancel(); });
    EXPECT_EQ(dev->intvl_timer.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(dev->intvl_timer_armed, 0u);
}

TEST_F(CoexSched, TheSlotGuardProgramsBtsBusyTimeOnlyWhenBtIsNear)
{
    bt->period_us = 2000;
    dev->slot_guard_en[0] = 1;
    dev->cfg_state.state |= WAL_COEX_CFG_ON_CHAINS;
    hw_coex::tsf_set(2000000);
    const uint32_t now = 2000000;
    struct row {
        const char *what;
        std::vector<std::array<uint32_t, 3>> entries;
        uint32_t ocs_end;
    };
    const row rows[] = {
        {"near and short", {{now + 1000, now + 3000, 200}}, 3000},
        {"not near", {{now + 2600, now + 3000, 200}}, 0},
        {"near but long", {{now + 1000, now + 9000, 200}}, 0},
    };
    for (const row &r : rows) {
        hwio_write(CXC_OCS_END, 0);
        hw_coex::tsf_set(now);
        bt_schedule(r.entries);
        wal_coex_slot_guard_run(0);
        /* The TSF reads a few counts on: the busy time is within them. */
        const uint32_t got = whal_coex_ocs_end_get();
        if (r.ocs_end == 0)
            EXPECT_EQ(got, 0u) << r.what;
        else
            EXPECT_NEAR((double)got, (double)r.ocs_end, 4.0) << r.what;
    }
}

/* The slot-guard enables are coex parameters 4 and 5: with neither the
 * guard does nothing; enable 2 alone guards only when BT is within
 * 1500 us. */
TEST_F(CoexSched, TheSlotGuardEnablesAreCoexParametersFourAndFive)
{
    bt->period_us = 2000;
    dev->cfg_state.state |= WAL_COEX_CFG_ON_CHAINS;
    const uint32_t now = 2000000;
    struct row {
        uint8_t en4, en5;
        uint32_t t2bt_us;
        bool guarded;
    };
    const row rows[] = {
        {0, 0, 1000, false},
        {1, 0, 1000, true},
        {0, 1, 1000, true},
        {1, 0, 2000, true},
        {0, 1, 2000, false},
    };
    for (const row r : rows) {
        *(uint8_t *)wal_coex_param(4, 0) = r.en4;
        *(uint8_t *)wal_coex_param(5, 0) = r.en5;
        hwio_write(CXC_OCS_END, 0);
        hw_coex::tsf_set(now);
        bt_schedule({{now + r.t2bt_us, now + r.t2bt_us + 1500, 200}});
        wal_coex_slot_guard_run(0);
        EXPECT_EQ(whal_coex_ocs_end_get() != 0, r.guarded)
            << "enables " << (int)r.en4 << (int)r.en5 << " t2bt " << r.t2bt_us;
    }
    *(uint8_t *)wal_coex_param(4, 0) = 0;
    *(uint8_t *)wal_coex_param(5, 0) = 0;
}

/* An off-channel period of a 2.4 GHz vdev beside one A2DP link in dynamic
 * OCS: its start gives BT group 3 (reason 22) unless an OCS override
 * holds the weights or the group is 3 or below; its end in BT's interval
 * mode 2 holds group 6 (reason 23) until the OCS-hold timer gives group 3
 * back (reason 24). */
TEST_F(CoexSched, AnOffChannelPeriodMovesTheWeightsAndTheOcsHoldTimerEndsTheHold)
{
    wal_pdev pdev{};
    pdev.mac_id = 0;
    auto event = [&](uint32_t e) {
        wal_coex_vdev_handle h{0, 0, &pdev};
        wal_coex_vdev_data d{};
        d.op = 0;
        d.chan_desc[0] = (uint8_t)2437u;
        d.chan_desc[1] = (uint8_t)(2437u >> 8);
        tt.run([&] { WAL_COEX_VDEV_STATE(&h, e, &d, nullptr); });
    };
    event(WAL_COEX_VE_START);
    /* With the coex engine's enable byte clear the manager that each event
     * raises only keeps its reason: the weights are the off-channel
     * step's alone. */
    const uint8_t enabled = dev->coex_enabled;
    dev->coex_enabled = 0;
    struct row {
        const char *what;
        uint32_t policy;
        uint8_t a2dp, group, override_ocs;
        uint32_t after;
    };
    const row rows[] = {
        {"dynamic OCS, one A2DP link, group 4", WAL_COEX_POLICY_DYN_OCS, 1, 4, 0, 3},
        {"an OCS override", WAL_COEX_POLICY_DYN_OCS, 1, 4, 1, 4},
        {"group 3 already", WAL_COEX_POLICY_DYN_OCS, 1, 3, 0, 3},
        {"OCS, not dynamic", WAL_COEX_POLICY_OCS, 1, 4, 0, 4},
        {"two A2DP links", WAL_COEX_POLICY_DYN_OCS, 2, 4, 0, 4},
    };
    for (const row &r : rows) {
        dev->coex_policy_state = (uint8_t)r.policy;
        bt->count[WAL_COEX_PROF_A2DP] = r.a2dp;
        bt->high[WAL_COEX_PROF_A2DP] = 0;
        dev->ocs_override = r.override_ocs;
        ivl->btsm_state = 0;
        tt.run([&] { wal_coex_weight_group_apply(r.group, 5); });
        const uint32_t applies = wb->applies;
        event(WAL_COEX_VE_OFFCHAN_START);
        EXPECT_EQ(wb->cur_group, r.after) << r.what;
        EXPECT_EQ(wb->reason, r.after != r.group ? 22u : 5u) << r.what;
        EXPECT_EQ(wb->applies - applies, r.after != r.group ? 1u : 0u) << r.what;
        EXPECT_EQ(wb->offchan, 1u);
        event(WAL_COEX_VE_OFFCHAN_END);
        EXPECT_EQ(wb->offchan, 0u);
        EXPECT_EQ(wb->hold, 0u) << r.what << ": the end needs BT's interval mode 2";
    }
    dev->ocs_override = 0;
    dev->coex_policy_state = WAL_COEX_POLICY_DYN_OCS;
    bt->count[WAL_COEX_PROF_A2DP] = 1;
    ivl->btsm_state = 2;
    event(WAL_COEX_VE_OFFCHAN_START);
    (void)wal_coex_err_take(WAL_COEX_ACC_MNGR, 0);
    event(WAL_COEX_VE_OFFCHAN_END);
    EXPECT_EQ(wb->cur_group, 6u);
    EXPECT_EQ(wb->reason, 23u);
    EXPECT_EQ(wb->hold, 1u);
    EXPECT_EQ(dev->ocs_hold_running, 1u);
    /* A second end while the hold runs applies nothing. */
    const uint32_t applies = wb->applies;
    event(WAL_COEX_VE_OFFCHAN_END);
    EXPECT_EQ(wb->applies, applies);
    tt.advance(dev->ocs_hold_ms * 1000u - 10u);
    EXPECT_EQ(wb->cur_group, 6u) << "the hold lasts its milliseconds";
    tt.advance(20);
    EXPECT_EQ(wb->cur_group, 3u);
    EXPECT_EQ(wb->reason, 24u);
    EXPECT_EQ(wb->hold, 0u);
    EXPECT_EQ(dev->ocs_hold_running, 0u);
    EXPECT_EQ(dev->ocs_hold_done, 1u);
    EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_MNGR, 0) & WAL_COEX_ERR_OCS_HOLD, WAL_COEX_ERR_OCS_HOLD);
    bt->count[WAL_COEX_PROF_A2DP] = 0;
    dev->coex_enabled = enabled;
}

/* The algorithm may take OCS (ok) with the coex mode byte 3, or with an OCS
 * override while critical OCS and LE audio are off and the record serves
 * no LE audio. */
TEST_F(CoexSched, TheOcsAlgorithmCheckNeedsTheOverrideWithoutCriticalOcsOrLeAudio)
{
    struct row {
        uint8_t mode_byte, override_ocs;
        uint32_t policy, req_flags, ok;
    };
    const row rows[] = {
        {0, 0, WAL_COEX_POLICY_NONE, 0, 0},
        {3, 0, WAL_COEX_POLICY_NONE, 0, 1},
        {0, 1, WAL_COEX_POLICY_NONE, 0, 1},
        {0, 1, WAL_COEX_POLICY_CRIT_OCS, 0, 0},
        {0, 1, WAL_COEX_POLICY_DYN_OCS, 0, 1},
        {0, 1, WAL_COEX_POLICY_NONE, WAL_COEX_REQ_LE_AUDIO, 0},
        {3, 0, WAL_COEX_POLICY_CRIT_OCS, WAL_COEX_REQ_LE_AUDIO, 1},
    };
    const uint8_t mode_before = dev->coex_mode_byte;
    for (const row r : rows) {
        dev->coex_mode_byte = r.mode_byte;
        dev->ocs_override = r.override_ocs;
        dev->coex_policy_state = (uint8_t)r.policy;
        dev->mac[0].req_flags = r.req_flags;
        EXPECT_EQ(wal_coex_ocs_algo_ok(&dev->mac[0]), r.ok)
            << (int)r.mode_byte << " " << (int)r.override_ocs << " " << r.policy << " " << r.req_flags;
    }
    dev->coex_mode_byte = mode_before;
    dev->ocs_override = 0;
    dev->coex_policy_state = WAL_COEX_POLICY_NONE;
    dev->mac[0].req_flags = 0;
}

/* The OCS timer fires at once on the timer thread, not in the start: its
 * handler sets BT's activity kind 4 and raises the stored stimulus 1 with
 * reason 1 on the coex MAC. */
TEST_F(CoexSched, TheOcsTimerRaisesItsStoredStimulusOnceItFires)
{
    ivl->bt_kind = 0;
    bt->last_reason = 0;
    ivl->ocs_stim = ivl->ocs_reason = 9;
    tt.run([] { wal_coex_ocs_timer_start(); });
    EXPECT_EQ(ivl->ocs_stim, 1u);
    EXPECT_EQ(ivl->ocs_reason, 1u);
    EXPECT_EQ(ivl->bt_kind, 0u) << "nothing before the timer runs";
    EXPECT_EQ(bt->last_reason, 0u);
    tt.advance(1);
    EXPECT_EQ(ivl->bt_kind, 4u);
    EXPECT_EQ(bt->last_reason, 1u) << "the manager ran with the stored reason";
    EXPECT_EQ(ivl->coex_timer.next, CMNOS_TIMER_NOT_LISTED) << "one-shot";
}

}  // namespace
