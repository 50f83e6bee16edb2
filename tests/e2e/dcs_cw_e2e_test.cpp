// A CW interferer on the access point's channel at 5180 MHz, placed on the
// air by the host and read by the PHY: with DCS's CW test on (device
// parameter 36 = 1) the DCS timer reads the PHY each second, and the third
// high reading in a row sends the host the DCS event 0x1D006 of type CW
// with the home channel, which wlanhost prints.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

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

}  // namespace
