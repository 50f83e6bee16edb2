// The stations' answers to the host's manual uplink trigger feed the
// access point's uplink power and rate control, end to end through
// wlanhost and the air: two HE stations of the air reporting different
// power headroom answer a Basic Trigger with their queued data (their one
// trigger-based PPDU is heard at one RSSI: without the baseband's FDRSSI
// reports each user takes the PPDU's).  With the packet log on the host receives one
// uplink power-control record per answering user; with the scheduler's
// UL TPC log set the decoded log holds the three "UL_TPC_DBG:" lines per
// user; and each user's completion reaches rate control as an
// "UL Rate update" line with the MPDUs the station sent at the UL HE-MCS
// tshark reads in the Trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";

struct sta_case {
    const char *mac;
    unsigned aid;
    int rssi_dbm; /* the radio hears it at */
    unsigned headroom;
    unsigned queued; /* bytes on TID 0 */
};
const sta_case kSta[2] = {{"02:0a:f5:10:20:40", 1, -50, 9, 4000}, {"02:0a:f5:10:20:41", 2, -50, 4, 1000}};

/* A run: whether the packet log and the UL TPC log are on. */
struct run_case {
    const char *name;
    bool pktlog;
    bool tpc_log;
};

std::string scenario(const run_case &c)
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kAp << "\n";
    for (const sta_case &st : kSta)
        s << "air place " << st.mac << " aid=" << st.aid << " rssi=" << -st.rssi_dbm << " headroom=" << st.headroom
          << "\n";
    for (const sta_case &st : kSta)
        s << "peer create 0 " << st.mac << "\npeer assoc 0 " << st.mac << " aid=" << st.aid << " qos=1 he=1\n";
    s << "wmi echo\n";
    if (c.tpc_log)
        s << "ut 0x47 " << sched_algo_ut_setter_case("g_sched_ul_tpc_cfg.ul_tpc_log") << " 1\n";
    if (c.pktlog)
        s << "pktlog enable\n";
    for (const sta_case &st : kSta)
        s << "air ul-queue " << st.mac << " 0 " << st.queued << "\n";
    /* The Trigger's answers are in once each user's rate update is in the
     * log and, with the packet log on, each user's power-control record
     * has come. */
    s << "vdev ul-trigger 0 mu " << kSta[0].mac << "," << kSta[1].mac << " ac=0 count=1\n";
    if (c.pktlog)
        s << "pktlog wait 25 subtype=9 count=2\n";
    s << "log grep sta_resp_cnt: count=2\nwmi echo\n";
    if (c.pktlog)
        s << "pktlog disable\n";
    for (const sta_case &st : kSta)
        s << "peer delete 0 " << st.mac << "\n";
    s << "peer delete 0 " << kAp << "\nvdev stop 0\nvdev down 0\nlog wait\nlog write\nvdev delete 0\nwlan down\n";
    return s.str();
}

std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

size_t count_of(const std::vector<std::string> &lines, const std::string &what)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.find(what) != std::string::npos;
    return n;
}

/* The uplink power-control records of the first Trigger whose answers
 * the host's packet log carried (later Triggers of the scheduler's own
 * uplink rounds aside), by AID. */
std::map<unsigned, std::map<std::string, long>> tpc_records(const std::string &out)
{
    static const std::regex re(
        "<- pktlog type 25 pdev 0x[0-9a-f]+ len 28 in 1 fragment, subtype 9 \\(sched ul tpc\\): ul tpc ppdu "
        "0x([0-9a-f]{6}) aid (\\d+) rssi (-?\\d+) chain_adj (-?\\d+) adj2 (-?\\d+) ref_inst (-?\\d+) ref (-?\\d+) "
        "err (-?\\d+) fd (-?\\d+) target (-?\\d+) headroom (\\d+) type (\\d+) mcs (\\d+) nss (\\d+) min_pwr (\\d+) "
        "valid (\\d+)");
    static const char *const names[] = {"aid",
                                        "rssi",
                                        "chain_adj",
                                        "adj2",
                                        "ref_inst",
                                        "ref",
                                        "err",
                                        "fd",
                                        "target",
                                        "headroom",
                                        "type",
                                        "mcs",
                                        "nss",
                                        "min_pwr",
                                        "valid"};
    std::map<unsigned, std::map<std::string, long>> by_aid;
    std::string first;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it) {
        if (first.empty())
            first = (*it)[1];
        if ((*it)[1] != first)
            continue;
        std::map<std::string, long> f;
        for (size_t i = 0; i < 15; i++)
            f[names[i]] = std::stol((*it)[i + 2]);
        EXPECT_EQ(by_aid.count((unsigned)f["aid"]), 0u) << "one record per user: " << (*it)[0];
        by_aid[(unsigned)f["aid"]] = f;
    }
    return by_aid;
}

/* The stations that answered the Basic Trigger with QoS Data, as tshark
 * reads the air's capture. */
std::map<std::string, unsigned> answered_with_data(const std::string &air)
{
    std::map<std::string, unsigned> n;
    std::istringstream in(wlanhost_run::tshark_fields(air, "-e wlan.ta -Y 'wlan.fc.type_subtype == 0x0028'"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            n[line]++;
    return n;
}

TEST(UlTpcE2E, StationsAnswersReachUplinkPowerAndRateControlAndTheHostsLogs)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    ASSERT_NE(sched_algo_ut_setter_case("g_sched_ul_tpc_cfg.ul_tpc_log"), 0u);
    const run_case cases[] = {
        {"ul_tpc_logs", true, true},
        {"ul_tpc_quiet", false, false},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string air = test_support::run_path(std::string(c.name) + "_air.pcap");
        wlanhost_run::options o;
        o.extra = {"--air-pcap", air};
        const auto r = wlanhost_run::run(c.name, scenario(c), o);
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        const std::vector<std::string> log = lines_of(r.log);
        ASSERT_FALSE(log.empty());
        const auto sent = answered_with_data(air);

        /* Every answering user reaches rate control, with the MPDUs
         * it sent tried (more for the station that held more) and none
         * failed, the two answers of the Trigger
         * counted, and a rate code of the uplink OFDMA mode (0x400) at the
         * UL HE-MCS the Trigger gave it. */
        const std::string mcs = wlanhost_run::tshark_fields(
            air, "-e wlan.trigger.he.mcs -Y 'wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 0'");
        ASSERT_FALSE(mcs.empty()) << "a Basic Trigger on the air";
        const unsigned ul_mcs = (unsigned)std::stoul(mcs.substr(0, mcs.find(',')), nullptr, 0);
        static const std::regex rate_re("UL Rate update, sta_resp_cnt: (\\d+), ptx_rc ([0-9a-f]+), mpdu_tried "
                                        "([0-9a-f]+), mpdu_failed ([0-9a-f]+), aid ([0-9a-f]+), num_user ([0-9a-f]+)");
        /* The first update of each station: the answers to the host's
         * Trigger (the scheduler's own later rounds may add more: a buffer
         * report a poll took before the Trigger emptied the queue earns
         * Basic Triggers of the scheduler's own).  A user's UL TPC lines
         * come before its update: those since the previous update are
         * its own. */
        std::map<unsigned, unsigned> tried;
        std::map<unsigned, std::vector<std::string>> tpc_lines;
        std::vector<std::string> since_update;
        for (const std::string &l : log) {
            std::smatch m;
            if (l.find("UL_TPC_DBG:") != std::string::npos)
                since_update.push_back(l);
            if (!std::regex_search(l, m, rate_re))
                continue;
            const unsigned aid = (unsigned)std::stoul(m[5], nullptr, 16);
            std::vector<std::string> own;
            own.swap(since_update);
            if (tried.count(aid) != 0)
                continue;
            tpc_lines[aid] = own;
            SCOPED_TRACE(l);
            const sta_case *st = aid == kSta[0].aid ? &kSta[0] : aid == kSta[1].aid ? &kSta[1] : nullptr;
            ASSERT_NE(st, nullptr);
            ASSERT_GT(sent.count(st->mac), 0u) << "the station answered with data";
            const unsigned rc = (unsigned)std::stoul(m[2], nullptr, 16);
            EXPECT_EQ(m[1], "2");
            EXPECT_EQ(rc & 0xF00u, 0x400u);
            EXPECT_EQ(rc & 0xFu, ul_mcs);
            tried[aid] = (unsigned)std::stoul(m[3], nullptr, 16);
            EXPECT_EQ(m[4], "0");
            EXPECT_EQ(m[6], "2");
        }
        EXPECT_EQ(tried.size(), 2u);
        EXPECT_GE(tried[kSta[1].aid], 1u);
        EXPECT_GT(tried[kSta[0].aid], tried[kSta[1].aid]);

        const auto rec = tpc_records(out);
        if (!c.pktlog) {
            EXPECT_TRUE(rec.empty()) << "no records without the packet log";
        } else {
            ASSERT_EQ(rec.size(), 2u) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
            long delta = 0;
            for (const sta_case &st : kSta) {
                SCOPED_TRACE(st.mac);
                ASSERT_EQ(rec.count(st.aid), 1u);
                auto f = rec.at(st.aid);
                /* One receive chain: the RSSI the radio heard, no chain
                 * adjustment. */
                EXPECT_EQ(f["rssi"], st.rssi_dbm);
                EXPECT_EQ(f["valid"], 1);
                EXPECT_EQ(f["chain_adj"], 0);
                EXPECT_EQ(f["headroom"], (long)st.headroom);
                EXPECT_EQ(f["type"], 0) << "an OFDMA answer";
                EXPECT_EQ(f["fd"], 100 * st.rssi_dbm);
                /* The first report of each station: its averages start
                 * from zero with an eighth of the sample. */
                EXPECT_EQ(f["err"], (100 * st.rssi_dbm - f["chain_adj"] - 100 * f["target"]) / 8);
                EXPECT_EQ(f["ref"], f["ref_inst"] / 8);
                /* The instant reference is the MCS's power step above the
                 * RSSI plus headroom: one step for the stations' one MCS. */
                const long d = f["ref_inst"] - 100 * (st.rssi_dbm + (long)st.headroom);
                if (st.aid == 1)
                    delta = d;
                EXPECT_EQ(d, delta);
            }
            EXPECT_EQ(rec.at(1).at("mcs"), (long)ul_mcs);
            EXPECT_EQ(rec.at(2).at("mcs"), (long)ul_mcs);
            EXPECT_EQ(rec.at(1).at("target"), rec.at(2).at("target"));
        }

        /* The UL TPC log: three lines per user of the host's Trigger,
         * naming it; none at all with the log switch off. */
        const size_t per_user = c.tpc_log ? 1u : 0u;
        for (const sta_case &st : kSta) {
            SCOPED_TRACE(st.mac);
            const std::vector<std::string> &own = tpc_lines[st.aid];
            const std::string aid = "UL_TPC_DBG: AID: " + std::to_string(st.aid) + ", ";
            EXPECT_EQ(own.size(), 3 * per_user);
            EXPECT_EQ(
                count_of(own,
                         aid + "min_tx_power: 0, power_headroom: " + std::to_string(st.headroom) + ", target_rssi: "),
                per_user);
            EXPECT_EQ(count_of(own, aid + "mcs: "), per_user);
            EXPECT_EQ(count_of(own, "UL_TPC_DBG:rssi_ref_100x: "), per_user);
        }
        if (!c.tpc_log)
            EXPECT_EQ(count_of(log, "UL_TPC_DBG"), 0u);
    }
}

}  // namespace
