// The host's TWT commands end to end: wlanhost brings an access point up
// with an HE station that is a TWT requester (its association's HE MAC
// capabilities), enables TWT on every MAC, and asks for, pauses, resumes
// and ends an agreement with it.  The TWT Setup and Teardown the access
// point sends are read from the capture by tshark; the completions come
// back as the WMI events wlanhost prints decoded; refusals are answered
// at once, a pdev id naming a MAC the image lacks among them.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";
constexpr const char *kStranger = "02:0a:f5:10:20:77";

std::vector<std::vector<std::string>> rows_of(const std::string &out)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string v; std::getline(ls, v, ',');)
            f.push_back(v);
        f.resize(9);
        rows.push_back(f);
    }
    return rows;
}

TEST(TwtWmiE2e, TheHostAddsPausesResumesAndEndsAnAgreement)
{
    const std::string name = "twt_wmi";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string sta = kSta, ap = kAp, stranger = kStranger;
    std::ofstream(script) << "wlan up\n"
                             "wmi init\n"
                             "vdev create 0 ap mac=" +
                                 ap + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " +
                                 ap + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
                                 " aid=1 qos=1 he=1 he-mac=0x2\nair place " + sta +
                                 "\n"
                                 "twt enable cong=300 mbss=1 slot=20\n"
                                 "sleep 200ms\n"
                                 "twt enable pdev=1\n"
                                 "expect event 0x3e001 pdev=0 status=0\n"
                                 "expect event 0x3e001 pdev=1 status=1\n"
                                 "twt add 0 " +
                                 sta +
                                 " id=1\n"
                                 "sleep 1s\n"
                                 "expect event 0x3e003 vdev=0 mac=" +
                                 sta +
                                 " dialog=1 status=0 interval=524288 duration=8192\n"
                                 "twt pause 0 " +
                                 sta +
                                 " id=1\n"
                                 "sleep 500ms\n"
                                 "expect event 0x3e005 mac=" +
                                 sta +
                                 " dialog=1 status=0\n"
                                 "twt resume 0 " +
                                 sta +
                                 " id=1 size=3\n"
                                 "sleep 500ms\n"
                                 "twt nudge 0 " +
                                 sta +
                                 " id=1 suspend=100 size=1\n"
                                 "twt del 0 " +
                                 sta +
                                 " id=1\n"
                                 "sleep 1s\n"
                                 "twt add 0 " +
                                 stranger +
                                 " id=2\n"
                                 "twt add 0 " +
                                 sta +
                                 " id=3 mantissa=0\n"
                                 "twt invite 0 " +
                                 stranger +
                                 " id=1\n"
                                 "twt remove 0 " +
                                 ap +
                                 " id=1\n"
                                 "expect event 0x3e003 mac=" +
                                 stranger +
                                 " dialog=2 status=3\n"
                                 "expect event 0x3e007 mac=" +
                                 stranger +
                                 " dialog=1 status=2\n"
                                 "expect event 0x3e008 mac=" +
                                 ap +
                                 " dialog=1 status=2\n"
                                 "twt vdev-config 2 0 1\n"
                                 "twt enable pdev=2\n"
                                 "sleep 200ms\n"
                                 "vdev down 0\n"
                                 "log wait\n"
                                 "log grep twt\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--pcap", pcap, "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_TRUE(wlanhost_lines::in_order(out,
                                         {"twt enable: pdev 0 congestion timer 300 ms slot 20 TU flags 0x0",
                                          "twt enable complete: pdev 0 status 0 (done)",
                                          "twt enable complete: pdev 1 status 1 (already enabled)",
                                          "twt add: vdev 0 02:0a:f5:10:20:40 dialog 1 interval 524288 us",
                                          "twt add complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0 (ok) flags"}))
        << out;
    EXPECT_TRUE(
        wlanhost_lines::in_order(out,
                                 {"twt pause complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0",
                                  "twt resume complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0",
                                  "twt delete complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0",
                                  "twt add complete: vdev 0 02:0a:f5:10:20:77 dialog 2 status 3 (invalid parameters)",
                                  "twt add complete: vdev 0 02:0a:f5:10:20:40 dialog 3 status 3 (invalid parameters)",
                                  "twt invite complete: vdev 0 02:0a:f5:10:20:77 dialog 1 status 2 (no such peer)",
                                  "twt remove complete: vdev 0 02:0a:f5:10:20:31 dialog 1 status 2 (no such peer)",
                                  /* The image has one MAC: pdev 2 names none. */
                                  "twt enable complete: pdev 2 status 3 (no such MAC)"}))
        << out;
    /* The accepted agreement's parameters: bit 14 of the flag word. */
    const size_t add_at = out.find("twt add complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0 (ok) flags 0x");
    ASSERT_NE(add_at, std::string::npos) << out;
    const size_t fl = out.find("flags 0x", add_at);
    const uint32_t flags = (uint32_t)std::stoul(out.substr(fl + 8, 8), nullptr, 16);
    EXPECT_NE(flags & (1u << 14), 0u) << out.substr(add_at, 160);
    EXPECT_NE(out.find("interval 524288 us duration 8192 us", add_at), std::string::npos);
    /* The image's own lines. */
    EXPECT_TRUE(wlanhost_lines::in_order(out,
                                         {"wlan_twt_wmi_enable: pdev_id=0, sta_cong_timer_ms=300, pdev-flags=0x0",
                                          "wlan_twt_wmi_add_dialog: vdev_id=0, id=1",
                                          "wlan_twt_wmi_pause_dialog: vdev_id=0, id=1",
                                          "wlan_twt_wmi_resume_dialog: vdev_id=0, id=1, next_twt_size=3",
                                          "wlan_twt_wmi_nudge_dialog: vdev_id=0, id=1, suspend_duration_ms=100, "
                                          "next_twt_size=1",
                                          "wlan_twt_wmi_del_dialog: vdev_id=0, id=1, b_twt_persistence=0",
                                          "AP TWT: Cant find peer lsb_mac=10:20:77",
                                          "wlan_twt_wmi_vdev_config error: Mac_id 1 is wrong. Max mac value:1"}))
        << out;
    /* No completion for the nudge. */
    EXPECT_EQ(out.find("twt nudge complete"), std::string::npos);

    /* tshark: the access point's TWT Setup (action 6) for the host's
     * agreement, the Information frames of its pause and resume (action
     * 11, the resume's with a 64-bit next TWT), then its Teardown (action
     * 7) of the same flow. */
    const auto rows = rows_of(test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.fixed.category_code == 22 && wlan.sa == " + ap +
        " && wlan.fc.retry == 0' -T fields -E separator=, -E occurrence=f -e wlan.s1g.action -e wlan.twt.flow_id"
        " -e wlan.twt.wake_interval_exp -e wlan.twt.wake_interval_mantissa -e wlan.twt.nom_min_twt_wake_duration"
        " -e wlan.twt.individual_flow_id -e wlan.s1g.twt_information.control.twt_flow_identifier"
        " -e wlan.s1g.twt_information.control.next_twt_subfield_size -e wlan.s1g.twt_information.next_twt64"
        " 2>/dev/null"));
    std::string actions;
    for (const auto &row : rows)
        actions += row[0] + " ";
    ASSERT_GE(rows.size(), 2u) << out;
    const auto &setup = rows.front();
    ASSERT_EQ(setup[0], "6") << actions;
    EXPECT_EQ(std::stoul(setup[3]) << std::stoul(setup[2]), 524288u);
    EXPECT_EQ(std::stoul(setup[4]) * 256, 8192u);
    const auto &td = rows.back();
    ASSERT_EQ(td[0], "7") << actions;
    EXPECT_EQ(td[5], setup[1]) << "the teardown names the agreement's flow";
    std::vector<std::string> sizes;
    std::string next;
    for (const auto &row : rows)
        if (row[0] == "11") {
            EXPECT_EQ(row[6], setup[1]) << "an information frame of the agreement's flow";
            sizes.push_back(row[7]);
            if (!row[8].empty())
                next = row[8];
        }
    /* The pause's frame carries no next TWT, the resume's 64 bits: the
     * value wlanhost read from the same frame. */
    EXPECT_EQ(sizes, (std::vector<std::string>{"0x00", "0x03"})) << actions;
    const std::string tag = "<- air twt information from 02:0a:f5:10:20:31 to 02:0a:f5:10:20:40 flow ";
    const size_t nt = out.find(" next twt ", out.find(tag));
    ASSERT_NE(nt, std::string::npos) << out;
    ASSERT_FALSE(next.empty()) << actions;
    EXPECT_EQ(std::stoull(next, nullptr, 0), std::stoull(out.substr(nt + 10)));
}

}  // namespace

namespace {

/* The host's and the station's requests the access point refuses or
 * renegotiates, through the WMI front and the air: an add equal to the
 * agreement changes nothing; a new wake duration the silenced station never
 * acknowledges is sent four times and the old agreement stays; an add the
 * silenced station loses leaves no agreement and its flow id goes to the
 * next one; a station holds seven agreements at most; and once the host
 * puts U-APSD in force on the station (its AP power-save parameter), its
 * request is rejected with a flow free and the host's add refused. */
TEST(TwtWmiE2e, RefusalsRenegotiationAndLostSetups)
{
    const std::string name = "twt_wmi_refuse";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string sta = kSta, ap = kAp;
    const std::string add = "twt add 0 " + sta;
    std::string s = "wlan up\nwmi init\nvdev create 0 ap mac=" + ap +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap +
                    "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1 qos=1 he=1 he-mac=0x2\nair place " +
                    sta + "\ntwt enable\nsleep 200ms\n";
    s += add + " id=1\nsleep 500ms\nexpect event 0x3e003 mac=" + sta + " dialog=1 status=0\n";
    s += add + " id=1\nsleep 300ms\n";
    s += "air silence " + sta + "\n" + add + " id=1 duration=16384\nsleep 1s\n";
    s += add + " id=2\nsleep 1s\nair silence " + sta + " off\n";
    for (int id = 3; id <= 8; id++)
        s += add + " id=" + std::to_string(id) + "\nsleep 300ms\n";
    s += add + " id=9\nsleep 300ms\n";
    s += "air twt-setup " + sta + " " + ap + " token=5\nsleep 300ms\n";
    s += "twt del 0 " + sta + " id=8\nsleep 300ms\n";
    s += "peer ap-ps-param 0 " + sta + " 0 0xff\nsleep 100ms\nair twt-setup " + sta + " " + ap +
         " token=7\nsleep 300ms\n" + add + " id=10\nsleep 300ms\n";
    s += "vdev down 0\nlog wait\nlog grep twt\n";
    std::ofstream(script) << s;
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--pcap", pcap, "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    /* The access point's TWT Setup frames as tshark reads them (the MAC's
     * retries of a frame carry the Retry bit): token, command, flow,
     * wake duration in 256 us units, TWT Request. */
    const std::string frames = test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.s1g.action == 6 && wlan.sa == " + ap +
        " && wlan.fc.retry == 0' -T fields -E separator=, -E occurrence=f -e wlan.fixed.dialog_token"
        " -e wlan.twt.setup_cmd -e wlan.twt.flow_id -e wlan.twt.nom_min_twt_wake_duration -e wlan.twt.requester"
        " 2>/dev/null");
    EXPECT_EQ(frames,
              /* dialog 1; its equal add sends nothing */
              "0x00,4,1,32,0\n"
              /* the new wake duration, four times, never acknowledged */
              "0x00,4,1,64,0\n0x00,4,1,64,0\n0x00,4,1,64,0\n0x00,4,1,64,0\n"
              /* dialog 2, lost, then dialog 3 on the same flow */
              "0x00,4,2,32,0\n0x00,4,2,32,0\n"
              /* dialogs 4 to 8; dialog 9 is an eighth and sends nothing */
              "0x00,4,3,32,0\n0x00,4,4,32,0\n0x00,4,5,32,0\n0x00,4,6,32,0\n0x00,4,7,32,0\n"
              /* the station's requests: no flow left, then, with dialog 8
               * ended, U-APSD in force */
              "0x05,7,0,32,0\n0x07,7,0,32,0\n")
        << out;
    /* Each Accept's target wake time lies 32768 us after a beacon of the
     * vdev (beacon interval 100 TU). */
    std::istringstream twts(
        test_support::shell_output("tshark -r " + pcap + " -Y 'wlan.s1g.action == 6 && wlan.sa == " + ap +
                                   " && wlan.twt.setup_cmd == 4' -T fields -e wlan.twt.target_wake_time 2>/dev/null"));
    uint32_t accepts = 0;
    for (std::string line; std::getline(twts, line); accepts++)
        EXPECT_EQ(std::stoull(line) % (100 * 1024), 32768u) << line;
    EXPECT_EQ(accepts, 12u);
    /* Agreements the host hears of: dialog 1 once, then 3 to 8 on flows
     * 2 to 7; none for the lost, the eighth and the refused adds. */
    EXPECT_EQ(wlanhost_lines::count_of(out, "twt add complete: vdev 0 02:0a:f5:10:20:40 dialog 1 status 0"), 1u);
    for (int id = 3; id <= 8; id++)
        EXPECT_EQ(wlanhost_lines::count_of(out,
                                           "twt add complete: vdev 0 02:0a:f5:10:20:40 dialog " + std::to_string(id) +
                                               " status 0 (ok) flags 0x400" + std::to_string(id - 1)),
                  1u)
            << id;
    EXPECT_EQ(wlanhost_lines::count_of(out, "twt add complete"), 7u) << out;
    EXPECT_NE(out.find("AP power-save parameter: vdev 0 peer 02:0a:f5:10:20:40 param 0 value 255"), std::string::npos);
    EXPECT_TRUE(wlanhost_lines::in_order(
        out,
        {"ap_twt_session_state_renegotiating_event failed after 4 attempts for peer=", "2: UAPSD+TWT Not allowed"}))
        << out;
    /* After the failed renegotiation the agreement keeps its 8192 us, not
     * the 16384 us asked for: the image's SP starts and stops after it, by
     * the times of its log records.  The timer's handlers run late by
     * whatever the machine's load costs them, so the median SP is read. */
    const size_t failed = out.find("ap_twt_session_state_renegotiating_event failed");
    const std::string sp = "ap_twt_xgap_sp_start_stop_notif cmd_rsp = 0x5, msg_size = 20, inside_sp = ";
    const auto when = [&](size_t at) {
        const size_t t = out.rfind("== log: ", at) + 8;
        return (uint64_t)(std::stod(out.substr(t, out.find(' ', t) - t)) * 1e6 + 0.5);
    };
    std::vector<uint64_t> held;
    for (size_t start = out.find(sp + "1", failed); start != std::string::npos; start = out.find(sp + "1", start + 1)) {
        const size_t stop = out.find(sp + "0", start);
        if (stop == std::string::npos)
            break;
        held.push_back(when(stop) - when(start));
    }
    ASSERT_FALSE(held.empty()) << out.substr(failed == std::string::npos ? 0 : failed);
    std::sort(held.begin(), held.end());
    const uint64_t median = held[held.size() / 2];
    EXPECT_GT(median, 4096u);
    EXPECT_LT(median, 12288u);
}

}  // namespace

namespace {

/* A station's TWT Information frames: without a next TWT its agreement is
 * suspended (the host hears it paused); with a next TWT already past, in 32
 * or 48 bits, the agreement is paused and resumed at once by the resume
 * timer, and its service periods go on; all=1 suspends every agreement. */
TEST(TwtWmiE2e, StationInformationFramesSuspendAndResume)
{
    const std::string name = "twt_wmi_info";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string sta = kSta, ap = kAp;
    const std::string info = "air twt-info " + sta + " " + ap;
    std::string s = "wlan up\nwmi init\nvdev create 0 ap mac=" + ap +
                    "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap +
                    "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1 qos=1 he=1 he-mac=0x2\nair place " +
                    sta + "\ntwt enable\nsleep 200ms\n";
    s += "twt add 0 " + sta + " id=1\nsleep 500ms\nexpect event 0x3e003 mac=" + sta + " dialog=1 status=0\n";
    s += info + " flow=1\nsleep 300ms\nexpect event 0x3e005 mac=" + sta + " dialog=1 status=0\n";
    s += "twt resume 0 " + sta + " id=1\nsleep 300ms\nexpect event 0x3e006 mac=" + sta + " dialog=1 status=0\n";
    for (const char *next : {"size=1 next=1", "size=2 next=0x10"}) {
        s += info + " flow=1 " + next + "\nsleep 300ms\n";
        s += "expect event 0x3e005 mac=" + sta + " dialog=1 status=0\n";
        s += "expect event 0x3e006 mac=" + sta + " dialog=1 status=0\n";
    }
    s += "sleep 1200ms\ntwt add 0 " + sta + " id=2\nsleep 500ms\n" + info + " flow=0 all=1\nsleep 300ms\n";
    s += "vdev down 0\nlog wait\nlog grep twt\n";
    std::ofstream(script) << s;
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::string pause = "twt pause complete: vdev 0 02:0a:f5:10:20:40 dialog ";
    const std::string resume = "twt resume complete: vdev 0 02:0a:f5:10:20:40 dialog ";
    EXPECT_TRUE(wlanhost_lines::in_order(
        out,
        {"-> air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 1 no next twt",
         (pause + "1 status 0").c_str(),
         (resume + "1 status 0").c_str(),
         "-> air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 1 next twt 1 us",
         (pause + "1 status 0").c_str(),
         (resume + "1 status 0").c_str(),
         "-> air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 1 next twt 16 us",
         (pause + "1 status 0").c_str(),
         (resume + "1 status 0").c_str(),
         "-> air twt information from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 flow 0 all no next twt"}))
        << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, pause + "1 status 0"), 4u) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, pause + "2 status 0"), 1u) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, resume + "1 status 0"), 3u) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, "twt resume complete"), 3u) << out;
    /* The agreement resumed from the past next TWTs keeps its service
     * periods: the image starts several of them in the 1.2 s after. */
    const size_t last = out.find("next twt 16 us");
    const size_t add2 = out.find("twt add: vdev 0 02:0a:f5:10:20:40 dialog 2", last);
    ASSERT_NE(add2, std::string::npos) << out;
    const std::string sp = "ap_twt_xgap_sp_start_stop_notif cmd_rsp = 0x5, msg_size = 20, inside_sp = 1";
    const auto when = [&](size_t at) {
        const size_t t = at + 2;
        return std::stod(out.substr(t, out.find(']', t) - t));
    };
    const double from = when(out.rfind("\n[", last) + 1), to = when(out.rfind("\n[", add2) + 1);
    uint32_t starts = 0;
    for (size_t at = out.find(sp); at != std::string::npos; at = out.find(sp, at + 1)) {
        const size_t t = out.rfind("== log: ", at) + 8;
        const double w = std::stod(out.substr(t, out.find(' ', t) - t));
        starts += w > from && w < to ? 1u : 0u;
    }
    EXPECT_GE(starts, 2u) << out;
}

}  // namespace
