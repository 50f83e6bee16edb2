// The PHY debug command's feature sub-commands sent by the host as unit-test
// module 67 to a running access point: the decoded binary log shows each
// one's effect, the AFC reset and payload clear reaching the WLAN layer's
// AFC handling and the clear's expiry event reaching the host.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PhyDebugFeatureE2E, FeatureSubCommandsReachThePhyAndTheAfcHandling)
{
    const std::string script = test_support::run_path("phydbg_feature.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:43\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "phy debug 103 1 2 1\n"
                             "phy debug 103 1 2\n"
                             "phy debug 93 1 0 83 1\n"
                             "phy debug 62 0 7\n"
                             "phy debug 138 0 9\n"
                             "phy debug 89 0 0 1\n"
                             "phy debug 89 0 1 2\n"
                             "phy debug 134 1 0 0\n"
                             "sleep 50ms\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("phydbg_feature", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x67 1 2 1]"), std::string::npos) << r.out;
    const std::string l = read_text(test_support::run_path("phydbg_feature.log"));
    /* Item 2 of group 1: bits 3 and 5. */
    EXPECT_EQ(count_of(l, "value of rriEnableFlag = 40"), 1u) << l;
    EXPECT_EQ(count_of(l, "phyrf_debug_MMHostCmdEnableDisableFcs: Command arguments Invalid, num_args:3"), 1u) << l;
    EXPECT_EQ(count_of(l, "OverrideSwProfile: Invalid SW profile"), 1u) << l;
    EXPECT_EQ(count_of(l, "DebugCmdPhyOnOffSeq : Validating tlv based phyOff for phyId 0"), 1u) << l;
    EXPECT_EQ(count_of(l, "phyOffThroughVregCnt 0000 , phyoff_status=0"), 1u) << l;
    EXPECT_EQ(count_of(l, "RTT_11AZ: invalid test arguments. input num_args is 3 "), 1u) << l;
    /* The reset goes to the WLAN layer, which asks the host for a request. */
    EXPECT_EQ(count_of(l, "AFC Debug cmd: Reset received while TTL running,AFC query request sent"), 1u) << l;
    EXPECT_EQ(count_of(l, "AFC : AFC Reset received while TTL running,AFC query request sent"), 1u) << l;
    /* The proxy clear sends the expiry with the low-power mode. */
    EXPECT_EQ(count_of(l, "AFC Debug cmd: AFC Payload cleared and SWITCH_TO_LOW_POWER_MODE Event sent"), 1u) << l;
    EXPECT_GE(count_of(r.out, "subtype 3 (switch to low power)"), 1u) << r.out;
    EXPECT_EQ(count_of(l, " Dump_AOA: No Data Available"), 1u) << l;
}

}  // namespace
