// HTT extended statistics against the real image: the host brings WLAN up
// through the firmware service, connects WMI and HTT, sends WMI init, then
// HTT statistics requests (H2T 16), and decodes the confirmations (T2H 28)
// with the host peer's decoder.  Ring information spans several messages
// and reports the registers the WHAL programmed into the hardware model's
// SRNG groups; a reset request answers nothing; the queue and vdev
// parameters select their output.  wlanhost's --stats prints the same
// exchange as lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/htt_tlv_layout.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr int kStepMs = 60000;

/* One reply: the confirmations up to the one that says done. */
using reply = std::vector<host::htt_stats_conf>;

struct seen {
    std::string failure;
    std::map<std::string, reply> replies;
    std::vector<uint32_t> stray; /* HTT types that came between replies */
    bool down = false;
};

uint32_t w(const host::htt_stats_tlv &t, size_t i)
{
    return 4 * i + 4 <= t.value.size() ? t.value[4 * i] | t.value[4 * i + 1] << 8 | t.value[4 * i + 2] << 16 |
                                             (uint32_t)t.value[4 * i + 3] << 24
                                       : 0;
}

std::vector<host::htt_stats_tlv> tlvs(const reply &r)
{
    std::vector<host::htt_stats_tlv> all;
    for (const auto &c : r)
        all.insert(all.end(), c.tlvs.begin(), c.tlvs.end());
    return all;
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs) || !h.open_pipes(s.failure) || !h.wmi_ready(s.failure, kStepMs, true))
        return;
    host::htc_host &htc = *h.htc;
    const uint8_t ep = static_cast<uint8_t>(h.htt_ep);
    uint64_t cookie = 0x5100;
    auto ask = [&](const std::string &name, uint8_t type, std::vector<uint32_t> p, bool answered = true) {
        host::htt_ext_stats_fields f;
        f.type = type;
        for (size_t i = 0; i < p.size() && i < 4; i++)
            f.param[i] = p[i];
        f.cookie = ++cookie;
        std::vector<uint8_t> m = host::htt_ext_stats_req_msg(f);
        if (htc.send_wait(ep, m.data(), m.size(), kStepMs) != 0) {
            s.failure = name + ": not sent";
            return false;
        }
        if (!answered)
            return true;
        reply &r = s.replies[name];
        host::htc_host::message msg;
        while (htc.wait_msg(ep, msg, kStepMs)) {
            host::htt_stats_conf c;
            if (!host::htt_stats_conf_decode(msg.payload.data(), msg.payload.size(), c) || c.cookie != f.cookie) {
                s.stray.push_back(msg.payload.empty() ? 0xFFFF : msg.payload[0]);
                continue;
            }
            r.push_back(c);
            if (c.done)
                return true;
        }
        s.failure = name + ": no confirmation saying done";
        return false;
    };
    (void)(ask("rings", 15, {}) && ask("rings again", 15, {}) && ask("hw queues", 3, {0}) &&
           ask("sched queue 17", 4, {1u << 17}) && ask("vdev 5", 17, {1 + 2 * 5}) && ask("reset", 0, {2, 0x3}, false) &&
           ask("receive", 2, {}) && ask("ctrl path", 29, {1, 0x44332211u, 0x6655u}) && ask("sfm", 16, {}) &&
           ask("no producer", 65, {}) && ask("selfgen", 12, {}) && ask("selfgen reset", 0, {12, 1}, false) &&
           ask("selfgen after reset", 12, {}) && ask("selfgen link 3", 12, {1u | 3u << 1}) &&
           ask("tx data engine", 8, {}) && ask("tx data engine reset", 0, {8, 1}, false) &&
           ask("tx data engine after reset", 8, {}) && ask("tqm", 6, {}) && ask("tqm scheduler thread", 6, {0x108}));
    s.down = h.fw.mode(4).ok();
}

class HttStatsE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run_ = new e2e::image_run;
        seen_ = new seen;
        e2e::run_image(
            WLANFW_INT_PATH, [](hostlink::peer &link) { converse(link, *seen_); }, *run_);
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete seen_;
    }
    void SetUp() override { ASSERT_TRUE(seen_->failure.empty()) << seen_->failure << run_->log; }
    static const reply &r(const std::string &name) { return seen_->replies[name]; }
    static e2e::image_run *run_;
    static seen *seen_;
};
e2e::image_run *HttStatsE2E::run_;
seen *HttStatsE2E::seen_;

TEST_F(HttStatsE2E, RingInformationSpansSeveralMessagesAndReportsTheProgrammedRings)
{
    for (const char *name : {"rings", "rings again"}) {
        SCOPED_TRACE(name);
        const reply &rr = r(name);
        ASSERT_GT(rr.size(), 1u);
        for (size_t i = 0; i < rr.size(); i++) {
            EXPECT_EQ(rr[i].type, 15);
            EXPECT_EQ(rr[i].status, i + 1 == rr.size() ? 0 : 1);
            EXPECT_EQ(rr[i].done, i + 1 == rr.size());
            EXPECT_FALSE(rr[i].truncated);
        }
        std::vector<std::string> names;
        std::set<uint32_t> ring_ids;
        size_t cfgs = 0;
        for (const auto &t : tlvs(rr)) {
            if (t.tag == 5) {
                names.emplace_back(reinterpret_cast<const char *>(t.value.data()));
                continue;
            }
            ASSERT_EQ(t.tag, 27);
            ASSERT_EQ(t.len, 36u);
            cfgs++;
            /* A ring the WHAL set up: its size and entry size as programmed
             * in the ring's register group, a whole number of entries. */
            const uint32_t size_words = w(t, 3), entry = w(t, 4);
            EXPECT_GT(entry, 0u) << "ring " << ((w(t, 0) >> 8) & 0xFF);
            if (entry != 0) {
                EXPECT_EQ(size_words % entry, 0u);
            }
            EXPECT_TRUE(w(t, 1) != 0 || w(t, 2) != 0) << "a ring base";
            ring_ids.insert(w(t, 0) >> 8 & 0xFFFF);
        }
        EXPECT_EQ(names.size(), 55u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_EQ(names.front(), "TCL_GSE_CMD_RING");
        EXPECT_GT(cfgs, 0u);
        EXPECT_EQ(ring_ids.size(), cfgs) << "each ring's configuration once";
    }
    EXPECT_EQ(tlvs(r("rings")).size(), tlvs(r("rings again")).size());
}

TEST_F(HttStatsE2E, QueueAndVdevParametersSelectTheOutput)
{
    size_t queues = 0;
    for (const auto &t : tlvs(r("hw queues"))) {
        if (t.tag == 6) {
            EXPECT_EQ((w(t, 0) >> 8) & 0xFF, queues++);
        }
    }
    EXPECT_EQ(queues, 21u);
    EXPECT_EQ(r("hw queues").back().status, 0);

    ASSERT_EQ(r("sched queue 17").size(), 1u);
    EXPECT_EQ(r("sched queue 17")[0].status, 2);
    EXPECT_TRUE(r("sched queue 17")[0].tlvs.empty());

    ASSERT_EQ(r("vdev 5").size(), 1u);
    EXPECT_EQ(r("vdev 5")[0].status, 2);
    ASSERT_EQ(r("vdev 5")[0].tlvs.size(), 1u);
    EXPECT_EQ(r("vdev 5")[0].tlvs[0].tag, 110);
    EXPECT_EQ(w(r("vdev 5")[0].tlvs[0], 0), 17u);

    ASSERT_EQ(r("no producer").size(), 1u);
    EXPECT_EQ(r("no producer")[0].status, 2);
    EXPECT_TRUE(r("no producer")[0].done);
}

TEST_F(HttStatsE2E, TqmStatisticsAreSixTlvsOfTheCommandQueuesAndTheCounters)
{
    ASSERT_EQ(r("tqm").size(), 1u);
    EXPECT_EQ(r("tqm")[0].type, 6);
    EXPECT_EQ(r("tqm")[0].status, 0);
    EXPECT_TRUE(r("tqm")[0].done);
    EXPECT_EQ(htt_tlv_layout::of(tlvs(r("tqm"))),
              (htt_tlv_layout::layout{{14, 84}, {43, 84}, {11, 72}, {12, 56}, {13, 44}, {15, 140}}));
    /* Tag 14: pdev 0, every thread; the image made one command queue per
     * issuing thread of MAC 0, and the scheduler's two of them. */
    const auto all = tlvs(r("tqm")), sched = tlvs(r("tqm scheduler thread"));
    ASSERT_EQ(sched.size(), 6u);
    EXPECT_EQ(w(all[0], 0), 0xFF00u);
    EXPECT_EQ(w(sched[0], 0), 0x0800u);
    EXPECT_GT(w(all[0], 1), w(sched[0], 1));
    EXPECT_GT(w(sched[0], 1), 0u);
}

TEST_F(HttStatsE2E, ResetAnswersNothingAndControlPathTakesTheAddress)
{
    /* The reset's request came before the receive request; the first
     * confirmation after it was the receive reply's. */
    EXPECT_TRUE(seen_->stray.empty());
    ASSERT_EQ(r("receive").size(), 1u);
    EXPECT_EQ(r("receive")[0].type, 2);
    std::vector<uint16_t> tags;
    for (const auto &t : r("receive")[0].tlvs)
        tags.push_back(t.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{28, 29, 30, 31, 32, 33, 77, 78, 68}));

    const auto cp = tlvs(r("ctrl path"));
    ASSERT_EQ(cp.size(), 1u);
    EXPECT_EQ(cp[0].tag, 101);
    EXPECT_EQ(w(cp[0], 0), 0x44332211u);
    EXPECT_EQ(w(cp[0], 1), 0x6655u);

    const auto sfm = tlvs(r("sfm"));
    ASSERT_EQ(sfm.size(), 19u);
    EXPECT_EQ(sfm[0].tag, 26);
    EXPECT_EQ(sfm[15].tag, 41);
    EXPECT_EQ(sfm[15].len, 116u);
    EXPECT_TRUE(seen_->down);
}

TEST_F(HttStatsE2E, TheTransmitDataEnginesCountersComeAsEightTlvs)
{
    const htt_tlv_layout::layout want = {
        {23, 48}, {17, 96}, {19, 144}, {18, 80}, {20, 36}, {21, 16}, {22, 28}, {65, 24}};
    for (const char *name : {"tx data engine", "tx data engine after reset"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(r(name).size(), 1u);
        EXPECT_EQ(r(name)[0].type, 8);
        EXPECT_EQ(r(name)[0].status, 0);
        EXPECT_TRUE(r(name)[0].done);
        EXPECT_EQ(htt_tlv_layout::of(tlvs(r(name))), want);
    }
}

TEST_F(HttStatsE2E, SelfGeneratedFrameStatisticsComeInTheirOrderAndAPdevWithoutLinksAnswersOnlyItsOwn)
{
    using htt_tlv_layout::layout;
    auto of = [](const reply &rr) { return htt_tlv_layout::of(tlvs(rr)); };
    const layout &all = htt_tlv_layout::selfgen();
    for (const char *name : {"selfgen", "selfgen after reset"}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(r(name).empty());
        EXPECT_EQ(r(name).back().type, 12);
        EXPECT_EQ(r(name).back().status, 0);
        EXPECT_EQ(of(r(name)), all);
        /* Nothing was sent: every counter is 0 (word 1 of tag 47 is the MAC word). */
        for (const auto &t : tlvs(r(name)))
            for (size_t i = t.tag == 47 ? 1 : 0; i < t.len / 4; i++)
                EXPECT_EQ(w(t, i), 0u) << t.tag << " word " << i + 1;
    }
    EXPECT_EQ(of(r("selfgen link 3")), (layout{{111, 240}, {112, 420}, {139, 420}}));
}

TEST(HttStatsWlanhost, StatsOptionPrintsTheConfirmationsAndTheirTlvs)
{
    const auto r = wlanhost_lines::run("wlanhost_stats", {"--stats", "15"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 15 pdevs 0x02",
                                          "<- htt t2h 28 EXT_STATS_CONF stats_type 15 status 1 done 0 ",
                                          "   stats tlv 5 len 20 5f4c4354",
                                          "   stats tlv 27 len 36 ",
                                          "<- htt t2h 28 EXT_STATS_CONF stats_type 15 status 0 done 1 ",
                                          "== WLAN is down\n"}));
    /* A bad type is refused before anything starts. */
    auto bad = wlanhost_run::start({"--stats", "256", WLANFW_INT_PATH});
    ASSERT_TRUE(bad);
    auto bad_code = bad->wait_exit(60s);
    ASSERT_TRUE(bad_code.has_value());
    EXPECT_EQ(*bad_code, 2);
    EXPECT_NE(bad->err().find("--stats: \"256\" is not a statistics type from 0 to 255"), std::string::npos)
        << bad->err();
}

TEST(HttStatsWlanhost, SelfGeneratedFrameStatisticsAreShownWithTheirCounterNames)
{
    const auto r = wlanhost_lines::run("wlanhost_selfgen", {"--stats", "12"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 12 pdevs 0x02",
                                          "   stats tlv 47 len 156 ",
                                          " bar_ok=0 rts_ok=0 cts_ok=0 qos_null_ok=0 rts_posted=0\n",
                                          "   stats tlv 48 len 56 ",
                                          " vht_ndpa_posted=0 vht_ndp_posted=0 vht_ndpa_ok=0\n",
                                          "   stats tlv 49 len 332 ",
                                          "   stats tlv 138 len 332 ",
                                          "<- htt t2h 28 EXT_STATS_CONF stats_type 12 status 0 done 1 ",
                                          "   stats tlv 139 len 416 "}));
}

/* The firmware times (s) of the binary log's lines that hold text, in
 * their order in the log. */
std::vector<double> log_times(const std::string &log, const std::string &text)
{
    std::vector<double> t;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            t.push_back(std::strtod(line.c_str(), nullptr));
    return t;
}

/* The number after "name=" in a line (-1 without one). */
long field(const std::string &line, const std::string &name)
{
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + name.size() + 2, nullptr, 10);
}

/* The output's lines that hold text, in order. */
std::vector<std::string> lines_with(const std::string &out, const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            v.push_back(line);
    return v;
}

/* The TQM's statistics around a peer delete: before it only the WAL
 * monitor's statistics commands were sent; the delete-all's queue syncs
 * (command type 2) come back as three sync statuses; the reset clears the
 * counters but not the queues' own rows.  The monitor runs once a second
 * on thread 8's command queues, so each count is the scenario's own plus
 * the monitor's commands before the request, which the binary log shows
 * (a command logged just before a request may still be on its way: the
 * last 50 ms before it may or may not count). */
TEST(HttStatsWlanhost, TqmStatisticsCountThePeerDeletesCommandsAndTheResetClearsThem)
{
    const std::string script = test_support::run_path("tqm_stats.wlh");
    const std::string log_path = test_support::run_path("tqm_stats.log");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40\n"
                             "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\n"
                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                             "sleep 1200ms\n"
                             "htt stats 6 status=0\n"
                             "peer delete-all 0\n"
                             "htt stats 6 p0=0x108\n"
                             "htt stats 0 p0=6 p1=1\n"
                             "htt stats 6\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "wlan down\n";
    auto p = wlanhost_run::start({"--timeout", "60", "--log", log_path, "--script", script, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    EXPECT_EQ(*code, 0) << out << p->err();
    EXPECT_TRUE(
        wlanhost_lines::in_order(out,
                                 {"-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 6 pdevs 0x02",
                                  "<- htt t2h 28 EXT_STATS_CONF stats_type 6 status 0 done 1 tlv_bytes 480 tlvs 6 ",
                                  " tqm pdev=0 thread=all queues=6 flush_req=0 sync=0 dispatched=",
                                  "stats tlv 43 len 80 ",
                                  " not_matched=0 ",
                                  "stats tlv 15 len 136 ",
                                  " not_sent=0 ",
                                  "-> wmi cmd 0x",
                                  "-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 6 pdevs 0x02 params 0x108 ",
                                  " tqm pdev=0 thread=8 queues=2 flush_req=0 sync=0 dispatched=",
                                  " not_matched=0 lost_sync=0 ",
                                  " ring1=0 failed=0 unresolved=0\n",
                                  "stats tlv 15 len 136 ",
                                  " acked=0 sync=",
                                  "-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 0 pdevs 0x02 params 0x6 0x1 ",
                                  "-> htt h2t 16 EXT_STATS_REQ len 32 stats_type 6 pdevs 0x02 params 0x0 ",
                                  " tqm pdev=0 thread=all queues=6 flush_req=0 sync=0 dispatched=",
                                  " not_matched=0 lost_sync=0 ring0=",
                                  " acked=0 sync=",
                                  "== WLAN is down\n"}))
        << out;

    std::ifstream lf(log_path);
    const std::string log((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
    const std::vector<double> mon = log_times(log, "wal_monitor: dev-0 TQM statistics command to link ");
    const std::vector<double> req6 = log_times(log, "htt ext stats req: type 6 "),
                              req0 = log_times(log, "htt ext stats req: type 0 ");
    ASSERT_EQ(req6.size(), 3u) << log;
    ASSERT_EQ(req0.size(), 1u) << log;
    EXPECT_FALSE(mon.empty()) << "the monitor ran before the first request";
    /* The monitor's commands before time t: at least those logged 50 ms
     * earlier, at most all logged before it. */
    auto before = [&](double t, double since) {
        long lo = 0, hi = 0;
        for (double m : mon) {
            lo += m >= since && m < t - 0.05;
            hi += m >= since && m < t;
        }
        return std::pair<long, long>{lo, hi};
    };
    auto within = [](long v, std::pair<long, long> r) { return v >= r.first && v <= r.second; };
    const auto tqm = lines_with(out, " tqm pdev=0 thread="), glb = lines_with(out, " exec_ok="),
               pdv = lines_with(out, " acked=");
    ASSERT_EQ(tqm.size(), 3u) << out;
    ASSERT_EQ(glb.size(), 3u) << out;
    ASSERT_EQ(pdv.size(), 3u) << out;
    /* Before the delete: the monitor's commands only. */
    const auto k1 = before(req6[0], 0);
    EXPECT_TRUE(within(field(tqm[0], "dispatched"), k1)) << tqm[0];
    EXPECT_TRUE(within(field(glb[0], "exec_ok"), k1)) << glb[0];
    EXPECT_TRUE(within(field(pdv[0], "sync"), k1)) << pdv[0];
    /* Thread 8 after the delete-all: its three syncs and the monitor's. */
    const auto k2 = before(req6[1], 0);
    const auto plus3 = [](std::pair<long, long> r) { return std::pair<long, long>{r.first + 3, r.second + 3}; };
    EXPECT_TRUE(within(field(tqm[1], "dispatched"), plus3(k2))) << tqm[1];
    EXPECT_EQ(field(tqm[1], "completed"), field(tqm[1], "dispatched")) << tqm[1];
    EXPECT_EQ(field(tqm[1], "discarded"), 0) << tqm[1];
    EXPECT_EQ(field(tqm[1], "not_sent"), 0) << tqm[1];
    EXPECT_EQ(field(tqm[1], "pending"), 0) << tqm[1];
    EXPECT_EQ(field(glb[1], "exec_ok"), field(tqm[1], "dispatched")) << glb[1];
    EXPECT_EQ(field(glb[1], "ring0"), field(glb[1], "exec_ok")) << glb[1];
    EXPECT_EQ(field(pdv[1], "sync"), field(glb[1], "exec_ok")) << pdv[1];
    /* After the reset: the queues' rows keep counting; the counters hold
     * only the monitor's commands since the reset. */
    EXPECT_TRUE(within(field(tqm[2], "dispatched"), plus3(before(req6[2], 0)))) << tqm[2];
    const auto k3 = before(req6[2], req0[0]);
    EXPECT_TRUE(within(field(glb[2], "exec_ok"), {0, k3.second})) << glb[2];
    EXPECT_TRUE(within(field(glb[2], "ring0"), {0, k3.second})) << glb[2];
    EXPECT_TRUE(within(field(pdv[2], "sync"), {0, k3.second})) << pdv[2];
    EXPECT_EQ(field(pdv[2], "not_sent"), 0) << pdv[2];
}

TEST(HttStatsWlanhost, PeriodicVdevStatisticsFollowTheHostsRequests)
{
    const std::string script = test_support::run_path("vdev_stats.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "htt vdev-stats 1000\n"
                             "sleep 3500ms\n"
                             "htt vdev-stats 1000 enable=0\n"
                             "sleep 1500ms\n"
                             "htt ppdu-stats 0x200\n"
                             "htt stream 43\n"
                             "htt stream 45\n"
                             "htt tx-latency 1 interval=100 grain=2\n"
                             "sleep 1200ms\n"
                             "wlan down\n";
    auto p = wlanhost_run::start(
        {"--timeout", "60", "--script", script, "--log", test_support::run_path("vdev_stats.log"), WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    EXPECT_EQ(*code, 0) << out << p->err();
    const size_t on = out.find("-> htt h2t 26 VDEV_STATS_CFG len 12 pdev 0 enable 1 period 1000 ms mode 0\n");
    const size_t off = out.find("-> htt h2t 26 VDEV_STATS_CFG len 12 pdev 0 enable 0 period 1000 ms mode 0\n");
    const size_t later = out.find("-> htt h2t 17 PPDU_STATS_CFG len 4 macs 0x01 tags 0x0200\n");
    ASSERT_NE(on, std::string::npos) << out;
    ASSERT_NE(off, std::string::npos) << out;
    ASSERT_NE(later, std::string::npos) << out;
    /* One message per period while enabled, each with the pdev TLV and the
     * one vdev that is up; none once disabled. */
    const std::string line = "<- htt t2h 44 VDEV_STATS mac 0 tlv_bytes 116 tlvs 2 vdevs 1 len 132\n";
    std::vector<double> at;
    for (size_t i = out.find(line); i != std::string::npos; i = out.find(line, i + 1)) {
        EXPECT_GT(i, on);
        EXPECT_LT(i, later) << "a message after the timer stopped";
        const size_t open = out.rfind('[', i);
        at.push_back(std::strtod(out.c_str() + open + 1, nullptr));
    }
    ASSERT_GE(at.size(), 2u) << out;
    EXPECT_LE(at.size(), 5u) << out;
    /* Never faster than the period; a tick whose previous message the host
     * has not yet given back is skipped, so one gap may be two periods. */
    for (size_t i = 1; i < at.size(); i++) {
        EXPECT_GT(at[i] - at[i - 1], 0.5) << out;
        EXPECT_LT(at[i] - at[i - 1], 3.0) << out;
    }
    for (const char *sent : {"-> htt h2t 32 STRM_STATS_REQ len 4 stream_type 43 enable 1\n",
                             "-> htt h2t 37 TX_LATENCY_CFG len 4 vdev 1 enable 1 interval 100 grain 2\n",
                             "== WLAN is down\n"})
        EXPECT_NE(out.find(sent, later), std::string::npos) << sent << out;
}

/* wlanhost's transmit monitor: the two rings in host memory and the
 * capture switch reach the image as the host sends them; the source ring
 * is set up once (100 entries asked: 128, thresholds from the entries),
 * the destination ring each time, and the ring-pointer timers fetch from
 * host memory from the first switch-on and go on after the switch-off. */
TEST(HttStatsWlanhost, TheTransmitMonitorRingsAndCaptureFollowTheHost)
{
    using wlanhost_lines::count_of;
    using wlanhost_lines::read_text;
    const std::string script = test_support::run_path("tx_mon.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "htt tx-monitor 1 entries=100\n"
                             "sleep 20ms\n"
                             "htt tx-monitor 1 extra=1\n"
                             "sleep 20ms\n"
                             "htt tx-monitor 1 on=0\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "wlan down\n";
    const std::string log = test_support::run_path("tx_mon.log");
    unlink(log.c_str());
    auto p =
        wlanhost_run::start({"--seconds", "0", "--timeout", "60", "--script", script, "--log", log, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();
    const size_t on = out.find("-> htt h2t 27 TX_MONITOR len 50 pdev 1 on 1 extra 0\n");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_EQ(count_of(out.substr(0, on), "-> htt h2t 11 SRING_SETUP len 52\n"), 3u)
        << "the receive ring, then the monitor's two: " << out;
    const size_t extra = out.find("-> htt h2t 27 TX_MONITOR len 50 pdev 1 on 1 extra 1\n", on);
    ASSERT_NE(extra, std::string::npos) << out;
    EXPECT_EQ(count_of(out.substr(on), "SRING_SETUP"), 0u) << "the rings are set up once";
    EXPECT_NE(out.find("-> htt h2t 27 TX_MONITOR len 50 pdev 1 on 0 extra 0\n", extra), std::string::npos) << out;

    const std::string l = read_text(log);
    EXPECT_EQ(count_of(l, "TX_MON TX Mon Src ring [0] setup: hdword [0] buffer_size [0x800] max_entries [0x63]"), 1u)
        << l;
    EXPECT_EQ(count_of(l, "TX_MON TX Mon Dest ring setup max_entries [0x64]"), 1u) << l;
    EXPECT_EQ(count_of(l, "TX_MON TX Mon setup pkt tlv "), 3u) << l;
    /* The timers tick while the script goes on after the monitor is off. */
    const size_t first = l.find("TX_MON tx_mon_src_ring_hp_update_timeout 0");
    ASSERT_NE(first, std::string::npos) << l;
    EXPECT_GT(l.find("TX_MON tx_mon_dest_ring_tp_update_timeout 0"), l.find("TX_MON TX Mon setup pkt tlv ")) << l;
    EXPECT_GE(count_of(l, "TX_MON tx_mon_src_ring_hp_update_timeout 0"), 2u) << l;
}

}  // namespace
