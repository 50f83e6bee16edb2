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
// tshark reads in the Trigger.  A buffer-status poll the scheduler makes
// before the host's command comes may earn Basic Triggers of its own
// that take some of the stations' data first: the test pairs every
// answered Basic Trigger on the air with its report in the log (the
// reports come in the order of the Triggers) and knows the host's one by
// the RUs the host gave it.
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
/* A third station, associated once the host's command is in: the
 * scheduler fetches its data with a Basic Trigger of its own, which goes
 * on the air after the host's (while the host's trigger is in force no
 * other Basic Trigger of its access category is built), so its report
 * comes after the host's Trigger's.  Its AID 126 shows in a rate update
 * as "7e,", which no other field of these updates prints. */
const sta_case kLate = {"02:0a:f5:10:20:42", 126, -50, 6, 1000};
const sta_case *const kAll[3] = {&kSta[0], &kSta[1], &kLate};
/* The host's Trigger puts the first station on the third 106-tone RU of
 * the 80 MHz channel and the second on the fourth (RU allocations 55 and
 * 56, whatever the order of its User Info), where the scheduler's own
 * Triggers of these two stations do not put them: the test knows the
 * host's Trigger on the air by them, and finds exactly one. */
const unsigned kHostRuStart = 2;
const unsigned kHostRuAlloc[2] = {55, 56};

/* A run: whether the packet log and the UL TPC log are on, and, with the
 * packet log, the wait for the power-control records (it fails with
 * fails_saying when that is set). */
struct run_case {
    const char *name;
    bool pktlog;
    bool tpc_log;
    const char *wait;
    const char *fails_saying;
};

std::string scenario(const run_case &c)
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kAp << "\n";
    for (const sta_case *st : kAll)
        s << "air place " << st->mac << " aid=" << st->aid << " rssi=" << -st->rssi_dbm << " headroom=" << st->headroom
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
    /* The host's Trigger's answers are in once the later station's rate
     * update is in the log (the scheduler takes the reports in the order
     * of their Triggers) and, with the packet log on, the later station's
     * power-control record has come: the records travel in that order
     * too, on their own path, so the two waits hold whichever path is
     * the faster. */
    s << "vdev ul-trigger 0 mu " << kSta[0].mac << "," << kSta[1].mac << " ac=0 count=1 bw=80 ru=" << kHostRuStart
      << ",106\n";
    s << "peer create 0 " << kLate.mac << "\npeer assoc 0 " << kLate.mac << " aid=" << kLate.aid
      << " qos=1 he=1\nair ul-queue " << kLate.mac << " 0 " << kLate.queued << "\n";
    s << "log grep sta_resp_cnt: and=7e,\n";
    if (c.pktlog)
        s << c.wait << "\n";
    s << "wmi echo\n";
    if (c.pktlog)
        s << "pktlog disable\n";
    for (const sta_case *st : kAll)
        s << "peer delete 0 " << st->mac << "\n";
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

const sta_case *sta_of_aid(unsigned aid)
{
    for (const sta_case *st : kAll)
        if (st->aid == aid)
            return st;
    return nullptr;
}

/* A Basic Trigger on the air as tshark reads the capture: its users'
 * AIDs, UL HE-MCSs and RU allocations in User Info order, and the AIDs
 * of the stations that answered it (true: with QoS Data). */
struct air_trigger {
    std::vector<unsigned> aids, mcs, ru, target;
    std::map<unsigned, bool> answered;
    /* The user's RU allocation and UL HE-MCS (~0u: not a user). */
    unsigned ru_of(unsigned aid) const { return of(ru, aid); }
    unsigned mcs_of(unsigned aid) const { return of(mcs, aid); }
    /* The user's UL Target RSSI in dBm (its field counts from -110). */
    long target_dbm_of(unsigned aid) const { return (long)of(target, aid) - 110; }
    unsigned of(const std::vector<unsigned> &v, unsigned aid) const
    {
        for (size_t i = 0; i < aids.size() && i < v.size(); i++)
            if (aids[i] == aid)
                return v[i];
        return ~0u;
    }
};

std::vector<unsigned> numbers(const std::string &list)
{
    std::vector<unsigned> out;
    std::istringstream in(list);
    for (std::string v; std::getline(in, v, ',');)
        if (!v.empty())
            out.push_back((unsigned)std::stoul(v, nullptr, 0));
    return out;
}

/* The answered Basic Triggers in the order they went on the air: a
 * station's frame to the access point after a Basic Trigger and before
 * the access point's next frame answers it. */
std::vector<air_trigger> basic_triggers(const std::string &air)
{
    const std::string fields = test_support::shell_output(
        "tshark -r " + air +
        " -T fields -E separator='|' -E aggregator=, -e wlan.fc.type_subtype -e wlan.ta -e wlan.ra "
        "-e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.mcs "
        "-e wlan.trigger.he.ru_allocation -e wlan.trigger.he.target_rssi -Y '!(wlan.fc.type_subtype == 0x0008)' "
        "2>/dev/null");
    std::vector<air_trigger> out;
    air_trigger *cur = nullptr;
    std::istringstream in(fields);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string v; std::getline(ls, v, '|');)
            f.push_back(v);
        f.resize(8);
        if (f[1] == kAp) {
            cur = nullptr;
            if (f[0] == "0x0012" && f[3] == "0") {
                out.push_back({numbers(f[4]), numbers(f[5]), numbers(f[6]), numbers(f[7]), {}});
                cur = &out.back();
            }
            continue;
        }
        if (cur == nullptr || f[2] != kAp)
            continue;
        for (const sta_case *st : kAll)
            if (f[1] == st->mac)
                cur->answered[st->aid] = cur->answered[st->aid] || f[0] == "0x0028";
    }
    std::vector<air_trigger> answered;
    for (const air_trigger &t : out)
        if (!t.answered.empty())
            answered.push_back(t);
    return answered;
}

/* A user's "UL Rate update" line, with the UL TPC lines logged since the
 * previous update: the user's own. */
struct rate_update {
    std::string line;
    unsigned resp, rc, tried, failed, aid, num_user, idx;
    std::vector<std::string> tpc;
};

/* The rate updates by report: a report's users come in user order. */
std::vector<std::vector<rate_update>> reports(const std::vector<std::string> &log)
{
    static const std::regex rate_re("UL Rate update, sta_resp_cnt: (\\d+), ptx_rc ([0-9a-f]+), mpdu_tried "
                                    "([0-9a-f]+), mpdu_failed ([0-9a-f]+), aid ([0-9a-f]+), num_user ([0-9a-f]+), "
                                    "usr idx ([0-9a-f]+)");
    std::vector<std::vector<rate_update>> out;
    std::vector<std::string> since_update;
    for (const std::string &l : log) {
        std::smatch m;
        if (l.find("UL_TPC_DBG:") != std::string::npos)
            since_update.push_back(l);
        if (!std::regex_search(l, m, rate_re))
            continue;
        rate_update u;
        u.line = l;
        u.resp = (unsigned)std::stoul(m[1]);
        u.rc = (unsigned)std::stoul(m[2], nullptr, 16);
        u.tried = (unsigned)std::stoul(m[3], nullptr, 16);
        u.failed = (unsigned)std::stoul(m[4], nullptr, 16);
        u.aid = (unsigned)std::stoul(m[5], nullptr, 16);
        u.num_user = (unsigned)std::stoul(m[6], nullptr, 16);
        u.idx = (unsigned)std::stoul(m[7], nullptr, 16);
        u.tpc.swap(since_update);
        if (out.empty() || u.idx <= out.back().back().idx)
            out.emplace_back();
        out.back().push_back(u);
    }
    return out;
}

/* The uplink power-control records the host's packet log carried, by
 * PPDU in the order they came, each by AID. */
std::vector<std::map<unsigned, std::map<std::string, long>>> tpc_records(const std::string &out)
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
    std::vector<std::map<unsigned, std::map<std::string, long>>> by_ppdu;
    std::string last;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it) {
        if (by_ppdu.empty() || (*it)[1] != last)
            by_ppdu.emplace_back();
        last = (*it)[1];
        std::map<std::string, long> f;
        for (size_t i = 0; i < 15; i++)
            f[names[i]] = std::stol((*it)[i + 2]);
        EXPECT_EQ(by_ppdu.back().count((unsigned)f["aid"]), 0u) << "one record per user: " << (*it)[0];
        by_ppdu.back()[(unsigned)f["aid"]] = f;
    }
    return by_ppdu;
}

/* The stations that answered a Basic Trigger with QoS Data, as tshark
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
    const std::string late_wait = "pktlog wait 25 subtype=9 aid=" + std::to_string(kLate.aid);
    const run_case cases[] = {
        {"ul_tpc_logs", true, true, late_wait.c_str(), nullptr},
        {"ul_tpc_quiet", false, false, nullptr, nullptr},
        {"ul_tpc_wait_no_such_user",
         true,
         false,
         "pktlog wait 25 subtype=9 aid=7 timeout=1s",
         "pktlog wait: only 0 of the 1 packet-log records of type 25 subtype 9 aid 7 asked for (count=1) came "
         "within 1 s"},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string air = test_support::run_path(std::string(c.name) + "_air.pcap");
        wlanhost_run::options o;
        o.extra = {"--air-pcap", air};
        const auto r = wlanhost_run::run(c.name, scenario(c), o);
        const std::string out = r.out + r.err;
        if (c.fails_saying != nullptr) {
            /* Records of the other users came, none of this one's. */
            EXPECT_NE(r.code, 0);
            EXPECT_NE(out.find(c.fails_saying), std::string::npos)
                << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
            EXPECT_NE(out.find("subtype 9 (sched ul tpc): ul tpc ppdu"), std::string::npos);
            continue;
        }
        ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        const std::vector<std::string> log = lines_of(r.log);
        ASSERT_FALSE(log.empty());
        const auto sent = answered_with_data(air);
        for (const sta_case &st : kSta)
            EXPECT_GT(sent.count(st.mac), 0u) << st.mac << " answered with data";

        /* Each answered Basic Trigger has its report, in the same order.
         * Every answering user reaches rate control, with the MPDUs it
         * sent tried and none failed, the Trigger's answers counted, and a
         * rate code of the uplink OFDMA mode (0x400) at the UL HE-MCS the
         * Trigger gave it.  The UL TPC log holds three lines for each
         * user, naming it, before its update; none with its switch off. */
        const std::vector<air_trigger> trig = basic_triggers(air);
        const auto rep = reports(log);
        ASSERT_EQ(rep.size(), trig.size()) << "one report per answered Basic Trigger";
        const size_t per_user = c.tpc_log ? 1u : 0u;
        std::map<unsigned, unsigned> data_tried;
        size_t host = trig.size();
        for (size_t k = 0; k < trig.size(); k++) {
            const air_trigger &t = trig[k];
            SCOPED_TRACE("Basic Trigger " + std::to_string(k));
            if (t.ru_of(kSta[0].aid) == kHostRuAlloc[0] && t.ru_of(kSta[1].aid) == kHostRuAlloc[1]) {
                EXPECT_EQ(host, trig.size()) << "one Trigger on the host's RUs";
                host = k;
            }
            ASSERT_EQ(t.mcs.size(), t.aids.size());
            EXPECT_EQ(rep[k].size(), t.answered.size());
            for (const rate_update &u : rep[k]) {
                SCOPED_TRACE(u.line);
                const sta_case *st = sta_of_aid(u.aid);
                ASSERT_NE(st, nullptr);
                ASSERT_EQ(t.answered.count(u.aid), 1u) << "the station answered this Trigger";
                size_t at = 0;
                while (at < t.aids.size() && t.aids[at] != u.aid)
                    at++;
                ASSERT_LT(at, t.aids.size()) << "a user of the Trigger";
                EXPECT_EQ(u.idx, at) << "the Trigger's user order";
                EXPECT_EQ(u.resp, t.answered.size());
                EXPECT_EQ(u.num_user, t.aids.size());
                EXPECT_EQ(u.rc & 0xF00u, 0x400u);
                EXPECT_EQ(u.rc & 0xFu, t.mcs[at]);
                EXPECT_GE(u.tried, 1u);
                EXPECT_EQ(u.failed, 0u);
                if (t.answered.at(u.aid))
                    data_tried[u.aid] += u.tried;
                /* A station's power headroom comes with its data. */
                const std::string aid = "UL_TPC_DBG: AID: " + std::to_string(u.aid) + ", ";
                const std::string headroom = t.answered.at(u.aid) ? std::to_string(st->headroom) + ", " : "";
                EXPECT_EQ(u.tpc.size(), 3 * per_user);
                EXPECT_EQ(count_of(u.tpc, aid + "min_tx_power: 0, power_headroom: " + headroom), per_user);
                EXPECT_EQ(count_of(u.tpc, aid + "mcs: "), per_user);
                EXPECT_EQ(count_of(u.tpc, "UL_TPC_DBG:rssi_ref_100x: "), per_user);
            }
        }
        /* The host's Trigger went on the air and both stations answered
         * it; the later station's Triggers came after it. */
        ASSERT_LT(host, trig.size()) << "the host's Trigger on the air";
        for (size_t k = 0; k <= host; k++)
            EXPECT_EQ(trig[k].answered.count(kLate.aid), 0u) << "Basic Trigger " << k;
        EXPECT_EQ(trig[host].aids.size(), 2u);
        EXPECT_EQ(trig[host].answered.size(), 2u);
        /* Rate control counts more MPDUs of data for the station that held
         * more. */
        EXPECT_GE(data_tried[kSta[1].aid], 1u);
        EXPECT_GT(data_tried[kSta[0].aid], data_tried[kSta[1].aid]);
        if (!c.tpc_log)
            EXPECT_EQ(count_of(log, "UL_TPC_DBG"), 0u);

        const auto rec = tpc_records(out);
        if (!c.pktlog) {
            EXPECT_TRUE(rec.empty()) << "no records without the packet log";
            continue;
        }
        /* The wait passed on the later station's record. */
        const size_t late_rec = out.find(" aid " + std::to_string(kLate.aid) + " rssi ");
        const size_t waited = out.find("packet-log records of type 25 subtype 9 aid " + std::to_string(kLate.aid) +
                                       " came (1 asked for)");
        ASSERT_NE(late_rec, std::string::npos);
        ASSERT_NE(waited, std::string::npos);
        EXPECT_LT(late_rec, waited);
        /* A record per user of each report the host's packet log carried,
         * the host's Trigger's among them. */
        ASSERT_GE(rec.size(), host + 1) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        std::map<unsigned, long> delta;
        std::map<unsigned, bool> first_seen;
        for (size_t k = 0; k < rec.size() && k < rep.size(); k++) {
            SCOPED_TRACE("record of Basic Trigger " + std::to_string(k));
            EXPECT_EQ(rec[k].size(), rep[k].size());
            for (const auto &[aid_no, f] : rec[k]) {
                const sta_case *st = sta_of_aid(aid_no);
                ASSERT_NE(st, nullptr);
                SCOPED_TRACE(st->mac);
                ASSERT_EQ(trig[k].answered.count(aid_no), 1u);
                const bool data = trig[k].answered.at(aid_no);
                /* One receive chain: the RSSI the radio heard, no chain
                 * adjustment. */
                EXPECT_EQ(f.at("rssi"), st->rssi_dbm);
                EXPECT_EQ(f.at("valid"), 1);
                EXPECT_EQ(f.at("chain_adj"), 0);
                if (data)
                    EXPECT_EQ(f.at("headroom"), (long)st->headroom);
                EXPECT_EQ(f.at("type"), 0) << "an OFDMA answer";
                EXPECT_EQ(f.at("fd"), 100 * st->rssi_dbm);
                /* The UL Target RSSI its Trigger gave it. */
                EXPECT_EQ(f.at("target"), trig[k].target_dbm_of(aid_no));
                /* The first report of each station: its averages start
                 * from zero with an eighth of the sample. */
                if (!first_seen[aid_no]) {
                    first_seen[aid_no] = true;
                    EXPECT_EQ(f.at("err"), (100 * st->rssi_dbm - f.at("chain_adj") - 100 * f.at("target")) / 8);
                    EXPECT_EQ(f.at("ref"), f.at("ref_inst") / 8);
                }
                /* The instant reference is the MCS's power step above the
                 * RSSI plus headroom: the same step for one MCS. */
                if (!data)
                    continue;
                const long d = f.at("ref_inst") - 100 * (st->rssi_dbm + (long)st->headroom);
                if (delta.count(f.at("mcs")) == 0)
                    delta[f.at("mcs")] = d;
                EXPECT_EQ(d, delta[f.at("mcs")]);
            }
        }
        /* The host's Trigger's records: both users at the UL HE-MCS it
         * gave them. */
        const auto &hr = rec[host];
        ASSERT_EQ(hr.size(), 2u);
        for (const sta_case &st : kSta)
            EXPECT_EQ(hr.at(st.aid).at("mcs"), (long)trig[host].mcs_of(st.aid));
    }
}

}  // namespace
