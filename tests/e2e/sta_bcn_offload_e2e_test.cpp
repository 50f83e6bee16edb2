// A station's beacon offload end to end: the host brings a station vdev up
// on the air's beaconing access point; its up starts the station entry of
// the beacon offload (kind 2), from which the connection computes the
// station's wake schedule at once, releasing the up's beacon resync
// request (client 4) in the up's own step; the stop releases the entry.  The image's binary log, taken
// after the down (log wait, log grep), shows each step.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

/* The record time of the first "== log:" line holding text (-1: none). */
double log_time(const std::string &out, const std::string &text)
{
    for (size_t at = out.find("== log: "); at != std::string::npos; at = out.find("== log: ", at + 1)) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.find(text) != std::string::npos)
            return std::stod(line.substr(8));
    }
    return -1;
}

TEST(StaBcnOffloadE2E, AStationsUpStartsItsBeaconOffloadAndItsStopReleasesIt)
{
    const std::string script = test_support::run_path("sta_bcn_offload.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "sleep 300ms\n"
                             "vdev stop 1\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep wlan_beacon_offload\n"
                             "log grep ARBITER_REMOVE_CLIENT\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("sta_bcn_offload", {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_TRUE(wlanhost_lines::in_order(out,
                                         {"wlan_beacon_offload_start: vdev_id=1, kind=2, enable=1",
                                          "wlan_beacon_offload_list_release: vdev_id=1, kinds=0x4"}));
    const double start = log_time(out, "wlan_beacon_offload_start: vdev_id=1, kind=2, enable=1");
    const double stop = log_time(out, "wlan_beacon_offload_list_release: vdev_id=1, kinds=0x4");
    const double up_req = log_time(out, "BEACON_RESYNC_ARBITER_REMOVE_CLIENT: vdev_id=1, client_id=4");
    const double assoc_req = log_time(out, "BEACON_RESYNC_ARBITER_REMOVE_CLIENT: vdev_id=1, client_id=5");
    ASSERT_GE(start, 0) << out;
    ASSERT_GE(up_req, 0) << out;
    ASSERT_GE(assoc_req, 0) << out;
    EXPECT_GT(stop, start);
    /* The up's request goes in the up's own step (the record times of
     * one step are one), the association's with a beacon at the latest. */
    EXPECT_EQ(up_req, start) << "the connection's schedule released the up's request";
    EXPECT_GE(assoc_req, up_req);
    EXPECT_NE(out.find("== summary: passed: "), std::string::npos) << out;
}

}  // namespace
