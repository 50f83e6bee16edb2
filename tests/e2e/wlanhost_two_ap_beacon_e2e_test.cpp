// Two access points of one MAC beaconing, seen as a person sees it with
// wlanhost on the virtual clock: both on 5180 MHz with 100 TU, the first's
// beacon template carrying a Reduced Neighbor Report of the second ("vdev
// beacon 0 rnr=1").  The clock stands from before the ups and moves each
// beacon interval in two halves ("air beacons ... slots=2"), so each
// access point's alert comes on its own.  The capture (--pcap) holds the
// beacons of both, alternating, each access point's beacons one interval
// apart and the two half an interval apart; the TBTT offset of the first's
// neighbour report is the TU from its own TBTT to the second's first TBTT
// after it, read by tshark from the radiotap TSFTs.  wlanhost counts the
// beacons of both vdevs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint64_t kIntervalUs = 100 * 1024;
constexpr uint32_t kIntervals = 6;
const std::string kFirst = "02:0a:f5:10:20:31", kSecond = "02:0a:f5:10:20:32";

const char *const kScript = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev create 1 ap mac=02:0a:f5:10:20:32\n"
                            "vdev start 1 freq=5180 width=80 streams=2\n"
                            "vdev beacon 1\n"
                            "vdev beacon 0 rnr=1\n"
                            "peer create 0 02:0a:f5:10:20:31\n"
                            "peer create 1 02:0a:f5:10:20:32\n"
                            "clock stop\n"
                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "vdev up 1 bssid=02:0a:f5:10:20:32\n"
                            "air beacons 0 count=6 slots=2\n"
                            "vdev stop 1\n"
                            "vdev down 1\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "clock run\n"
                            "peer delete 1 02:0a:f5:10:20:32\n"
                            "peer delete 0 02:0a:f5:10:20:31\n"
                            "vdev delete 1\n"
                            "vdev delete 0\n"
                            "wlan down\n";

TEST(WlanhostTwoApBeaconE2E, TwoAccessPointsOfOneMacBeaconInTurnAndTheNeighbourReportCarriesTheOffset)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("wlanhost_two_ap.pcap");
    const std::string script = test_support::run_path("wlanhost_two_ap.wlh");
    std::ofstream(script) << kScript;
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("wlanhost_two_ap", {"--virtual-clock", "--pcap", pcap, "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("== air: 6 beacons of vdev 0 in 6 beacon intervals of the clock"), std::string::npos) << out;

    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';' -e wlan.bssid -e radiotap.mactime"
        " -e wlan.rnr.tbtt_info.bssid -e wlan.rnr.tbtt_info.tbtt_offset 2>/dev/null"));
    ASSERT_GE(rows.size(), (size_t)(2 * kIntervals - 1));
    std::vector<uint64_t> first, second;
    std::vector<std::string> offsets;
    std::string prev;
    for (const std::string &row : rows) {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = test_support::split_fields(row, ';');
        ASSERT_EQ(f.size(), 4u);
        EXPECT_NE(f[0], prev) << "the two access points beacon in turn";
        prev = f[0];
        if (f[0] == kFirst) {
            first.push_back(std::stoull(f[1]));
            EXPECT_EQ(f[2], "020af5102032") << "the first's neighbour report names the second";
            offsets.push_back(f[3]);
        } else {
            ASSERT_EQ(f[0], kSecond);
            second.push_back(std::stoull(f[1]));
            EXPECT_EQ(f[3], "") << "the second's template has no neighbour report";
        }
    }
    ASSERT_GE(first.size(), (size_t)kIntervals);
    ASSERT_GE(second.size(), (size_t)kIntervals - 1);
    for (size_t i = 1; i < first.size(); i++)
        EXPECT_EQ(first[i] - first[i - 1], kIntervalUs) << "beacon " << i << " of the first";
    for (size_t i = 1; i < second.size(); i++)
        EXPECT_EQ(second[i] - second[i - 1], kIntervalUs) << "beacon " << i << " of the second";

    /* Each beacon of the first: the TU from its TBTT to the second's first
     * TBTT after it. */
    for (size_t i = 0; i < first.size(); i++) {
        uint64_t after = 0;
        for (uint64_t t : second)
            if (t > first[i]) {
                after = t;
                break;
            }
        if (after == 0)
            continue;
        EXPECT_EQ(offsets[i], std::to_string((after - first[i]) / 1024)) << "beacon " << i << " of the first";
        EXPECT_EQ(after - first[i], kIntervalUs / 2) << "the second half an interval after the first";
    }
    EXPECT_NE(out.find("== beacons on the air: vdev 0 " + std::to_string(first.size()) + ", vdev 1 " +
                       std::to_string(second.size())),
              std::string::npos)
        << out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
}

}  // namespace
