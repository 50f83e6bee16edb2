// A multi-link access point over the integrated and the attached radio, as
// wlanhost --mlo --ext A --station-mld drives it: link 0 on wlanfw_int at
// 2437 MHz, link 1 on wlanfw_ext_a at 5180 MHz, one group and one shared
// region.  Both images come up with the group's capability (the attached
// one at its slot's service instance), reach WMI ready and the multi-link
// set-up; each image's log shows the other's vdev start arriving over the
// inter-chip channel and its ML BSS holding both links, and the WSI pings
// of the time-sync master are answered by its partner.  Each link
// beacons on its own air; the station of the air associates on link 0 with
// a Basic Multi-Link element and becomes one multi-link peer over both
// images (the host's multi-link peer map names a link on each chip), with
// its key on both links: each image takes the partner's association
// message once, and the master link's image releases the connection once.
// A datagram the host sends through the attached image goes on link 1's
// air to the station's link address there and the station acknowledges
// it.  The peer goes from both, the host hears the unmap, and both images
// end with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/ml_element.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;
using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* The scenario's links (mlo_station_ext.wlh). */
struct link_case {
    int link;
    const char *image, *sta, *bssid, *mhz;
};
const link_case kLinks[] = {
    {0, "/wlanfw_int as chip 0 ", "02:4d:53:00:00:10", "02:4d:4c:44:00:31", "2437"},
    {1, "/wlanfw_ext_a as chip 1 ", "02:4d:53:00:00:11", "02:4d:4c:44:00:41", "5180"},
};
const uint8_t kMld[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x07};
const uint8_t kSta1[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x11};

std::vector<std::string> tshark_rows(const std::string &pcap, const std::string &fields)
{
    return test_support::tshark_lines(
        pcap, "-T fields -E separator='|' -E occurrence=a -E aggregator=, " + fields + " 2>/dev/null | sort -u");
}

/* The lines of s holding a and, behind it, b. */
size_t lines_with(const std::string &s, const std::string &a, const std::string &b)
{
    size_t n = 0;
    for (const std::string &line : test_support::lines_of(s)) {
        const size_t p = line.find(a);
        n += p != std::string::npos && line.find(b, p + a.size()) != std::string::npos ? 1u : 0u;
    }
    return n;
}

/* The largest number after each "what" in text (0 when none). */
unsigned largest_after(const std::string &text, const std::string &what)
{
    unsigned best = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        const unsigned v = static_cast<unsigned>(strtoul(text.c_str() + at + what.size(), nullptr, 10));
        best = v > best ? v : best;
    }
    return best;
}

TEST(MloExtE2E, AMultiLinkStationJoinsAnAccessPointOverTheIntegratedAndTheAttachedImage)
{
    const std::string pcap = test_support::run_path("mlo_ext.pcap");
    const std::string air = test_support::run_path("mlo_ext-air.pcap");
    for (int k = 0; k < 2; k++) {
        unlink(test_support::run_path("mlo_ext-link" + std::to_string(k) + ".pcap").c_str());
        unlink(test_support::run_path("mlo_ext-air-link" + std::to_string(k) + ".pcap").c_str());
        unlink(test_support::run_path("mlo_ext-link" + std::to_string(k) + ".log").c_str());
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run(
        "mlo_ext", {"--mlo", "--ext", "A", "--station-mld", "--pcap", pcap, "--pcap-stations", "--air-pcap", air});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;

    std::string logs[2];
    for (const link_case &c : kLinks) {
        SCOPED_TRACE("link " + std::to_string(c.link));
        const std::string l = image_text(r.out, c.link);
        const std::string other = std::to_string(1 - c.link), sta = c.sta;
        EXPECT_EQ(count_of(l, c.image), 1u) << l;
        EXPECT_TRUE(
            wlanhost_lines::in_order(l,
                                     {"== WMI ready: status 0",
                                      "mlo setup complete: pdev 0 status 0",
                                      "mlo ready: pdev 0",
                                      ("vdev start: vdev 0 " + std::string(c.mhz) + " MHz").c_str(),
                                      "== vdev 0: up",
                                      ("peer assoc conf: vdev 0 " + sta + " status 0").c_str(),
                                      ("install key complete: vdev 0 " + sta + " key 0 flags 0x2 status 0").c_str(),
                                      ("peer delete resp: vdev 0 " + sta).c_str(),
                                      "mlo teardown complete: pdev 0 status 0",
                                      "== WLAN is down",
                                      "image ended with exit code 0"}))
            << l;
        // Its own log: the partner's vdev start over the inter-chip
        // channel, and the ML BSS with both links.
        const std::string log =
            wlanhost_lines::read_text(test_support::run_path("mlo_ext-link" + std::to_string(c.link) + ".log"));
        EXPECT_EQ(count_of(log,
                           "vdev_start_ipc_handler is_link_local= 0 is_bridge_link = 0 "
                           "link_params.hw_link_id = " +
                               other),
                  1u)
            << log;
        EXPECT_GE(count_of(log, "valid_link_bitmap = 0x3"), 1u);
        // The partner's association message (type 33) arrives once, from
        // the other link.
        EXPECT_EQ(
            lines_with(log, "resmgr_mlomgr_peer_mlo_peer_assoc_ipc ml_peer_id 1 setup_link_id ", ", src_idx " + other),
            1u)
            << log;
        EXPECT_EQ(count_of(log, "resmgr_mlomgr_peer_mlo_peer_assoc_ipc "), 1u);
        logs[c.link] = log;
    }
    // Both keys in, the image of the link that is master then releases the
    // connection once (the script's later primary-link move may come
    // first, so either link can be it); the other link's image takes the
    // partner link's keys once.
    const size_t released[2] = {count_of(logs[0], "security: unblock connection"),
                                count_of(logs[1], "security: unblock connection")};
    EXPECT_EQ(released[0] + released[1], 1u) << logs[0] << logs[1];
    const int rel_link = released[1] == 1 ? 1 : 0;
    EXPECT_EQ(count_of(logs[rel_link], "security: unblock connection through master link: peer:"), 1u);
    EXPECT_EQ(count_of(logs[1 - rel_link], "security: setting partner link keys aspects peer:"), 1u);
    // The host's datagram through the attached image comes back
    // transmitted.
    const std::string l1 = image_text(r.out, 1);
    EXPECT_TRUE(wlanhost_lines::in_order(
        l1, {"-> tx data UDP 5000 -> 5001 02:4d:4c:44:00:41 -> 02:4d:53:00:00:11", "transmitted, completion status 0"}))
        << l1;
    // The time-sync master (either image may win the election) pings its
    // partner, which answers each over the channel back.
    const int master = count_of(logs[0], "WSI_DBG ping_req_send ") != 0 ? 0 : 1, partner = 1 - master;
    const std::string m = std::to_string(master), p = std::to_string(partner);
    EXPECT_GE(count_of(logs[master], "ping_req_send msg_type 11 src_linkid " + m + " dest_linkid " + p + " "), 2u)
        << logs[master];
    EXPECT_EQ(count_of(logs[partner], "WSI_DBG ping_req_send "), 0u);
    EXPECT_GE(count_of(logs[partner], "ping_reply_send msg_type 12 src_linkid " + p + " dest_linkid " + m + " "), 1u)
        << logs[partner];
    EXPECT_GE(largest_after(logs[master], "num_ping_resp_received = "), 1u) << logs[master];
    // Link 0's host: the station's one multi-link peer with a link on each
    // chip, mapped once and unmapped once.
    const std::string l0 = image_text(r.out, 0);
    EXPECT_EQ(count_of(l0, "== multi-link peer 1 (MLD 02:4d:53:00:00:07): mapped, 2 links, primary chip 0"), 1u) << l0;
    EXPECT_EQ(count_of(l0, "link 0: sw_peer_id 2 vdev 0 chip 0; link 1: sw_peer_id 2 vdev 0 chip 1"), 1u) << l0;
    EXPECT_TRUE(wlanhost_lines::in_order(l0, {"mapped, 2 links", "== multi-link peer 1: unmapped"})) << l0;
    EXPECT_EQ(count_of(l0, "== multi-link peer 1: unmapped"), 1u) << l0;
    EXPECT_EQ(count_of(l0, ", multi-link: MLD 02:4d:53:00:00:07, link 1 02:4d:53:00:00:11\n"), 1u) << l0;

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    for (const link_case &c : kLinks) {
        SCOPED_TRACE("link " + std::to_string(c.link));
        const std::string cap = test_support::run_path("mlo_ext-link" + std::to_string(c.link) + ".pcap");
        // Its access point's beacons, on its own channel only.
        EXPECT_EQ(tshark_rows(cap, "-Y 'wlan.fc.type_subtype == 8' -e wlan.bssid -e wlan_radio.frequency"),
                  std::vector<std::string>{std::string(c.bssid) + "|" + c.mhz});
    }
    // The station's request on link 0's air carries its Basic Multi-Link
    // element: its MLD address and a complete profile of its link 1.
    const std::vector<std::string> req =
        tshark_rows(test_support::run_path("mlo_ext-link0.pcap"),
                    "-Y 'wlan.fc.type_subtype == 0' -e wlan.ext_tag.number -e wlan.ext_tag.data -e _ws.malformed");
    ASSERT_EQ(req.size(), 1u);
    const std::vector<std::string> f = test_support::split_fields(req[0], '|');
    ASSERT_EQ(f.size(), 3u) << req[0];
    EXPECT_EQ(f[0], "107");
    EXPECT_EQ(f[2], "") << "tshark finds the request malformed";
    test_support::ml_basic ml;
    std::string why;
    ASSERT_TRUE(test_support::ml_basic_read(test_support::unhex(f[1]), ml, why)) << why << ": " << f[1];
    EXPECT_EQ(bytes(ml.mld, ml.mld + 6), bytes(kMld, kMld + 6));
    ASSERT_EQ(ml.profiles.size(), 1u);
    EXPECT_EQ(ml.profiles[0].link_id, 1u);
    EXPECT_EQ(bytes(ml.profiles[0].mac, ml.profiles[0].mac + 6), bytes(kSta1, kSta1 + 6));
    // Link 1's air carries no association.
    EXPECT_TRUE(
        tshark_rows(test_support::run_path("mlo_ext-link1.pcap"), "-Y 'wlan.fc.type_subtype <= 3' -e wlan.sa").empty());
    // The datagram on link 1's air, in the order the air carried them:
    // protected QoS data from link 1's BSSID to the station's link address
    // there, and right after it the station's Ack to that BSSID.  Link 0's
    // air carries no data.
    const std::vector<std::string> frames = test_support::tshark_lines(
        test_support::run_path("mlo_ext-air-link1.pcap"),
        "-T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e wlan.fc.protected");
    const std::string data = "0x0028|" + std::string(kLinks[1].sta) + "|" + kLinks[1].bssid + "|1";
    std::vector<std::string> after;
    for (size_t i = 0; i < frames.size(); i++)
        if (frames[i] == data)
            after.push_back(i + 1 < frames.size() ? frames[i + 1] : "");
    EXPECT_EQ(after, std::vector<std::string>{"0x001d|" + std::string(kLinks[1].bssid) + "||0"})
        << ::testing::PrintToString(frames);
    EXPECT_TRUE(test_support::tshark_lines(test_support::run_path("mlo_ext-air-link0.pcap"),
                                           "-Y 'wlan.fc.type_subtype == 0x28'")
                    .empty());
}

}  // namespace
