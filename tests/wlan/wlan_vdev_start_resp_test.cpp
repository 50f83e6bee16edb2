/*
 * vdev start completion and start responses: the success response after
 * the start request's grant (golden bytes, restart type, SMPS word, pdev
 * id, streams, power, link value), the channel-switch metrics, the one
 * multiple-restart response after the last vdev (failures counted), the
 * DFS channel-availability check, and the start request that ends before
 * its grant.
 *
 * The grant is driven through the start request's callback, as the OCS
 * calls it on "WLAN RT0".
 */
#include "tests/wlan/wlan_vdev_sched_env.h"

namespace {

using namespace sched_test;

const char kMetrics[] =
    "CHAN_SWITCH_METRICS vdev_id = %d End-to-End FW 1)Channel Switch Time = %uus 2)Page Fault Count = %d ";

class VdevStartResp : public Env {
protected:
    resmgr_chreq req_[kVdevs]{};
    /* The vdev holds a start request the test grants by hand. */
    wlan_vdev *holding(uint32_t id, uint8_t opmode)
    {
        wlan_vdev *v = started(id, opmode);
        v->hp_chreq = &req_[id];
        return v;
    }
    void grant(wlan_vdev *v) { wlan_vdev_start_chreq_cb(static_cast<resmgr_chreq *>(v->hp_chreq), 0, v); }
};

TEST_F(VdevStartResp, GrantSendsTheSuccessResponse)
{
    wlan_vdev *v = holding(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    info->chain_mask = 0x3;
    info->tx_streams[1] = 2;
    info->rx_streams[1] = 1;
    info->chan.chan.max_tx_power = 46;       /* kept doubled: 23 dBm */
    wal_vdevs_[1].tsf_id = 1;
    wlan_vdev_start_cfg_get()->smps_cfg = 0x8;
    dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
    wlan_vdev_sched_get(v)->start_us = now_us() - 4321;
    page_faults() = 7;
    wlan_vdev_sched_get(v)->start_pf = 5;

    grant(v);

    auto r = events(WLAN_VDEV_START_RESP_EVENTID);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload(), le_words({0x00280038, 1, 0, 0, 0, 0x3, 2, 1, 2, 1, 23, 1, 1, 0, 0}));
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_RESP_SENT);
    EXPECT_EQ(logs(log_seq_, kMetrics), (std::vector<std::vector<uint32_t>>{{1, 4321, 2}}));
    EXPECT_EQ(wlan_vdev_sched_get(v)->start_status & (1u << 15), 1u << 15);
}

TEST_F(VdevStartResp, RestartIsType1AndClearsTheRestartBit)
{
    wlan_vdev *v = holding(2, WLAN_IC_OPMODE_AP);
    v->vdev_state |= WLAN_VDEV_STATE_RESTART;
    grant(v);
    auto r = events(WLAN_VDEV_START_RESP_EVENTID);
    ASSERT_EQ(r.size(), 1u);
    /* SMPS 3 without configuration bit 3; pdev id = MAC 0 without the
     * offset bit; no WAL TSF slot: link value 255, flag 0. */
    EXPECT_EQ(r[0].payload(), le_words({0x00280038, 2, 0, 1, 0, 0, 3, 0, 0, 0, 0, 255, 0, 0, 0}));
    EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_RESTART);
}

TEST_F(VdevStartResp, LaterOccurrencesAndForeignRequestsSendNothing)
{
    wlan_vdev *v = holding(1, WLAN_IC_OPMODE_STA);
    grant(v);
    grant(v);
    resmgr_chreq other{};
    wlan_vdev_start_chreq_cb(&other, 0, v);
    EXPECT_EQ(events(WLAN_VDEV_START_RESP_EVENTID).size(), 1u);
}

/* Three vdevs of a multiple restart: one 0x4023 after the third. */
TEST_F(VdevStartResp, MultipleRestartAnswersOnceAfterTheLast)
{
    wlan_vdev_multiple_restart_expect(0, 3, 0x77);
    const uint32_t ids[] = {0, 2, 5};
    for (uint32_t id : ids) {
        wlan_vdev *v = holding(id, WLAN_IC_OPMODE_AP);
        v->vdev_state |= WLAN_VDEV_STATE_RESTART;
        wlan_vdev_sched_get(v)->mvr_queued = 1;
    }
    grant(vdev(0));
    grant(vdev(2));
    EXPECT_TRUE(events(WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID).empty());
    grant(vdev(5));
    auto r = events(WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload(), le_words({0x0365000C, 0, 0x77, 0, 0x00100004, 0x25}));
    EXPECT_EQ(r[0].payload().size(), 24u);
    EXPECT_TRUE(events(WLAN_VDEV_START_RESP_EVENTID).empty());
    for (uint32_t id : ids) {
        EXPECT_FALSE(vdev(id)->vdev_state & WLAN_VDEV_STATE_RESTART);
        EXPECT_EQ(wlan_vdev_sched_get(vdev(id))->mvr_queued, 0u);
    }
    EXPECT_EQ(wlan_vdev_sched_mac_get(0)->mvr_expected, 0u);
}

/* A vdev that fails is counted too: the response still goes out, with the
 * failure status and only the restarted vdevs' bits. */
TEST_F(VdevStartResp, MultipleRestartCountsFailures)
{
    struct tcase {
        const char *name;
        int how;                 /* 0 reject event, 1 start request ended before its grant */
    };
    for (const tcase &c : {tcase{"reject", 0}, tcase{"request ended", 1}}) {
        SCOPED_TRACE(c.name);
        complete_sent();
        wlan_vdev_multiple_restart_expect(0, 3, 9);
        for (uint32_t id : {0u, 2u, 5u}) {
            wlan_vdev *v = holding(id, WLAN_IC_OPMODE_AP);
            v->vdev_state = (uint16_t)(v->vdev_state & ~WLAN_VDEV_STATE_RESP_SENT);
            v->vdev_state |= WLAN_VDEV_STATE_RESTART;
            wlan_vdev_sched_get(v)->mvr_queued = 1;
        }
        grant(vdev(0));
        if (c.how == 0)
            wlan_vdev_send_start_reject(2, 1, -1);
        else
            wlan_vdev_start_chreq_cb(&req_[2], RESMGR_CHREQ_EV_TERMINATED, vdev(2));
        EXPECT_TRUE(events(WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID).empty());
        grant(vdev(5));
        auto r = events(WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].payload(), le_words({0x0365000C, 0, 9, 0xFFFFFFFF, 0x00100004, 0x21}));
        EXPECT_EQ(wlan_vdev_sched_mac_get(0)->mvr_done, 0u);
    }
}

TEST_F(VdevStartResp, DfsApWithCac0SendsCacCompleteAtOnce)
{
    struct tcase {
        uint32_t cac_ms;
        bool event;
        uint32_t timer_us;
    };
    for (const tcase &c : {tcase{0, true, 0}, tcase{60, false, 60000}}) {
        SCOPED_TRACE(c.cac_ms);
        complete_sent();
        wlan_vdev *v = holding(3, WLAN_IC_OPMODE_AP);
        v->vdev_state = (uint16_t)(v->vdev_state & ~WLAN_VDEV_STATE_RESP_SENT);
        wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
        info->has_dfs_ctx = 1;
        info->dfs_ap = 1;
        info->dfs.cac_duration = c.cac_ms;
        info->dfs.running = 0;
        info->chan.chan.chan_flags = WLAN_CHAN_F_DFS;
        wlan_vdev_sched_get(v)->cac_timer_us = 0;
        grant(v);
        auto r = events(WLAN_DFS_CAC_COMPLETE_EVENTID);
        if (c.event) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].payload(), le_words({0x02560004, 3}));
        } else {
            EXPECT_TRUE(r.empty());
            EXPECT_EQ(info->dfs.running & 1u, 1u);
        }
        EXPECT_EQ(wlan_vdev_sched_get(v)->cac_timer_us, c.timer_us);
        EXPECT_EQ(events(WLAN_VDEV_START_RESP_EVENTID).size(), 1u);
    }
}

TEST_F(VdevStartResp, NonDfsApSendsNoCacEvent)
{
    wlan_vdev *v = holding(3, WLAN_IC_OPMODE_AP);
    wlan_vdev_start_info_get(v)->has_dfs_ctx = 1;
    grant(v);
    EXPECT_TRUE(events(WLAN_DFS_CAC_COMPLETE_EVENTID).empty());
}

/* The start request ended (kind 4) before the channel was reached: the
 * host gets a refusal with -1 and the vdev forgets the request. */
TEST_F(VdevStartResp, RequestEndingBeforeTheGrantRefusesTheStart)
{
    wlan_vdev *v = holding(4, WLAN_IC_OPMODE_AP);
    static resmgr_chan chan = {5180, 0, 0};
    static resmgr_chreq_params params{};
    v->hp_chreq = resmgr_chreq_create(rm_, &wal_, &chan, &params, nullptr, nullptr);
    ASSERT_NE(v->hp_chreq, nullptr);
    v->vdev_state |= WLAN_VDEV_STATE_RESTART;
    wlan_vdev_start_chreq_cb(static_cast<resmgr_chreq *>(v->hp_chreq), RESMGR_CHREQ_EV_TERMINATED, v);
    auto r = events(WLAN_VDEV_START_RESP_EVENTID);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload(), le_words({0x00280038, 4, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(v->hp_chreq, nullptr);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_RESP_SENT);
    EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_RESTART);
    EXPECT_EQ(logs(log_seq_, "VDEV_MGR_VDEV_START_OCS_CRIT_REQ_END: vdev_id = %d is_vdev_up = %d ch_req_flag = 0x%x")
                  .size(),
              1u);
}

TEST_F(VdevStartResp, StationRestartAuthorisesAndUnpauses)
{
    wlan_vdev *v = holding(1, WLAN_IC_OPMODE_STA);
    v->vdev_state |= WLAN_VDEV_STATE_RESTART;
    (void)_wlan_vdev_pause(v, 0, WLAN_PAUSE_MOD_VDEV_STOP, nullptr, nullptr);
    grant(v);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_AUTHORIZED);
    EXPECT_EQ(v->pause_bitmap, 0u);
    EXPECT_EQ(logs(log_seq_, "wal_vdev non_data_rc:0x%x bcast_data_rc:0x%x mcast_data_rc:0x%x beacon_rc:0x%x \n")
                  .size(),
              1u);
}

TEST_F(VdevStartResp, DpdDoneOnTheGrant)
{
    wlan_vdev *ap = holding(1, WLAN_IC_OPMODE_AP);
    ap->ctrl_flags |= WLAN_VDEV_HP_STATE_PENDING;
    wlan_bss_info bss{};
    bss.flags = 0x4;
    ap->bss_info = &bss;
    grant(ap);
    EXPECT_EQ(ap->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_RUNNING);
    EXPECT_EQ(logs(log_seq_, "WLAN_VDEV_DPD_CAL_DONE vdev_id:%d ch:%d"),
              (std::vector<std::vector<uint32_t>>{{1, 5180}}));
    EXPECT_EQ(tbtt_passes(), std::vector<uint32_t>{1});
    EXPECT_TRUE(ap->offload_flags & (1u << 16));
    ap->bss_info = nullptr;

    /* A station pauses itself under module 8 for 12000 µs instead (the
     * pause timer recorded), and logs nothing. */
    static std::vector<uint32_t> arms;
    arms.clear();
    wlan_vdev_pause_ops po{};
    po.timer_arm = [](wlan_vdev *, uint32_t us) { arms.push_back(us); };
    po.timer_disarm = [](wlan_vdev *) {};
    wlan_vdev_pause_ops_set(&po);
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev *sta = holding(2, WLAN_IC_OPMODE_STA);
    sta->ctrl_flags |= WLAN_VDEV_HP_STATE_PENDING;
    grant(sta);
    wlan_vdev_pause_ops_set(nullptr);
    EXPECT_EQ(sta->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_RUNNING);
    EXPECT_EQ(wlan_vdev_sched_get(sta)->dpd_pauses, 1u);
    EXPECT_EQ(arms, std::vector<uint32_t>{12000});
    EXPECT_TRUE(logs(seq, "WLAN_VDEV_DPD_CAL_DONE vdev_id:%d ch:%d").empty());
}

/* The start request's granted end on an up AP: deleted, the steady HP and
 * LP requests posted, no second answer to the host. */
TEST_F(VdevStartResp, GrantedEndPostsTheSteadyRequests)
{
    wlan_vdev *v = holding(4, WLAN_IC_OPMODE_AP);
    static resmgr_chan chan = {5180, 0, 0};
    static resmgr_chreq_params params{};
    v->hp_chreq = resmgr_chreq_create(rm_, &wal_, &chan, &params, nullptr, nullptr);
    ASSERT_NE(v->hp_chreq, nullptr);
    grant(v);
    v->vdev_state |= WLAN_VDEV_STATE_UP;
    v->ctrl_flags |= 1u << 28;
    wlan_vdev_start_chreq_cb(static_cast<resmgr_chreq *>(v->hp_chreq), RESMGR_CHREQ_EV_STOPPED, v);
    EXPECT_EQ(v->hp_chreq, nullptr);
    EXPECT_EQ(v->ctrl_flags & (1u << 28), 0u);
    EXPECT_EQ(v->avg_data_null_tx_delay, 9000u);
    EXPECT_EQ(v->avg_rx_leak_window, 6000u);
    EXPECT_NE(wlan_vdev_sched_get(v)->hp_req, nullptr);
    EXPECT_NE(wlan_vdev_sched_get(v)->lp_req, nullptr);
    EXPECT_EQ(events(WLAN_VDEV_START_RESP_EVENTID).size(), 1u);
}

/* A station hears its AP while it connects: receive-filter user bit 64 of
 * its MAC from the grant until the start request ends. */
TEST_F(VdevStartResp, StationRxFilterFromGrantToEnd)
{
    wlan_vdev *v = holding(2, WLAN_IC_OPMODE_STA);
    static resmgr_chan chan = {5180, 0, 0};
    static resmgr_chreq_params params{};
    v->hp_chreq = resmgr_chreq_create(rm_, &wal_, &chan, &params, nullptr, nullptr);
    ASSERT_NE(v->hp_chreq, nullptr);
    grant(v);
    EXPECT_EQ(wal_.rx_filter_users_10 & 64u, 64u);
    EXPECT_TRUE(v->offload_flags & (1u << 2));
    wlan_vdev_start_chreq_cb(static_cast<resmgr_chreq *>(v->hp_chreq), RESMGR_CHREQ_EV_STOPPED, v);
    EXPECT_EQ(wal_.rx_filter_users_10 & 64u, 0u);
    EXPECT_EQ(v->hp_chreq, nullptr);
}

}  // namespace
