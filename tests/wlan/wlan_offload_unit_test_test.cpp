/*
 * The host's unit-test command and the offload unit-test dispatcher: the
 * command is built by the host peer and parsed by the image's WMI parser;
 * groups 3 and 4 run the access-point and station quiet tests on the
 * virtual clock, other groups and a count above the array change nothing.
 * The test thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_unit_test.h"
#include "sched/sched_algo_run.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/beacon/wlan_quiet_ie_sta_testing.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_smps_testing.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/resmgr/virtual_channel.h"

namespace {

using namespace wlan_test;
using host::wmi_offload_ut_word;

constexpr uint32_t kOffload = host::WMI_HOST_UT_MODULE_OFFLOAD;

class OffloadUnitTest : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt_;
    wal_vdev wv_{};
    uint32_t mark_ = 0;
    wal_vdev_tx_pause_asked before_{};

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 10 * 100 * 1024 + 1000;
        wlan_quiet_ie_ap_reset();
        wlan_quiet_ie_sta_reset();
        wlan_quiet_ie_ap_clock_set([] { return virtual_rt0::now_us(); });
        wlan_quiet_ie_sta_clock_set([] { return virtual_rt0::now_us(); });
        wal_event_handler_reset();
        wlan_unit_test_wmi_register();
        wv_.pdev = &wal_;
        wv_.vdev_id = 2;
        vdev_.wal_vdev_ptr = &wv_;
        before_ = *wal_vdev_tx_pause_asked_get();
        mark_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        wlan_quiet_ie_ap_cancel(&vdev_);
        wlan_quiet_ie_sta_free(&vdev_);
        wlan_quiet_ie_ap_reset();
        wlan_quiet_ie_sta_reset();
        wlan_quiet_ie_ap_clock_set(nullptr);
        wlan_quiet_ie_sta_clock_set(nullptr);
        wal_event_handler_reset();
        (void)wal_pdev_tx_halt(&wal_, 0);
        vdev_.wal_vdev_ptr = nullptr;
        rt_.leave();
        MgmtLocalEnv::TearDown();
    }
    uint32_t pauses() const { return wal_vdev_tx_pause_asked_get()->pauses - before_.pauses; }
    uint32_t unpauses() const { return wal_vdev_tx_pause_asked_get()->unpauses - before_.unpauses; }
    /* The host's command through the WMI parser; false when it refuses it. */
    static bool host_ut(std::vector<uint8_t> msg)
    {
        return test_support::wmi_parse_and_run(host::WMI_HOST_CMD_UNIT_TEST, std::move(msg), wlan_unit_test_gen_cmd);
    }
    static bool offload(uint32_t vdev_id, const std::vector<uint32_t> &args)
    {
        return host_ut(host::wmi_unit_test_tlvs(vdev_id, kOffload, args));
    }
    size_t logs(const std::string &prefix) const { return logs_since(mark_, prefix).size(); }
};

TEST_F(OffloadUnitTest, GroupThreeSchedulesAnAccessPointQuietIntervalThatLogsItsCallbacks)
{
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(3, 7), 2, 20000, 0}));
    const auto in = logs_since(mark_, "Offload unit test input: vdevid:%d, group=%d, type=%d");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].args, (std::vector<uint32_t>{2, 3, 7}));
    const auto t = logs_since(mark_, "QUIET IE AP: test input num_args=%d vdevId=%d dur=%d cnt=%d");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, (std::vector<uint32_t>{4, 2, 20000, 0}));
    EXPECT_EQ(logs("QUIET IE AP: test cfg success start_time=0x%x"), 1u);
    const wlan_quiet_ap *q = wlan_quiet_ie_ap_get(&vdev_);
    ASSERT_EQ(q->state, WLAN_QUIET_AP_WAIT);
    const int64_t to_start = wal_event_quiet_start_us();
    ASSERT_GT(to_start, 0);
    rt_.advance((uint64_t)to_start);
    EXPECT_EQ(pauses(), 1u);
    rt_.advance(20000);
    EXPECT_EQ(unpauses(), 1u);
    const auto cb = logs_since(mark_, "QUIET IE AP: test cb status=%d");
    ASSERT_EQ(cb.size(), 2u);
    EXPECT_EQ(cb[0].args, std::vector<uint32_t>{2});
    EXPECT_EQ(cb[1].args, std::vector<uint32_t>{3});

    /* A refused schedule, and a vdev that is not there. */
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(3, 0), 2, 30000001, 0}));
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(3, 0), 9, 1000, 0}));
    EXPECT_EQ(logs("QUIET IE AP: test cfg fail"), 2u);
    EXPECT_EQ(q->state, WLAN_QUIET_AP_IDLE);
}

TEST_F(OffloadUnitTest, GroupFourSetsAStationQuietPeriodOnAnUpStation)
{
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(4, 1), 2, 5000, 50000}));
    EXPECT_EQ(logs("QUIET IE STA: test input num_args=%d vdevId=%d dur=%d per=%d"), 1u);
    EXPECT_EQ(logs("QUIET IE STA: test cfg success"), 1u);
    EXPECT_EQ(wal_event_quiet_start_us(), 50000);
    rt_.advance(50000);
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_module, WLAN_QUIET_STA_PAUSE_MODULE);
    rt_.advance(5000);
    EXPECT_EQ(unpauses(), 1u);

    /* Not up, not a station, not there. */
    vdev_.vdev_state &= ~WLAN_VDEV_STATE_UP;
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(4, 1), 2, 5000, 50000}));
    vdev_.vdev_state |= WLAN_VDEV_STATE_UP;
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(4, 1), 2, 5000, 50000}));
    EXPECT_EQ(logs("QUIET IE STA: test cfg, vdev not up or incorrect mode"), 2u);
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(4, 1), 0xFFFFFFFFu, 5000, 50000}));
    EXPECT_EQ(logs("QUIET IE STA: test cfg, vdev is NULL"), 1u);
    EXPECT_EQ(logs("QUIET IE STA: test cfg success"), 1u);
}

TEST_F(OffloadUnitTest, GroupSixTellsTheVdevsChannelOfAChainChangeAndRefusesMasksWithoutAChain)
{
    /* The vdev's channel with an SMPS instance that has not started. */
    wlan_smps_vc_params p{};
    p.timeout = 20;
    p.magic = WLAN_SMPS_VC_MAGIC;
    virtual_chan vc{};
    p.vc = &vc;
    vc.smps = wlan_smps_virtual_chan_create(&p);
    ASSERT_NE(vc.smps, nullptr);
    resmgr_vc_link lk{};
    lk.vc = &vc;
    struct row {
        uint32_t vdev_id, rx, tx;
        bool told;
    };
    const row rows[] = {
        {2, 0x1, 0x3, true},
        {2, 0x3, 0, true},
        {2, 0, 0x3, false},
        {2, 0xFF, 0x3, false},
        {2, 0x100, 0x3, false},
        {2, 0x1, 0xFF, false},
        {9, 0x1, 0x3, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "vdev " << r.vdev_id << " rx " << r.rx << " tx " << r.tx);
        vdev_.resmgr_link = &lk;
        const uint32_t m = wlan_log_mem_written();
        ASSERT_TRUE(offload(2, {wmi_offload_ut_word(6, 0), r.vdev_id, r.rx, r.tx}));
        const auto in = logs_since(m, "SMPS: test input num_args=%d vdevId=%d rx_chainmask=0x%x tx_chainmask=0x%x");
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].args, (std::vector<uint32_t>{4, r.vdev_id, r.rx, r.tx}));
        EXPECT_EQ(logs_since(m, "SMPS: test cfg fail").size(), r.told ? 0u : 1u);
        /* Told, the channel's SMPS refuses: it has not started. */
        EXPECT_EQ(logs_since(m, "wlan_smps_vc_cfg_notify: ERR: SMPS not supported on the vc").size(), r.told ? 1u : 0u);
    }
    /* A vdev without a channel. */
    vdev_.resmgr_link = nullptr;
    const uint32_t m = wlan_log_mem_written();
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(6, 0), 2, 0x1, 0x3}));
    EXPECT_EQ(logs_since(m, "SMPS: test cfg fail").size(), 1u);
    /* Too few arguments. */
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(6, 0), 2}));
    EXPECT_EQ(logs_since(m, "SMPS: test input").size(), 1u);
    wlan_smps_virtual_chan_reset();
}

TEST_F(OffloadUnitTest, OtherGroupsShortCommandsAndOtherModulesChangeNothing)
{
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    for (uint32_t group : {0u, 2u, 5u, 16u, 0xFFFFu}) {
        SCOPED_TRACE(group);
        const uint32_t m = wlan_log_mem_written();
        ASSERT_TRUE(offload(2, {wmi_offload_ut_word(group, 9), 2, 1000, 0}));
        const auto in = logs_since(m, "Offload unit test input: vdevid:%d, group=%d, type=%d");
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].args, (std::vector<uint32_t>{2, group, 9}));
        EXPECT_EQ(logs_since(m, "QUIET IE").size(), 0u);
    }
    /* Too few arguments for the quiet tests. */
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(3, 0), 2, 1000}));
    ASSERT_TRUE(offload(2, {wmi_offload_ut_word(4, 0)}));
    ASSERT_TRUE(offload(2, {}));
    EXPECT_EQ(logs("QUIET IE AP: test input"), 0u);
    EXPECT_EQ(logs("QUIET IE STA: test input"), 0u);
    /* A count beyond the array is logged and dropped. */
    std::vector<uint8_t> lying = host::wmi_unit_test_tlvs(2, kOffload, {wmi_offload_ut_word(3, 0), 2});
    lying[12] = 9; /* num_args */
    ASSERT_TRUE(host_ut(lying));
    const auto gen = logs_since(mark_, "UNIT_TEST_GEN  0x%x 0x%x");
    ASSERT_EQ(gen.size(), 1u);
    EXPECT_EQ(gen[0].args, (std::vector<uint32_t>{9, 2}));
    /* A module without a handler, and one without a row. */
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(2, 0x0, {wmi_offload_ut_word(3, 0), 2, 1000, 0})));
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(2, 0x1234, {wmi_offload_ut_word(3, 0), 2, 1000, 0})));
    EXPECT_EQ(wlan_quiet_ie_ap_get(&vdev_)->state, 0u);
    /* Five groups and two short commands reached the dispatcher; an empty
     * command, the dropped one and the other modules did not. */
    EXPECT_EQ(logs("Offload unit test input"), 7u);
    /* A fixed part of another tag is refused by the parser. */
    EXPECT_FALSE(host_ut(host::wmi_tlv_u32(host::WMI_HOST_TAG_UNIT_TEST + 1, {2, kOffload, 0})));
}

/* The scheduler's module: every command is logged with its case and
 * arguments; case 1 with exactly two words sets the QoS-null peer, other
 * counts and unknown cases change nothing, and an empty command is not
 * even logged. */
TEST_F(OffloadUnitTest, TheSchedulersModuleSetsTheQosNullPeerOnlyWithItsCount)
{
    const uint32_t kSched = host::WMI_HOST_UT_MODULE_SCHED;
    const uint16_t before = g_sched_round_cfg.qnull_peer_id;
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {host::WMI_HOST_UT_SCHED_QNULL_PEER, 7})));
    EXPECT_EQ(g_sched_round_cfg.qnull_peer_id, 7u);
    const auto in = logs_since(mark_, "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].args, (std::vector<uint32_t>{1, 2, 7, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {host::WMI_HOST_UT_SCHED_QNULL_PEER, 9, 1})));
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {host::WMI_HOST_UT_SCHED_QNULL_PEER})));
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {0x2FF, 9})));
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {})));
    EXPECT_EQ(g_sched_round_cfg.qnull_peer_id, 7u);
    EXPECT_EQ(logs("sched_algo_unit_test"), 4u);
    ASSERT_TRUE(host_ut(host::wmi_unit_test_tlvs(0, kSched, {host::WMI_HOST_UT_SCHED_QNULL_PEER, 0})));
    EXPECT_EQ(g_sched_round_cfg.qnull_peer_id, 0u) << "0 turns the probe off";
    g_sched_round_cfg.qnull_peer_id = before;
}

}  // namespace
