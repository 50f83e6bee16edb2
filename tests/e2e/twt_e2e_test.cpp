// Individual TWT agreements end to end: wlanhost drives the image with the
// TWT test driver (tests/e2e/partner/twt_driver.cpp), which posts the TWT
// module the enable and the vdev and peer records and prints its host
// messages, while an HE station placed on the air asks for an agreement.
// The access point's TWT frames are read from the capture by tshark and
// decoded again through the image's own TWT decoders.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/image_proc.h"
#include "sched/twt_ap_codec.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";
/* The driver's vdev up gives the TWT module a beacon interval of 100 TU. */
constexpr uint64_t kBeaconUs = 100 * 1024;

struct run_out {
    int code = -1;
    std::string out, log, pcap;
};

run_out run(const std::string &name, const std::string &steps, const std::string &body)
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init\n"
                             "vdev create 0 ap mac="
                          << kAp << "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" << kAp << "\npeer create 0 "
                          << kAp << "\npeer create 0 " << kSta << "\npeer assoc 0 " << kSta
                          << " aid=1 qos=1 he=1\nair place " << kSta << "\n"
                          << body << "vdev down 0\nlog wait\nlog write\n";
    run_out r;
    r.pcap = test_support::run_path(name + ".pcap");
    const std::string log = test_support::run_path(name + ".log");
    auto p = wlanhost_run::start(
        {"--script", script, "--pcap", r.pcap, "--timeout", "60", "--log", log, WLANFW_INT_MLO_PATH},
        {{"TWT_DRIVER", "1"}, {"TWT_DRIVER_STEPS", steps}});
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    r.out = p->out() + p->err();
    r.log = wlanhost_lines::read_text(log);
    return r;
}

/* tshark's fields of the access point's TWT frames (category 22), one
 * vector per frame. */
std::vector<std::vector<std::string>> tshark_twt(const std::string &pcap)
{
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fixed.category_code == 22' -T fields -E separator=, -E occurrence=f -e wlan.s1g.action"
        " -e wlan.fixed.dialog_token -e wlan.twt.setup_cmd -e wlan.twt.flow_id -e wlan.twt.requester"
        " -e wlan.twt.wake_interval_exp -e wlan.twt.wake_interval_mantissa -e wlan.twt.nom_min_twt_wake_duration"
        " -e wlan.twt.target_wake_time -e wlan.twt.implicit -e wlan.twt.individual_flow_id -e wlan.sa 2>/dev/null");
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string v; std::getline(ls, v, ',');)
            f.push_back(v);
        f.resize(12);
        rows.push_back(f);
    }
    return rows;
}

/* The access point's TWT frame bodies from the capture (category first). */
std::vector<std::vector<uint8_t>> ap_twt_bodies(const std::string &pcap)
{
    std::vector<host::air_rx_capture> frames;
    std::string why;
    std::vector<std::vector<uint8_t>> out;
    if (!host::air_pcap_read(pcap, frames, &why))
        return out;
    for (const host::air_rx_capture &f : frames)
        if (f.frame.size() > 26 && (f.frame[0] & 0xFC) == 0xD0 && f.frame[24] == TWT_ACTION_CATEGORY &&
            host::air_mac_str(&f.frame[10]) == kAp)
            out.emplace_back(f.frame.begin() + 24, f.frame.end());
    return out;
}

uint64_t num(const std::string &v) { return v.empty() ? ~0ull : std::stoull(v, nullptr, 0); }

/* The station's TWT frames as the host builds them, octet by octet, and
 * the lines wlanhost prints of TWT frames, cut short ones included. */
TEST(TwtAirHost, FramesGoldenBytesAndLines)
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40}, ap[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    host::air_twt_setup t;
    t.token = 7;
    t.flow = 5;
    t.twt = 0x0102;
    std::vector<uint8_t> hdr = {0xD0, 0x00, 0, 0};
    hdr.insert(hdr.end(), ap, ap + 6);
    hdr.insert(hdr.end(), sta, sta + 6);
    hdr.insert(hdr.end(), ap, ap + 6);
    hdr.insert(hdr.end(), {0, 0});
    std::vector<uint8_t> want = hdr;
    /* Request Type 0x2AE1: TWT Request, Request, Implicit, unannounced, flow 5, exponent 10. */
    want.insert(want.end(), {22, 6, 7, 216, 15, 0x00, 0xE1, 0x2A, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 32, 0x00, 0x02, 0});
    EXPECT_EQ(host::air_twt_setup_frame(sta, ap, t), want);
    want = hdr;
    want.insert(want.end(), {22, 7, 0x83});
    EXPECT_EQ(host::air_twt_teardown_frame(sta, ap, 3, true), want);
    want = hdr;
    want.insert(want.end(), {22, 11, 0x41, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(host::air_twt_info_frame(sta, ap, 1, 2, 0x665544332211ull, false), want);
    EXPECT_EQ(host::air_twt_line(host::air_twt_setup_frame(sta, ap, t)),
              "air twt setup from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 token 7 request flow 5 interval 524288 us "
              "duration 8192 us twt 258 us request implicit");
    EXPECT_EQ(host::air_twt_line(host::air_twt_info_frame(sta, ap, 1, 2, 0x665544332211ull, false)),
              "air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 1 next twt 112516402455057 us");
    EXPECT_EQ(host::air_twt_line(host::air_twt_info_frame(sta, ap, 4, 0, 0, true)),
              "air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 4 all no next twt");
    std::vector<uint8_t> cut = host::air_twt_info_frame(sta, ap, 1, 3, 1, false);
    cut.pop_back();
    EXPECT_EQ(host::air_twt_line(cut), "air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (cut short)");
    cut = host::air_twt_setup_frame(sta, ap, t);
    cut.pop_back();
    EXPECT_EQ(host::air_twt_line(cut), "air twt setup from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 (cut short)");
    EXPECT_EQ(host::air_twt_line(hdr), "");
}

/* The station's frames as tshark reads them. */
TEST(TwtAirHost, StationFramesDecodeWithTshark)
{
    const uint8_t sta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40}, ap[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    host::air_twt_setup t;
    t.token = 9;
    t.flow = 3;
    t.cmd = 2;
    t.trigger = true;
    t.mantissa = 15625;
    t.exponent = 6;
    t.duration = 40;
    t.twt = 123456789;
    std::vector<host::air_tx_report> frames(3);
    frames[0].frame = host::air_twt_setup_frame(sta, ap, t);
    frames[1].frame = host::air_twt_teardown_frame(sta, ap, 4, false);
    frames[2].frame = host::air_twt_info_frame(sta, ap, 2, 1, 0xA1B2C3D4u, true);
    for (auto &f : frames)
        f.mhz = 5180;
    const std::string pcap = test_support::run_path("twt_station.pcap");
    ASSERT_TRUE(host::air_pcap_write(pcap, frames));
    const std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -E occurrence=f -e wlan.s1g.action -e wlan.fixed.dialog_token"
        " -e wlan.twt.setup_cmd -e wlan.twt.flow_id -e wlan.twt.requester -e wlan.twt.trigger"
        " -e wlan.twt.wake_interval_exp -e wlan.twt.wake_interval_mantissa -e wlan.twt.nom_min_twt_wake_duration"
        " -e wlan.twt.target_wake_time -e wlan.twt.individual_flow_id"
        " -e wlan.s1g.twt_information.control.twt_flow_identifier"
        " -e wlan.s1g.twt_information.control.next_twt_subfield_size -e wlan.s1g.twt_information.next_twt32"
        " 2>/dev/null");
    EXPECT_EQ(out,
              "6,0x09,2,3,1,1,6,15625,40,123456789,,,,\n"
              "7,,,,,,,,,,4,,,\n"
              "11,,,,,,,,,,,2,0x01,0xa1b2c3d4\n");
}

TEST(TwtE2E, StationRequestIsAcceptedThenTheHostAddsAndDeletesAnAgreement)
{
    const run_out r = run("twt_request",
                          "msg,add=3,msg,del=3,msg,del=9",
                          std::string("sleep 1s\nair twt-setup ") + kSta + " " + kAp +
                              " token=7 flow=5 interval=524288 duration=8192\nsleep 1s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    /* TWT enabled on the MAC, and its message. */
    EXPECT_NE(r.log.find("AP TWT enable on MAC 0"), std::string::npos) << r.log;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"twt-drv msg kind=0 pdev=0",
         /* The driver's delete-all on a vdev without sessions. */
         "twt-drv msg kind=4 vdev=0 type=2 dialog=255 status=1 mac=ff:ff:ff:ff:ff:ff",
         "twt-drv ready",
         "twt-drv msg kind=4 vdev=0 type=1 dialog=1 status=0 mac=02:0a:f5:10:20:40 sets=1 flow=1 cmd=4 "
         "intvl=524288 dura=8192",
         "twt-drv step add=3",
         "twt-drv msg kind=4 vdev=0 type=1 dialog=3 status=0 mac=02:0a:f5:10:20:40 sets=1 flow=2",
         "twt-drv step del=3",
         "twt-drv msg kind=4 vdev=0 type=2 dialog=3 status=0 mac=02:0a:f5:10:20:40",
         "twt-drv msg kind=4 vdev=0 type=2 dialog=9 status=1 mac=02:0a:f5:10:20:40"}));
    /* wlanhost's own lines and the image's come through different
     * threads: each is looked for on its own. */
    EXPECT_NE(r.out.find("-> air twt setup from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 token 7 request flow 5 "
                         "interval 524288 us duration 8192 us"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 7 accept flow 1 "
                         "interval 524288 us duration 8192 us"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<- air twt teardown from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 flow 2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.log.find("ap_twt_del_dialog[unknown dialog_id]: peer="), std::string::npos);

    /* tshark: the accept, the unsolicited setup, the teardown. */
    const auto rows = tshark_twt(r.pcap);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    const auto &acc = rows[0];
    EXPECT_EQ(num(acc[0]), 6u);
    EXPECT_EQ(num(acc[1]), 7u) << "the station's dialog token";
    EXPECT_EQ(num(acc[2]), 4u) << "Accept";
    EXPECT_EQ(num(acc[3]), 1u) << "the AP's flow id";
    EXPECT_EQ(num(acc[4]), 0u) << "TWT Request clear";
    EXPECT_EQ(num(acc[6]) << num(acc[5]), 524288u);
    EXPECT_EQ(num(acc[7]) * 256, 8192u);
    EXPECT_EQ(num(acc[8]) % kBeaconUs, 32768u) << "32768 us after the beacon reference";
    const auto &add = rows[1];
    EXPECT_EQ(num(add[0]), 6u);
    EXPECT_EQ(num(add[1]), 0u) << "unsolicited: dialog token 0";
    EXPECT_EQ(num(add[2]), 4u);
    EXPECT_EQ(num(add[3]), 2u);
    EXPECT_EQ(num(add[4]), 0u);
    EXPECT_EQ(num(add[9]), 1u) << "Implicit";
    EXPECT_EQ(num(add[6]) << num(add[5]), 524288u);
    EXPECT_EQ(num(add[7]), 32u);
    const auto &td = rows[2];
    EXPECT_EQ(num(td[0]), 7u);
    EXPECT_EQ(num(td[10]), 2u);

    /* The same frames through the image's own decoders give back the
     * parameters they were built from. */
    const auto bodies = ap_twt_bodies(r.pcap);
    ASSERT_EQ(bodies.size(), 3u);
    twt_setup_details d{};
    ASSERT_EQ(twt_parse_setup_frame(&d, bodies[0].data(), (uint32_t)bodies[0].size(), nullptr), 0u);
    EXPECT_EQ(d.dialog_token, 7u);
    EXPECT_EQ(d.sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
    EXPECT_EQ(d.sets[0].flow_id, 1u);
    EXPECT_EQ(d.sets[0].wake_intvl_us, 524288u);
    EXPECT_EQ(d.sets[0].wake_dura_us, 8192u);
    EXPECT_EQ(d.sets[0].target_wake_time, num(acc[8]));
    ASSERT_EQ(twt_parse_setup_frame(&d, bodies[1].data(), (uint32_t)bodies[1].size(), nullptr), 0u);
    EXPECT_NE(d.twt_ie.flags & TWT_IE_F_UNSOLICITED, 0u);
    EXPECT_EQ(d.sets[0].flow_id, 2u);
    EXPECT_NE(d.sets[0].flags & TWT_PS_F_IMPLICIT, 0u);
    EXPECT_EQ(d.sets[0].flags & TWT_PS_F_REQUEST, 0u);
    twt_teardown t{};
    ASSERT_EQ(twt_parse_teardown_frame(&t, bodies[2].data(), (uint32_t)bodies[2].size()), 0u);
    EXPECT_EQ(t.flow_id, 2u);
    EXPECT_EQ(t.all, 0u);
}

/* The station's own teardown ends its agreement with status 7; a request
 * with the Trigger bit from a station without trigger-enabled TWT is
 * answered with a Reject while the vdev beacons. */
TEST(TwtE2E, StationTeardownAndTriggerRefusal)
{
    const std::string setup = std::string("air twt-setup ") + kSta + " " + kAp;
    const run_out r =
        run("twt_teardown",
            "",
            "sleep 1s\n" + setup + " token=7 flow=5\nsleep 1s\nair twt-teardown " + kSta + " " + kAp +
                " flow=1\nsleep 1s\n" + setup + " token=8 trigger=1\nsleep 1s\n" + setup + " token=8\nsleep 1s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(
        wlanhost_lines::in_order(r.out,
                                 {"twt-drv msg kind=4 vdev=0 type=1 dialog=1 status=0",
                                  "-> air twt teardown from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 1",
                                  "twt-drv msg kind=4 vdev=0 type=2 dialog=1 status=7 mac=02:0a:f5:10:20:40",
                                  "-> air twt setup from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 token 8",
                                  "<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 8 reject"}));
    /* The same token again: dropped without an answer. */
    EXPECT_NE(r.log.find("AP TWT duplicate dialog token(8) received"), std::string::npos) << r.log;
    const auto rows = tshark_twt(r.pcap);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(num(rows[1][2]), 7u) << "Reject";
    EXPECT_EQ(num(rows[1][4]), 0u);
}

/* A silenced station's accept is lost: no session, and the next request
 * gets the same flow id; a teardown-all it never acknowledges is tried 4
 * times, then its agreements end and the host hears status 5. */
TEST(TwtE2E, SilencedStationLosesTheAcceptAndTheTeardownAll)
{
    const std::string sta = kSta, setup = std::string("air twt-setup ") + kSta + " " + kAp;
    const run_out r =
        run("twt_silenced",
            "msg,peer=02:0a:f5:10:20:5e,del=255,msg",
            "sleep 1s\nair silence " + sta + "\n" + setup + " token=7\nsleep 1s\nair silence " + sta + " off\n" +
                setup + " token=8\nsleep 1s\nair silence " + sta + "\npeer create 0 02:0a:f5:10:20:5e\nsleep 2s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(
        wlanhost_lines::in_order(r.out,
                                 {"twt-drv ready",
                                  "twt-drv msg kind=4 vdev=0 type=1 dialog=1 status=0",
                                  "twt-drv step del=255",
                                  "twt-drv msg kind=4 vdev=0 type=2 dialog=255 status=5 mac=02:0a:f5:10:20:40"}));
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 7 accept flow 1",
         "<- air twt setup from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 token 8 accept flow 1"}));
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "twt-drv msg kind=4 vdev=0 type=1"), 1u) << r.out;
    /* Four teardown-all frames of the image's own (the MAC's retries of
     * each carry the Retry bit). */
    const std::string td = test_support::shell_output(
        "tshark -r " + r.pcap +
        " -Y 'wlan.s1g.action == 7 && wlan.fc.retry == 0' -T fields -e wlan.twt.individual_flow"
        " 2>/dev/null | wc -l");
    EXPECT_EQ(std::stoul(td), 4u) << r.out;
}

/* The MAC's disable (reason 3) tears the station's agreement down with a
 * teardown-all and ends in the delete-all event with status 12, then the
 * MAC's disable message. */
TEST(TwtE2E, DisableEndsEveryAgreementWithItsStatus)
{
    const run_out r = run("twt_disable",
                          "msg,disable=3",
                          std::string("sleep 1s\nair twt-setup ") + kSta + " " + kAp + " token=7\nsleep 2s\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"twt-drv msg kind=4 vdev=0 type=1 dialog=1 status=0",
                                          "twt-drv step disable=3",
                                          "twt-drv msg kind=4 vdev=0 type=2 dialog=255 status=12 mac=ff:ff:ff:ff:ff:ff",
                                          "twt-drv msg kind=1 pdev=0"}));
    EXPECT_NE(r.out.find("<- air twt teardown from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 flow 0 all"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.log.find("AP TWT disable on MAC:0"), std::string::npos) << r.log;
}

/* The station's agreement as the access point's Accept on the air gives
 * it: the first SP's start (Target Wake Time), the interval and the wake
 * duration, in µs. */
struct sp_plan {
    uint64_t twt = 0, interval = 0, duration = 0;
    /* Whether TSF t lies inside one of the SPs, both ends included. */
    bool inside(uint64_t t) const { return t >= twt && (t - twt) % interval <= duration; }
};

/* What one run of the scenario below puts on the air and sends. */
struct hold_run {
    run_out r;
    sp_plan plan;
    std::vector<uint64_t> sent;  /* when wlanhost sent each data frame (its clock, the TSF's) */
    std::vector<uint64_t> aired; /* the radiotap TSFT of each data frame to the station */
};

/* The station asks for an agreement (interval 102400 µs, wake duration
 * 16384 µs); then bursts of three ARP requests to it, each burst waited
 * for until it is acknowledged, 23 ms apart; then the station suspends
 * its agreement with a TWT Information frame. */
hold_run run_hold(const std::string &name, const std::string &steps, bool awake)
{
    std::string body = std::string("peer set 0 ") + kSta + " 3 1\n" +
                       (awake ? std::string("air twt-awake ") + kSta + "\n" : std::string()) +
                       "sleep 1s\nair twt-setup " + kSta + " " + kAp +
                       " token=7 flow=5 interval=102400 mantissa=100 duration=16384\nsleep 1s\n";
    for (int i = 0; i < 10; i++)
        body += std::string("data arp 0 ") + kAp + " " + kSta +
                " expect=completed target=" + std::to_string(1 + 3 * i) + " count=3\nsleep 23ms\n";
    body += std::string("air twt-info ") + kSta + " " + kAp + " flow=1\nsleep 300ms\n";
    hold_run h;
    h.r = run(name, steps, body);
    const std::string acc = test_support::shell_output(
        "tshark -r " + h.r.pcap +
        " -Y 'wlan.s1g.action == 6 && wlan.twt.setup_cmd == 4' -T fields -E separator=, -E occurrence=f"
        " -e wlan.twt.target_wake_time -e wlan.twt.wake_interval_exp -e wlan.twt.wake_interval_mantissa"
        " -e wlan.twt.nom_min_twt_wake_duration 2>/dev/null");
    std::istringstream a(acc);
    std::string f[4];
    for (std::string &v : f)
        std::getline(a, v, ',');
    h.plan.twt = num(f[0]);
    h.plan.interval = num(f[2]) << num(f[1]);
    h.plan.duration = num(f[3]) * 256;
    std::istringstream t(
        test_support::shell_output("tshark -r " + h.r.pcap + " -Y 'wlan.da == " + kSta +
                                   " && wlan.fc.type == 2' -T fields -e radiotap.mactime 2>/dev/null"));
    for (std::string line; std::getline(t, line);)
        h.aired.push_back(num(line));
    std::istringstream o(h.r.out);
    for (std::string line; std::getline(o, line);)
        if (line.find("-> tx data ARP request") != std::string::npos && line.size() > 2 && line[0] == '[')
            h.sent.push_back((uint64_t)(std::stod(line.substr(1)) * 1e6));
    return h;
}

/* With the MAC option of the TWT peer commands, the MAC holds the TWT
 * station's frames outside its service periods: frames the host sends
 * between two SPs reach the air in the next one, read from the capture
 * against the agreement the access point's Accept announced.  Without
 * the option the same frames go out when they are sent. */
TEST(TwtE2E, TheMacSendsATwtStationsFramesOnlyInsideItsServicePeriods)
{
    struct row {
        const char *name;
        const char *steps;
        bool held;
    };
    const row rows[] = {
        {"twt_mac_hold", "macpeer=1", true},
        {"twt_mac_free", "", false},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        /* The station the frames reach between its SPs is kept
         * acknowledging: they are counted as sent while it slept. */
        const hold_run h = run_hold(w.name, w.steps, !w.held);
        ASSERT_EQ(h.r.code, 0) << h.r.out;
        ASSERT_EQ(h.plan.interval, 102400u) << h.r.out;
        ASSERT_EQ(h.plan.duration, 16384u);
        ASSERT_EQ(h.sent.size(), 30u) << h.r.out;
        /* Every frame went out once and was acknowledged (the script's
         * expect=completed). */
        ASSERT_EQ(h.aired.size(), 30u) << h.r.out;
        /* The MAC model takes a PPDU's receivers awake or asleep when it
         * takes the command; on a loaded machine the PPDU's time on the air
         * can come later than that, so a PPDU the MAC began inside an SP
         * may carry a time just past its end.  Past the SP's end by more
         * than kTailUs is outside whatever the load. */
        constexpr uint64_t kTailUs = 1000;
        uint32_t sent_outside = 0, aired_outside = 0, aired_past_tail = 0;
        for (uint64_t t : h.sent)
            sent_outside += t > h.plan.twt && !h.plan.inside(t) ? 1u : 0u;
        for (uint64_t t : h.aired) {
            ASSERT_GT(t, h.plan.twt) << "after the agreement's first SP began";
            aired_outside += h.plan.inside(t) ? 0u : 1u;
            aired_past_tail += (t - h.plan.twt) % h.plan.interval <= h.plan.duration + kTailUs ? 0u : 1u;
        }
        /* The station's action frame reached the TWT module's uplink-frame
         * callback among the peer's events. */
        EXPECT_NE(h.r.log.find("twt_dbg: peer="), std::string::npos) << h.r.log.substr(0, 2000);
        /* The host sent frames between the SPs in both runs. */
        EXPECT_GT(sent_outside, 3u);
        /* The air counted each frame that reached the station asleep. */
        uint32_t asleep = 0;
        for (size_t at = h.r.out.find("== air: frame sent to a sleeping station "); at != std::string::npos;
             at = h.r.out.find("== air: frame sent to a sleeping station ", at + 1))
            asleep++;
        if (w.held) {
            EXPECT_EQ(asleep, 0u) << "the MAC sent a frame to the sleeping station";
            EXPECT_EQ(aired_past_tail, 0u) << "a frame went out between the station's SPs";
        } else {
            EXPECT_EQ(asleep, aired_outside);
            EXPECT_GT(aired_outside, 0u);
        }
    }
}

}  // namespace
