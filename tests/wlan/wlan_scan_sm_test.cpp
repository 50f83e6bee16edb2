/*
 * "SCAN SM" driven in process on a virtual clock over the real resource
 * manager and off-channel scheduler: scans go through the scan scheduler
 * and manager to the engine handle; the handle's timers, the scheduler's
 * timers and the channel-request callbacks all run on the test's "WLAN
 * RT0" timer list, each at its own expiry.  The test plays the channel
 * manager: it answers the scheduler's switch requests, granting them or
 * refusing the ones a test asks it to refuse.  Scans are passive (no
 * probe requests leave); the requester callback records each scan event
 * with the virtual time, the state-change logs give the transitions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/resmgr_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/coex/wlan_coex_chan_band.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_vdev.h"

namespace {

using virtual_rt0::now_us;

uint32_t ocs_clock() { return (uint32_t)now_us(); }
uint32_t scan_clock_ms() { return (uint32_t)(now_us() / 1000u); }

struct evt {
    uint32_t type, reason, freq;
    uint64_t at_us;
};
std::vector<evt> g_evts;

void record_cb(wlan_scan_sch *, const wlan_scan_event *e, void *)
{
    g_evts.push_back({e->type, e->reason, e->freq, now_us()});
}

void lost_cb(resmgr_chreq *, uint32_t, void *) {}

constexpr uint32_t kRequestor = 16;

class ScanSm : public resmgr_test::Env {
protected:
    virtual_rt0::Thread rt0_;
    wlan_vdev vdevs_[2]{};
    wlan_bss_info bss_{};
    wlan_scan_mgr *mgr_ = nullptr;
    wlan_scan_sch *sch_ = nullptr;
    wlan_scan_handle *h_ = nullptr;
    wlan_scan_time_fn saved_scan_time_ = nullptr;
    std::map<uint32_t, uint32_t> refuse_;               /* switches to refuse, by MHz */
    bool hold_switch_ = false;                          /* switch requests stay unanswered */
    std::vector<std::pair<uint64_t, uint32_t>> states_; /* (time, state) at each change seen */

    void SetUp() override
    {
        Env::SetUp();
        ASSERT_TRUE(rt0_.enter());
        now_us() = 0x10000;
        resmgr_ocs_time = ocs_clock;
        saved_scan_time_ = wlan_scan_time_ms;
        wlan_scan_time_ms = scan_clock_ms;
        ocs()->timer_blk = &rt0_.blk;
        dyn()->timer_blk = &rt0_.blk;
        ocs()->cm = nullptr;
        /* Station vdev 0 (never up), access point vdev 1 (up when a test
         * gives it a home channel), both on MAC 0. */
        for (uint32_t i = 0; i < 2; i++) {
            vdevs_[i].vdev_id = (uint8_t)i;
            vdevs_[i].dev = dev_;
            dev_->vdev_tbl[i] = &vdevs_[i];
        }
        vdevs_[0].ic_opmode = WLAN_IC_OPMODE_STA;
        vdevs_[1].ic_opmode = WLAN_IC_OPMODE_AP;
        vdevs_[1].bss_info = &bss_;
        g_evts.clear();
        mgr_ = static_cast<wlan_scan_mgr *>(wlan_scan_mgr_init(dev_));
        ASSERT_NE(mgr_, nullptr);
        sch_ = mgr_->sch;
        h_ = mgr_->handles[0];
        sch_->notify_scan_events = 0xFFFFFFFFu;
        ASSERT_EQ(wlan_scan_sch_register(sch_, kRequestor, record_cb, nullptr), 0);
    }
    void TearDown() override
    {
        if (h_ != nullptr && (h_->flags & WLAN_SCAN_H_IN_PROGRESS)) {
            h_->flags |= WLAN_SCAN_H_CANCELLING;
            h_->stop_flags |= WLAN_SCAN_STOP_REQUESTED;
            wlan_scan_sm_cancel(h_);
            run_for(2000000);
        }
        while (rt0_.blk.timers.head != nullptr && rt0_.blk.timers.head != CMNOS_TIMER_NOT_LISTED)
            cmnos_timer_disarm_on(&rt0_.blk, rt0_.blk.timers.head);
        rt0_.leave();
        wlan_scan_time_ms = saved_scan_time_;
        for (uint32_t i = 0; i < 2; i++)
            dev_->vdev_tbl[i] = nullptr;
        Env::TearDown();
    }

    void chans(std::initializer_list<uint16_t> mhz)
    {
        sch_->num_chans = 0;
        for (uint16_t m : mhz) {
            wlan_scan_chan &c = sch_->chans[sch_->num_chans++];
            memset(&c, 0, sizeof(c));
            c.mhz = m;
        }
    }
    void home(uint16_t mhz)
    {
        bss_.chan_mhz = mhz;
        vdevs_[1].is_up = 1;
    }
    static wlan_scan_params passive(uint16_t dwell_ms)
    {
        wlan_scan_params p{};
        p.scan_flags = WLAN_SCAN_F_PASSIVE;
        p.dwell_time_active = p.dwell_time_active_2g = p.dwell_time_passive = dwell_ms;
        p.max_scan_time = 30000;
        return p;
    }
    uint32_t start(const wlan_scan_params &p, uint32_t priority = 1)
    {
        uint32_t id = 0xA001;
        EXPECT_EQ(wlan_scan_sch_start(sch_, &p, kRequestor, 0x10, priority, &id), 0);
        note_state();
        return id;
    }

    void note_state()
    {
        const uint32_t s = wlan_scan_sm_state(h_);
        if (states_.empty() || states_.back().second != s)
            states_.push_back({now_us(), s});
    }
    /* Answers a switch request of the scheduler: refused while the
     * channel's refusal count lasts, else granted. */
    bool answer_switch()
    {
        resmgr_ocs *o = ocs();
        if (hold_switch_ || !(o->flags & RESMGR_OCS_F_SWITCH_REQ))
            return false;
        auto it = refuse_.find(o->next_chan.chan_mhz);
        int32_t status = 0;
        if (it != refuse_.end() && it->second > 0) {
            it->second--;
            status = -1;
        }
        resmgr_ocs_chan_switched(o, 0, status);
        return true;
    }
    /* Moves the clock timer by timer until `until` (absolute µs) or until
     * stop() holds. */
    template <class Stop>
    void run_until(uint64_t until, Stop stop)
    {
        for (int guard = 0; guard < 100000; guard++) {
            while (answer_switch())
                note_state();
            if (stop())
                return;
            const uint64_t next = rt0_.next_expiry();
            if (next > until) {
                now_us() = until > now_us() ? until : now_us();
                return;
            }
            if (next > now_us())
                now_us() = next;
            rt0_.run();
            note_state();
        }
        ADD_FAILURE() << "the virtual clock does not settle";
    }
    void run_for(uint64_t us)
    {
        run_until(now_us() + us, [] { return false; });
    }
    /* Runs until the scan's completed event (within 10 s of virtual time). */
    void run_to_completion()
    {
        run_until(now_us() + 10000000u,
                  [] { return !g_evts.empty() && g_evts.back().type == WLAN_SCAN_EVT_COMPLETED; });
    }
    void run_to_event(uint32_t type, uint32_t freq)
    {
        run_until(now_us() + 10000000u,
                  [&] { return !g_evts.empty() && g_evts.back().type == type && g_evts.back().freq == freq; });
    }

    /* The "from => to" pairs of the state-change logs since seq. */
    static std::vector<std::pair<uint32_t, uint32_t>> transitions_since(uint32_t seq)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) &&
                std::string(wlan_log_desc_at(r.desc_index)->fmt) == "SCAN_SM_TRANS_%d %d => %d")
                out.emplace_back(r.args[1], r.args[2]);
        }
        return out;
    }
    /* The channels asked of the scheduler since seq, in order. */
    static std::vector<uint32_t> chan_requests_since(uint32_t seq)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) &&
                std::string(wlan_log_desc_at(r.desc_index)->fmt).rfind("SCAN_SM_REQ_NEXT_CHAN scan_id", 0) == 0)
                out.push_back(r.args[6]);
        }
        return out;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> events()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const evt &e : g_evts)
            out.emplace_back(
                e.type,
                e.type == WLAN_SCAN_EVT_FOREIGN_CHAN || e.type == WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT ? e.freq : e.reason);
        return out;
    }
    /* How long the machine stayed in state each time it was there (µs). */
    std::vector<uint64_t> stays_in(uint32_t state) const
    {
        std::vector<uint64_t> out;
        for (size_t i = 0; i + 1 < states_.size(); i++)
            if (states_[i].second == state)
                out.push_back(states_[i + 1].first - states_[i].first);
        return out;
    }
};

using P = std::pair<uint32_t, uint32_t>;
constexpr uint32_t I = WLAN_SCAN_SM_IDLE, B = WLAN_SCAN_SM_BSSCHAN, W = WLAN_SCAN_SM_WAIT_FOREIGN_CHAN,
                   F = WLAN_SCAN_SM_FOREIGN_CHAN, T = WLAN_SCAN_SM_TERMINATING;

TEST_F(ScanSm, EachChannelIsAskedOfTheSchedulerDwelledOnAndEveryChangeIsLogged)
{
    chans({2412, 5180});
    const uint32_t seq = wlan_log_mem_written();
    start(passive(5));
    run_to_completion();
    EXPECT_EQ(events(),
              (std::vector<P>{{0x1, 7}, {0x8, 2412}, {0x100, 2412}, {0x4, 7}, {0x8, 5180}, {0x100, 5180}, {0x2, 0}}));
    /* No home vdev is up: the machine passes through BSSCHAN without
     * resting. */
    EXPECT_EQ(transitions_since(seq), (std::vector<P>{{I, W}, {W, F}, {F, B}, {B, W}, {W, F}, {F, W}, {W, I}}));
    EXPECT_EQ(chan_requests_since(seq), (std::vector<uint32_t>{2412, 5180}));
    EXPECT_EQ(h_->chreq_last_duration_us, 10240u) << "a 5 ms dwell asks for the shortest request";
    for (uint64_t d : stays_in(F))
        EXPECT_GE(d, 5000u);
    EXPECT_EQ(wlan_scan_sm_state(h_), I);
    EXPECT_EQ(h_->chreq, nullptr);
    EXPECT_EQ(h_->vc_link, nullptr);
}

TEST_F(ScanSm, RefusedChannelGoesHomeAndIsAskedAgainUntilThreeRefusalsInARowSkipIt)
{
    struct row {
        uint32_t refusals;
        std::vector<uint32_t> asked;
        std::vector<P> events;
        bool skipped;
    };
    const row rows[] = {
        {1,
         {2412, 2412, 5180},
         {{0x1, 7}, {0x4, 7}, {0x8, 2412}, {0x100, 2412}, {0x4, 7}, {0x8, 5180}, {0x100, 5180}, {0x2, 0}},
         false},
        {2,
         {2412, 2412, 2412, 5180},
         {{0x1, 7}, {0x4, 7}, {0x4, 7}, {0x8, 2412}, {0x100, 2412}, {0x4, 7}, {0x8, 5180}, {0x100, 5180}, {0x2, 0}},
         false},
        {3,
         {2412, 2412, 2412, 5180},
         {{0x1, 7}, {0x4, 7}, {0x4, 7}, {0x4, 7}, {0x8, 5180}, {0x100, 5180}, {0x2, 0}},
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.refusals);
        chans({2412, 5180});
        g_evts.clear();
        refuse_.clear();
        refuse_[2412] = r.refusals;
        const uint32_t seq = wlan_log_mem_written();
        start(passive(20));
        run_to_completion();
        EXPECT_EQ(chan_requests_since(seq), r.asked);
        EXPECT_EQ(events(), r.events);
        EXPECT_EQ(resmgr_test::log_count(seq, "SCAN_SM_CHAN_SKIPPED freq=%d refusals=%d"), r.skipped ? 1 : 0);
        EXPECT_EQ(wlan_scan_sm_state(h_), I);
    }
}

TEST_F(ScanSm, CancelOnAForeignChannelTerminatesThenCompletesWithReasonOne)
{
    chans({2412, 5180});
    const uint32_t id = start(passive(50));
    run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, 2412);
    ASSERT_EQ(wlan_scan_sm_state(h_), F);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_scan_sch_cancel(sch_, 0, kRequestor, WLAN_SCAN_CANCEL_SINGLE << 24, id), 0);
    run_to_completion();
    EXPECT_EQ(transitions_since(seq), (std::vector<P>{{F, T}, {T, I}}));
    EXPECT_EQ(events().back(), (P{0x2, 1}));
    EXPECT_EQ(resmgr_test::log_count(
                  seq, "SCAN_SM_OCS_TIMEOUT scan_id 0x%x, requestor = %d, curr_index = %d, curr_policy = %d"),
              0);
    const size_t n = g_evts.size();
    run_for(2000000);
    EXPECT_EQ(g_evts.size(), n) << "nothing follows the completion";
    EXPECT_EQ(chan_requests_since(seq), std::vector<uint32_t>{});
    EXPECT_EQ(h_->chreq, nullptr);
    EXPECT_EQ(h_->vc_link, nullptr);
}

TEST_F(ScanSm, LostChannelStopCompletionEndsTheScanByTheOneSecondStopTimer)
{
    chans({2412, 5180});
    const uint32_t id = start(passive(50));
    run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, 2412);
    ASSERT_NE(h_->chreq, nullptr);
    h_->chreq->cb = lost_cb; /* the scheduler's completion never reaches the scan */
    const uint32_t seq = wlan_log_mem_written();
    const uint64_t t0 = now_us();
    EXPECT_EQ(wlan_scan_sch_cancel(sch_, 0, kRequestor, WLAN_SCAN_CANCEL_SINGLE << 24, id), 0);
    run_until(t0 + WLAN_SCAN_STOP_TIMEOUT_US - 1, [] { return false; });
    EXPECT_EQ(wlan_scan_sm_state(h_), T);
    EXPECT_NE(events().back(), (P{0x2, 1}));
    run_to_completion();
    EXPECT_EQ(now_us(), t0 + WLAN_SCAN_STOP_TIMEOUT_US);
    EXPECT_EQ(transitions_since(seq), (std::vector<P>{{F, T}, {T, I}}));
    EXPECT_EQ(events().back(), (P{0x2, 1}));
    EXPECT_EQ(resmgr_test::log_count(
                  seq, "SCAN_SM_OCS_TIMEOUT scan_id 0x%x, requestor = %d, curr_index = %d, curr_policy = %d"),
              1);
    EXPECT_EQ(h_->chreq, nullptr);
    EXPECT_EQ(h_->vc_link, nullptr);
    /* The next scan runs whole. */
    g_evts.clear();
    start(passive(20));
    run_to_completion();
    EXPECT_EQ(events().back(), (P{0x2, 0}));
}

TEST_F(ScanSm, RestAtHomeIsTheMinimumRestCappedAt35MsOnASixGhzHome)
{
    struct row {
        uint16_t home, min_rest, max_rest;
        uint64_t rest_us;
    };
    const row rows[] = {{5180, 40, 40, 40000}, {5955, 50, 50, 35000}, {5955, 30, 30, 30000}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.home * 1000 + r.min_rest);
        chans({2412, 2437, 5200});
        home(r.home);
        g_evts.clear();
        states_.clear();
        wlan_scan_params p = passive(20);
        p.min_rest_time = r.min_rest;
        p.max_rest_time = r.max_rest;
        start(p);
        run_to_completion();
        EXPECT_EQ(events().back(), (P{0x2, 0}));
        EXPECT_EQ(stays_in(B), (std::vector<uint64_t>{r.rest_us, r.rest_us}));
    }
}

TEST_F(ScanSm, BurstVisitsChannelsInARowWhileItsTimeLasts)
{
    chans({2412, 2437, 2462, 5180});
    home(5200);
    wlan_scan_params p = passive(30);
    p.scan_flags |= WLAN_SCAN_F_NO_ADJUST; /* an up vdev otherwise turns the burst off */
    p.burst_duration = 100;
    p.min_rest_time = p.max_rest_time = 40;
    const uint32_t seq = wlan_log_mem_written();
    start(p);
    run_to_completion();
    EXPECT_EQ(events(),
              (std::vector<P>{{0x1, 7},
                              {0x8, 2412},
                              {0x100, 2412},
                              {0x8, 2437},
                              {0x100, 2437},
                              {0x8, 2462},
                              {0x100, 2462},
                              {0x4, 7},
                              {0x8, 5180},
                              {0x100, 5180},
                              {0x2, 0}}));
    EXPECT_EQ(transitions_since(seq),
              (std::vector<P>{{I, W}, {W, F}, {F, W}, {W, F}, {F, W}, {W, F}, {F, B}, {B, W}, {W, F}, {F, W}, {W, I}}));
}

TEST_F(ScanSm, SchedulerGetsTheDwellAsDurationAtLeast10240UsAndThePriorityByteOfTheScanPriority)
{
    struct row {
        uint32_t scan_priority;
        uint16_t dwell_ms;
        uint32_t duration_us, chreq_priority;
    };
    const row rows[] = {{1, 20, 20000, 1}, {2, 10, 10240, 1}, {3, 11, 11000, 3}, {4, 3, 10240, 9}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.scan_priority);
        chans({2412, 5180});
        g_evts.clear();
        const uint32_t id = start(passive(r.dwell_ms), r.scan_priority);
        run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, 2412);
        ASSERT_NE(h_->chreq, nullptr);
        EXPECT_EQ(h_->chreq->params->duration_us, r.duration_us);
        EXPECT_EQ(h_->chreq->params->priority, r.chreq_priority);
        EXPECT_EQ(wlan_scan_sch_cancel(sch_, 0, kRequestor, WLAN_SCAN_CANCEL_SINGLE << 24, id), 0);
        run_to_completion();
        EXPECT_EQ(events().back(), (P{0x2, 1}));
    }
}

TEST_F(ScanSm, CancelWhileWaitingForTheChannelOrRestingAtHomeCompletesWithReasonOne)
{
    struct row {
        const char *name;
        uint32_t state;
        bool hold;
        std::vector<P> transitions;
    };
    const row rows[] = {
        {"waiting for the switch", W, true, {{W, T}, {T, I}}},
        {"resting at home", B, false, {{B, I}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        chans({2412, 5180});
        home(5200);
        g_evts.clear();
        hold_switch_ = r.hold;
        wlan_scan_params p = passive(20);
        p.min_rest_time = p.max_rest_time = 40;
        const uint32_t id = start(p);
        run_until(now_us() + 10000000u, [&] {
            return wlan_scan_sm_state(h_) == r.state && (!r.hold || (ocs()->flags & RESMGR_OCS_F_SWITCH_REQ));
        });
        ASSERT_EQ(wlan_scan_sm_state(h_), r.state);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wlan_scan_sch_cancel(sch_, 0, kRequestor, WLAN_SCAN_CANCEL_SINGLE << 24, id), 0);
        hold_switch_ = false;
        run_to_completion();
        EXPECT_EQ(transitions_since(seq), r.transitions);
        EXPECT_EQ(events().back(), (P{0x2, 1}));
        EXPECT_EQ(chan_requests_since(seq), std::vector<uint32_t>{});
        const size_t n = g_evts.size();
        run_for(2000000);
        EXPECT_EQ(g_evts.size(), n) << "nothing follows the completion";
        EXPECT_EQ(h_->chreq, nullptr);
        EXPECT_EQ(h_->vc_link, nullptr);
    }
}

}  // namespace

namespace {

/* The records of fmt logged since seq, their arguments. */
std::vector<std::vector<uint32_t>> logs_of(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            out.emplace_back(r.args, r.args + 9);
    }
    return out;
}

const char *const kPolicyEnd =
    "SCAN_MGR_SCAN_POLICY_RECOMPUTE_END vdev_index=%d, chan_index=%d, policy_sel=%d, new_scan_policy=%d, "
    "cur_scan_policy=%d, scan_policy_max=%d, suppress_vdev_id_bitmap=0x%x, caller_id=0x%x";

TEST_F(ScanSm, PolicyRecomputeSelectsTheBandsOfTheVdevsUp)
{
    struct row {
        uint16_t home0, home1; /* 0: not up */
        uint32_t sel;
    };
    const row rows[] = {{0, 0, 0}, {0, 2437, 1}, {0, 5180, 2}, {0, 5955, 2}, {2412, 5200, 3}, {5180, 5955, 2}};
    wlan_bss_info bss0{};
    vdevs_[0].bss_info = &bss0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.home0 * 10000 + r.home1);
        bss0.chan_mhz = r.home0;
        vdevs_[0].is_up = r.home0 != 0;
        bss_.chan_mhz = r.home1;
        vdevs_[1].is_up = r.home1 != 0;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wlan_scan_mgr_policy_recompute(mgr_, 0x5), 0u) << "no scan runs";
        EXPECT_EQ(mgr_->policy_sel, r.sel);
        const auto end = logs_of(seq, kPolicyEnd);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0][2], r.sel);
        EXPECT_EQ(end[0][7], 0x5u);
    }
    vdevs_[0].is_up = 0;
    vdevs_[0].bss_info = nullptr;
    /* A channel-mode change names its caller as (caller & 15) | 32. */
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_scan_mgr_ch_mode_change(mgr_, 0x13), 0u);
    const auto end = logs_of(seq, kPolicyEnd);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0][7], 0x23u);
}

TEST_F(ScanSm, AVdevComingUpRestartsTheScanSilentlyAtItsNextChannelWithRestsAtHome)
{
    chans({2412, 2437, 5180, 5200});
    wlan_scan_params p = passive(20);
    p.min_rest_time = p.max_rest_time = 40;
    start(p);
    run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, 2437);
    /* Nothing up: a recompute changes nothing. */
    EXPECT_EQ(wlan_scan_mgr_ch_mode_change(mgr_, 1), 0u);
    home(5240);
    const uint32_t seq = wlan_log_mem_written();
    const size_t before = states_.size();
    EXPECT_EQ(wlan_scan_mgr_ch_mode_change(mgr_, 1), 1u);
    EXPECT_EQ(resmgr_test::log_count(seq, "SCAN_MGR_CH_MODE_CHANGE scan cancelled"), 1);
    run_to_completion();
    std::vector<uint32_t> foreign;
    for (const evt &e : g_evts) {
        EXPECT_NE(e.type, WLAN_SCAN_EVT_PREEMPTED) << "the preemption is silent";
        EXPECT_NE(e.type, WLAN_SCAN_EVT_RESTARTED) << "the restart is silent";
        if (e.type == WLAN_SCAN_EVT_FOREIGN_CHAN)
            foreign.push_back(e.freq);
    }
    EXPECT_EQ(foreign, (std::vector<uint32_t>{2412, 2437, 5180, 5200})) << "no channel twice, none left out";
    EXPECT_EQ(events().back(), (P{0x2, 0}));
    EXPECT_EQ(mgr_->policy, 0u);
    /* Before the vdev came up the machine passed home without resting;
     * after the restart it rests there between channels. */
    std::vector<uint64_t> rests;
    for (size_t i = before; i + 1 < states_.size(); i++)
        if (states_[i].second == B)
            rests.push_back(states_[i + 1].first - states_[i].first);
    EXPECT_EQ(rests, (std::vector<uint64_t>{40000}));
    /* A second change while the restarted scan runs idle finds no scan. */
    EXPECT_EQ(wlan_scan_mgr_ch_mode_change(mgr_, 1), 0u);
}

constexpr uint16_t kBarredMhz = 5200;

TEST_F(ScanSm, ChannelSwitchMarkBarsProbingOnItsPassiveChannelForThirtyMinutes)
{
    chans({2412, 5180, kBarredMhz});
    sch_->chans[1].flags = WLAN_SCAN_CHAN_PASSIVE;
    sch_->chans[2].flags = WLAN_SCAN_CHAN_PASSIVE;
    const char *const kInfo =
        "SCAN_SEND_PROBE_REQ_INFO scan_id = 0x%x band_2G_info = 0x%x band_5G_info = 0x%x probe_time = %d "
        "last_sent_probes|last_bssid_idx|last_ssid_idx = %x increase_probe_cnt:%d";
    /* An active scan that hears a beacon on the passive channel: its
     * probe rounds there run unless the channel is barred. */
    auto probe_rounds_on_barred = [&] {
        g_evts.clear();
        wlan_scan_params p{};
        p.dwell_time_active = p.dwell_time_active_2g = p.dwell_time_passive = 30;
        p.probe_delay = 5;
        p.repeat_probe_time = 10;
        p.n_probes = 2;
        p.max_scan_time = 30000;
        const uint32_t seq = wlan_log_mem_written();
        start(p);
        run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, kBarredMhz);
        std::vector<uint8_t> bcn(36, 0);
        bcn[0] = 0x80;
        bcn.insert(bcn.end(), {3, 1, 40});
        EXPECT_EQ(wlan_scan_mgr_bcn_recv(mgr_, kBarredMhz, bcn.data(), (uint32_t)bcn.size()), 0u);
        run_to_completion();
        EXPECT_EQ(events().back(), (P{0x2, 0}));
        int n = 0;
        for (const auto &a : logs_of(seq, kInfo))
            n += a[2] == kBarredMhz ? 1 : 0;
        return n;
    };
    EXPECT_GT(probe_rounds_on_barred(), 0) << "a heard passive channel is probed";

    EXPECT_EQ(wlan_scan_sch_csa_chan_mark(kBarredMhz, 1), 0u);
    EXPECT_NE(sch_->chans[2].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    EXPECT_EQ(sch_->chans[1].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    const uint64_t t0 = now_us();
    EXPECT_EQ(probe_rounds_on_barred(), 0) << "a barred channel is not probed";

    /* The bar ends 30 minutes after the mark. */
    run_until(t0 + WLAN_SCAN_PROBE_BAR_US - 1, [] { return false; });
    EXPECT_NE(sch_->chans[2].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    run_until(t0 + WLAN_SCAN_PROBE_BAR_US, [] { return false; });
    EXPECT_EQ(sch_->chans[2].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    EXPECT_GT(probe_rounds_on_barred(), 0);

    /* Errors: a vdev without an engine handle of its MAC. */
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_scan_sch_csa_chan_mark(kBarredMhz, 31), 2u);
    EXPECT_EQ(wlan_scan_sch_csa_chan_mark(kBarredMhz, 0xFFFFFFFFu), 2u);
    EXPECT_EQ(resmgr_test::log_count(seq, "SCAN_SCH_CSA_FAILED status=0x%x"), 2);
    /* An active channel carries no bar. */
    EXPECT_EQ(wlan_scan_sch_csa_chan_mark(2412, 1), 0u);
    EXPECT_EQ(sch_->chans[0].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
}

TEST_F(ScanSm, EachChannelSwitchBarEndsThirtyMinutesAfterItsOwnMark)
{
    chans({5180, kBarredMhz});
    sch_->chans[0].flags = sch_->chans[1].flags = WLAN_SCAN_CHAN_PASSIVE;
    const uint64_t t0 = now_us();
    constexpr uint64_t kTenMin = 600000000u;
    ASSERT_EQ(wlan_scan_sch_csa_chan_mark(kBarredMhz, 1), 0u);
    run_until(t0 + kTenMin, [] { return false; });
    ASSERT_EQ(wlan_scan_sch_csa_chan_mark(5180, 1), 0u);
    run_until(t0 + WLAN_SCAN_PROBE_BAR_US, [] { return false; });
    EXPECT_EQ(sch_->chans[1].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    EXPECT_NE(sch_->chans[0].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    run_until(t0 + kTenMin + WLAN_SCAN_PROBE_BAR_US - 1, [] { return false; });
    EXPECT_NE(sch_->chans[0].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u);
    run_until(t0 + kTenMin + WLAN_SCAN_PROBE_BAR_US, [] { return false; });
    EXPECT_EQ(sch_->chans[0].flags & WLAN_SCAN_CHAN_PROBE_BAR, 0u) << "not held past its 30 minutes";
    EXPECT_EQ(rt0_.next_expiry(), UINT64_MAX) << "no mark left, no timer";
}

TEST_F(ScanSm, ASixGhzChannelWithoutAHintIsLeftAtTheMinimumDwellWhenNothingIsHeard)
{
    struct case6 {
        const char *name;
        bool hint;
        bool beacon; /* a beacon heard on the channel during the stay */
        uint64_t want_stay_ms;
    };
    const case6 cases[] = {
        {"nothing heard, no hint: the minimum dwell", false, false, 20},
        {"a hint: the whole dwell", true, false, 60},
        {"a beacon heard: the whole dwell", false, true, 60},
    };
    for (const case6 &c : cases) {
        SCOPED_TRACE(c.name);
        chans({5995});
        states_.clear();
        g_evts.clear();
        wlan_scan_params p = passive(60);
        p.num_chan = 1;
        p.chan_list[0] = 5995;
        p.dtime_act_6g = p.dtime_pas_6g = 60;
        p.min_dtime = 20;
        if (c.hint) {
            p.num_hints = 1;
            p.hints[0].freq = 5995;
            p.hints[0].flags = WLAN_SCAN_HINT_BSSID;
            p.hints[0].bssid[0] = 0x02;
        }
        start(p);
        run_to_event(WLAN_SCAN_EVT_FOREIGN_CHAN, 5995);
        if (c.beacon) {
            std::vector<uint8_t> f(36, 0);
            f[0] = 0x80;
            f.insert(f.end(), {0, 2, 'a', 'p'});
            ASSERT_EQ(wlan_scan_mgr_bcn_recv(mgr_, 5995, f.data(), (uint32_t)f.size()), 0u);
        }
        run_to_completion();
        const auto stays = stays_in(F);
        ASSERT_EQ(stays.size(), 1u);
        EXPECT_GE(stays[0], c.want_stay_ms * 1000u);
        EXPECT_LT(stays[0], c.want_stay_ms * 1000u + 10000u);
    }
}

}  // namespace

namespace {

TEST_F(ScanSm, AWideBandChannelIsAskedWithTheCentreTheRegulatoryListAllows)
{
    struct row {
        const char *what;
        uint8_t wide_band; /* 0 none, else phy mode + 1 */
        uint16_t last;     /* the list's last 20 MHz channel */
        std::vector<uint32_t> logged;
    };
    const row rows[] = {
        {"80 MHz on 5260 is centred on 5290", 11, 5320, {5260, 10, 5290}},
        {"without 5320 the channel narrows to its 40 MHz mode", 11, 5300, {5260, 9, 5270}},
        {"no wide-band byte: the record as it is", 0, 5320, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sch_->num_chans = 0;
        for (uint16_t m = 5260; m <= r.last; m += 20) {
            wlan_scan_chan &c = sch_->chans[sch_->num_chans++];
            memset(&c, 0, sizeof(c));
            c.mhz = m;
            c.max_bd = WLAN_CHAN_CLS_80;
            c.phy_mode = 10;
        }
        g_evts.clear();
        wlan_scan_params p = passive(5);
        p.num_chan = 1;
        p.chan_list[0] = 5260;
        p.wide_band[0] = r.wide_band;
        const uint32_t seq = wlan_log_mem_written();
        start(p);
        run_to_completion();
        EXPECT_EQ(chan_requests_since(seq), (std::vector<uint32_t>{5260}));
        const auto lines = wlan_test::logs_since(seq, "wlan_scan_update_chan_info");
        if (r.logged.empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].args, r.logged);
    }
}

}  // namespace
