// Packet power save through the host: a station vdev that joins the air's
// access point takes vdev parameter 0x2E (bit 31 sets, clear otherwise, the
// low half-word the bits); the image's log shows each change with the
// bitmap before and after, the vdev up resetting it to the station's
// pattern (the station has a software beacon-miss context) and the down
// clearing it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(PpsE2e, TheStationsBitmapFollowsTheParameterAndItsUpAndDown)
{
    const std::string script = test_support::run_path("pps_station.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev param 1 0x2e 0x80000001\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "vdev param 1 0x2e 0x8\n"
                             "vdev param 1 0x2e 0x80000004\n"
                             "vdev down 1\n"
                             "vdev param 1 0x2e 0x80000002\n"
                             "log wait\n"
                             "log grep PPS\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("pps_station", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const char *in_order[] = {
        "PPS wmi_set_vdev_pkt_pwr_save: old:0x600, new:0x601",
        "PPS wmi_set_vdev_pkt_pwr_save: old:0x7fffff7f, new:0x7ffff977",
        "PPS wmi_set_vdev_pkt_pwr_save: old:0x7ffff977, new:0x7fffff77",
        "PPS wmi_set_vdev_pkt_pwr_save: old:0x0, new:0x2",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
}

}  // namespace
