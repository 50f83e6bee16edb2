// The scheduler's TWT service end to end.  The host turns the scheduler's
// TWT debug switch on and off through its unit-test command, as wlanhost's
// "pdev twt-dbg" sends it.  And with the MAC's scheduler integration on
// (the TWT test driver, tests/e2e/partner/twt_driver.cpp), the frames to a
// station with an individual agreement go out on the TWT slot queues inside
// its service periods while another station's keep their access-category
// queue: read from the capture by tshark against the agreement the access
// point's Accept announced, and from the image's decoded log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

TEST(TwtSchedE2e, TheHostSetsTheTwtDebugSwitch)
{
    const std::string script = test_support::run_path("twt_sched_dbg.wlh");
    std::ofstream(script) << ap_station_arp::setup() << "pdev twt-dbg 1\n"
                          << ap_station_arp::arp(1, "queued", false) << "pdev twt-dbg 0\n"
                          << "wmi echo\n"
                             "peer delete 0 02:0a:f5:10:20:40\n"
                             "peer delete 0 02:0a:f5:10:20:31\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep sched_algo_unit_test\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("twt_sched_dbg", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const size_t on = out.find("unit test: vdev 0 module 0x47 args [0xb0 1]");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_NE(out.find("unit test: vdev 0 module 0x47 args [0xb0 0]", on), std::string::npos) << out;
    /* The image's own line of each case, in the decoded log. */
    const size_t first = out.find("== log: ");
    ASSERT_NE(first, std::string::npos) << out;
    const size_t a = out.find("case=176,num_args=2,args=0x1 ", first);
    ASSERT_NE(a, std::string::npos) << out;
    EXPECT_NE(out.find("case=176,num_args=2,args=0x0 ", a), std::string::npos) << out;
}

}  // namespace

namespace twt_sched_e2e {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kTwtSta = "02:0a:f5:10:20:40";
constexpr const char *kPlainSta = "02:0a:f5:10:20:41";
constexpr uint32_t kFrames = 20;

uint64_t num(const std::string &v) { return v.empty() ? ~0ull : std::stoull(v, nullptr, 0); }

std::vector<std::vector<std::string>> rows_of(const std::string &out, size_t fields)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string v; std::getline(ls, v, ',');)
            f.push_back(v);
        f.resize(fields);
        rows.push_back(f);
    }
    return rows;
}

/* The agreement as the access point's Accept gives it (µs). */
struct sp_plan {
    uint64_t twt = 0, interval = 0, duration = 0;
    bool inside(uint64_t t) const { return interval != 0 && t >= twt && (t - twt) % interval <= duration; }
};

struct sched_run {
    int code = -1;
    std::string out, log, pcap;
};

/* Two HE stations; the first asks for an individual agreement (interval
 * 102400 µs, wake duration 16384 µs), the MAC's scheduler integration is
 * on, and the host sends kFrames ARP requests to each, every one waited
 * for until it completes.  On the virtual clock: the image's time moves
 * only while the host waits, so a frame the scheduler sends near the end
 * of a service period is on the air before the period ends however
 * loaded the machine is (on a clock that runs, a loaded machine let such
 * frames reach the air after the station fell asleep). */
sched_run run_two_stations(const std::string &name, const std::string &extra)
{
    const std::string ap = kAp, twt = kTwtSta, plain = kPlainSta;
    std::string s = "wlan up\nwmi init\nvdev create 0 ap mac=" + ap +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap + "\n";
    uint32_t aid = 1;
    for (const std::string &sta : {twt, plain})
        s += "peer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=" + std::to_string(aid++) +
             " qos=1 he=1\nair place " + sta + "\npeer set 0 " + sta + " 3 1\n";
    s += extra + "sleep 1s\nair twt-setup " + twt + " " + ap +
         " token=7 flow=5 interval=102400 mantissa=100 duration=16384\nsleep 1s\npdev twt-dbg 1\n";
    uint32_t target = 1;
    for (const std::string &sta : {twt, plain})
        s += "data arp 0 " + ap + " " + sta + " expect=completed target=" + std::to_string(target++) +
             " count=" + std::to_string(kFrames) + "\n";
    s += "pdev twt-dbg 0\nsleep 100ms\nvdev down 0\nlog wait\nlog write\n";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << s;
    sched_run r;
    r.pcap = test_support::run_path(name + ".pcap");
    const std::string log = test_support::run_path(name + ".log");
    auto p = wlanhost_run::start(
        {"--script", script, "--pcap", r.pcap, "--virtual-clock", "--timeout", "60", "--log", log, WLANFW_INT_MLO_PATH},
        {{"TWT_DRIVER", "1"}, {"TWT_DRIVER_STEPS", "sched=1"}});
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out() + p->err();
    r.log = wlanhost_lines::read_text(log);
    return r;
}

sp_plan accepted_plan(const std::string &pcap)
{
    const auto rows = rows_of(
        test_support::shell_output("tshark -r " + pcap +
                                   " -Y 'wlan.s1g.action == 6 && wlan.twt.setup_cmd == 4' -T fields -E separator=,"
                                   " -E occurrence=f -e wlan.twt.target_wake_time -e wlan.twt.wake_interval_exp"
                                   " -e wlan.twt.wake_interval_mantissa -e wlan.twt.nom_min_twt_wake_duration"
                                   " 2>/dev/null"),
        4);
    sp_plan p;
    if (rows.size() != 1)
        return p;
    p.twt = num(rows[0][0]);
    p.interval = num(rows[0][2]) << num(rows[0][1]);
    p.duration = num(rows[0][3]) * 256;
    return p;
}

/* A data frame on the air: its TSFT and the command ring (the transmit
 * queue) of the hardware scheduler's schedule id, which the capture
 * carries as its A-MPDU reference (ring in bits 8-12).  A PPDU of a single
 * MPDU is no A-MPDU and carries no reference: its queue is not on the air. */
struct aired {
    uint64_t tsf = 0;
    uint32_t ref = 0;
    bool has_ref = false;
    uint32_t queue() const { return (ref >> 8) & 0x1Fu; }
};

std::map<std::string, std::vector<aired>> data_frames(const std::string &pcap)
{
    std::map<std::string, std::vector<aired>> by_da;
    for (const auto &f : rows_of(test_support::shell_output("tshark -r " + pcap +
                                                            " -Y 'wlan.fc.type == 2' -T fields -E separator=,"
                                                            " -e wlan.da -e radiotap.mactime"
                                                            " -e radiotap.ampdu.reference 2>/dev/null"),
                                 3))
        by_da[f[0]].push_back(aired{num(f[1]), (uint32_t)num(f[2]), !f[2].empty()});
    return by_da;
}

/* The TWT station's frames go out only on the TWT slot queues, each
 * inside one of its SPs, and all complete; the other station's flow on
 * its access-category queue.  The image's debug lines of the timer's
 * rounds and of the dispatch on the TWT queues are in the decoded log. */
TEST(TwtSchedE2e, ATwtStationIsServedOnTheSlotQueuesInsideItsServicePeriods)
{
    const sched_run r = run_two_stations("twt_sched_two", "");
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    ASSERT_NE(r.out.find("twt-drv msg kind=2 vdev=0 peer="), std::string::npos) << "the scheduler took the peer";
    const sp_plan plan = accepted_plan(r.pcap);
    ASSERT_EQ(plan.interval, 102400u);
    ASSERT_EQ(plan.duration, 16384u);
    const auto frames = data_frames(r.pcap);
    ASSERT_EQ(frames.count(kTwtSta), 1u);
    ASSERT_EQ(frames.count(kPlainSta), 1u);
    const std::vector<aired> &t = frames.at(kTwtSta), &o = frames.at(kPlainSta);
    /* Every frame completed (expect=completed) and went out once. */
    EXPECT_EQ(t.size(), kFrames);
    EXPECT_EQ(o.size(), kFrames);
    std::set<uint32_t> twt_queues, plain_queues, twt_refs;
    for (const aired &a : t) {
        EXPECT_TRUE(plan.inside(a.tsf)) << "TSFT " << a.tsf << " outside the SPs from " << plan.twt;
        if (a.has_ref) {
            twt_queues.insert(a.queue());
            twt_refs.insert(a.ref);
        }
    }
    for (const aired &a : o)
        if (a.has_ref)
            plain_queues.insert(a.queue());
    /* Each flow's queue is read from its A-MPDUs: there are some. */
    EXPECT_FALSE(twt_queues.empty());
    EXPECT_FALSE(plain_queues.empty());
    for (uint32_t q : twt_queues)
        EXPECT_TRUE(q == 13 || q == 14) << "queue " << q;
    for (uint32_t q : plain_queues)
        EXPECT_LE(q, 3u) << "queue " << q;
    /* The air, whose TWT station sleeps outside its SPs, counted no frame
     * sent to it asleep. */
    EXPECT_EQ(r.out.find("sent to a sleeping station"), std::string::npos);
    /* The debug lines of the timer's classification, the TWT queues' sort
     * and their dispatch. */
    EXPECT_NE(r.log.find("twt_dbg: twt_scheduler_timer1: "), std::string::npos);
    EXPECT_NE(r.log.find("twt_dbg: twt_construct_cl_super_cycle peer_id="), std::string::npos);
    EXPECT_NE(r.log.find("twt_dbg: check_eligibility:"), std::string::npos);
    uint32_t twt_cmds = 0;
    for (size_t at = r.log.find("sched_dispatch_sched_cmd txqid="); at != std::string::npos;
         at = r.log.find("sched_dispatch_sched_cmd txqid=", at + 1)) {
        const uint32_t q = (uint32_t)std::stoul(r.log.substr(at + 31, 2));
        twt_cmds += q == 13 || q == 14 ? 1u : 0u;
    }
    EXPECT_GE(twt_cmds, twt_refs.size()) << "a TWT-queue command for each PPDU to the TWT station";
}

}  // namespace twt_sched_e2e
