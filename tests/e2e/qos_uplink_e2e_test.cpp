// The first uplink frames of a station that has just associated with QoS:
// fifty stations in turn are placed on the air, created, associated with
// QoS and authorised, and each at once sends its access point three QoS
// data frames (TID 0, sequence numbers counting on from the last
// station's), then is deleted.  Every frame of every station reaches the
// host through the host's own receive buffers in order: "air data" checks
// each frame by the index it carries, so a frame lost before the station's
// receive state is set up, one delivered twice, or one written into a
// buffer the host never posted fails the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"

namespace {

using wlanhost_lines::count_of;

TEST(QosUplinkE2E, FiftyFreshQosStationsEachDeliverTheirFirstFramesOnceAndInOrder)
{
    constexpr int kStations = 50;
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                         "vdev start 0 freq=5180 width=80\n"
                         "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                         "peer create 0 02:0a:f5:10:20:31\n"
                         "rx rings buffers=128 dest=256\n";
    for (int i = 0; i < kStations; i++) {
        char mac[18];
        snprintf(mac, sizeof(mac), "02:0a:f5:10:21:%02x", i + 0x10);
        const std::string m = mac;
        script += "air place " + m + "\npeer create 0 " + m + "\npeer assoc 0 " + m + " aid=1 qos=1\npeer set 0 " + m +
                  " 3 1\nwmi echo\nair data " + m + " 02:0a:f5:10:20:31 count=3\npeer delete 0 " + m + "\n";
    }
    script += "peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
    const auto r = wlanhost_traced::run("qos_uplink", script);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
    EXPECT_EQ(count_of(r.out, "reached the host through its buffers: 0 lost, 0 doubled, 0 not ours"), (size_t)kStations)
        << r.out;
}

}  // namespace
