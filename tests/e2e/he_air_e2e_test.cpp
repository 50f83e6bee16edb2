// HE stations through the host and the air: the host associates three
// placed stations as HE stations (peer assoc he=1), and the frames it
// sends them go on the air as HE PPDUs at rate control's choice for an HE
// station, HE MCS 11 on two streams, as tshark reads wlanhost's capture.
// While the hardware scheduler holds its completions ("air sched-hold"),
// the first station's PPDU is on the air but not done, and the frames for
// the others wait in the firmware: the second station's command waits
// behind the first in the transmit queue's second sequence slot, and once
// the completions are given it goes on the air, and so do the rest.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kStations[3] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41", "02:0a:f5:10:20:42"};

std::string arp(const char *sta, unsigned target)
{
    return std::string("data arp 0 02:0a:f5:10:20:31 ") + sta + " expect=queued target=" + std::to_string(target) +
           "\n";
}

std::string scenario()
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("air place ") + kStations[i] + "\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("peer create 0 ") + kStations[i] + "\npeer assoc 0 " + kStations[i] +
             " aid=" + std::to_string(i + 1) + " he=1\npeer set 0 " + kStations[i] + " 3 1\n";
    s += "wmi echo\n"
         "air sched-hold on\n" +
         arp(kStations[0], 1) + "air wait " + kStations[0] + "\n" + arp(kStations[1], 2) + arp(kStations[2], 3) +
         arp(kStations[0], 4) +
         "air sched-hold off\n"
         "air wait " +
         kStations[0] + " count=2\nair wait " + kStations[1] + "\nair wait " + kStations[2] + "\nwmi echo\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("peer delete 0 ") + kStations[i] + "\n";
    return s + "peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

TEST(HeAirE2E, HeStationsGetHePpdusAndFramesBehindAHeldPpduGoOutOnceItCompletes)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_air.pcap");
    const auto run = wlanhost_traced::run("he_air", scenario(), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_1.ppdu_format -e radiotap.he.data_3.data_mcs"
        " -e radiotap.he.data_6.nsts -Y arp 2>/dev/null"));
    std::vector<std::string> ras;
    for (std::string line; std::getline(rows, line);) {
        const auto comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        ras.push_back(line.substr(0, comma));
        EXPECT_EQ(line.substr(comma), ",0x0000,0x000b,0x0002") << "HE SU, MCS 11, two streams: " << line;
    }
    ASSERT_EQ(ras.size(), 4u);
    EXPECT_EQ(ras[0], kStations[0]) << "the held PPDU";
    EXPECT_EQ(ras[1], kStations[1]) << "the command that waited behind it";
}

}  // namespace
