/*
 * Dynamic home-channel scheduling: the quota steps as a table of periods,
 * the quota-changed events they send, the sampling between arrival and
 * departure (counter wrap, a departure that would make the total
 * negative), utilisations whose products pass 32 bits, the host's enable
 * and the modules' vetoes.
 *
 * Two home channels (2412 and 5180 MHz) are real links on the MAC; the
 * scheduler's clock is the settable one of the off-channel scheduler.
 */
#include <gtest/gtest.h>

#include "platform/util/plat_module_idx.h"
#include "tests/support/mac_chan_counters.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/resmgr_test_env.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_vdev_pause.h"

using namespace resmgr_test;

namespace {

const char kUtilLog[] = "RESMGR_DYN_SCH_TOT_UTIL_PER  chan0_mhz = %d chan0_util_percentage = %d chan1_mhz = %d "
                        "chan1_util_percentage = %d";
const char kQuotaLog[] =
    "RESMGR_DYN_SCH_HOME_CH_QUOTA  chan0_mhz = %d ch0_new_quota = %d chan1_mhz = %d ch1_new_quota = %d";
const char kEnableLog[] = "RESMGR_DYN_SCH_ENABLE  enable = 0x%x fw_disable_bmap = 0x%x";
const char kActiveLog[] = "RESMGR_DYN_SCH_ACTIVE  is_active = %d";

class DynSch : public Env {
protected:
    void SetUp() override
    {
        Env::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(add_home(2412), nullptr);
        ASSERT_NE(add_home(5180), nullptr);
        ASSERT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
        complete_sent();
    }
    /* One period with the given utilisations (busy of 100 each). */
    void period(uint32_t u0, uint32_t u1)
    {
        dyn()->stats[0].busy = u0;
        dyn()->stats[0].total = 100;
        dyn()->stats[1].busy = u1;
        dyn()->stats[1].total = 100;
        resmgr_dyn_sch_period(dyn());
    }
    bool timer_listed() { return dyn()->timer.next != CMNOS_TIMER_NOT_LISTED; }
    /* The device's counters as microseconds the MAC counted (without a
     * WHAL handle nothing brings them up to the MAC). */
    void set_counters(uint32_t c0, uint32_t c1, uint32_t c2)
    {
        pdev_->cca.counters[0] = (uint64_t)c0 * WLAN_PDEV_CCA_SCALE;
        pdev_->cca.counters[1] = (uint64_t)c1 * WLAN_PDEV_CCA_SCALE;
        pdev_->cca.counters[2] = (uint64_t)c2 * WLAN_PDEV_CCA_SCALE;
    }
};

TEST_F(DynSch, RestartWithTwoHomeChannelsSplitsEvenly)
{
    EXPECT_EQ(dyn()->chan[0].chan_mhz, 2412u);
    EXPECT_EQ(dyn()->chan[1].chan_mhz, 5180u);
    EXPECT_EQ(dyn()->stats[0].quota, 50u);
    EXPECT_EQ(dyn()->stats[1].quota, 50u);
    EXPECT_TRUE(timer_listed());
    EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), 50000u);
    EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), 50000u);

    const uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_restart(dyn());
    EXPECT_EQ(log_args_of(seq, kActiveLog), (std::vector<uint32_t>{1}));
    auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], quota_event_bytes(2, {{2412, 50}, {5180, 50}}));
}

TEST_F(DynSch, OneHomeChannelDoesNotBalance)
{
    resmgr_vc_link_delete(rm_, links_[1]);
    const uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_restart(dyn());
    EXPECT_FALSE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_FALSE(timer_listed());
    EXPECT_EQ(log_args_of(seq, kActiveLog), (std::vector<uint32_t>{0}));
    /* A period without balancing changes nothing. */
    complete_sent();
    period(90, 10);
    EXPECT_TRUE(quota_events().empty());
}

/* ---- the quota steps ------------------------------------------------------------------- */

struct step {
    uint32_t u0, u1;     /* utilisations of 2412 and 5180 */
    uint32_t q0, q1;     /* quotas after the period */
    bool event;          /* a quota-changed event (mode 2, the busier channel first) */
};

struct seq_case {
    const char *name;
    std::vector<step> steps;
};

TEST_F(DynSch, QuotaStepsTable)
{
    const seq_case cases[] = {
        {"90/10 climbs to the largest quota and stays",
         {{90, 10, 58, 42, true}, {90, 10, 66, 34, true}, {90, 10, 70, 30, true}, {90, 10, 70, 30, false}}},
        {"90/5 passes the largest quota by 10",
         {{90, 5, 58, 42, true}, {90, 5, 66, 34, true}, {90, 5, 80, 20, true}, {90, 5, 80, 20, false}}},
        {"the second channel busier",
         {{10, 90, 42, 58, true}, {10, 90, 34, 66, true}}},
        {"both busy after busy periods: the smaller grows by 4 up to 50",
         {{90, 30, 58, 42, true}, {90, 30, 66, 34, true}, {80, 80, 62, 38, true}, {80, 80, 58, 42, true},
          {80, 80, 54, 46, true}, {80, 80, 50, 50, true}, {80, 80, 50, 50, false}}},
        {"both busy after a quiet period: even",
         {{90, 10, 58, 42, true}, {80, 80, 50, 50, true}}},
        {"15/5: quiet, back to even",
         {{90, 30, 58, 42, true}, {90, 30, 66, 34, true}, {15, 5, 50, 50, true}}},
        {"difference within 15: quotas stay",
         {{90, 30, 58, 42, true}, {60, 50, 58, 42, false}}},
        {"the lower busy enough and already smaller: quotas stay",
         {{90, 30, 58, 42, true}, {95, 70, 58, 42, false}}},
        {"the lower busy enough but larger: the busier one still gains",
         {{30, 90, 42, 58, true}, {95, 70, 50, 50, true}}},
    };
    for (const seq_case &c : cases) {
        SCOPED_TRACE(c.name);
        resmgr_dyn_sch_restart(dyn());
        complete_sent();
        int n = 0;
        for (const step &s : c.steps) {
            SCOPED_TRACE(n++);
            period(s.u0, s.u1);
            EXPECT_EQ(dyn()->stats[0].quota, s.q0);
            EXPECT_EQ(dyn()->stats[1].quota, s.q1);
            EXPECT_EQ(dyn()->stats[0].prev_util, s.u0);
            EXPECT_EQ(dyn()->stats[1].prev_util, s.u1);
            const auto ev = quota_events();
            if (!s.event) {
                EXPECT_TRUE(ev.empty());
            } else {
                ASSERT_EQ(ev.size(), 1u);
                const bool hi1 = s.u1 > s.u0;
                EXPECT_EQ(ev[0], hi1 ? quota_event_bytes(2, {{5180, s.q1}, {2412, s.q0}})
                                     : quota_event_bytes(2, {{2412, s.q0}, {5180, s.q1}}));
                EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), s.q0 * 1000u);
                EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), s.q1 * 1000u);
            }
            complete_sent();
        }
    }
}

TEST_F(DynSch, PeriodLogsAndClearsTheSamples)
{
    dyn()->stats[0] = {50, 0, {}, 30, 0, 5000};
    dyn()->stats[1] = {50, 0, {}, 0, 0, 0};
    const uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_period(dyn());
    /* 2412: 30 of 0 total -> 100 %; 5180 never visited -> 100 %. */
    EXPECT_EQ(log_args_of(seq, kUtilLog), (std::vector<uint32_t>{2412, 100, 5180, 100}));
    EXPECT_EQ(log_args_of(seq, kQuotaLog), (std::vector<uint32_t>{2412, 50, 5180, 50}));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(dyn()->stats[i].busy, 0u);
        EXPECT_EQ(dyn()->stats[i].total, 0u);
        EXPECT_EQ(dyn()->stats[i].time_on_chan, 0u);
    }
}

TEST_F(DynSch, UtilisationOfLargeCountersIn64Bits)
{
    /* busy x 100 passes 32 bits. */
    dyn()->stats[0].busy = 50000000;
    dyn()->stats[0].total = 100000000;
    dyn()->stats[1].busy = 4000000000u;
    dyn()->stats[1].total = 4000000000u;
    const uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_period(dyn());
    EXPECT_EQ(log_args_of(seq, kUtilLog), (std::vector<uint32_t>{2412, 50, 5180, 100}));
    EXPECT_EQ(dyn()->stats[0].prev_util, 50u);
    EXPECT_EQ(dyn()->stats[1].prev_util, 100u);
}

/* ---- sampling ----------------------------------------------------------------------------- */

TEST_F(DynSch, ArrivalAndDepartureAddTheDeltas)
{
    const resmgr_chan ch = {5180, 0, 0};
    set_counters(1000, 200, 300);
    fake_now() = 0xFFFFFF00u; /* the clock wraps during the visit */
    resmgr_dyn_sch_chan_arrive(dyn(), &ch);
    EXPECT_NE(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    EXPECT_EQ(dyn()->arrive_us, 0xFFFFFF00u);
    set_counters(1100, 260, 340);
    fake_now() = 0x00000300u; /* 0x400 µs later */
    resmgr_dyn_sch_chan_depart(dyn(), &ch);
    EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    const resmgr_dyn_sch_stats &s = dyn()->stats[1];
    EXPECT_EQ(s.time_on_chan, 0x400u);
    EXPECT_EQ(s.busy, 100u);                    /* 60 + 40 */
    EXPECT_EQ(s.total, 100u + 0x400u - 100u);   /* busy + elapsed - delta of counter 1 */
    EXPECT_EQ(dyn()->stats[0].busy, 0u);
}

TEST_F(DynSch, CounterWrapAndNegativeTotal)
{
    const resmgr_chan ch = {2412, 0, 0};
    set_counters(0xFFFFFFF0u, 0xFFFFFF00u, 5);
    fake_now() = 1000;
    resmgr_dyn_sch_chan_arrive(dyn(), &ch);
    /* Counter 2 wrapped by 0x200; counter 1 moved far more than busy +
     * elapsed: the total clamps at 0 instead of wrapping. */
    set_counters(0x00100000u, 0x00000100u, 5);
    fake_now() = 1100;
    resmgr_dyn_sch_chan_depart(dyn(), &ch);
    EXPECT_EQ(dyn()->stats[0].busy, 0x200u);
    EXPECT_EQ(dyn()->stats[0].total, 0u);
    EXPECT_EQ(dyn()->stats[0].time_on_chan, 100u);
}

TEST_F(DynSch, SamplingOnlyOnTheTwoChannels)
{
    const resmgr_chan other = {5745, 0, 0};
    const resmgr_chan dfs = {5180, 0, RESMGR_CHAN_F_DFS};
    resmgr_dyn_sch_chan_arrive(dyn(), &other);
    EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    resmgr_dyn_sch_chan_arrive(dyn(), &dfs);
    EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u) << "the DFS mark differs";
    resmgr_dyn_sch_chan_arrive(dyn(), nullptr);
    /* Departure without arrival adds nothing. */
    const resmgr_chan ch = {2412, 0, 0};
    set_counters(0, 500, 500);
    resmgr_dyn_sch_chan_depart(dyn(), &ch);
    EXPECT_EQ(dyn()->stats[0].busy, 0u);
    /* Arrival on one channel, departure reported for another: the sample
     * is dropped. */
    resmgr_dyn_sch_chan_arrive(dyn(), &ch);
    set_counters(0, 900, 900);
    resmgr_dyn_sch_chan_depart(dyn(), &other);
    EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    EXPECT_EQ(dyn()->stats[0].busy, 0u);
    EXPECT_EQ(dyn()->stats[1].busy, 0u);
}

/* ---- enable and vetoes --------------------------------------------------------------------- */

TEST_F(DynSch, ModuleVetoStopsAndLastReleaseRestarts)
{
    period(90, 10);
    period(90, 10);
    ASSERT_EQ(dyn()->stats[0].quota, 66u);
    complete_sent();
    const uint32_t m8 = wlan_module_id_to_mask(8), m9 = wlan_module_id_to_mask(9);
    ASSERT_NE(m8, 0u);
    ASSERT_NE(m9, 0u);

    uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, 8);
    EXPECT_FALSE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_ACTIVE, 0u);
    EXPECT_FALSE(timer_listed());
    EXPECT_EQ(log_args_of(seq, kEnableLog), (std::vector<uint32_t>{0x100, m8}));
    EXPECT_EQ(log_args_of(seq, kActiveLog), (std::vector<uint32_t>{0}));
    /* Without balancing a period changes nothing. */
    period(90, 10);
    EXPECT_EQ(dyn()->stats[0].quota, 66u);

    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, 9);
    EXPECT_EQ(dyn()->fw_veto_bmap, m8 | m9);
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 1, 8);
    EXPECT_FALSE(resmgr_dyn_sch_is_balancing(dyn())) << "module 9 still vetoes";
    EXPECT_TRUE(quota_events().empty());

    seq = wlan_log_mem_written();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 1, 9);
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_TRUE(timer_listed());
    EXPECT_EQ(dyn()->stats[0].quota, 50u);
    EXPECT_EQ(log_args_of(seq, kEnableLog), (std::vector<uint32_t>{0x101, 0}));
    const auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], quota_event_bytes(2, {{2412, 50}, {5180, 50}}));
}

TEST_F(DynSch, ModuleIdsAbove150AreIgnored)
{
    const uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, 151);
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_EQ(dyn()->fw_veto_bmap, 0u);
    EXPECT_EQ(log_count(seq, kEnableLog), 0);
}

TEST_F(DynSch, ModuleWithoutABitCannotVeto)
{
    /* Modules take indexes in the order they ask: once enough have asked,
     * the map hands out indexes that do not fit the 32-bit veto word. */
    uint32_t id = 100;
    while (id < 140 && wlan_module_id_to_mask(id) != 0)
        id++;
    ASSERT_LT(id, 140u);
    ASSERT_GE(plat_module_idx_get(id), 32u);
    const uint32_t seq = wlan_log_mem_written();
    const int tr = trace_index();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, id + 1);
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_EQ(dyn()->fw_veto_bmap, 0u);
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_EQ(log_count(seq, kEnableLog), 0);
}

TEST_F(DynSch, HostEnable)
{
    uint32_t seq = wlan_log_mem_written();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 0, 0, RESMGR_DYN_SCH_HOST_MODULE_ID);
    EXPECT_FALSE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_EQ(log_args_of(seq, kEnableLog), (std::vector<uint32_t>{0x0, 0x0}));
    /* A veto while the host keeps it off: still off, the veto recorded. */
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 0, 8);
    seq = wlan_log_mem_written();
    resmgr_dyn_sch_module_enable(rm_, &wal_, 0, 1, RESMGR_DYN_SCH_HOST_MODULE_ID);
    EXPECT_FALSE(resmgr_dyn_sch_is_balancing(dyn()));
    EXPECT_EQ(log_args_of(seq, kEnableLog), (std::vector<uint32_t>{0x100, wlan_module_id_to_mask(8)}));
    resmgr_dyn_sch_module_enable(rm_, &wal_, 1, 1, 8);
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
    /* No context for another pdev: an error trace, nothing else. */
    wal_pdev other{};
    const int tr = trace_index();
    resmgr_dyn_sch_module_enable(rm_, &other, 0, 0, 0);
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
}

/* ---- the MAC's counters ------------------------------------------------------------------ */

/* The scheduler reads the MAC's counters through the device's channel
 * statistics: a running MAC whose WHAL handle reads the model's counter
 * registers. */
class DynSchMac : public DynSch {
protected:
    static constexpr uint32_t kWin = hw_mac_cca::MAC_WINDOW;
    whal_dev whal_{};
    void SetUp() override
    {
        DynSch::SetUp();
        if (HasFatalFailure())
            return;
        mac_chan_counters::clear(kWin);
        whal_.regs = kWin;
        wal_.whal = &whal_;
        wal_.mac_active = 1;
    }
    void TearDown() override
    {
        wal_.whal = nullptr;
        mac_chan_counters::clear(kWin);
        DynSch::TearDown();
    }
    /* One stay on a home channel (mac_chan_counters::stay). */
    struct stay {
        uint16_t mhz;
        uint32_t us, tx, rx_bss, rx_other;
    };
    void visit(const stay &v)
    {
        const resmgr_chan ch = {v.mhz, 0, 0};
        resmgr_dyn_sch_chan_arrive(dyn(), &ch);
        mac_chan_counters::stay(kWin, v.us, v.tx, v.rx_bss, v.rx_other);
        fake_now() += v.us;
        resmgr_dyn_sch_chan_depart(dyn(), &ch);
    }
    /* What the first vdev up on the MAC does to the device's counters: the
     * snapshot, on a thread with a timer list for its CCA timer. */
    void first_up_clear()
    {
        virtual_rt0::Thread rt;
        ASSERT_TRUE(rt.enter());
        wlan_pdev_cca_snapshot(pdev_);
        (void)cmnos_timer_disarm(&pdev_->cca_timer);
        rt.leave();
    }
};

TEST_F(DynSchMac, OtherTrafficOnAHomeChannelMovesQuotaTowardsIt)
{
    /* Both channels carry the same traffic of the MAC's own BSS (30 % of
     * each stay); on 2412 MHz others keep the medium busy for a further
     * 60 %.  Utilisation is the own traffic against the time others left:
     * 3000 / (10000 - 6000) = 75 % against 30 %. */
    struct decision {
        const char *what;
        uint32_t other_2412;
        uint32_t util0, util1;
        uint32_t q0, q1;
        bool event;
    };
    const decision cases[] = {
        {"equal traffic: the quotas stay even", 0, 30, 30, 50, 50, false},
        {"others busy on 2412: its quota grows", 6000, 75, 30, 58, 42, true},
    };
    for (const decision &d : cases) {
        SCOPED_TRACE(d.what);
        resmgr_dyn_sch_restart(dyn());
        complete_sent();
        visit({2412, 10000, 2000, 1000, d.other_2412});
        visit({5180, 10000, 2000, 1000, 0});
        EXPECT_EQ(dyn()->stats[0].time_on_chan, 10000u);
        EXPECT_EQ(dyn()->stats[0].busy, 3000u) << "own transmit and own-BSS receive, in microseconds";
        EXPECT_EQ(dyn()->stats[1].total, 10000u);
        const uint32_t seq = wlan_log_mem_written();
        resmgr_dyn_sch_period(dyn());
        EXPECT_EQ(log_args_of(seq, kUtilLog), (std::vector<uint32_t>{2412, d.util0, 5180, d.util1}));
        EXPECT_EQ(dyn()->stats[0].quota, d.q0);
        EXPECT_EQ(dyn()->stats[1].quota, d.q1);
        const auto ev = quota_events();
        if (d.event) {
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0], quota_event_bytes(2, {{2412, d.q0}, {5180, d.q1}}));
        } else {
            EXPECT_TRUE(ev.empty());
        }
    }
    /* The device's counters hold what the MAC counted, 320 units per
     * microsecond: busy 3000 + 3000 + 9000 + 3000 µs, transmit 4 x 2000,
     * own-BSS receive 4 x 1000. */
    EXPECT_EQ(pdev_->cca.counters[WLAN_PDEV_CCA_BUSY], 18000ull * WLAN_PDEV_CCA_SCALE);
    EXPECT_EQ(pdev_->cca.counters[WLAN_PDEV_CCA_TX], 8000ull * WLAN_PDEV_CCA_SCALE);
    EXPECT_EQ(pdev_->cca.counters[WLAN_PDEV_CCA_RX_BSS], 4000ull * WLAN_PDEV_CCA_SCALE);
}

/* The first vdev up on the MAC clears the device's counters
 * (wlan_pdev_cca_snapshot).  A stay during which that happens is left out
 * of the period: its arrival sample counts from before the clear, its
 * departure sample from after it.  A clear between stays changes nothing,
 * and the stays after it count as before. */
TEST_F(DynSchMac, AStayDuringWhichAFirstVdevUpClearsTheCountersIsLeftOut)
{
    struct clear_case {
        const char *what;
        bool during;                   /* the clear falls inside the split stay */
        uint32_t time0, busy0, total0; /* 2412 MHz's samples before the period */
    };
    const clear_case cases[] = {
        {"a clear inside a stay on 2412 leaves that stay out", true, 10000, 3000, 10000},
        {"a clear between stays leaves every stay in", false, 20000, 6000, 20000},
    };
    for (const clear_case &c : cases) {
        SCOPED_TRACE(c.what);
        resmgr_dyn_sch_restart(dyn());
        complete_sent();
        /* The device's counters hold some history before the clear. */
        visit({2412, 10000, 2000, 1000, 0});
        visit({5180, 10000, 2000, 1000, 0});
        const uint32_t epoch = pdev_->cca_epoch;
        const resmgr_chan ch = {2412, 0, 0};
        if (!c.during)
            first_up_clear();
        resmgr_dyn_sch_chan_arrive(dyn(), &ch);
        mac_chan_counters::stay(kWin, 5000, 1000, 500, 0);
        if (c.during)
            first_up_clear();
        mac_chan_counters::stay(kWin, 5000, 1000, 500, 0);
        fake_now() += 10000;
        resmgr_dyn_sch_chan_depart(dyn(), &ch);
        EXPECT_EQ(pdev_->cca_epoch, epoch + 1) << "one clear";
        EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
        EXPECT_EQ(dyn()->stats[0].time_on_chan, c.time0);
        EXPECT_EQ(dyn()->stats[0].busy, c.busy0);
        EXPECT_EQ(dyn()->stats[0].total, c.total0);
        /* After the clear the stays count from the cleared counters. */
        visit({5180, 10000, 2000, 1000, 0});
        EXPECT_EQ(dyn()->stats[1].time_on_chan, 20000u);
        EXPECT_EQ(dyn()->stats[1].busy, 6000u);
        /* Both channels carried the same traffic: the quotas stay even. */
        const uint32_t seq = wlan_log_mem_written();
        resmgr_dyn_sch_period(dyn());
        EXPECT_EQ(log_args_of(seq, kUtilLog), (std::vector<uint32_t>{2412, 30, 5180, 30}));
        EXPECT_EQ(dyn()->stats[0].quota, 50u);
        EXPECT_EQ(dyn()->stats[1].quota, 50u);
        EXPECT_TRUE(quota_events().empty());
    }
}

/* A MAC that is not active collects nothing: its counters and the
 * scheduler's samples stand while the MAC's registers move. */
TEST_F(DynSchMac, AMacThatIsNotActiveCollectsNothing)
{
    wal_.mac_active = 0;
    visit({2412, 10000, 2000, 1000, 6000});
    EXPECT_EQ(pdev_->cca.counters[WLAN_PDEV_CCA_BUSY], 0u);
    EXPECT_EQ(dyn()->stats[0].busy, 0u);
    /* Active again: only what the MAC counts from then on. */
    wal_.mac_active = 1;
    visit({5180, 10000, 2000, 1000, 0});
    EXPECT_EQ(pdev_->cca.counters[WLAN_PDEV_CCA_TX], 2000ull * WLAN_PDEV_CCA_SCALE);
    EXPECT_EQ(dyn()->stats[1].busy, 3000u);
}

}  // namespace
