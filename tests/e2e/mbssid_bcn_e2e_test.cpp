// A multiple-BSSID set end to end, as wlanhost drives the image on the
// virtual clock: transmitting access point 0 (DTIM period 1) whose
// template (wlanhost's vdev beacon) carries the profile of the started
// non-transmitted vdev 2 (index 2, DTIM period 3, DTIM Count 0xFF), which
// is not up.  Every beacon in the capture (--pcap) carries one Multiple
// BSSID element that tshark decodes without a malformed packet (Max BSSID
// Indicator 2, Multiple BSSID-Index {2, 3, 0xFF}): a profile whose vdev is
// not up is copied unchanged and logged with its BSSID and DTIM Count, and
// each element written is logged with its length.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/mbssid_frames.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace mbssid_bcn_e2e {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kBeacons = 7;

std::string script()
{
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:30\n"
           "vdev create 2 ap mac=02:0a:f5:10:20:32\n"
           "vdev start 0 freq=5180 ssid=set-tx mbssid=tx dtim=1\n"
           "vdev start 2 freq=5180 ssid=set-two mbssid=nontx trans=0 dtim=3\n"
           "vdev beacon 0\n"
           "peer create 0 02:0a:f5:10:20:30\n"
           "peer create 2 02:0a:f5:10:20:32\n"
           "clock stop\n"
           "vdev up 0 bssid=02:0a:f5:10:20:30\n"
           "air beacons 0 count=" +
           std::to_string(kBeacons) +
           "\n"
           "vdev stop 2\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "clock run\n"
           "log wait\n"
           "peer delete 2 02:0a:f5:10:20:32\n"
           "peer delete 0 02:0a:f5:10:20:30\n"
           "vdev delete 2\n"
           "vdev delete 0\n"
           "wlan down\n";
}

TEST(MbssidBcnE2E, EveryBeaconCarriesTheSetAndAProfileNotUpGoesOutUnchanged)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("mbssid_bcn.wlh");
    std::ofstream(path) << script();
    const std::string pcap = test_support::run_path("mbssid_bcn.pcap");
    const wlanhost_lines::run_result run =
        wlanhost_lines::run("mbssid_bcn", {"--virtual-clock", "--pcap", pcap, "--script", path});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("multiple BSSID (max indicator 2: profile 2 DTIM 255 of 3)"),
              std::string::npos)
        << run.out;

    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
    /* tshark's reading of the set: the indicator, then each profile's
     * index, DTIM period and count. */
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';' -E aggregator=','"
        " -e wlan.multiple_bssid -e wlan.multiple_bssid_index.bssid_index"
        " -e wlan.multiple_bssid_index.dtim_period -e wlan.multiple_bssid_index.dtim_count 2>/dev/null"));
    std::vector<bytes> frames;
    for (const bytes &b : test_support::pcap_frames(pcap))
        if (b.size() >= 24 && b[0] == 0x80)
            frames.push_back(b);
    ASSERT_GE(frames.size(), (size_t)kBeacons) << run.out;
    ASSERT_EQ(rows.size(), frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("beacon " + std::to_string(i));
        EXPECT_EQ(rows[i], "2;2;3;255");
        const bytes &f = frames[i];
        const test_mbssid::mbssid_read rd = test_mbssid::read_elements(f.data() + 36, f.size() - 36);
        ASSERT_TRUE(rd.ok);
        EXPECT_EQ(rd.indicators, std::vector<uint32_t>({2}));
        ASSERT_EQ(rd.indexes.size(), 1u);
        EXPECT_EQ(rd.indexes[0], std::vector<uint32_t>({2, 3, 255}));
    }
    const std::string log = wlanhost_lines::read_text(test_support::run_path("mbssid_bcn.log"));
    EXPECT_GE(wlanhost_lines::count_of(log, "MBSS: ELEMENT ID: 71, IE length: "), (size_t)kBeacons) << log;
    EXPECT_GE(wlanhost_lines::count_of(log, "MBSS: Couldn't find (mbssid_ind 2) 2:a:f5:10:20:32,DC:255"),
              (size_t)kBeacons)
        << log;
}

}  // namespace mbssid_bcn_e2e
