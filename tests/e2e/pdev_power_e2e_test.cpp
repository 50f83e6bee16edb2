// The host's pdev power parameters reach the PHY's power: the kind-1 and
// kind-3 parameters each re-run the home channel's transmit power set-up
// before the next parameter arrives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

TEST(PdevPowerE2E, ThePowerParametersRerunTheHomeChannelsPowerSetUp)
{
    const std::string script = test_support::run_path("pdev_power.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:44\n"
                             "vdev start 0 freq=2437 width=20 streams=1\n"
                             "pdev param 84 20\n"
                             "pdev param 5 1\n"
                             "pdev param 38 100\n"
                             "pdev param 38 200\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string log_path = test_support::run_path("pdev_power.log");
    unlink(log_path.c_str());
    const auto r = wlanhost_lines::run("pdev_power", {"--seconds", "0", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l = read_text(log_path);
    const char *const k_setup = "iwconfig_logs:: HdsSetTransmitPower Start:: bHomeChan=1 Mhz=2437";
    const size_t p67 = l.find(": param=20 value=0x14");
    const size_t p35 = l.find(": param=9 value=0x1");
    const size_t p10 = l.find(": param=11 value=0x64");
    ASSERT_NE(p67, std::string::npos) << l;
    ASSERT_NE(p35, std::string::npos) << l;
    ASSERT_NE(p10, std::string::npos) << l;
    ASSERT_LT(p67, p35);
    ASSERT_LT(p35, p10);
    EXPECT_EQ(count_of(l.substr(p67, p35 - p67), k_setup), 1u) << l.substr(p67, p35 - p67);
    EXPECT_EQ(count_of(l.substr(p35, p10 - p35), k_setup), 1u) << l.substr(p35, p10 - p35);
    /* A parameter that is not a power kind sets nothing up. */
    const size_t p10b = l.find(": param=11 value=0xc8", p10);
    ASSERT_NE(p10b, std::string::npos) << l;
    EXPECT_EQ(count_of(l.substr(p10, p10b - p10), k_setup), 0u) << l.substr(p10, p10b - p10);
}

}  // namespace
