// Transmit completion, through the host and the air: wlanhost sends an
// authorised station an ARP request through the data ring; the frame goes
// on the air once, its PPDU status comes back through the transmit
// interrupt, the completion DSR hands the frame to "WLAN_TX_DE" and the
// completion-status ring pass hands its buffer back to the host on the
// release ring as transmitted (status 0), its descriptor back to its pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/mgmt_seq.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(TxComplE2E, TheArpFrameGoesOutOnceAndItsCompletionReachesTheHostWithStatusZero)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_compl_arp.pcap");
    const auto run =
        wlanhost_traced::run("tx_compl_arp", ap_station_arp::scenario(true, 1, false, "completed"), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out;
    /* One completion of the ARP's buffer, status 0 (word 2 without the
     * release bits of a drop). */
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), 1u) << run.out;
    EXPECT_EQ(run.out.find("not sent"), std::string::npos) << run.out;
    /* Exactly one ARP frame to the station on the air. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40'"
                                         " -T fields -e wlan.seq 2>/dev/null | wc -l"),
              "1\n");
}

// Two frames one after the other: each completes once, with status 0 (the
// second one's buffer and descriptor follow the first one's return).
TEST(TxComplE2E, EachCompletedFrameGivesItsDescriptorBack)
{
    const auto run = wlanhost_traced::run("tx_compl_two", ap_station_arp::scenario(true, 2, false, "completed"));
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), 2u) << run.out;
}

// A run of frames the host sends back to back, before any of them is on
// the air: they wait together on the station's TID, the first round
// takes what the TID's queue allows, and every later frame goes out only
// because each command's completion comes back to the scheduler
// ("WLAN_SCHED0" signal 3), which returns the command to its pools,
// lowers the TID's pending count and runs the queue again while the TID
// still holds frames.  tshark reads the capture: each frame once, in the
// order sent; the host gets each buffer back transmitted, status 0.
TEST(TxComplE2E, ARunOfFramesSentBackToBackGoesOutInOrderAndEachCompletes)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kFrames = 8;
    const std::string pcap = test_support::run_path("tx_compl_run.pcap");
    const std::string script =
        ap_station_arp::setup() + ap_station_arp::arp_run(1, kFrames, "completed") + ap_station_arp::teardown();
    const auto run = wlanhost_traced::run("tx_compl_run", script, {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), kFrames) << run.out;
    EXPECT_EQ(run.out.find("not sent"), std::string::npos) << run.out;
    std::string want;
    for (unsigned i = 1; i <= kFrames; i++)
        want += "192.168.1." + std::to_string(i) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40'"
                                         " -T fields -e arp.dst.proto_ipv4 2>/dev/null"),
              want);
    /* Numbered by the station's TID in that order, from 0. */
    std::string seqs;
    for (unsigned i = 0; i < kFrames; i++)
        seqs += std::to_string(i) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40'"
                                         " -T fields -e wlan.seq 2>/dev/null"),
              seqs);
}

// The 802.11 sequence numbers, as tshark reads them: each new QoS Data
// frame to a QoS station takes its TID's next number, 0, 1, 2, ... in the
// order the frames go out, and a second station's TID counts on its own
// from 0, with runs to the two stations interleaved.  The beacons and
// the block-ack set-up around them keep the access point's management
// counter: each one's number follows the previous management frame's,
// whatever QoS data went out in between (non-QoS and group-addressed data
// share that counter: ApGroupTxE2E).
TEST(TxComplE2E, EachStationsQosDataFramesCountUpFromZeroOnTheirOwn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_compl_seq.pcap");
    const std::string ap = "02:0a:f5:10:20:31", sta1 = "02:0a:f5:10:20:40", sta2 = "02:0a:f5:10:20:41";
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=" +
                         ap +
                         "\n"
                         "vdev start 0 freq=5180 width=80\n"
                         "vdev beacon 0\n"
                         "peer create 0 " +
                         ap + "\nvdev up 0 bssid=" + ap + "\n";
    for (const std::string *sta : {&sta1, &sta2})
        script += "peer create 0 " + *sta + "\npeer assoc 0 " + *sta + " aid=" + (sta == &sta1 ? "1" : "2") +
                  " qos=1\npeer set 0 " + *sta + " 3 1\n";
    script += "wmi echo\nair beacons 0 count=2\n" + ap_station_arp::arp_run(1, 5, "completed") + "data arp 0 " + ap +
              " " + sta2 + " expect=completed target=40 count=3\nair wait " + sta2 + " count=3\n" +
              ap_station_arp::arp_run(6, 2, "completed") + "air beacons 0 count=2\npeer delete 0 " + sta2 + "\n" +
              ap_station_arp::teardown();
    const auto run = wlanhost_traced::run("tx_compl_seq", script, {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), 10u) << run.out;
    const auto seqs = [&](const std::string &filter) {
        return test_support::shell_output("tshark -r " + pcap + " -Y '" + filter +
                                          "' -T fields -e wlan.seq 2>/dev/null | tr '\\n' ' '");
    };
    EXPECT_EQ(seqs("wlan.fc.type_subtype == 0x28 && wlan.ra == " + sta1), "0 1 2 3 4 5 6 ");
    EXPECT_EQ(seqs("wlan.fc.type_subtype == 0x28 && wlan.ra == " + sta2), "0 1 2 ");
    /* The access point's management frames (its beacons and the ADDBA
     * requests to the two QoS stations): each number one above the last
     * (modulo 4096). */
    const std::vector<std::string> rows = test_support::lines_of(
        test_support::shell_output("tshark -r " + pcap + " -Y 'wlan.fc.type == 0 && wlan.ta == " + ap +
                                   "' -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq 2>/dev/null"));
    std::vector<mgmt_seq::frame> frames;
    for (const std::string &r : rows) {
        const size_t comma = r.find(',');
        ASSERT_NE(comma, std::string::npos) << r;
        frames.push_back({r.substr(0, comma) == "0x0008", (uint32_t)std::stoul(r.substr(comma + 1))});
    }
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(mgmt_seq::one_counter(frames), "") << "the management frames share one counter";
}

// The same run with the third command lost by the hardware scheduler
// model (its MPDU not acknowledged): that frame comes back to the host
// released, and the commands after it still go out and complete, each
// once, in order: the failed command's completion returns it to the
// scheduler like any other.
TEST(TxComplE2E, ACommandLostMidRunReleasesItsFrameAndTheRunGoesOn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kFrames = 8, kLost = 3;
    const std::string pcap = test_support::run_path("tx_compl_run_lost.pcap");
    const std::string script =
        ap_station_arp::setup() + ap_station_arp::arp_run(1, kFrames, "completed", kLost) + ap_station_arp::teardown();
    setenv("HW_HWSCH_LOSE", "1:3", 1);
    const auto run = wlanhost_traced::run("tx_compl_run_lost", script, {"--pcap", pcap});
    unsetenv("HW_HWSCH_LOSE");
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), kFrames - 1) << run.out;
    EXPECT_EQ(count_of(run.out, "(frame 3 of the run) released, not transmitted"), 1u) << run.out;
    std::string want;
    for (unsigned i = 1; i <= kFrames; i++)
        want += "192.168.1." + std::to_string(i) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'arp && wlan.ra == 02:0a:f5:10:20:40'"
                                         " -T fields -e arp.dst.proto_ipv4 2>/dev/null"),
              want);
}

// The hardware scheduler model loses the ARP's command (its MPDU is not
// acknowledged): the frame was on the air once, its completion comes back
// failed, the requeue pass of that status hands the buffer back to the
// host as released, not as transmitted.
TEST(TxComplE2E, ALostFrameComesBackReleasedNotTransmitted)
{
    setenv("HW_HWSCH_LOSE", "1:1", 1);
    const auto run = wlanhost_traced::run("tx_compl_lost", ap_station_arp::scenario(true, 1, false, "drop"));
    unsetenv("HW_HWSCH_LOSE");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(count_of(run.out, "transmitted, completion status 0"), 0u) << run.out;
}

}  // namespace
