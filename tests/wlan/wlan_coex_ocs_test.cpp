// The coex policy's off-channel slots for BT on a real off-channel
// scheduler instance: the periodic BT request and its parameter record,
// the leaky-AP null pause by duration, the update's start rules, the
// refusals, the calibration request, and the OCS manager's stimuli, timer
// and retry on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/log_records.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wlan_coex_policy_fixture.h"
#include "tests/wlan/resmgr_test_env.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_ocs.h"
#include "wlan/coex/wlan_coex_ocs_testing.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_vdev.h"

namespace {

const char kReqLog[] = "WLAN_OCS_REQ: Error(0x%x), status(%d) ocs_req_state(0x%x) bt_req(0x%x) priority(%d)";
const char kCalErr[] = "WLAN_OCS_REQ: OCS Start: COEX_OCS_START_ERROR (0x%x), ocs_cal_req_state(0x%x) bt_cal_req(0x%x)";

uint32_t ocs_clock() { return (uint32_t)plat_get_time_us(); }

class WlanCoexOcs : public wlan_coex_policy_rig::WlanCoexPolicyFixture {
protected:
    static uint8_t *soc_mem()
    {
        alignas(64) static uint8_t m[1u << 20];
        return m;
    }
    void SetUp() override
    {
        WlanCoexPolicyFixture::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem(), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        saved_time_ = resmgr_ocs_time;
        resmgr_ocs_time = ocs_clock;
        blk_ = resmgr_test::still_rt0_blk();
        pools_ = resmgr_ocs_pools_create(4, 4);
        ocs_ = resmgr_ocs_create(nullptr, &ocm_, pools_, nullptr, 0);
        ASSERT_NE(ocs_, nullptr);
        ocs_->timer_blk = blk_;
        wlan_coex_ocs_instance_set(ocs_);
        /* A connected station on vdev 0, known to the WLAN layer. */
        saved_pdev_ = g_pdev_p;
        g_pdev_p = &dev_;
        dev_.res_cfg.num_vdevs = 4;
        vdev_.vdev_id = 0;
        dev_.vdev_tbl[0] = &vdev_;
        saved_rec_ = dev->vdev[0];
        saved_recs_ = dev->num_vdev_recs;
        dev->vdev[0] = wal_coex_vdev_rec{};
        dev->vdev[0].valid = 1;
        dev->vdev[0].opmode = 1;
        dev->vdev[0].conn = 2;
        dev->vdev[0].vdev_byte = 0;
        if (dev->num_vdev_recs == 0)
            dev->num_vdev_recs = 1;
        ms_ = wal_coex_mac_state_get(0);
        ASSERT_NE(ms_, nullptr);
        saved_p9_ = ms_->byte4;
        saved_p7_ = ms_->wlan_state;
        ms_->byte4 = 0;
        ms_->wlan_state = 0;
        (void)wal_coex_err_take(WAL_COEX_ACC_WLAN, 0);
    }
    void TearDown() override
    {
        tt.run([] { (void)WLAN_COEX_OCS_MGR(6, 0); });
        (void)wlan_coex_ocs_stop();
        (void)wlan_coex_cal_ocs_stop();
        wlan_coex_ocs_instance_set(nullptr);
        if (ms_ != nullptr) {
            ms_->byte4 = saved_p9_;
            ms_->wlan_state = saved_p7_;
        }
        dev->vdev[0] = saved_rec_;
        dev->num_vdev_recs = saved_recs_;
        g_pdev_p = saved_pdev_;
        resmgr_ocs_time = saved_time_;
        delete blk_;
        kora_sim::set_virtual_clock(false);
        WlanCoexPolicyFixture::TearDown();
    }
    resmgr_chreq *bt_req() const { return static_cast<resmgr_chreq *>(ctx->bt_ocs_req); }
    /* The parameter record the scheduler holds, byte by byte. */
    static uint8_t byte_at(const resmgr_chreq *r, size_t off)
    {
        return reinterpret_cast<const uint8_t *>(r->params)[off];
    }
    static uint16_t half_at(const resmgr_chreq *r, size_t off)
    {
        uint16_t v;
        memcpy(&v, reinterpret_cast<const uint8_t *>(r->params) + off, 2);
        return v;
    }
    static uint32_t word_at(const resmgr_chreq *r, size_t off)
    {
        uint32_t v;
        memcpy(&v, reinterpret_cast<const uint8_t *>(r->params) + off, 4);
        return v;
    }
    static uint32_t now() { return (uint32_t)plat_get_time_us(); }

    timer_thread_support::timer_thread tt{5};
    resmgr_ocm ocm_{};
    resmgr_ocs_pools *pools_ = nullptr;
    resmgr_ocs *ocs_ = nullptr;
    cmnos_thread_blk *blk_ = nullptr;
    resmgr_ocs_time_fn saved_time_ = nullptr;
    wlan_ctx *saved_pdev_ = nullptr;
    wlan_vdev vdev_{};
    wal_coex_vdev_rec saved_rec_{};
    uint8_t saved_recs_ = 0;
    wal_coex_mac_state *ms_ = nullptr;
    uint8_t saved_p9_ = 0;
    uint32_t saved_p7_ = 0;
};

TEST_F(WlanCoexOcs, APeriodicRequestCarriesItsRecordAndDrivesTheLeakyApNullPauseByDuration)
{
    struct row {
        uint32_t dur;
        uint8_t p9;
        uint8_t bm_before;
        uint8_t bm_after;
        uint8_t prio;
    };
    const row rows[] = {
        {130000, 0, 0, WLAN_COEX_OCS_LEAKY_MASK_OCS, 9},
        {60000, 0, WLAN_COEX_OCS_LEAKY_MASK_OCS, 0, 9},
        {100000, 0, 0, 0, 9},
        {100000, 3, WLAN_COEX_OCS_LEAKY_MASK_OCS, WLAN_COEX_OCS_LEAKY_MASK_OCS, 2},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.dur);
        ms_->byte4 = c.p9;
        ctx->leaky_null_bm = c.bm_before;
        vdev_.enable_null_leaky_ap_pause = c.bm_before != 0 ? 0x2 : 0;
        const uint32_t t0 = now();
        ASSERT_EQ(wlan_coex_ocs_req_start(c.dur, c.dur + 40000), 0);
        resmgr_chreq *r = bt_req();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ctx->bt_ocs_state, WLAN_COEX_BT_OCS_STARTED);
        EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_PENDING);
        EXPECT_EQ(r->chan->chan_mhz, RESMGR_CHAN_ANY);
        EXPECT_EQ(byte_at(r, 0), 4u);
        EXPECT_EQ(byte_at(r, 1), 0u);
        EXPECT_EQ(byte_at(r, 2), c.prio);
        EXPECT_EQ(half_at(r, 6), 16383u);
        EXPECT_EQ(word_at(r, 12), t0);
        EXPECT_EQ(word_at(r, 16), c.dur);
        EXPECT_EQ(word_at(r, 20), c.dur + 40000);
        EXPECT_EQ(ctx->leaky_null_bm, c.bm_after);
        EXPECT_EQ(vdev_.enable_null_leaky_ap_pause & 0x2, c.bm_after != 0 ? 0x2 : 0);
        EXPECT_EQ(ctx->ocs_starting, 0u);
        /* The stop forgets and deletes the request and withdraws mask 2. */
        const uint32_t free_before = pools_->chreq->free_count;
        EXPECT_EQ(wlan_coex_ocs_stop(), 0);
        EXPECT_EQ(bt_req(), nullptr);
        EXPECT_EQ(ctx->bt_ocs_state, WLAN_COEX_BT_OCS_NONE);
        resmgr_ocs_run(ocs_);
        EXPECT_EQ(pools_->chreq->free_count, free_before + 1);
        EXPECT_EQ(ctx->leaky_null_bm, 0u);
        EXPECT_EQ(wlan_coex_ocs_stop(), -1);
    }
}

TEST_F(WlanCoexOcs, ASecondStartIsRefusedWithErrorBit4AndTheFirstStays)
{
    ASSERT_EQ(wlan_coex_ocs_req_start(30000, 100000), 0);
    resmgr_chreq *first = bt_req();
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wlan_coex_ocs_req_start(40000, 100000), -1);
    EXPECT_EQ(bt_req(), first);
    EXPECT_EQ(word_at(first, 16), 30000u);
    const auto logs = log_records::of(seq, kReqLog);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0][0] & WLAN_COEX_OCS_ERR_EXISTS, WLAN_COEX_OCS_ERR_EXISTS);
    EXPECT_EQ((int32_t)logs[0][1], -1);
    /* An update or a one-shot start needs the right request state. */
    ctx->bt_ocs_state = WLAN_COEX_BT_OCS_PAUSED;
    EXPECT_EQ(wlan_coex_ocs_req_update(30000, 90000), 0xFF);
    EXPECT_EQ(wlan_coex_ocs_oneshot_update(now()), -1);
    ctx->bt_ocs_state = WLAN_COEX_BT_OCS_STARTED;
    EXPECT_EQ(wlan_coex_ocs_oneshot_start(now()), -1);
    /* Without any request an update is refused too. */
    EXPECT_EQ(wlan_coex_ocs_stop(), 0);
    EXPECT_EQ(wlan_coex_ocs_req_update(30000, 90000), 0xFF);
}

TEST_F(WlanCoexOcs, AnUpdatePlacesTheNewStartByTheOldOne)
{
    struct row {
        uint32_t dur, intvl;
        uint8_t running;    /* the scheduler has the request in its window */
        int32_t want_start; /* relative to the old start; INT32_MIN: now */
    };
    constexpr int32_t kNow = INT32_MIN;
    const row rows[] = {
        /* Same duration, longer interval: old start + old duration + new gap. */
        {20000, 120000, 1, 20000 + 100000},
        /* ... but now when the scheduler does not run the request. */
        {20000, 120000, 0, kNow},
        /* Shorter: the old start plus the old interval. */
        {10000, 100000, 1, 100000},
        /* Longer: now. */
        {30000, 100000, 1, kNow},
        /* Same duration and gap: the old start stays. */
        {20000, 100000, 1, 0},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.dur * 1000 + c.intvl);
        ASSERT_EQ(wlan_coex_ocs_req_start(20000, 100000), 0);
        resmgr_chreq *r = bt_req();
        const uint32_t old_start = r->start_tsf;
        tt.advance(5000);
        if (c.running)
            r->state = RESMGR_CHREQ_STATE_SCHEDULED;
        const uint32_t t = now();
        EXPECT_EQ(wlan_coex_ocs_req_update(c.dur, c.intvl), 0);
        /* The scheduler's record of the request (a served occurrence
         * takes it when it ends). */
        EXPECT_EQ(word_at(r, 12), c.want_start == kNow ? t : old_start + (uint32_t)c.want_start);
        EXPECT_EQ(word_at(r, 16), c.dur);
        EXPECT_EQ(word_at(r, 20), c.intvl);
        EXPECT_EQ(byte_at(r, 0), 4u);
        EXPECT_EQ(half_at(r, 6), 16383u);
        r->state = RESMGR_CHREQ_STATE_PENDING;
        EXPECT_EQ(wlan_coex_ocs_stop(), 0);
    }
}

TEST_F(WlanCoexOcs, TheCalibrationRequestIsOneShotOf250msAndRefusedTwice)
{
    const uint32_t t0 = now();
    ASSERT_EQ(wlan_coex_cal_ocs_start(), 0);
    auto *r = static_cast<resmgr_chreq *>(ctx->bt_cal_ocs_req);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ctx->bt_cal_state, 1u);
    EXPECT_EQ(byte_at(r, 2), 9u);
    EXPECT_EQ(word_at(r, 12), t0);
    EXPECT_EQ(word_at(r, 16), 250000u);
    EXPECT_EQ(word_at(r, 20), 0u);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wlan_coex_cal_ocs_start(), -1);
    const auto logs = log_records::of(seq, kCalErr);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0][0], 29u);
    EXPECT_EQ(ctx->bt_cal_ocs_req, r);
    EXPECT_EQ(wlan_coex_cal_ocs_stop(), 0);
    EXPECT_EQ(ctx->bt_cal_ocs_req, nullptr);
    EXPECT_EQ(ctx->bt_cal_state, 0u);
    EXPECT_EQ(wlan_coex_cal_ocs_stop(), -1);
}

TEST_F(WlanCoexOcs, TheManagerRefusesWhileIdleWaitsForA2dpAndPlacesTheOneShot)
{
    wlan_coex_ocs_mgr *m = wlan_coex_ocs_mgr_get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(3, now()), 0xFF);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(2, now()), 0xFF);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_IDLE);
    EXPECT_EQ(bt_req(), nullptr);
    /* Waiting for A2DP: the coex MAC is kept awake and the timer runs. */
    tt.run([] { EXPECT_EQ(WLAN_COEX_OCS_MGR(5, 10), 0); });
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_A2DP_WAIT);
    EXPECT_EQ(ctx->ocs_starting, 2u);
    EXPECT_EQ(wal_coex_sleep_vote_get(0), 1u);
    /* The timer (10 ms) places a one-shot request 28 ms later. */
    tt.advance(9000);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_A2DP_WAIT);
    EXPECT_EQ(bt_req(), nullptr);
    tt.advance(1000);
    const uint32_t t = now();
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_PENDING);
    resmgr_chreq *r = bt_req();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start_tsf, t + 28000);
    EXPECT_EQ(r->duration_us, 30000u);
    EXPECT_EQ(r->interval_us, 0u);
    EXPECT_EQ(m->exp_start_us, t + 28000);
    EXPECT_EQ(m->exp_deadline_us, t + 28000 + 33000);
    /* Stimulus 3 moves the one-shot to the new expected start. */
    EXPECT_EQ(WLAN_COEX_OCS_MGR(3, t + 40000), 0);
    EXPECT_EQ(r->start_tsf, t + 40000);
    /* The scheduler's grant runs the period, its end stops the request. */
    wlan_coex_ocs_req_cb(r, RESMGR_CHREQ_EV_GRANT, ctx);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_RUNNING);
    wlan_coex_ocs_req_cb(r, RESMGR_CHREQ_EV_STOPPED, ctx);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_ENDED);
    EXPECT_EQ(bt_req(), nullptr);
    /* A callback of another request or argument changes nothing. */
    ASSERT_EQ(WLAN_COEX_OCS_MGR(0, now() + 1000), 0);
    resmgr_chreq *r2 = bt_req();
    ASSERT_NE(r2, nullptr);
    wlan_coex_ocs_req_cb(r2, RESMGR_CHREQ_EV_GRANT, nullptr);
    wlan_coex_ocs_req_cb(nullptr, RESMGR_CHREQ_EV_GRANT, ctx);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_PENDING);
    /* An early end gives state 9; stop (6) makes the manager idle. */
    wlan_coex_ocs_req_cb(r2, RESMGR_CHREQ_EV_COMPLETE, ctx);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_ENDED_EARLY);
    /* Stop (6) makes the manager idle; a wait's timer is gone with it. */
    tt.run([] { EXPECT_EQ(WLAN_COEX_OCS_MGR(6, 0), 0); });
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_IDLE);
    tt.run([] { EXPECT_EQ(WLAN_COEX_OCS_MGR(5, 5), 0); });
    tt.run([] { EXPECT_EQ(WLAN_COEX_OCS_MGR(6, 0), 0); });
    EXPECT_EQ(ctx->ocs_starting, 0u);
    EXPECT_EQ(wal_coex_sleep_vote_get(0), 0u);
    tt.advance(20000);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_IDLE);
    EXPECT_EQ(bt_req(), nullptr);
}

TEST_F(WlanCoexOcs, AFailedOneShotStartIsRetriedOnce23msLater)
{
    tt.run([] { (void)WLAN_COEX_OCS_MGR(5, 1000); });
    wlan_coex_ocs_mgr *m = wlan_coex_ocs_mgr_get();
    ASSERT_NE(m, nullptr);
    /* A request already exists: the one-shot start fails, the expected
     * start moves 23 ms and one more try is made. */
    ASSERT_EQ(wlan_coex_ocs_req_start(20000, 100000), 0);
    const uint32_t seq = log_records::mark();
    const uint32_t t = now() + 5000;
    EXPECT_EQ(WLAN_COEX_OCS_MGR(0, t), 0);
    EXPECT_EQ(m->exp_start_us, t + 23000);
    EXPECT_EQ(m->state, WLAN_COEX_OCS_ST_PENDING);
    const auto tries = log_records::of(
        seq, "WLAN_OCS_REQ: OCS Start: COEX_OCS_START_ERROR (0x%x), ocs_req_state(0x%x) bt_req(0x%x) priority(%d)");
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[0][0], 29u);
    /* Without the blocking request the start goes through at once. */
    EXPECT_EQ(wlan_coex_ocs_stop(), 0);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(0, t), 0);
    ASSERT_NE(bt_req(), nullptr);
    EXPECT_EQ(bt_req()->start_tsf, t);
}

TEST_F(WlanCoexOcs, TheSchedulersRecomputeReplacesAnEndedPeriodAndPullsANearStart)
{
    const uint32_t status = ctx->bt_notify->coex_active;
    const uint32_t run[2] = {1, 0};
    /* Idle: the event changes nothing. */
    wlan_coex_resmgr_event(nullptr, run);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_IDLE);
    /* A period that ended (8) is placed again 28 ms on. */
    tt.run([] { (void)WLAN_COEX_OCS_MGR(5, 50); });
    ASSERT_EQ(WLAN_COEX_OCS_MGR(0, now() + 1000), 0);
    resmgr_chreq *r = bt_req();
    ASSERT_NE(r, nullptr);
    wlan_coex_ocs_req_cb(r, RESMGR_CHREQ_EV_GRANT, ctx);
    wlan_coex_ocs_req_cb(r, RESMGR_CHREQ_EV_STOPPED, ctx);
    ASSERT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_ENDED);
    /* Another coex status than the current one is not this recompute's. */
    WLAN_COEX_OCS_RECOMP(status + 1);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_ENDED);
    EXPECT_EQ(bt_req(), nullptr);
    const uint32_t t = now();
    wlan_coex_resmgr_event(nullptr, run);
    EXPECT_EQ(WLAN_COEX_OCS_MGR(4, 0), (int32_t)WLAN_COEX_OCS_ST_PENDING);
    ASSERT_NE(bt_req(), nullptr);
    EXPECT_EQ(word_at(bt_req(), 12), t + 28000);
    /* Pending with the expected start 20 ms away and the deadline 53 ms
     * away: the start is pulled to 23 ms from now only once it is within
     * 23 ms and the deadline more than 13 ms away. */
    tt.advance(5000);
    const uint32_t t2 = now();
    wlan_coex_resmgr_event(nullptr, run);
    EXPECT_EQ(word_at(bt_req(), 12), t2 + 23000);
    wlan_coex_ocs_mgr *m = wlan_coex_ocs_mgr_get();
    m->exp_deadline_us = t2 + 10000;
    tt.advance(1000);
    wlan_coex_resmgr_event(nullptr, run);
    EXPECT_EQ(word_at(bt_req(), 12), t2 + 23000);
}

TEST_F(WlanCoexOcs, TheEngineSlotsReachTheOcsSide)
{
    ASSERT_NE(dev->ops.ocs_req_start, nullptr);
    ASSERT_NE(dev->ops.ocs_mgr_event, nullptr);
    ASSERT_NE(dev->ops.ocs_stop, nullptr);
    ASSERT_NE(dev->ops.ocs_req_update, nullptr);
    EXPECT_EQ(dev->ops.ocs_req_start(40000, 100000), 0);
    ASSERT_NE(bt_req(), nullptr);
    EXPECT_EQ(dev->ops.ocs_req_update(40000, 120000), 0);
    EXPECT_EQ(bt_req()->interval_us, 120000u);
    EXPECT_EQ(dev->ops.ocs_mgr_event(4, 0), 0);
    EXPECT_EQ(dev->ops.ocs_stop(0, 0), 0);
    EXPECT_EQ(bt_req(), nullptr);
}

}  // namespace
