// The air's access point deauthenticates its station end to end (air
// deauth): the unprotected Deauthentication goes on the air with the
// reason given (tshark reads it from the capture, --pcap-stations), and a
// station without management-frame protection hands it to the host
// (0x7001), whatever the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace air_deauth_e2e {

TEST(AirDeauthE2E, AnUnprotectedDeauthenticationReachesAStationWithoutProtection)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const uint32_t reasons[] = {7, 3};
    for (uint32_t reason : reasons) {
        SCOPED_TRACE(reason);
        const std::string name = "air_deauth_" + std::to_string(reason);
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string pcap = test_support::run_path(name + ".pcap");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "scan chanlist\n"
                                 "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                                 "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                                 "vdev start 1 freq=5180 width=80\n"
                                 "peer create 1 02:0a:f5:00:00:01 type=1\n"
                                 "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                                 "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                                 "sleep 200ms\n"
                                 "air deauth 02:0a:f5:00:00:01 02:0a:f5:10:20:32 reason="
                              << reason
                              << "\n"
                                 "sleep 300ms\n"
                                 "vdev down 1\n";
        const wlanhost_lines::run_result r =
            wlanhost_lines::run(name, {"--virtual-clock", "--pcap", pcap, "--pcap-stations", "--script", script});
        const std::string out = r.out + r.err;
        ASSERT_EQ(r.code, 0) << out;
        EXPECT_TRUE(
            wlanhost_lines::in_order(out,
                                     {"-> air Deauthentication from 02:0a:f5:00:00:01 to 02:0a:f5:10:20:32 reason",
                                      "mgmt rx: deauth 02:0a:f5:00:00:01 -> 02:0a:f5:10:20:32 5180 MHz"}));
        char want[64];
        snprintf(want, sizeof want, "02:0a:f5:00:00:01,02:0a:f5:10:20:32,0x%04x\n", reason);
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             " -Y 'wlan.fc.type_subtype == 12' -T fields -E separator=,"
                                             " -e wlan.sa -e wlan.da -e wlan.fixed.reason_code 2>/dev/null"),
                  want);
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                             " -T fields -e frame.number 2>/dev/null"),
                  "");
    }
}

}  // namespace air_deauth_e2e
