// The vdev's 802.11az security configuration from the host (vdev
// parameter 0xAB, as wlanhost's vdev param sends it) governs what an
// unassociated station's 802.11az FTM request may do: without a setting
// the request reaches the responder role; with URNM_MFPR (bit 0) an
// unprotected request of a station not associated with the access point
// (a ranging peer, association id 0) is dropped and counted, and clearing
// the setting admits the next one.  An 802.11mc request (no Ranging
// Parameters) is never judged by it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace rtt_11az_security_e2e {

TEST(Rtt11azSecurityE2E, TheHostsSecuritySettingRefusesUnprotectedRequestsOfUnassociatedStations)
{
    const std::string script = test_support::run_path("az_sec.wlh");
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\nair place 02:0a:f5:10:20:72\n"
                             "peer create 0 02:0a:f5:10:20:72 type=6\n"
                             "air ftm 02:0a:f5:10:20:72 02:0a:f5:10:20:31 az=1 format=2 seq=1\nsleep 50ms\n"
                             "vdev param 0 0xab 1\n"
                             "air ftm 02:0a:f5:10:20:72 02:0a:f5:10:20:31 az=1 format=2 seq=2\nsleep 50ms\n"
                             "air ftm 02:0a:f5:10:20:72 02:0a:f5:10:20:31 seq=3\nsleep 50ms\n"
                             "vdev param 0 0xab 0\n"
                             "air ftm 02:0a:f5:10:20:72 02:0a:f5:10:20:31 az=1 format=2 seq=4\nsleep 50ms\n"
                             "vdev stop 0\nvdev down 0\nlog wait\nlog grep 11az\nwlan down\n";
    const auto r = wlanhost_lines::run("az_sec", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(
        wlanhost_lines::count_of(r.out, "-> air FTM request from 02:0a:f5:10:20:72 to 02:0a:f5:10:20:31 802.11az NTB"),
        3u)
        << r.out;
    /* Three 802.11az requests are seen as such; the one under URNM_MFPR is
     * dropped before the responder, the other two reach it (seq 1 and 4). */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_11az_rx_handler: action category:4, rtt_frame_type:1"), 3u)
        << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_11az_rx_handler: Err: security config validation failed"), 1u);
    EXPECT_EQ(
        wlanhost_lines::count_of(r.out, "wlan_rtt_11az_recv_ftmr: a1:020af5102031 a2:020af5102072 trigger:1 seq:16"),
        1u);
    EXPECT_EQ(
        wlanhost_lines::count_of(r.out, "wlan_rtt_11az_recv_ftmr: a1:020af5102031 a2:020af5102072 trigger:1 seq:64"),
        1u);
    EXPECT_EQ(
        wlanhost_lines::count_of(r.out, "wlan_rtt_11az_recv_ftmr: a1:020af5102031 a2:020af5102072 trigger:1 seq:32"),
        0u);
}

}  // namespace rtt_11az_security_e2e
