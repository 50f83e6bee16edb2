// CTS-to-self protection of BT periods, the policy modes and the coex
// statistics: when a CTS-to-self is scheduled and for how long, the
// sequence that covers a long BT period on the virtual clock, the period
// start and end; PSP enter and exit with the WLAN coex policy, the
// critical-OCS toggle's turns, the PSP level's weight groups, the
// WLAN-activity bit and the WSI timer; the concurrency counters' dump and
// the WLAN throughput monitor's classes.
#include <gtest/gtest.h>

#include "tests/support/wal_coex_sched_fixture.h"

namespace {

using namespace wal_coex_test;

// Tests of CTS-to-self, the policy modes and the statistics, on the scheduler fixture with the
// WLAN policy installed on top. The policy's side is recorded in scalls(), which the tests clear
// between cases and compare with the expected calls, while timers run on the virtual clock that
// tt.advance() moves. Register effects are read back from the hardware model, and log lines count
// from the last mark().
class CoexModes : public CoexSchedFixture {
protected:
    void SetUp() override
    {
        CoexSchedFixture::SetUp();
        install_policy();
    }
};

TEST_F(CoexModes, ACtsToSelfIsScheduledOnlyWhenBtIsMoreThan500MicrosecondsAway)
{
    const uint32_t now = 3000000;
    struct row {
        uint32_t t;
        uint32_t ret;
        size_t scheduled;
        uint32_t delay;
    };
    // The delay is the distance to BT less 500 us: 1200 gives 700, and 501 gives the smallest
    // delay, 1. At exactly 500 nothing is scheduled and the result is 2 instead of 1.
    const row rows[] = {{500, 2, 0, 0}, {501, 1, 1, 1}, {1200, 1, 1, 700}, {30000, 1, 1, 29500}};
    for (const row &r : rows) {
        scalls().cts2s_sched.clear();
        hw_coex::tsf_set(now);
        // BT is busy for 1000 us from r.t after now, so its busy time ends at now + r.t + 1000,
        // the value checked for the scheduled frame below.
        bt_schedule({{now + r.t, now + r.t + 1000, 200}});
        uint32_t kind = 0, delay = 0, wlan = 0, btl = 0;
        EXPECT_EQ(WAL_COEX_TRF_CTS2(&kind, 0, &delay, &wlan, &btl), r.ret) << r.t;
        ASSERT_EQ(scalls().cts2s_sched.size(), r.scheduled) << r.t;
        if (r.scheduled != 0) {
            EXPECT_EQ(delay, r.delay) << r.t;
            EXPECT_EQ(scalls().cts2s_sched[0].first, r.delay) << r.t;
            EXPECT_EQ(scalls().cts2s_sched[0].second, now + r.t + 1000) << "the end of BT's busy time";
        } else if (r.ret == 2) {
            // For the 500 us row both lengths are 500 + 1000 = 1500: they run from now to the end
            // of BT's busy time, not just over the activity itself.
            EXPECT_EQ(wlan, btl);
            EXPECT_EQ(btl, r.t + 1000) << "both parts are BT's busy time";
        }
    }
    /* No BT activity known: nothing scheduled, result 0. */
    scalls().cts2s_sched.clear();
    bt_schedule({});
    uint32_t kind = 0, delay = 0, wlan = 0, btl = 0;
    EXPECT_EQ(WAL_COEX_TRF_CTS2(&kind, 0, &delay, &wlan, &btl), 0u);
    EXPECT_TRUE(scalls().cts2s_sched.empty());
}

TEST_F(CoexModes, TheSequenceEndsAt13MillisecondsAndEachSendCoversAtMost30)
{
    struct row {
        uint32_t r;
        size_t sends;
        uint32_t dur;
        uint8_t seq_after;
    };
    // At 13000 us nothing is sent, while one more microsecond brings a send for the whole 13001. A
    // remainder of 30000 fits one send and clears cts2_seq. With 30001 the send is cut to 30000,
    // and cts2_seq stays 1.
    const row rows[] = {{13000, 0, 0, 1}, {13001, 1, 13001, 0}, {30000, 1, 30000, 0}, {30001, 1, 30000, 1}};
    for (const row &r : rows) {
        scalls().cts2s_sched.clear();
        wal_coex_cts2s_seq_start(r.r);
        // The recorded call holds an end time, not a length, so the start is kept to work out the
        // duration.
        const uint32_t t0 = now_us();
        tt.run([] { wal_coex_cts2s_seq_expiry(); });
        ASSERT_EQ(scalls().cts2s_sched.size(), r.sends) << r.r;
        if (r.sends != 0) {
            EXPECT_EQ(scalls().cts2s_sched[0].first, 0u);
            EXPECT_EQ(scalls().cts2s_sched[0].second - t0, r.dur) << r.r;
        }
        EXPECT_EQ(dev->cts2_seq, r.seq_after) << r.r;
        wal_coex_cts2s_seq_reset();
    }
}

TEST_F(CoexModes, ATransmitResultWithoutLatencyStepsTheSequenceBy18Milliseconds)
{
    tt.run([] { COEX_CTS2S_SEND(30000, 0); });
    // With no latency in the result, the remainder drops by a fixed 18000 us, although the send
    // asked for 30000: 40000 - 18000 = 22000.
    wal_coex_cts2s_seq_start(40000);
    tt.run([] { WAL_COEX_CTS2S_RESULT(0, 0x80000001u, 0); });
    EXPECT_EQ(dev->cts2_remaining_us, 22000u);
    const auto l = logs("WAL_COEX_CTS2S_RESULT:");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[2], 0x80000001u) << "the valid status";
    EXPECT_EQ(l[0].args[3], 0u) << "no latency";
    /* The next send comes 18 ms on, covering what is left. */
    scalls().cts2s_sched.clear();
    // Stops 10 us short of the 18 ms step, so the two advances together pin the moment of the next
    // send.
    tt.advance(17990);
    EXPECT_TRUE(scalls().cts2s_sched.empty());
    tt.advance(10);
    ASSERT_EQ(scalls().cts2s_sched.size(), 1u);
    EXPECT_EQ(scalls().cts2s_sched[0].second - now_us(), 22000u);
    /* A result whose valid bit is clear reads as all ones. */
    mark();
    tt.run([] { WAL_COEX_CTS2S_RESULT(0, 1, 0); });
    EXPECT_EQ(logs("WAL_COEX_CTS2S_RESULT:")[0].args[2], 0xFFFFFFFFu);
}

TEST_F(CoexModes, ThePeriodStartAndEndTellThePolicyWithTheWeightReason)
{
    wal_coex_cts2s_period_start();
    dev->reason_bits = 0x4;
    wal_coex_cts2s_period_end(0);
    dev->reason_bits = 0x5;
    wal_coex_cts2s_period_end(0);
    // Starting reports {1, 0}. Ending with reason bits 0x4 gives reason 21, and with 0x5 reason
    // 13, so bit 0 changes the reason when both are set. The end takes bit 2 away and leaves bit
    // 0, hence the 0x1 checked last.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{1, 0}, {0, 21}, {0, 13}};
    EXPECT_EQ(scalls().cts2s_event, want);
    EXPECT_EQ(dev->reason_bits, 0x1u);
}

TEST_F(CoexModes, PspWithoutBtIdleTimeTakesTheDefaultsAndSetsError20)
{
    scalls().psp_state = 1;
    struct row {
        uint32_t min, idle;
        std::vector<uint32_t> params;
        uint32_t err;
    };
    // One missing value is enough to drop both: with a minimum interval of 6250 but no idle time,
    // the policy gets 7500 and 5000, not a mix. Only the row with both values passes them on and
    // leaves the error bit clear.
    const row rows[] = {
        {0, 0, {7500, 5000, 1}, 0x20}, {6250, 0, {7500, 5000, 1}, 0x20}, {6250, 3750, {6250, 3750, 1}, 0}};
    for (const row &r : rows) {
        // Forget the previous row's call and take out any pending error bit, so both checks at the
        // end of the loop speak for this row alone.
        scalls().psp_params.clear();
        (void)wal_coex_err_take(WAL_COEX_ACC_MNGR, 0);
        bt->min_interval = r.min;
        bt->bt_idle_us = r.idle;
        WAL_COEX_PSP();
        ASSERT_EQ(scalls().psp_params.size(), 1u);
        EXPECT_EQ(scalls().psp_params[0], r.params);
        EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_MNGR, 0) & WAL_COEX_ERR_PSP_DEFAULTS, r.err);
    }
}

TEST_F(CoexModes, ASecondPspExitIsRefusedOnlyWhileTheFirstRuns)
{
    dev->psp_peer = 3;
    scalls().reenter_exit_psp = 1; /* the policy's PSP manager exits again from within */
    WAL_COEX_EXIT_PSP(1);
    EXPECT_EQ(logs("WAL_COEX_EXIT_PSP: Exit PSP is already in progress").size(), 1u);
    // The policy saw a single exit, for peer 3 in the second byte. The nested call stopped before
    // reaching it.
    EXPECT_EQ(scalls().psp_vdev, (std::vector<uint32_t>{3u << 8}));
    EXPECT_EQ(dev->psp_peer, WAL_COEX_ID_NONE);
    EXPECT_EQ(dev->wlan_flags & WAL_COEX_WF_PSP_EXIT, 0u);
    auto l = logs("WAL_COEX_EXIT_PSP: Error");
    // The refused call logs its Error line too, so there are two. The first does not carry the
    // no-peer bit.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[0] & WAL_COEX_ERR_PSP_NO_PEER, 0u);
    /* Once it ended, another exit finds no peer: Error 0x2, no second log. */
    mark();
    WAL_COEX_EXIT_PSP(2);
    EXPECT_TRUE(logs("WAL_COEX_EXIT_PSP: Exit PSP is already in progress").empty());
    l = logs("WAL_COEX_EXIT_PSP: Error");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], WAL_COEX_ERR_PSP_NO_PEER);
    // The third argument repeats the value passed to this exit, which tells its line apart from
    // those of the first exit.
    EXPECT_EQ(l[0].args[2], 2u);
}

TEST_F(CoexModes, TheCriticalOcsToggleAlternatesTwelveMillisecondsOfWlanAndEightOfBt)
{
    dev->coex_policy_state = WAL_COEX_POLICY_CRIT_OCS;
    ivl->btsm_state = 2;
    // The first value is the whole cycle and the second BT's part of it, so WLAN gets 20000 - 8000
    // = 12000 us.
    ivl->toggle1_us = 20000;
    ivl->toggle2_us = 8000;
    // BT's turn applies group2 and WLAN's turn the requested group. They differ, so cur_group
    // shows whose turn it is.
    wb->group2 = 1;
    wb->req_group = 4;
    // Begin on BT's group, so that the first toggle has to change it to reach WLAN's turn.
    wal_coex_weight_group_apply(1, 0);
    tt.run([] { wal_coex_crit_ocs_toggle(); });
    EXPECT_EQ(wb->cur_group, 4u) << "WLAN's turn";
    EXPECT_EQ(wb->reason, 28u);
    // Two rounds show that each expiry arms the next one. Every turn is checked 10 us before its
    // end and again at its end.
    for (int round = 0; round < 2; round++) {
        tt.advance(11990);
        EXPECT_EQ(wb->cur_group, 4u);
        tt.advance(10);
        EXPECT_EQ(wb->cur_group, 1u) << "BT's turn after 12 ms";
        EXPECT_EQ(wb->reason, 27u);
        tt.advance(7990);
        EXPECT_EQ(wb->cur_group, 1u);
        tt.advance(10);
        EXPECT_EQ(wb->cur_group, 4u) << "WLAN's again after 8 ms";
    }
    /* Outside the critical OCS the timer does nothing. */
    dev->coex_policy_state = 0;
    // A full WLAN turn passes. Were the toggle still active, the group would now be BT's 1.
    tt.advance(12000);
    EXPECT_EQ(wb->cur_group, 4u);
}

TEST_F(CoexModes, ThePspLevelChoosesTheWeightGroup)
{
    struct row {
        uint8_t level, type8;
        uint32_t group;
    };
    // Levels 129 to 180 give group 4 whatever the count of type 8 is. At 128 and 181, just outside
    // that range, the count decides: 6 when there is one, 7 when there is none.
    const row rows[] = {{128, 1, 6}, {181, 1, 6}, {128, 0, 7}, {181, 0, 7}, {129, 0, 4}, {180, 1, 4}, {150, 0, 4}};
    for (const row &r : rows) {
        dev->psp_level = r.level;
        bt->count[8] = r.type8;
        wal_coex_psp_hook(1, 1);
        EXPECT_EQ(wb->cur_group, r.group) << (int)r.level;
        EXPECT_EQ(wb->reason, 11u);
        EXPECT_EQ(dev->psp_word & 1u, 1u);
    }
    // With a second argument of 0 the hook goes back to the requested group, under reason 12
    // instead of 11.
    wb->req_group = 2;
    wal_coex_psp_hook(1, 0);
    EXPECT_EQ(wb->cur_group, 2u);
    EXPECT_EQ(wb->reason, 12u);
    // With a first argument of 0 the hook stores the second one as it is and is not a switch
    // between groups.
    wal_coex_psp_hook(0, 77);
    EXPECT_EQ(dev->psp_value, 77u);
}

TEST_F(CoexModes, TheWlanActivityBitFollowsThePspPolicyAndMacZerosState)
{
    constexpr uint32_t reg = CXC_BASE + 0x518u;
    struct row {
        uint8_t policy;
        uint32_t wlan_state;
        bool bit;
    };
    // The bit needs both policy 2 and a WLAN state other than 0: states 1 and 4 set it, and state
    // 4 under policy 255 does not. Set and clear rows alternate, so a bit left over from the row
    // before would show.
    const row rows[] = {{2, 1, true}, {2, 0, false}, {0, 1, false}, {2, 4, true}, {255, 4, false}};
    for (const row &r : rows) {
        dev->last_policy = r.policy;
        dev->mac[0].wlan_state = r.wlan_state;
        wal_coex_wlan_act_reg_update();
        EXPECT_EQ((hwio_read(reg) >> 5 & 1u) != 0, r.bit) << (int)r.policy << "/" << r.wlan_state;
        // The register and the stored mask must agree after each update, so a change to one has to
        // reach the other.
        EXPECT_EQ((cfg->bmh_mask[WHAL_COEX_BMH_SEC] >> 5 & 1u) != 0, r.bit) << "the MAC coex layer's copy";
    }
}

TEST_F(CoexModes, TheWsiTimerRunsOnlyWhileEnabled)
{
    whal_coex_wsi_mode_set(0);
    tt.run([] { WAL_COEX_WSI_TMR(1); });
    // Two periods give two Error lines from one start: the timer arms itself again after each
    // check.
    tt.advance(dev->wsi_period_us);
    tt.advance(dev->wsi_period_us);
    auto l = logs("WAL_COEX_WSI: Error");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[0], WAL_COEX_ERR_WSI0);
    tt.run([] { WAL_COEX_WSI_TMR(0); });
    mark();
    // Three periods without a line show that the stop removed the timer, not just the next expiry.
    tt.advance(3 * dev->wsi_period_us);
    EXPECT_TRUE(logs("WAL_COEX_WSI: Error").empty());
    EXPECT_EQ(dev->wsi_enabled, 0u);
    /* Without WSI (mode 2) the check does no work. */
    whal_coex_wsi_mode_set(2);
    // Called directly, since the timer is stopped. It still writes its Error line, but with no
    // error bit set.
    WAL_COEX_WSI();
    l = logs("WAL_COEX_WSI: Error");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 0u);
}

TEST_F(CoexModes, TheStatisticsDumpReadsAndClearsTheConcurrencyCounters)
{
    // Each register packs two 16-bit counters: 0x00070003 holds 7 in the upper half and 3 in the
    // lower, and the dump has to log them apart.
    hw_coex::reg_set(CXC_BASE + 0x6B4, 0x00070003u); /* bt_rx_req 7, bt_tx_req 3 */
    hw_coex::reg_set(CXC_BASE + 0x62C, 0x00090011u); /* wl_tx_req_ack 9, wl_tx_req 17 */
    // Clears the write log after the counters are set up, so the writes checked below are the
    // dump's own.
    hw_model::write_log_clear();
    wal_coex_stats_dump(WAL_COEX_STATS_CONC | WAL_COEX_STATS_PDG);
    const auto l = logs("COEX_STATS_CONC_CNTRS:");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].args[0], 3u);
    EXPECT_EQ(l[0].args[1], 7u);
    EXPECT_EQ(l[2].args[6], 9u);
    EXPECT_EQ(l[2].args[7], 17u);
    // A single write of all ones to the clear register resets the counters, which is why both read
    // 0 afterwards. The values logged above must therefore be read before it.
    EXPECT_EQ(writes_to(CXC_CONC_CLEAR), (std::vector<uint32_t>{0xFFFFFFFFu}));
    EXPECT_EQ(hwio_read(CXC_BASE + 0x6B4), 0u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x62C), 0u);
    EXPECT_EQ(logs("COEX_STATS_PDG_CNTRS:").size(), 1u);
    /* Without a coex MAC: the invalid id, nothing read or cleared. */
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    mark();
    hw_model::write_log_clear();
    wal_coex_stats_dump(WAL_COEX_STATS_CONC);
    const auto inv = logs("COEX_STATS_BT: Invalid mac ID");
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].args[0], 255u);
    EXPECT_TRUE(logs("COEX_STATS_CONC_CNTRS:").empty());
    EXPECT_TRUE(writes_to(CXC_CONC_CLEAR).empty());
}

TEST_F(CoexModes, TheThroughputMonitorClassifiesTheLoadUnderTheDefaultThresholds)
{
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(0);
    ASSERT_NE(t, nullptr);
    struct row {
        uint32_t start, total, cong, state;
    };
    // State 1 is light load and 3 is heavy. A total of 10 brings heavy down to light, and 25
    // brings light up to heavy. At 13 the congestion matters: 9 lets heavy drop to light, 10 does
    // not. At 15 with congestion 10 the result is the starting state, which keeps the monitor from
    // flipping back and forth around one value.
    const row rows[] = {
        {3, 10, 5, 1},
        {3, 25, 0, 3},
        {1, 25, 0, 3},
        {3, 13, 9, 1},
        {3, 13, 10, 3},
        {1, 10, 101, 1},
        {3, 10, 101, 3}, /* congestion above 100 % changes nothing */
        {1, 15, 10, 1},
        {3, 15, 10, 3}, /* in the band between the thresholds: kept */
    };
    for (const row &r : rows) {
        // The result depends on the state before the call, so each row sets its own instead of
        // carrying on from the last one.
        t->state = r.start;
        EXPECT_EQ(wal_coex_tput_mon_classify(0, r.total, r.cong), r.state) << r.total << "/" << r.cong;
    }
}

TEST_F(CoexModes, AMonitorPeriodOfLightLoadRaisesTheManagerAndAStuckCounterIsCounted)
{
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(0);
    t->period_us = 1000000;
    t->phase = 0;
    t->state = WAL_COEX_TPUT_HEAVY;
    hw_coex::reg_set(CXC_OBSS_CTRL, 1);
    // An all-ones reading is what the monitor counts as a stuck counter. It raises t->stuck and
    // bit 6 of the control register below.
    hw_coex::reg_set(CXC_OBSS_MAC0, 0xFFFFFFFFu);
    hw_coex::reg_set(CXC_TX_BUSY, 1000);
    hw_coex::reg_set(CXC_RX_BUSY, 1000);
    // The first tick only provides the starting readings of 1000. The load comes from the
    // difference at the next tick: 51000 - 1000 = 50000 of a 1000000 us period, which is 5 % each
    // way.
    wal_coex_tput_mon_tick(0);
    /* 5 % transmit and 5 % receive of the period. */
    hw_coex::reg_set(CXC_TX_BUSY, 51000);
    hw_coex::reg_set(CXC_RX_BUSY, 51000);
    mark();
    wal_coex_tput_mon_tick(0);
    EXPECT_EQ(t->state, WAL_COEX_TPUT_LIGHT);
    EXPECT_EQ(t->last_total, 10u);
    EXPECT_EQ(t->stuck, 1u);
    EXPECT_NE(hwio_read(CXC_OBSS_CTRL) & 0x40u, 0u) << "bit 6: a counter read all ones";
    // Counts only the manager runs whose third argument is 2 and fourth is 57, the pair that marks
    // the monitor's stimulus. Runs for other reasons don't disturb the check.
    size_t raised = 0;
    for (const auto &l : logs("WAL_COEX_MNGR:"))
        raised += l.args[2] == 2 && l.args[3] == 57 ? 1u : 0u;
    EXPECT_EQ(raised, 1u);
    const auto cca = logs("COEX_WIFI_TPUT_MON_CCA:");
    ASSERT_EQ(cca.size(), 1u);
    // One hex digit each for the MAC, the old state and the new one.
    EXPECT_EQ(cca[0].args[0], 0x031u) << "MAC 0, heavy to light";
    // Transmit and receive percentages take one byte each, 5 and 5.
    EXPECT_EQ(cca[0].args[1], 0x0505u);
    /* The same load again: no change, no stimulus. */
    hw_coex::reg_set(CXC_TX_BUSY, 101000);
    // Up by 50000 once more, so the total is again 10 and the state stays light.
    hw_coex::reg_set(CXC_RX_BUSY, 101000);
    mark();
    wal_coex_tput_mon_tick(0);
    raised = 0;
    for (const auto &l : logs("WAL_COEX_MNGR:"))
        raised += l.args[2] == 2 && l.args[3] == 57 ? 1u : 0u;
    EXPECT_EQ(raised, 0u);
    /* A busy counter that went back gives 0, not a wrapped percentage. */
    hw_coex::reg_set(CXC_TX_BUSY, 5);
    hw_coex::reg_set(CXC_RX_BUSY, 5);
    wal_coex_tput_mon_tick(0);
    EXPECT_EQ(t->last_total, 0u);
}

TEST_F(CoexModes, ThePowerEventsEnableTheMonitorOnAWakeAndDisableItOnASleep)
{
    wal_coex_tput_mon *t = wal_coex_tput_mon_get(0);
    struct row {
        uint32_t event, state;
        uint32_t power_after;
        uint8_t enabled_after;
    };
    // Start from a state that the first row's wake changes, because an event that brings the same
    // state is ignored.
    dev->mac[0].power_state = 1;
    const row rows[] = {
        {WAL_COEX_PWR_WAKE, 2, 2, 1},
        {WAL_COEX_PWR_WAKE, 2, 2, 1}, /* the same state: nothing */
        {WAL_COEX_PWR_SLEEP, 3, 3, 0},
        {WAL_COEX_PWR_WAKE, 1, 3, 0}, /* a wake to another state: nothing */
        {0x100, 2, 3, 0},
        {WAL_COEX_PWR_WAKE, 2, 2, 1},
    };
    // The rows build on each other: the power state one row leaves is where the next begins. The
    // sleep in the third row is what makes the last wake count as a change again.
    for (const row &r : rows) {
        tt.run([&] { wal_coex_tput_mon_power(r.event, 0, r.state); });
        EXPECT_EQ(dev->mac[0].power_state, r.power_after) << r.event << "/" << r.state;
        EXPECT_EQ(t->enabled, r.enabled_after) << r.event << "/" << r.state;
    }
    // The last row left the monitor enabled, so its timer has to be in a timer list.
    EXPECT_NE(t->timer.next, CMNOS_TIMER_NOT_LISTED) << "the monitor's periodic timer runs";
    /* A MAC past the table changes nothing. */
    tt.run([] { wal_coex_tput_mon_power(WAL_COEX_PWR_SLEEP, 7, 1); });
    // MAC 0's monitor must stay as it was, so an index out of range may not fall back to the first
    // entry.
    EXPECT_EQ(t->enabled, 1u);
}

}  // namespace
