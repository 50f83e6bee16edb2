// A station's quiet context lives from its up to its down, end to end:
// station vdev 1 comes up on the air's access point, the host gives it a
// quiet period (every 100 TU, 20 TU long), and the quiet intervals run
// (each start and end logged by the quiet timer); once the host takes the
// vdev down, no interval starts or ends any more.  A second vdev started
// and taken down 400 ms later flushes the log of that time, so an
// interval run after the first down would be in it.  The image runs on
// the virtual clock: the log's times are the firmware's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace vdev_sta_quiet_e2e {

/* The firmware time (s) of a decoded log line "== log: T ...", or -1. */
double log_time(const std::string &line)
{
    const std::string tag = "== log: ";
    const size_t at = line.find(tag);
    if (at == std::string::npos)
        return -1;
    return std::stod(line.substr(at + tag.size()));
}

TEST(VdevStaQuietE2E, DownEndsTheStationsQuietIntervals)
{
    const std::string script = test_support::run_path("sta_quiet_down.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "vdev create 2 sta mac=02:0a:f5:10:20:33\n"
                             "vdev sta-quiet 1 period=100 start=10 duration=20\n"
                             "sleep 350ms\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "sleep 400ms\n"
                             "vdev start 2 freq=5180 width=80\n"
                             "vdev down 2\n"
                             "log wait\n"
                             "log grep time-usec\n"
                             "log grep VDEV_DOWN_CMD\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("sta_quiet_down", {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    std::vector<double> starts, ends;
    double down1 = -1, down2 = -1;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
        if (l.find("QUIET IE STA, time-usec") != std::string::npos && l.find("vdevId=1,") != std::string::npos)
            (l.find("evt:1,") != std::string::npos ? starts : ends).push_back(log_time(l));
        else if (l.find("VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id 1 ") != std::string::npos)
            down1 = log_time(l);
        else if (l.find("VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id 2 ") != std::string::npos)
            down2 = log_time(l);
    }
    ASSERT_GT(down1, 0) << out;
    ASSERT_GT(down2, down1 + 0.35) << "the second down's log covers the time after the first" << out;
    ASSERT_GE(starts.size(), 2u) << "the quiet period ran while the station was up" << out;
    EXPECT_GE(ends.size(), starts.size() - 1) << out;
    for (double t : starts)
        EXPECT_LT(t, down1) << "an interval started after down";
    for (double t : ends)
        EXPECT_LT(t, down1) << "an interval ended after down";
}

}  // namespace vdev_sta_quiet_e2e
