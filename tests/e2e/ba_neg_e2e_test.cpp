// The host's block-ack negotiation commands as wlanhost sends them to an
// access point with an associated station of the air: each command that
// passes the peer's checks becomes one request to the block-ack owner
// (the kind logged), a Block Ack Request only for a peer with capability
// bit 25 (a VHT peer's), and a peer that is no QoS and HT peer, unknown peers and vdevs
// get nothing.  A DELBA request ends the session of the side it names: the
// recipient's (initiator=0) of a session the air's station asked for goes
// on the air with the host's reason, the originator's without a session
// sends nothing.  On the air: the host's Block Ack Request names the TID
// its data used and the TID's next sequence number, and the host's ADDBA
// command lets that TID's next data negotiate a session with the station.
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

/* The host's data on a TID, then its Block Ack Request (0x8006, kind 4)
 * for a TID.  A peer with capability bit 25 whose TID has sent frames gets
 * the request on the air: Block Ack Request frame control, the station as
 * receiver and the access point as transmitter, BAR Control of the
 * Compressed Bitmap with the TID in bits 12-15, and the TID's next sequence
 * number as its starting sequence; the air's station answers with its
 * Block Ack for that TID and sequence.  A TID that never carried data, or
 * a peer without bit 25, gets nothing. */
struct bar_case {
    const char *what;
    const char *assoc_opts;
    unsigned data_tid, datagrams, req_tid;
    const char *bars;   /* the access point's requests: fc, RA, TA, BAR Control, SSN */
    const char *answer; /* the station's Block Acks: TA, BA Control, SSN */
};

class BaReqAirE2E : public ::testing::TestWithParam<bar_case> {};

TEST_P(BaReqAirE2E, TheHostsBlockAckRequestGoesOnTheAirWithTheTidsNextSequence)
{
    const bar_case &c = GetParam();
    const std::string name = std::string("ba_req_air_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << joined(c.assoc_opts)
                          << "ba manual 0 02:0a:f5:10:20:40\nwmi echo\n"
                             "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 tid="
                          << c.data_tid << " count=" << c.datagrams << "\nba req 0 02:0a:f5:10:20:40 tid=" << c.req_tid
                          << "\nsleep 100ms\nvdev down 0\nlog wait\nwlan down\n";
    const auto r = wlanhost_lines::run(name, {"--virtual-clock", "--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log = wlanhost_lines::read_text(test_support::run_path(name + ".log"));
    EXPECT_EQ(count_of(log, "TX_BA_LOG: host BAR queued"), *c.bars != 0 ? 1u : 0u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x0018' -T fields -e wlan.fc -e wlan.ra"
                                         " -e wlan.ta -e wlan.ba.control -e wlan.fixed.ssc.sequence 2>/dev/null"),
              c.bars);
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x0019' -T fields -e wlan.ta"
                                         " -e wlan.ba.control -e wlan.fixed.ssc.sequence 2>/dev/null"),
              c.answer);
}

const bar_case kBarCases[] = {
    {"tid5_after_3",
     " qos=1",
     5,
     3,
     5,
     "0x8400\t02:0a:f5:10:20:40\t02:0a:f5:10:20:31\t0x5004\t3\n",
     "02:0a:f5:10:20:40\t0x5004\t3\n"},
    {"tid6_after_7",
     " qos=1",
     6,
     7,
     6,
     "0x8400\t02:0a:f5:10:20:40\t02:0a:f5:10:20:31\t0x6004\t7\n",
     "02:0a:f5:10:20:40\t0x6004\t7\n"},
    {"tid_without_data", " qos=1", 5, 3, 2, "", ""},
    {"peer_without_bit25", " qos=1 ht=1", 5, 3, 5, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Tids, BaReqAirE2E, ::testing::ValuesIn(kBarCases),
                         [](const ::testing::TestParamInfo<bar_case> &i) { return std::string(i.param.what); });

/* The host holds the peer's negotiation (0x8001, manual) and sends data
 * on a TID: the frames go out one by one, each with its Ack, and no ADDBA
 * Request.  The host's ADDBA command (0x8002, kind 1) for that TID hands
 * the negotiation back, so the TID's next data first brings the access
 * point's ADDBA Request on the air for that TID with the TID's next
 * sequence number, the air's station answers it, and the session that
 * answer sets up carries the rest in one A-MPDU answered by a Block Ack.
 * Without the command the second burst goes out like the first. */
struct addba_case {
    const char *what;
    unsigned tid;
    bool addba; /* the host's kind-1 command between the bursts */
};

class BaAddbaAirE2E : public ::testing::TestWithParam<addba_case> {};

TEST_P(BaAddbaAirE2E, TheHostsAddbaCommandNegotiatesTheTidItsDataUses)
{
    const addba_case &c = GetParam();
    const std::string name = std::string("ba_addba_air_") + c.what;
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string udp =
        "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 tid=" + std::to_string(c.tid) + " count=3\n";
    std::ofstream(script) << joined(" qos=1") << "ba manual 0 02:0a:f5:10:20:40\nwmi echo\n"
                          << udp
                          << (c.addba ? "ba addba 0 02:0a:f5:10:20:40 tid=" + std::to_string(c.tid) + "\nwmi echo\n"
                                      : std::string())
                          << udp << "sleep 100ms\nvdev down 0\nlog wait\nwlan down\n";
    const auto r = wlanhost_lines::run(name, {"--virtual-clock", "--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* The station's answer set the session up with its window. */
    const std::string log = wlanhost_lines::read_text(test_support::run_path(name + ".log"));
    EXPECT_EQ(count_of(log, "TX_BA_LOG: Tx BA setup complete"), c.addba ? 1u : 0u);
    EXPECT_EQ(count_of(log, "tid " + std::to_string(c.tid) + ", win_sz 64, amsdu_sup 0"), c.addba ? 1u : 0u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string tid = c.tid < 10 ? "0x000" + std::to_string(c.tid) : "";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fixed.category_code == 3' -T fields -e wlan.sa"
                                         " -e wlan.fixed.action_code -e wlan.fixed.baparams.tid"
                                         " -e wlan.fixed.ssc.sequence -e wlan.fixed.status_code 2>/dev/null"),
              c.addba ? "02:0a:f5:10:20:31\t0x00\t" + tid + "\t3\t\n02:0a:f5:10:20:40\t0x01\t" + tid + "\t\t0x0000\n"
                      : std::string());
    /* Each datagram in order: its sequence number and TID, whether it went
     * in an A-MPDU; then the station's acknowledgements. */
    const std::string t = std::to_string(c.tid);
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y udp -T fields -e wlan.seq -e wlan.qos.tid"
                                         " -e radiotap.ampdu.reference 2>/dev/null | sed 's/\\t[0-9]\\+$/\\tampdu/'"),
              "0\t" + t + "\t\n1\t" + t + "\t\n2\t" + t + "\t\n" +
                  (c.addba ? "3\t" + t + "\tampdu\n4\t" + t + "\tampdu\n5\t" + t + "\tampdu\n"
                           : "3\t" + t + "\t\n4\t" + t + "\t\n5\t" + t + "\t\n"));
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x0019' -T fields -e wlan.ta"
                                         " -e wlan.ba.control -e wlan.fixed.ssc.sequence 2>/dev/null"),
              c.addba ? "02:0a:f5:10:20:40\t0x" + t + "004\t3\n" : std::string());
}

const addba_case kAddbaCases[] = {
    {"tid5", 5, true},
    {"tid2", 2, true},
    {"held_tid5", 5, false},
};

INSTANTIATE_TEST_SUITE_P(Tids, BaAddbaAirE2E, ::testing::ValuesIn(kAddbaCases),
                         [](const ::testing::TestParamInfo<addba_case> &i) { return std::string(i.param.what); });

}  // namespace ba_neg_e2e
