// How the best-effort queue shares the air among its stations, through the
// host and wlanhost's capture.  Three associated stations without block-ack
// sessions get several frames each while a fourth station's PPDU holds the
// transmit queue ("air sched-hold"), so every frame waits in its TID and
// each round sends one single-user PPDU of one frame.  In round-robin
// passes ("pdev sched-policy rr") the stations follow in list rotation,
// one frame each per turn, although each one's frames were queued back to
// back.  In QoS passes ("pdev sched-policy qos", no airtime scheme) the
// station with more queued frames goes first, and as the airtime it used
// grows with each dispatch the other one takes over: the two alternate.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta[3] = {"02:0a:f5:10:20:40", "02:0a:f5:10:20:41", "02:0a:f5:10:20:42"};
const char *const kBusy = "02:0a:f5:10:20:43";

std::string arp(const char *sta, unsigned target)
{
    return std::string("data arp 0 ") + kAp + " " + sta + " expect=queued target=" + std::to_string(target) + "\n";
}

/* frames[i] frames for station i (targets from 10 up, station by station),
 * queued behind the busy station's held PPDU. */
std::string scenario(const char *policy, const std::vector<unsigned> &frames)
{
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy ") + policy +
                    "\nvdev create 0 ap mac=" + kAp + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp +
                    "\npeer create 0 " + kAp + "\n";
    const char *const all[4] = {kSta[0], kSta[1], kSta[2], kBusy};
    for (const char *sta : all)
        s += std::string("air place ") + sta + "\n";
    for (unsigned i = 0; i < 4; i++)
        s += std::string("peer create 0 ") + all[i] + "\npeer assoc 0 " + all[i] + " aid=" + std::to_string(i + 1) +
             "\npeer set 0 " + all[i] + " 3 1\n";
    s += "wmi echo\n";
    for (unsigned i = 0; i < 4; i++)
        s += arp(all[i], 1 + i) + "air wait " + all[i] + "\n";
    /* The busy station's PPDU on the air and its next frame as the queue's
     * second command; the completions are given once the scheduler thread
     * took every frame the data engine queued. */
    std::vector<std::string> queued;
    unsigned target = 10;
    for (unsigned i = 0; i < frames.size(); i++)
        for (unsigned k = 0; k < frames[i]; k++)
            queued.push_back(arp(kSta[i], target++));
    unsigned taken = 0;
    const bool qos = std::string(policy) == "qos";
    s += he_mu_round::held_round({kBusy, 5, 16, 1, qos}, arp(kBusy, 5), arp(kBusy, 6), queued, taken);
    for (unsigned i = 0; i < frames.size(); i++)
        if (frames[i] != 0)
            s += std::string("air wait ") + kSta[i] + " count=" + std::to_string(frames[i] + 1) + "\n";
    s += "wmi echo\n";
    for (const char *sta : all)
        s += std::string("peer delete 0 ") + sta + "\n";
    return s + "peer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

struct air_frame {
    std::string ra;
    unsigned target = 0;
    std::string tid, he_format, ampdu_ref, mactime;
};

/* The ARP requests for targets 10 and up, in capture order. */
std::vector<air_frame> queued_frames(const std::string &pcap)
{
    std::istringstream rows(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -E occurrence=f -e wlan.ra -e arp.dst.proto_ipv4 -e wlan.qos.tid"
        " -e radiotap.he.data_1.ppdu_format -e radiotap.ampdu.reference -e radiotap.mactime -Y arp 2>/dev/null"));
    std::vector<air_frame> out;
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> v;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            v.push_back(x);
        v.resize(6);
        air_frame f{v[0], (unsigned)std::stoul(v[1].substr(v[1].rfind('.') + 1)), v[2], v[3], v[4], v[5]};
        if (f.target >= 10)
            out.push_back(f);
    }
    return out;
}

std::string log_text(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* Each frame plain Data (the stations have no QoS: no QoS control, so no
 * TID on the air), alone in a single-user PPDU. */
void expect_one_su_ppdu_each(const std::vector<air_frame> &frames)
{
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_EQ(frames[i].tid, "") << "plain Data, no QoS control: target " << frames[i].target;
        EXPECT_EQ(frames[i].he_format, "") << "not a multi-user PPDU: target " << frames[i].target;
        EXPECT_EQ(frames[i].ampdu_ref, "") << "no aggregate: target " << frames[i].target;
        if (i != 0)
            EXPECT_NE(frames[i].mactime, frames[i - 1].mactime) << "a PPDU each: target " << frames[i].target;
    }
}

TEST(SchedRotationE2E, InRoundRobinPassesStationsFollowInListRotationOneSuPpduPerRound)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("sched_rr_air.pcap");
    const auto run = wlanhost_traced::run("sched_rr_air", scenario("rr", {3, 3, 3}), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    EXPECT_EQ(log_text(test_support::run_path("sched_rr_air.log")).find("sched_policy 1 -> 2"), std::string::npos)
        << "the queues stay in round robin";
    const auto frames = queued_frames(pcap);
    ASSERT_EQ(frames.size(), 9u);
    expect_one_su_ppdu_each(frames);
    /* Station i's frames are targets 10 + 3i .. 12 + 3i, queued back to
     * back; on the air they go A, B, C, A, B, C, A, B, C, each station's
     * own frames in their order. */
    for (unsigned n = 0; n < 9; n++) {
        EXPECT_EQ(frames[n].ra, kSta[n % 3]) << "turn " << n;
        EXPECT_EQ(frames[n].target, 10 + 3 * (n % 3) + n / 3) << "turn " << n;
    }
}

TEST(SchedRotationE2E, InQosPassesTheStationWithMoreQueuedGoesFirstAndTheOtherTakesOverAsItsAirtimeGrows)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("sched_qos_air.pcap");
    /* Station A's two frames are queued before station B's five. */
    const auto run = wlanhost_traced::run("sched_qos_air", scenario("qos", {2, 5}), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    EXPECT_NE(log_text(test_support::run_path("sched_qos_air.log"))
                  .find("sched_algo_run_scheduler: txq_id=1 sched_policy 1 -> 2"),
              std::string::npos)
        << "the best-effort queue took the QoS passes";
    const auto frames = queued_frames(pcap);
    ASSERT_EQ(frames.size(), 7u);
    expect_one_su_ppdu_each(frames);
    EXPECT_EQ(frames[0].ra, kSta[1]) << "more queued data goes first";
    unsigned switches = 0, last_a = 0, a_seen = 0;
    for (unsigned n = 0; n < frames.size(); n++) {
        if (n != 0 && frames[n].ra != frames[n - 1].ra)
            switches++;
        if (frames[n].ra == kSta[0]) {
            EXPECT_EQ(frames[n].target, 10 + a_seen++) << "A's frames in their order";
            last_a = n;
        }
    }
    EXPECT_EQ(a_seen, 2u);
    EXPECT_GE(switches, 3u) << "A takes over from B, and B from A, more than once";
    EXPECT_LT(last_a, frames.size() - 1) << "B is served again after A's last frame";
}

}  // namespace

/* The hardware scheduler's held completions given one at a time ("air
 * sched-release 1"): the station's first PPDU stays in flight and keeps its
 * two later frames queued; each release completes the oldest PPDU in
 * flight, so exactly one more frame goes on the air, in the order queued. */
TEST(SchedRotationE2E, HeldSchedulerCompletionsGivenOneAtATimeLetOneFrameOnEachTime)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const char *sta = kSta[0];
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=") + kAp +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp +
                    "\nair place " + sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1\npeer set 0 " +
                    sta + " 3 1\nwmi echo\nair sched-hold on\n" + arp(sta, 1) + "air wait " + sta + "\n" + arp(sta, 2) +
                    arp(sta, 3) + he_mu_round::posted(2, 16, 2) + "air sched-release 1\nair wait " + sta +
                    " count=2\n" + he_mu_round::posted(2, 16, 3) + "air sched-release 1\nair wait " + sta +
                    " count=3\nair sched-hold off\nwmi echo\npeer delete 0 " + sta + "\npeer delete 0 " + kAp +
                    "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
    const std::string pcap = test_support::run_path("sched_release_air.pcap");
    const auto run = wlanhost_traced::run("sched_release_air", s, {"--pcap", pcap}, false);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);

    /* Between the hold and the first release one frame went on the air,
     * between the two releases one more, after the second the last. */
    const std::string tx = std::string("<- air tx mac 0 5180 MHz status 0 fc 0x0802 ra ") + sta;
    const std::string rel = "-> air: the hardware scheduler gives 1 of its waiting completions, the oldest first";
    const size_t hold = run.out.find("-> air: the hardware scheduler's completions wait");
    const size_t rel1 = run.out.find(rel, hold == std::string::npos ? 0 : hold);
    const size_t rel2 = rel1 == std::string::npos ? rel1 : run.out.find(rel, rel1 + 1);
    const size_t off = run.out.find("-> air: the hardware scheduler's completions are given");
    ASSERT_TRUE(hold != std::string::npos && rel1 != std::string::npos && rel2 != std::string::npos &&
                off != std::string::npos)
        << run.out;
    auto frames_between = [&](size_t from, size_t to) {
        unsigned n = 0;
        for (size_t at = run.out.find(tx, from); at != std::string::npos && at < to; at = run.out.find(tx, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(frames_between(hold, rel1), 1u);
    EXPECT_EQ(frames_between(rel1, rel2), 1u) << "the first release lets exactly one frame on";
    EXPECT_EQ(frames_between(rel2, off), 1u);

    const std::string rows =
        test_support::shell_output("tshark -r " + pcap + " -T fields -e arp.dst.proto_ipv4 -Y arp 2>/dev/null");
    const size_t t1 = rows.find(".1\n"), t2 = rows.find(".2\n"), t3 = rows.find(".3\n");
    ASSERT_TRUE(t1 != std::string::npos && t2 != std::string::npos && t3 != std::string::npos) << rows;
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, t3) << "the frames go in the order queued";
}
