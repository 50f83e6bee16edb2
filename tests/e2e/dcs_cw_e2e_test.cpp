// A CW interferer on the access point's channel at 5180 MHz, placed on the
// air by the host and read by the PHY: with DCS's CW test on (device
// parameter 36 = 1) the DCS timer reads the PHY each second, and the third
// high reading in a row sends the host the DCS event 0x1D006 of type CW
// with the home channel, which wlanhost prints.  The DCS scenario of
// wlanhost (--dcs) runs DCS's steps in a row: the CW event in the third
// second and none once the interferer is lower, WAL's AWGN reports held by
// the unit test's skip flag and let through again, the timer disarmed with
// DCS off, the WLAN-interference period's events with the MAC's counts of
// the busy channel, and the unit test's OBSS and AWGN events.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;

/* The seconds stamp of the output line holding text at or after from. */
double stamp_of(const std::string &out, const std::string &text, size_t from = 0, size_t *at = nullptr)
{
    const size_t t = out.find(text, from);
    if (t == std::string::npos)
        return -1;
    if (at != nullptr)
        *at = t;
    const size_t line = out.rfind('\n', t);
    const size_t open = out.find('[', line == std::string::npos ? 0 : line);
    return open < t ? std::stod(out.substr(open + 1)) : -1;
}

TEST(DcsCwE2e, ACwInterfererOnTheHomeChannelReachesTheHostAfterThreeSeconds)
{
    const std::string script = test_support::run_path("dcs_cw.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:41\n"
                             "vdev start 0 freq=5180 width=20 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:41\n"
                             "air cw 5180 60\n"
                             "pdev param 36 1\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "vdev down 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("dcs_cw", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_NE(out.find("interference: CW on pdev 1 at 5180 MHz"), std::string::npos) << out;
    EXPECT_NE(out.find("air cw on 5180 MHz: -60 dBm"), std::string::npos) << out;
}

TEST(DcsCwE2e, APeriodSendsWlanEventsAndTheUnitTestSendsObssAndAwgnEvents)
{
    const std::string script = test_support::run_path("dcs_period.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:42\n"
                             "vdev start 0 freq=5180 width=20 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:42\n"
                             "pdev dcs 1 200\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "pdev dcs 0 0\n"
                             "dcs test 3 5\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "dcs test 2 1\n"
                             "dcs test 1 3\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "vdev down 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("dcs_period", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const size_t wlan = out.find("interference: WLAN on pdev 1, 5180 MHz: cycle");
    ASSERT_NE(wlan, std::string::npos) << out;
    const size_t wlan2 = out.find("interference: WLAN on pdev 1, 5180 MHz: cycle", wlan + 1);
    ASSERT_NE(wlan2, std::string::npos) << out;
    /* Each event carries the MAC's TSF and how far it moved since the
     * last: the first says 0, the next a whole period's worth of TSF. */
    const std::string first = out.substr(wlan, out.find('\n', wlan) - wlan);
    const std::string second = out.substr(wlan2, out.find('\n', wlan2) - wlan2);
    EXPECT_NE(first.find(", tsf 0x"), std::string::npos) << first;
    EXPECT_NE(first.find("(+0 us)"), std::string::npos) << first;
    EXPECT_EQ(second.find("(+0 us)"), std::string::npos) << second;
    EXPECT_NE(second.find(" us), mpdu "), std::string::npos) << second;
    const size_t obss = out.find("interference: OBSS on pdev 1, 5180 MHz");
    ASSERT_NE(obss, std::string::npos) << out;
    EXPECT_NE(out.find("segments 0x5", obss), std::string::npos) << out;
    /* The skip flag holds WAL's AWGN reports only: the unit test's own
     * AWGN event goes out. */
    EXPECT_NE(out.find("interference: AWGN on pdev 1, 5180 MHz"), std::string::npos) << out;
}

TEST(DcsCwE2e, TheDcsScenarioRunsTheCwAwgnWlanAndUnitTestSteps)
{
    const wlanhost_lines::run_result r = wlanhost_lines::run("dcs_scenario", {"--dcs"});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    /* The CW event: two high readings send nothing, the third, in the
     * third second of the timer, sends it; at -72 dBm and with DCS off no
     * more comes. */
    const double cw_on = stamp_of(out, "air cw on 5180 MHz: -60 dBm");
    size_t cw_at = 0;
    const double cw_evt = stamp_of(out, "interference: CW on pdev 1 at 5180 MHz", 0, &cw_at);
    ASSERT_GE(cw_on, 0) << out;
    ASSERT_GE(cw_evt, 0) << out;
    EXPECT_GT(cw_evt - cw_on, 2.5) << out;
    EXPECT_LT(cw_evt - cw_on, 4.0) << out;
    EXPECT_EQ(count_of(out, "interference: CW on"), 1u) << out;
    EXPECT_NE(out.rfind("DCS_INTERFERENCE_EVENTID len 36 ", cw_at), std::string::npos);
    EXPECT_NE(out.find("WLAN_DCS_DBGID_WMI_CWINT  0x1"), std::string::npos) << out;
    /* WAL's AWGN report of the noise was held; the end of the noise went
     * out once the skip flag was cleared. */
    EXPECT_NE(out.find("AWGN_INT_DBG BREL_CAP_DCS_AGWNIM Skip DCS Event"), std::string::npos) << out;
    std::vector<std::string> awgn;
    for (size_t at = out.find("interference: AWGN on pdev 1"); at != std::string::npos;
         at = out.find("interference: AWGN on pdev 1", at + 1))
        awgn.push_back(out.substr(out.find("segments", at), 12));
    EXPECT_EQ(awgn, (std::vector<std::string>{"segments 0x0", "segments 0x3"})) << out;
    /* The period's events, 500 ms apart, count the busy channel: the
     * first has nothing before it, the second the whole period busy. */
    std::vector<size_t> wlan;
    for (size_t at = out.find("interference: WLAN on pdev 1"); at != std::string::npos;
         at = out.find("interference: WLAN on pdev 1", at + 1))
        wlan.push_back(at);
    ASSERT_EQ(wlan.size(), 2u) << "the period switched off sends no more" << out;
    unsigned cycle = 0, busy = 0;
    ASSERT_EQ(sscanf(out.c_str() + wlan[1], "interference: WLAN on pdev 1, 5180 MHz: cycle %u busy %u", &cycle, &busy),
              2)
        << out.substr(wlan[1], 200);
    EXPECT_GT(cycle, 450000u);
    EXPECT_LT(cycle, 550000u);
    EXPECT_EQ(busy, cycle) << "the interferer at -50 dBm holds the channel";
    EXPECT_GT(stamp_of(out, "", wlan[1]) - stamp_of(out, "", wlan[0]), 0.4);
    EXPECT_NE(out.find("WLAN_DCS_DBGID_WMI_WLAN_INT  0x2"), std::string::npos) << out;
    EXPECT_EQ(out.find("WLAN_DCS_DBGID_WMI_WLAN_INT  0x3"), std::string::npos) << out;
    /* The unit test's OBSS event. */
    const size_t obss = out.find("interference: OBSS on pdev 1, 5180 MHz");
    ASSERT_NE(obss, std::string::npos) << out;
    EXPECT_EQ(out.compare(out.find("segments", obss), 12, "segments 0x5"), 0);
}

}  // namespace
