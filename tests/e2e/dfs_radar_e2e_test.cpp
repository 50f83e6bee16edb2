// A radar of the air on the access point's DFS channel, placed by the host
// with "air radar": the PHY's detector report raises signal 16 of "WLAN
// RT0", the DFS maps the hit to its 20 MHz sub-channel and puts it on the
// non-occupancy list, 550 ms later the channel-switch timer suspends and
// resumes transmission, and a later start on the listed channel is refused
// with the NOL status, which wlanhost prints, until the entry expires 30
// minutes later on the virtual clock; the scheduler the radar suspended
// holds the host's data until the channel switch resumes it, as the air's
// capture shows; and the host's USE_NOL test mode.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

struct radar_case {
    const char *what;
    const char *radar;         /* the air radar command */
    const char *listed;        /* the NOL line the image logs */
    const char *refused_start; /* a start the NOL refuses */
};

class DfsRadarE2e : public ::testing::TestWithParam<radar_case> {};

TEST_P(DfsRadarE2e, ARadarOfTheAirFillsTheNolAndTheListedChannelIsRefused)
{
    const radar_case &c = GetParam();
    const std::string script = test_support::run_path(std::string("dfs_radar_") + c.what + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                             "vdev start 0 freq=5260 centre=5290 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:51\n"
                          << c.radar << "\n"
                          << "sleep 2s\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep NOL\n"
                             "log grep DFS_DBG\n"
                             "log grep DFS_SUSPEND\n"
                          << c.refused_start << " status=3\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(std::string("dfs_radar_") + c.what, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find(c.listed), std::string::npos) << out;
    const size_t csa = out.find("DFS_DBG csa_timeout_hdlr pdev_id 0 sched_suspend_status 0 dfs_use_nol 1");
    ASSERT_NE(csa, std::string::npos) << out;
    EXPECT_NE(out.find("DFS_DBG suspend TX pdev_id 0", csa), std::string::npos) << out;
    EXPECT_NE(out.find("DFS_DBG resume TX pdev_id 0", csa), std::string::npos) << out;
    EXPECT_NE(out.find("start refused, status 3 (channel in the DFS non-occupancy list)"), std::string::npos) << out;
    /* Message 128 reaches the scheduler's thread once, which suspends. */
    size_t suspends = 0;
    for (size_t at = out.find("received DFS_SUSPEND msg"); at != std::string::npos;
         at = out.find("received DFS_SUSPEND msg", at + 1))
        suspends++;
    EXPECT_EQ(suspends, 1u) << out;
    EXPECT_NE(out.find("thread_id=" + std::to_string(WLAN_THREAD_ID_SCHED0) + " received DFS_SUSPEND msg"),
              std::string::npos)
        << "on WLAN_SCHED0\n"
        << out;
}

const radar_case kCases[] = {
    {"above",
     "air radar 5260 offset=5",
     "new NOL channel 5300 MHz / 20 MHz",
     "vdev start 0 freq=5300 centre=5290 width=80"},
    {"below",
     "air radar 5260 offset=-25",
     "new NOL channel 5260 MHz / 20 MHz",
     "vdev start 0 freq=5260 centre=5290 width=80"},
};

INSTANTIATE_TEST_SUITE_P(Radars, DfsRadarE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<radar_case> &i) { return std::string(i.param.what); });

struct miss_case {
    const char *what;
    const char *radar; /* a radar that hits no sub-channel of the operating channel, or none */
    const char *seen;  /* what the image's log shows of it, or nullptr */
};

class DfsRadarMissE2e : public ::testing::TestWithParam<miss_case> {};

TEST_P(DfsRadarMissE2e, NothingIsListedAndTheDfsChannelsStillStart)
{
    const miss_case &c = GetParam();
    const std::string script = test_support::run_path(std::string("dfs_miss_") + c.what + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:52\n"
                             "vdev start 0 freq=5260 centre=5290 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:52\n"
                          << c.radar << "\n"
                          << "vdev down 0\n"
                             "log wait\n"
                          << (c.seen != nullptr ? "log grep Invalid\n" : "")
                          << "vdev start 0 freq=5300 centre=5290 width=80\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(std::string("dfs_miss_") + c.what, {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_EQ(out.find("new NOL channel"), std::string::npos) << out;
    EXPECT_EQ(out.find("start refused"), std::string::npos) << out;
    if (c.seen != nullptr)
        EXPECT_NE(out.find(c.seen), std::string::npos) << out;
}

const miss_case kMisses[] = {
    {"none", "wmi echo", nullptr},
    {"another_channel", "air radar 5300 offset=5", nullptr},
    {"beyond_the_channel", "air radar 5260 offset=100", "Invalid num channels: 0"},
};

INSTANTIATE_TEST_SUITE_P(Misses, DfsRadarMissE2e, ::testing::ValuesIn(kMisses),
                         [](const ::testing::TestParamInfo<miss_case> &i) { return std::string(i.param.what); });

// A radar on the operating channel suspends the pdev's scheduler (message
// 128 on "WLAN_SCHED0"): data the host offers afterwards stays in the
// hardware's queues while the clock moves ten beacon intervals, so no data
// frame of the access point is on the air until the host switches the
// channel (a multiple vdev restart onto the 20 MHz primary, off the listed
// sub-channel), whose start check resumes the scheduler; then every held
// frame goes out.  The station's Null, sent after the held interval and
// before the switch, marks the point in the air's capture (air order).
TEST(DfsRadarHoldE2e, NoDataFrameOfTheSuspendedPdevIsOnTheAirUntilTheChannelSwitchResumesIt)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = "02:0a:f5:10:20:55", sta = "02:0a:f5:10:20:56";
    constexpr unsigned before = 3, held = 5;
    const std::string pcap = test_support::run_path("dfs_hold.pcap");
    const std::string script = test_support::run_path("dfs_hold.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac="
                          << ap << "\n"
                          << "vdev start 0 freq=5260 centre=5290 width=80 streams=2\n"
                             "vdev up 0 bssid="
                          << ap << "\n"
                          << "peer create 0 " << ap << "\n"
                          << "air place " << sta << " mhz=5260\n"
                          << "peer create 0 " << sta << "\n"
                          << "peer assoc 0 " << sta << " aid=1 qos=1\n"
                          << "peer set 0 " << sta << " 3 1\n"
                          << "data arp 0 " << ap << " " << sta << " expect=completed target=1\n"
                          << "data udp 0 " << ap << " " << sta << " count=" << before << "\n"
                          << "air radar 5260 offset=5\n"
                             "log grep csa_timeout_hdlr\n"
                          << "data udp 0 " << ap << " " << sta << " count=" << held << " expect=queued\n"
                          << "clock stop\n"
                             "clock step 0 count=10\n"
                             "clock run\n"
                          << "air null " << sta << " " << ap << "\n"
                          << "pdev restart 0 freq=5260 phymode=8\n"
                             "vdev up 0 bssid="
                          << ap << "\n"
                          << "air wait " << sta << " count=" << 1 + before + held << "\n"
                          << "vdev down 0\n"
                             "log wait\n"
                             "log grep DFS_SUSPEND\n"
                             "log grep resume_SCHED\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("dfs_hold", {"--virtual-clock", "--air-pcap", pcap, "--script", script});
    const std::string out = r.out + r.err;
    /* The station's Null (marker) and the access point's data frames, in
     * air order: "N" for the marker, "D" for a data frame. */
    std::string order;
    for (const std::string &row : test_support::lines_of(wlanhost_run::tshark_fields(
             pcap,
             "-e wlan.ta -e wlan.fc.type_subtype -Y '(wlan.ta == " + ap +
                 " && wlan.fc.type == 2) || (wlan.ta == " + sta + " && wlan.fc.type_subtype == 0x0024)'")))
        order += row.rfind(sta, 0) == 0 ? "N" : "D";
    EXPECT_EQ(order, std::string(1 + before, 'D') + "N" + std::string(held, 'D'))
        << "the ARP and the first datagrams before the radar, none of the held ones before the marker\n"
        << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("received DFS_SUSPEND msg"), std::string::npos) << out;
    EXPECT_NE(out.find("DFS_DBG resume_SCHED pdev_id 0"), std::string::npos) << out;
}

/* The image's time (s) of the first log line wlanhost printed that
 * carries text, -1 when none does ("== log: 0.181040 T1 ..."). */
double log_time_of(const std::string &out, const std::string &text)
{
    const size_t at = out.find(text);
    if (at == std::string::npos)
        return -1;
    const size_t line = out.rfind('\n', at) + 1;
    const size_t mark = out.find("== log: ", line);
    if (mark == std::string::npos || mark > at)
        return -1;
    return std::stod(out.substr(mark + 8));
}

// On the virtual clock a listed channel stays refused for the 30 minutes of
// its entry and starts again once the NOL's 3-second check has taken the
// entry out: once the radar's channel-switch timer has run, the clock
// stands and moves in steps of the access point's beacon interval (1500
// TU, so that no step is as long as the 2 s the image allows a timer's
// notification), 1790 s after the radar a start is still refused, 15 s
// later it succeeds.
TEST(DfsRadarExpiryE2e, AListedChannelStartsAgainThirtyMinutesLater)
{
    const std::string script = test_support::run_path("dfs_nol_expiry.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:53\n"
                             "vdev start 0 freq=5260 centre=5290 width=80 streams=2 interval=1500\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:53\n"
                             "air radar 5260 offset=5\n"
                             "log grep csa_timeout_hdlr\n"
                             "vdev down 0\n"
                             "vdev start 0 freq=5300 centre=5290 width=80 status=3\n"
                             "clock stop\n"
                             "clock step 0 count=582\n"
                             "clock step 0 count=582\n"
                             "vdev start 0 freq=5300 centre=5290 width=80 status=3\n"
                             "clock step 0 count=10\n"
                             "clock run\n"
                             "vdev start 0 freq=5300 centre=5290 width=80\n"
                             "log wait\n"
                             "log grep NOL\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("dfs_nol_expiry", {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const double added = log_time_of(out, "new NOL channel 5300 MHz / 20 MHz");
    const double removed = log_time_of(out, "removing NOL 5300 MHz / 20 MHz");
    ASSERT_GE(added, 0) << out;
    ASSERT_GE(removed, 0) << out;
    EXPECT_GT(removed - added, 1800.0) << "not before the 30 minutes";
    EXPECT_LE(removed - added, 1803.5) << "within one 3-second check after them";
    const size_t last_refusal = out.rfind("start refused, status 3 (channel in the DFS non-occupancy list)");
    ASSERT_NE(last_refusal, std::string::npos) << out;
    EXPECT_NE(out.find("vdev 0: started", last_refusal), std::string::npos) << out;
}

// The host's USE_NOL (device parameter 174, the WAL's 76) twice: the test
// mode's 20-minute window starts once, the up access point is the one left
// transmitting, and 20 minutes later on the virtual clock every vdev is
// blocked for the last minute.
TEST(DfsUseNolE2e, TheHostsUseNolStartsItsWindowOnceAndBlocksEveryVdevTwentyMinutesLater)
{
    const std::string script = test_support::run_path("dfs_use_nol.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:54\n"
                             "vdev start 0 freq=5180 width=80 streams=2 interval=1500\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:54\n"
                             "pdev param 174 1\n"
                             "pdev param 174 1\n"
                             "clock stop\n"
                             "clock step 0 count=800\n"
                             "clock run\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep USE_NOL\n"
                             "log grep Blocking\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("dfs_use_nol", {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::string started = " DFS WAL_PDEV_PARAM_SET_USE_NOL command received, Triggered Timer";
    const size_t first = out.find(started);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(started, first + 1), std::string::npos) << "once\n" << out;
    EXPECT_NE(out.find(" DFS WAL_PDEV_PARAM_SET_USE_NOL select AP vdev id 0 to be unpaused & rest all paused"),
              std::string::npos)
        << out;
    const double t0 = log_time_of(out, started);
    const double blocked = log_time_of(
        out, " DFS wal_dfs_disable_nol_tx_timeout_hdlr Blocking all tx activity Timer Triggered for 1 min ");
    ASSERT_GE(blocked, 0) << out;
    EXPECT_NEAR(blocked - t0, 1200.0, 0.01) << out;
}

}  // namespace
