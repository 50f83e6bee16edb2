// Interference on the access point's 80 MHz channel at 5180 MHz, made by
// the MAC model's noise source and seen from the host: with DCS enabled
// (device parameter 36, bit 4), segment 1 busy 99 % of the time is AWGN
// and segment 2 busy 90 % while the radio itself hardly transmits is OBSS
// traffic.  After seven passes of the 100 ms check the host gets the DCS
// event 0x1D006 twice, OBSS (segments 0x4) and AWGN (segments 0x2), and
// the image drops to 20 MHz; when the noise on segment 1 ends, one more
// AWGN event with no segments comes and the bandwidth is restored.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(InterferenceE2e, AwgnAndObssOnTheChannelReachTheHostAsDcsEvents)
{
    const std::string script = test_support::run_path("interference.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "pdev param 36 0x10\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "air noise 1 99\n"
                             "air noise 2 90\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "air noise 1 0\n"
                             "expect event 0x1D006 timeout=10s\n"
                             "vdev down 0\n"
                             "log wait\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("interference", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;

    const size_t obss = out.find("interference: OBSS on pdev 1, 5180 MHz width 2");
    const size_t awgn = out.find("interference: AWGN on pdev 1, 5180 MHz width 2");
    ASSERT_NE(obss, std::string::npos) << out;
    ASSERT_NE(awgn, std::string::npos) << out;
    EXPECT_NE(out.find("segments 0x4", obss), std::string::npos);
    EXPECT_NE(out.find("segments 0x2", awgn), std::string::npos);
    const size_t end = out.find("interference: AWGN on pdev 1", awgn + 1);
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_NE(out.find("segments 0x0", end), std::string::npos);
    EXPECT_EQ(count_of(out, "interference: "), 3u) << out;

    const std::string text = read_text(test_support::run_path("interference.log"));
    EXPECT_GE(count_of(text, "AWGN_INT_DBG : cca_int reduce BW 20Mhz"), 1u);
    EXPECT_EQ(count_of(text, "AWGN_INT_DBG : cca_int bw restore cur_bw  = 2"), 1u) << text;
    EXPECT_GE(count_of(text, "Skip Duplicate DCS Event cur_obss_int = 0x4 prv_obss_int = 0x4"), 1u);
}

}  // namespace
