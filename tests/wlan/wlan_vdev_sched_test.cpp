/*
 * vdev channel-time requests and schedule events: the HP and LP requests
 * as the OCS records them (AP link types, station beacon intervals below
 * 51 TU, LP multipliers, a beacon interval of 0), the beacon-miss critical
 * request and its re-post, low-latency mode, and the schedule events that
 * release the start request.
 */
#include "tests/wlan/wlan_vdev_sched_env.h"
#include "wlan/wlan_vdev_schedule_testing.h"

namespace {

using namespace sched_test;

const char kPosted[] = "VDEV_MGR_OCS_HP_LP_REQ_POSTED: vdev_id = %d, hp_ch_req = 0x%x, lp_ch_req = 0x%x";

class VdevSched : public Env {
protected:
    static const resmgr_chreq *rq(void *p) { return static_cast<const resmgr_chreq *>(p); }
    wlan_vdev *up(uint32_t id, uint8_t opmode, uint32_t mhz = 5180, uint8_t sub = 0)
    {
        wlan_vdev *v = started(id, opmode, mhz, sub);
        v->vdev_state |= WLAN_VDEV_STATE_UP;
        return v;
    }
};

/* An AP with a station on another channel: T up to 5119 gives fixed
 * 23552 µs windows every 51200 µs; above, the window is what is left of
 * the interval, capped at 61440 µs.  Never an LP request. */
TEST_F(VdevSched, ApWithStationOnAnotherChannel)
{
    struct tcase {
        uint32_t t_us, sub3, pause_delay;
        uint32_t dur, intval;
    };
    const tcase cases[] = {
        {5000, 0, 0, 23552, 51200},
        {5119, 0, 0, 23552, 51200},
        {6000, 0, 0, 102400 - (6000 + 4096) + 2048 - (6000 + 36864), 102400},
        {6000, 0, 3000, 102400 - (6000 + 4096 + 3000) + 2048 - (6000 + 36864), 102400},
        {6000, 1, 0, 61440, 102400},
        {60000, 0, 0, 10240, 102400},   /* nothing left: the shortest visit */
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.t_us);
        wlan_vdev_sched_reset();
        static const wlan_vdev_sched_ops ops = {fake_now, fake_ttnt, cac_due, fake_pf, fake_tbtt_pass};
        wlan_vdev_sched_ops_set(&ops);
        wlan_vdev *ap = up(1, WLAN_IC_OPMODE_AP);
        ap->pause_delay_us = c.pause_delay;
        wlan_vdev_sched *s = wlan_vdev_sched_get(ap);
        s->tbtt_link_type = 2;
        s->sub3_rule = c.sub3;
        wlan_vdev_sched_mac_get(0)->tbtt_timing_us = c.t_us;
        const uint32_t seq = wlan_log_mem_written();
        wlan_vdev_post_hp_lp_chreq(ap);
        ASSERT_NE(s->hp_req, nullptr);
        EXPECT_EQ(rq(s->hp_req)->priority, 3u);
        EXPECT_EQ(rq(s->hp_req)->duration_us, c.dur);
        EXPECT_EQ(rq(s->hp_req)->interval_us, c.intval);
        /* Next TBTT 30000 µs away: start 7168 µs before it. */
        EXPECT_EQ(rq(s->hp_req)->params->start_tsf, now_us() + 30000 - 7168);
        EXPECT_EQ(s->lp_req, nullptr);
        auto l = logs(seq, kPosted);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][0], 1u);
        EXPECT_EQ(l[0][2], 0u);
        resmgr_chreq_stop_delete(rm_, static_cast<resmgr_chreq *>(s->hp_req), 0);
        s->hp_req = nullptr;
    }
}

TEST_F(VdevSched, ApHpShareAndLeadWithinATbtt)
{
    wlan_vdev *ap = up(1, WLAN_IC_OPMODE_AP);
    (void)started(2, WLAN_IC_OPMODE_AP);
    ttnt_us() = 5000;   /* too close: the next one */
    wlan_vdev_post_hp_lp_chreq(ap);
    wlan_vdev_sched *s = wlan_vdev_sched_get(ap);
    ASSERT_NE(s->hp_req, nullptr);
    EXPECT_EQ(rq(s->hp_req)->duration_us, 12288u);
    EXPECT_EQ(rq(s->hp_req)->interval_us, 51200u);
    EXPECT_EQ(rq(s->hp_req)->params->start_tsf, now_us() + 5000 - 7168 + 51200);
    /* Other link types also post the LP request. */
    ASSERT_NE(s->lp_req, nullptr);
    EXPECT_EQ(rq(s->lp_req)->priority, 0u);
}

/* LP request: min(B, 102400) µs, x3 with ctrl_flags2 bit 1, x5 with bit 2. */
TEST_F(VdevSched, LpRequestLengths)
{
    struct tcase {
        uint16_t intval;
        uint32_t flags2;
        uint32_t len;
    };
    const tcase cases[] = {
        {200, 0, 102400}, {200, WLAN_VDEV_CTRL2_LP_X5, 512000}, {200, WLAN_VDEV_CTRL2_LP_X3, 307200},
        {100, WLAN_VDEV_CTRL2_LP_X3 | WLAN_VDEV_CTRL2_LP_X5, 512000}, {60, 0, 61440},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.intval);
        wlan_vdev *v = up(1, WLAN_IC_OPMODE_STA);
        wlan_bss_info bss{};
        bss.bcn_intval = c.intval;
        v->bss_info = &bss;
        v->ctrl_flags2 = c.flags2;
        wlan_vdev_sched *s = wlan_vdev_sched_get(v);
        wlan_vdev_post_hp_lp_chreq(v);
        ASSERT_NE(s->lp_req, nullptr);
        EXPECT_EQ(rq(s->lp_req)->priority, 0u);
        EXPECT_EQ(rq(s->lp_req)->duration_us, c.len);
        EXPECT_EQ(rq(s->lp_req)->interval_us, c.len);
        EXPECT_EQ(rq(s->lp_req)->params->start_tsf, now_us());
        /* A second post keeps the LP request. */
        void *lp = s->lp_req;
        wlan_vdev_post_hp_lp_chreq(v);
        EXPECT_EQ(s->lp_req, lp);
        resmgr_chreq_stop_delete(rm_, static_cast<resmgr_chreq *>(s->lp_req), 0);
        resmgr_chreq_stop_delete(rm_, static_cast<resmgr_chreq *>(s->hp_req), 0);
        s->lp_req = s->hp_req = nullptr;
        v->bss_info = nullptr;
    }
}

/* Station HP request: B below 51 TU becomes the smallest multiple that
 * reaches 100 TU; an interval of 0 is 100 TU. */
TEST_F(VdevSched, StationHpIntervals)
{
    struct tcase {
        uint16_t intval;
        uint32_t ttnt, offset;
        uint32_t period_tu, start;
    };
    const tcase cases[] = {
        {40, 30000, 0, 120, 1000000 + 30000 - 5120},
        {100, 30000, 0, 100, 1000000 + 30000 - 5120},
        {100, 3000, 0, 100, 1000000 + 3000 - 5120 + 102400},
        {100, 100000, 5000, 100, 1000000 + (105000 % 102400) - 5120 + 102400},
        {0, 30000, 0, 100, 1000000 + 30000 - 5120},
        {100, 30000, (uint32_t)-40000, 100, 1000000 + (102400 - 10000) - 5120},
        {33, 30000, 0, 132, 1000000 + 30000 - 5120},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.intval);
        wlan_vdev *v = up(2, WLAN_IC_OPMODE_STA);
        wlan_bss_info bss{};
        bss.bcn_intval = c.intval;
        v->bss_info = &bss;
        ttnt_us() = c.ttnt;
        wlan_vdev_sched *s = wlan_vdev_sched_get(v);
        s->sta_offset_us = (int32_t)c.offset;  /* may be negative */
        wlan_vdev_post_hp_lp_chreq(v);
        ASSERT_NE(s->hp_req, nullptr);
        EXPECT_EQ(rq(s->hp_req)->priority, 3u);
        EXPECT_EQ(rq(s->hp_req)->duration_us, 10240u);
        EXPECT_EQ(rq(s->hp_req)->interval_us, c.period_tu * 1024u);
        EXPECT_EQ(rq(s->hp_req)->params->start_tsf, c.start);
        resmgr_chreq_stop_delete(rm_, static_cast<resmgr_chreq *>(s->lp_req), 0);
        resmgr_chreq_stop_delete(rm_, static_cast<resmgr_chreq *>(s->hp_req), 0);
        s->lp_req = s->hp_req = nullptr;
        v->bss_info = nullptr;
    }
    EXPECT_EQ(wlan_vdev_ni_intval(nullptr), 100u);
}

TEST_F(VdevSched, MonitorGetsItsOwnLpRequest)
{
    wlan_vdev *v = up(3, WLAN_IC_OPMODE_MONITOR);
    wlan_vdev_post_hp_lp_chreq(v);
    wlan_vdev_sched *s = wlan_vdev_sched_get(v);
    EXPECT_EQ(s->hp_req, nullptr);
    ASSERT_NE(s->lp_req, nullptr);
    EXPECT_EQ(rq(s->lp_req)->duration_us, 15360u);
    EXPECT_EQ(rq(s->lp_req)->interval_us, 102400u);
}

/* The beacon-miss critical request: once within a second, and after a
 * completion without beacon again 2 x BI - 7120 µs after the next TBTT. */
TEST_F(VdevSched, BeaconMissRequestIsRepostedTwoIntervalsLater)
{
    wlan_vdev *v = up(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_sched *s = wlan_vdev_sched_get(v);
    wlan_vdev_bmiss_crit_chreq(v, 0);
    ASSERT_NE(s->bmiss_req, nullptr);
    const resmgr_chreq *r = rq(s->bmiss_req);
    EXPECT_EQ(r->priority, 9u);
    EXPECT_EQ(r->duration_us, 20480u + 100u * 2048u);
    EXPECT_EQ(r->interval_us, 0u);
    EXPECT_EQ(r->params->start_tsf, now_us());
    EXPECT_EQ(r->params->end_tsf, now_us() + 1024000u);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_BMISS_CRIT);

    vdev_bmiss_crit_ch_req_cb(static_cast<resmgr_chreq *>(s->bmiss_req), RESMGR_CHREQ_EV_GRANT, v);
    EXPECT_EQ(s->bmiss_swbmiss_disabled, 1u);
    now_us() += 50000;
    ttnt_us() = 40000;
    vdev_bmiss_crit_ch_req_cb(static_cast<resmgr_chreq *>(s->bmiss_req), RESMGR_CHREQ_EV_COMPLETE, v);
    EXPECT_EQ(logs(log_seq_, "vdev_bmiss_crit_ch_req_cb: ch_req completed without receiving beacon").size(), 1u);
    ASSERT_NE(s->bmiss_req, nullptr);
    EXPECT_EQ(s->bmiss_desc.type, WLAN_VDEV_CHREQ_PERIODIC);
    EXPECT_EQ(rq(s->bmiss_req)->params->start_tsf, now_us() + 40000u + 2u * 102400u - 7120u);
    EXPECT_EQ(s->bmiss_reposts, 1u);
    EXPECT_EQ(s->bmiss_swbmiss_disabled, 0u);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_BMISS_CRIT);
}

TEST_F(VdevSched, BeaconMissRequestNeedsAnUpVdevWithoutStartRequest)
{
    wlan_vdev *v = started(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_bmiss_crit_chreq(v, 0);
    EXPECT_EQ(wlan_vdev_sched_get(v)->bmiss_req, nullptr);
    v->vdev_state |= WLAN_VDEV_STATE_UP;
    resmgr_chreq held{};
    v->hp_chreq = &held;
    wlan_vdev_bmiss_crit_chreq(v, 0);
    EXPECT_EQ(wlan_vdev_sched_get(v)->bmiss_req, nullptr);
    v->hp_chreq = nullptr;
}

TEST_F(VdevSched, LowLatencyNeedsExactlyTwoUpVdevs)
{
    wlan_vdev *s1 = up(1, WLAN_IC_OPMODE_STA, 5180);
    wlan_vdev *s2 = up(2, WLAN_IC_OPMODE_STA, 2412);
    wlan_vdev *a = up(3, WLAN_IC_OPMODE_AP, 5180);
    EXPECT_EQ(wlan_vdev_ll_mode_set(0, 1), -1);
    EXPECT_EQ(s1->offload_flags & WLAN_VDEV_OFFLD_LL_MODE, 0u);
    EXPECT_EQ(s2->offload_flags & WLAN_VDEV_OFFLD_LL_MODE, 0u);
    EXPECT_EQ(wlan_vdev_sched_get(s1)->lp_req, nullptr);
    EXPECT_EQ(wlan_vdev_sched_mac_get(0)->ctx_flags, 0u);
    EXPECT_TRUE(logs(log_seq_, "LL_MODE: vdev_cnt=%d, enable=%d").empty());

    a->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    EXPECT_EQ(wlan_vdev_ll_mode_set(0, 1), 0);
    for (wlan_vdev *s : {s1, s2}) {
        EXPECT_TRUE(s->offload_flags & WLAN_VDEV_OFFLD_LL_MODE);
        EXPECT_EQ(s->max_pause_delay_us, 7000u);
        const wlan_vdev_sched *sc = wlan_vdev_sched_get(s);
        ASSERT_NE(sc->lp_req, nullptr);
        EXPECT_EQ(rq(sc->lp_req)->duration_us, 30000u);
        EXPECT_EQ(rq(sc->lp_req)->interval_us, 30000u);
        EXPECT_EQ(sc->hp_req, nullptr);
    }
    EXPECT_EQ(logs(log_seq_, "LL_MODE: vdev_cnt=%d, enable=%d"), (std::vector<std::vector<uint32_t>>{{2, 1}}));

    wlan_vdev_sched_mac_get(0)->max_pause_delay_2g = 20000;
    wlan_vdev_sched_mac_get(0)->max_pause_delay_5g = 15000;
    EXPECT_EQ(wlan_vdev_ll_mode_set(0, 0), 0);
    EXPECT_EQ(s1->offload_flags & WLAN_VDEV_OFFLD_LL_MODE, 0u);
    EXPECT_EQ(s1->max_pause_delay_us, 15000u);
    EXPECT_EQ(s2->max_pause_delay_us, 20000u);
    EXPECT_NE(wlan_vdev_sched_get(s1)->hp_req, nullptr);
}

TEST_F(VdevSched, ApOfSubopmode3WithAStation)
{
    wlan_vdev *s1 = up(1, WLAN_IC_OPMODE_STA, 5180);
    (void)up(2, WLAN_IC_OPMODE_AP, 2412, 3);
    EXPECT_EQ(wlan_vdev_ll_mode_set(0, 1), 0);
    EXPECT_TRUE(s1->offload_flags & WLAN_VDEV_OFFLD_LL_MODE);
    EXPECT_EQ(s1->max_pause_delay_us, 7000u);
    EXPECT_EQ(wlan_vdev_sched_mac_get(0)->ctx_flags & WLAN_VDEV_SCHED_MAC_LL, WLAN_VDEV_SCHED_MAC_LL);
    wlan_vdev_sched_mac_get(0)->ll_block_active = 1;
    EXPECT_EQ(wlan_vdev_ll_mode_set(0, 1), -1);
}

/* A station's start request is released once it has both the first
 * beacon and an authorised peer. */
TEST_F(VdevSched, StationStartRequestReleasedByBeaconAndAuthorisation)
{
    wlan_vdev *v = started(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_hp_start(v);
    ASSERT_NE(v->hp_chreq, nullptr);
    wlan_vdev_schedule_event_hdlr(v, WLAN_VDEV_SCHED_EV_AUTHORIZED);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_AUTHORIZED);
    EXPECT_EQ(logs(log_seq_, "VDEV_MGR_PEER_AUTHORIZED: vdev_id = %d"), (std::vector<std::vector<uint32_t>>{{1}}));
    EXPECT_TRUE(logs(log_seq_, "VDEV_MGR_VDEV_START_OCS_CRIT_REQ_STOP: vdev_id = %d").empty());
    wlan_vdev_schedule_event_hdlr(v, WLAN_VDEV_SCHED_EV_FIRST_BCN);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_FIRST_BCN);
    EXPECT_EQ(logs(log_seq_, "VDEV_MGR_FIRST_BCN_RECEIVED: vdev_id = %d").size(), 1u);
    EXPECT_EQ(logs(log_seq_, "VDEV_MGR_VDEV_START_OCS_CRIT_REQ_STOP: vdev_id = %d").size(), 1u);
}

TEST_F(VdevSched, DpdCalibrationStartsOnlyBeforeTheHpStateIsDone)
{
    wlan_vdev *v = started(1, WLAN_IC_OPMODE_STA);
    resmgr_chreq held{};
    v->hp_chreq = &held;
    v->vdev_state |= WLAN_VDEV_STATE_FIRST_BCN | WLAN_VDEV_STATE_AUTHORIZED;
    wlan_vdev_schedule_event_hdlr(v, WLAN_VDEV_SCHED_EV_DPD_START);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_PENDING);
    EXPECT_EQ(logs(log_seq_, "WLAN_VDEV_DPD_CAL_START vdev_id:%d").size(), 1u);
    v->hp_chreq = nullptr;
}

TEST_F(VdevSched, TbttEventRunsThePlacement)
{
    wlan_vdev *sta = started(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_schedule_event_hdlr(sta, WLAN_VDEV_SCHED_EV_TBTT);
    EXPECT_EQ(tbtt_passes(), std::vector<uint32_t>{1});
}

}  // namespace
