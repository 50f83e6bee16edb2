// The WLAN coex policy end to end: wlanhost switches the model's Bluetooth
// controller on, starts one access point on 2412 MHz and one on 5180 MHz
// and configures coex.  A single record for the 5 GHz vdev is refused and
// only logged; the same record inside the multiple form is applied, and a
// single record for the 2.4 GHz vdev is applied.  Bluetooth's A2DP link
// and its end reach the host as the BT-profile report 0x38008 (7, then 8).
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

TEST(CoexPolicyE2e, HostConfigurationNeedsA2gVdevAndBtProfilesAreReported)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=2412 width=20 streams=2\n"
                               "vdev beacon 0\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "vdev create 1 ap mac=02:0a:f5:10:20:32\n"
                               "vdev start 1 freq=5180 width=20 streams=2\n"
                               "coex config 1 5 1 3\n"
                               "coex config 0 16 2 0 9 4 6\n"
                               "coex multi-config 5:1,3 48:2\n"
                               "bt link 1 profile=a2dp interval=40\n"
                               "sleep 100ms\n"
                               "expect event 0x38008 value=7\n"
                               "bt link 1 state=down\n"
                               "sleep 100ms\n"
                               "expect event 0x38008 value=8\n"
                               "vdev down 0\n"
                               "log wait\n"
                               "vdev stop 1\n"
                               "vdev stop 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_policy.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_policy", script, {"--virtual-clock"}, false);
    ASSERT_EQ(r.code, 0) << r.out;

    EXPECT_TRUE(in_order(r.out,
                         {"-> wmi cmd 0x29003 COEX_CONFIG_CMDID len 36 tlvs [0x1f8:32]",
                          "coex config: vdev 1 type 5 words 1 3",
                          "coex config: vdev 0 type 16 words 2 0 9 4 6",
                          "-> wmi cmd 0x2900b COEX_MULTIPLE_CONFIG_CMDID len 84 tlvs [0x230:4 0x12:72]",
                          "coex multi-config: 2 records: type 5 words 1 3; type 48 words 2",
                          "<- wmi event 0x38008 COEX_BT_INFO_EVENTID len 8 tlvs [0x27f:4]",
                          "coex bt info: 7 (a BT profile is active)",
                          "<- wmi event 0x38008 COEX_BT_INFO_EVENTID len 8 tlvs [0x27f:4]",
                          "coex bt info: 8 (no BT profile)"}))
        << r.out;
    EXPECT_EQ(count_of(r.out, "coex bt info:"), 2u) << r.out;

    const std::string l = read_text(log);
    /* The 5 GHz record is refused, the 2.4 GHz one and the multiple form
     * are applied (type 16: the forced packet priorities; type 5: the PTA
     * enable). */
    EXPECT_TRUE(in_order(l,
                         {"COEX_CONFIG_CMD: Either Invalid 2G vdev ID or 2G Mac is not Enabled",
                          "COEX_FORCED_WGHT: en_force_pkt_prio:6",
                          "COEX_PTA_ENABLE: [AP] coex enable.. en_coex = 1, dis_bttx_concurrency = 3",
                          "COEX_REPORT_BT_INFO_TO_HOST: coex_profile_evt(7)",
                          "COEX_REPORT_BT_INFO_TO_HOST: coex_profile_evt(8)"}))
        << l;
    EXPECT_EQ(count_of(l, "COEX_CONFIG_CMD: Either Invalid"), 1u);
    EXPECT_EQ(count_of(l, "COEX_PTA_ENABLE:"), 1u) << "the refused record applied nothing";
}

}  // namespace
