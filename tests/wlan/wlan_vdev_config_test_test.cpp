/*
 * The vdev manager's developer test entry: the tests that set state (the
 * null-to-AP bitmap, a per-AC software retry threshold and aggregation
 * size, the per-peer per-TID QoS switch, the page-fault log switch, the
 * off-channel manager's minimum request duration, the multi-channel
 * low-latency mark), the numbers that do nothing, short argument lists,
 * out-of-range values and a missing vdev.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_vdev_ctrl.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/wlan_vdev_config_test.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_schedule.h"

namespace {

using namespace wlan_test;

constexpr const char *kEntry = "wlan_vdev_config_test: vdev_id = %d";

class VdevConfigTest : public WlanDevTest<2> {
protected:
    uint32_t seq_ = 0;
    void SetUp() override
    {
        WlanDevTest::SetUp();
        /* The tests start without a resource manager, whatever an earlier
         * one left. */
        resmgr_reset();
        created(0, WLAN_IC_OPMODE_STA);
        wlan_vdev_misc_rec_get()->aggr[0] = wlan_vdev_aggr{};
        seq_ = wlan_log_mem_written();
    }
    static uint32_t run(std::vector<uint32_t> a, uint32_t vdev = 0)
    {
        return wlan_vdev_config_test((uint32_t)a.size(), a.data(), vdev);
    }
};

TEST_F(VdevConfigTest, TheStateSettingTestsSetWhatTheirArgumentsSay)
{
    EXPECT_EQ(run({0, 0x5, 1}), 0u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x5u);
    EXPECT_EQ(run({0, 0x5, 0}), 0u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0u) << "disabled";
    EXPECT_EQ(run({2, 32, 3}), 0u);
    EXPECT_EQ(wlan_vdev_aggr_get(vdev(0))->tx_ac[3], 32u);
    EXPECT_EQ(run({2, 32, 4}), 14u) << "no fifth access category";
    EXPECT_EQ(run({2, 257, 0}), 14u);
    EXPECT_EQ(wlan_vdev_aggr_get(vdev(0))->tx_ac[0], 0u);
    EXPECT_EQ(run({15, 0xA5}), 0u);
    EXPECT_EQ(wlan_vdev_cfg_test_pf_log(), 0xA5u);
    EXPECT_EQ(run({15}), 0u) << "a missing argument reads 0";
    EXPECT_EQ(wlan_vdev_cfg_test_pf_log(), 0u);
    const auto l = logs_since(seq_, kEntry);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0, 5, 1, 3}));
}

TEST_F(VdevConfigTest, ReservedNumbersAndBadCallsDoNothing)
{
    vdev(0)->no_null_to_ap_bitmap = 0x77;
    for (uint32_t t : {4u, 5u, 6u, 10u, 13u, 14u, 16u, 23u, 0xFFFFFFFFu})
        EXPECT_EQ(run({t, 1, 1}), 14u) << t;
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x77u);
    EXPECT_EQ(wlan_vdev_config_test(0, nullptr, 0), 14u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(run({0, 1, 1}, 1), 14u) << "vdev 1 is free";
    EXPECT_EQ(run({0, 1, 1}, 40), 14u);
    EXPECT_EQ(logs_since(seq, "wlan_vdev_config_test: vdev is NULL").size(), 2u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x77u);
}

/* Test 1 sets one AC's retry threshold of one type as the host's command
 * does (never above the device's), only with its four arguments on a vdev
 * that is not up. */
TEST_F(VdevConfigTest, SoftwareRetryThresholdOfOneAccessCategory)
{
    bind_wal_vdevs();
    wal_vdev_ctrl_rec *r = wal_vdev_ctrl_rec_get();
    memset(r->retry_th, 0, sizeof(r->retry_th));
    const struct {
        std::vector<uint32_t> args;
        uint32_t ret;
        uint32_t type, ac, want;
    } cases[] = {
        {{1, 2, 0, 5}, 0, 0, 2, 5},
        {{1, 1, 1, 100}, 0, 1, 1, WAL_PDEV_AGG_RETRY_TH},
        {{1, 3, 0, 100}, 0, 0, 3, WAL_PDEV_NON_AGG_RETRY_TH},
        {{1, 4, 0, 7}, 14, 0, 0, 0},   /* no fifth access category */
        {{1, 0, 2, 7}, 14, 0, 0, 0},   /* no third type */
        {{1, 0, 0}, 14, 0, 0, 0},      /* three arguments */
        {{1, 0, 0, 7, 9}, 14, 0, 0, 0} /* five */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] * 100 + c.args.size() : 0);
        EXPECT_EQ(run(c.args), c.ret);
        EXPECT_EQ(r->retry_th[0][c.type][c.ac], c.want);
    }
    vdev(0)->vdev_state |= WLAN_VDEV_STATE_UP;
    EXPECT_EQ(run({1, 0, 0, 9}), 14u) << "an up vdev";
    vdev(0)->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    vdev(0)->wal_vdev_ptr = nullptr;
    EXPECT_EQ(run({1, 0, 0, 9}), 14u) << "no WAL vdev";
    EXPECT_EQ(r->retry_th[0][0][0], 0u);
    const auto l = logs_since(seq_, "wlan_vdev_unit_test: vdev_id = %d, custom_sw_retry_th_cmd");
    ASSERT_EQ(l.size(), 5u) << "every test that got its arguments logs them";
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 2, 0, 5}));
}

/* Test 3 only switches the per-peer per-TID QoS configuration off; test
 * 17 sets both bands' minimum request duration of the off-channel manager
 * (which keeps 10240 us for a value out of its range); test 20 marks every
 * MAC for multi-channel low latency or clears the mark. */
TEST_F(VdevConfigTest, QosSwitchMinimumRequestDurationAndLowLatencyMark)
{
    EXPECT_EQ(run({3, 0xFFFFFFFFu}), 0u);
    EXPECT_EQ(logs_since(seq_, "wlan_vdev_unit_test: disable QoS per peer per tid configuration").size(), 1u);
    EXPECT_EQ(run({3, 0x01000005u}), 14u) << "per-TID settings are not served";

    EXPECT_EQ(run({17, 6000}), 14u) << "no resource manager";
    resmgr *rm = resmgr_create(dev_, 2);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(run({17, 0x10000u | 6000u}), 0u) << "the low 16 bits";
    EXPECT_EQ(rm->cfg->min_cat_dur_band0, 6000u);
    EXPECT_EQ(rm->cfg->min_cat_dur_band1, 6000u);
    EXPECT_EQ(run({17, 30000}), 0u);
    EXPECT_EQ(rm->cfg->min_cat_dur_band0, 10240u);
    EXPECT_EQ(rm->cfg->min_cat_dur_band1, 10240u);
    const auto d = logs_since(seq_, "wlan_vdev_unit_test: config min_req_dur = %d");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].args, (std::vector<uint32_t>{0x10000u | 6000u}));

    EXPECT_EQ(run({20, 7}), 0u);
    for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++)
        EXPECT_EQ(wlan_vdev_sched_mac_get(mac)->ll_capable, 1u) << mac;
    EXPECT_EQ(run({20, 0}), 0u);
    for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++)
        EXPECT_EQ(wlan_vdev_sched_mac_get(mac)->ll_capable, 0u) << mac;
    const auto m = logs_since(seq_, "enable mcc ll mode = %d");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].args, (std::vector<uint32_t>{7}));
    resmgr_reset();
}

/* Test 18 sets the channel-switch time every MAC's off-channel scheduler
 * plans with, up to one beacon interval; a longer one, or no resource
 * manager, changes nothing. */
TEST_F(VdevConfigTest, ChannelSwitchTimeOfEveryMac)
{
    EXPECT_EQ(run({18, 6000}), 14u) << "no resource manager";
    resmgr *rm = resmgr_create(dev_, 2);
    ASSERT_NE(rm, nullptr);
    ASSERT_NE(resmgr_ocm_ocs_of_mac(rm->ocm, 0), nullptr);
    const auto each = [rm](uint32_t want) {
        for (uint32_t mac = 0; mac < WLAN_NUM_MACS; mac++) {
            const resmgr_ocs *ocs = resmgr_ocm_ocs_of_mac(rm->ocm, mac);
            if (ocs != nullptr)
                EXPECT_EQ(ocs->chan_switch_us, want) << mac;
        }
    };
    each(RESMGR_OCS_DEF_CHAN_SWITCH_US);
    EXPECT_EQ(run({18, 6000}), 0u);
    each(6000);
    EXPECT_EQ(run({18, 102400}), 0u);
    each(102400);
    EXPECT_EQ(run({18, 102401}), 14u);
    each(102400);
    const auto l = logs_since(seq_, "wlan_vdev_unit_test: config channel_change_time = %d");
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3].args, (std::vector<uint32_t>{102401}));
    resmgr_reset();
}

/* Test 21 logs its link id and detection value and hands the width to the
 * bandwidth change, which refuses a width out of range and a vdev that is
 * not up. */
TEST_F(VdevConfigTest, BandwidthTestHandsTheWidthToTheBandwidthChange)
{
    EXPECT_EQ(run({21, 10, 1, 2}), 0u);
    EXPECT_EQ(run({21, 2}), 0u);
    const auto l = logs_since(seq_, "wlan_vdev_unit_test: update vdev bandwidth setting");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{0, 0xFF, 0}));
    const auto r = logs_since(seq_, "wlan_vdev_change_bw_with_notify invalid VDEV or wmi_chan_width %d is invalid");
    ASSERT_EQ(r.size(), 2u) << "width 10 does not exist; the vdev is not up";
    EXPECT_EQ(r[0].args, (std::vector<uint32_t>{10}));
    EXPECT_EQ(r[1].args, (std::vector<uint32_t>{2}));
}

}  // namespace
