// Broadcast TWT end to end: wlanhost drives the image with the TWT test
// driver (tests/e2e/partner/twt_driver.cpp), which posts the host's
// broadcast schedules, their updates and teardowns, while an HE station
// placed on the air asks to join one.  tshark reads the access point's
// beacons from the capture; their TWT elements are read again set by set.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/twt_bset.h"

namespace {

using twt_rig::bset;

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";
/* The driver's schedules: 102400 µs as mantissa 100 (exponent 10). */
constexpr uint32_t kIntvlUs = 102400;
/* A station that asks for agreements and may join broadcast schedules and
 * trigger-enabled ones. */
constexpr const char *kBtwtCaps = "0x85";

struct run_out {
    int code = -1;
    std::string out, pcap;
};

run_out run(const std::string &name, const std::string &steps, const std::string &body)
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\nwmi init\nvdev create 0 ap mac=" << kAp
                          << "\nvdev start 0 freq=5180 width=80\nvdev beacon 0\npeer create 0 " << kAp
                          << "\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kSta << "\npeer assoc 0 " << kSta
                          << " aid=1 qos=1 he=1\nair place " << kSta << "\n"
                          << body << "vdev down 0\n";
    run_out r;
    r.pcap = test_support::run_path(name + ".pcap");
    auto p = wlanhost_run::start({"--script", script, "--pcap", r.pcap, "--timeout", "60", WLANFW_INT_MLO_PATH},
                                 {{"TWT_DRIVER", "1"}, {"TWT_DRIVER_CAPS", kBtwtCaps}, {"TWT_DRIVER_STEPS", steps}});
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out() + p->err();
    return r;
}

/* One beacon of the access point: its Timestamp and its TWT element
 * (empty when it has none). */
struct beacon {
    uint64_t tsf = 0;
    std::vector<uint8_t> twt;
};

/* The access point's beacons in air order, their elements walked with
 * every length checked. */
std::vector<beacon> beacons(const std::string &pcap)
{
    std::vector<host::air_rx_capture> frames;
    std::string why;
    std::vector<beacon> out;
    if (!host::air_pcap_read(pcap, frames, &why))
        return out;
    constexpr size_t kBody = 24 + 12;
    for (const host::air_rx_capture &f : frames) {
        const std::vector<uint8_t> &b = f.frame;
        if (b.size() < kBody || b[0] != 0x80 || host::air_mac_str(&b[10]) != kAp)
            continue;
        beacon bc;
        for (int i = 0; i < 8; i++)
            bc.tsf |= (uint64_t)b[24 + i] << (8 * i);
        /* The frame check sequence, when the capture keeps it, is not an element. */
        for (size_t at = kBody; at + 2 <= b.size() && at + 2 + b[at + 1] <= b.size(); at += 2 + b[at + 1])
            if (b[at] == twt_rig::kTwtElementId)
                bc.twt.assign(b.begin() + at, b.begin() + at + 2 + b[at + 1]);
        out.push_back(bc);
    }
    return out;
}

/* tshark's view of each beacon of the access point: its Timestamp, the
 * length of its TWT element (-1 without one) and the negotiation type
 * tshark decodes ("" where it does not decode the element: tshark 4.0
 * reads the sets of no broadcast element, and none of one set). */
struct ts_beacon {
    uint64_t tsf = 0;
    int twt_len = -1;
    std::string neg_type;
};

std::vector<ts_beacon> tshark_beacons(const std::string &pcap)
{
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.fc.type_subtype == 8 && wlan.sa == " + kAp +
        "' -T fields -E separator=, -E aggregator=';' -e wlan.fixed.timestamp -e wlan.tag.number -e wlan.tag.length"
        " -e wlan.twt.neg_type 2>/dev/null");
    std::vector<ts_beacon> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> f;
        std::istringstream ls(l);
        for (std::string x; std::getline(ls, x, ',');)
            f.push_back(x);
        f.resize(4);
        ts_beacon b;
        b.tsf = f[0].empty() ? 0 : std::stoull(f[0]);
        std::vector<std::string> nums, lens;
        std::istringstream ns(f[1]), lns(f[2]);
        /* tshark lists no Tag length for extension elements (255). */
        for (std::string x; std::getline(ns, x, ';');)
            if (x != "255")
                nums.push_back(x);
        for (std::string x; std::getline(lns, x, ';');)
            lens.push_back(x);
        for (size_t i = 0; i < nums.size() && i < lens.size(); i++)
            if (nums[i] == "216")
                b.twt_len = std::stoi(lens[i]);
        b.neg_type = f[3];
        v.push_back(b);
    }
    return v;
}

/* The TWT field of a set names the next target wake time: the first TSF
 * not before the beacon's with those bits 10-25, at most one interval on. */
uint64_t twt_after(uint64_t tsf, uint32_t twt16)
{
    const uint64_t base = (tsf >> 10) & 0xFFFF;
    const uint64_t ahead = (twt16 - base) & 0xFFFF;
    return ((tsf >> 10) + ahead) << 10;
}

TEST(TwtBroadcastE2e, HostScheduleInEveryBeaconAndAStationsScheduleOfItsOwn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string join = std::string("air twt-setup ") + kSta + " " + kAp +
                             " token=9 broadcast=0 interval=102400 mantissa=100 duration=8192\n";
    const run_out r = run("twt_btwt_beacons", "mode=2,badd=1", "sleep 1s\n" + join + "sleep 1s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("twt-drv step badd=1"), std::string::npos) << r.out;
    /* The station's request for id 0 made schedule 2, the lowest free id. */
    EXPECT_NE(r.out.find("<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 9 broadcast [id 2 accept "
                         "interval 102400 us duration 8192 us persistence 255]"),
              std::string::npos)
        << r.out;
    /* wlanhost prints the element of the beacons that carry one. */
    EXPECT_NE(r.out.find("<- btwt: vdev 0 02:0a:f5:10:20:31 [id 1 accept interval 102400 us duration 8192 us twt 0x"),
              std::string::npos)
        << r.out;
    const std::vector<beacon> bs = beacons(r.pcap);
    size_t first = 0;
    while (first < bs.size() && bs[first].twt.empty())
        first++;
    ASSERT_LT(first + 5, bs.size()) << "beacons with the schedule";
    const std::vector<ts_beacon> ts = tshark_beacons(r.pcap);
    ASSERT_EQ(ts.size(), bs.size()) << "tshark reads every beacon";
    for (size_t i = first; i < bs.size(); i++) {
        SCOPED_TRACE("beacon " + std::to_string(i));
        EXPECT_EQ(ts[i].tsf, bs[i].tsf);
        EXPECT_EQ(ts[i].twt_len, (int)bs[i].twt.size() - 2) << "tshark finds the element in every beacon";
        if (ts[i].twt_len >= 15)
            EXPECT_EQ(ts[i].neg_type, "0x02") << "broadcast negotiation";
    }
    uint64_t last_twt = 0;
    bool members_seen = false;
    for (size_t i = first; i < bs.size(); i++) {
        SCOPED_TRACE("beacon " + std::to_string(i));
        const std::vector<bset> sets = twt_rig::bsets(bs[i].twt);
        ASSERT_GE(sets.size(), 1u);
        const bset &s = sets[0];
        EXPECT_EQ(s.id, 1u);
        EXPECT_EQ(s.cmd, 4u) << "Accept";
        EXPECT_EQ(s.persistence, 255u);
        EXPECT_EQ(s.recommendation, 0u);
        EXPECT_EQ(s.mantissa << s.exp, kIntvlUs);
        EXPECT_EQ(s.dur * 256u, 8192u);
        EXPECT_EQ(sets.back().last, 1u);
        const uint64_t twt = twt_after(bs[i].tsf, s.twt16);
        EXPECT_LE(twt - bs[i].tsf, kIntvlUs) << "the next SP, at most one interval on";
        if (last_twt != 0)
            EXPECT_EQ((twt - last_twt) % kIntvlUs, 0u) << "SPs a whole number of intervals apart";
        last_twt = twt;
        if (sets.size() == 2) {
            EXPECT_EQ(sets[1].id, 2u);
            members_seen |= sets[1].sched == 1;
        }
    }
    EXPECT_TRUE(members_seen) << "the station's schedule shows its member";
}

TEST(TwtBroadcastE2e, TeardownAndUpdateCountDownThroughTheBeacons)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const run_out r = run("twt_btwt_persist",
                          "mode=2,badd=1,wait=500,bdel=1:3,wait=1000,badd=2,wait=500,bupd=2:2,wait=1000",
                          "sleep 4s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("twt-drv step bupd=2:2"), std::string::npos) << r.out;
    const std::vector<beacon> bs = beacons(r.pcap);
    /* The teardown of 1: Reject with persistence 3, 2, 1, 0, then no set. */
    std::vector<uint32_t> td;
    size_t after = 0;
    for (size_t i = 0; i < bs.size(); i++) {
        const auto sets = twt_rig::bsets(bs[i].twt);
        if (sets.size() == 1 && sets[0].id == 1 && sets[0].cmd == 7) {
            td.push_back(sets[0].persistence);
            after = i + 1;
        }
    }
    EXPECT_EQ(td, (std::vector<uint32_t>{3, 2, 1, 0}));
    ASSERT_LT(after, bs.size());
    EXPECT_TRUE(bs[after].twt.empty()) << "the next beacon omits the torn-down schedule";
    /* The update of 2: the old and the new set, both Alternate, three
     * times, then the new set alone with Accept and persistence 255. */
    std::vector<uint32_t> up;
    size_t last_alt = 0;
    for (size_t i = 0; i < bs.size(); i++) {
        const auto sets = twt_rig::bsets(bs[i].twt);
        if (sets.size() == 2 && sets[0].cmd == 5 && sets[1].cmd == 5) {
            EXPECT_EQ(sets[0].mantissa << sets[0].exp, kIntvlUs);
            EXPECT_EQ(sets[1].mantissa << sets[1].exp, 2 * kIntvlUs);
            EXPECT_EQ(sets[0].persistence, sets[1].persistence);
            up.push_back(sets[0].persistence);
            last_alt = i;
        }
    }
    EXPECT_EQ(up, (std::vector<uint32_t>{2, 1, 0}));
    ASSERT_LT(last_alt + 2, bs.size());
    for (size_t i = last_alt + 1; i < last_alt + 3; i++) {
        const auto sets = twt_rig::bsets(bs[i].twt);
        ASSERT_EQ(sets.size(), 1u) << "beacon " << i;
        EXPECT_EQ(sets[0].cmd, 4u);
        EXPECT_EQ(sets[0].persistence, 255u);
        EXPECT_EQ(sets[0].mantissa << sets[0].exp, 2 * kIntvlUs) << "the new parameters in force";
    }
}

}  // namespace

namespace {

/* The vdev's SP notifications the driver prints, in order: {inside, next}. */
std::vector<std::pair<uint32_t, uint32_t>> sp_notifications(const std::string &out)
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        unsigned vdev, inside, next;
        const size_t at = l.find("twt-drv msg kind=5 ");
        if (at != std::string::npos &&
            sscanf(l.c_str() + at, "twt-drv msg kind=5 vdev=%u inside=%u next=%u", &vdev, &inside, &next) == 3)
            v.emplace_back(inside, next);
    }
    return v;
}

/* A station's agreement, end to end: each of its SPs reaches the host as
 * the vdev's notification, inside without a time, outside with the next
 * SP's start 2000 µs early, the starts one interval apart. */
TEST(TwtBroadcastE2e, AgreementSpsReachTheHostAsTheVdevsNotification)
{
    const run_out r = run("twt_sp_notif",
                          "msg",
                          std::string("sleep 1s\nair twt-setup ") + kSta + " " + kAp +
                              " token=7 flow=5 interval=524288 duration=8192\nsleep 2s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    const auto n = sp_notifications(r.out);
    ASSERT_GE(n.size(), 4u) << r.out;
    uint32_t last_next = 0;
    for (size_t i = 0; i < n.size(); i++) {
        SCOPED_TRACE("notification " + std::to_string(i));
        EXPECT_EQ(n[i].first, i % 2 == 0 ? 1u : 0u) << "SP start and end alternate, the start first";
        if (n[i].first == 1) {
            EXPECT_EQ(n[i].second, 0u);
            continue;
        }
        EXPECT_NE(n[i].second, 0u);
        if (last_next != 0)
            EXPECT_EQ((uint32_t)(n[i].second - last_next) % 524288u, 0u);
        last_next = n[i].second;
    }
}

}  // namespace

namespace {

/* The scheduler's registrations as the host sees them: a member of a
 * broadcast schedule is registered (kind 2) once the MAC's integration
 * mode turns on and unregistered (kind 3) when it is forced off; nothing
 * is registered before. */
TEST(TwtBroadcastE2e, IntegrationRegistersTheMemberWithTheScheduler)
{
    const std::string join = std::string("air twt-setup ") + kSta + " " + kAp +
                             " token=9 broadcast=1 interval=102400 mantissa=100 duration=8192\n";
    const run_out r = run("twt_sched_reg",
                          "mode=2,badd=1,wait=2500,sched=1,wait=500,sched=2,wait=300",
                          "sleep 1s\n" + join + "sleep 3s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("twt-drv done"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 9 broadcast [id 1 accept"),
              std::string::npos)
        << r.out;
    const size_t on = r.out.find("twt-drv step sched=1"), off = r.out.find("twt-drv step sched=2");
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    const std::string tail = std::string(" vdev=0 peer=");
    const size_t add = r.out.find("twt-drv msg kind=2" + tail), del = r.out.find("twt-drv msg kind=3" + tail);
    ASSERT_NE(add, std::string::npos) << r.out;
    ASSERT_NE(del, std::string::npos) << r.out;
    EXPECT_GT(add, on) << "no registration before integration";
    EXPECT_LT(add, off);
    EXPECT_GT(del, add);
    EXPECT_EQ(r.out.find("twt-drv msg kind=2", add + 1), std::string::npos) << "registered once";
    for (size_t at : {add, del}) {
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find(std::string("mac=") + kSta), std::string::npos) << line;
    }
}

}  // namespace
