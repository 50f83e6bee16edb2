// A multi-burst FTM session of the access point, driven by wlanhost as a
// person drives it against an ASAP responder of the air: its first burst
// of five FTMs ends long before the burst's 128 ms, so the scheduler,
// finding the burst still running, looks again 5 ms after the burst's
// remaining whole milliseconds; finding it over then, the session asks
// for the channel from its next burst's start (a burst period after the
// first burst's), and its burst-period timer starts that burst on the
// channel it holds, without asking again.  Times are the image's, from
// its log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"

namespace rtt_multi_burst_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";

/* What the scheduler adds to a running burst's remaining time, µs. */
constexpr int64_t kSchedPadUs = 5000;

}  // namespace rtt_multi_burst_e2e

using namespace rtt_multi_burst_e2e;

TEST(RttMultiBurstE2E, TheSchedulerWaitsOutTheRunningBurstThenTheSessionAsksTheChannelForItsNextBurst)
{
    const std::string script = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=" +
                               kAp +
                               "\n"
                               "vdev start 0 freq=5180 width=80 streams=2\n"
                               "vdev up 0 bssid=" +
                               kAp + "\npeer create 0 " + kAp + "\nair place " + kAir +
                               " ftm=responder distance=30\nair join 0 " + kAir + " " + kAp + "\npeer create 0 " +
                               kAir + "\nrtt request 0 " + kAir +
                               " frame=ftm count=5 asap=1 bursts=1 duration=11 period=3 report=3\n"
                               "sleep 600ms\n"
                               "log wait\n"
                               "log grep wlan_rtt_init_scheduler\n"
                               "log grep RTT_CHANNEL_SWITCH\n"
                               "log grep burst_periodic_timeout\n"
                               "log grep resp_tsf_h\n";
    wlanhost_run::result r = wlanhost_run::run("rtt_mb_sched", script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* Each scheduler run with a session between its bursts: the next
     * burst's start and the running burst's end from now, then what it
     * chose and how long it waits. */
    const auto diffs =
        wlanhost_lines::log_matches(r.out, "wlan_rtt_init_scheduler => diff1:(-?[0-9]+) diff2:(-?[0-9]+)");
    const auto picks = wlanhost_lines::log_matches(
        r.out, "wlan_rtt_init_scheduler => index:([0-9]+) curr_index:[0-9]+ schedule_timeout:([0-9]+) ");
    const auto reqs = wlanhost_lines::log_matches(
        r.out, "RTT_CHANNEL_SWITCH_REQ  module_id 1 .*start_tsf:0x([0-9a-f]+), flags:([0-9]+)");
    const auto grants = wlanhost_lines::log_matches(r.out, "RTT_CHANNEL_SWITCH_GRANT  ev_id = 0 .*index:([0-9]+)");
    const auto period = wlanhost_lines::log_matches(r.out, "burst_periodic_timeout: .*current_burst:1 total_bursts:2");
    const auto triggers = wlanhost_lines::log_matches(r.out, "Sending RTT Trigger frame");
    ASSERT_GE(diffs.size(), 2u) << r.out;
    ASSERT_GE(picks.size(), 3u) << "the request's own run, then two between the bursts";
    ASSERT_EQ(period.size(), 1u) << r.out;
    /* The run after the first burst: nothing to serve, the burst running. */
    const wlanhost_lines::log_match &first = diffs[0];
    const int64_t left = std::stoll(first.groups[1]);
    ASSERT_GT(left, 0) << "five FTMs end well within 128 ms";
    EXPECT_EQ(picks[1].groups[0], "10") << "no slot chosen";
    EXPECT_EQ(std::stoll(picks[1].groups[1]), left) << "it waits for the running burst";
    /* The next run: its timer, 5 ms after the remaining whole milliseconds,
     * and before the next burst. */
    const wlanhost_lines::log_match &second = diffs[1];
    EXPECT_GE(second.us - first.us, kSchedPadUs + left / 1000 * 1000);
    EXPECT_LT(second.us, period[0].us) << "the scheduler looks again before the next burst";
    EXPECT_LT(std::stoll(second.groups[1]), 0) << "the burst is over";
    EXPECT_EQ(picks[2].groups[1], "0") << "no wait";
    /* The session's channel request from its next start, granted at once
     * on the access point's own channel; the burst-period timer starts the
     * second burst without another request. */
    ASSERT_EQ(reqs.size(), 2u) << "the request's, then the next burst's:\n" << r.out;
    EXPECT_EQ(reqs[0].groups[1], "4") << "from now";
    EXPECT_EQ(reqs[1].groups[1], "3") << "a later start";
    const int64_t next_start = second.us + std::stoll(second.groups[0]);
    EXPECT_NEAR((double)std::stoll(reqs[1].groups[0], nullptr, 16), (double)(next_start & 0xFFFFFFFF), 1000.0)
        << "the next burst's start";
    EXPECT_GE(reqs[1].us, second.us);
    EXPECT_LT(reqs[1].us, period[0].us);
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_EQ(grants[1].groups[0], "0") << "the session's slot";
    ASSERT_EQ(triggers.size(), 1u) << "the second burst's trigger request";
    EXPECT_GT(triggers[0].us, period[0].us);
}
