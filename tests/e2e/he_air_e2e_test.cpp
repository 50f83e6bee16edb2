// HE stations through the host and the air: the host associates three
// placed stations as HE stations (peer assoc he=1), and the frames it
// sends them go on the air as HE PPDUs at rate control's choice for an HE
// station, HE MCS 11 on two streams, as tshark reads wlanhost's capture.
// While the hardware scheduler holds its completions ("air sched-hold"),
// the first station's PPDU is on the air but not done, and the frames for
// the others wait in the firmware: the second station's command waits
// behind the first in the transmit queue's second sequence slot, and once
// the completions are given it goes on the air, and so do the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kStations[3] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41", "02:0a:f5:10:20:42"};

using he_mu_round::arp;

std::string scenario()
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("air place ") + kStations[i] + "\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("peer create 0 ") + kStations[i] + "\npeer assoc 0 " + kStations[i] +
             " aid=" + std::to_string(i + 1) + " he=1\npeer set 0 " + kStations[i] + " 3 1\n";
    s += "wmi echo\n"
         "air sched-hold on\n" +
         arp(kStations[0], 1) + "air wait " + kStations[0] + "\n" + arp(kStations[1], 2) + arp(kStations[2], 3) +
         arp(kStations[0], 4) +
         "air sched-hold off\n"
         "air wait " +
         kStations[0] + " count=2\nair wait " + kStations[1] + "\nair wait " + kStations[2] + "\nwmi echo\n";
    for (unsigned i = 0; i < 3; i++)
        s += std::string("peer delete 0 ") + kStations[i] + "\n";
    return s + "peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

TEST(HeAirE2E, HeStationsGetHePpdusAndFramesBehindAHeldPpduGoOutOnceItCompletes)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_air.pcap");
    const auto run = wlanhost_traced::run("he_air", scenario(), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_1.ppdu_format -e radiotap.he.data_3.data_mcs"
        " -e radiotap.he.data_6.nsts -Y arp 2>/dev/null"));
    std::vector<std::string> ras;
    for (std::string line; std::getline(rows, line);) {
        const auto comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        ras.push_back(line.substr(0, comma));
        EXPECT_EQ(line.substr(comma), ",0x0000,0x000b,0x0002") << "HE SU, MCS 11, two streams: " << line;
    }
    ASSERT_EQ(ras.size(), 4u);
    EXPECT_EQ(ras[0], kStations[0]) << "the held PPDU";
    EXPECT_EQ(ras[1], kStations[1]) << "the command that waited behind it";
}

/* Three QoS HE stations, and a fourth that keeps the transmit queue busy:
 * the first frame on each one's best-effort TID starts a block-ack
 * session (the image's ADDBA Request, the station's ADDBA Response), and
 * the frame goes out once the session is up.  Then, while the hardware
 * scheduler holds its completions, a PPDU of the fourth station is on the
 * air and the queue's second command is the fourth station's next frame,
 * so the frames for the three wait in the firmware; once the completions
 * are given, the round takes the three together. */
const char *const kBusy = "02:0a:f5:10:20:43";

std::string mu_scenario()
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n";
    s += he_mu_round::stations_round({kStations[0], kStations[1], kStations[2]}, kBusy);
    return s + "peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, ',');)
        v.push_back(x);
    return v;
}

TEST(HeAirE2E, ThreeQosHeStationsGetBlockAckSessionsAndShareOneDownlinkOfdmaPpdu)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_mu_air.pcap");
    const auto run = wlanhost_traced::run("he_mu_air", mu_scenario(), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    /* Each station was asked for a session on TID 0 before its first
     * frame. */
    std::istringstream reqs(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e wlan.ra -e wlan.fixed.baparams.tid -Y 'wlan.fixed.category_code == 3 && "
        "wlan.fixed.action_code == 0' 2>/dev/null"));
    std::set<std::string> asked;
    for (std::string line; std::getline(reqs, line);) {
        const auto v = fields_of(line);
        ASSERT_EQ(v.size(), 2u) << line;
        EXPECT_EQ(std::stoul(v[1], nullptr, 0), 0u) << line;
        asked.insert(v[0]);
    }
    EXPECT_EQ(asked, (std::set<std::string>{kStations[0], kStations[1], kStations[2], kBusy}));
    /* One HE MU PPDU carries a frame of each station, on RUs of their own,
     * with one TSF, one A-MPDU reference and the same RU allocation
     * subfields. */
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e wlan.ra -e radiotap.he.data_1.ppdu_format"
        " -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_2.ru_allocation_offset"
        " -e radiotap.he_mu.chan1_rus_0_index -e radiotap.he_mu.chan2_rus_0_index -e radiotap.mactime"
        " -e radiotap.ampdu.reference -Y 'arp && radiotap.he.data_1.ppdu_format == 2' 2>/dev/null"));
    std::map<std::string, std::vector<std::vector<std::string>>> ppdus; /* by TSF and reference */
    for (std::string line; std::getline(rows, line);) {
        auto v = fields_of(line);
        ASSERT_GE(v.size(), 8u) << line;
        ppdus[v[6] + "/" + v[7]].push_back(v);
    }
    ASSERT_EQ(ppdus.size(), 1u) << "one downlink OFDMA PPDU";
    const auto &users = ppdus.begin()->second;
    ASSERT_EQ(users.size(), 3u);
    std::set<std::string> ras, rus;
    for (const auto &u : users) {
        ras.insert(u[0]);
        rus.insert(u[2] + "/" + u[3]);
        EXPECT_EQ(u[4], users[0][4]) << "content channel 1";
        EXPECT_EQ(u[5], users[0][5]) << "content channel 2";
    }
    EXPECT_EQ(ras, (std::set<std::string>{kStations[0], kStations[1], kStations[2]}));
    EXPECT_EQ(rus.size(), 3u) << "each station on its own RU";
    /* The users' RUs are the ones the signalling names: subfield 16 of
     * 802.11ax is 52-tone RUs 0 and 1 and 106-tone RU 1 of the 20 MHz
     * channel (radiotap's RU sizes 5 and 6). */
    EXPECT_EQ(std::stoul(users[0][4], nullptr, 0), 16u);
    EXPECT_EQ(rus, (std::set<std::string>{"0x0005/0x0000", "0x0005/0x0001", "0x0006/0x0001"}));
}

/* The same stations with the access-category queues in QoS passes
 * ("pdev sched-policy qos", before any frame) and two VHT stations beside
 * them.  The QoS pass takes the three HE stations' best-effort frames as
 * one downlink OFDMA PPDU; a frame for one HE station alone, the pass's
 * OFDMA list of one, goes out as an HE SU PPDU; and a frame for a VHT
 * station goes out as an SU PPDU. */
const char *const kVht[2] = {"02:0a:f5:10:20:44", "02:0a:f5:10:20:45"};

std::string qos_scenario(bool vht_together)
{
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "pdev sched-policy qos\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n";
    const char *const all[6] = {kStations[0], kStations[1], kStations[2], kBusy, kVht[0], kVht[1]};
    for (const char *sta : all)
        s += std::string("air place ") + sta + "\n";
    for (unsigned i = 0; i < 6; i++)
        s += std::string("peer create 0 ") + all[i] + "\npeer assoc 0 " + all[i] + " aid=" + std::to_string(i + 1) +
             (i < 4 ? " qos=1 he=1\n" : " qos=1\n") + "peer set 0 " + all[i] + " 3 1\n";
    s += "wmi echo\n";
    for (unsigned i = 0; i < 6; i++)
        s += arp(all[i], 1 + i) + "air wait " + all[i] + "\n";
    /* The three HE stations together (targets 7-9), busy's 20 and 21. */
    unsigned taken = 0;
    /* Busy is the fifth peer (the access point's own first). */
    s += he_mu_round::held_round({kBusy, 5, 0, 1, true},
                                 arp(kBusy, 20),
                                 arp(kBusy, 21),
                                 {arp(kStations[0], 7), arp(kStations[1], 8), arp(kStations[2], 9)},
                                 taken);
    for (unsigned i = 0; i < 3; i++)
        s += std::string("air wait ") + kStations[i] + " count=2\n";
    /* One HE station alone (target 10). */
    s += arp(kStations[0], 10) + "air wait " + kStations[0] + " count=3\n";
    /* The VHT stations (targets 11, 12): one after the other, or together
     * behind busy's 22 and 23, so that one round takes both. */
    if (vht_together)
        s += he_mu_round::held_round(
                 {kBusy, 5, 0, 3, true}, arp(kBusy, 22), arp(kBusy, 23), {arp(kVht[0], 11), arp(kVht[1], 12)}, taken) +
             "air wait " + kVht[0] + " count=2\nair wait " + kVht[1] + " count=2\nwmi echo\n";
    else
        s += arp(kVht[0], 11) + "air wait " + kVht[0] + " count=2\n" + arp(kVht[1], 12) + "air wait " + kVht[1] +
             " count=2\nwmi echo\n";
    for (const char *sta : all)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

TEST(HeAirE2E, InQosPassesHeStationsShareADownlinkOfdmaPpduAndOneAloneOrVhtStationsGoSu)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_qos_air.pcap");
    const std::string log = test_support::run_path("he_qos_air.log");
    const auto run = wlanhost_traced::run("he_qos_air", qos_scenario(false), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    /* The queues took the QoS passes at their first round. */
    std::ifstream in(log);
    const std::string l((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(l.find("sched_algo_run_scheduler: txq_id=0 sched_policy 1 -> 2"), std::string::npos);
    /* "target,format,TSF/A-MPDU reference,RU size/offset" of every ARP. */
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e arp.dst.proto_ipv4 -e radiotap.he.data_1.ppdu_format -e radiotap.mactime"
        " -e radiotap.ampdu.reference -e radiotap.he.data_5.data_bw_ru_allocation"
        " -e radiotap.he.data_2.ru_allocation_offset -Y arp 2>/dev/null"));
    std::map<unsigned, std::vector<std::string>> by_target;
    for (std::string line; std::getline(rows, line);) {
        const auto v = fields_of(line);
        ASSERT_GE(v.size(), 4u) << line;
        const unsigned target = (unsigned)std::stoul(v[0].substr(v[0].rfind('.') + 1));
        EXPECT_EQ(by_target.count(target), 0u) << "each frame once: " << line;
        by_target[target] = v;
    }
    for (unsigned t : {7u, 8u, 9u, 10u, 11u, 12u})
        ASSERT_EQ(by_target.count(t), 1u) << "target " << t;
    /* The three HE stations: one HE MU PPDU, a RU each. */
    std::set<std::string> ppdu, rus;
    for (unsigned t : {7u, 8u, 9u}) {
        const auto &v = by_target[t];
        EXPECT_EQ(std::stoul(v[1], nullptr, 0), 2u) << "HE MU: target " << t;
        ppdu.insert(v[2] + "/" + v[3]);
        ASSERT_GE(v.size(), 6u);
        rus.insert(v[4] + "/" + v[5]);
    }
    EXPECT_EQ(ppdu.size(), 1u) << "one downlink OFDMA PPDU";
    EXPECT_EQ(rus, (std::set<std::string>{"0x0005/0x0000", "0x0005/0x0001", "0x0006/0x0001"}))
        << "each station on its own RU";
    /* One HE station alone: HE SU. */
    EXPECT_EQ(std::stoul(by_target[10][1], nullptr, 0), 0u) << "HE SU";
    /* The VHT stations: no HE fields, a PPDU each. */
    EXPECT_EQ(by_target[11][1], "");
    EXPECT_EQ(by_target[12][1], "");
    EXPECT_NE(by_target[11][2], by_target[12][2]) << "two PPDUs";
    /* Nothing else went out as a multi-user PPDU. */
    for (const auto &[t, v] : by_target)
        if (t != 7 && t != 8 && t != 9)
            EXPECT_NE(v[1], "0x0002") << "target " << t;
}

/* The two VHT stations' frames wait together behind the busy station, so
 * that one QoS round takes both into a downlink SU burst: one schedule
 * command of sequence type 0 with two users, which goes out as two SU
 * PPDUs.  Several statuses then often wait together when the transmit
 * interrupt runs; each train is read once, so no FES end waits for a
 * status that came before it, and the MAC is not reset. */
TEST(HeAirE2E, InQosTwoVhtStationsFramesTakenTogetherGoOutAsTwoSuPpdus)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("he_qos_burst_air.pcap");
    const auto run = wlanhost_traced::run("he_qos_burst_air", qos_scenario(true), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e arp.dst.proto_ipv4 -e radiotap.he.data_1.ppdu_format -e radiotap.mactime"
        " -e radiotap.ampdu.reference -Y arp 2>/dev/null"));
    std::map<unsigned, std::vector<std::string>> by_target;
    for (std::string line; std::getline(rows, line);) {
        const auto v = fields_of(line);
        ASSERT_GE(v.size(), 3u) << line;
        by_target[(unsigned)std::stoul(v[0].substr(v[0].rfind('.') + 1))] = v;
    }
    ASSERT_EQ(by_target.count(11), 1u);
    ASSERT_EQ(by_target.count(12), 1u);
    EXPECT_EQ(by_target[11][1], "") << "no HE fields";
    EXPECT_EQ(by_target[12][1], "") << "no HE fields";
    EXPECT_NE(by_target[11][2], by_target[12][2]) << "two PPDUs";
}

/* The run of the two EHT stations' thousand datagrams each in QoS passes
 * (with the scheduler settings of settings before the data, as "ut"
 * lines, and the commands of after once the data went): every buffer
 * back, every datagram on the air.  Returns the run's log lines. */
std::vector<std::string> qos_backlog_run(const char *name, const std::string &settings, const std::string &after = "")
{
    constexpr unsigned kFrames = 1000;
    const char *const ap = "02:0a:f5:10:20:31";
    const char *const stas[2] = {kStations[0], kStations[1]};
    std::string s = "wlan up\n"
                    "wmi init vdevs=16 peers=512\n"
                    "pdev sched-policy qos\n"
                    "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                    "vdev start 0 freq=5180 width=80\n"
                    "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                    "peer create 0 02:0a:f5:10:20:31\n";
    for (const char *sta : stas)
        s += std::string("air place ") + sta + "\n";
    for (unsigned i = 0; i < 2; i++)
        s += std::string("peer create 0 ") + stas[i] + "\npeer assoc 0 " + stas[i] + " aid=" + std::to_string(i + 1) +
             " qos=1 he=1 ext=1\npeer set 0 " + stas[i] + " 3 1\n";
    s += settings;
    s += "wmi echo\n";
    for (const char *sta : stas)
        s += std::string("data udp 0 ") + ap + " " + sta + " count=" + std::to_string(kFrames) + " tid=0\n";
    s += "wmi echo\n";
    s += after;
    for (const char *sta : stas)
        s += std::string("peer delete 0 ") + sta + "\n";
    /* The vdev going down flushes the binary log, which the host waits for
     * when it is to read what after logged. */
    s += std::string("peer delete 0 02:0a:f5:10:20:31\nvdev stop 0\nvdev down 0\n") +
         (after.empty() ? "" : "log wait\n") + "vdev delete 0\nwlan down\n";
    wlanhost_run::options o;
    o.before.push_back("--quiet");
    o.pcap = true;
    o.timeout = "60"; /* a thousand datagrams each on a loaded machine */
    o.limit = std::chrono::seconds(120);
    const wlanhost_run::result run = wlanhost_run::run(name, s, o);
    EXPECT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    if (run.code != 0)
        return {};
    /* Each station's datagrams on the air, each sequence number once
     * however often it was retried. */
    std::istringstream rows(wlanhost_run::tshark_fields(run.pcap, "-e wlan.ra -e wlan.seq -Y udp"));
    std::map<std::string, std::set<std::string>> seqs;
    for (std::string line; std::getline(rows, line);) {
        const auto v = fields_of(line);
        EXPECT_EQ(v.size(), 2u) << line;
        if (v.size() == 2)
            seqs[v[0]].insert(v[1]);
    }
    for (const char *sta : stas)
        EXPECT_EQ(seqs[sta].size(), kFrames) << sta;
    EXPECT_EQ(seqs.size(), 2u);
    std::ifstream in(run.log);
    return test_support::lines_of(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

/* How much a count of the scheduler's line of kept results, as its metric
 * preset case logs it, grew between the first and the last such line: what
 * follows name ("kept verdicts ", "kept vectors "); -1 without two lines. */
long kept_growth(const std::vector<std::string> &log, const char *name)
{
    constexpr const char *kLine = "SCHED_DBG: kept verdicts ";
    std::vector<long> counts;
    for (const std::string &l : log) {
        const size_t line = l.find(kLine);
        const size_t at = line == std::string::npos ? line : l.find(name, line);
        if (at != std::string::npos)
            counts.push_back(std::stol(l.substr(at + strlen(name))));
    }
    return counts.size() < 2 ? -1 : counts.back() - counts.front();
}

/* A thousand UDP datagrams for each of two EHT QoS stations with the
 * access-category queues in QoS passes: each station's backlog soon
 * holds more frames than a downlink OFDMA user may have, so the pass
 * serves it SU instead, pass after pass, until its queue is empty.
 * wlanhost checks that every buffer comes back; tshark finds each
 * datagram on the air. */
TEST(HeAirE2E, InQosPassesAThousandDatagramsEachForTwoEhtStationsAllGoOut)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    qos_backlog_run("he_qos_backlog", "");
}

/* The same with every pass but the timed full sorts an incremental one,
 * its TIDs' verdicts kept across passes: the verdicts follow each
 * enqueue, dispatch and completion of the run, so that no station's data
 * waits behind a stale verdict and none goes out while it may not. */
TEST(HeAirE2E, InQosPassesWithKeptVerdictsAThousandDatagramsEachForTwoEhtStationsAllGoOut)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The passes' reuse of kept verdicts, as the host reads it. */
    const std::string count = "unit-test 0x47 0 0x298\n", after = count + "wmi echo\n";
    for (const uint32_t cache : {1u, 0u}) {
        SCOPED_TRACE(cache != 0 ? "the cache on" : "the cache off");
        std::ostringstream u;
        u << "ut 0x47 " << sched_algo_ut_setter_case("g_sched_qos_cfg.always_incremental") << " 1\n"
          << "ut 0x47 " << sched_algo_ut_setter_case("g_sched_qos_cfg.elig_cache") << " " << cache
          << "\n"
          /* The counts once the settings hold: the unit-test commands run in
           * order on one thread, so passes before this line may have kept
           * results under the default settings, and none after it unless
           * the settings keep them. */
          << count;
        const std::vector<std::string> log =
            qos_backlog_run(cache != 0 ? "he_qos_backlog_kept" : "he_qos_backlog_unkept", u.str(), after);
        const long kept = kept_growth(log, "kept verdicts "), vectors = kept_growth(log, "kept vectors ");
        ASSERT_GE(kept, 0) << "no two counts in the log";
        ASSERT_GE(vectors, 0) << "no two counts in the log";
        /* A verdict is reused only by a pass that finds its TID unchanged
         * since the last one, which the two busy stations' completions
         * seldom leave (a few a run, none on a slow machine); the kept
         * metric vectors are reused pass after pass. */
        if (cache != 0) {
            EXPECT_GT(kept + vectors, 0);
        } else {
            EXPECT_EQ(kept, 0);
            EXPECT_EQ(vectors, 0);
        }
    }
}

}  // namespace
