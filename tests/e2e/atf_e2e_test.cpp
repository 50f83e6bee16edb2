// Airtime fairness through the host and wlanhost's capture, on the virtual
// clock.  Two HE stations associate, the queues run QoS passes, and each
// station gets twenty frames while a third station's PPDU holds the
// transmit queue ("air sched-hold"), so both stay saturated once the hold
// ends.  While both still have frames queued, the airtime of the PPDUs to
// each station (their PSDU lengths at the radiotap HE rates) divides as the
// host's peer shares say: about evenly without a share, about 70 to 30
// after "peer atf 0 A 700 B 300", and evenly again once both shares are 0.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/he_airtime.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kA = "02:0a:f5:10:20:40";
const char *const kB = "02:0a:f5:10:20:41";
const char *const kBusy = "02:0a:f5:10:20:43";
constexpr unsigned kFrames = 20;
constexpr unsigned kFirstTarget = 10;

std::string arp(const char *sta, unsigned target)
{
    return std::string("data arp 0 ") + kAp + " " + sta + " expect=queued target=" + std::to_string(target) + "\n";
}

/* The stations up, the host's ATF lines, then kFrames frames for each
 * station, alternately queued behind the busy station's held PPDU. */
std::string scenario(const std::string &atf_lines)
{
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") +
                    kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\n";
    const char *const all[3] = {kA, kB, kBusy};
    for (const char *sta : all)
        s += std::string("air place ") + sta + "\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("peer create 0 ") + all[i] + "\npeer assoc 0 " + all[i] + " aid=" + std::to_string(i + 1) +
             " he=1\npeer set 0 " + all[i] + " 3 1\n";
    s += "wmi echo\n";
    for (unsigned i = 0; i < 3; i++)
        s += arp(all[i], 1 + i) + "air wait " + all[i] + "\n";
    s += atf_lines;
    std::vector<std::string> queued;
    unsigned target = kFirstTarget;
    for (unsigned k = 0; k < kFrames; k++) {
        queued.push_back(arp(kA, target++));
        queued.push_back(arp(kB, target++));
    }
    unsigned taken = 0;
    s += he_mu_round::held_round({kBusy, 4, 16, 1, true}, arp(kBusy, 5), arp(kBusy, 6), queued, taken);
    s += std::string("air wait ") + kA + " count=" + std::to_string(kFrames + 1) + "\nair wait " + kB +
         " count=" + std::to_string(kFrames + 1) + "\nwmi echo\n";
    for (const char *sta : all)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
}

std::string log_text(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct share_case {
    const char *name;
    std::string atf_lines;
    double a_min, a_max;  /* station A's share of the airtime while both are saturated */
    const char *log_line; /* a line the image's log must hold ("" none) */
};

class AtfE2E : public testing::TestWithParam<share_case> {};

TEST_P(AtfE2E, AirtimeOfTwoSaturatedHeStationsDividesAsTheHostsSharesSay)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const share_case &c = GetParam();
    const std::string name = std::string("atf_air_") + c.name;
    const std::string pcap = test_support::run_path(name + ".pcap");
    const auto run = wlanhost_traced::run(name, scenario(c.atf_lines), {"--virtual-clock", "--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string log = log_text(test_support::run_path(name + ".log"));
    if (*c.log_line != '\0')
        EXPECT_NE(log.find(c.log_line), std::string::npos) << c.log_line;

    std::vector<test_support::he_ppdu> ppdus;
    for (const auto &p : test_support::he_arp_ppdus(pcap))
        if (p.target >= kFirstTarget)
            ppdus.push_back(p);
    ASSERT_EQ(ppdus.size(), 2u * kFrames) << "every queued frame went on the air in an HE PPDU";
    /* Both stations are saturated until the first one's last frame. */
    size_t last_a = 0, last_b = 0;
    for (size_t i = 0; i < ppdus.size(); i++)
        (ppdus[i].ra == kA ? last_a : last_b) = i;
    const size_t end = (last_a < last_b ? last_a : last_b) + 1;
    ASSERT_GE(end, kFrames) << "the stations share the queue for at least half of the frames";
    auto air = test_support::airtime_by_station(ppdus, 0, end);
    const double total = air[kA] + air[kB];
    ASSERT_GT(total, 0.0);
    const double a = air[kA] / total;
    EXPECT_GE(a, c.a_min) << "A's airtime " << air[kA] << " us of " << total << " us";
    EXPECT_LE(a, c.a_max) << "A's airtime " << air[kA] << " us of " << total << " us";
}

const std::string kShares = std::string("peer atf 0 ") + kA + " 700 " + kB + " 300\n";

INSTANTIATE_TEST_SUITE_P(
    Shares, AtfE2E,
    testing::Values(share_case{"none", "", 0.40, 0.60, ""},
                    share_case{"seventy_thirty", kShares, 0.62, 0.78, "ATF_DBG:WMI Entry: 2 ATF-UNITS: 300"},
                    share_case{"thirty_seventy",
                               std::string("peer atf 0 ") + kA + " 300 " + kB + " 700\n",
                               0.22,
                               0.38,
                               "SCHED_DBG :ATF enable 1, sched_scheme_cnt"},
                    share_case{"off_again",
                               kShares + "peer atf 0 " + kA + " 0 " + kB + " 0\n",
                               0.40,
                               0.60,
                               "SCHED_DBG :ATF enable 0, sched_scheme_cnt"}),
    [](const testing::TestParamInfo<share_case> &i) { return std::string(i.param.name); });

/* The command's log lines: one per peer with its units, and the scheme
 * switch with the scheme count. */
TEST(AtfE2ELog, PeerRequestLogsEachEntryAndTheSchemeSwitch)
{
    const std::string name = "atf_air_log";
    const auto run = wlanhost_traced::run(name, scenario(kShares), {"--virtual-clock"}, false);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string log = log_text(test_support::run_path(name + ".log"));
    const size_t on = log.find("SCHED_DBG :ATF enable 1, sched_scheme_cnt 1");
    const size_t e1 = log.find("ATF_DBG:WMI Entry: 1 ATF-UNITS: 700");
    const size_t e2 = log.find("ATF_DBG:WMI Entry: 2 ATF-UNITS: 300");
    ASSERT_NE(on, std::string::npos) << log.substr(0, 2000);
    ASSERT_NE(e1, std::string::npos);
    ASSERT_NE(e2, std::string::npos);
    EXPECT_LT(on, e1) << "the first peer switches the scheme on before its entry is logged";
    EXPECT_LT(e1, e2);
    EXPECT_NE(run.out.find(std::string("peer ATF: ") + kA + " 70.0 %, " + kB + " 30.0 %"), std::string::npos)
        << "wlanhost prints the command readably";
}

}  // namespace

namespace {

/* The host's latency commands through wlanhost: the vdev's row and a
 * station's downlink TID are configured and logged; an uplink element for
 * a station without trigger capability (a VHT station: HE and EHT stations
 * have it) is ignored, its downlink part too,
 * and TID 9 is refused.  The vdev going down flushes the image's log. */
TEST(LatencyCfgE2E, VdevAndPeerLatencyReachTheSchedulerAndUplinkNeedsTriggerCapability)
{
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=") + kAp +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp +
                    "\npeer create 0 " + kA + "\npeer assoc 0 " + kA + " aid=1\npeer set 0 " + kA +
                    " 3 1\nwmi echo\nsleep 100ms\n" + "vdev latency 0 5 interval=20 burst=3000\n" + "peer latency 0 " +
                    kA + " 5 interval=30 burst=1000\n" + "peer latency 0 " + kA + " 6 interval=40 ul=1 min=500\n" +
                    "peer latency 0 " + kA + " 9 interval=40\nwmi echo\npeer delete 0 " + kA + "\npeer delete 0 " +
                    kAp + "\nvdev stop 0\nvdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
    const std::string name = "latency_cfg";
    const auto run = wlanhost_traced::run(name, s, {"--virtual-clock"}, false);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    const std::string log = log_text(test_support::run_path(name + ".log"));
    EXPECT_NE(log.find("LATENCY_CFG: peer_id: "), std::string::npos) << "the peer's TID 5 is configured";
    EXPECT_NE(log.find("state->service_interval: 30, state->burst_size: 1000 lat_set: 1"), std::string::npos);
    EXPECT_NE(log.find("SAWF_DBG: Ignoring UL trigger set for peer"), std::string::npos)
        << "a station without trigger capability";
    EXPECT_EQ(log.find("tid_num: 6"), std::string::npos) << "the ignored element changes nothing";
    EXPECT_EQ(log.find("tid_num: 9"), std::string::npos) << "TID 9 is refused";
    EXPECT_NE(run.out.find(std::string("peer ") + kA + " latency: TID 5 interval 30 burst 1000"), std::string::npos)
        << "wlanhost prints the command readably";
}

}  // namespace
