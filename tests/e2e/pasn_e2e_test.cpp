// PASN sessions from the host, as wlanhost drives them: an access point
// with a ranging (PASN) peer of the air, the host's success for it
// (0x14003) makes the peer's session, the host's deauthentication
// (0x14004) puts one deauthentication with reason 3 on the air to that
// station on the access point's channel (tshark reads it from the air's
// capture) and the image then asks the host to delete the peer (0x14005,
// 28 bytes, printed decoded); a deauthentication for a peer nobody knows
// sends nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace pasn_e2e {

TEST(PasnE2E, TheHostsDeauthenticationOfARangingPeerGoesOnTheAirAndAsksForItsDeletion)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("pasn.wlh");
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\nair place 02:0a:f5:10:20:70\n"
                             "peer create 0 02:0a:f5:10:20:70 type=6\npasn status 0 02:0a:f5:10:20:70\n"
                             "pasn deauth 0 02:0a:f5:10:20:70\n"
                             "expect event 0x14005 vdev=0 mac=02:0a:f5:10:20:70 flags=2\n"
                             "pasn deauth 0 02:0a:f5:10:20:99\nsleep 200ms\n"
                             "vdev stop 0\nvdev down 0\nlog wait\nlog grep pasn\nwlan down\n";
    const std::string pcap = test_support::run_path("pasn.pcap");
    const auto r = wlanhost_lines::run("pasn", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "-> wmi cmd 0x14003 RTT_PASN_AUTH_STATUS_CMDID len 28"), 1u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "-> wmi cmd 0x14004 RTT_PASN_DEAUTH_CMDID len 24"), 2u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x14005 RTT_PASN_PEER_DELETE_REQ_EVENTID len 28"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "pasn delete request: vdev 0 peer 02:0a:f5:10:20:70 flags 0x2"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "PEER not found or delete in progress!! (0x20:0x99)"), 1u);
    /* On the air: one deauthentication, from the access point to the
     * ranging peer, reason 3, on 5180 MHz. */
    const std::vector<std::string> d = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 0x000c' -T fields -E separator='|' -e wlan.ra -e wlan.ta"
        " -e wlan.fixed.reason_code -e wlan.fc.protected -e radiotap.channel.freq 2>/dev/null"));
    ASSERT_EQ(d.size(), 1u) << test_support::shell_output("tshark -r " + pcap + " 2>&1 | tail -20");
    const auto f = test_support::split_fields(d[0], '|');
    ASSERT_EQ(f.size(), 5u) << d[0];
    EXPECT_EQ(f[0], "02:0a:f5:10:20:70");
    EXPECT_EQ(f[1], "02:0a:f5:10:20:31");
    EXPECT_EQ(f[2], "0x0003");
    EXPECT_TRUE(f[3] == "0" || f[3] == "False") << "a peer without a key gets it unprotected: " << f[3];
    EXPECT_EQ(f[4], "5180");
}

}  // namespace pasn_e2e
