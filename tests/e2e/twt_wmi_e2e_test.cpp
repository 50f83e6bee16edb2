// The host's TWT commands end to end: wlanhost brings an access point up
// with an HE station that is a TWT requester (its association's HE MAC
// capabilities), enables TWT on every MAC, and asks for, pauses, resumes
// and ends an agreement with it.  The TWT Setup and Teardown the access
// point sends are read from the capture by tshark; the completions come
// back as the WMI events wlanhost prints decoded; refusals are answered
// at once, a pdev id naming a MAC the image lacks among them.
#include <gtest/gtest.h>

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
