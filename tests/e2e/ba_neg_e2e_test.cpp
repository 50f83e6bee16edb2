// The host's block-ack negotiation commands as wlanhost sends them to an
// access point with an associated station of the air: each command that
// passes the peer's checks becomes one request to the block-ack owner
// (the kind logged), a Block Ack Request only for a peer with capability
// bit 25 (a VHT peer's), and a peer that is no QoS and HT peer, unknown peers and vdevs
// get nothing.  A DELBA request ends the session of the side it names: the
// recipient's (initiator=0) of a session the air's station asked for goes
// on the air with the host's reason, the originator's without a session
// sends nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace ba_neg_e2e {

using wlanhost_lines::count_of;

std::string joined(const char *assoc_opts)
{
    return std::string("wlan up\nwmi init vdevs=16 peers=512\n"
                       "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=5180 width=80 streams=2\n"
                       "vdev beacon 0\npeer create 0 02:0a:f5:10:20:31\nvdev up 0 bssid=02:0a:f5:10:20:31\n"
                       "air place 02:0a:f5:10:20:40\nair join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                       "peer create 0 02:0a:f5:10:20:40\npeer assoc 0 02:0a:f5:10:20:40 aid=1") +
           assoc_opts + "\npeer set 0 02:0a:f5:10:20:40 3 1\nwmi echo\n";
}

const char *const kCmds = "ba manual 0 02:0a:f5:10:20:40\n"
                          "ba addba 0 02:0a:f5:10:20:40 tid=3\nsleep 100ms\n"
                          "ba delba 0 02:0a:f5:10:20:40 tid=3 reason=37\n"
                          "ba resp 0 02:0a:f5:10:20:40 status=37\n"
                          "ba req 0 02:0a:f5:10:20:40 tid=3\n"
                          "ba addba 0 02:0a:f5:10:20:31 tid=3\n"  /* the vdev's own BSS peer */
                          "ba addba 0 02:0a:f5:10:20:41 tid=3\n"  /* no such peer */
                          "ba addba 40 02:0a:f5:10:20:40 tid=3\n" /* no such vdev */
                          "sleep 100ms\nvdev down 0\nlog wait\nlog grep request\nwlan down\n";

struct ba_case {
    const char *what;
    const char *assoc_opts;
    std::vector<const char *> seen;
    std::vector<const char *> not_seen;
};

class BaNegE2E : public ::testing::TestWithParam<ba_case> {};

TEST_P(BaNegE2E, TheHostsRequestsReachTheBlockAckOwnerByThePeersRules)
{
    const ba_case &c = GetParam();
    const std::string name = std::string("ba_neg_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << joined(c.assoc_opts) << kCmds;
    const auto r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "-> wmi cmd 0x8002 ADDBA_SEND_CMDID len 28 tlvs [0x428:24]"), 4u);
    for (const char *s : c.seen)
        EXPECT_EQ(count_of(r.out, s), 1u) << s << "\n" << r.out;
    for (const char *s : c.not_seen)
        EXPECT_EQ(count_of(r.out, s), 0u) << s;
    /* Only the associated station's requests, never the others'. */
    EXPECT_EQ(count_of(r.out, "BA host request kind 1 tid 3 vdev 0"), c.seen.empty() ? 0u : 1u);
}

const ba_case kCases[] = {
    {"qos_ht",
     " qos=1 ht=1",
     {"BA host request kind 0 tid 0 vdev 0",
      "BA host request kind 1 tid 3 vdev 0",
      "BA host request kind 2 tid 3 vdev 0",
      "BA host request kind 3 tid 0 vdev 0"},
     {"BA host request kind 4"}},
    {"qos_vht",
     " qos=1",
     {"BA host request kind 0 tid 0 vdev 0",
      "BA host request kind 1 tid 3 vdev 0",
      "BA host request kind 2 tid 3 vdev 0",
      "BA host request kind 3 tid 0 vdev 0",
      "BA host request kind 4 tid 3 vdev 0"},
     {}},
    {"non_qos", "", {}, {"BA host request kind"}},
};

INSTANTIATE_TEST_SUITE_P(Peers, BaNegE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ba_case> &i) { return std::string(i.param.what); });

/* The air's station asks for a session on TID 3, which the image answers;
 * the host's DELBA as originator finds no session of its own and sends
 * nothing, as recipient it ends the station's session on the air. */
TEST(BaNegAirE2E, TheHostsDelbaEndsTheRecipientSessionOnTheAirWithItsReason)
{
    const std::string name = "ba_neg_air_delba";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << joined(" qos=1 ht=1")
                          << "air addba 02:0a:f5:10:20:40 02:0a:f5:10:20:31 tid=3\nsleep 100ms\n"
                             "ba delba 0 02:0a:f5:10:20:40 tid=3 reason=36 initiator=1\nsleep 100ms\n"
                             "ba delba 0 02:0a:f5:10:20:40 tid=3 reason=37 initiator=0\nsleep 100ms\n"
                             "vdev down 0\nlog wait\nlog grep DELBA\nwlan down\n";
    const auto r = wlanhost_lines::run(name, {"--virtual-clock", "--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "BA_RX_SM: DELBA send successful"), 1u) << r.out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Request, response, then the access point's one DELBA: recipient,
     * TID 3, reason 37. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fixed.category_code == 3' -T fields -e wlan.sa"
                                         " -e wlan.fixed.action_code -e wlan.fixed.delba.param.initiator"
                                         " -e wlan.fixed.delba.param.tid -e wlan.fixed.reason_code 2>/dev/null"),
              "02:0a:f5:10:20:40\t0x00\t\t\t\n02:0a:f5:10:20:31\t0x01\t\t\t\n"
              "02:0a:f5:10:20:31\t0x02\t0\t0x0003\t0x0025\n");
}

}  // namespace ba_neg_e2e
