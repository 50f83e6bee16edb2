/*
 * Station power save with its real neighbours: the null frames and the
 * PS-Poll go through the frame builders and the control layer's local
 * send to the air model, which acknowledges them; the acknowledgements
 * come back as the null frames' completions.  The test thread is "WLAN
 * RT0" with its timers on a virtual clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_vdev.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_testing.h"
#include "wlan/wlan_peer_rate.h"

namespace {

using namespace wlan_test;

class StaPsAir : public MgmtLocalEnv {
protected:
    wlan_ps_sta_handle *h_ = nullptr;
    virtual_rt0::Thread rt_;
    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        ASSERT_TRUE(rt_.enter()) << "the machine's timers need the thread's list";
        /* The vdev manager's handler pools, fresh in this test's arena;
         * the rig's station keeps its slot with an empty handler list. */
        ASSERT_EQ(wlan_vdev_tbl_init(dev_, 4), 0u);
        dev_->vdev_tbl[2] = &vdev_;
        vdev_.evt_head = nullptr;
        vdev_.evt_tail = &vdev_.evt_head;
        wlan_ps_sta_reset();
        h_ = wlan_ps_sta_vdev_attach(&vdev_);
        ASSERT_NE(h_, nullptr);
    }
    void TearDown() override
    {
        wlan_ps_sta_vdev_detach(&vdev_);
        wlan_ps_sta_reset();
        rt_.leave();
        MgmtLocalEnv::TearDown();
    }
};

TEST_F(StaPsAir, ATimWithTrafficIsPolledWithAPsPollAfterTheSleepHandshake)
{
    bss_.peer_flags |= WLAN_PEER_F_AUTH;
    wlan_vdev_event up{};
    up.code = WLAN_VDEV_EVT_UP;
    wlan_ps_sta_vdev_event_handler(&vdev_, &up, h_);
    wlan_ps_sta_host_param(h_, 0, 1); /* receive wake policy 1: poll */
    wlan_ps_sta_host_param(h_, 3, 0);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_EQ(wlan_ps_sta_sm_state(h_), PS_STA_STATE_SLEEP_PENDING);
    const auto nulls = air();
    ASSERT_EQ(nulls.size(), 1u);
    ASSERT_GE(nulls[0].bytes.size(), 26u);
    EXPECT_EQ(nulls[0].bytes[0], 0xC8) << "a QoS Null";
    EXPECT_EQ(nulls[0].bytes[1], 0x11) << "to the DS, Power Management set";
    EXPECT_EQ(nulls[0].status, hw_air::STATUS_OK);
    ASSERT_EQ(wlan_ps_sta_sm_state(h_), PS_STA_STATE_SLEEP) << "the acknowledgement completed the handshake";

    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    wlan_ps_sta_wal_vdev_event_handler(vdev_.wal_vdev_ptr, &tim, h_);
    EXPECT_EQ(wlan_ps_sta_sm_state(h_), PS_STA_STATE_POLL);
    const auto all = air(); /* everything the air carried so far */
    ASSERT_EQ(all.size(), 2u) << "one frame more: the PS-Poll";
    const std::vector<uint8_t> ps_poll = {
        0xA4, 0x10, 0x05, 0xC0, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x00, 0x03, 0x7F, 0x10, 0x20, 0x30};
    EXPECT_EQ(all[1].bytes, ps_poll) << "AID 5 with bits 14 and 15 set";
}

}  // namespace
