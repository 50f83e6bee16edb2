// The station's channel-switch offload through the host, on the virtual
// clock: the air's access point announces a switch to channel 40 in ten
// beacon intervals (mode 1: stop transmitting) in each of its beacons; the
// host enables the offload (csa enable) before the station vdev comes up.
// The first announcement pauses the vdev (module 28), repeats change
// nothing, and ten beacon intervals after the announcing beacon the host
// gets event 0x1A001, which wlanhost prints decoded (the CSA element,
// present bit 0, link id 15).  An answer with status 1 leaves the vdev
// paused; the answer with status 0 ends the pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

TEST(CsaE2e, TheStationIsPausedUntilTheHostAnswersTheReportedSwitch)
{
    const std::string name = "csa_station";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 csa-chan=40 csa-count=10 "
                             "csa-mode=1\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "csa enable 1 1\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "expect event 0x1a001 mac=02:0a:f5:00:00:01 mode=1 channel=40 count=10 present=1 link=15\n"
                             "csa resp 1 status=1\n"
                             "csa resp 1\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep csa\n"
                             "log grep incorrect\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("<- wmi event 0x1a001 CSA_HANDLING_EVENTID len 112 tlvs [0x3a:104 0x11:0]"), std::string::npos)
        << out;
    EXPECT_NE(out.find("channel switch: from 02:0a:f5:00:00:01 CSA mode 1 channel 40 count 10, present 0x1, link 15"),
              std::string::npos)
        << out;
    const char *in_order[] = {
        "csa_check_ies_valid chan_valid = 1, tbtt_valid = 1 pcl = 1",
        "pause vdev, csa:a",
        "csa handle ie : enable:1 pause_until_beacon:1, csa state:1",
        "_csa_timer_handler vdev->id 1",
        "CSA_OFFLOAD_WMI_EVENT_SENT  csa_wrap_ext_ver_2_len=0x0 ev_length=0x70",
        "Host has sent incorrect status for vdev id 1",
        "csa_dev_ctx->csa_ctrl.csa_proc_state 2 vdevp->ifPaused 1",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    /* Ten beacon intervals after the announcing beacon, within the virtual
     * clock's step. */
    const int64_t heard = wlanhost_lines::log_time_us(out, "CSA_OFFLOAD_BEACON_CSA_RECV");
    const int64_t fired = wlanhost_lines::log_time_us(out, "_csa_timer_handler");
    ASSERT_GE(heard, 0) << out;
    EXPECT_GE(fired - heard, 10 * 102400);
    EXPECT_LT(fired - heard, 10 * 102400 + 20000);
    /* While the station waits for the switch only the first announcement
     * is taken.  A beacon due at the very tick the switch timer fires may
     * come after the host's answer has resumed the station, and is then a
     * new announcement: only the lines before the timer's count. */
    const size_t timer_at = out.find("_csa_timer_handler");
    size_t recv = 0;
    for (size_t p = out.find("CSA_OFFLOAD_BEACON_CSA_RECV"); p != std::string::npos && p < timer_at;
         p = out.find("CSA_OFFLOAD_BEACON_CSA_RECV", p + 1))
        recv++;
    EXPECT_EQ(recv, 1u) << out;
}

// The air's access point announces its switch to 5200 MHz ten beacon
// intervals ahead, counting down beacon by beacon, and moves there.  Ten
// beacon intervals after the announcing beacon the host gets the report,
// moves the vdev to 5200 MHz with a restart, answers and brings the vdev up
// again; the vdev start there pauses the station again and it stays paused
// until the access point's first beacon on 5200 MHz, which ends the pause.
TEST(CsaE2e, TheStationFollowsItsAccessPointToTheNewChannelAndWaitsForItsBeaconThere)
{
    /* The announcement alone, and with its Extended form, which the
     * station takes first. */
    const struct {
        const char *name, *ecsa, *taken, *expect, *printed;
    } cases[] = {
        {"csa_follow",
         "",
         "CSA_OFFLOAD_BEACON_CSA_RECV, CSA_IE",
         "channel=40 count=10 present=1",
         "CSA mode 1 channel 40 count 10, present 0x1, link 15"},
        {"csa_follow_ecsa",
         " ecsa=1",
         "CSA_OFFLOAD_BEACON_CSA_RECV, XCSA_IE",
         "count=10 present=2",
         "ECSA mode 1 class 115 channel 40 count 10, present 0x2, link 15"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = k.name;
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "scan chanlist\n"
                                 "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                                 "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                 "csa enable 1 1\n"
                                 "vdev start 1 freq=5180 width=80\n"
                                 "peer create 1 02:0a:f5:00:00:01 type=1\n"
                                 "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                                 "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                                 "sleep 300ms\n"
                                 "air csa 02:0a:f5:00:00:01 count=10 mhz=5200 mode=1"
                              << k.ecsa
                              << "\n"
                                 "expect event 0x1a001 mac=02:0a:f5:00:00:01 mode=1 "
                              << k.expect
                              << " link=15\n"
                                 "pdev restart 1 freq=5200\n"
                                 "csa resp 1\n"
                                 "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                                 "sleep 500ms\n"
                                 "vdev down 1\n"
                                 "log wait\n"
                                 "log grep csa\n";
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_NE(out.find("<- wmi event 0x1a001 CSA_HANDLING_EVENTID len 112 tlvs [0x3a:104 0x11:0]"),
                  std::string::npos)
            << out;
        const char *in_order[] = {
            "csa_freq:0x1450",
            "pause vdev, csa:a",
            "_csa_timer_handler vdev->id 1",
            "CSA_OFFLOAD_WMI_EVENT_SENT",
            "csa vdev_start notif,csa ch freq:0x1450",
            "csa_dev_ctx->csa_ctrl.csa_proc_state 0 vdevp->ifPaused 1",
            "unpause vdev id 1",
        };
        size_t at = 0;
        for (const char *line : in_order) {
            const size_t next = out.find(line, at);
            ASSERT_NE(next, std::string::npos) << line << "\n" << out;
            at = next + 1;
        }
        const int64_t heard = wlanhost_lines::log_time_us(out, "CSA_OFFLOAD_BEACON_CSA_RECV");
        const int64_t fired = wlanhost_lines::log_time_us(out, "_csa_timer_handler");
        const int64_t resumed = wlanhost_lines::log_time_us(out, "unpause vdev id 1");
        ASSERT_GE(heard, 0) << out;
        EXPECT_GE(fired - heard, 10 * 102400);
        EXPECT_LT(fired - heard, 10 * 102400 + 20000);
        /* The pause ends at a beacon of the access point on 5200 MHz: on its
     * TBTT grid, after the host's answer. */
        EXPECT_GT(resumed, fired) << out;
        const int64_t off_grid = (resumed - heard) % 102400;
        EXPECT_TRUE(off_grid < 20000 || off_grid > 102400 - 2000) << resumed - heard << "\n" << out;
        /* The announcements the station heard on 5180 MHz counted down; the
     * access point beacons on 5200 MHz without one, so only the first
     * announcement was taken. */
        EXPECT_EQ(out.find("unpause vdev id 1"), out.rfind("unpause vdev id 1")) << out;
        EXPECT_NE(out.find(k.taken), std::string::npos) << out;
        EXPECT_NE(out.find(k.printed), std::string::npos) << out;
    }
}

// The pause of a switch holds the station's data and the first beacon on
// the new channel releases it, as the whole air's capture shows: the host
// sends an ARP request while the station waits for the announced switch
// (it stays queued, never on 5180 MHz, and the restart's flush gives it
// back), and a second one once the vdev is up again on 5200 MHz, before
// the access point's first beacon there; that one goes on the air on
// 5200 MHz right after that beacon, and no frame of the station is on the
// air between the announcement and it.
TEST(CsaE2e, ThePauseHoldsTheStationsDataUntilTheAccessPointsFirstBeaconOnTheNewChannel)
{
    const std::string name = "csa_data_held";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string air = test_support::run_path(name + "-air.pcap");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "csa enable 1 1\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "peer set 1 02:0a:f5:00:00:01 3 1\n"
                             "sleep 300ms\n"
                             "air csa 02:0a:f5:00:00:01 count=10 mhz=5200 mode=1\n"
                             "sleep 200ms\n"
                             "data arp 1 02:0a:f5:10:20:32 02:0a:f5:00:00:01 expect=queued\n"
                             "expect event 0x1a001 mac=02:0a:f5:00:00:01 mode=1 channel=40 count=10 present=1 link=15\n"
                             "pdev restart 1 freq=5200\n"
                             "csa resp 1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "data arp 1 02:0a:f5:10:20:32 02:0a:f5:00:00:01 expect=queued\n"
                             "air wait 02:0a:f5:00:00:01\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep csa\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--seed", "7", "--virtual-clock", "--air-pcap", air, "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    /* The host's view: the first request held, then given back by the
     * restart; the second held before the access point beacons on
     * 5200 MHz, then sent. */
    const std::string sent = "-> tx data ARP request 02:0a:f5:10:20:32 -> 02:0a:f5:00:00:01: buffer ";
    const size_t first = out.find(sent);
    ASSERT_NE(first, std::string::npos) << out;
    const std::string held = out.substr(first + sent.size(), out.find(' ', first + sent.size()) - first - sent.size());
    const std::string given_back = "<- tx release buffer " + held + " drop";
    const std::string in_order[] = {
        "== tx data: buffer " + held + " stays queued in the firmware",
        "channel switch: from 02:0a:f5:00:00:01 CSA mode 1 channel 40 count 10",
        "pdev restart: vdev 1 to 5200 MHz",
        given_back,
        "stays queued in the firmware",
        "mgmt rx: beacon 02:0a:f5:00:00:01 -> ff:ff:ff:ff:ff:ff 5200 MHz",
        "<- air tx mac 0 5200 MHz status 0 fc 0x0801 ra 02:0a:f5:00:00:01 ta 02:0a:f5:10:20:32",
        "unpause vdev id 1",
    };
    size_t at = 0;
    for (const std::string &line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    EXPECT_EQ(out.find(given_back), out.rfind(given_back)) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The air in order: the access point's beacons on 5180 MHz, the
     * announcing ones counting down, then its beacons on 5200 MHz; the
     * station's only data frame follows the first of those. */
    std::istringstream frames(test_support::shell_output(
        "tshark -r " + air +
        " -T fields -E separator=, -e radiotap.channel.freq -e wlan.fc.type_subtype -e wlan.ta -e wlan.ra"
        " -e wlan.csa.channel_switch.count 2>/dev/null"));
    int announced = -1, first_new = -1, data = -1, n = 0;
    std::vector<std::string> station;
    std::vector<int> counts;
    for (std::string l; std::getline(frames, l); n++) {
        std::vector<std::string> f;
        std::istringstream fields(l);
        for (std::string x; std::getline(fields, x, ',');)
            f.push_back(x);
        f.resize(5);
        const bool beacon = f[1] == "0x0008" && f[2] == "02:0a:f5:00:00:01";
        if (beacon && !f[4].empty()) {
            counts.push_back(std::stoi(f[4]));
            if (announced < 0)
                announced = n;
        }
        if (beacon && f[0] == "5200" && first_new < 0)
            first_new = n;
        if (f[2] == "02:0a:f5:10:20:32") {
            station.push_back(f[0] + "," + f[1] + "," + f[3]);
            if (data < 0)
                data = n;
        }
    }
    ASSERT_GE(announced, 0) << "no announcing beacon on the air";
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 10);
    for (size_t i = 1; i < counts.size(); i++)
        EXPECT_EQ(counts[i], counts[i - 1] - 1) << i;
    ASSERT_GT(first_new, announced) << "no beacon on 5200 MHz after the announcement";
    EXPECT_EQ(station, (std::vector<std::string>{"5200,0x0020,02:0a:f5:00:00:01"}));
    EXPECT_EQ(data, first_new + 1) << "the station's data is not the frame right after the first beacon on 5200 MHz";
}

}  // namespace
