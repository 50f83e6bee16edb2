// Host data of the hardware path, through the host and the air: wlanhost
// sends an associated, authorised HE station of a vdev whose block-ack
// size is 256 a thousand UDP datagrams without the firmware flag (waiting
// for the TCL whenever its data ring is full); no TCL rule picks them, so
// they wait on the TQM's MSDU queue of the station's peer and TID 0, the
// TQM tells the firmware, the firmware binds the TID to the queue and its
// scheduler sends it, and the MAC takes the queued MSDUs for one A-MPDU
// each time, as many as the user's MPDU count and the 256 block-ack
// window allow (the firmware's own frame queue never gives more than 7
// MPDUs a PPDU).  wlanhost checks that every buffer comes back
// transmitted; tshark reads the A-MPDUs from the air's capture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";
constexpr unsigned kFrames = 1000;

std::string scenario()
{
    const std::string ap = kAp, sta = kSta;
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=" +
           ap + "\nvdev param 0 0x7E 3\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " +
           ap + "\nair place " + sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
           " aid=1 qos=1 he=1\npeer set 0 " + sta +
           " 3 1\n"
           "wmi echo\n"
           /* The firmware's path first: its ARP request starts the station's
            * block-ack session on TID 0. */
           "data arp 0 " +
           ap + " " + sta + " expect=completed target=1\ndata udp 0 " + ap + " " + sta +
           " count=" + std::to_string(kFrames) + "\nwmi echo\npeer delete 0 " + sta + "\npeer delete 0 " + ap +
           "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
}

TEST(HwPathAmpduE2E, HostDataOfTheHardwareQueueGoesOutInAmpdusOfMoreThanSevenAndEveryBufferComesBack)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const wlanhost_run::result run = wlanhost_run::run_with_pcap("hw_path_ampdu", scenario());
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    /* Every datagram's buffer came back from the TQM as transmitted. */
    const size_t released = wlanhost_lines::count_of(run.out, "none (word 2 0x00000001)");
    EXPECT_EQ(released, kFrames) << "one TQM release entry (source 1, action none) per datagram";

    /* The vdev's block-ack size 256 reaches the HE station's ADDBA Request
     * (with its ADDBA Extension element). */
    EXPECT_EQ(wlanhost_run::tshark_fields(run.pcap,
                                          "-e wlan.fixed.baparams.buffersize -e wlan.tag.number "
                                          "-Y 'wlan.fixed.category_code == 3 && wlan.fixed.action_code == 0'"),
              "256,159\n");

    /* The datagrams on the air, in order, with their A-MPDU reference and
     * last flag: one A-MPDU is the MPDUs up to one with the last flag; a
     * PPDU of one MPDU alone carries no A-MPDU status. */
    std::istringstream rows(wlanhost_run::tshark_fields(
        run.pcap, "-e wlan.ra -e radiotap.ampdu.reference -e radiotap.ampdu.flags.last -e wlan.seq -Y udp"));
    std::vector<unsigned> ampdus;
    unsigned in_ampdu = 0, frames = 0;
    int last_seq = -1;
    std::string ref;
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            f.push_back(x);
        ASSERT_EQ(f.size(), 4u) << line;
        EXPECT_EQ(f[0], kSta);
        frames++;
        const int seq = std::stoi(f[3]);
        if (last_seq >= 0)
            EXPECT_EQ(seq, (last_seq + 1) % 4096) << "the queue's MSDUs go in order: " << line;
        last_seq = seq;
        if (f[1].empty()) {
            EXPECT_EQ(in_ampdu, 0u) << "a lone MPDU never stands inside an A-MPDU: " << line;
            ampdus.push_back(1);
            continue;
        }
        if (in_ampdu == 0)
            ref = f[1];
        EXPECT_EQ(f[1], ref) << "one reference per A-MPDU: " << line;
        in_ampdu++;
        if (f[2] == "1") {
            ampdus.push_back(in_ampdu);
            in_ampdu = 0;
        }
    }
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(in_ampdu, 0u) << "the last A-MPDU ends with its last flag";
    ASSERT_FALSE(ampdus.empty());
    unsigned most = 0;
    for (unsigned n : ampdus)
        most = n > most ? n : most;
    /* More than 64 only a window above 64 allows; never more than it. */
    EXPECT_GT(most, 64u) << "A-MPDUs: " << ::testing::PrintToString(ampdus);
    EXPECT_LE(most, 256u) << "A-MPDUs: " << ::testing::PrintToString(ampdus);
}

/* A station associated without QoS: the host's datagrams on the hardware
 * path go on the station's non-QoS TID and out to it the way the
 * firmware's own frames of that TID go (an ARP request first), every
 * buffer comes back as transmitted and the image answers the host
 * afterwards.  On the air each is plain Data (subtype 0, no QoS control),
 * the ARP request and the datagrams numbered from one counter. */
TEST(HwPathAmpduE2E, HostDataForAStationWithoutQosGoesOutOnItsNonQosTidAndTheImageRunsOn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kPlain = 8;
    const std::string ap = kAp, sta = kSta;
    const wlanhost_run::result run = wlanhost_run::run_with_pcap(
        "hw_path_non_qos",
        "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" + ap +
            "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap + "\nair place " +
            sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1 qos=0\npeer set 0 " + sta +
            " 3 1\nwmi echo\ndata arp 0 " + ap + " " + sta + " expect=completed target=1\ndata udp 0 " + ap + " " +
            sta + " count=" + std::to_string(kPlain) + "\nwmi echo\npeer delete 0 " + sta + "\npeer delete 0 " + ap +
            "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n");
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const size_t released = wlanhost_lines::count_of(run.out, "none (word 2 0x00000001)");
    EXPECT_EQ(released, kPlain) << "one TQM release entry (source 1, action none) per datagram";
    /* The echo after the datagrams is answered: the image runs on. */
    size_t echoes = 0;
    for (size_t at = run.out.find("== echo: value"); at != std::string::npos;
         at = run.out.find("== echo: value", at + 1))
        echoes++;
    EXPECT_EQ(echoes, 2u) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);

    /* The ARP request and every datagram on the air to the station, in
     * order: plain Data without a TID, sequence numbers from one counter. */
    std::string want = "0x0020," + sta + ",,0,ARP\n";
    for (unsigned i = 0; i < kPlain; i++)
        want += "0x0020," + sta + ",," + std::to_string(i + 1) + ",UDP\n";
    EXPECT_EQ(wlanhost_run::tshark_fields(run.pcap,
                                          "-e wlan.fc.type_subtype -e wlan.ra -e wlan.qos.tid -e wlan.seq "
                                          "-e _ws.col.Protocol -Y 'arp || udp'"),
              want);
}

/* The capture's UDP frames: count of them, every one plain Data without a
 * TID to receiver, numbered one after the other. */
void expect_plain_data_in_order(const std::string &pcap, const std::string &receiver, unsigned count)
{
    std::istringstream lines(
        wlanhost_run::tshark_fields(pcap, "-e wlan.fc.type_subtype -e wlan.ra -e wlan.qos.tid -e wlan.seq -Y udp"));
    unsigned frames = 0;
    int last = -1;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            f.push_back(x);
        while (f.size() < 4)
            f.push_back("");
        EXPECT_EQ(f[0], "0x0020") << line;
        EXPECT_EQ(f[1], receiver) << line;
        EXPECT_EQ(f[2], "") << line;
        const int seq = std::stoi(f[3]);
        if (last >= 0)
            EXPECT_EQ(seq, (last + 1) % 4096) << line;
        last = seq;
        frames++;
    }
    EXPECT_EQ(frames, count);
}

/* A station associated without QoS has one transmit queue: host data the
 * host classes under any TID goes out on it, in the order the host sent
 * it, as plain Data numbered from the one counter, and every buffer comes
 * back as transmitted.  Each row sends four datagrams on one TID, then
 * four on another. */
TEST(HwPathAmpduE2E, HostDataOfEveryTidForAStationWithoutQosGoesOutOnItsOneQueue)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct row {
        unsigned first, second;
    };
    const row rows[] = {{0, 5}, {5, 0}, {3, 6}};
    const std::string ap = kAp, sta = kSta;
    for (const row &r : rows) {
        SCOPED_TRACE("tid " + std::to_string(r.first) + " then tid " + std::to_string(r.second));
        const std::string name = "hw_path_non_qos_tids_" + std::to_string(r.first) + std::to_string(r.second);
        const wlanhost_run::result run = wlanhost_run::run_with_pcap(
            name,
            "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" + ap +
                "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap + "\nair place " +
                sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1 qos=0\npeer set 0 " + sta +
                " 3 1\nwmi echo\ndata udp 0 " + ap + " " + sta + " count=4 tid=" + std::to_string(r.first) +
                "\ndata udp 0 " + ap + " " + sta + " count=4 tid=" + std::to_string(r.second) +
                "\nwmi echo\npeer delete 0 " + sta + "\npeer delete 0 " + ap +
                "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n");
        ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
        const size_t released = wlanhost_lines::count_of(run.out, "none (word 2 0x00000001)");
        EXPECT_EQ(released, 8u) << "one TQM release entry (source 1, action none) per datagram";

        /* All eight on the air to the station, plain Data without a TID,
         * numbered one after the other. */
        expect_plain_data_in_order(run.pcap, kSta, 8);
    }
}

/* A station vdev associated to an access point on the air without QoS
 * has one transmit queue to it as well: the host's datagrams of two TIDs
 * go out to the access point in the order the host sent them, as plain
 * Data numbered from the one counter, and every buffer comes back as
 * transmitted.  Each row sends four datagrams on one TID, then four on
 * another. */
TEST(HwPathAmpduE2E, HostDataOfEveryTidOfAStationVdevWhoseAccessPointHasNoQosGoesOutOnItsOneQueue)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    struct row {
        unsigned first, second;
    };
    const row rows[] = {{0, 5}, {6, 2}};
    /* The vdev's own address and the access point's. */
    const std::string me = kAp, ap = kSta;
    for (const row &r : rows) {
        SCOPED_TRACE("tid " + std::to_string(r.first) + " then tid " + std::to_string(r.second));
        const std::string name = "hw_path_sta_non_qos_tids_" + std::to_string(r.first) + std::to_string(r.second);
        const wlanhost_run::result run = wlanhost_run::run_with_pcap(
            name,
            "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 sta mac=" + me +
                "\nvdev start 0 freq=5180 width=20\nair place " + ap + "\npeer create 0 " + ap + "\nvdev up 0 bssid=" +
                ap + " aid=1\npeer assoc 0 " + ap + " aid=1 qos=0\npeer set 0 " + ap + " 3 1\nwmi echo\ndata udp 0 " +
                me + " " + ap + " count=4 tid=" + std::to_string(r.first) + "\ndata udp 0 " + me + " " + ap +
                " count=4 tid=" + std::to_string(r.second) + "\nwmi echo\npeer delete 0 " + ap + "\nwlan down\n");
        ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
        EXPECT_EQ(wlanhost_lines::count_of(run.out, "none (word 2 0x00000001)"), 8u)
            << "one TQM release entry (source 1, action none) per datagram";
        expect_plain_data_in_order(run.pcap, ap, 8);
    }
}

}  // namespace
