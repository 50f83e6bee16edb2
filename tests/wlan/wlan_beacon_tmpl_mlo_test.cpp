/*
 * The host's beacon templates of a multi-link access point: the template
 * store tells the partner links, through the MLO manager's critical-update
 * sync, of every critical element kind a new template starts to carry (a
 * switch announcement while the countdown runs, a Quiet element, a
 * reconfiguration Multi-Link element) and of the end of a switch; a
 * template with the kinds of the one before tells nothing.  The partner
 * chip's link is hardware link 1 of the ML BSS; each sync to it is logged
 * with the kinds it carries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "tests/support/mlo_ap_links.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x41};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
const std::string kSync =
    "resmgr_mlomgr_vdev_mlo_cu_sync_ipc : vdev-%d, HW_LINK_ID = %d, MLO_CSA = %d, MLO_QUIET = %d, "
    "DYN_LINK_REM = %d";
const std::string kCurChan = "MCST : curr chan %d(=0xFFFF if vdev->bss is not valid), vdev-id %d, %d";
const std::string kNewChan = "MCST : new chan %d(=0xFFFF if vdev->bss is not valid), vdev-id %d, %d";

/* The critical elements a template carries. */
enum : uint32_t { kCsa = 1, kQuiet = 2, kReconfig = 4, kBasicMl = 8 };

class BcnTmplMlo : public BcnEnv {
protected:
    wlan_vdev *v_ = nullptr;
    mlo_ap_test::ml_ap ml_;

    void SetUp() override
    {
        BcnEnv::SetUp();
        if (HasFatalFailure())
            return;
        pools();
        mlo_ap_test::start(dev_);
        v_ = ap(0);
        memcpy(v_->mac_addr, kLink0, 6);
    }
    void TearDown() override
    {
        v_->mlo_ctx = nullptr;
        mlo_ap_test::forget();
        BcnEnv::TearDown();
    }
    /* The template of vdev 0 carrying the elements of kinds. */
    bool send(uint32_t kinds)
    {
        host::wmi_bcn_frame f = bcn_offload_beacon();
        uint32_t csa_off = 0;
        if (kinds & kCsa) {
            csa_off = (uint32_t)f.bytes.size() + 4;
            host::wmi_bcn_frame_add_ie(f.bytes, 37, {0, 44, 5});
        }
        if (kinds & kQuiet)
            host::wmi_bcn_frame_add_ie(f.bytes, 40, {3, 10, 2, 0, 0, 0});
        if (kinds & kReconfig)
            host::wmi_bcn_frame_add_ie(f.bytes, 255, {107, 0x02, 0x00, 1});
        if (kinds & kBasicMl)
            host::wmi_bcn_frame_add_ie(f.bytes, 255, {107, 0x00, 0x00, 7, 0x02, 0x4D, 0x4C, 0x44, 0x00, 0x41});
        return bcn(0, f, 0, csa_off);
    }
};

TEST_F(BcnTmplMlo, EachCriticalKindATemplateStartsToCarryReachesThePartnerLinkOnce)
{
    ml_ = mlo_ap_test::make(v_, kMld, true);
    ASSERT_NE(ml_.partner, nullptr);
    const struct {
        uint32_t kinds;
        bool sync;
        uint32_t csa, quiet, rem;
    } steps[] = {
        {0, false, 0, 0, 0},
        {kBasicMl, false, 0, 0, 0},
        {kCsa, true, 1, 0, 0},
        {kCsa, false, 0, 0, 0},         /* the same switch: nothing new */
        {kCsa | kQuiet, true, 0, 1, 0}, /* only the kind that is new */
        {kQuiet, true, 0, 0, 0},        /* the switch ended */
        {kQuiet | kReconfig, true, 0, 0, 1},
        {kQuiet | kReconfig, false, 0, 0, 0},
        {0, false, 0, 0, 0}, /* kinds left without a switch tell nothing */
        {kQuiet, true, 0, 1, 0},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        const auto &s = steps[i];
        SCOPED_TRACE(i);
        ml_.info->update_flags = 0;
        mark_ = wlan_log_mem_written();
        ASSERT_TRUE(send(s.kinds));
        const std::vector<log_rec> l = logs(kSync);
        if (!s.sync) {
            EXPECT_TRUE(l.empty());
            EXPECT_EQ(ml_.info->update_flags, 0u);
            continue;
        }
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0u, 1u, s.csa, s.quiet, s.rem}));
        /* The sender refreshes its own beacon and advances the change count. */
        EXPECT_EQ(ml_.info->update_flags, MLOMGR_UPD_BCN_REFRESH | WLAN_BCN_MLO_UPD_BPCC_INC);
    }
}

TEST_F(BcnTmplMlo, ASwitchAnnouncementLogsTheCurrentAndTheAnnouncedChannel)
{
    ml_ = mlo_ap_test::make(v_, kMld, true);
    ASSERT_TRUE(send(kCsa));
    const std::vector<log_rec> cur = logs(kCurChan), next = logs(kNewChan);
    ASSERT_EQ(cur.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(cur[0].args[0], 5180u);
    EXPECT_EQ(next[0].args[0], 5220u); /* channel 44 */
    EXPECT_EQ(cur[0].args[1], 0u);
    /* A quiet period alone changes no channel. */
    mark_ = wlan_log_mem_written();
    ASSERT_TRUE(send(kCsa | kQuiet));
    EXPECT_TRUE(logs(kCurChan).empty());
}

TEST_F(BcnTmplMlo, OnlyAMultiLinkVdevTellsPartners)
{
    /* A vdev without the multi-link flag, and one without an ML BSS. */
    ml_ = mlo_ap_test::make(v_, kMld, true);
    ml_.info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
    ASSERT_TRUE(send(kCsa));
    EXPECT_TRUE(logs(kSync).empty());
    EXPECT_EQ(ml_.info->update_flags & WLAN_BCN_MLO_UPD_BPCC_INC, 0u);
    v_->mlo_ctx = nullptr;
    ASSERT_TRUE(send(kQuiet));
    EXPECT_TRUE(logs(kSync).empty());
    EXPECT_TRUE(logs(kCurChan).empty());
}

TEST_F(BcnTmplMlo, AnAnnouncementWithoutTheCountdownIsNoSwitch)
{
    /* The element without a switch-count offset starts no countdown. */
    ml_ = mlo_ap_test::make(v_, kMld, true);
    host::wmi_bcn_frame f = bcn_offload_beacon();
    host::wmi_bcn_frame_add_ie(f.bytes, 37, {0, 44, 5});
    ASSERT_TRUE(bcn(0, f));
    EXPECT_TRUE(logs(kSync).empty());
}

}  // namespace
