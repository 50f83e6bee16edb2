/*
 * The Multi-Link reconfiguration element a multi-link access point's
 * beacon carries while its own link is being removed (the removal command
 * 0x48006 as the host peer builds it, through the MLO manager's command
 * table): its bytes, written only while the count-down runs, only when
 * they fit, and only for a multi-link access point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wmi_host_mlo.h"
#include "tests/support/mlo_ap_links.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x62};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x62};

class MloReconfigIe : public BcnEnv {
protected:
    wlan_vdev *v_ = nullptr;
    mlo_ap_test::ml_ap ml_;

    void SetUp() override
    {
        BcnEnv::SetUp();
        if (HasFatalFailure())
            return;
        mlo_ap_test::start(dev_);
        v_ = ap(0);
        memcpy(v_->mac_addr, kLink0, 6);
        ml_ = mlo_ap_test::make(v_, kMld, false);
        ASSERT_NE(ml_.own, nullptr);
    }
    void TearDown() override
    {
        v_->mlo_ctx = nullptr;
        mlo_ap_test::forget();
        BcnEnv::TearDown();
    }
    static bool remove(int32_t timer)
    {
        return test_support::wmi_parse_and_run(
            WMI_MLO_VDEV_RECONFIG_CMDID,
            host::wmi_mlo_reconfig_tlvs(0, host::wmi_mlo_reconfig_element(kMld, 0, kLink0, timer)),
            resmgr_mlomgr_wmi_cmd_handler);
    }
    /* The element written into a buffer of room bytes (filled with 0xEE
     * first), and what was left untouched after it. */
    bytes write(uint32_t room, uint32_t *n)
    {
        bytes b(room + 8, 0xEE);
        *n = wlan_mlo_reconfig_ie_append(b.data(), room, v_);
        for (size_t k = *n; k < b.size(); k++)
            EXPECT_EQ(b[k], 0xEE) << "written past the element at " << k;
        b.resize(*n);
        return b;
    }
};

TEST_F(MloReconfigIe, TheOwnLinksProfileCarriesItsAddressAndRemovalTimer)
{
    uint32_t n = 0;
    EXPECT_TRUE(write(64, &n).empty()) << "no link being removed, no element";
    ASSERT_TRUE(remove(0x0105));
    const bytes want = {255,
                        17,
                        107,
                        0x02,
                        0x00,
                        0x01, /* type 2, common info length 1 */
                        0,
                        11,
                        0x60,
                        0x00, /* profile: link 0, MAC and timer present */
                        9,
                        0x02,
                        0x0A,
                        0xF5,
                        0x10,
                        0x20,
                        0x62,
                        0x05,
                        0x01};
    EXPECT_EQ(write(64, &n), want);
    EXPECT_EQ(write((uint32_t)want.size(), &n), want) << "exactly the room";
    EXPECT_TRUE(write((uint32_t)want.size() - 1, &n).empty()) << "an element that does not fit is left out";
    /* Another kind of vdev writes none. */
    v_->ic_opmode = WLAN_IC_OPMODE_STA;
    EXPECT_TRUE(write(64, &n).empty());
    v_->ic_opmode = WLAN_IC_OPMODE_AP;
    ml_.info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
    EXPECT_TRUE(write(64, &n).empty());
    ml_.info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    /* Once the count-down ends (the link removed), no element. */
    ml_.info->update_flags &= ~MLOMGR_UPD_REMOVAL_PENDING;
    EXPECT_TRUE(write(64, &n).empty());
}

TEST_F(MloReconfigIe, ARepeatedRemovalKeepsTheShorterTimer)
{
    const struct {
        int32_t first, second;
        uint32_t want;
    } cases[] = {{8, 20, 8}, {20, 8, 8}, {8, -1, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ml_.info->removal_tbtt = 0;
        ml_.info->update_flags = 0;
        ASSERT_TRUE(remove(c.first));
        ASSERT_TRUE(remove(c.second));
        uint32_t n = 0;
        const bytes e = write(64, &n);
        ASSERT_EQ(e.size(), 19u);
        EXPECT_EQ((uint32_t)(e[17] | e[18] << 8), c.want);
    }
}

}  // namespace
