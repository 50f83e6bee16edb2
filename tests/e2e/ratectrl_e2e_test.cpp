// Rate control through the host and the air: the AP scenario's station
// (VHT at 80 MHz on two streams, VHT MCS 0-9) gets its rate-control node at
// association, and the host's frames to it go on the air at the lead rate
// of rate control's series for the 20 MHz group: with no failures that is
// the station's fastest rate there that 802.11ac defines, VHT MCS 8 on two
// streams (MCS 9 at 20 MHz exists for three and six streams only), with
// the short guard interval its HT capabilities offer at 20 MHz, and never
// a rate outside its rate set.  tshark reads the radiotap fields of
// wlanhost's capture.  When the air fails every MPDU of a run of those
// PPDUs (HW_HWSCH_FAIL), the completions carry the failures to rate
// control, whose later series lead with a slower rate, and with the packet
// log on (event list bit 3) its updates reach the host as type-7 records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr unsigned kFrames = 20;

/* Whether 802.11ac defines VHT MCS mcs on nss streams at the bandwidth of
 * radiotap's VHT bandwidth field (0 20, 1 40, 4 80, 11 160 MHz). */
bool vht_combination_defined(int radiotap_bw, int nss, int mcs)
{
    if (mcs < 0 || mcs > 9 || nss < 1 || nss > 8)
        return false;
    switch (radiotap_bw) {
    case 0: return mcs != 9 || nss == 3 || nss == 6;
    case 1: return true;
    case 4: return !(mcs == 6 && (nss == 3 || nss == 7)) && !(mcs == 9 && nss == 6);
    case 11: return !(mcs == 9 && nss == 3);
    default: return false;
    }
}

/* Splits a tshark line of comma-separated integers. */
std::vector<int> ints_of(const std::string &line)
{
    std::vector<int> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        out.push_back(f.empty() ? -1 : std::stoi(f));
    return out;
}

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
        " -T fields -E separator=, -e radiotap.vht.bw -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -e radiotap.vht.gi"
        " -Y arp 2>/dev/null");
    std::istringstream in(rows);
    std::string line;
    unsigned n = 0;
    while (std::getline(in, line)) {
        n++;
        const std::vector<int> f = ints_of(line);
        ASSERT_EQ(f.size(), 4u) << line;
        EXPECT_TRUE(vht_combination_defined(f[0], f[2], f[1])) << line;
        EXPECT_LE(f[2], 2) << line;
        EXPECT_EQ(line, "0,8,2,1") << "the series leads with the fastest 20 MHz rate while nothing fails, with the "
                                      "short guard interval the station takes at 20 MHz";
    }
    EXPECT_EQ(n, kFrames);
}

/* The data rate (Mbit/s) of each ARP to the station in capture order:
 * the VHT rate, else the legacy one. */
std::vector<double> arp_rates(const std::string &pcap)
{
    const std::string rows =
        test_support::shell_output("tshark -r " + pcap +
                                   " -T fields -E separator=, -e radiotap.vht.datarate.0 -e radiotap.datarate"
                                   " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40' 2>/dev/null");
    std::istringstream in(rows);
    std::vector<double> out;
    for (std::string line; std::getline(in, line);) {
        const auto comma = line.find(',');
        const std::string vht = line.substr(0, comma);
        const std::string legacy = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        out.push_back(!vht.empty() ? std::stod(vht) : !legacy.empty() ? std::stod(legacy) : 0.0);
    }
    return out;
}

constexpr unsigned kGood = 4, kFailed = 8, kAfter = 6;

std::string failing_scenario()
{
    std::string s = ap_station_arp::setup() + "pktlog enable events=8\n";
    for (unsigned i = 1; i <= kGood + kFailed + kAfter; i++)
        s += ap_station_arp::arp(i, i > kGood && i <= kGood + kFailed ? "drop" : "completed", true);
    return s + "pktlog disable\n" + ap_station_arp::teardown();
}

TEST(RateCtrlE2E, FailuresOnTheAirMakeRateControlStepDownAndReachThePacketLog)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("ratectrl_fail.pcap");
    /* Ring 1 carries the station's data: its 5th to 12th commands fail. */
    const std::string fail = "1:" + std::to_string(kGood + 1) + "-" + std::to_string(kGood + kFailed) + ":100";
    setenv("HW_HWSCH_FAIL", fail.c_str(), 1);
    const auto run = wlanhost_traced::run("ratectrl_fail", failing_scenario(), {"--json", "--pcap", pcap});
    unsetenv("HW_HWSCH_FAIL");
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::vector<double> rates = arp_rates(pcap);
    ASSERT_EQ(rates.size(), kGood + kFailed + kAfter);
    for (unsigned i = 0; i < kGood; i++)
        EXPECT_EQ(rates[i], rates[0]) << "frame " << i + 1;
    for (unsigned i = kGood + kFailed; i < rates.size(); i++)
        EXPECT_LT(rates[i], rates[0]) << "frame " << i + 1 << " after the failures";
    /* Stepping down never leaves the station's rates: VHT MCS 0-9 on at
     * most two streams, each a combination 802.11ac defines. */
    const std::string vht = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.vht.bw -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0"
        " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40 && radiotap.vht.mcs.0' 2>/dev/null");
    std::istringstream vin(vht);
    for (std::string line; std::getline(vin, line);) {
        const std::vector<int> f = ints_of(line);
        ASSERT_EQ(f.size(), 3u) << line;
        EXPECT_LE(f[1], 9) << line;
        EXPECT_LE(f[2], 2) << line;
        EXPECT_TRUE(vht_combination_defined(f[0], f[2], f[1])) << line;
    }
    const auto rec = run.out.find("<- pktlog type 7 pdev ");
    ASSERT_NE(rec, std::string::npos) << run.out;
    EXPECT_NE(run.out.substr(rec, run.out.find('\n', rec) - rec).find(" len 64"), std::string::npos) << run.out;
}

}  // namespace

namespace {

/* The station's association initialises its rate-control node, which
 * sends the host its rate report: five TLVs, decoded by the host peer. */
TEST(RateCtrlE2E, TheAssociatedStationsRateReportReachesTheHost)
{
    const std::string script = test_support::run_path("ratectrl_report.wlh");
    std::ofstream(script) << ap_station_arp::scenario(false);
    const auto run = wlanhost_lines::run("ratectrl_report", {"--script", script});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const auto ev = run.out.find("<- wmi event 0x6008 PEER_RATECODE_LIST_EVENTID len 1256 tlvs "
                                 "[0x1da:20 0x12:48 0x1e9:0 0x12:1152 0x1ea:16]");
    ASSERT_NE(ev, std::string::npos) << run.out;
    const auto line = run.out.find("rate report: 02:0a:f5:10:20:40 peer ", ev);
    ASSERT_NE(line, std::string::npos) << run.out;
    const std::string text = run.out.substr(line, run.out.find('\n', line) - line);
    /* VHT at 80 MHz on two streams: the eight OFDM rates at 5 GHz, HT MCS
     * 0-15, VHT MCS 0-9 on both streams; 6 Mbit/s (0x3, rix 7) for
     * non-data frames and RTS. */
    EXPECT_NE(text.find(" phymode 10 nss 2 "), std::string::npos) << text;
    EXPECT_NE(text.find(" non-data 0x3 RTS rix 7 rates idx0 8 idx1 16 "), std::string::npos) << text;
    EXPECT_NE(text.find(" idx5 20"), std::string::npos) << text;
    EXPECT_EQ(run.out.find("rate report: malformed"), std::string::npos);
    EXPECT_EQ(run.out.find("rate report: 02:0a:f5:10:20:31"), std::string::npos) << "none for the vdev's own peer";
}

}  // namespace

namespace {

/* The host fixes the station's rate at HT MCS 7 on two streams (peer
 * parameter 15, a version-1 rate word) after taking the pdev to one
 * transmit chain (device parameter 1) and the vdev's rate bandwidth to
 * 80 MHz (vdev parameter 0x1B): the unicast rate query lowers the rate to
 * one stream, and tshark reads every ARP to the station at HT MCS 7, one
 * stream.  With the packet log's rate events on, the vdev's non-data rate
 * record (type 28, 32 bytes) reaches the host. */
TEST(RateCtrlE2E, HostFixedRateOnOneChainGoesOutOnOneStream)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kFixed = 4;
    const std::string pcap = test_support::run_path("ratectrl_fixed.pcap");
    std::string s = ap_station_arp::setup() + "pdev param 1 1\n" + "vdev param 0 27 2\n" +
                    "peer set 0 02:0a:f5:10:20:40 15 " + std::to_string(0x10000227u) + "\nwmi echo\n" +
                    "pktlog enable events=8\n";
    for (unsigned i = 1; i <= kFixed; i++)
        s += ap_station_arp::arp(i, "completed", true);
    s += "pktlog disable\n" + ap_station_arp::teardown();
    const auto run = wlanhost_traced::run("ratectrl_fixed", s, {"--json", "--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap + " -T fields -e radiotap.mcs.index -Y 'arp && wlan.ra == 02:0a:f5:10:20:40' 2>/dev/null");
    std::istringstream in(rows);
    unsigned n = 0;
    for (std::string line; std::getline(in, line);) {
        n++;
        EXPECT_EQ(line, "7") << "HT MCS 7 on one stream";
    }
    EXPECT_EQ(n, kFixed);
    /* The station's best legacy rate is counted on the vdev, which
     * re-chooses its non-data rate and reports it in a type-28 record. */
    const auto rec = run.out.find("<- pktlog type 28 pdev ");
    ASSERT_NE(rec, std::string::npos) << run.out;
    EXPECT_NE(run.out.substr(rec, run.out.find('\n', rec) - rec).find(" len 32"), std::string::npos) << run.out;
}

/* The host fixes the vdev's data rate at OFDM 24 Mbit/s (vdev parameter
 * 0x15): the unicast rate query takes it for the station's data TIDs, and
 * tshark reads the ARPs to the station at 24 Mbit/s; once the host lifts
 * it (0xFFFF) the next one goes at rate control's VHT choice again. */
TEST(RateCtrlE2E, HostFixedVdevDataRateGoesOutUntilLifted)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kFixed = 3;
    const std::string pcap = test_support::run_path("ratectrl_vdev_data.pcap");
    std::string s = ap_station_arp::setup() + "vdev param 0 0x15 0x001\nwmi echo\n";
    for (unsigned i = 1; i <= kFixed; i++)
        s += ap_station_arp::arp(i, "completed", true);
    s += "vdev param 0 0x15 0xffff\nwmi echo\n" + ap_station_arp::arp(kFixed + 1, "completed", true) +
         ap_station_arp::teardown();
    const auto run = wlanhost_traced::run("ratectrl_vdev_data", s, {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.datarate -e radiotap.vht.mcs.0 -Y 'arp && wlan.ra == "
        "02:0a:f5:10:20:40' 2>/dev/null");
    std::istringstream in(rows);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), kFixed + 1) << rows;
    for (unsigned i = 0; i < kFixed; i++)
        EXPECT_EQ(lines[i], "24,") << "OFDM 24 Mbit/s, frame " << i + 1;
    EXPECT_EQ(lines[kFixed].substr(0, 1), ",") << "a VHT rate once lifted: " << lines[kFixed];
    EXPECT_NE(lines[kFixed], ",") << "a VHT rate once lifted";
}

}  // namespace
