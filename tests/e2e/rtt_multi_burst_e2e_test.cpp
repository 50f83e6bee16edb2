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
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/rtt_ap.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"

namespace rtt_multi_burst_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";

/* The access point up on 5180 MHz at 80 MHz with the air's FTM responder
 * 30 m away joined to it as a peer. */
const std::string kApWithResponder = rtt_ap::with_responder(kAp, kAir, 30);

/* What the scheduler adds to a running burst's remaining time, µs. */
constexpr int64_t kSchedPadUs = 5000;

/* The two-sided round trips of 30 m and 20 m, 2 x d / c, ps. */
constexpr double kRtt30mPs = 200138.0;
constexpr double kRtt20mPs = 133426.0;

/* The round trips of each two-sided measurement report of the requests
 * req (a pattern) the host printed, one list a report, in the order they
 * came, each list kept when keep says so. */
template <typename Keep>
std::vector<std::vector<int64_t>> round_trips_of(const std::string &out, const std::string &req, Keep keep)
{
    std::vector<std::vector<int64_t>> reports;
    const std::regex line_re("rtt: sub 4 req " + req + " status 19 [^\n]*");
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(out.begin(), out.end(), line_re), end; it != end; ++it) {
        const std::string line = it->str();
        std::vector<int64_t> rtts;
        for (std::sregex_iterator r(line.begin(), line.end(), rtt_re); r != end; ++r)
            rtts.push_back(std::stoll((*r)[1].str()));
        if (keep(rtts))
            reports.push_back(rtts);
    }
    return reports;
}

/* Request 1's reports. */
std::vector<std::vector<int64_t>> report_round_trips(const std::string &out)
{
    return round_trips_of(out, "1", [](const std::vector<int64_t> &) { return true; });
}

/* The reports of any request whose first round trip lies within 2 ps of
 * rtt_ps (the report's peer address is not filled, so its distance names
 * the peer). */
std::vector<std::vector<int64_t>> peer_report_round_trips(const std::string &out, double rtt_ps)
{
    return round_trips_of(out, "[0-9]+", [rtt_ps](const std::vector<int64_t> &rtts) {
        return rtts.empty() || std::abs((double)rtts[0] - rtt_ps) <= 2.0;
    });
}

/* Request 1's reports between two images 20 m apart: one a burst, the
 * first burst's 4 round trips (its first FTM follows up nothing) and 5 of
 * each later one, each 2 x 20 m / c within a tick of the PHY clock. */
void expect_pair_reports(const std::string &out, size_t bursts)
{
    const std::vector<std::vector<int64_t>> reports = report_round_trips(out);
    ASSERT_EQ(reports.size(), bursts) << "a report a burst:\n" << out;
    for (size_t k = 0; k < reports.size(); k++) {
        EXPECT_EQ(reports[k].size(), k == 0 ? 4u : 5u) << "burst " << k << ":\n" << out;
        for (int64_t v : reports[k])
            EXPECT_NEAR((double)v, kRtt20mPs, 1042.0) << "2 x 20 m / c, within a tick of the PHY clock";
    }
}

/* Two images on one air: image 0 an access point on 5180 MHz, image 1 a
 * station associated to it, each the other's peer.  Each image's part
 * alone, so that a test may bring image 1 up first. */
std::string pair_ap_part(const std::string &ap, const std::string &sta)
{
    return "@0 vdev create 0 ap mac=" + ap +
           "\n@0 vdev start 0 freq=5180 width=80 streams=2\n@0 vdev up 0 bssid=" + ap + "\n@0 peer create 0 " + ap +
           "\n@0 peer create 0 " + sta + "\n@0 peer assoc 0 " + sta + " aid=1\n";
}

std::string pair_sta_part(const std::string &ap, const std::string &sta)
{
    return "@1 vdev create 0 sta mac=" + sta + "\n@1 vdev start 0 freq=5180 width=20 streams=2\n@1 peer create 0 " +
           ap + "\n@1 vdev up 0 bssid=" + ap + " aid=1\n@1 peer assoc 0 " + ap + " aid=1\n";
}

constexpr const char *kPairInit = "wlan up\nwmi init vdevs=16 peers=512\n";

std::string pair_up(const std::string &ap, const std::string &sta)
{
    return kPairInit + pair_ap_part(ap, sta) + pair_sta_part(ap, sta);
}

}  // namespace rtt_multi_burst_e2e

using namespace rtt_multi_burst_e2e;

TEST(RttMultiBurstE2E, TheSchedulerWaitsOutTheRunningBurstThenTheSessionAsksTheChannelForItsNextBurst)
{
    const std::string script = kApWithResponder + "rtt request 0 " + kAir +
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

TEST(RttMultiBurstE2E, AnOffChannelSessionsNextBurstRunsOnTheChannelAskedForItsStart)
{
    // A station on 5180 MHz ranges an FTM responder of the air 20 m away
    // on 5200 MHz in two bursts 300 ms apart, through the off-channel
    // scheduler.  Once the first burst is over, the session asks for 5200
    // MHz from its next burst's start: the scheduler keeps that start, so
    // the grant comes no sooner than its early-grant window before it
    // (not at once, leaving the home channel for a hold that would end
    // before the burst), and the burst-period timer runs the second burst
    // on that grant without asking again.  Both bursts' requests are on
    // 5200 MHz in the capture, none on 5180, and each burst is reported
    // with the round trips of 2 x 20 m / c.
    const std::string sta = "02:0a:f5:10:20:51", far = "02:0a:f5:10:20:41";
    constexpr int64_t kEarlyGrantUs = 10240;
    const std::string script =
        "wlan up\n"
        "wmi init vdevs=16 peers=512\n"
        "vdev create 0 ap mac=" +
        kAp + "\nvdev start 0 freq=5180 width=80 streams=2\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp +
        "\nvdev create 1 sta mac=" + sta + "\nvdev start 1 freq=5180 width=20 streams=2\npeer create 1 " + kAir +
        "\nvdev up 1 bssid=" + kAir + " aid=1\nair place " + kAir + " distance=30\nair place " + far +
        " ftm=responder distance=20 mhz=5200\npeer create 1 " + far + "\nrtt request 1 " + far +
        " frame=ftm count=5 asap=1 bursts=1 duration=11 period=3 report=3 freq=5200\n"
        "rtt wait\n"
        "log wait\n"
        "log grep wlan_rtt_init_scheduler\n"
        "log grep RTT_CHANNEL_SWITCH\n"
        "log grep burst_periodic_timeout\n"
        "log grep resp_tsf_h\n";
    const wlanhost_run::result r = wlanhost_run::run_with_pcap("rtt_mb_offchan", script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::vector<int64_t>> reports = report_round_trips(r.out);
    ASSERT_EQ(reports.size(), 2u) << "a report a burst:\n" << r.out;
    for (size_t k = 0; k < reports.size(); k++) {
        EXPECT_EQ(reports[k].size(), k == 0 ? 4u : 5u) << "burst " << k << ":\n" << r.out;
        for (int64_t v : reports[k])
            EXPECT_NEAR((double)v, kRtt20mPs, 2.0);
    }
    const auto diffs =
        wlanhost_lines::log_matches(r.out, "wlan_rtt_init_scheduler => diff1:(-?[0-9]+) diff2:(-?[0-9]+)");
    const auto reqs = wlanhost_lines::log_matches(
        r.out, "RTT_CHANNEL_SWITCH_REQ  module_id 1 .*channel = ([0-9]+) .*start_tsf:0x([0-9a-f]+), flags:([0-9]+)");
    const auto grants = wlanhost_lines::log_matches(r.out, "RTT_CHANNEL_SWITCH_GRANT  ev_id = 0 ");
    const auto period = wlanhost_lines::log_matches(r.out, "burst_periodic_timeout: .*current_burst:1 total_bursts:2");
    const auto triggers = wlanhost_lines::log_matches(r.out, "Sending RTT Trigger frame");
    ASSERT_EQ(period.size(), 1u) << r.out;
    /* The scheduler's run that finds the first burst over asks for the
     * channel from the next burst's start. */
    const auto over = std::find_if(
        diffs.begin(), diffs.end(), [](const wlanhost_lines::log_match &m) { return std::stoll(m.groups[1]) < 0; });
    ASSERT_NE(over, diffs.end()) << r.out;
    const int64_t next_start = over->us + std::stoll(over->groups[0]);
    ASSERT_EQ(reqs.size(), 2u) << "the request's, then the next burst's, none when it starts:\n" << r.out;
    EXPECT_EQ(reqs[0].groups[0], "5200");
    EXPECT_EQ(reqs[0].groups[2], "4") << "from now";
    EXPECT_EQ(reqs[1].groups[0], "5200");
    EXPECT_EQ(reqs[1].groups[2], "3") << "a later start";
    EXPECT_NEAR((double)std::stoll(reqs[1].groups[1], nullptr, 16), (double)(next_start & 0xFFFFFFFF), 1000.0)
        << "the next burst's start";
    EXPECT_LT(reqs[1].us, period[0].us);
    ASSERT_EQ(grants.size(), 2u) << r.out;
    EXPECT_GE(grants[1].us, next_start - kEarlyGrantUs) << "not granted before the start's early-grant window";
    ASSERT_EQ(triggers.size(), 1u) << "the second burst's trigger request";
    EXPECT_GE(triggers[0].us, period[0].us);
    EXPECT_GE(triggers[0].us, grants[1].us);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The station's FTM requests to the responder: each burst's, on the
     * responder's channel, nothing malformed. */
    EXPECT_EQ(
        test_support::lines_of(wlanhost_run::tshark_fields(r.pcap,
                                                           "-Y '(wlan.fixed.publicact == 0x20 && wlan.ta == " + sta +
                                                               ") || _ws.malformed' "
                                                               "-e radiotap.channel.freq -e wlan.ra -e _ws.malformed")),
        (std::vector<std::string>{"5200," + far + ",", "5200," + far + ","}));
}

TEST(RttMultiBurstE2E, EveryBurstOfTheSessionGetsItsFtmsFromTheAirResponderAndAReport)
{
    // A session of 2^N bursts 300 ms apart to an ASAP responder of the air
    // 30 m away: the image triggers each later burst with an FTM request
    // without elements, the responder answers each with its five FTMs,
    // and the host gets a report of each burst with its round trips of
    // 2 x 30 m / c: four in the first, five in each later one, whose first
    // FTM follows up the burst before's last and is measured with it; no
    // burst ends for want of FTMs (reason 9).  On the
    // whole air's capture tshark reads each trigger followed by its FTMs:
    // dialog tokens rising through the session, each FTM following up the
    // one before (a burst's first the last of the burst before, the
    // session's first nothing), token 0 only at the last FTM of the last
    // burst.
    struct burst_case {
        uint32_t exp;
    };
    for (const burst_case bc : {burst_case{1}, burst_case{2}}) {
        const uint32_t bursts = 1u << bc.exp;
        SCOPED_TRACE(bursts);
        const std::string name = "rtt_mb_bursts" + std::to_string(bursts);
        std::string script = kApWithResponder + "rtt request 0 " + kAir +
                             " frame=ftm count=5 asap=1 bursts=" + std::to_string(bc.exp) +
                             " duration=11 period=3 report=3\n";
        for (uint32_t k = 1; k < bursts; k++)
            script += "rtt wait\n";
        const std::string pcap = test_support::run_path(name + "_air.pcap");
        wlanhost_run::options o;
        o.before = {"--air-pcap", pcap};
        const wlanhost_run::result r = wlanhost_run::run(name, script, o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("status 9 "), std::string::npos) << r.out;
        const std::vector<std::vector<int64_t>> reports = report_round_trips(r.out);
        ASSERT_EQ(reports.size(), bursts) << "a report a burst:\n" << r.out;
        for (size_t k = 0; k < reports.size(); k++) {
            EXPECT_EQ(reports[k].size(), k == 0 ? 4u : 5u) << "burst " << k << ":\n" << r.out;
            for (int64_t v : reports[k])
                EXPECT_NEAR((double)v, kRtt30mPs, 2.0);
        }
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* Each ranging action frame: its sender, action, trigger,
         * dialog and follow-up tokens, and whether it is malformed. */
        const std::vector<std::string> rows = test_support::lines_of(wlanhost_run::tshark_fields(
            pcap,
            "-Y 'wlan.fixed.category_code == 4 || _ws.malformed' -e wlan.ta -e wlan.fixed.publicact "
            "-e wlan.fixed.trigger -e wlan.fixed.dialog_token -e wlan.fixed.followup_dialog_token "
            "-e wlan.fixed.ftm.param.burst_exponent -e _ws.malformed"));
        uint32_t triggers = 0, prev = 0;
        std::vector<uint32_t> ftms_after; /* FTMs after each request */
        std::vector<uint32_t> tokens;
        for (const std::string &row : rows) {
            const std::vector<std::string> f = test_support::split_fields(row, ',');
            ASSERT_EQ(f.size(), 7u) << row;
            EXPECT_EQ(f[6], "") << "nothing malformed: " << row;
            if (f[1] == "0x20") {
                EXPECT_EQ(f[0], kAp) << row;
                EXPECT_EQ(f[2], "1") << "a trigger: " << row;
                EXPECT_EQ(f[5].empty(), triggers != 0) << "the parameters only in the first request: " << row;
                triggers++;
                ftms_after.push_back(0);
                continue;
            }
            ASSERT_EQ(f[1], "0x21") << row;
            ASSERT_FALSE(ftms_after.empty()) << "an FTM before any request: " << row;
            EXPECT_EQ(f[0], kAir) << row;
            const uint32_t token = (uint32_t)std::stoul(f[3], nullptr, 16);
            EXPECT_EQ((uint32_t)std::stoul(f[4], nullptr, 16), prev)
                << "each FTM follows up the one before in the session, a burst's first the last of the burst "
                   "before: "
                << row;
            prev = token;
            tokens.push_back(token);
            ftms_after.back()++;
        }
        EXPECT_EQ(triggers, bursts) << "the first request, then a trigger a later burst";
        ASSERT_EQ(ftms_after.size(), bursts);
        EXPECT_EQ(ftms_after[0], 5u) << "the burst's five, the first FTM the first of them";
        for (uint32_t k = 1; k < bursts; k++)
            EXPECT_EQ(ftms_after[k], 5u) << "burst " << k;
        ASSERT_FALSE(tokens.empty());
        for (size_t i = 0; i + 1 < tokens.size(); i++)
            EXPECT_EQ(tokens[i], i + 1) << "rising through the session";
        EXPECT_EQ(tokens.back(), 0u) << "the session's last FTM";
    }
}

TEST(RttMultiBurstE2E, EveryBurstOfAPairSessionBetweenTwoImagesGetsItsReport)
{
    // Two images on one air, 20 m apart: image 1's station asks image 0's
    // access point for an ASAP session of 2^N bursts of five FTMs.  Image
    // 0's responder answers each of image 1's triggers with the burst's
    // FTMs, the first of a later burst following up the last of the burst
    // before; image 1 counts each of them, so every burst ends with its
    // FTMs and its report (round trips of 2 x 20 m / c: four in the first
    // burst, five in each later one, whose first FTM is measured with the
    // last of the burst before), none for want of FTMs (reason 9).  tshark reads the tokens from image 0's
    // capture and the request, the triggers and the stop from image 1's.
    // Both images run on one virtual clock, which moves on only once both
    // have answered its last step, after the frames they sent within it
    // crossed the air: the station's 50 ms wait for the first FTM and its
    // peer timeout run on that clock, so the hosts that carry the frames
    // between the images may run late on a loaded machine without the
    // images seeing it.
    const std::string ap = "02:0a:f5:10:20:31", sta = "02:0a:f5:10:20:51";
    const std::string up = pair_up(ap, sta);
    struct burst_case {
        uint32_t exp;
    };
    for (const burst_case bc : {burst_case{1}, burst_case{2}}) {
        const uint32_t bursts = 1u << bc.exp;
        SCOPED_TRACE(bursts);
        const std::string name = "rtt_mb_pair" + std::to_string(bursts);
        std::string script = up + "@1 rtt request 0 " + ap +
                             " frame=ftm count=5 asap=1 bursts=" + std::to_string(bc.exp) +
                             " duration=11 period=3 timeout=255 report=3\n";
        for (uint32_t k = 1; k < bursts; k++)
            script += "@1 rtt wait\n";
        const wlanhost_run::result r =
            wlanhost_run::run_with_pcap(name, script, {"--pair", "--distance", "20", "--virtual-clock"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("status 9 "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("image0:    rtt: sub"), std::string::npos) << "image 0's host asked for nothing";
        expect_pair_reports(r.out, bursts);
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string fields = "-Y 'wlan.fixed.category_code == 4 || _ws.malformed' -e wlan.ta "
                                   "-e wlan.fixed.publicact -e wlan.fixed.trigger -e wlan.fixed.dialog_token "
                                   "-e wlan.fixed.followup_dialog_token -e wlan.fixed.ftm.param.burst_exponent "
                                   "-e _ws.malformed";
        const std::string base = r.pcap.substr(0, r.pcap.size() - 5);
        /* Image 1's capture: the request with its parameters, then a
         * trigger a later burst; no stop, the responder's token 0 ended
         * the session. */
        std::vector<std::string> want;
        want.push_back(sta + ",0x20,1,,," + "0x000" + std::to_string(bc.exp) + ",");
        for (uint32_t k = 1; k < bursts; k++)
            want.push_back(sta + ",0x20,1,,,,");
        EXPECT_EQ(test_support::lines_of(wlanhost_run::tshark_fields(base + "-image1.pcap", fields)), want);
        /* Image 0's capture: each burst's five, the first FTM the first of
         * the first burst's, tokens rising from 1 through the session, each
         * following up the one before, 0 only on the session's last. */
        const std::vector<std::string> rows =
            test_support::lines_of(wlanhost_run::tshark_fields(base + "-image0.pcap", fields));
        ASSERT_EQ(rows.size(), 5u * bursts) << "five a burst";
        uint32_t prev = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            const std::vector<std::string> f = test_support::split_fields(rows[i], ',');
            ASSERT_EQ(f.size(), 7u) << rows[i];
            EXPECT_EQ(f[0], ap) << rows[i];
            EXPECT_EQ(f[1], "0x21") << rows[i];
            EXPECT_EQ(f[6], "") << "nothing malformed: " << rows[i];
            const uint32_t token = (uint32_t)std::stoul(f[3], nullptr, 16);
            EXPECT_EQ(token, i + 1 == rows.size() ? 0u : (uint32_t)(i + 1)) << rows[i];
            EXPECT_EQ((uint32_t)std::stoul(f[4], nullptr, 16), prev) << "follows up the FTM before: " << rows[i];
            prev = token;
        }
    }
}

TEST(RttMultiBurstE2E, AnAccessPointImageHeldBackByTheMachineHoldsTheStationsClockAndTheSessionRanges)
{
    // Two images on one virtual clock, 20 m apart.  Once image 0's access
    // point has its station, the test stops image 0's process (SIGSTOP)
    // and lets it go 500 ms of real time later, as a machine that leaves
    // an image without the processor does.  Image 1's station sleeps
    // 100 ms, then asks for a single burst of five FTMs: on a clock of its
    // own its sleep would end and its 50 ms wait for the first FTM run out
    // while image 0 cannot answer (error 7).  The shared clock stands
    // while image 0 leaves its step unanswered, so the station's sleep and
    // wait last only the images' time, and the burst ends with its report.
    const std::string ap = "02:0a:f5:10:20:31", sta = "02:0a:f5:10:20:51";
    const std::string script_path = test_support::run_path("rtt_mb_held.wlh");
    std::ofstream(script_path) << kPairInit << pair_sta_part(ap, sta) << pair_ap_part(ap, sta)
                               << "@1 sleep 100ms\n@1 rtt request 0 " << ap
                               << " frame=ftm count=5 asap=1 bursts=0 duration=11 timeout=255 report=3\n";
    auto p = wlanhost_run::start({"--pair",
                                  "--distance",
                                  "20",
                                  "--virtual-clock",
                                  "--timeout",
                                  "60",
                                  "--script",
                                  script_path,
                                  "--log",
                                  test_support::run_path("rtt_mb_held.log"),
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    /* Image 0's pid and its last command's end, from the host's lines. */
    const std::regex started("image0: started .* as image 0 of the pair, pid ([0-9]+)");
    const std::string associated = "image0: == peer " + sta + ": associated";
    while (p->out().find(associated) == std::string::npos && !p->poll_exit())
        (void)p->pump_output(std::chrono::milliseconds(5));
    std::smatch m;
    const std::string seen = p->out();
    ASSERT_TRUE(std::regex_search(seen, m, started)) << seen;
    ASSERT_NE(seen.find(associated), std::string::npos) << seen;
    const pid_t image0 = (pid_t)std::stol(m[1].str());
    ASSERT_EQ(::kill(image0, SIGSTOP), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until)
        (void)p->pump_output(std::chrono::milliseconds(5));
    ASSERT_EQ(::kill(image0, SIGCONT), 0);
    const int code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    const std::string out = p->out();
    ASSERT_EQ(code, 0) << out << p->err();
    EXPECT_EQ(out.find("rtt error"), std::string::npos) << out;
    expect_pair_reports(out, 1);
    EXPECT_TRUE(
        wlanhost_lines::in_order(out, {associated, "image1:    rtt request: request 1", "image1: == rtt: distance"}))
        << out;
}

TEST(RttMultiBurstE2E, EveryBurstOfANonAsapPairSessionEndsWithItsFtmsAndItsReport)
{
    // Two images on one air, 20 m apart: image 1's station asks image 0's
    // access point for a session that is not ASAP, 2^N bursts of five
    // FTMs.  The answer counts for none of them: the first burst, at the
    // answer's partial TSF, ends with its five FTMs and its report (four
    // round trips, its first FTM following up nothing), and so does each
    // later one a burst period on (five, its first measured with the last
    // of the burst before); none waits for an FTM that never comes
    // (reason 9).  Image 1's capture holds the request, not ASAP, and a
    // trigger a burst.
    const std::string ap = "02:0a:f5:10:20:31", sta = "02:0a:f5:10:20:51";
    for (const uint32_t exp : {1u, 2u}) {
        const uint32_t bursts = 1u << exp;
        SCOPED_TRACE(bursts);
        std::string script = pair_up(ap, sta) + "@1 rtt request 0 " + ap +
                             " frame=ftm count=5 asap=0 bursts=" + std::to_string(exp) +
                             " duration=11 period=3 report=3\n";
        for (uint32_t k = 1; k < bursts; k++)
            script += "@1 rtt wait\n";
        const wlanhost_run::result r = wlanhost_run::run_with_pcap(
            "rtt_mb_pair_non_asap" + std::to_string(bursts), script, {"--pair", "--distance", "20"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("rtt: sub 5 "), std::string::npos) << "no error: " << r.out;
        expect_pair_reports(r.out, bursts);
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string base = r.pcap.substr(0, r.pcap.size() - 5);
        std::vector<std::string> want = {sta + ",0x20,1,0x00000000,"};
        for (uint32_t k = 0; k < bursts; k++)
            want.push_back(sta + ",0x20,1,,");
        EXPECT_EQ(test_support::lines_of(wlanhost_run::tshark_fields(
                      base + "-image1.pcap",
                      "-Y 'wlan.fixed.publicact == 0x20 || _ws.malformed' -e wlan.ta -e wlan.fixed.publicact "
                      "-e wlan.fixed.trigger -e wlan.fixed.ftm.param.asap -e _ws.malformed")),
                  want)
            << "the request, then a trigger a burst; nothing malformed";
    }
}

TEST(RttMultiBurstE2E, EveryBurstOfTwoPeersRangedTogetherGetsItsFtmsAndAReport)
{
    // Two ASAP sessions of four bursts each at once, in two requests, to
    // two FTM responders of the air 30 m and 20 m away.  The sessions take
    // turns with the radio's ranging state, so a later burst's first FTM
    // follows up an FTM the state the other session left does not hold.
    // That FTM still counts (it measures nothing), so every burst of both
    // peers ends with its FTMs and a report of their round trips
    // (2 x d / c), and none waits for an FTM that never comes (reason 9,
    // or 7 for an overrun burst).  Bursts 300 and 500 ms apart never fall
    // due while the other session's run; bursts 300 ms apart both fall due
    // together, the second session's about when the first's is ending, so
    // one that falls due while the other's runs waits for its end and is
    // not skipped.  On the air each burst holds five FTMs.
    struct period_case {
        uint32_t first, second; /* burst periods, 100 ms */
    };
    const std::string kAir2 = "02:0a:f5:10:20:41";
    for (const period_case pc : {period_case{3, 5}, period_case{3, 3}}) {
        SCOPED_TRACE(testing::Message() << "periods " << pc.first << " and " << pc.second);
        const std::string name = "rtt_mb_two_" + std::to_string(pc.first) + std::to_string(pc.second);
        const std::string script =
            kApWithResponder + "air place " + kAir2 + " ftm=responder distance=20\nair join 0 " + kAir2 + " " + kAp +
            "\npeer create 0 " + kAir2 + "\nrtt request 0 " + kAir +
            " frame=ftm count=5 asap=1 bursts=2 duration=11 period=" + std::to_string(pc.first) +
            " report=3\nrtt request 0 " + kAir2 +
            " req=2 frame=ftm count=5 asap=1 bursts=2 duration=11 period=" + std::to_string(pc.second) + " report=3\n" +
            "rtt wait\nrtt wait\nrtt wait\nrtt wait\nrtt wait\nrtt wait\n";
        const std::string pcap = test_support::run_path(name + "_air.pcap");
        wlanhost_run::options o;
        o.before = {"--air-pcap", pcap};
        const wlanhost_run::result r = wlanhost_run::run(name, script, o);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("status 9 "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("status 7 "), std::string::npos) << r.out;
        struct peer_case {
            std::string mac;
            double rtt_ps;
        };
        for (const peer_case &p : {peer_case{kAir, kRtt30mPs}, peer_case{kAir2, kRtt20mPs}}) {
            SCOPED_TRACE(p.mac);
            const std::vector<std::vector<int64_t>> reports = peer_report_round_trips(r.out, p.rtt_ps);
            ASSERT_EQ(reports.size(), 4u) << "a report a burst:\n" << r.out;
            for (size_t k = 0; k < reports.size(); k++) {
                EXPECT_GE(reports[k].size(), 4u) << "burst " << k << ":\n" << r.out;
                for (int64_t v : reports[k])
                    EXPECT_NEAR((double)v, p.rtt_ps, 2.0);
            }
        }
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* Each peer's FTMs after each of the access point's requests to it. */
        const std::vector<std::string> rows = test_support::lines_of(wlanhost_run::tshark_fields(
            pcap,
            "-Y 'wlan.fixed.category_code == 4 || _ws.malformed' -e wlan.ta -e wlan.ra -e wlan.fixed.publicact "
            "-e _ws.malformed"));
        std::map<std::string, std::vector<uint32_t>> ftms_after;
        for (const std::string &row : rows) {
            const std::vector<std::string> f = test_support::split_fields(row, ',');
            ASSERT_EQ(f.size(), 4u) << row;
            EXPECT_EQ(f[3], "") << "nothing malformed: " << row;
            if (f[2] == "0x20") {
                EXPECT_EQ(f[0], kAp) << row;
                ftms_after[f[1]].push_back(0);
                continue;
            }
            ASSERT_EQ(f[2], "0x21") << row;
            ASSERT_FALSE(ftms_after[f[0]].empty()) << "an FTM before any request: " << row;
            ftms_after[f[0]].back()++;
        }
        for (const std::string &mac : {kAir, kAir2})
            EXPECT_EQ(ftms_after[mac], (std::vector<uint32_t>{5, 5, 5, 5})) << mac << ": a trigger a later burst";
    }
}

TEST(RttMultiBurstE2E, AnAsapSessionsFirstBurstIsItsFtmsPerBurstFromEitherResponder)
{
    // An ASAP session of N FTMs a burst to either responder, the air's
    // (the access point ranging to an air station) or the image's (image
    // 1's station ranging to image 0's access point): the responder's first
    // FTM, with its answer, is the first of the first burst's N, so the
    // air holds N FTMs of the responder in each burst, and the initiator
    // counts them down N to 1 and ends each burst at its last (every FTM
    // arrived), with no FTM of the session after a burst ends until the
    // next burst's trigger.  The session's last FTM has token 0.
    struct count_case {
        bool pair; /* the image's responder, else the air's */
        uint32_t exp, ftms;
    };
    const count_case cases[] = {{false, 1, 5}, {false, 0, 8}, {true, 1, 5}, {true, 0, 3}};
    const std::string ap = "02:0a:f5:10:20:31", sta = "02:0a:f5:10:20:51";
    for (const count_case &cc : cases) {
        const uint32_t bursts = 1u << cc.exp;
        SCOPED_TRACE(testing::Message() << (cc.pair ? "image" : "air") << " responder, " << bursts << " bursts of "
                                        << cc.ftms);
        const std::string name = std::string("rtt_mb_count_") + (cc.pair ? "pair" : "air") + std::to_string(cc.exp);
        const std::string req = "frame=ftm count=" + std::to_string(cc.ftms) +
                                " asap=1 bursts=" + std::to_string(cc.exp) + " duration=11 period=3 report=3\n";
        const std::string at = cc.pair ? "@1 " : "";
        std::string script;
        if (cc.pair)
            script = "wlan up\nwmi init vdevs=16 peers=512\n@0 vdev create 0 ap mac=" + ap +
                     "\n@0 vdev start 0 freq=5180 width=80 streams=2\n@0 vdev up 0 bssid=" + ap +
                     "\n@0 peer create 0 " + ap + "\n@0 peer create 0 " + sta + "\n@0 peer assoc 0 " + sta +
                     " aid=1\n@1 vdev create 0 sta mac=" + sta +
                     "\n@1 vdev start 0 freq=5180 width=20 streams=2\n@1 peer create 0 " + ap +
                     "\n@1 vdev up 0 bssid=" + ap + " aid=1\n@1 peer assoc 0 " + ap + " aid=1\n@1 rtt request 0 " + ap +
                     " " + req;
        else
            script = kApWithResponder + "rtt request 0 " + kAir + " " + req;
        for (uint32_t k = 1; k < bursts; k++)
            script += at + "rtt wait\n";
        /* The last burst's end waited for, then the initiator's whole log
         * of ranging lines. */
        const std::string last_end = "num_burst_done:" + std::to_string(bursts);
        script += at + "log grep burst_instance_done and=" + last_end + "\n" + at + "log grep wlan_rtt_\n";
        wlanhost_run::result r;
        std::string ftm_pcap;
        if (cc.pair) {
            r = wlanhost_run::run_with_pcap(name, script, {"--pair", "--distance", "20"});
            ftm_pcap = r.pcap.substr(0, r.pcap.size() - 5) + "-image0.pcap";
        } else {
            ftm_pcap = test_support::run_path(name + "_air.pcap");
            wlanhost_run::options o;
            o.before = {"--air-pcap", ftm_pcap};
            r = wlanhost_run::run(name, script, o);
        }
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        /* The initiator's log: each FTM it takes (the FTMs its burst still
         * expects, before this one) and each burst's end (bursts done, the
         * FTMs it still expected), in the log's order. */
        const std::regex line_re("== log: [0-9.]+ [^\n]*?(?:RTT_TWOSIDED_RESP_CNT  number = +([0-9]+) recv_state|"
                                 "burst_instance_done: num_burst_done:([0-9]+) .*num_meas:([0-9]+) )");
        std::string seen, want;
        const size_t waited = r.out.find(last_end + " ");
        ASSERT_NE(waited, std::string::npos) << r.out;
        const std::string listing = r.out.substr(r.out.find('\n', waited));
        for (std::sregex_iterator it(listing.begin(), listing.end(), line_re), end; it != end; ++it)
            seen += (*it)[1].matched ? (*it)[1].str() + " " : "end " + (*it)[2].str() + "/" + (*it)[3].str() + "\n";
        for (uint32_t k = 1; k <= bursts; k++) {
            for (uint32_t n = cc.ftms; n >= 1; n--)
                want += std::to_string(n) + " ";
            want += "end " + std::to_string(k) + "/0\n";
        }
        EXPECT_EQ(seen, want) << "each burst's N FTMs counted down, then its end:\n" << r.out;
        EXPECT_EQ(r.out.find(" status 9 "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(" status 7 "), std::string::npos) << r.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        /* The responder's FTMs on the air after each of the initiator's
         * requests, in the air's time (the two images' captures, each of
         * its own frames, share its clock). */
        const std::string responder = cc.pair ? ap : kAir;
        const std::string fields = "-Y 'wlan.fixed.category_code == 4 || _ws.malformed' -e frame.time_epoch "
                                   "-e wlan.ta -e wlan.fixed.publicact -e wlan.fixed.dialog_token -e _ws.malformed";
        std::vector<std::string> rows;
        for (const std::string &pcap :
             cc.pair ? std::vector<std::string>{ftm_pcap, ftm_pcap.substr(0, ftm_pcap.size() - 12) + "-image1.pcap"}
                     : std::vector<std::string>{ftm_pcap})
            for (const std::string &row : test_support::lines_of(wlanhost_run::tshark_fields(pcap, fields)))
                rows.push_back(row);
        std::stable_sort(rows.begin(), rows.end(), [](const std::string &x, const std::string &y) {
            return std::stod(x.substr(0, x.find(','))) < std::stod(y.substr(0, y.find(',')));
        });
        std::vector<uint32_t> per_burst, tokens;
        for (const std::string &row : rows) {
            const std::vector<std::string> f = test_support::split_fields(row, ',');
            ASSERT_EQ(f.size(), 5u) << row;
            EXPECT_EQ(f[4], "") << "nothing malformed: " << row;
            if (f[2] == "0x20") {
                EXPECT_EQ(f[1], cc.pair ? sta : kAp) << row;
                per_burst.push_back(0);
                continue;
            }
            ASSERT_EQ(f[2], "0x21") << row;
            EXPECT_EQ(f[1], responder) << row;
            ASSERT_FALSE(per_burst.empty()) << "an FTM before any request: " << row;
            per_burst.back()++;
            tokens.push_back((uint32_t)std::stoul(f[3], nullptr, 16));
        }
        EXPECT_EQ(per_burst, std::vector<uint32_t>(bursts, cc.ftms)) << "N FTMs a burst, the first FTM the first";
        ASSERT_EQ(tokens.size(), bursts * cc.ftms);
        for (size_t i = 0; i < tokens.size(); i++)
            EXPECT_EQ(tokens[i], i + 1 == tokens.size() ? 0u : (uint32_t)(i + 1)) << i;
    }
}
