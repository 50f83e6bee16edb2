// Two stations of the air sleeping on one access point, driven as the host
// drives the image: the group queues of the BSS peer are held from the
// first sleeper to the last waking, a PS-Poll that comes while the answer
// to the one before is still being sent is answered once that send
// completes, and the group frame held for the sleepers goes out after the
// DTIM beacon; a station that sleeps and wakes over and over has its
// datagrams held while it sleeps and sent once it wakes, each with a host
// buffer no other frame still on the hardware's queues shares.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/frame_fields.h"
#include "tests/support/keyed_station_script.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kTwoJoined = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=5180 width=80 streams=2\n"
                               "vdev beacon 0\n"
                               "peer create 0 02:0a:f5:10:20:31\n"
                               "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                               "air place 02:0a:f5:10:20:40\n"
                               "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                               "peer create 0 02:0a:f5:10:20:40\n"
                               "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                               "peer set 0 02:0a:f5:10:20:40 3 1\n"
                               "air place 02:0a:f5:10:20:41\n"
                               "air join 0 02:0a:f5:10:20:41 02:0a:f5:10:20:31\n"
                               "peer create 0 02:0a:f5:10:20:41\n"
                               "peer assoc 0 02:0a:f5:10:20:41 aid=2\n"
                               "peer set 0 02:0a:f5:10:20:41 3 1\n"
                               "wmi echo\n";

const char *const kDown = "vdev down 0\n"
                          "log wait\n"
                          "wlan down\n";

/* One QoS station joined with its pairwise key, U-APSD off. */
const char *const kOneJoinedWithKey = e2e_scripts::kApWithKeyedStation;

std::string tail_of(const std::string &s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

/* The lines of text that hold every one of parts. */
std::vector<std::string> lines_with(const std::string &text, const std::vector<std::string> &parts)
{
    std::vector<std::string> out;
    for (const std::string &l : test_support::lines_of(text)) {
        bool all = true;
        for (const std::string &p : parts)
            all = all && l.find(p) != std::string::npos;
        if (all)
            out.push_back(l);
    }
    return out;
}

/* The time (s) a decoded log line starts with. */
double time_of(const std::string &line) { return std::stod(line); }

TEST(ApPsStationsE2E, GroupQueuesAreHeldFromTheFirstSleeperToTheLastWakingAndAPollWaitsForTheSendBefore)
{
    const std::string pcap = test_support::run_path("ap_ps_two.pcap");
    const std::string log = test_support::run_path("ap_ps_two.log");
    const auto run = wlanhost_traced::run("ap_ps_two",
                                          std::string(kTwoJoined) +
                                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                              "sleep 200ms\n"
                                              "air null 02:0a:f5:10:20:41 02:0a:f5:10:20:31 pm=1\n"
                                              "sleep 200ms\n"
                                              "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                              "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                                              /* Two polls: the second comes while the answer to the
                                               * first is on the air, its completion held until the
                                               * image's clock passed the second's arrival. */
                                              "air sched-hold on\n"
                                              "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                                              "air wait 02:0a:f5:10:20:40 count=1\n"
                                              "air pspoll 02:0a:f5:10:20:40 02:0a:f5:10:20:31 aid=1\n"
                                              "sleep 20ms\n"
                                              "air sched-hold off\n"
                                              "air wait 02:0a:f5:10:20:40 count=2\n"
                                              "sleep 200ms\n"
                                              "clock stop\n"
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=queued\n"
                                              "air beacons 0 count=3\n"
                                              "clock run\n"
                                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                                              "sleep 200ms\n"
                                              "air null 02:0a:f5:10:20:41 02:0a:f5:10:20:31\n"
                                              "sleep 200ms\n" +
                                              kDown,
                                          {"--virtual-clock", "--dtim", "3", "--pcap", pcap});
    ASSERT_EQ(run.code, 0) << tail_of(run.out);
    const std::string t = wlanhost_lines::read_text(log);

    /* The vdev counts its sleepers up to two and down to none; the BSS
     * peer's TIDs 16 and 17 are paused for module 11 once, when the first
     * falls asleep, and released once, when the last wakes. */
    const std::string inc = "WAL_AP_PS_DBGID_SLEEP_STA_INC vdev_id = 0 mcast_ps_always_allow:0 num_sleeping_sta:";
    const std::string dec = "WAL_AP_PS_DBGID_SLEEP_STA_DEC vdev_id = 0 mcast_ps_always_allow:0 num_sleeping_sta:";
    const std::string pause = "WAL_PEER_TX_PAUSE_UNPAUSE_REQ rcvd: peer:";
    const std::string mcast_pause = "mod_id:11, tids_to_pause:0x30000, tids_to_unpause:0x0";
    const std::string mcast_release = "mod_id:11, tids_to_pause:0x0, tids_to_unpause:0x30000";
    /* The owner's lines come in its order; the pause layer logs on its
     * own thread, whose records may sit in an earlier buffer of the log,
     * so its lines are placed by their times. */
    EXPECT_TRUE(wlanhost_lines::in_order(t, {inc + "1 ", inc + "2 ", dec + "1 ", dec + "0 "})) << tail_of(t);
    EXPECT_TRUE(wlanhost_lines::in_order(
        t,
        {inc + "2 ", "AP_PS_DBGID_START_CAB vdev_id = 0", "AP_PS_DBGID_DELIVER_CAB vdev_id = 0 Tid = 16 NumMPDU = 1"}))
        << tail_of(t);
    const std::vector<std::string> pauses = lines_with(t, {pause, mcast_pause});
    const std::vector<std::string> releases = lines_with(t, {pause, mcast_release});
    ASSERT_EQ(pauses.size(), 1u) << tail_of(t);
    ASSERT_EQ(releases.size(), 1u) << tail_of(t);
    const auto at = [&](const std::string &part) {
        const std::vector<std::string> l = lines_with(t, {part});
        return l.size() == 1 ? time_of(l[0]) : -1.0;
    };
    const double inc1 = at(inc + "1 "), inc2 = at(inc + "2 "), dec1 = at(dec + "1 "), dec0 = at(dec + "0 ");
    ASSERT_TRUE(inc1 >= 0 && inc2 >= 0 && dec1 >= 0 && dec0 >= 0) << tail_of(t);
    /* Paused with the first sleeper, before the second; released with the
     * last waking, not when the first woke. */
    EXPECT_GE(time_of(pauses[0]), inc1);
    EXPECT_LT(time_of(pauses[0]), inc2);
    EXPECT_GE(time_of(releases[0]), dec0);
    EXPECT_GT(time_of(releases[0]), dec1) << "the group queues stay held while the second station sleeps";

    /* Both polls are answered, one frame each: the second waited for the
     * send-N of the first to complete. */
    EXPECT_EQ(lines_with(t, {"WAL_AP_PS_DBGID_PSPOLL_REQ AssocID = 1 Aid = 1 PeerPSEnabled = 1"}).size(), 2u);
    EXPECT_TRUE(wlanhost_lines::in_order(t,
                                         {"WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = 1 Tid = 16 Flags = 0x32",
                                          "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = 1 USPActive = 0 "
                                          "PendingPollResp = 1",
                                          "WAL_AP_PS_DBGID_PSPOLL_RESP vdev_id = 0 AssocID = 1",
                                          "WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = 1 Tid = 16 Flags = 0x30"}))
        << tail_of(t);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The two answers on the air while the station sleeps: More Data on
     * the first, not on the last. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.fc.moredata"
                                         " -Y 'wlan.fc.type == 2 && wlan.ra == 02:0a:f5:10:20:40' 2>/dev/null"),
              "1\n0\n");
    /* The group ARP goes out once, after the first DTIM beacon that
     * announces it. */
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.mactime -e wlan.fc.type_subtype -e wlan.tim.dtim_count"
        " -e wlan.tim.bmapctl.multicast -Y 'wlan.fc.type_subtype == 8 || (arp && wlan.ra == ff:ff:ff:ff:ff:ff)'"
        " 2>/dev/null"));
    long long arp_at = -1, group_beacon_at = -1;
    size_t arps = 0;
    for (const std::string &r : rows) {
        const std::vector<std::string> f = test_support::split_fields(r, ',');
        ASSERT_EQ(f.size(), 4u) << r;
        if (f[1] != "0x0008") {
            arp_at = std::stoll(f[0]);
            arps++;
            continue;
        }
        if ((f[3] == "1" || f[3] == "True") && group_beacon_at < 0) {
            EXPECT_EQ(f[2], "0") << r;
            group_beacon_at = std::stoll(f[0]);
        }
    }
    EXPECT_EQ(arps, 1u);
    ASSERT_GE(group_beacon_at, 0) << "no DTIM beacon announced the group frame";
    EXPECT_GE(arp_at, group_beacon_at);
}

/* A station that falls asleep and wakes four times: while it sleeps the
 * host's datagrams stay on the hardware's queues (the firmware's marker
 * behind them comes back, none of theirs), once it wakes they and 32 more
 * are sent.  The host never gives a frame a buffer that a frame still on
 * the queues was sent from: a marker sharing a queued datagram's buffer
 * came back as that datagram's drop. */
TEST(ApPsStationsE2E, ASleepingStationsHeldDatagramsAndTheMarkerBehindThemEachHaveABufferOfTheirOwn)
{
    std::string script = kOneJoinedWithKey;
    for (int i = 1; i <= 4; i++)
        script += "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                  "log grep WAL_AP_PS_DBGID_SLEEP_STA_INC count=" +
                  std::to_string(i) +
                  "\n"
                  "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=8 expect=queued\n"
                  "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                  "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=32 expect=completed\n";
    const auto run = wlanhost_run::run("ap_ps_rewake", script + kDown);
    ASSERT_EQ(run.code, 0) << tail_of(run.out + run.err);

    /* The host's story: each frame sent from a buffer, each release naming
     * one; a buffer is out from its send to its release. */
    const std::regex sent(R"(-> tx data .*: buffer (0x[0-9a-f]+) metadata)");
    const std::regex back(R"(<- tx release buffer (0x[0-9a-f]+) )");
    std::map<std::string, int> out;
    size_t sends = 0, releases = 0, shared = 0;
    std::string first_shared;
    for (const std::string &l : test_support::lines_of(run.out)) {
        std::smatch m;
        if (std::regex_search(l, m, sent)) {
            sends++;
            if (out[m[1]]++ != 0 && shared++ == 0)
                first_shared = l;
        } else if (std::regex_search(l, m, back)) {
            releases++;
            EXPECT_GT(out[m[1]]--, 0) << "a release of a buffer no frame was sent from: " << l;
        }
    }
    /* Four sleeps of 8 datagrams and a marker, four wakes of 32. */
    EXPECT_EQ(sends, 4u * (8 + 1 + 32));
    EXPECT_EQ(releases, sends) << "every frame comes back once";
    EXPECT_EQ(shared, 0u) << "a frame sent from a buffer still out: " << first_shared;
}

/* A sleeping station's 64 datagrams, one for each buffer of the host, stay
 * queued: the marker behind them then shares a buffer with one of them,
 * and the step tells the marker's release (from the firmware) from theirs
 * (from the TQM).  Once the station wakes all 64 and 8 more go out. */
TEST(ApPsStationsE2E, ASleepingStationHoldsADatagramForEachHostBufferAndSendsThemAllOnceItWakes)
{
    const std::string script = std::string(kOneJoinedWithKey) +
                               "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                               "log grep WAL_AP_PS_DBGID_SLEEP_STA_INC count=1\n"
                               "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=64 expect=queued\n"
                               "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                               "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=8 expect=completed\n" +
                               kDown;
    const auto run = wlanhost_run::run_with_pcap("ap_ps_held64", script);
    ASSERT_EQ(run.code, 0) << tail_of(run.out + run.err);
    EXPECT_NE(run.out.find("== tx data: 64 buffers stay queued in the hardware"), std::string::npos)
        << tail_of(run.out);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string data = wlanhost_run::tshark_fields(
        run.pcap, "-e wlan.fc.pwrmgt -Y 'wlan.fc.type_subtype == 0x28 && wlan.ra == 02:0a:f5:10:20:40'");
    EXPECT_EQ(test_support::lines_of(data).size(), 64u + 8u);
}

}  // namespace
