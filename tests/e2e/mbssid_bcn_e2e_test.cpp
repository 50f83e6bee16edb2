// A multiple-BSSID set end to end, as wlanhost drives the image on the
// virtual clock: transmitting access point 0 (DTIM period 1) and the
// non-transmitted vdevs 1 and 2 (profiles 1 and 2 of 4, DTIM periods 2 and
// 3) on 5180 MHz, the three beaconing in turn (slots=3).  Every beacon in
// the capture (--pcap) carries one Multiple BSSID element that tshark
// decodes without a malformed packet: Max BSSID Indicator 2 and the
// profiles' Multiple BSSID-Index {1, 2, count} and {2, 3, count}, each
// count stepping down with its vdev's period from 0 at the set's first
// beacon, never 0xFF.  A profile whose vdev is not up goes out unchanged
// (DTIM Count 0xFF) and is logged with its BSSID and DTIM Count; each
// element written is logged with its length.  wlanhost names the set in
// the template it sends.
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

/* The set's script; vdev 2 is brought up when two_up. */
std::string script(bool two_up)
{
    return std::string("wlan up\n"
                       "wmi init vdevs=16 peers=512\n"
                       "vdev create 0 ap mac=02:0a:f5:10:20:30\n"
                       "vdev create 1 ap mac=02:0a:f5:10:20:31\n"
                       "vdev create 2 ap mac=02:0a:f5:10:20:32\n"
                       "vdev start 0 freq=5180 ssid=set-tx mbssid=tx dtim=1\n"
                       "vdev start 1 freq=5180 ssid=set-one mbssid=nontx trans=0 dtim=2\n"
                       "vdev start 2 freq=5180 ssid=set-two mbssid=nontx trans=0 dtim=3\n"
                       "vdev beacon 0\n"
                       "peer create 0 02:0a:f5:10:20:30\n"
                       "peer create 1 02:0a:f5:10:20:31\n"
                       "peer create 2 02:0a:f5:10:20:32\n"
                       "clock stop\n"
                       "vdev up 0 bssid=02:0a:f5:10:20:30\n"
                       "vdev up 1 bssid=02:0a:f5:10:20:31 profile=1 of=4 trans=02:0a:f5:10:20:30\n") +
           (two_up ? "vdev up 2 bssid=02:0a:f5:10:20:32 profile=2 of=4 trans=02:0a:f5:10:20:30\n" : "") +
           "air beacons 0 count=" + std::to_string(kBeacons) + (two_up ? " slots=3" : " slots=2") +
           "\n"
           "vdev stop 2\n" +
           (two_up ? "vdev down 2\n" : "") +
           "vdev stop 1\n"
           "vdev down 1\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "clock run\n"
           "log wait\n"
           "peer delete 2 02:0a:f5:10:20:32\n"
           "peer delete 1 02:0a:f5:10:20:31\n"
           "peer delete 0 02:0a:f5:10:20:30\n"
           "vdev delete 2\n"
           "vdev delete 1\n"
           "vdev delete 0\n"
           "wlan down\n";
}

struct set_case {
    const char *name;
    bool two_up;
};

TEST(MbssidBcnE2E, EveryBeaconCarriesTheSetWithEachProfilesDtimCount)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const set_case cases[] = {{"whole set up", true}, {"vdev 2 not up", false}};
    for (const set_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("mbssid_bcn_") + (c.two_up ? "up" : "two_down");
        const std::string path = test_support::run_path(name + ".wlh");
        std::ofstream(path) << script(c.two_up);
        const std::string pcap = test_support::run_path(name + ".pcap");
        const wlanhost_lines::run_result run =
            wlanhost_lines::run(name, {"--virtual-clock", "--pcap", pcap, "--script", path});
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("multiple BSSID (max indicator 2: profile 1 DTIM 255 of 2 profile 2 DTIM 255 of 3)"),
                  std::string::npos)
            << run.out;

        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                             " -T fields -e frame.number 2>/dev/null"),
                  "");
        /* tshark's reading of the set: the indicator, then the profiles'
         * indexes, DTIM periods and counts. */
        const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
            "tshark -r " + pcap +
            " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';' -E aggregator=','"
            " -e wlan.multiple_bssid -e wlan.multiple_bssid_index.bssid_index"
            " -e wlan.multiple_bssid_index.dtim_period -e wlan.multiple_bssid_index.dtim_count 2>/dev/null"));
        std::vector<bytes> frames;
        for (const bytes &b : test_support::pcap_frames(pcap))
            if (b.size() >= 24 && b[0] == 0x80)
                frames.push_back(b);
        ASSERT_GE(frames.size(), 3u) << run.out;
        ASSERT_EQ(rows.size(), frames.size());
        for (size_t i = 0; i < frames.size(); i++) {
            SCOPED_TRACE("beacon " + std::to_string(i));
            /* The set's first beacon starts each count at 0; each then
             * steps down modulo its period. */
            const uint32_t one = (uint32_t)((2 - i % 2) % 2);
            const uint32_t two = c.two_up ? (uint32_t)((3 - i % 3) % 3) : 255u;
            EXPECT_EQ(rows[i], "2;1,2;2,3;" + std::to_string(one) + "," + std::to_string(two));
            const bytes &f = frames[i];
            const test_mbssid::mbssid_read rd = test_mbssid::read_elements(f.data() + 36, f.size() - 36);
            ASSERT_TRUE(rd.ok);
            EXPECT_EQ(rd.indicators, std::vector<uint32_t>({2}));
            ASSERT_EQ(rd.indexes.size(), 2u);
            EXPECT_EQ(rd.indexes[0], std::vector<uint32_t>({1, 2, one}));
            EXPECT_EQ(rd.indexes[1], std::vector<uint32_t>({2, 3, two}));
        }
        const std::string log = wlanhost_lines::read_text(test_support::run_path(name + ".log"));
        EXPECT_GE(wlanhost_lines::count_of(log, "MBSS: ELEMENT ID: 71, IE length: "), frames.size()) << log;
        const size_t missing =
            wlanhost_lines::count_of(log, "MBSS: Couldn't find (mbssid_ind 2) 2:a:f5:10:20:32,DC:255");
        if (c.two_up)
            EXPECT_EQ(missing, 0u) << log;
        else
            EXPECT_GE(missing, frames.size()) << log;
    }
}

}  // namespace mbssid_bcn_e2e
