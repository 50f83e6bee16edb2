// Rate control through the host and the air: the AP scenario's station
// (VHT at 80 MHz on two streams, VHT MCS 0-9) gets its rate-control node at
// association, and the host's frames to it go on the air at the lead rate
// of rate control's series for the 20 MHz group: with no failures that is
// the station's fastest rate there, VHT MCS 9 on two streams, and never a
// rate outside its rate set.  tshark reads the radiotap fields of
// wlanhost's capture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr unsigned kFrames = 20;

TEST(RateCtrlE2E, HostFramesGoOutAtRateControlsChoiceWithinTheStationsRates)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("ratectrl.pcap");
    const auto run =
        wlanhost_traced::run("ratectrl", ap_station_arp::scenario(true, kFrames, true, "completed"), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -Y arp 2>/dev/null");
    std::istringstream in(rows);
    std::string line;
    unsigned n = 0;
    while (std::getline(in, line)) {
        n++;
        const auto comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        const int mcs = std::stoi(line.substr(0, comma));
        const int nss = std::stoi(line.substr(comma + 1));
        EXPECT_LE(mcs, 9) << line;
        EXPECT_LE(nss, 2) << line;
        EXPECT_EQ(line, "9,2") << "the series leads with the fastest rate while nothing fails";
    }
    EXPECT_EQ(n, kFrames);
}

}  // namespace
