// The per-packet transmit power through the host and the air: the AP
// scenario's station is sent ARP requests while the host's packet log is
// on, and every data PPDU the air carries has one per-packet power record
// (type 29, subtype 1, 132 bytes) reach the host, decoded by wlanhost: its
// rate code is the MCS and stream count tshark reads from the PPDU's
// radiotap fields, and its target, CTL, regulatory and final powers only
// ever lower.  With the packet log off the same frames bring none.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr unsigned kFrames = 6;

struct tpc_line {
    unsigned rt_idx, rate_code, streams;
    int target[2], ctl[2], reg[2], fin[2];
};

/* The per-packet power records wlanhost printed. */
std::vector<tpc_line> tpc_records(const std::string &out)
{
    static const std::regex re("<- pktlog type 29 pdev 0x[0-9a-f]+ len 132 in [0-9]+ fragments?, subtype 1: tpc rtIdx "
                               "([0-9]+) rate 0x([0-9a-f]+) chains [0-9]+ streams ([0-9]+) .* target "
                               "(-?[0-9]+)/(-?[0-9]+) ctl (-?[0-9]+)/(-?[0-9]+) reg "
                               "(-?[0-9]+)/(-?[0-9]+) final (-?[0-9]+)/(-?[0-9]+)");
    std::vector<tpc_line> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, re))
            continue;
        auto n = [&m](size_t i) { return std::stoi(m[i].str()); };
        v.push_back({(unsigned)n(1),
                     (unsigned)std::stoi(m[2].str(), nullptr, 16),
                     (unsigned)n(3),
                     {n(4), n(5)},
                     {n(6), n(7)},
                     {n(8), n(9)},
                     {n(10), n(11)}});
    }
    return v;
}

std::string scenario(bool log_on)
{
    std::string s = ap_station_arp::setup();
    if (log_on)
        s += "pktlog enable events=0x80\n"; /* the packet log itself, class 29 */
    for (unsigned i = 1; i <= kFrames; i++)
        s += ap_station_arp::arp(i, "completed", true);
    if (log_on)
        s += "pktlog disable\n";
    return s + ap_station_arp::teardown();
}

/* VHT MCS and stream count (radiotap) of each ARP to the station on the
 * air, in capture order. */
std::vector<std::pair<int, int>> arps_on_air(const std::string &pcap)
{
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -Y 'arp && wlan.ra == "
        "02:0a:f5:10:20:40' 2>/dev/null");
    std::vector<std::pair<int, int>> v;
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) {
        const auto comma = line.find(',');
        if (line.empty() || comma == std::string::npos || comma == 0 || comma + 1 >= line.size())
            v.push_back({-1, -1});
        else
            v.push_back({std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1))});
    }
    return v;
}

TEST(TpcPktlogE2E, EveryDataPpduOnTheAirHasItsPowerStepsInThePacketLog)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct row {
        bool log_on;
        const char *name;
    };
    for (const row &r : {row{true, "tpc_pktlog_on"}, row{false, "tpc_pktlog_off"}}) {
        const std::string pcap = test_support::run_path(std::string(r.name) + ".pcap");
        const auto run = wlanhost_traced::run(r.name, scenario(r.log_on), {"--json", "--pcap", pcap});
        ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
        const std::vector<std::pair<int, int>> air = arps_on_air(pcap);
        EXPECT_EQ(air.size(), kFrames) << r.name;
        const std::vector<tpc_line> recs = tpc_records(run.out);
        if (!r.log_on) {
            EXPECT_TRUE(recs.empty()) << r.name;
            continue;
        }
        ASSERT_EQ(recs.size(), air.size()) << "one record per data PPDU\n" << run.out;
        for (size_t i = 0; i < recs.size(); i++) {
            const tpc_line &t = recs[i];
            EXPECT_EQ((int)(t.rate_code & 0x1F), air[i].first) << "record " << i << ": the MCS on the air";
            EXPECT_EQ((int)(t.rate_code >> 5) + 1, air[i].second) << "record " << i << ": the streams on the air";
            EXPECT_EQ(t.streams, (unsigned)air[i].second) << "record " << i;
            for (int c = 0; c < 2; c++) {
                EXPECT_LE(t.ctl[c], t.target[c]) << "rtIdx " << t.rt_idx << " chain " << c;
                EXPECT_LE(t.reg[c], t.ctl[c]) << "rtIdx " << t.rt_idx << " chain " << c;
                EXPECT_LE(t.fin[c], t.reg[c]) << "rtIdx " << t.rt_idx << " chain " << c;
            }
        }
    }
}

}  // namespace
