// A PASN peer of the air, end to end: the air's station runs PASN
// authentication with an access point (`air pasn`), its frames reach the
// host and the host's answer goes out, each counted per transaction in the
// vdev's responder statistics; the host installs the pairwise key and
// reports success (`pasn status`).  The station's unprotected
// deauthentication then makes the image ask with a protected SA Query
// (category 8, action 0, transaction identifiers 1, 2, ... in turn): the
// station's answer keeps the session; silent, the station lets the
// SA-query timer expire and the host gets the peer delete request
// (0x14005), one for the query however many deauthentications arrive
// during it; the host's `pasn deauth` puts a protected deauthentication
// with reason 3 on the session's channel.  Seventeen ranging peers reported
// to one radio leave the seventeenth without a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/air_keys.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/tshark_fields.h"

namespace pasn_sa_query_e2e {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta = "02:0a:f5:10:20:70";

/* The frames of the capture tshark filters by expr: their fields in order. */
std::vector<std::vector<std::string>> air_fields(const std::string &pcap, const std::string &expr,
                                                 const std::vector<std::string> &fields)
{
    return test_support::tshark_fields(pcap, expr, fields);
}

/* A management frame of the capture: its subtype, addresses, protection
 * and the body after the 24-byte header and, when protected, the 8-byte
 * CCMP header (ciphertext then). */
struct mgmt {
    uint32_t subtype;
    std::string ra, ta;
    bool prot;
    std::vector<uint8_t> body;
};
std::string mac_text(const uint8_t *m)
{
    char b[18];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}
std::vector<mgmt> mgmt_frames(const std::string &pcap, std::initializer_list<uint32_t> subtypes)
{
    std::vector<mgmt> out;
    for (const std::vector<uint8_t> &f : test_support::pcap_frames(pcap)) {
        if (f.size() < 24 || (f[0] & 0x0Cu) != 0)
            continue;
        const uint32_t st = f[0] >> 4;
        if (std::find(subtypes.begin(), subtypes.end(), st) == subtypes.end())
            continue;
        const bool prot = (f[1] & 0x40u) != 0;
        const size_t at = 24 + (prot ? 8u : 0u);
        out.push_back(
            {st,
             mac_text(&f[4]),
             mac_text(&f[10]),
             prot,
             f.size() > at ? std::vector<uint8_t>(f.begin() + (std::ptrdiff_t)at, f.end()) : std::vector<uint8_t>()});
    }
    return out;
}

TEST(PasnSaQueryE2E, AnUnprotectedDeauthStartsAnSaQueryWhoseSilenceAsksTheHostToDeleteThePeer)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("pasn_saq.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\nwmi init vdevs=16 peers=512\n"
          << "vdev create 0 ap mac=" << kAp << "\nvdev start 0 freq=5180 width=80 streams=2\n"
          << "vdev up 0 bssid=" << kAp << "\nair place " << kSta << "\n"
          << "peer create 0 " << kSta << " type=6\n"
          << "air pasn " << kSta << " " << kAp << "\n"
          << "vdev key 0 " << kSta << "\n"
          << "pasn status 0 " << kSta
          << "\n"
          /* The echo behind the status: the image has taken the peer's
           * key and status before the station's first deauthentication. */
          << "wmi echo\n"
          /* Answered: no delete request. */
          << "air deauth " << kSta << " " << kAp
          << "\nsleep 300ms\n"
          /* Silent: two deauthentications, one query, one request. */
          << "air silence " << kSta << " on\n"
          << "air deauth " << kSta << " " << kAp << "\n"
          << "air deauth " << kSta << " " << kAp << "\n"
          << "expect event 0x14005 vdev=0 mac=" << kSta << " flags=2\nsleep 200ms\n"
          << "air silence " << kSta << " off\n"
          << "pasn deauth 0 " << kSta << "\n"
          << "expect event 0x14005 vdev=0 mac=" << kSta << " flags=2\n";
        /* Sixteen more ranging peers: fifteen fill the table, the last is
         * refused. */
        for (int i = 0; i < 16; i++) {
            char mac[18];
            snprintf(mac, sizeof mac, "02:0a:f5:10:21:%02x", i);
            f << "peer create 0 " << mac << " type=6\npasn status 0 " << mac << "\n";
        }
        f << "sleep 100ms\nvdev stop 0\nvdev down 0\nlog wait\nlog grep pasn\nlog grep PASN\nwlan down\n";
    }
    const std::string pcap = test_support::run_path("pasn_saq.pcap");
    const auto r = wlanhost_lines::run("pasn_saq", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    /* The PASN frames: 1 and 3 from the station reach the host, 2 is the
     * host's; the vdev's counters step per transaction. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x7001"), 2u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "-> wmi cmd 0x7008"), 1u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "RTT: PASN auth vdev:0 rx:1/0/0 tx:0/0/0"), 1u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "RTT: PASN auth vdev:0 rx:1/0/0 tx:0/1/0"), 1u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "RTT: PASN auth vdev:0 rx:1/0/1 tx:0/1/0"), 1u) << r.out;
    const auto auth = air_fields(pcap,
                                 "wlan.fc.type_subtype == 0x000b && wlan.fixed.auth.alg == 7",
                                 {"wlan.ta", "wlan.fixed.auth_seq", "radiotap.channel.freq"});
    ASSERT_EQ(auth.size(), 3u);
    const char *const from[] = {kSta, kAp, kSta};
    for (size_t i = 0; i < 3; i++) {
        ASSERT_EQ(auth[i].size(), 3u);
        EXPECT_EQ(auth[i][0], from[i]) << i;
        EXPECT_EQ(std::stoul(auth[i][1], nullptr, 0), i + 1) << i;
        EXPECT_EQ(auth[i][2], "5180") << i;
    }

    /* On the air, in order: the station's deauthentication and the
     * image's protected SA Query request (category 8, action 0,
     * transaction identifier 1) which the station answers; silent, two
     * deauthentications and one request (identifier 2), unanswered; then
     * the host's deauthentication, protected, reason 3, on 5180 MHz. */
    enum { DEAUTH = 12, ACTION = 13 };
    struct want {
        uint32_t subtype;
        const char *ta;
        bool prot;
        std::vector<uint8_t> body; /* empty: not read (the station's sealed answer) */
    } wants[] = {
        {DEAUTH, kSta, false, {7, 0}},
        {ACTION, kAp, true, {8, 0, 1, 0}},
        {ACTION, kSta, true, {}},
        {DEAUTH, kSta, false, {7, 0}},
        {DEAUTH, kSta, false, {7, 0}},
        {ACTION, kAp, true, {8, 0, 2, 0}},
        {DEAUTH, kAp, true, {3, 0}},
    };
    std::vector<mgmt> got = mgmt_frames(pcap, {DEAUTH, ACTION});
    ASSERT_EQ(got.size(), std::size(wants)) << test_support::shell_output("tshark -r " + pcap + " 2>&1 | tail -30");
    /* The silent station's second deauthentication leaves the air right
     * after its first; the image's request answers the first and may go
     * out before the second or after it: either order is the one request. */
    const bool request_first = got[4].subtype == ACTION && got[5].subtype == DEAUTH;
    if (request_first)
        std::swap(got[4], got[5]);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].subtype, wants[i].subtype) << i;
        EXPECT_EQ(got[i].ta, wants[i].ta) << i;
        EXPECT_EQ(got[i].ra, std::string(wants[i].ta) == kAp ? kSta : kAp) << i;
        EXPECT_EQ(got[i].prot, wants[i].prot) << i;
        if (!wants[i].body.empty() && !wants[i].prot) {
            ASSERT_GE(got[i].body.size(), wants[i].body.size()) << i;
            EXPECT_EQ(
                std::vector<uint8_t>(got[i].body.begin(), got[i].body.begin() + (std::ptrdiff_t)wants[i].body.size()),
                wants[i].body)
                << i;
        }
    }
    /* The image's protected frames are sealed with the station's key:
     * tshark given it reads each body, and the key's packet numbers rise
     * by one from 1 across them. */
    const auto sealed = air_fields(pcap + test_support::tshark_tk_opts(test_support::vdev_key_hex(16)),
                                   "wlan.ta == " + std::string(kAp) + " && wlan.fc.protected == 1",
                                   {"wlan.ccmp.extiv",
                                    "wlan.fixed.category_code",
                                    "wlan.fixed.action_code",
                                    "wlan.fixed.transaction_id",
                                    "wlan.fixed.reason_code"});
    std::vector<std::vector<uint32_t>> read;
    uint64_t pn = 0;
    for (const auto &v : sealed) {
        ASSERT_EQ(v.size(), 5u);
        EXPECT_EQ(std::stoull(v[0], nullptr, 0), ++pn);
        std::vector<uint32_t> body;
        if (!v[1].empty())
            body = {(uint32_t)std::stoul(v[1], nullptr, 0),
                    (uint32_t)std::stoul(v[2], nullptr, 0),
                    (uint32_t)std::stoul(v[3], nullptr, 0)};
        else
            body = {(uint32_t)std::stoul(v[4], nullptr, 0)};
        read.push_back(body);
    }
    const std::vector<std::vector<uint32_t>> want_sealed = {{8, 0, 1}, {8, 0, 2}, {3}};
    EXPECT_EQ(read, want_sealed);
    /* tshark reads the unprotected ones as deauthentications of reason 7
     * and every frame of the exchange on the session's channel. */
    auto freqs = air_fields(pcap,
                            "wlan.fc.type_subtype == 0x000c || wlan.fc.type_subtype == 0x000d",
                            {"radiotap.channel.freq", "wlan.fixed.reason_code"});
    ASSERT_EQ(freqs.size(), std::size(wants));
    if (request_first)
        std::swap(freqs[4], freqs[5]);
    for (size_t i = 0; i < freqs.size(); i++) {
        EXPECT_EQ(freqs[i][0], "5180") << i;
        if (wants[i].subtype == DEAUTH && !wants[i].prot)
            EXPECT_EQ(freqs[i][1], "0x0007") << i;
    }

    /* The image's side: the answered query kept the session (one timeout,
     * for the silent query); the deauthentication during the query found
     * it outstanding and changed nothing; one delete request for the
     * silent query and one for the host's deauthentication. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_pasn_trigger_sa_query_req"), 3u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "frame_state = 0 sa_query_state = 0"), 2u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "frame_state = 0 sa_query_state = 1"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_pasn_sa_query_timeout_hdlr"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "<- wmi event 0x14005 RTT_PASN_PEER_DELETE_REQ_EVENTID len 28"), 2u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "pasn delete request: vdev 0 peer 02:0a:f5:10:20:70 flags 0x2"), 2u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_pasn_send_deauth status = 0 is_secure = 1"), 1u);
    /* Sixteen sessions fill the radio's table: the seventeenth peer is
     * refused. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_rtt_pasn_add_session: no free session for peer_mac"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "no free session for peer_mac 0x21:0xf"), 1u);
}

}  // namespace pasn_sa_query_e2e
