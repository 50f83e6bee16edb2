// Group-addressed frames of an access point, through the host and the air
// with wlanhost.  The host sends a broadcast ARP request on the data ring
// to the vdev (no peer named): it goes to the BSS peer's queues.  With no
// station asleep it goes on the air at once, once, and its buffer comes
// back as transmitted.  While the associated station sleeps (it sent a
// Null with the Power Management bit) the frame is held; on the virtual
// clock, moved one beacon interval at a time, the next DTIM beacon carries
// the group bit in its TIM, its transmission raises WAL vdev event 0x100
// with its DTIM indication, and CAB hands the held frame to the scheduler,
// so it goes on the air once, at that beacon.  The group frames and the
// beacons number from one counter.  tshark reads the captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/mgmt_seq.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* An access point beaconing from its template, with its own peer and an
 * associated, authorised station of the air. */
const char *const kJoined = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev beacon 0\n"
                            "peer create 0 02:0a:f5:10:20:31\n"
                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "air place 02:0a:f5:10:20:40\n"
                            "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                            "peer create 0 02:0a:f5:10:20:40\n"
                            "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                            "peer set 0 02:0a:f5:10:20:40 3 1\n"
                            "wmi echo\n";

const char *const kDown = "vdev down 0\n"
                          "log wait\n"
                          "wlan down\n";

std::vector<std::string> fields_of(const std::string &row)
{
    std::vector<std::string> v(1);
    for (char c : row)
        if (c == ',')
            v.emplace_back();
        else
            v.back() += c;
    return v;
}

std::string tail_of(const std::string &s) { return s.substr(s.size() > 4000 ? s.size() - 4000 : 0); }

/* The broadcast ARP frames of the capture: "RA,target". */
std::string arps(const std::string &pcap)
{
    return test_support::shell_output("tshark -r " + pcap +
                                      " -T fields -E separator=, -e wlan.ra -e arp.dst.proto_ipv4"
                                      " -Y 'arp && wlan.ra == ff:ff:ff:ff:ff:ff' 2>/dev/null");
}

TEST(ApGroupTxE2E, ABroadcastFrameGoesOnTheAirOnceWhenNoStationSleeps)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("ap_group_awake.pcap");
    const auto run = wlanhost_traced::run("ap_group_awake",
                                          std::string(kJoined) +
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=completed\n"
                                              "wmi echo\n" +
                                              kDown,
                                          {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << tail_of(run.out);
    EXPECT_EQ(arps(pcap), "ff:ff:ff:ff:ff:ff,192.168.1.20\n");
    /* From the access point (FromDS), as a data frame. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.ta -e wlan.fc.ds"
                                         " -Y 'arp' 2>/dev/null"),
              "02:0a:f5:10:20:31,0x02\n");
}

/* Group-addressed data, and data to a station without QoS, count on one
 * 12-bit counter with the access point's management frames, as 802.11
 * numbers them: the beacons before and after the frames and the frames
 * themselves carry consecutive sequence numbers. */
TEST(ApGroupTxE2E, GroupAndNonQosFramesNumberFromTheCounterTheBeaconsCountOn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("ap_group_seq.pcap");
    const auto run = wlanhost_traced::run("ap_group_seq",
                                          std::string(kJoined) + "sleep 250ms\n" +
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=completed\n"
                                              "sleep 250ms\n"
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=completed\n"
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=completed\n"
                                              "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=completed\n"
                                              "sleep 250ms\n"
                                              "wmi echo\n" +
                                              kDown,
                                          {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << tail_of(run.out);
    /* The access point's beacons, broadcast ARPs and the ARP to the
     * station (associated without QoS) in capture order: "kind,sequence
     * number". */
    const std::vector<std::string> rows = test_support::lines_of(
        test_support::shell_output("tshark -r " + pcap +
                                   " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq"
                                   " -Y '(wlan.fc.type_subtype == 8 || arp) && wlan.ta == 02:0a:f5:10:20:31'"
                                   " 2>/dev/null"));
    size_t arps = 0, beacons_before = 0, beacons_after = 0;
    std::vector<mgmt_seq::frame> frames;
    for (const std::string &r : rows) {
        SCOPED_TRACE(r);
        const std::vector<std::string> f = fields_of(r);
        ASSERT_EQ(f.size(), 2u);
        frames.push_back({f[0] == "0x0008", (uint32_t)std::stoul(f[1])});
        if (f[0] == "0x0008")
            (arps == 0 ? beacons_before : beacons_after)++;
        else
            arps++;
    }
    EXPECT_EQ(mgmt_seq::one_counter(frames), "") << "one counter for the beacons and the group frames";
    EXPECT_EQ(arps, 4u);
    EXPECT_GT(beacons_before, 0u);
    EXPECT_GT(beacons_after, 0u);
}

TEST(ApGroupTxE2E, WhileAStationSleepsTheFrameWaitsForTheDtimBeaconAndGoesOutOnceAfterIt)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("ap_group_cab.pcap");
    const std::string log = test_support::run_path("ap_group_cab.log");
    const auto run = wlanhost_traced::run("ap_group_cab",
                                          std::string(kJoined) +
                                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                                              "sleep 200ms\n"
                                              "clock stop\n"
                                              "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=queued\n"
                                              "air beacons 0 count=3\n"
                                              "clock run\n" +
                                              kDown,
                                          {"--virtual-clock", "--dtim", "3", "--pcap", pcap});
    ASSERT_EQ(run.code, 0) << tail_of(run.out);
    EXPECT_EQ(arps(pcap), "ff:ff:ff:ff:ff:ff,192.168.1.20\n") << tail_of(run.out);

    /* The beacons and the ARP in air time: "mactime,kind,dtim count,group bit". */
    const std::vector<std::string> rows = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.mactime -e wlan.fc.type_subtype -e wlan.tim.dtim_count"
        " -e wlan.tim.bmapctl.multicast -Y 'wlan.fc.type_subtype == 8 || arp' 2>/dev/null"));
    long long arp_at = -1, group_beacon_at = -1;
    for (const std::string &r : rows) {
        const std::vector<std::string> f = fields_of(r);
        ASSERT_EQ(f.size(), 4u) << r;
        if (f[1] != "0x0008") {
            arp_at = std::stoll(f[0]);
            continue;
        }
        /* Only a DTIM beacon carries the group bit, and only the first
         * after the frame was held. */
        if (f[3] == "1" || f[3] == "True") {
            EXPECT_EQ(f[2], "0") << r;
            if (group_beacon_at < 0)
                group_beacon_at = std::stoll(f[0]);
        }
    }
    ASSERT_GE(group_beacon_at, 0) << "no DTIM beacon announced the group frame";
    ASSERT_GE(arp_at, 0);
    /* The frame goes out with the DTIM beacon's transmission, not before. */
    EXPECT_GE(arp_at, group_beacon_at);

    /* CAB started from the beacon's event 0x100, delivered queue 16 (its one frame) and ended. */
    EXPECT_TRUE(wlanhost_lines::in_order(wlanhost_lines::read_text(log),
                                         {"AP_PS_DBGID_START_CAB vdev_id = 0",
                                          "AP_PS_DBGID_DELIVER_CAB vdev_id = 0 Tid = 16 NumMPDU = 1 ",
                                          "Tx_Pause: WAL_PEER_SEND_N_REQ rcvd",
                                          "tidno:16",
                                          "AP_PS_DBGID_CAB_FINISH vdev_id = 0"}));
}

}  // namespace
