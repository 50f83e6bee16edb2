// FILS discovery frames of an access point on the air, driven by wlanhost
// as a host driver drives them and read back by tshark from the capture
// (--pcap): with the FILS period the host sets (vdev fils, 0xB011) the
// image sends its own FILS discovery frame between the beacons each period
// (a public action frame, FILS discovery, frame control 0x0043, the beacon
// interval and the short SSID of the vdev's SSID, broadcast from the
// vdev's address); period 0 stops them; with the host's template (vdev
// fd-tmpl, 0x700E) the frames are the template's bytes (but the
// Timestamp); with the host
// building the frames (host=1) the image alerts the host (0x700A) and
// sends none itself, nor does the vdev the host creates anew on the id
// after deleting it (which starts and beacons as the first did).  On a
// 6 GHz channel the vdev the host creates as a transmitting multi-BSSID
// vdev (vdev create mbssid=tx) carries the 6 GHz fields its parameter
// 0x99 asks for (frame control 0x0443, operating class and primary
// channel); a vdev created without the role ignores the parameter.  The
// MAC writes its TSF into every FILS discovery frame's Timestamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

const bytes kBssid = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
constexpr char kSsid[] = "wlanhost"; /* wlanhost's vdev start names it */

/* The host's FILS discovery frame: a public action FILS discovery frame
 * whose short SSID no SSID of the run gives. */
bytes host_template()
{
    bytes f = {0xD0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), kBssid.begin(), kBssid.end());
    f.insert(f.end(), kBssid.begin(), kBssid.end());
    f.insert(f.end(), {0x00, 0x00, 0x04, 0x22, 0x43, 0x00});
    f.insert(f.end(), 8, 0x00);
    f.insert(f.end(), {0x64, 0x00, 0x5A, 0xA5, 0x3C, 0xC3});
    return f;
}

/* IEEE 802.11's short SSID: the CRC-32 of the SSID. */
uint32_t crc32_of(const std::string &s)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
        c ^= ch;
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string hex_of(const bytes &b)
{
    std::string s;
    char t[3];
    for (uint8_t x : b) {
        snprintf(t, sizeof t, "%02x", x);
        s += t;
    }
    return s;
}

std::string script()
{
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:31\n"
           "vdev fils 0 period=20\n"
           "air beacons 0 count=6\n"
           "vdev fils 0 period=0\n"
           "air beacons 0 count=4\n"
           "vdev fd-tmpl 0 " +
           hex_of(host_template()) +
           "\n"
           "vdev fils 0 period=20\n"
           "air beacons 0 count=4\n"
           "vdev fils 0 period=20 host=1\n"
           "expect event 0x700A vdev=0\n"
           "air beacons 0 count=4\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "peer delete 0 02:0a:f5:10:20:31\n"
           "vdev delete 0\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:31\n"
           "air beacons 0 count=4\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "peer delete 0 02:0a:f5:10:20:31\n"
           "vdev delete 0\n"
           "wlan down\n";
}

TEST(FilsAirE2E, TheHostsPeriodPutsFilsDiscoveryFramesBetweenTheBeaconsAsTheHostAsksForThem)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("fils_air.pcap");
    const std::string path = test_support::run_path("fils_air.wlh");
    std::ofstream(path) << script();
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  "--pcap",
                                  pcap,
                                  "--script",
                                  path,
                                  "--log",
                                  test_support::run_path("fils_air.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(std::chrono::seconds(300)).value_or(-1), 0) << p->out() << p->err();
    const std::string out = p->out() + p->err();
    EXPECT_NE(out.find("FILS_DISCOVERY_ALERT_EVENTID"), std::string::npos) << out;

    /* The image's own frames as tshark reads them. */
    char ssid_air[16];
    const uint32_t s = crc32_of(kSsid);
    snprintf(ssid_air, sizeof ssid_air, "0x%02x%02x%02x%02x", s & 0xFF, s >> 8 & 0xFF, s >> 16 & 0xFF, s >> 24);
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fixed.publicact == 0x22' -T fields -E separator=, -e wlan.da -e wlan.sa -e wlan.bssid"
        " -e wlan.fixed.category_code -e wlan.fils_discovery.frame_control -e wlan.fixed.beacon"
        " -e wlan.fils_discovery.short_ssid -e _ws.malformed 2>/dev/null"));
    /* Each frame's Timestamp is the MAC's TSF at its transmission, which
     * the capture's radiotap header carries too. */
    const std::vector<std::string> stamps = test_support::lines_of(
        test_support::shell_output("tshark -r " + pcap +
                                   " -Y 'wlan.fixed.publicact == 0x22' -T fields -E separator=, -e wlan.fixed.timestamp"
                                   " -e radiotap.mactime 2>/dev/null"));
    ASSERT_FALSE(stamps.empty());
    uint64_t last_stamp = 0;
    for (const std::string &r : stamps) {
        const size_t comma = r.find(',');
        ASSERT_NE(comma, std::string::npos) << r;
        const uint64_t stamp = std::stoull(r.substr(0, comma));
        EXPECT_EQ(std::to_string(stamp), r.substr(comma + 1)) << "the Timestamp is the TSF at transmission";
        EXPECT_GT(stamp, last_stamp) << "and moves on frame by frame";
        last_stamp = stamp;
    }
    const std::string own =
        "ff:ff:ff:ff:ff:ff,02:0a:f5:10:20:31,02:0a:f5:10:20:31,4,0x0043,100," + std::string(ssid_air) + ",";
    size_t own_frames = 0;
    for (const std::string &r : rows)
        own_frames += r == own ? 1 : 0;
    EXPECT_GE(own_frames, 6u) << "20 TU apart for six beacon intervals";

    /* In air order: B a beacon, F the image's frame, T the template. */
    const bytes tmpl = host_template();
    std::string order;
    for (bytes f : test_support::pcap_frames(pcap)) {
        /* The template's bytes but the Timestamp the MAC wrote. */
        if (f.size() == tmpl.size() && f[0] == 0xD0)
            std::fill(f.begin() + 28, f.begin() + 36, 0);
        if (f.size() >= 2 && f[0] == 0x80)
            order += 'B';
        else if (f == tmpl)
            order += 'T';
        else if (f.size() >= 26 && f[0] == 0xD0 && f[24] == 4 && f[25] == 0x22)
            order += 'F';
        else
            order += '?';
    }
    SCOPED_TRACE(order);
    EXPECT_EQ(order.find('?'), std::string::npos) << "nothing but beacons and FILS discovery frames";
    const size_t last_own = order.rfind('F'), first_tmpl = order.find('T'), last_tmpl = order.rfind('T');
    ASSERT_NE(last_own, std::string::npos);
    ASSERT_NE(first_tmpl, std::string::npos);
    EXPECT_EQ(own_frames, (size_t)std::count(order.begin(), order.end(), 'F')) << "every frame of its own reads right";
    EXPECT_LT(last_own, first_tmpl) << "the template replaces the image's frame";
    /* Period 0: beacons only until the template's period. */
    const std::string off = order.substr(last_own, first_tmpl - last_own);
    EXPECT_GE(std::count(off.begin(), off.end(), 'B'), 3) << off;
    EXPECT_GE(std::count(order.begin(), order.end(), 'T'), 4);
    /* The host builds the frames: the image sends none after its alerts,
     * nor does the vdev created anew on the id, which never asked for them. */
    const std::string tail = order.substr(last_tmpl);
    EXPECT_GE(std::count(tail.begin(), tail.end(), 'B'), 7) << tail;
}

/* On 5955 MHz (6 GHz channel 1): vdev 0 created without a multi-BSSID
 * role, then, on its id anew, as a transmitting multi-BSSID vdev; both are
 * given parameter 0x99 with value bit 2 (the 6 GHz fields) and a FILS
 * period. */
std::string script_6g()
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n";
    for (const char *role : {"", " mbssid=tx"}) {
        s += std::string("vdev create 0 ap mac=02:0a:f5:10:20:31") + role +
             "\n"
             "vdev start 0 freq=5955 width=80 streams=2\n"
             "vdev param 0 0x99 4\n"
             "vdev beacon 0\n"
             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
             "peer create 0 02:0a:f5:10:20:31\n"
             "vdev fils 0 period=20\n"
             "air beacons 0 count=4\n"
             "vdev fils 0 period=0\n"
             "vdev stop 0\n"
             "vdev down 0\n"
             "peer delete 0 02:0a:f5:10:20:31\n"
             "vdev delete 0\n";
    }
    return s + "wlan down\n";
}

TEST(FilsAirE2E, ATransmittingMultiBssidVdevOn6GhzCarriesThe6GhzFieldsItsParameterAsksFor)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("fils_air_6g.pcap");
    const std::string path = test_support::run_path("fils_air_6g.wlh");
    std::ofstream(path) << script_6g();
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  "--pcap",
                                  pcap,
                                  "--script",
                                  path,
                                  "--log",
                                  test_support::run_path("fils_air_6g.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->wait_exit(std::chrono::seconds(300)).value_or(-1), 0) << p->out() << p->err();
    const std::string out = p->out() + p->err();
    EXPECT_NE(out.find("vdev create: vdev 0 type 1 (AP) sub-type 0 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x2"),
              std::string::npos)
        << out;

    char ssid_air[16];
    const uint32_t s = crc32_of(kSsid);
    snprintf(ssid_air, sizeof ssid_air, "0x%02x%02x%02x%02x", s & 0xFF, s >> 8 & 0xFF, s >> 16 & 0xFF, s >> 24);
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fixed.publicact == 0x22' -T fields -E separator=, -e radiotap.channel.freq -e wlan.sa"
        " -e wlan.fils_discovery.frame_control -e wlan.fixed.beacon -e wlan.fils_discovery.short_ssid"
        " -e wlan.fils_discovery.operating_class -e wlan.fils_discovery.primary_channel -e _ws.malformed"
        " -e frame.len 2>/dev/null"));
    /* Frame lengths: the radiotap header, the 24-byte header and the body
     * (20 bytes, 22 with operating class and primary channel). */
    const std::string plain = "5955,02:0a:f5:10:20:31,0x0043,100," + std::string(ssid_air) + ",,,,";
    const std::string six_g = "5955,02:0a:f5:10:20:31,0x0443,100," + std::string(ssid_air) + ",131,1,,";
    std::string order;
    size_t plain_len = 0, six_g_len = 0;
    for (const std::string &r : rows) {
        const size_t cut = r.rfind(',');
        const std::string head = r.substr(0, cut + 1);
        const size_t len = std::stoul(r.substr(cut + 1));
        if (head == plain) {
            order += 'P';
            plain_len = len;
        } else if (head == six_g) {
            order += 'S';
            six_g_len = len;
        } else {
            ADD_FAILURE() << "unexpected FILS discovery frame: " << r;
        }
    }
    SCOPED_TRACE(order);
    EXPECT_GE(std::count(order.begin(), order.end(), 'P'), 3) << "the plain vdev ignores parameter 0x99";
    EXPECT_GE(std::count(order.begin(), order.end(), 'S'), 3) << "the transmitting vdev takes it";
    EXPECT_LT(order.rfind('P'), order.find('S'));
    EXPECT_EQ(six_g_len, plain_len + 2) << "operating class and primary channel";
}

}  // namespace
