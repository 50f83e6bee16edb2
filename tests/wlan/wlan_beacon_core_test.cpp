/*
 * The beacon core of a station vdev over WAL pdev and vdev records: its
 * beacon parameters, the resync arbiter's hold (one power vote, one 5 s
 * watchdog) and its release at the next beacon, and the wake schedule
 * handed to the WAL's sleep configuration.  The vdev's TSF and the TSF of
 * its last beacon come from the test; the test thread is "WLAN BE" with
 * its timers on a virtual clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_model.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_beacon_testing.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;

constexpr uint64_t kBi = 102400; /* 100 TU in µs */
uint64_t g_tsf, g_last_bcn;
uint64_t cur_tsf(wlan_vdev *) { return g_tsf; }
uint64_t last_bcn(wlan_vdev *) { return g_last_bcn; }
const wlan_beacon_tsf_ops k_tsf = {cur_tsf, last_bcn};

class BeaconCore : public WlanDevTest<4> {
protected:
    wal_pdev wp_{};
    wlan_pm_arbiter arb_{};
    virtual_rt0::Thread rt_;
    wlan_vdev *v_ = nullptr;
    wlan_beacon_ctx *c_ = nullptr;

    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        ASSERT_TRUE(rt_.enter());
        wlan_beacon_ctx_reset();
        wal_vdev_bcn_state_reset();
        wlan_beacon_tsf_ops_set(&k_tsf);
        mac0_arb_on(&wp_, &arb_);
        v_ = station(1);
        ASSERT_EQ(wlan_beacon_vdev_attach(v_), 0u);
        c_ = wlan_beacon_ctx_get(v_);
        ASSERT_NE(c_, nullptr);
        g_tsf = 50 * kBi + 1000;
        g_last_bcn = 50 * kBi;
        c_->base_tsf = 50 * kBi;
    }
    void TearDown() override
    {
        wlan_beacon_ctx_reset();
        wlan_beacon_tsf_ops_set(nullptr);
        mac0_arb_off();
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    wlan_vdev *station(uint32_t id) { return up_station(id, &wp_); }
    /* When timer B expires (UINT64_MAX: not armed). */
    uint64_t timer_b_due() const
    {
        for (const cmnos_timer *t = rt_.blk.timers.head; t != nullptr && t != CMNOS_TIMER_NOT_LISTED; t = t->next)
            if (t == &c_->timer_b)
                return t->expiry;
        return UINT64_MAX;
    }
    /* A sleep configuration the beacon core never writes, to see whether
     * it wrote one since. */
    void mark_sleep_cfg()
    {
        wal_sta_bt_cfg m{};
        m.next_tsf = 1;
        m.sleep_dur = 1;
        (void)wal_sta_bt_sleep_config(v_->wal_vdev_ptr, &m);
    }
    bool sleep_cfg_written() const { return sleep_cfg() != nullptr && sleep_cfg()->next_tsf != 1; }
    const wal_sta_bt_cfg *sleep_cfg() const { return wal_sta_bt_sleep_config_last(v_->wal_vdev_ptr); }
    /* The arbiter votes of the vdev's client (module 17) since mark. */
    static std::vector<uint32_t> votes_since(uint32_t mark)
    {
        std::vector<uint32_t> out;
        for (const log_rec &r : logs_since(mark, "PS_STA_PM_ARB_RESOLVE:"))
            if ((r.args[0] & 0xFF) == WLAN_BCN_PM_MODULE)
                out.push_back((r.args[0] >> 8) & 0xFF);
        return out;
    }
    void advance_s(uint64_t s)
    {
        virtual_rt0::now_us() += s * 1000000;
        rt_.run();
    }
};

TEST_F(BeaconCore, TwoRequestsMakeOneHoldAndTheNextBeaconReleasesBoth)
{
    const uint32_t mark = wlan_log_mem_written();
    BEACON_RESYNC_ARBITER_REQUEST(v_, 4, reinterpret_cast<const void *>(0x1234));
    BEACON_RESYNC_ARBITER_REQUEST(v_, 5, nullptr);
    EXPECT_EQ(wlan_beacon_resync_holders(v_), (1u << 4) | (1u << 5));
    EXPECT_EQ(votes_since(mark), (std::vector<uint32_t>{3}));
    EXPECT_EQ(wp_.power_state, 2u);
    EXPECT_NE(c_->flags & WLAN_BCN_F_HOLD, 0);
    EXPECT_EQ(timer_b_due(), virtual_rt0::now_us() + WLAN_BCN_RESYNC_HOLD_US);
    const auto req = logs_since(mark, "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d, caller=%p");
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].args, (std::vector<uint32_t>{1, 4, 0x1234}));

    /* An unknown client id is logged and changes nothing. */
    const uint32_t mark2 = wlan_log_mem_written();
    BEACON_RESYNC_ARBITER_REQUEST(v_, 7, nullptr);
    BEACON_RESYNC_ARBITER_REQUEST(v_, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(logs_since(mark2, "BEACON_RESYNC_ARBITER_REQUEST:").size(), 2u);
    EXPECT_EQ(wlan_beacon_resync_holders(v_), (1u << 4) | (1u << 5));
    EXPECT_TRUE(votes_since(mark2).empty());

    /* The next beacon: the schedule, both released, one sleep vote. */
    wlan_beacon_sta_beacon_rx(v_);
    ASSERT_NE(sleep_cfg(), nullptr);
    EXPECT_EQ(sleep_cfg()->next_tsf, 51 * kBi);
    EXPECT_EQ(wlan_beacon_resync_holders(v_), 0u);
    EXPECT_EQ(votes_since(mark), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(wp_.power_state, 1u);
    EXPECT_EQ(c_->flags & WLAN_BCN_F_HOLD, 0);
    EXPECT_EQ(timer_b_due(), UINT64_MAX);
}

TEST_F(BeaconCore, TheWatchdogRunsOnlyWithAHoldAndRecomputesWhenTheBeaconsAreStale)
{
    /* Without a hold the watchdog does nothing. */
    mark_sleep_cfg();
    wlan_beacon_resync_watchdog(&c_->timer_b, (uint32_t)(uintptr_t)c_);
    EXPECT_FALSE(sleep_cfg_written());
    EXPECT_EQ(timer_b_due(), UINT64_MAX);

    BEACON_RESYNC_ARBITER_REQUEST(v_, 4, nullptr);
    /* Beacons within two intervals: re-armed, nothing recomputed. */
    g_last_bcn = g_tsf - 2048 * 100;
    advance_s(5);
    EXPECT_FALSE(sleep_cfg_written());
    EXPECT_EQ(timer_b_due(), virtual_rt0::now_us() + WLAN_BCN_RESYNC_HOLD_US);
    /* More than two intervals apart (either way): recomputed, still held. */
    for (const int64_t off : {int64_t{-1}, int64_t{1}}) {
        g_last_bcn = g_tsf + (uint64_t)(off * (2048 * 100 + 1));
        c_->base_tsf = 50 * kBi;
        mark_sleep_cfg();
        advance_s(5);
        ASSERT_TRUE(sleep_cfg_written()) << off;
        EXPECT_EQ(sleep_cfg()->next_tsf, 51 * kBi);
        EXPECT_EQ(wlan_beacon_resync_holders(v_), 1u << 4);
        EXPECT_EQ(timer_b_due(), virtual_rt0::now_us() + WLAN_BCN_RESYNC_HOLD_US);
    }
}

TEST_F(BeaconCore, TheWakeScheduleFollowsIntervalDtimListenIntervalAndMode)
{
    struct tcase {
        const char *name;
        uint16_t bi, dtim, listen, mode;
        uint64_t base, tsf;
        uint16_t align;
        uint64_t first, intval;
    };
    const uint64_t b11 = 50 * kBi + 11 * 1024;
    const uint64_t t11 = (50 * kBi + 11 * 1024) / 1024; /* in TU */
    const tcase cases[] = {
        {"dtim 3, listen 1", 100, 3, 1, 0, 50 * kBi, 50 * kBi + 1000, 0, 51 * kBi, 102400},
        {"dtim 2, listen 3", 100, 2, 3, 0, 50 * kBi, 50 * kBi + 1000, 0, 52 * kBi, 307200},
        {"bi 1000", 1000, 3, 1, 0, 5 * 1024000, 5 * 1024000 + 1000, 0, 7 * 1024000, 1024000},
        {"11 TU off the grid", 100, 1, 1, 0, b11, b11 + 1000, 7, (t11 - t11 % 7) * 1024 + kBi, 102400},
        {"off the grid, no alignment period", 100, 1, 1, 0, b11, b11 + 1000, 0, (t11 - 11) * 1024 + kBi, 102400},
        {"mode 3", 100, 3, 1, 3, 50 * kBi, 50 * kBi + 1000, 0, 53 * kBi, 3 * kBi},
        {"base far behind the TSF", 100, 1, 1, 0, 10 * kBi, 50 * kBi + 1000, 0, 51 * kBi, 102400},
        {"bi 0 is 100", 0, 3, 1, 0, 50 * kBi, 50 * kBi + 1000, 0, 51 * kBi, 102400},
        {"base ahead of the TSF", 100, 1, 1, 0, 90 * kBi, 50 * kBi + 1000, 0, 51 * kBi, 102400},
    };
    for (const tcase &k : cases) {
        SCOPED_TRACE(k.name);
        c_->bcn_intval = k.bi;
        c_->dtim_period = k.dtim;
        c_->listen_intval = k.listen;
        c_->bcn_mode = k.mode;
        c_->base_tsf = k.base;
        c_->link.align_period = k.align;
        const uint64_t bi_us = (k.bi ? k.bi : 100) * 1024ull;
        const uint64_t next_dtim = wlan_beacon_sta_sched(v_, k.tsf, 0);
        ASSERT_NE(sleep_cfg(), nullptr);
        EXPECT_EQ(sleep_cfg()->next_tsf, k.first);
        EXPECT_EQ(sleep_cfg()->sleep_dur, k.intval);
        EXPECT_EQ(c_->wake_intval, k.intval);
        EXPECT_EQ(sleep_cfg()->period2, bi_us * k.dtim);
        EXPECT_EQ(next_dtim % 1024, 0u);
        wal_vdev_bcn_state_reset();
    }
    /* A DTIM period of 0 is stored back as 1 and takes the listen interval as 1. */
    c_->bcn_intval = 100;
    c_->dtim_period = 0;
    c_->listen_intval = 4;
    c_->bcn_mode = 0;
    c_->base_tsf = 50 * kBi;
    wlan_beacon_sta_sched(v_, 50 * kBi + 1000, 0);
    EXPECT_EQ(c_->dtim_period, 1u);
    EXPECT_EQ(sleep_cfg()->sleep_dur, 102400u);
    EXPECT_EQ(sleep_cfg()->next_tsf, 51 * kBi);
}

TEST_F(BeaconCore, ParametersListenIntervalBeaconIntervalAndDtimCount)
{
    /* Listen interval: 0 stores 1 (no change from the initial 1). */
    const uint32_t mark = wlan_log_mem_written();
    wlan_set_listen_interval(v_, 0);
    EXPECT_EQ(c_->listen_intval, 1u);
    EXPECT_EQ(c_->flags & WLAN_BCN_F_LI_CHANGED, 0);
    /* A change sets bit 5 and, connected, requests client 5. */
    wlan_set_listen_interval(v_, 3);
    EXPECT_EQ(c_->listen_intval, 3u);
    EXPECT_NE(c_->flags & WLAN_BCN_F_LI_CHANGED, 0);
    EXPECT_EQ(wlan_beacon_resync_holders(v_), 1u << 5);
    EXPECT_EQ(logs_since(mark, "wlan_set_listen_interval[%d]: listenIntervalB=%d").size(), 2u);
    wlan_beacon_resync_release_all(v_);
    /* Not connected: no request. */
    v_->vdev_state = 0;
    wlan_set_listen_interval(v_, 5);
    EXPECT_EQ(wlan_beacon_resync_holders(v_), 0u);
    v_->vdev_state = WLAN_VDEV_STATE_UP;

    /* Beacon interval: kept, WAL parameter 60 in µs; 0 does nothing. */
    wal_vdev_param_calls_clear();
    wlan_beacon_set_interval(v_, 200);
    wlan_beacon_set_interval(v_, 0);
    EXPECT_EQ(wlan_vdev_get_beacon_interval(v_), 200u);
    wal_vdev_param_call calls[4];
    ASSERT_EQ(wal_vdev_param_calls(calls, 4), 1u);
    EXPECT_EQ(calls[0].param_id, WAL_VDEV_PARAM_BCN_INTVAL);
    EXPECT_EQ(calls[0].value, 204800u);
    EXPECT_EQ(wlan_vdev_get_beacon_interval(wlan_vdev_find_vdev(dev_, 2)), 100u); /* no context */

    /* DTIM: the period clears the count (unless the vdev keeps it); the
     * update counts down and wraps to period - 1. */
    wlan_beacon_set_dtim_period(v_, 3);
    wlan_beacon_set_dtim_period(v_, 0);
    EXPECT_EQ(c_->dtim_period, 3u);
    std::vector<uint32_t> counts;
    for (int i = 0; i < 4; i++) {
        wlan_beacon_dtim_update(v_);
        counts.push_back(c_->dtim_count);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 1, 0, 2}));
    v_->vdev_flags |= 1u << 2;
    wlan_beacon_set_dtim_period(v_, 4);
    EXPECT_EQ(c_->dtim_count, 2u);
    v_->vdev_flags = 0;
    wlan_beacon_set_dtim_period(v_, 4);
    EXPECT_EQ(c_->dtim_count, 0u);
    c_->dtim_period = 0;
    wlan_beacon_dtim_update(v_);
    EXPECT_EQ(c_->dtim_count, 0u);
}

/* A hold on a connected station switches its beacon reception on in the
 * WAL vdev's filter (which stays on after the hold) and, when the context
 * asks for it, takes the pdev's beacon filter user bit for the hold only;
 * a station that is not connected changes no filter. */
TEST_F(BeaconCore, AHoldOpensTheBeaconFiltersOfAConnectedStation)
{
    /* A BSS slot beyond the two dedicated ones: the vdev's beacon filter is
     * the pdev's user bit 0x80, beside the hold's 0x200. */
    v_->wal_vdev_ptr->bss_id[0] = 2;
    struct row {
        uint8_t connected, asks;
        uint16_t during, after;
    } const rows[] = {
        {1, 0, 0x80, 0x80},
        {1, 1, 0x80 | WLAN_BCN_HOLD_PDEV_FILTER_BIT, 0x80},
        {0, 1, 0, 0},
    };
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n++);
        wp_.rx_filter_users_10 = 0;
        v_->vdev_state = r.connected ? WLAN_VDEV_STATE_UP : 0u;
        c_->hold_pdev_filter = r.asks;
        BEACON_RESYNC_ARBITER_REQUEST(v_, WLAN_BCN_RESYNC_CLIENT_VDEV_MGR, nullptr);
        ASSERT_NE(c_->flags & WLAN_BCN_F_HOLD, 0);
        EXPECT_EQ(wp_.rx_filter_users_10, r.during);
        wlan_beacon_resync_release_all(v_);
        EXPECT_EQ(c_->flags & WLAN_BCN_F_HOLD, 0);
        EXPECT_EQ(wp_.rx_filter_users_10, r.after);
    }
    /* A delete during a hold gives the pdev's bit back too. */
    v_->vdev_state = WLAN_VDEV_STATE_UP;
    c_->hold_pdev_filter = 1;
    BEACON_RESYNC_ARBITER_REQUEST(v_, WLAN_BCN_RESYNC_CLIENT_VDEV_MGR, nullptr);
    EXPECT_NE(wp_.rx_filter_users_10 & WLAN_BCN_HOLD_PDEV_FILTER_BIT, 0);
    wlan_beacon_vdev_detach(v_);
    EXPECT_EQ(wp_.rx_filter_users_10 & WLAN_BCN_HOLD_PDEV_FILTER_BIT, 0);
    wp_.rx_filter_users_10 = 0;
    v_->wal_vdev_ptr->bss_id[0] = 0;
}

/* The unit-test command: case 0 switches the vdev's beacons through WAL
 * parameter 42 (0 or 1 only), case 1 reports the MAC's slot time from bits
 * 10-25 of its slot register; a short, unknown or vdev-less command only
 * writes the first line. */
TEST_F(BeaconCore, TheUnitTestCommandSwitchesBeaconsAndReadsTheSlotTime)
{
    constexpr uint32_t kSlotReg = WHAL_PMAC0_REGS + 0x1502Cu;
    whal_dev h{};
    h.regs = WHAL_PMAC0_REGS;
    wp_.whal = &h;
    hw_model::poke(kSlotReg, 0xFC00u << 10 | 0x3FFu); /* slot time 0xFC00, other bits set */
    const std::string kFirst = "wlan_beacon_unit_test: num_args=%d, test_case=%d";
    const std::string kStartStop = "wlan_unit_test_beacon_start_stop: test_case=%d";
    const std::string kSlot = "wlan_beacon_unit_test_slot_time %d";
    struct row {
        std::vector<uint32_t> args;
        uint32_t vdev;
        int32_t param42; /* -1: not set */
        int32_t start_stop;
        int32_t slot;
    } const rows[] = {
        {{0, 1}, 1, 1, 1, -1},
        {{0, 0}, 1, 0, 0, -1},
        {{0, 2}, 1, -1, -1, -1}, /* neither on nor off */
        {{0}, 1, -1, -1, -1},    /* no value */
        {{1}, 1, -1, -1, 0xFC00},
        {{7, 1}, 1, -1, -1, -1},
        {{0, 1}, 9, -1, -1, -1}, /* no such vdev */
        {{}, 1, -1, -1, -1},
    };
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n++);
        wal_vdev_param_calls_clear();
        const uint32_t mark = wlan_log_mem_written();
        wlan_beacon_unit_test((uint32_t)r.args.size(), r.args.empty() ? nullptr : r.args.data(), r.vdev);
        const auto first = logs_since(mark, kFirst);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].args[0], r.args.size());
        wal_vdev_param_call calls[4];
        const uint32_t nc = wal_vdev_param_calls(calls, 4);
        if (r.param42 < 0) {
            EXPECT_EQ(nc, 0u);
        } else {
            ASSERT_EQ(nc, 1u);
            EXPECT_EQ(calls[0].param_id, 42u);
            EXPECT_EQ(calls[0].value, (uint32_t)r.param42);
        }
        const auto ss = logs_since(mark, kStartStop);
        EXPECT_EQ(ss.size(), r.start_stop < 0 ? 0u : 1u);
        if (!ss.empty()) {
            EXPECT_EQ(ss[0].args[0], (uint32_t)r.start_stop);
        }
        const auto sl = logs_since(mark, kSlot);
        EXPECT_EQ(sl.size(), r.slot < 0 ? 0u : 1u);
        if (!sl.empty()) {
            EXPECT_EQ(sl[0].args[0], (uint32_t)r.slot);
        }
    }
    hw_model::poke(kSlotReg, 0);
    wp_.whal = nullptr;
}

/* An access point or IBSS vdev that comes up takes its hardware link's
 * TBTT timing into the WAL: which period and time of the record depends on
 * the mode, flag bytes and sub-mode; a station, or a record without a
 * period, programs nothing.  An access point's up (re)registers its
 * kind-4 WAL answer once, and its delete removes it. */
TEST_F(BeaconCore, BeaconingVdevsTakeTheirLinksTimingAndAnAccessPointItsWalAnswer)
{
    wal_event_handler_reset();
    struct row {
        uint8_t opmode, sub, flag0, flag1;
        uint32_t p1, p2;
        uint64_t period, tbtt; /* expected; period 0: nothing programmed */
    } const rows[] = {
        {WLAN_IC_OPMODE_AP, 0, 1, 1, 1000, 2000, 2000, 4},
        {WLAN_IC_OPMODE_IBSS, 0, 1, 0, 1000, 2000, 1000, 3},
        {WLAN_IC_OPMODE_IBSS, 0, 0, 0, 1000, 2000, 1000, 1},
        {WLAN_IC_OPMODE_IBSS, 2, 0, 0, 1000, 2000, 1000, 2},
        {WLAN_IC_OPMODE_IBSS, 0, 0, 1, 1000, 2000, 1000, 2},
        {WLAN_IC_OPMODE_AP, 0, 0, 0, 1000, 0, 0, 0}, /* no timing on the link yet */
        {WLAN_IC_OPMODE_STA, 0, 0, 0, 1000, 2000, 0, 0},
    };
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n++);
        wlan_vdev *v = station(2);
        v->ic_opmode = r.opmode;
        v->sub_opmode = r.sub;
        v->wal_vdev_ptr->vdev_type = r.opmode == WLAN_IC_OPMODE_AP     ? WAL_VDEV_TYPE_AP
                                     : r.opmode == WLAN_IC_OPMODE_IBSS ? WAL_VDEV_TYPE_IBSS
                                                                       : WAL_VDEV_TYPE_STA;
        ASSERT_EQ(wlan_beacon_vdev_attach(v), 0u);
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v->wal_vdev_ptr);
        ASSERT_NE(st, nullptr);
        st->period = 7;
        st->next_send = 7;
        /* T1 to T4 hold 1 to 4 TU of TSF, high word included. */
        wlan_bcn_link_timing lt{};
        lt.flag0 = r.flag0;
        lt.flag1 = r.flag1;
        lt.p1 = r.p1;
        lt.p2 = r.p2;
        uint32_t *ts[4] = {lt.t1, lt.t2, lt.t3, lt.t4};
        for (uint32_t i = 0; i < 4; i++) {
            ts[i][0] = (i + 1) * 1024u;
            ts[i][1] = 1;
        }
        wlan_vdev_event lte{WLAN_BCN_EVT_LINK_TIMING, (uintptr_t)&lt, {}};
        wlan_vdev_event_notify(v, &lte);
        wlan_vdev_event up{WLAN_VDEV_EVT_UP, 0, {}};
        wlan_vdev_event_notify(v, &up);
        if (r.period == 0) {
            EXPECT_EQ(st->period, 7u);
            EXPECT_EQ(st->next_send, 7u);
        } else {
            EXPECT_EQ(st->period, r.period);
            EXPECT_EQ(st->next_send, (1ull << 32) + r.tbtt * 1024u);
        }
        const bool ap = r.opmode == WLAN_IC_OPMODE_AP;
        EXPECT_EQ(wal_event_handler_count(WAL_EVENT_KIND_BCN_AP), ap ? 1u : 0u);
        if (ap) {
            EXPECT_EQ(wal_event_handler_ask(WAL_EVENT_KIND_BCN_AP), 25600);
            wlan_vdev_event_notify(v, &up);
            EXPECT_EQ(wal_event_handler_count(WAL_EVENT_KIND_BCN_AP), 1u);
        }
        wlan_beacon_vdev_detach(v);
        EXPECT_EQ(wal_event_handler_count(WAL_EVENT_KIND_BCN_AP), 0u);
    }
    wal_event_handler_reset();
}

/* An IBSS vdev's schedule keeps its link's timing and hands the WAL only
 * the beacon interval (as its beacon period too) and half of it, then
 * releases the resync clients like a station's. */
TEST_F(BeaconCore, AnIbssScheduleHandsTheWalOnlyTheBeaconIntervalAndHalfOfIt)
{
    wlan_vdev *v = station(2);
    v->ic_opmode = WLAN_IC_OPMODE_IBSS;
    v->wal_vdev_ptr->vdev_type = WAL_VDEV_TYPE_IBSS;
    ASSERT_EQ(wlan_beacon_vdev_attach(v), 0u);
    wlan_beacon_ctx *c = wlan_beacon_ctx_get(v);
    c->bcn_intval = 200;
    c->dtim_period = 3;
    c->listen_intval = 2;
    wlan_bcn_link_timing lt{};
    lt.flag0 = 1;
    lt.p1 = 204800;
    lt.t3[0] = 5 * 204800;
    c->link = lt;
    BEACON_RESYNC_ARBITER_REQUEST(v, WLAN_BCN_RESYNC_CLIENT_VDEV_MGR, nullptr);
    ASSERT_EQ(wlan_beacon_resync_holders(v), 1u << WLAN_BCN_RESYNC_CLIENT_VDEV_MGR);
    EXPECT_EQ(wlan_beacon_sta_sched(v, 77 * kBi, 0), 0u);
    const wal_sta_bt_cfg *cfg = wal_sta_bt_sleep_config_last(v->wal_vdev_ptr);
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->first_word, 204800u);
    EXPECT_EQ(cfg->sleep_dur, 204800u);
    EXPECT_EQ(cfg->cfg_period, 102400u);
    EXPECT_EQ(cfg->next_tsf, 0u);
    EXPECT_EQ(cfg->period2, 0u);
    EXPECT_EQ(cfg->sleep_count, 0u);
    const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v->wal_vdev_ptr);
    EXPECT_EQ(st->period, 204800u);
    EXPECT_EQ(st->next_send, 5u * 204800u);
    EXPECT_EQ(wlan_beacon_resync_holders(v), 0u);
    EXPECT_EQ(c->flags & WLAN_BCN_F_HOLD, 0);
    wlan_beacon_vdev_detach(v);
}

TEST_F(BeaconCore, DeleteEndsTheHoldAndReturnsTheClient)
{
    BEACON_RESYNC_ARBITER_REQUEST(v_, 6, nullptr);
    EXPECT_EQ(wp_.power_state, 2u);
    wlan_beacon_vdev_detach(v_);
    EXPECT_EQ(wlan_beacon_ctx_get(v_), nullptr);
    EXPECT_EQ(wp_.power_state, 1u);
    EXPECT_EQ(timer_b_due(), UINT64_MAX);
    EXPECT_EQ(arb_.w_list, nullptr);
    /* Everything is a no-op without context. */
    BEACON_RESYNC_ARBITER_REQUEST(v_, 4, nullptr);
    wlan_set_listen_interval(v_, 2);
    EXPECT_EQ(wlan_beacon_sta_sched(v_, 1000, 0), 0u);
    EXPECT_EQ(wp_.power_state, 1u);
    /* A link timing record delivered as vdev event 18 is kept. */
    ASSERT_EQ(wlan_beacon_vdev_attach(v_), 0u);
    wlan_bcn_link_timing lt{};
    lt.align_period = 25;
    wlan_vdev_event e{WLAN_BCN_EVT_LINK_TIMING, (uintptr_t)&lt, {}};
    wlan_vdev_event_notify(v_, &e);
    EXPECT_EQ(wlan_beacon_ctx_get(v_)->link.align_period, 25u);
}

// A vdev's beacon offloads are entries of its MAC's offload list, one per
// kind; the station kind only a station takes.  Release and delete take
// every entry of the vdev off.
TEST_F(BeaconCore, TheOffloadListKeepsAVdevsEntriesByKindOnItsMac)
{
    wlan_vdev *ap = station(2);
    ap->ic_opmode = WLAN_IC_OPMODE_AP;
    wlan_vdev *other = station(3);
    other->mac_id = 1;
    const uint32_t mark = wlan_log_mem_written();
    const struct {
        wlan_vdev *vdev;
        uint32_t kind, enable, status;
    } rows[] = {
        {v_, WLAN_BCN_OFFLOAD_STA, 1, 0},
        {ap, WLAN_BCN_OFFLOAD_STA, 1, 2},
        {ap, 1, 1, 0},
        {v_, WLAN_BCN_OFFLOAD_KINDS, 1, 2},
        {nullptr, WLAN_BCN_OFFLOAD_STA, 1, 2},
        {other, WLAN_BCN_OFFLOAD_STA, 1, 0},
        {v_, 5, 1, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(wlan_beacon_offload_start(r.vdev, r.kind, r.enable), r.status)
            << (r.vdev != nullptr ? r.vdev->vdev_id : 99) << " kind " << r.kind;
    EXPECT_EQ(logs_since(mark, "wlan_beacon_offload_start: vdev_id=%d, kind=%d, enable=%d").size(), 4u);
    EXPECT_EQ(wlan_beacon_offload_kinds(v_), (1u << WLAN_BCN_OFFLOAD_STA) | (1u << 5));
    EXPECT_EQ(wlan_beacon_offload_kinds(ap), 1u << 1) << "the refused station kind left nothing";
    EXPECT_EQ(wlan_beacon_offload_list(0, WLAN_BCN_OFFLOAD_STA), 1ull << 1);
    EXPECT_EQ(wlan_beacon_offload_list(1, WLAN_BCN_OFFLOAD_STA), 1ull << 3) << "each MAC its own list";
    EXPECT_EQ(wlan_beacon_offload_list(0, 1), 1ull << 2);
    /* Stopping one kind keeps the others. */
    EXPECT_EQ(wlan_beacon_offload_start(v_, 5, 0), 0u);
    EXPECT_EQ(wlan_beacon_offload_kinds(v_), 1u << WLAN_BCN_OFFLOAD_STA);
    /* Release takes all of a vdev's entries, and only its own. */
    EXPECT_EQ(wlan_beacon_offload_start(v_, 5, 1), 0u);
    const uint32_t mark2 = wlan_log_mem_written();
    wlan_beacon_offload_list_release(v_);
    wlan_beacon_offload_list_release(v_);
    const auto rel = logs_since(mark2, "wlan_beacon_offload_list_release: vdev_id=%d, kinds=0x%x");
    ASSERT_EQ(rel.size(), 1u) << "a vdev without entries releases nothing";
    EXPECT_EQ(rel[0].args, (std::vector<uint32_t>{1, (1u << WLAN_BCN_OFFLOAD_STA) | (1u << 5)}));
    EXPECT_EQ(wlan_beacon_offload_kinds(v_), 0u);
    EXPECT_EQ(wlan_beacon_offload_list(0, WLAN_BCN_OFFLOAD_STA), 0u);
    EXPECT_EQ(wlan_beacon_offload_kinds(ap), 1u << 1);
    wlan_beacon_offload_list_release(nullptr);
    /* Delete releases them too. */
    EXPECT_EQ(wlan_beacon_offload_start(v_, WLAN_BCN_OFFLOAD_STA, 1), 0u);
    wlan_beacon_vdev_detach(v_);
    EXPECT_EQ(wlan_beacon_offload_kinds(v_), 0u);
    wlan_beacon_offload_list_release(ap);
    wlan_beacon_offload_list_release(other);
}

// The connection computes a station's wake schedule at once only when the
// vdev has its station entry on the list; the resync request as client 5
// is made either way.
TEST_F(BeaconCore, AConnectionComputesTheScheduleOnlyWithTheStationEntry)
{
    for (const bool entry : {false, true}) {
        SCOPED_TRACE(entry);
        if (entry)
            ASSERT_EQ(wlan_beacon_offload_start(v_, WLAN_BCN_OFFLOAD_STA, 1), 0u);
        mark_sleep_cfg();
        const uint32_t mark = wlan_log_mem_written();
        wlan_beacon_sta_connected(v_, 0);
        EXPECT_EQ(sleep_cfg_written(), entry);
        if (entry)
            EXPECT_EQ(sleep_cfg()->next_tsf, 51 * kBi);
        const auto req = logs_since(mark, "BEACON_RESYNC_ARBITER_REQUEST: vdev_id=%d, client_id=%d, caller=%p");
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].args[1], WLAN_BCN_RESYNC_CLIENT_ASSOC);
        wlan_beacon_resync_release_all(v_);
    }
    wlan_beacon_offload_list_release(v_);
}

}  // namespace

namespace {

/* TBTT offsets reach the host when they change, as event 0x7003 of a
 * 12-byte header and 20 bytes per vdev; an unknown first offset is sent
 * but not kept. */
std::vector<uint8_t> le_words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

class TbttOffsets : public WlanDevTest<4> {
protected:
    void prepare() override { wlan_beacon_tbtt_offset_reset(); }
    uint32_t off_[WLAN_BCN_MAX_VDEVS]{};
    uint32_t map_[2]{};
    size_t sent() { return events(WMI_TBTT_OFFSET_EVENTID).size(); }
    uint32_t run() { return wlan_beacon_tbtt_offset_process(0, map_, off_, 2); }
};

TEST_F(TbttOffsets, OnlyChangesAreSentAndAnUnknownFirstOffsetIsNotKept)
{
    map_[0] = 1u << 0 | 1u << 3;
    off_[0] = 0xFFFFFFFFu;
    off_[3] = 5120;
    EXPECT_EQ(run(), 1u);
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(events(WMI_TBTT_OFFSET_EVENTID)[0].payload(),
              le_words({0x04F00004, 0, 0x00120028, 0x04F10010, 0, 0xFFFFFFFF, 0, 0, 0x04F10010, 3, 5120, 0, 0}));
    /* Not kept: the same again is sent again. */
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(sent(), 2u);
    /* Known offsets: sent and kept; the same again sends nothing. */
    off_[0] = 100;
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(sent(), 3u);
    /* An offset of a vdev in the bitmap differs: sent. */
    off_[3] = 5000;
    EXPECT_EQ(run(), 1u);
    /* An offset outside the bitmap changes nothing. */
    off_[5] = 77;
    EXPECT_EQ(run(), 0u);
    /* A changed word: a vdev in the second word; 12 + 20 x 3 bytes. */
    map_[1] = 1u << 1;
    off_[33] = 0;
    EXPECT_EQ(run(), 1u);
    const auto all = events(WMI_TBTT_OFFSET_EVENTID);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back().payload().size(), 12u + 20u * 3);
    EXPECT_EQ(wmi_capture::rd32(all.back().payload().data() + 12 + 40 + 4), 33u);
    /* An empty bitmap after beacons: the change is sent with no record. */
    map_[0] = map_[1] = 0;
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(events(WMI_TBTT_OFFSET_EVENTID).back().payload().size(), 12u);
    /* No MAC or no bytes: nothing. */
    EXPECT_EQ(wlan_beacon_tbtt_offset_process(9, map_, off_, 2), 0u);
    EXPECT_EQ(wlan_beacon_tbtt_offset_process(0, nullptr, off_, 2), 0u);
}

}  // namespace
