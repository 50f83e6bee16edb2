// The PRDD report driven by the host's PHY debug command (unit-test module
// 67, sub-command 24) against the image: a show before any update logs
// that there is no report, an enabled report takes a slot for the channel
// a vdev starts on and shows it, and clearing all PHYs empties it again;
// a command with one word is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PrddE2E, TheHostEnablesShowsAndClearsTheReportOfAStartedChannel)
{
    const std::string script = test_support::run_path("prdd.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                             "phy debug 24\n"
                             "phy debug 24 1\n"
                             "phy debug 24 0\n"
                             "vdev start 0 freq=5180 width=20 streams=1\n"
                             "phy debug 24 1\n"
                             "phy debug 24 3\n"
                             "phy debug 24 1\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const auto r = wlanhost_lines::run("prdd", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unit test: vdev 0 module 0x43 args [0x18 0]"), std::string::npos) << r.out;
    const std::string l = read_text(test_support::run_path("prdd.log"));
    EXPECT_EQ(count_of(l, "PRDD - Invalid number of args in PRDD command (should be >= 2 args)"), 1u) << l;
    EXPECT_EQ(count_of(l, "No PRDD report"), 2u) << l;
    EXPECT_GE(count_of(l, "PRDD - 5180 MHz, phy0, 1swT "), 1u) << l;
}

}  // namespace
