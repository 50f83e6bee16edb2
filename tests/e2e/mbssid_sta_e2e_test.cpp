// A station on a non-transmitted BSSID learns its multiple-BSSID set end
// to end: the air's access point 02:0a:f5:00:00:01 transmits a set of Max
// BSSID Indicator 3 (air ap mbssid=3 profiles=...), and station vdev 1 is
// brought up on one BSSID of it with the transmitting BSSID left for the
// image to detect (trans=ff:ff:ff:ff:ff:ff, "detect non_tx").  From the
// set's beacons the image takes the set's size (8 profiles), the profile
// index and the transmitting BSSID into the WAL vdev; a BSSID that no
// profile of the set names learns nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace mbssid_sta_e2e {

struct detect_case {
    const char *name;
    const char *bssid;
    bool learns;
};

TEST(MbssidStaE2E, AStationDetectingItsSetLearnsItFromTheTransmittedBeacons)
{
    const detect_case cases[] = {
        {"profile 1 of the set", "02:0a:f5:00:00:02", true},
        {"a BSSID of the set's range no profile names", "02:0a:f5:00:00:05", false},
    };
    for (const detect_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("mbssid_sta_") + (c.learns ? "learns" : "none");
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string b = c.bssid;
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "scan chanlist\n"
                                 "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 mbssid=3 "
                                 "profiles=air-one,air-two\n"
                                 "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                 "vdev start 1 freq=5180 width=80\n"
                                 "peer create 1 " +
                                     b +
                                     " type=1\n"
                                     "vdev up 1 aid=1 bssid=" +
                                     b +
                                     " trans=ff:ff:ff:ff:ff:ff\n"
                                     "peer assoc 1 " +
                                     b +
                                     " aid=1\n"
                                     "sleep 600ms\n"
                                     "vdev down 1\n"
                                     "log wait\n"
                                     "log grep non_tx\n" +
                                     (c.learns ? "log grep wal_vdev_mbssid_update\n" : "");
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_NE(out.find("multiple BSSID set (max indicator 3, 2 profiles)"), std::string::npos) << out;
        EXPECT_NE(out.find("WLAN_DISPATCH_VDEV_UP detect non_tx"), std::string::npos) << out;
        /* The WAL vdev's set: profile index 1 in the high half, 8 profiles
         * in the low; its transmitting BSSID that of the air's beacons. */
        const size_t learned = out.find("profile_idx(H16)|profile_num(L16)=10008");
        EXPECT_EQ(learned != std::string::npos, c.learns) << out;
        if (c.learns)
            EXPECT_NE(out.find("trans_bssid=f50a02 profile_idx(H16)"), std::string::npos) << out;
    }
}

}  // namespace mbssid_sta_e2e
