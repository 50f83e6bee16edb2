// Schedule commands become transmit sequences, through the host: wlanhost
// brings up an access point with an authorised station and sends the
// station an ARP request through the data ring; the frame queued on the
// station's TID wakes the scheduler, whose schedule command becomes a
// sequence on "WLAN TAC0" that walks its data program, posts its PPDU and
// kicks the queue's hardware command ring.  The stand-ins' trace
// (--trace) shows every register write of the image; the same scenario
// without the authorised ARP frame is the baseline, so that the head
// writes of the command rings the frame caused are counted exactly.  The
// hardware scheduler model puts the PPDU's MPDU on the air, and tshark
// reads it from wlanhost's capture.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* The head registers of the 21 command rings (two sub-rings each) in MAC
 * 0's window. */
constexpr uint32_t kHeadBase = 0xE5A80000u + 0x1A000u;
constexpr uint32_t kRings = 21;

std::string scenario(bool send_authorised) { return ap_station_arp::scenario(send_authorised); }

/* Head-register writes per register address. */
std::map<uint32_t, uint32_t> head_writes(const std::string &out)
{
    std::map<uint32_t, uint32_t> n;
    for (const hwio_trace::write &w : hwio_trace::writes(out))
        if (w.addr >= kHeadBase && w.addr < kHeadBase + 8 * kRings)
            n[w.addr]++;
    return n;
}

TEST(TxSeqE2E, TheAuthorisedStationsArpFrameIsPostedOnceAndItsQueueKickedOnce)
{
    const auto base = wlanhost_traced::run("tx_seq_base", scenario(false));
    ASSERT_EQ(base.code, 0) << base.out;
    const auto run = wlanhost_traced::run("tx_seq_arp", scenario(true));
    ASSERT_EQ(run.code, 0) << run.out;

    /* Exactly one command ring saw one head write more than without the
     * frame; no other ring changed. */
    const auto b = head_writes(base.out);
    const auto r = head_writes(run.out);
    uint32_t extra = 0, rings = 0;
    for (const auto &[addr, n] : r) {
        const uint32_t before = b.count(addr) ? b.at(addr) : 0u;
        EXPECT_GE(n, before) << std::hex << addr;
        if (n > before) {
            extra += n - before;
            rings++;
        }
    }
    for (const auto &[addr, n] : b)
        EXPECT_TRUE(r.count(addr)) << std::hex << addr;
    EXPECT_EQ(rings, 1u) << run.out;
    EXPECT_EQ(extra, 1u) << run.out;
}

// The same frame on the air: one plain Data frame (the station has no
// QoS: no QoS control) from the DS, to the station, from the BSSID,
// decoded as ARP, at the lead rate of rate control's series for the
// VHT station (VHT MCS 8, two streams, 20 MHz: the fastest VHT rate at 20 MHz
// on two streams, with the short guard interval the station offers at 20
// MHz); the model read an unbroken
// type-1 descriptor whose user record counts one MPDU.
TEST(TxSeqE2E, TheArpFrameGoesOnTheAirFromTheHardwareSchedulerAndDecodes)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_seq_air.pcap");
    const auto run = wlanhost_traced::run("tx_seq_air", scenario(true), {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out;
    /* The model sends the MPDU with the user's rate series: VHT MCS 8,
     * two streams, 20 MHz, short GI. */
    EXPECT_NE(run.out.find("hw_hwsch: ring 1 entry 0: type 1 chain whole, user 0 record MPDUs 1, rate series "
                           "preamble 3 MCS 8 NSS 2 BW 0 GI 1"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("not sent"), std::string::npos) << run.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.fc.ds"
                                         " -e wlan.ra -e wlan.ta -e wlan.bssid -e wlan.qos.tid -e radiotap.vht.mcs.0"
                                         " -e radiotap.vht.gi -e arp.dst.hw_mac -e _ws.col.Protocol 2>/dev/null"),
              "0x0020,0x02,02:0a:f5:10:20:40,02:0a:f5:10:20:31,02:0a:f5:10:20:31,,8,1,00:00:00:00:00:00,ARP\n");
}

// A management frame the firmware builds itself goes the same road: the
// access point's Operating Mode Notification to its VHT station (a chain
// change) is queued on the station's management TID 17, scheduled, posted
// as a PPDU whose MPDU is the frame as written, and sent by the hardware
// scheduler model at the management rate (6 Mbit/s OFDM, no VHT fields);
// the station acknowledges it.
TEST(TxSeqE2E, AManagementFrameOfTheFirmwareGoesOnTheAirFromTheHardwareScheduler)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev beacon 0\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40\n"
                             "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\n"
                             "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                             "vdev offload-test 0 6 0x1 0\n"
                             "sleep 100ms\n"
                             "vdev down 0\n"
                             "wlan down\n";
    const std::string pcap = test_support::run_path("tx_seq_mgmt.pcap");
    const auto run = wlanhost_traced::run("tx_seq_mgmt", text, {"--pcap", pcap}, false);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("frame as written, TID 17, fc 0xd000, 27 bytes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("<- air tx mac 0 5180 MHz status 0 fc 0xd000 ra 02:0a:f5:10:20:40 ta 02:0a:f5:10:20:31"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("not sent"), std::string::npos) << run.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fixed.category_code == 21' -T fields -E separator=,"
                                         " -e wlan.ra -e wlan.ta -e wlan.vht.action -e radiotap.datarate"
                                         " -e radiotap.present.vht 2>/dev/null"),
              "02:0a:f5:10:20:40,02:0a:f5:10:20:31,2,6,0\n");
}

// In 2.4 GHz a management frame the firmware builds goes at the band's
// management rate, CCK 1 Mbit/s: the access point's probe response to a
// station's probe request is queued on the vdev's TID 19, and the PPDU post
// gives the management TID's user the band's rate, which the model sends
// with that rate series (without one it would send 6 Mbit/s OFDM).
TEST(TxSeqE2E, AFirmwareManagementFrameIn24GHzGoesAtTheBandsManagementRate)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=2437 width=20 streams=2\n"
                             "vdev beacon 0\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "air place 02:0a:f5:10:20:40 mhz=2437\n"
                             "air probe 02:0a:f5:10:20:40\n"
                             "vdev stop 0\n"
                             "vdev down 0\n"
                             "peer delete 0 02:0a:f5:10:20:31\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string pcap = test_support::run_path("tx_seq_mgmt_2g.pcap");
    const auto run = wlanhost_traced::run("tx_seq_mgmt_2g", text, {"--pcap", pcap}, false);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("frame as written, TID 19, fc 0x5000"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not sent"), std::string::npos) << run.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x0005' -T fields -E separator=,"
                                         " -e wlan.ra -e wlan.ta -e radiotap.datarate -e radiotap.channel.freq"
                                         " -e radiotap.channel.flags.cck -e radiotap.channel.flags.ofdm 2>/dev/null"),
              "02:0a:f5:10:20:40,02:0a:f5:10:20:31,1,2437,1,0\n");
}

// The host names a station for the scheduler's QoS-null probe: the next
// single-user command of the station's data sends, in place of its data,
// a QoS Null the firmware writes itself as a self-generated PPDU, from the
// access point to the station; the ARP frame follows in the next command.
// tshark reads both from the capture, the QoS Null without error.
TEST(TxSeqE2E, TheHostsQosNullProbeGoesOnTheAirAsASelfGeneratedFrame)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string text = ap_station_arp::setup() + "pdev qnull-peer 02:0a:f5:10:20:40\n" +
                             "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                             "air wait 02:0a:f5:10:20:40 count=2\n" +
                             ap_station_arp::teardown();
    const std::string pcap = test_support::run_path("tx_seq_qnull.pcap");
    const auto run = wlanhost_traced::run("tx_seq_qnull", text, {"--pcap", pcap}, false);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("unit test: vdev 0 module 0x47"), std::string::npos) << run.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.ra == 02:0a:f5:10:20:40' -T fields -E separator=,"
                                         " -e wlan.fc.type_subtype -e wlan.ta -e wlan.fc.ds -e _ws.col.Protocol"
                                         " 2>/dev/null"),
              "0x002c,02:0a:f5:10:20:31,0x02,802.11\n0x0020,02:0a:f5:10:20:31,0x02,ARP\n");
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields -e "
                                         "frame.number 2>/dev/null"),
              "");
}

}  // namespace
