// A secured initiator's PASN session on another channel, end to end.  A
// station vdev on 5180 MHz asks for secured 802.11az ranging with an air
// station on 5200 MHz: the image asks the host for the peer's security
// (0x14004), the host creates the ranging peer, installs its key (the
// initiator is then ready, secured) and reports PASN success; the host
// then cancels the ranging (the air plays no 802.11az responder), and
// the PASN session stays with the ranging channel.  The station's
// unprotected deauthentication, heard on 5180 MHz, makes the image ask
// the off-channel scheduler for 5200 MHz for 120 ms at priority 4: once
// it is granted the protected SA Query goes out there, the station
// answers there and the session stays; the request ends with the
// scheduler's window.  The host's `pasn deauth` asks for 5200 MHz for
// 20 ms and puts the protected deauthentication with reason 3 there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/air_keys.h"
#include "tests/support/test_support.h"
#include "tests/support/tshark_fields.h"

namespace pasn_offchan_e2e {

const char *const kSta = "02:0a:f5:10:20:51";  /* the image's station vdev */
const char *const kBss = "02:0a:f5:10:20:31";  /* its access point */
const char *const kPeer = "02:0a:f5:10:20:77"; /* the ranging peer */

TEST(PasnOffChannelE2E, ASecuredInitiatorsSessionSendsItsFramesWhereTheSchedulerGrantsItsChannel)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("pasn_offchan.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\nwmi init vdevs=16 peers=512\n"
          << "vdev create 0 sta mac=" << kSta << "\nvdev start 0 freq=5180 width=20 streams=2\n"
          << "peer create 0 " << kBss << "\nvdev up 0 bssid=" << kBss << " aid=1\n"
          << "air place " << kBss << "\nair place " << kPeer << "\n"
          << "rtt request 0 " << kPeer << " frame=ftm az=ntb secure=1 freq=5200 client=1\n"
          << "expect event 0x14004\n"
          << "peer create 0 " << kPeer << " type=6\n"
          << "vdev key 0 " << kPeer << "\n"
          << "pasn status 0 " << kPeer << "\n"
          << "rtt cancel 1 client=1\n"
          << "log grep wlan_rtt_free_init_ctxt\n"
          /* The SA Query's channel request ends before the host's
           * deauthentication asks for its own. */
          << "air deauth " << kPeer << " " << kSta << "\n"
          << "log grep wlan_rtt_pasn_abort_chnl_switch\n"
          << "pasn deauth 0 " << kPeer << "\n"
          << "expect event 0x14005 vdev=0 mac=" << kPeer << " flags=2\n"
          << "log grep wlan_rtt_pasn_abort_chnl_switch count=2\n"
          << "log wait\nlog grep wlan_rtt\nwlan down\n";
    }
    const std::string pcap = test_support::run_path("pasn_offchan.pcap");
    const auto r = wlanhost_lines::run("pasn_offchan", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    /* The secured initiator: asked the host for the peer's security, was
     * ready once the ranging peer's key was in, and took the host's PASN
     * result. */
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"rtt peer security request: vdev 0; self 02:0a:f5:10:20:51 peer 02:0a:f5:10:20:77 mode 1",
         "wlan_rtt_11az_ista_set_peer_authorized dest_mac 0x20:0x77 curr_state 15 authorized 0"}));

    /* The session's side, in the image's order: each frame's channel
     * asked for, granted (the frame then goes), and the request's end. */
    std::vector<wlanhost_lines::log_match> seen = wlanhost_lines::log_matches(
        r.out,
        "(RTT_CHANNEL_SWITCH_REQ  module_id 3 duration = [0-9]+ channel = [0-9]+ priority = [0-9]+"
        "|wlan_rtt_pasn_channel_switch_req status [0-9]+"
        "|wlan_rtt_pasn_post_channel_switch_handler frame_state [0-9]+"
        "|wlan_rtt_pasn_send_sa_query_req"
        "|wlan_rtt_pasn_send_deauth status = [0-9]+ is_secure = [0-9]+"
        "|wlan_rtt_pasn_abort_chnl_switch ocs_req"
        "|wlan_rtt_pasn_sa_query_timeout_hdlr)");
    /* A line printed by two greps counts once. */
    std::stable_sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.us < b.us; });
    seen.erase(std::unique(seen.begin(),
                           seen.end(),
                           [](const auto &a, const auto &b) { return a.us == b.us && a.groups == b.groups; }),
               seen.end());
    std::vector<std::string> order;
    for (const auto &m : seen)
        order.push_back(m.groups.at(0));
    const std::vector<std::string> want = {
        "RTT_CHANNEL_SWITCH_REQ  module_id 3 duration = 120000 channel = 5200 priority = 4",
        "wlan_rtt_pasn_channel_switch_req status 0",
        "wlan_rtt_pasn_post_channel_switch_handler frame_state 3",
        "wlan_rtt_pasn_send_sa_query_req",
        "wlan_rtt_pasn_abort_chnl_switch ocs_req",
        "RTT_CHANNEL_SWITCH_REQ  module_id 3 duration = 20000 channel = 5200 priority = 4",
        "wlan_rtt_pasn_channel_switch_req status 0",
        "wlan_rtt_pasn_post_channel_switch_handler frame_state 2",
        "wlan_rtt_pasn_send_deauth status = 0 is_secure = 1",
        "wlan_rtt_pasn_abort_chnl_switch ocs_req",
    };
    EXPECT_EQ(order, want) << r.out;
    /* The answered query kept the session: one delete request, the
     * deauthentication's. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x14005 RTT_PASN_PEER_DELETE_REQ_EVENTID len 28"), 1u);

    /* The air, read with the peer's key: the station's deauthentication
     * on the vdev's channel; the image's query (category 8, action 0,
     * transaction 1), the station's answer (action 1) and the image's
     * deauthentication (reason 3) on the session's, all protected. */
    const auto frames = test_support::tshark_fields(pcap + test_support::tshark_tk_opts(test_support::vdev_key_hex(16)),
                                                    "wlan.fc.type_subtype == 0x000c || wlan.fixed.category_code == 8",
                                                    {"radiotap.channel.freq",
                                                     "wlan.fc.type_subtype",
                                                     "wlan.ta",
                                                     "wlan.ra",
                                                     "wlan.fc.protected",
                                                     "wlan.fixed.action_code",
                                                     "wlan.fixed.transaction_id",
                                                     "wlan.fixed.reason_code"});
    const std::vector<std::vector<std::string>> want_air = {
        {"5180", "0x000c", kPeer, kSta, "0", "", "", "0x0007"},
        {"5200", "0x000d", kSta, kPeer, "1", "0", "0x0001", ""},
        {"5200", "0x000d", kPeer, kSta, "1", "1", "0x0001", ""},
        {"5200", "0x000c", kSta, kPeer, "1", "", "", "0x0003"},
    };
    EXPECT_EQ(frames, want_air);
}

}  // namespace pasn_offchan_e2e
