// Scans of 6 GHz channels as wlanhost drives them: the channel list and
// each scan's channels come from the host's commands.
//  - wlanhost --scan with a 6 GHz access point (--bss 5995,...) lists 5995
//    MHz and gives the scan a short-SSID hint for it; the scan probes 5995
//    MHz with the Short SSID List (tshark reads the capture), the access
//    point, which answers only probes naming it, answers, and wlanhost
//    lists it;
//  - wlanhost --scan with a 5 GHz access point whose neighbour report
//    names a 6 GHz one (--bss ...,rnr=BSSID) scans 5995 MHz only on
//    discovery: the report makes the scan visit it after the 5 GHz
//    channels and probe the named BSSID (tshark reads the capture), and
//    wlanhost lists the access point; without the report 5995 MHz is
//    skipped;
//  - a multi-link access point of the air (air ap mld=) whose neighbour
//    report names another of its links draws, heard again, one multi-link
//    probe to its BSSID asking for that link, however often it is heard;
//  - five access points on 5180 MHz whose reports name five BSSIDs on a
//    discover-only 5995 MHz, and a short-SSID hint for it: the probes on
//    5995 MHz (tshark reads the air's capture) go in 20 TU slots, the
//    first with the short SSID and three BSSIDs, the next tick's with the
//    other two;
//  - the host's extended scan flag bit 13 keeps 6 GHz out of a scan unless
//    a hint names a 6 GHz channel;
//  - a scan that measures its channels (control flags bits 4 and 21) gets a
//    channel-information event at each channel's entry and one at its exit
//    with the frames the MAC received there;
//  - the scan unit test's dwell overrides (id 6) set the visits of the
//    scans that follow, at most 80 ms, until cleared; its suppression
//    (id 1, 0) ends the next scan at once with reason 4;
//  - the host-scan monitor of the scan unit test (id 10) counts, once per
//    host scan, a visit of its channel that heard nothing (mode 1) or
//    frames (mode 2), up to its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* The MHz of every "foreign channel NNNN MHz" scan event, in order. */
std::vector<uint32_t> foreign_channels(const std::string &out)
{
    std::vector<uint32_t> mhz;
    const std::string key = "scan event: foreign channel ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        const size_t num = at + key.size();
        if (out.compare(num, 4, "exit") != 0)
            mhz.push_back((uint32_t)std::stoul(out.substr(num, 4)));
    }
    return mhz;
}

TEST(Scan6gWlanhost, TheScanScenarioFindsA6GhzAccessPointThroughItsShortSsidHint)
{
    const std::string pcap = test_support::run_path("scan_6g.pcap");
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_6g",
                                                             {"--scan",
                                                              "--bss",
                                                              "2462,02:0a:f5:00:00:07,corner-ap",
                                                              "--bss",
                                                              "5995,02:0a:f5:00:00:06,air-ap-6",
                                                              "--pcap",
                                                              pcap});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("scan channel list: 2412, 2437, 2462, 5180, 5200, 5240, 5995 MHz"), std::string::npos) << out;
    EXPECT_NE(out.find("short SSID 0x200d0645 (\"air-ap-6\") on 5995 MHz"), std::string::npos) << out;
    const std::vector<uint32_t> chans = foreign_channels(out);
    ASSERT_FALSE(chans.empty()) << out;
    EXPECT_EQ(chans.back(), 5995u) << "6 GHz after the 5 GHz channels";
    const size_t heard = out.find("== access points heard: 2");
    ASSERT_NE(heard, std::string::npos) << out;
    EXPECT_NE(out.find("==   02:0a:f5:00:00:06 \"air-ap-6\" 5995 MHz", heard), std::string::npos) << out;
    EXPECT_NE(out.find("heard probe response 02:0a:f5:00:00:06 \"air-ap-6\" 5995 MHz"), std::string::npos) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Each probe request on 5995 MHz: broadcast, with a Short SSID List
     * (element extension 58). */
    const std::string probes = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 4 && wlan_radio.frequency == 5995' -T fields -E separator='|' -e wlan.ra -e "
        "wlan.ext_tag.number 2>/dev/null");
    ASSERT_FALSE(probes.empty()) << "no probe request on 5995 MHz";
    size_t lines = 0;
    for (size_t at = 0; at < probes.size(); at = probes.find('\n', at) + 1) {
        const std::string line = probes.substr(at, probes.find('\n', at) - at);
        lines++;
        EXPECT_EQ(line.substr(0, line.find('|')), "ff:ff:ff:ff:ff:ff") << line;
        EXPECT_NE(("," + line.substr(line.find('|') + 1) + ",").find(",58,"), std::string::npos) << line;
        if (probes.find('\n', at) == std::string::npos)
            break;
    }
    EXPECT_GE(lines, 1u);
}

TEST(Scan6gWlanhost, TheScanScenarioFindsA6GhzAccessPointThroughANeighbourReport)
{
    const std::string pcap = test_support::run_path("scan_6g_rnr.pcap");
    const std::string air = test_support::run_path("scan_6g_rnr_air.pcap");
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_6g_rnr",
                                                             {"--scan",
                                                              "--bss",
                                                              "5180,02:0a:f5:00:00:05,air-ap-5,rnr=02:0a:f5:00:00:06",
                                                              "--bss",
                                                              "5995,02:0a:f5:00:00:06,air-ap-6",
                                                              "--pcap",
                                                              pcap,
                                                              "--air-pcap",
                                                              air});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("\"air-ap-5\" neighbour report: 5995 MHz 02:0a:f5:00:00:06 \"air-ap-6\" (short SSID "
                       "0x200d0645)"),
              std::string::npos)
        << out;
    /* No hint: the report alone brings the scan to 5995 MHz. */
    EXPECT_NE(out.find("5995 MHz only on discovery"), std::string::npos) << out;
    EXPECT_EQ(out.find("short SSID 0x200d0645 (\"air-ap-6\") on 5995 MHz"), std::string::npos) << out;
    const std::vector<uint32_t> chans = foreign_channels(out);
    ASSERT_GE(chans.size(), 2u) << out;
    EXPECT_EQ(chans.back(), 5995u) << out;
    EXPECT_EQ(chans[chans.size() - 2], 5240u) << "5995 MHz right after the last 5 GHz channel";
    const size_t heard = out.find("== access points heard: ");
    ASSERT_NE(heard, std::string::npos) << out;
    EXPECT_NE(out.find("==   02:0a:f5:00:00:06 \"air-ap-6\" 5995 MHz", heard), std::string::npos) << out;
    EXPECT_NE(out.find("heard probe response 02:0a:f5:00:00:06 \"air-ap-6\" 5995 MHz"), std::string::npos) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The 5180 MHz access point's beacons carry the report: class 131,
     * channel 9, the BSSID and the short SSID of "air-ap-6". */
    const std::string rnr = test_support::shell_output(
        "tshark -r " + air +
        " -Y 'wlan.fc.type_subtype == 8 && wlan.bssid == 02:0a:f5:00:00:05' -T fields -E separator='|' -e "
        "wlan.rnr.tbtt_info.operating_class -e wlan.rnr.tbtt_info.channel_num -e wlan.rnr.tbtt_info.bssid -e "
        "wlan.rnr.tbtt_info.sh_ssid 2>/dev/null | sort -u");
    EXPECT_EQ(rnr, "131|9|020af5000006|0x200d0645\n");
    /* The probe requests on 5995 MHz go to the BSSID the report named. */
    const std::string probes = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 4 && wlan_radio.frequency == 5995' -T fields -E separator='|' -e wlan.ra -e "
        "wlan.bssid 2>/dev/null");
    ASSERT_FALSE(probes.empty()) << "no probe request on 5995 MHz";
    for (size_t at = 0; at < probes.size();) {
        const size_t end = std::min(probes.find('\n', at), probes.size());
        EXPECT_EQ(probes.substr(at, end - at), "02:0a:f5:00:00:06|02:0a:f5:00:00:06");
        at = end + 1;
    }
}

TEST(Scan6gWlanhost, ADiscoverOnlyChannelIsScannedOnlyWhereANeighbourReportNamesIt)
{
    const struct {
        const char *name;
        const char *rnr;
        std::vector<uint32_t> chans;
    } cases[] = {
        {"no report: 5995 MHz is skipped", "", {5180}},
        {"a report of another channel: skipped", " rnr=6035/02:0a:f5:00:00:09", {5180}},
        {"a report naming it: visited after 5180 MHz", " rnr=5995/02:0a:f5:00:00:06/air-ap-6", {5180, 5995}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "scan_6g_disc" + std::to_string(n++);
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "scan chanlist mhz=5180,5995\n"
                                 "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                 "peer create 1 02:0a:f5:10:20:32 type=1\n"
                                 "air ap 02:0a:f5:00:00:06 mhz=5995 ssid=air-ap-6 interval=20\n"
                                 "air ap 02:0a:f5:00:00:05 mhz=5180 ssid=air-ap-5 interval=20"
                              << c.rnr << "\nscan start 1 discover=5995\nwlan down\n";
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_EQ(foreign_channels(out), c.chans) << out;
        const bool heard6 = out.find("==   02:0a:f5:00:00:06 ") != std::string::npos;
        EXPECT_EQ(heard6, c.chans.size() == 2) << out;
    }
}

TEST(Scan6gWlanhost, AnAccessPointsNeighbourListThatDoesNotReadFailsItsStep)
{
    const std::string script = test_support::run_path("scan_6g_bad_rnr.wlh");
    std::ofstream(script) << "wlan up\n"
                             "air ap 02:0a:f5:00:00:05 mhz=5180 rnr=5990/02:0a:f5:00:00:06\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_6g_bad_rnr", {"--script", script});
    const std::string out = r.out + r.err;
    EXPECT_NE(r.code, 0) << out;
    EXPECT_NE(out.find("\"5990\" is not the MHz of a 20 MHz channel"), std::string::npos) << out;
}

TEST(Scan6gWlanhost, AMultiLinkDeviceHeardAgainDrawsOneMultiLinkProbeForTheLinkItsReportNames)
{
    const std::string pcap = test_support::run_path("scan_ml.pcap");
    const std::string script = test_support::run_path("scan_ml.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist mhz=5180\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "peer create 1 02:0a:f5:10:20:32 type=1\n"
                             "air ap 02:0a:f5:00:00:05 mhz=5180 ssid=ml-ap interval=20 mld=02:4d:4c:44:00:07 link=0 "
                             "rnr=6115/02:4d:4c:44:00:41/ml-ap/1\n"
                             "scan start 1 dwell=100 mlo=1\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_ml", {"--script", script, "--pcap", pcap});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("\"ml-ap\" neighbour report: 6115 MHz 02:4d:4c:44:00:41 \"ml-ap\" (short SSID 0xca06f233) "
                       "link 1 MLD 02:4d:4c:44:00:07 link 0"),
              std::string::npos)
        << out;
    /* Five beacons and the answers to the probes are heard in the 100 ms:
     * one broadcast probe, one multi-link probe to the access point. */
    std::vector<std::vector<uint8_t>> directed;
    size_t broadcast = 0;
    for (const auto &f : test_support::pcap_frames(pcap)) {
        if (f.size() < 24 || f[0] != 0x40)
            continue;
        const std::vector<uint8_t> ra(f.begin() + 4, f.begin() + 10);
        if (ra == std::vector<uint8_t>(6, 0xFF))
            broadcast++;
        else if (ra == std::vector<uint8_t>{0x02, 0x0A, 0xF5, 0x00, 0x00, 0x05})
            directed.push_back(f);
    }
    EXPECT_EQ(broadcast, 1u);
    ASSERT_EQ(directed.size(), 1u) << "one multi-link probe, however often the device is heard";
    /* Its Multi-Link element: the Probe Request variant (type 1) with one
     * complete per-STA profile, of link 1. */
    const std::vector<uint8_t> &f = directed[0];
    size_t at = 24;
    while (at + 2 < f.size() && !(f[at] == 255 && f[at + 2] == 107))
        at += 2u + f[at + 1];
    ASSERT_LT(at + 2, f.size()) << "no Multi-Link element";
    const std::vector<uint8_t> ml(f.begin() + (long)at, f.begin() + (long)(at + 2 + f[at + 1]));
    ASSERT_GE(ml.size(), 5u);
    EXPECT_EQ(ml[3] & 7u, 1u) << "Probe Request variant";
    const size_t sub = 5u + ml[5];
    ASSERT_LE(sub + 4, ml.size());
    EXPECT_EQ(std::vector<uint8_t>(ml.begin() + (long)sub, ml.begin() + (long)sub + 3),
              (std::vector<uint8_t>{0, 2, 0x11}))
        << "a complete profile of link 1";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string probes = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 4 && wlan.ra == 02:0a:f5:00:00:05' -T fields -e wlan.ext_tag.number "
        "2>/dev/null");
    EXPECT_NE(("," + probes).find(",107"), std::string::npos) << probes;
}

TEST(Scan6gWlanhost, SixGhzProbesGoInTwentyTuSlotsOfOneShortSsidAndThreeBssids)
{
    const std::string script = test_support::run_path("scan_6g_slots.wlh");
    const std::string air = test_support::run_path("scan_6g_slots_air.pcap");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=16 peers=512\n"
             "scan chanlist mhz=5180,5995\n"
             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
             "peer create 1 02:0a:f5:10:20:32 type=1\n";
        for (int i = 1; i <= 5; i++)
            f << "air ap 02:0a:f5:00:00:0" << i << " mhz=5180 ssid=lab" << i << " interval=20 rnr=5995/02:0a:f5:00:01:0"
              << i << "\n";
        f << "scan start 1 dwell=60 discover=5995 hint=5995:home6\n"
             "wlan down\n";
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_6g_slots", {"--script", script, "--air-pcap", air});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_EQ(foreign_channels(out), (std::vector<uint32_t>{5180, 5995})) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string probes = test_support::shell_output(
        "tshark -r " + air +
        " -Y 'wlan.fc.type_subtype == 4 && radiotap.channel.freq == 5995' -T fields -E separator='|' -e wlan.ra -e "
        "radiotap.mactime -e wlan.ext_tag.number 2>/dev/null");
    struct probe {
        std::string ra;
        unsigned long us;
        bool short_ssid;
    };
    std::vector<probe> got;
    for (size_t at = 0; at < probes.size();) {
        const size_t end = std::min(probes.find('\n', at), probes.size());
        const std::string line = probes.substr(at, end - at);
        at = end + 1;
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        got.push_back({line.substr(0, a),
                       std::stoul(line.substr(a + 1, b - a - 1)),
                       ("," + line.substr(b + 1) + ",").find(",58,") != std::string::npos});
    }
    ASSERT_EQ(got.size(), 6u) << probes;
    /* The first slot: the short SSID (a broadcast probe with the Short SSID
     * List) and three of the BSSIDs, in the order the reports came. */
    EXPECT_EQ(got[0].ra, "ff:ff:ff:ff:ff:ff");
    EXPECT_TRUE(got[0].short_ssid) << probes;
    const char *bssids[] = {
        "02:0a:f5:00:01:01", "02:0a:f5:00:01:02", "02:0a:f5:00:01:03", "02:0a:f5:00:01:04", "02:0a:f5:00:01:05"};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(got[i + 1].ra, bssids[i]);
        EXPECT_FALSE(got[i + 1].short_ssid);
    }
    /* Each slot's probes go together; the second slot's at the next tick,
     * 20 TU on. */
    for (size_t i : {1u, 2u, 3u})
        EXPECT_LT(got[i].us - got[0].us, 5000u) << probes;
    EXPECT_LT(got[5].us - got[4].us, 5000u) << probes;
    EXPECT_GT(got[4].us - got[0].us, 18000u) << probes;
    EXPECT_LT(got[4].us - got[0].us, 35000u) << probes;
}

TEST(Scan6gWlanhost, ExtendedFlagBit13Keeps6GhzOutUnlessAHintNamesIt)
{
    const struct {
        const char *name;
        const char *start;
        std::vector<uint32_t> chans;
    } cases[] = {
        {"no flag: 5995 MHz is scanned", "scan start 1", {5180, 5995}},
        {"bit 13 without hints: 5180 only", "scan start 1 ext=0x2000", {5180}},
        {"bit 13 with a hint: 5995 MHz again", "scan start 1 ext=0x2000 hint=5995:air-ap-6", {5180, 5995}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "scan_6g_prior" + std::to_string(n++);
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "scan chanlist mhz=5180,5995\n"
                                 "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                 "peer create 1 02:0a:f5:10:20:32 type=1\n"
                                 "air ap 02:0a:f5:00:00:06 mhz=5995 ssid=air-ap-6 interval=20\n"
                              << c.start << "\nwlan down\n";
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_EQ(foreign_channels(out), c.chans) << out;
    }
}

TEST(Scan6gWlanhost, AMeasuringScanReportsEachChannelsEntryAndItsReceivedFrames)
{
    const std::string script = test_support::run_path("scan_measure.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist mhz=5180\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "peer create 1 02:0a:f5:10:20:32 type=1\n"
                             "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=lab interval=20\n"
                             "scan start 1 dwell=100 flags=0x200010\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_measure", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("flags 0x200010 ext 0x0"), std::string::npos) << out;
    const size_t entry = out.find("channel info: entry of 5180 MHz on pdev 1: cycle ");
    ASSERT_NE(entry, std::string::npos) << out;
    const size_t exit = out.find("channel info: 5180 MHz on pdev 1: cycle ", entry);
    ASSERT_NE(exit, std::string::npos) << out;
    /* The beacons of every 20 TU and the probe response heard during the
     * 100 ms visit: good MPDUs, no FCS error. */
    const size_t mpdu = out.find(" mpdu ", exit);
    ASSERT_NE(mpdu, std::string::npos) << out;
    const unsigned long n = std::stoul(out.substr(mpdu + 6));
    EXPECT_GE(n, 2u) << out.substr(exit, 200);
    EXPECT_EQ(out.compare(out.find(" fcs-err ", exit), 11, " fcs-err 0,"), 0) << out.substr(exit, 200);
}

TEST(Scan6gWlanhost, TheHostScanMonitorCountsOneCasePerScanUpToItsLimit)
{
    const std::string script = test_support::run_path("scan_monitor.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist mhz=2437,5180\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "peer create 1 02:0a:f5:10:20:32 type=1\n"
                             "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=lab interval=20\n"
                             "scan test 10 1 0 2437 vdev=1\n"
                             "scan start 1\n"
                             "scan start 1\n"
                             "scan test 10 2 1 5180 vdev=1\n"
                             "scan start 1\n"
                             "scan start 1\n"
                             "log grep UNIT_TEST_MONITOR_HOST_SCANS\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_monitor", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    /* The lines of the monitor, in order, each once. */
    std::vector<std::string> got;
    for (size_t at = out.find("UNIT_TEST_MONITOR_HOST_SCANS"); at != std::string::npos;
         at = out.find("UNIT_TEST_MONITOR_HOST_SCANS", at + 1))
        got.push_back(out.substr(at, out.find('\n', at) - at));
    const std::vector<std::string> want = {
        "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode:1, max_iter:0, ch_freq:2437",
        "UNIT_TEST_MONITOR_HOST_SCANS - 2Ghz scan channel:2437 rx_cnt=0 req=16",
        "UNIT_TEST_MONITOR_HOST_SCANS - Bad case g_scan_monitor_instance=1",
        "UNIT_TEST_MONITOR_HOST_SCANS - 2Ghz scan channel:2437 rx_cnt=0 req=16",
        "UNIT_TEST_MONITOR_HOST_SCANS - Bad case g_scan_monitor_instance=2",
        "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode:2, max_iter:1, ch_freq:5180",
    };
    ASSERT_EQ(got.size(), want.size() + 2) << out;
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + (long)want.size()), want);
    /* The access point's beacons and probe response on 5180 MHz: one good
     * case, then the limit stops the monitor for the last scan. */
    EXPECT_EQ(got[want.size()].rfind("UNIT_TEST_MONITOR_HOST_SCANS - 5Ghz scan channel:5180 rx_cnt=", 0), 0u);
    EXPECT_NE(got[want.size()], "UNIT_TEST_MONITOR_HOST_SCANS - 5Ghz scan channel:5180 rx_cnt=0 req=16");
    EXPECT_EQ(got[want.size() + 1], "UNIT_TEST_MONITOR_HOST_SCANS - Good case g_scan_monitor_instance=1");
}

/* The ms of each foreign channel's visit on the image's own clock, in
 * order: from the stamps of the records the scan writes to the binary log
 * as it enters a foreign channel and as it leaves it. */
std::vector<double> visit_ms(const std::string &log_path)
{
    std::vector<double> ms;
    double entry = -1;
    std::ifstream f(log_path);
    for (std::string line; std::getline(f, line);) {
        const bool in = line.find("SCAN_INTERN_EVT evt_type=8(") != std::string::npos;
        const bool out = line.find("SCAN_INTERN_EVT evt_type=100(") != std::string::npos;
        if (!in && !out)
            continue;
        const double t = std::stod(line);
        if (in)
            entry = t;
        else if (entry >= 0)
            ms.push_back((t - entry) * 1000.0);
    }
    return ms;
}

TEST(Scan6gWlanhost, TheScanUnitTestsDwellOverridesSetTheVisitsAndItsSuppressionEndsTheScan)
{
    const std::string script = test_support::run_path("scan_ut_dwell.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist mhz=2437,5180\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "peer create 1 02:0a:f5:10:20:32 type=1\n"
                             "scan test 6 30 30 30 30 30 vdev=1\n"
                             "scan start 1 dwell=60\n"
                             "scan test 6 200 200 200 200 200 vdev=1\n"
                             "scan start 1 dwell=60\n"
                             "scan test 6 vdev=1\n"
                             "scan start 1 dwell=60\n"
                             /* Its records fill the log buffers that hold
                              * the third scan's, which then come. */
                             "scan start 1 dwell=60\n"
                             "wlan down\n";
    /* On the virtual clock the image's time moves only while the host
     * waits, so the visits last what the scan's timers say however loaded
     * the machine is. */
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("scan_ut_dwell", {"--seed", "7", "--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::vector<double> ms = visit_ms(test_support::run_path("scan_ut_dwell.log"));
    ASSERT_GE(ms.size(), 6u) << out;
    /* 30 ms asked; 200 asked, 80 taken; cleared: the host's 60 ms. */
    const double want[] = {30, 30, 80, 80, 60, 60};
    for (size_t i = 0; i < 6; i++)
        EXPECT_NEAR(ms[i], want[i], 1.0) << i;

    const std::string supp = test_support::run_path("scan_ut_supp.wlh");
    std::ofstream(supp) << "wlan up\n"
                           "wmi init vdevs=16 peers=512\n"
                           "scan chanlist mhz=2437,5180\n"
                           "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                           "peer create 1 02:0a:f5:10:20:32 type=1\n"
                           "scan test 1 0 vdev=1\n"
                           "scan start 1 dwell=60\n"
                           "wlan down\n";
    const wlanhost_lines::run_result s2 = wlanhost_lines::run("scan_ut_supp", {"--script", supp});
    const std::string out2 = s2.out + s2.err;
    EXPECT_EQ(s2.code, 1) << "wlanhost wants reason 0" << out2;
    EXPECT_NE(out2.find("scan event: completed 0 MHz reason 4 scan 0xa001"), std::string::npos) << out2;
    EXPECT_EQ(out2.find("scan event: foreign channel"), std::string::npos) << out2;
}

}  // namespace
