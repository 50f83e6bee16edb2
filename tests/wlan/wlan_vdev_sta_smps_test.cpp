/*
 * The station's part of the vdev's SMPS callback record: its two values
 * and the action-frame sender, kept in the vdev and copied whole into the
 * record its resource-manager link names; the sender stored there puts an
 * SM Power Save frame on the air (read back by tshark from the air's
 * capture).  A link without a record of its own, no link, and a vdev
 * outside the table change nothing beyond what they may.
 *
 * The test plays "WLAN RT0"; the air's completions are served by air().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hw/hw_air.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;

/* HT action frame, SM Power Save (category 7, action 1). */
constexpr uint32_t kSmpsSubtype = 7u << 8 | 1u;
/* SM power control: enabled, dynamic. */
constexpr uint8_t kSmpsDynamic = 0x03;

class VdevStaSmps : public MgmtLocalEnv {
protected:
    wlan_vdev_start_info *si_ = nullptr;
    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        wal_bss_->owner = &bss_;
        vdev_.bss_peer = &bss_;
        si_ = wlan_vdev_start_info_get(&vdev_);
        ASSERT_NE(si_, nullptr);
        memset(&si_->smps, 0, sizeof(si_->smps));
        si_->smps.count = 7; /* as a station's start leaves it */
    }
    void TearDown() override
    {
        memset(&si_->smps, 0, sizeof(si_->smps));
        MgmtLocalEnv::TearDown();
    }
};

TEST_F(VdevStaSmps, TheRecordGoesToTheLinksRecordAndItsSenderPutsTheFrameOnTheAir)
{
    wlan_vdev_smps_cbs dst;
    memset(&dst, 0x5A, sizeof(dst));
    resmgr_vc_link link{};
    link.smps_cfg = &dst;
    wlan_vdev_sta_smps_cfg(&vdev_, 2, 3, &link);
    EXPECT_EQ(si_->smps.sta_val0, 2u);
    EXPECT_EQ(si_->smps.sta_val1, 3u);
    ASSERT_NE(si_->smps.send_action, nullptr);
    EXPECT_EQ(dst.count, 7u) << "the whole record";
    EXPECT_EQ(memcmp(&dst, &si_->smps, sizeof(dst)), 0);

    ASSERT_NE(dst.send_action, nullptr);
    EXPECT_EQ(dst.send_action(kSmpsSubtype, wal_bss_, kSmpsDynamic), 1u) << "1: sent";
    const auto a = air();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].bytes.size(), 27u);
    EXPECT_EQ(a[0].bytes[0], 0xD0) << "an action frame";
    EXPECT_EQ(memcmp(&a[0].bytes[4], kAp, 6), 0);
    EXPECT_EQ(memcmp(&a[0].bytes[10], kOwn, 6), 0);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("sta_smps.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                                         " -e wlan.fixed.category_code -e wlan.fixed.sm.powercontrol.enabled"
                                         " -e wlan.fixed.sm.powercontrol.mode 2>/dev/null"),
              "0x000d,02:aa:bb:cc:dd:01,00:03:7f:10:20:30,7,1,1\n");
}

/* A link that names no record of its own and no link at all: the vdev's
 * record is filled and nothing else is written; a vdev outside the table
 * and no vdev: nothing. */
TEST_F(VdevStaSmps, WithoutALinkRecordOrOutsideTheTableNothingElseIsWritten)
{
    resmgr_vc_link bare{};
    wlan_vdev_sta_smps_cfg(&vdev_, 3, 1, &bare);
    EXPECT_EQ(bare.smps_cfg, nullptr);
    EXPECT_EQ(si_->smps.sta_val0, 3u);
    EXPECT_EQ(si_->smps.sta_val1, 1u);
    EXPECT_NE(si_->smps.send_action, nullptr);
    wlan_vdev_sta_smps_cfg(&vdev_, 2, 2, nullptr);
    EXPECT_EQ(si_->smps.sta_val0, 2u);
    EXPECT_EQ(si_->smps.count, 7u) << "the station's callbacks stay";

    wlan_vdev far = vdev_;
    far.vdev_id = 200;
    wlan_vdev_smps_cbs dst;
    memset(&dst, 0x5A, sizeof(dst));
    const wlan_vdev_smps_cbs before = dst;
    resmgr_vc_link link{};
    link.smps_cfg = &dst;
    wlan_vdev_sta_smps_cfg(&far, 9, 9, &link);
    wlan_vdev_sta_smps_cfg(nullptr, 9, 9, &link);
    EXPECT_EQ(memcmp(&dst, &before, sizeof(dst)), 0);
    EXPECT_EQ(si_->smps.sta_val0, 2u);
    EXPECT_TRUE(air().empty());
}

}  // namespace
