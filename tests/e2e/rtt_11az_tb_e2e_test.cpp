// Trigger-based 802.11az ranging between two images on one air.  Image 1's
// HE station asks image 0's access point for a TB session; the access
// point's responder writes the agreed windows into its peer's ranging
// context and registers the peer with the scheduler's trigger-based
// ranging, whose ranging SP follows the windows (periodicity 100 TU from
// the first window).  With image 0's TWT slot plan running (the TWT test
// driver stands in for the host's TWT commands), the TWT timer offers the
// peer's management TID to the slot queue's uplink sort in its SP, and
// the ranging sequence puts Trigger frames of type 8 (poll, then
// sounding) to the station on the air: tshark reads them from image 0's
// capture, each inside one of the windows, and each sequence ends with
// its announcement and report.  The session's end takes the peer out of the
// scheduler again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace rtt_11az_tb_e2e {

constexpr const char *kSta = "02:0a:f5:10:20:51";
constexpr uint64_t kPeriodUs = 100 * 1024; /* the responder's window periodicity */
constexpr uint64_t kSpUs = 10240;          /* the scheduler's ranging SP */
/* The scheduler may take a ranging SP's sequence up to its timer period
 * before the SP starts; its commands carry the SP's start, and the MAC
 * holds them until then, so no frame of a sequence goes before its window.
 * A sequence begun inside its SP may end after it: its last frames fall
 * within a sequence's length of the SP's end. */
constexpr uint64_t kTailUs = 1000;

/* The window (0 the first) a frame at t belongs to, or -1 outside every
 * window: from a window's start to its SP's end and the tail after it. */
int64_t window_of(uint64_t t, uint64_t first)
{
    if (t < first)
        return -1;
    const uint64_t from = t - first;
    return from % kPeriodUs < kSpUs + kTailUs ? (int64_t)(from / kPeriodUs) : -1;
}

struct pair_run {
    int code = -1;
    std::string out, pcap0;
};

/* The ranging frames to the station in pcap, by window (index k of the
 * window starting at first + k periods), each as its letter: P the
 * ranging poll Trigger, S the sounding Trigger, A the ranging NDPA, R the
 * report (an Action No Ack frame).  A frame outside every window is put
 * under index -1. */
std::map<int64_t, std::string> sequences_by_window(const std::string &pcap, const std::string &sta, uint64_t first)
{
    std::map<int64_t, std::string> by_window;
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.ra == " + sta +
        " && ((wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 8)"
        " || wlan.fc.type_subtype == 0x0015 || wlan.fc.type_subtype == 0x000e)' -T fields -E separator='|'"
        " -e radiotap.mactime -e wlan.fc.type_subtype -e wlan.trigger.he.ranging.ranging_trigger_subtype"
        " 2>/dev/null"));
    for (const std::string &row : rows) {
        const auto f = test_support::split_fields(row, '|');
        if (f.size() != 3)
            continue;
        const uint64_t t = std::stoull(f[0]);
        const int64_t k = window_of(t, first);
        const char letter = f[1] == "0x0015"   ? 'A'
                            : f[1] == "0x000e" ? 'R'
                            : f[2].empty()     ? '?'
                                               : "PS"[std::stoul(f[2], nullptr, 0) == 0 ? 0 : 1];
        by_window[k] += letter;
    }
    return by_window;
}

/* Each window the session is served in gets one whole ranging sequence:
 * poll, sounding, announcement and report, once; the first `windows` of
 * them are successive. */
void expect_whole_sequences_in_successive_windows(const std::string &pcap, uint64_t first, size_t windows)
{
    const std::map<int64_t, std::string> w = sequences_by_window(pcap, kSta, first);
    std::string seen;
    for (const auto &[k, letters] : w)
        seen += " " + std::to_string(k) + ":" + letters;
    EXPECT_EQ(w.count(-1), 0u) << "a ranging frame outside the windows:" << seen;
    std::vector<int64_t> served;
    for (const auto &[k, letters] : w)
        if (k >= 0) {
            EXPECT_EQ(letters, "PSAR") << "window " << k << ":" << seen;
            served.push_back(k);
        }
    ASSERT_GE(served.size(), windows) << "sequences in " << windows << " windows:" << seen;
    for (size_t i = 1; i < windows; i++)
        EXPECT_EQ(served[i], served[i - 1] + 1) << "the windows are successive:" << seen;
}

pair_run run_tb_session(const std::string &name)
{
    const std::string sta = kSta;
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "@0 vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "@0 vdev start 0 freq=5180 width=80 streams=2\n"
                             "@0 vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "@0 peer create 0 02:0a:f5:10:20:31\n"
                             "@0 peer create 0 " +
                             sta + "\n@0 peer assoc 0 " + sta +
                             " aid=1 qos=1 he=1\n"
                             "@1 vdev create 0 sta mac=" +
                             sta +
                             "\n"
                             "@1 vdev start 0 freq=5180 width=20 streams=2\n"
                             "@1 peer create 0 02:0a:f5:10:20:31\n"
                             "@1 vdev up 0 bssid=02:0a:f5:10:20:31 aid=1\n"
                             "@1 peer assoc 0 02:0a:f5:10:20:31 aid=1\n"
                             "@1 rtt request 0 02:0a:f5:10:20:31 frame=ftm az=tb count=3 tb-period=10 tb-duration=5 "
                             "report=2\n"
                             "@1 expect event 0x27004\n"
                             "@0 log grep tbr_sched_cmd_completed\n"
                             "@0 log wait\n"
                             "@0 log grep rtt_11az_tb_peer\n"
                             "@0 log grep tbr_get_next_unified_sp\n";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << text;
    const std::string pcap = test_support::run_path(name + ".pcap");
    pair_run r;
    r.pcap0 = pcap.substr(0, pcap.size() - 5) + "-image0.pcap";
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  "--script",
                                  script,
                                  "--pcap",
                                  pcap,
                                  "--log",
                                  test_support::run_path(name + ".log"),
                                  "--pair",
                                  "--distance",
                                  "10",
                                  WLANFW_INT_MLO_PATH},
                                 {{"TWT_DRIVER", "1"}, {"TWT_DRIVER_STA", sta}, {"TWT_DRIVER_STEPS", "sched=1"}});
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out() + p->err();
    return r;
}

TEST(Rtt11azTbE2E, TheAccessPointTriggersItsTbPeerInsideTheAgreedWindows)
{
    const pair_run r = run_tb_session("rtt_az_tb_trig");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
    /* The responder registers the peer, the scheduler's first SP is the
     * first window with its periodicity, and the session's end removes it. */
    std::smatch reg;
    ASSERT_TRUE(std::regex_search(r.out,
                                  reg,
                                  std::regex("rtt_11az_tb_peer_register: wal_peer:(0x[0-9a-f]+), "
                                             "sw_peer_id:([0-9]+)")))
        << r.out;
    EXPECT_NE(r.out.find("rtt_11az_tb_peer_unregister: wal_peer:" + reg[1].str() + ", sw_peer_id:" + reg[2].str()),
              std::string::npos)
        << "the session's end unregisters the peer";
    std::smatch sp;
    ASSERT_TRUE(std::regex_search(r.out,
                                  sp,
                                  std::regex("RTT tbr_get_next_unified_sp: peer:" + reg[1].str() +
                                             ", sw_peer_id:[0-9]+, periodicity_us:([0-9]+), "
                                             "last_start_time_us:0x([0-9a-f]+),")))
        << r.out;
    EXPECT_EQ(std::stoull(sp[1].str()) * 1024u, kPeriodUs) << "the window's periodicity, in TU";
    const uint64_t first = std::stoull(sp[2].str(), nullptr, 16);
    ASSERT_GT(first, 0u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The ranging Trigger frames to the station: a poll, then a sounding,
     * each naming the station's AID, each inside a window. */
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + r.pcap0 +
        " -Y 'wlan.fc.type_subtype == 0x0012 && wlan.trigger.he.trigger_type == 8' -T fields -E separator='|'"
        " -e radiotap.mactime -e wlan.ra -e wlan.trigger.he.ranging.ranging_trigger_subtype"
        " -e wlan.trigger.he.ranging.poll_rpt.aid12_rsid12 -e wlan.trigger.he.ranging.sounding.aid12_rsid12"
        " -e _ws.malformed 2>/dev/null"));
    ASSERT_GE(rows.size(), 2u) << "a ranging sequence's poll and sounding are on the air";
    std::vector<uint32_t> subtypes;
    for (const std::string &row : rows) {
        SCOPED_TRACE(row);
        const auto f = test_support::split_fields(row, '|');
        ASSERT_EQ(f.size(), 6u);
        const uint64_t t = std::stoull(f[0]);
        EXPECT_EQ(f[1], kSta);
        EXPECT_GE(window_of(t, first), 0) << "inside a window from " << first;
        subtypes.push_back((uint32_t)std::stoul(f[2], nullptr, 0));
        EXPECT_EQ(std::stoul(f[3].empty() ? f[4] : f[3], nullptr, 0), 1u) << "the station's AID";
        EXPECT_EQ(f[5], "");
    }
    EXPECT_EQ(subtypes[0], 0u) << "the sequence opens with the poll";
    EXPECT_EQ(subtypes[1], 1u) << "then the sounding";
    expect_whole_sequences_in_successive_windows(r.pcap0, first, 1);
}

/* A placed 802.11az station of the air asks the image's access point for
 * a trigger-based session: it is accepted and registered, the image's
 * ranging polls to it fall inside its windows, and it answers each poll
 * with its trigger-based QoS Null a SIFS after the poll's end.  Each
 * sequence runs to its report, and the session is served again in a later
 * window. */
TEST(Rtt11azTbE2E, APlacedStationAnswersTheRangingPollsInItsWindows)
{
    const std::string sta = kSta;
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place " +
                             sta + " ranging=11az distance=20 aid=1\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
                             " aid=1 qos=1 he=1\n"
                             "sleep 50ms\n"
                             "air ftm " +
                             sta +
                             " 02:0a:f5:10:20:31 az=2 format=2 seq=1\n"
                             "log grep rtt_11az_tb_peer_unregister\n"
                             "log wait\n"
                             "log grep tbr_get_next_unified_sp\n"
                             "log grep tbr_sched_cmd_completed\n"
                             "vdev down 0\n"
                             "wlan down\n";
    const std::string script = test_support::run_path("rtt_az_tb_air.wlh");
    std::ofstream(script) << text;
    const std::string pcap = test_support::run_path("rtt_az_tb_air.pcap");
    auto p = wlanhost_run::start({"--timeout",
                                  "60",
                                  "--script",
                                  script,
                                  "--air-pcap",
                                  pcap,
                                  "--log",
                                  test_support::run_path("rtt_az_tb_air.log"),
                                  WLANFW_INT_MLO_PATH},
                                 {{"TWT_DRIVER", "1"}, {"TWT_DRIVER_STA", sta}, {"TWT_DRIVER_STEPS", "sched=1"}});
    ASSERT_TRUE(p != nullptr);
    const int code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    const std::string out = p->out() + p->err();
    ASSERT_EQ(code, 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
    EXPECT_NE(out.find("-> air FTM request from " + sta + " to 02:0a:f5:10:20:31 802.11az TB of 10 slots"),
              std::string::npos)
        << out;
    std::smatch sp;
    ASSERT_TRUE(std::regex_search(
        out,
        sp,
        std::regex("RTT tbr_get_next_unified_sp: peer:0x[0-9a-f]+, sw_peer_id:[0-9]+, periodicity_us:100, "
                   "last_start_time_us:0x([0-9a-f]+),")))
        << out;
    const uint64_t first = std::stoull(sp[1].str(), nullptr, 16);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The answer accepted the request; then each ranging poll to the
     * station inside a window, and the station's QoS Null right after. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap + " -Y 'wlan.fixed.publicact == 33 && wlan.ra == " + sta +
                                         "' -T fields -e wlan.ranging.status 2>/dev/null | head -1"),
              "1\n");
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y '(wlan.trigger.he.trigger_type == 8 && wlan.trigger.he.ranging.ranging_trigger_subtype == 0)"
        " || wlan.fc.type_subtype == 0x002c' -T fields -E separator='|' -e radiotap.mactime"
        " -e wlan.fc.type_subtype -e wlan.ta -e wlan.ra -e frame.len 2>/dev/null"));
    size_t polls = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        const auto f = test_support::split_fields(rows[i], '|');
        ASSERT_EQ(f.size(), 5u) << rows[i];
        if (f[1] != "0x0012")
            continue;
        SCOPED_TRACE(rows[i]);
        polls++;
        const uint64_t t = std::stoull(f[0]);
        EXPECT_EQ(f[3], sta);
        EXPECT_GE(window_of(t, first), 0) << "inside a window from " << first;
        ASSERT_LT(i + 1, rows.size()) << "the station answers the poll";
        const auto a = test_support::split_fields(rows[i + 1], '|');
        EXPECT_EQ(a[1], "0x002c");
        EXPECT_EQ(a[2], sta);
        EXPECT_EQ(a[3], "02:0a:f5:10:20:31");
        EXPECT_GT(std::stoull(a[0]), t) << "after the poll";
        EXPECT_LT(std::stoull(a[0]) - t, 200u) << "the poll's air time and a SIFS later";
    }
    EXPECT_GE(polls, 1u);
    /* Each sequence the scheduler completed for the session is whole on
     * the air in a window of its own: it ends, and the session is served
     * again in a later window.  How many windows the session's time holds
     * a sequence depends on how promptly the image's threads run. */
    uint32_t done = 0;
    const std::regex completed("tbr_sched_cmd_completed peer_id=[0-9]+ sequences:([0-9]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), completed); it != std::sregex_iterator(); ++it)
        done = std::max(done, (uint32_t)std::stoul((*it)[1].str()));
    ASSERT_GE(done, 1u) << out;
    const std::map<int64_t, std::string> w = sequences_by_window(pcap, kSta, first);
    size_t served = 0;
    for (const auto &[k, letters] : w)
        served += k >= 0 ? 1u : 0u;
    /* A sequence whose completion comes after the session's end is on the
     * air but no longer counted. */
    EXPECT_GE(served, done) << "one window a completed sequence";
    EXPECT_LE(served, done + 1u) << "one window a completed sequence, and the session's last";
    expect_whole_sequences_in_successive_windows(pcap, first, 1);
}

}  // namespace rtt_11az_tb_e2e
