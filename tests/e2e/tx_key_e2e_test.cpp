// A keyed station through the host and the air, with wlanhost: the host
// installs the associated station's pairwise CCMP key (0x5009), whose slot
// the key install records as the station's pairwise entry and whose kind
// sets the key state that has the firmware number the station's frames,
// and then authorises it.  Three ARP requests are numbered on "WLAN_TX_DE"
// itself (the request and its answer, message 110, both on that thread,
// never message 109), each enciphered with the station's key entry: tshark
// sees them Protected, the CCMP packet numbers 1, 2 and 3 (a new key
// numbers from 1), and no ARP it can read.  A station's protected SA
// Query request and its data frames to its access point, under one
// pairwise key, take their packet numbers from that key's one counter.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/ap_station_arp.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/air_keys.h"
#include "tests/support/keyed_station_script.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> log_lines(const std::string &path, const std::string &what)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.find(what) != std::string::npos)
            out.push_back(l);
    return out;
}

TEST(TxKeyE2E, AfterThePairwiseKeyTheStationsFramesGoOutProtectedWithPacketNumbersFromOne)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("tx_key.pcap");
    /* wlanhost_traced writes the image's decoded log here. */
    const std::string log = test_support::run_path("tx_key.log");
    /* The host installs the pairwise key after the association and
     * authorises the station once the key took effect: the key's transmit
     * half blocks the station's queues, flushes what they held and lifts
     * the block when the TQM took the key, within the two beacon intervals
     * the host waits. */
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                         "vdev start 0 freq=5180 width=80\n"
                         "vdev beacon 0\n"
                         "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                         "peer create 0 02:0a:f5:10:20:31\n"
                         "peer create 0 02:0a:f5:10:20:40\n"
                         "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                         "vdev key 0 02:0a:f5:10:20:40 cipher=4 len=16\n"
                         "wmi echo\n"
                         "air beacons 0 count=2\n"
                         "peer set 0 02:0a:f5:10:20:40 3 1\n"
                         "wmi echo\n";
    for (unsigned i = 1; i <= 3; i++)
        script += ap_station_arp::arp(i, "completed", true);
    /* The vdev's down flushes the image's log, which the run then takes. */
    script += "wmi echo\n"
              "vdev down 0\n"
              "log wait\n"
              "wlan down\n";
    const auto run = wlanhost_traced::run("tx_key", script, {"--pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
    /* The frames to the station, in order: Protected, with consecutive
     * packet numbers, their ARP unreadable. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -T fields -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv"
                                         " -e arp.dst.proto_ipv4 -Y 'wlan.ra == 02:0a:f5:10:20:40 && wlan.fc.type == 2'"
                                         " 2>/dev/null"),
              "1,0x000000000001,\n"
              "1,0x000000000002,\n"
              "1,0x000000000003,\n");
    /* Numbered on "WLAN_TX_DE" (thread 3) in place: each request and its
     * answer there. */
    const auto req = log_lines(log, "pn_alloc:fc=");
    const auto done = log_lines(log, "pn_alloc_complete:fc=");
    ASSERT_EQ(req.size(), 3u);
    ASSERT_EQ(done.size(), 3u);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(req[i].find(" T3 "), std::string::npos) << req[i];
        EXPECT_NE(done[i].find(" T3 "), std::string::npos) << done[i];
        const std::string pn = ",pn=" + std::to_string(i + 1);
        EXPECT_EQ(done[i].compare(done[i].size() - pn.size(), pn.size(), pn), 0) << done[i];
    }
    EXPECT_TRUE(log_lines(log, "pn_alloc failed").empty());
}

/* A station with its pairwise CCMP key and the SA Query offload, on the
 * virtual clock: it sends the host's ARP request to the air's access
 * point, an unprotected deauthentication (reason 7) makes it send a
 * protected SA Query request, and then a second ARP request.  tshark
 * given the key reads the three frames in air order, each deciphered,
 * their packet numbers 1, 2 and 3: the management frame and the data
 * frames count on one counter of the key, no number given twice. */
TEST(TxKeyE2E, AStationsSaQueryAndItsDataFramesTakeRisingNumbersOfTheirOneKey)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string wlh = test_support::run_path("sta_pn.wlh");
    const std::string pcap = test_support::run_path("sta_pn.pcap");
    std::ofstream(wlh) << "wlan up\n"
                          "wmi init vdevs=16 peers=512\n"
                          "scan chanlist\n"
                          "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                          "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                          "vdev start 1 freq=5180 width=80\n"
                          "peer create 1 02:0a:f5:00:00:01 type=1\n"
                          "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                          "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                          "vdev key 1 02:0a:f5:00:00:01 cipher=3 index=0 len=16\n"
                          "vdev key 1 02:0a:f5:00:00:01 cipher=7 index=4 flags=1 len=24\n"
                          "pmf sa-query 1 interval=100 retries=3\n"
                          "sleep 200ms\n"
                          "peer set 1 02:0a:f5:00:00:01 3 1\n"
                          "wmi echo\n"
                          "data arp 1 02:0a:f5:10:20:32 02:0a:f5:00:00:01 expect=queued target=1\n"
                          "air wait 02:0a:f5:00:00:01\n"
                          "air deauth 02:0a:f5:00:00:01 02:0a:f5:10:20:32 reason=7\n"
                          "sleep 150ms\n"
                          "data arp 1 02:0a:f5:10:20:32 02:0a:f5:00:00:01 expect=queued target=2\n"
                          "air wait 02:0a:f5:00:00:01 count=2\n"
                          "vdev down 1\n"
                          "log wait\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("sta_pn", {"--virtual-clock", "--pcap", pcap, "--script", wlh});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + pcap + test_support::tshark_tk_opts(test_support::vdev_key_hex(16)) +
                  " -Y 'wlan.ta == 02:0a:f5:10:20:32 && wlan.fc.protected == 1' -T fields -E separator=,"
                  " -e wlan.fc.type_subtype -e wlan.ccmp.extiv -e arp.dst.proto_ipv4 -e wlan.fixed.category_code"
                  " -e wlan.fixed.action_code 2>/dev/null"),
              "0x0020,0x000000000001,192.168.1.1,,\n"
              "0x000d,0x000000000002,,8,0\n"
              "0x0020,0x000000000003,192.168.1.2,,\n");
}

/* A key installed for an authorised station flushes the frames queued
 * under the key before it; the TQM's queues hold only the host's MSDUs,
 * bound to no key, and keep them.  The station sleeps, so the host's
 * datagram waits in the TQM's queue of TID 0 while the host installs a
 * second pairwise key; once the station wakes the datagram goes out,
 * protected.  A flush that had the TQM reclaim the queue would give the
 * datagram back dropped (as a multi-link station's datagram would be when
 * its key goes to its new master link after a primary migration). */
TEST(TxKeyE2E, AKeyInstalledWhileTheHostsDatagramWaitsForASleepingStationLeavesItToGoOutOnceItWakes)
{
    const std::string sta = "02:0a:f5:10:20:40";
    wlanhost_run::options o;
    o.pcap = true;
    /* The host sends its first datagram once the first key's TQM update
     * has completed, and the second once the station sleeps. */
    const wlanhost_run::result r =
        wlanhost_run::run("key_held",
                          std::string(e2e_scripts::kApWithKeyedStation) +
                              "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=completed\n"
                              /* Asleep once the access point counts it a sleeper. */
                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31 pm=1\n"
                              "log grep WAL_AP_PS_DBGID_SLEEP_STA_INC\n"
                              "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=queued\n"
                              "vdev key 0 02:0a:f5:10:20:40 index=1\n"
                              "air null 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                              "air wait 02:0a:f5:10:20:40 count=2\n"
                              "vdev down 0\n"
                              "log wait\n"
                              "wlan down\n",
                          o);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== tx data: 1 buffers stay queued in the hardware",
                                          ("install key complete: vdev 0 " + sta + " key 1 flags 0x2 status 0").c_str(),
                                          "(power management: awake)",
                                          ("== air: a data frame to " + sta + " has been on the air").c_str()}))
        << r.out;
    /* The second key's flush ran for the authorised station while the
     * datagram waited, and its TQM queue gave nothing up. */
    const std::string log = wlanhost_lines::read_text(r.log);
    EXPECT_TRUE(
        wlanhost_lines::in_order(log,
                                 {"ar_wal_peer_set_key_block_cb sw_peer_id 2 peer_key_valid 0 key_type 6 key_id 1 ",
                                  "tid_bitmap=0x101ffff sw_peer_id=0x2 reason=0x8 ",
                                  "ar_wal_peer_set_key_block_cb: peer_id:2  peer_flags:08 authrized:1 "}))
        << log;
    EXPECT_EQ(wlanhost_lines::count_of(log, "tqm peer flush done: sw_peer_id:2 tid_mask:0x1 msdus_removed:1"), 0u)
        << log;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Both datagrams on the air to the station, protected QoS data of
     * TID 0. */
    EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                          "-Y 'wlan.ra == " + sta +
                                              " && wlan.fc.type == 2' -e wlan.fc.type_subtype -e wlan.fc.protected"
                                              " -e wlan.qos.tid"),
              "0x0028,1,0\n0x0028,1,0\n");
}

/* A key installed while a management frame of the station waits for its
 * completion: the access point's DELBA is on the air, but the hardware
 * scheduler model holds its completion, so its command stays in flight on
 * the management TID, which the key's block does not hold.  The key's
 * TQM update then recomputes the station's header lengths with that
 * command in flight: the key takes effect, and once the completions come
 * the host's datagrams go out under it. */
TEST(TxKeyE2E, AKeyInstalledWhileAManagementFrameAwaitsItsCompletionTakesEffect)
{
    const std::string sta = "02:0a:f5:10:20:40";
    wlanhost_run::options o;
    o.pcap = true;
    const wlanhost_run::result r =
        wlanhost_run::run("key_mgmt_in_flight",
                          std::string(e2e_scripts::kApWithKeyedStation) +
                              "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=4 expect=completed\n"
                              "air sched-hold on\n"
                              "ba delba 0 02:0a:f5:10:20:40 tid=0\n"
                              "vdev key 0 02:0a:f5:10:20:40 index=1\n"
                              "log grep wal_tqm_setkey_update_sync_cb_fu count=2\n"
                              "air sched-hold off\n"
                              "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 count=4 expect=completed\n"
                              "vdev down 0\n"
                              "log wait\n"
                              "wlan down\n",
                          o);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"ba delba: vdev 0 tid 0", ("install key complete: vdev 0 " + sta + " key 1 flags 0x2 status 0").c_str()}))
        << r.out;
    /* The second key's header update ran past the management TID, and its
     * block was lifted. */
    const std::string log = wlanhost_lines::read_text(r.log);
    EXPECT_TRUE(
        wlanhost_lines::in_order(log,
                                 {"ar_wal_peer_set_key_block_cb sw_peer_id 2 peer_key_valid 0 key_type 6 key_id 1 ",
                                  "update MPDUq hdrlen, peer=2,tid_num=11,",
                                  "mod_id:19, tids_to_block:0x0, tids_to_unblock:0x101ffff"}))
        << log;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The DELBA went on the air before the second key, and all eight
     * datagrams went out protected. */
    EXPECT_EQ(wlanhost_run::tshark_fields(
                  r.pcap, "-Y 'wlan.ra == " + sta + " && wlan.fc.type == 2' -e wlan.fc.protected -e wlan.qos.tid"),
              "1,0\n1,0\n1,0\n1,0\n1,0\n1,0\n1,0\n1,0\n");
    EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                          "-Y 'wlan.ra == " + sta +
                                              " && wlan.fixed.category_code == 3 && wlan.fixed.action_code == 2'"
                                              " -e wlan.fc.type_subtype"),
              "0x000d\n");
}

}  // namespace
