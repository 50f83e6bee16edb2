// The 20/40 MHz overlapping-BSS scan through the host and the air, on the
// virtual clock: a station associated on 2437 MHz at 40 MHz with an air
// access point enables the scan of channels 1, 6 and 11 every 2 s
// (0x2A001).  With a non-HT access point on 2412 MHz and a 40 MHz
// intolerant one on 2462 MHz on the air, each completed scan is followed by
// a 20/40 BSS Coexistence Management frame from the station to its access
// point, which tshark decodes from the capture: Public action 0, the
// coexistence element asking for 20 MHz (an intolerant BSS was heard) and
// the intolerant channel report {class 81, channel 1} (tshark lists element
// 73 without decoding it: the test reads its bytes).  With only HT,
// tolerant neighbours nothing is sent; the disable (0x2A002) ends the scans.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

struct obss_run {
    std::string out;
    std::string pcap;
};

/* The station's scenario with the given extra access points on the air;
 * the scan runs for run_s seconds, then the host disables it and the air
 * goes on for 6 s (three intervals). */
obss_run run_obss(const std::string &name, const std::string &neighbours, const std::string &enable, int run_s)
{
    const std::string script = test_support::run_path(name + ".wlh");
    obss_run r;
    r.pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=2437 ssid=air-ap\n"
                          << neighbours
                          << "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=2437 width=40\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                          << enable << "\nsleep " << run_s
                          << "s\n"
                             "obss disable 1\n"
                             "sleep 6s\n"
                             "vdev down 1\n"
                             "log wait\n";
    const wlanhost_lines::run_result res =
        wlanhost_lines::run(name, {"--virtual-clock", "--pcap", r.pcap, "--script", script});
    r.out = res.out + res.err;
    EXPECT_EQ(res.code, 0) << r.out;
    return r;
}

std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            v.push_back(l);
    return v;
}

/* Capture times (s) of the frames the filter selects. */
std::vector<double> times_of(const std::string &pcap, const std::string &filter)
{
    std::vector<double> t;
    for (const std::string &l : lines_of(test_support::shell_output("tshark -r " + pcap + " -Y '" + filter +
                                                                    "' -T fields -e frame.time_relative 2>/dev/null")))
        t.push_back(std::stod(l));
    return t;
}

const char kNeighbours[] = "air ap 02:0a:f5:00:00:02 mhz=2412 ssid=legacy ht=0\n"
                           "air ap 02:0a:f5:00:00:03 mhz=2462 ssid=narrow intolerant=1\n";

TEST(ObssScanE2e, EachScanEndsInACoexistenceReportToTheAccessPoint)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const obss_run r = run_obss("obss_report", kNeighbours, "obss enable 1 chans=1,6,11 interval=2", 7);
    EXPECT_NE(r.out.find("-> wmi cmd 0x2a001 OBSS_SCAN_ENABLE_CMDID len 68 tlvs [0xa2:52 0x11:4 0x10:0]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("obss scan: vdev 1 channels 1,6,11 class 81 every 2 s, intolerant 0"), std::string::npos);
    EXPECT_NE(r.out.find("-> wmi cmd 0x2a002 OBSS_SCAN_DISABLE_CMDID len 8 tlvs [0xa3:4]"), std::string::npos);

    /* Every report: the station's to its access point, on the home
     * channel, Public action 0, elements 72 and 73. */
    const std::vector<std::string> reports = lines_of(test_support::shell_output(
        "tshark -r " + r.pcap +
        " -Y 'wlan.fixed.category_code == 4' -T fields -E separator='|' -e radiotap.channel.freq -e wlan.ra"
        " -e wlan.ta -e wlan.bssid -e wlan.fixed.publicact -e wlan.tag.number -e wlan.tag.length"
        " -e wlan.20_40_bc.20_mhz_bss_width_request -e wlan.20_40_bc.forty_mhz_intolerant -e wlan.tag.data"
        " 2>/dev/null"));
    ASSERT_GE(reports.size(), 2u) << "one report per completed scan\n" << r.out;
    for (const std::string &l : reports)
        EXPECT_EQ(l, "2437|02:0a:f5:00:00:01|02:0a:f5:10:20:32|02:0a:f5:00:00:01|0x00|72,73|1,2|1|0|5101");

    /* Scans (a probe request on channel 1 starts each) come an interval
     * after the one before ended; each report ends a scan, and at most one
     * per scan goes. */
    const std::vector<double> scans = times_of(r.pcap, "wlan.fc.type_subtype == 4 && radiotap.channel.freq == 2412");
    const std::vector<double> sent = times_of(r.pcap, "wlan.fixed.category_code == 4");
    ASSERT_GE(scans.size(), 2u);
    ASSERT_LE(sent.size(), scans.size());
    for (size_t i = 0; i + 1 < scans.size(); i++)
        EXPECT_GE(scans[i + 1] - scans[i], 2.0) << "scan " << i;
    for (size_t k = 0; k < sent.size(); k++) {
        size_t i = 0;
        while (i + 1 < scans.size() && scans[i + 1] < sent[k])
            i++;
        EXPECT_GT(sent[k], scans[i]) << "report " << k;
        if (i + 1 < scans.size())
            EXPECT_GE(scans[i + 1] - sent[k], 1.9) << "report " << k << ": the next scan an interval later";
        if (k + 1 < sent.size())
            EXPECT_GT(sent[k + 1] - sent[k], 2.0) << "one report per scan";
    }
    /* The host hears channel 1's access point answer each scan's probe:
     * in the three intervals after the disable at most the answer of the
     * scan it cut short comes. */
    const std::string answer = "mgmt rx: probe resp 02:0a:f5:00:00:02";
    const size_t off = r.out.find("OBSS_SCAN_DISABLE_CMDID");
    ASSERT_NE(off, std::string::npos);
    size_t before = 0, after = 0;
    for (size_t p = r.out.find(answer); p != std::string::npos; p = r.out.find(answer, p + 1))
        (p < off ? before : after)++;
    EXPECT_GE(before, 2u);
    EXPECT_LE(after, 1u) << r.out;
}

TEST(ObssScanE2e, NeighboursThatAreHtAndTolerantGetNoReport)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const obss_run r = run_obss("obss_quiet",
                                "air ap 02:0a:f5:00:00:02 mhz=2412 ssid=wide\n"
                                "air ap 02:0a:f5:00:00:03 mhz=2462 ssid=wide-too\n",
                                "obss enable 1 chans=1,6,11 interval=2",
                                7);
    /* Two scans end within 4 s of the image's clock; the run gives it 7 s
     * of the host's, since the image's clock lags on a loaded machine. */
    EXPECT_GE(times_of(r.pcap, "wlan.fc.type_subtype == 4 && radiotap.channel.freq == 2462").size(), 2u)
        << "the scans ran\n"
        << r.out;
    EXPECT_TRUE(times_of(r.pcap, "wlan.fixed.category_code == 4").empty());
}

TEST(ObssScanE2e, TheVdevsOwnIntolerantBitIsReported)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const obss_run r = run_obss("obss_own_intolerant",
                                "air ap 02:0a:f5:00:00:02 mhz=2412 ssid=legacy ht=0\n",
                                "obss enable 1 chans=1,6,11 class=81 interval=2 intolerant=1",
                                3);
    const std::vector<std::string> reports = lines_of(test_support::shell_output(
        "tshark -r " + r.pcap +
        " -Y 'wlan.fixed.category_code == 4' -T fields -E separator='|' -e wlan.20_40_bc.20_mhz_bss_width_request"
        " -e wlan.20_40_bc.forty_mhz_intolerant -e wlan.tag.data 2>/dev/null"));
    ASSERT_FALSE(reports.empty()) << r.out;
    /* No intolerant BSS heard: no width request; the non-HT BSS's channel
     * is listed. */
    EXPECT_EQ(reports.front(), "0|1|5101");
}

}  // namespace
