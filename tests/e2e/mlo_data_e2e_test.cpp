// Host data to a multi-link station, as wlanhost --mlo drives two
// wlanfw_int images: the station of mlo_station.wlh joins over link 0
// (the primary link) and gets its peer on both images with its key; the
// host authorises it on both links and sends it frames through each
// image's TCL data ring.  Whatever the host sends, both images keep
// running and end with 0; a frame the firmware takes goes on the air of
// its link as a protected QoS data frame from that link's BSSID to that
// link's station address, and its buffer comes back transmitted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/air_ampdu.h"
#include "tests/support/air_keys.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* The scenario's links (mlo_station.wlh). */
struct link_case {
    int link;
    const char *bssid, *sta;
};
const link_case kLinks[] = {
    {0, "02:4d:4c:44:00:31", "02:4d:53:00:00:10"},
    {1, "02:4d:4c:44:00:41", "02:4d:53:00:00:11"},
};

/* The multi-link station's scenario (mlo_station.wlh, or scenario) up to
 * its keys on both links (before
 * the primary link moves), the station authorised on the links of
 * "authorised" (a bit per link), then "data", a flush of both images'
 * logs and the teardown. */
std::string station_data_script(const std::string &data, uint32_t authorised = 3,
                                const char *scenario = "mlo_station.wlh")
{
    std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/" + scenario);
    const size_t cut = s.find("# The host moves the station's primary link");
    if (cut == std::string::npos)
        return "";
    s = s.substr(0, cut);
    for (const link_case &c : kLinks)
        if (authorised & (1u << c.link))
            s += "@" + std::to_string(c.link) + " peer set 0 " + c.sta + " 3 1\n";
    return s + "wmi echo\n" + data +
           "@0 peer delete 0 02:4d:53:00:00:10 ml=1\n"
           "@1 peer delete 0 02:4d:53:00:00:11 ml=1\n"
           "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
           "vdev down 1\n"
           "log wait\n"
           "wlan down\n";
}

/* Each link's image log of the run called name (wlanhost writes
 * name-linkN.log); forgotten before a run so that a log left by an earlier
 * one is not read. */
std::string link_log_path(const std::string &name, int link)
{
    return test_support::run_path(name + "-link" + std::to_string(link) + ".log");
}
void forget_link_logs(const std::string &name)
{
    for (const link_case &k : kLinks)
        unlink(link_log_path(name, k.link).c_str());
}
/* Both images of run r ended cleanly; log gets each link's image log. */
void read_link_logs(const wlanhost_lines::run_result &r, const std::string &name, std::string (&log)[2])
{
    for (const link_case &k : kLinks) {
        EXPECT_EQ(count_of(image_text(r.out, k.link), "image ended with exit code 0"), 1u);
        log[k.link] = wlanhost_lines::read_text(link_log_path(name, k.link));
    }
}

/* The QoS data frames of a capture: subtype|RA|TA|protected|TID. */
std::vector<std::string> qos_data_rows(const std::string &pcap)
{
    return test_support::tshark_lines(pcap,
                                      "-Y 'wlan.fc.type_subtype == 0x28' -T fields -E separator='|' -e wlan.ra "
                                      "-e wlan.ta -e wlan.fc.protected -e wlan.qos.tid");
}

std::string data_cmd(const link_case &c, const std::string &kind, const std::string &tail)
{
    return "@" + std::to_string(c.link) + " data " + kind + " 0 " + c.bssid + " " + c.sta + tail + "\n";
}

/* A capture's frames, one a line (number|subtype|protected|RA|TA|action
 * category), and the block-ack lines of an image's log: what a failed
 * check of the air shows, so a missing frame can be told apart from one
 * sent on the other link, sent late or with other addresses. */
std::string air_and_ba_log(const std::string &name)
{
    std::string out;
    for (const link_case &k : kLinks) {
        const std::string base = test_support::run_path(name + "-link" + std::to_string(k.link));
        out += "link " + std::to_string(k.link) + " air:\n";
        for (const std::string &row :
             test_support::tshark_lines(base + ".pcap",
                                        "-T fields -E separator='|' -e frame.number -e wlan.fc.type_subtype "
                                        "-e wlan.fc.protected -e wlan.ra -e wlan.ta -e wlan.fixed.category_code"))
            out += "  " + row + "\n";
        out += "link " + std::to_string(k.link) + " block-ack log:\n";
        const std::string log = wlanhost_lines::read_text(base + ".log");
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(at, end - at);
            if (line.find("BA_LOG") != std::string::npos || line.find("peer delete command") != std::string::npos ||
                line.find("unblock connection") != std::string::npos)
                out += "  " + line + "\n";
            at = end + 1;
        }
    }
    return out;
}

/* The fields of a tshark row separated by '|' (the last one may be
 * empty). */
std::vector<std::string> fields_of(const std::string &row)
{
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1)
        f.push_back(row.substr(at, bar - at));
    f.push_back(row.substr(at));
    return f;
}

/* The lines of s holding a and, behind it, b. */
size_t lines_with(const std::string &s, const std::string &a, const std::string &b)
{
    size_t n = 0, at = 0;
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos)
            end = s.size();
        const size_t p = s.substr(at, end - at).find(a);
        if (p != std::string::npos && s.substr(at, end - at).find(b, p + a.size()) != std::string::npos)
            n++;
        at = end + 1;
    }
    return n;
}

/* An ARP request on the primary link: the station's TID 0 on that image
 * sends it, the image goes on running.  Before it could, the station's
 * links met: each image took the partner's association parameters once;
 * link 0's image, the master, announced the set-up TIDs to link 1 and,
 * both keys in, lifted the connection's block once on link 1's report
 * (the frame waits for it); link 0's host decoded the multi-link peer map
 * (the MLD address's search entry and both links) and, after the deletes,
 * the unmap. */
TEST(MloDataE2E, AnArpOnThePrimaryLinkGoesOnItsAirAndTheImageRunsOn)
{
    const link_case &c = kLinks[0];
    const std::string name = "mlo_data_primary";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    forget_link_logs(name);
    std::ofstream(script) << station_data_script(data_cmd(c, "arp", " expect=completed"));
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--mlo", "--script", script, "--pcap", pcap, "--pcap-stations"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string mapped = "== multi-link peer 1 (MLD 02:4d:53:00:00:07): mapped, 2 links, primary chip 0, ";
    for (const link_case &k : kLinks) {
        SCOPED_TRACE(k.link);
        const std::string l = image_text(r.out, k.link);
        EXPECT_EQ(count_of(l, "image ended with exit code 0"), 1u) << l;
        EXPECT_EQ(count_of(l, "Assertion"), 0u) << l;
        const std::string log = wlanhost_lines::read_text(link_log_path(name, k.link));
        EXPECT_EQ(lines_with(log,
                             "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_ipc ml_peer_id 1 setup_link_id ",
                             ", src_idx " + std::to_string(k.link ^ 1)),
                  1u);
        EXPECT_EQ(count_of(l, mapped), k.link == 0 ? 1u : 0u) << l;
        EXPECT_EQ(count_of(l, "== multi-link peer 1: unmapped"), k.link == 0 ? 1u : 0u) << l;
        if (k.link == 0) {
            EXPECT_TRUE(wlanhost_lines::in_order(
                l, {mapped.c_str(), "peer delete: vdev 0 02:4d:53:00:00:10", "== multi-link peer 1: unmapped"}))
                << l;
            const size_t at = l.find(mapped);
            const std::string line = at == std::string::npos ? "" : l.substr(at, l.find('\n', at) - at);
            EXPECT_EQ(line.find("MLD address search index 65535"), std::string::npos) << line;
            EXPECT_NE(line.find(" vdev 0 chip 0; link 1: sw_peer_id "), std::string::npos) << line;
            EXPECT_NE(line.find(" vdev 0 chip 1"), std::string::npos) << line;
            EXPECT_GE(lines_with(log, "tlt_dbg tid_create_send  ml_peer_id:1, ", "mlo_linkidx_bmap=0x2"), 1u);
            EXPECT_EQ(count_of(log, "security: unblock connection through master link: peer:"), 1u);
        } else {
            EXPECT_EQ(count_of(log, "security: setting partner link keys aspects peer:"), 1u);
        }
    }
    const std::string l0 = image_text(r.out, c.link);
    EXPECT_TRUE(wlanhost_lines::in_order(l0,
                                         {("-> tx data ARP request " + std::string(c.bssid) + " -> " + c.sta).c_str(),
                                          "transmitted, completion status 0"}))
        << l0;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    EXPECT_EQ(qos_data_rows(test_support::run_path(name + "-link0.pcap")),
              std::vector<std::string>{std::string(c.sta) + "|" + c.bssid + "|1|0"});
    /* The frame sets off the block-ack set-up of its TID: the ADDBA request
     * goes on the link's air from the link's BSSID to the link's station
     * address, with the link's BSSID as BSSID, never with an MLD address. */
    EXPECT_EQ(test_support::tshark_lines(test_support::run_path(name + "-link0.pcap"),
                                         "-Y 'wlan.fixed.category_code == 3 && wlan.fixed.action_code == 0' -T fields "
                                         "-E separator='|' -e wlan.ra -e wlan.ta -e wlan.bssid"),
              std::vector<std::string>{std::string(c.sta) + "|" + c.bssid + "|" + c.bssid})
        << air_and_ba_log(name);
}

/* The block-ack agreement of the station's TID 0, over the integrated pair
 * (link 1 an HT-only link at 2437 MHz) and over the integrated and the
 * attached image (--ext A: the primary link the HT-only one).  The ARP
 * request on link 0 starts it: the primary link's image sends the ADDBA
 * Request on its air, the air's station answers it there, and the image
 * hands the agreement to link 1's image, which makes none of its own.
 * Then the hardware queue's datagrams of each link go on that link's air
 * in A-MPDUs no longer than the answered window, every one of them
 * there. */
TEST(MloDataE2E, TheAgreementMadeOnThePrimaryLinkAggregatesTheDataOfBothLinks)
{
    constexpr unsigned kDatagrams = 200;
    const struct {
        const char *name, *scenario;
        std::vector<std::string> args;
    } rows[] = {
        {"mlo_ba_int", "mlo_station.wlh", {}},
        {"mlo_ba_ext", "mlo_station_ext.wlh", {"--ext", "A"}},
    };
    for (const auto &w : rows) {
        SCOPED_TRACE(w.name);
        const std::string name = w.name;
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string air = test_support::run_path(name + "-air.pcap");
        std::string data = data_cmd(kLinks[0], "arp", " expect=completed") + "@1 log grep wal_ml_ba_ipc_recv_handler\n";
        for (const link_case &c : kLinks)
            data += data_cmd(c, "udp", " count=" + std::to_string(kDatagrams));
        std::ofstream(script) << station_data_script(data + "wmi echo\n", 3, w.scenario);
        std::vector<std::string> args = w.args;
        args.insert(args.end(), {"--mlo", "--script", script, "--air-pcap", air});
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        for (const link_case &k : kLinks)
            EXPECT_EQ(count_of(image_text(r.out, k.link), "image ended with exit code 0"), 1u);
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed";
        const auto air_of = [&](int link) {
            return test_support::run_path(name + "-air-link" + std::to_string(link) + ".pcap");
        };
        /* The request and its answer on link 0: RA|TA|action|dialog
         * token|TID|status (the answer's). */
        const std::vector<std::string> ba = test_support::tshark_lines(
            air_of(0),
            "-Y 'wlan.fixed.category_code == 3' -T fields -E separator='|' -e wlan.ra -e wlan.ta "
            "-e wlan.fixed.action_code -e wlan.fixed.dialog_token -e wlan.fixed.baparams.tid "
            "-e wlan.fixed.status_code");
        const std::string sta = kLinks[0].sta, bssid = kLinks[0].bssid;
        ASSERT_EQ(ba.size(), 2u) << ::testing::PrintToString(ba);
        const std::vector<std::string> req = fields_of(ba[0]), resp = fields_of(ba[1]);
        ASSERT_EQ(req.size(), 6u) << ba[0];
        EXPECT_EQ(req, (std::vector<std::string>{sta, bssid, "0x00", req[3], "0x0000", ""}));
        EXPECT_EQ(resp, (std::vector<std::string>{bssid, sta, "0x01", req[3], "0x0000", "0x0000"}));
        const std::vector<std::string> window =
            test_support::tshark_lines(air_of(0),
                                       "-Y 'wlan.fixed.category_code == 3 && wlan.fixed.action_code == 1' -T fields "
                                       "-e wlan.fixed.baparams.buffersize");
        ASSERT_EQ(window.size(), 1u);
        const unsigned answered = (unsigned)std::stoul(window[0]);
        EXPECT_TRUE(test_support::tshark_lines(air_of(1), "-Y 'wlan.fixed.category_code == 3'").empty());
        /* Each link's datagrams, deciphered with the station's key. */
        for (const link_case &c : kLinks) {
            SCOPED_TRACE(c.link);
            const std::vector<std::string> frames = test_support::tshark_lines(
                air_of(c.link),
                test_support::tshark_tk_opts(test_support::vdev_key_hex(16)) + " -Y 'udp && wlan.ra == " + c.sta +
                    "' -T fields -E separator='|' -e wlan.ta -e radiotap.ampdu.reference");
            for (const std::string &f : frames)
                EXPECT_EQ(fields_of(f)[0], c.bssid) << f;
            const std::vector<unsigned> ppdus = test_support::ampdu_sizes(frames);
            unsigned mpdus = 0, most = 0;
            for (unsigned n : ppdus) {
                mpdus += n;
                most = n > most ? n : most;
            }
            EXPECT_EQ(mpdus, kDatagrams);
            EXPECT_GT(most, 1u) << ::testing::PrintToString(ppdus);
            EXPECT_LE(most, answered) << ::testing::PrintToString(ppdus);
        }
    }
}

/* The station asks link 0's access point for a receive session on TID 0
 * with a window of 32: the image answers on its air, and its receive
 * window set-up goes to link 1's image on the receive-path channel, where
 * the station's link peer's reorder queue takes the window (mode 1,
 * window 0x20); link 1 sends no request or answer of its own. */
TEST(MloDataE2E, TheStationsReceiveSessionOnThePrimaryLinkSetsUpLinkOnesReorderQueue)
{
    const std::string name = "mlo_rx_ba";
    const std::string script = test_support::run_path(name + ".wlh");
    forget_link_logs(name);
    const std::string ask = std::string("@0 air addba ") + kLinks[0].sta + " " + kLinks[0].bssid + " tid=0 win=32\n";
    std::ofstream(script) << station_data_script(ask + "@1 log grep wal_ml_ba_ipc_recv_handler\n");
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string log[2];
    read_link_logs(r, name, log);
    EXPECT_EQ(count_of(log[0], "RX_BA_LOG our_buf_size 64 their_buf_size 32 buf_size 32"), 1u) << log[0];
    EXPECT_EQ(count_of(log[0], "MLO_BA_LOG wal_ml_peer_send_ipc_ba_rx_setup_in_rt send ML_BA_RX_SETUP"), 1u);
    EXPECT_EQ(count_of(log[1], "MLO_BA_LOG wal_ml_ba_ipc_recv_handler msg_type 57"), 1u) << log[1];
    /* Link 1's station address 02:4d:53:00:00:11 (its first four bytes). */
    EXPECT_EQ(lines_with(log[1], "Update reorder queue peer_mac-0x534d02, ", "ba_win-0x1:0x20"), 1u) << log[1];
    EXPECT_EQ(count_of(log[1], "RX_BA_LOG"), 0u) << "link 1 answers no request";
}

/* The host ranks the station's hardware links on the primary link
 * (wlanhost's mlo peer-t2lm link0= link1=): the master stores the ranking.
 * With tx= naming link 0 alone, a transmit set that differs from TID 0's
 * current one, the master runs the TID-to-link handshake across the
 * images: link 1 is blocked and confirms, the master applies the tuple of
 * link 0 and link 1 takes the applied bitmap.  Without tx= nothing is
 * selected.  Both images run on. */
TEST(MloDataE2E, TheHostsRankingAndTransmitLinkReachTheMasterAndMoveTheTidsOffLinkOne)
{
    struct row {
        const char *name, *tail;
        bool handshake;
    } rows[] = {
        {"mlo_tlt_tx", " tx=1", true},
        {"mlo_tlt_rank", "", false},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        const std::string name = w.name;
        const std::string script = test_support::run_path(name + ".wlh");
        forget_link_logs(name);
        std::string cmds = std::string("@0 mlo peer-t2lm ") + kLinks[0].sta + " 0 link0=0 link1=1" + w.tail + "\n";
        cmds += w.handshake ? "@1 log grep tid_num:0, and=tlt_link_bitmap=0x1\n" : "@0 log grep wmi_hldr:\n";
        std::ofstream(script) << station_data_script(cmds);
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--script", script});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::string log[2];
        read_link_logs(r, name, log);
        EXPECT_EQ(lines_with(log[0], "tlt_dbg_host: wmi_hldr: ", "link_priority=0:1:255"), 1u);
        /* TID 0: asked, link 1 blocked, the master's status of link 0
         * alone, link 1 told. */
        const uint32_t hs = w.handshake ? 1u : 0u;
        EXPECT_EQ(lines_with(log[0], "tlt_dbg: process_wmi_tlt_update: ml_peer_id:1,", "tx_link_bitmap=0x1,"), hs);
        EXPECT_EQ(lines_with(log[1], "tlt_dbg block_sched_ipc_hldr  ml_peer_id:1,", "tid_num:0"), hs);
        EXPECT_EQ(lines_with(log[0],
                             "tlt_dbg tlt_update_status (SA thread - master) ml_peer_id:1,",
                             "tid_num:0, tlt_master_link=0x1"),
                  hs);
        EXPECT_EQ(lines_with(log[1],
                             "tlt_dbg tlt_update_status (SA thread - non master) ml_peer_id:1,",
                             "tid_num:0, tlt_link_bitmap=0x1 link:1"),
                  hs);
        EXPECT_EQ(count_of(log[0] + log[1], "Assertion"), 0u);
    }
}

/* An ARP request on the second link: the host names the station's link
 * index on that image in its transmit descriptor, so the frame is not
 * refused as routed to the wrong link; it reaches the station's TID 0 on
 * that image, which (the station authorised on link 0 only) discards it,
 * and the buffer comes back released. */
TEST(MloDataE2E, AnArpOnTheSecondLinkReachesTheStationsTidOnThatLink)
{
    const link_case &c = kLinks[1];
    const std::string name = "mlo_data_second";
    const std::string script = test_support::run_path(name + ".wlh");
    unlink(test_support::run_path(name + "-link1.log").c_str());
    std::ofstream(script) << station_data_script(data_cmd(c, "arp", ""), 1u);
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l1 = image_text(r.out, c.link);
    EXPECT_TRUE(wlanhost_lines::in_order(
        l1, {("-> tx data ARP request " + std::string(c.bssid) + " -> " + c.sta).c_str(), "<- tx release buffer"}))
        << l1;
    EXPECT_EQ(count_of(l1, "image ended with exit code 0"), 1u) << l1;
    const std::string log = wlanhost_lines::read_text(test_support::run_path(name + "-link1.log"));
    EXPECT_EQ(count_of(log, "WAL DBG TX DE DISCARD ERROR_CODE=7"), 0u) << "refused as routed to another link";
    EXPECT_EQ(count_of(log, "tx_q_enque tid_num 0, "), 1u) << log;
}

/* The station authorised on both links: an ARP request on the second link
 * is enciphered with the station's key of that link and goes on that
 * link's air from its BSSID to its station address, protected, on TID 0;
 * its buffer comes back transmitted, and the primary link sends no data. */
TEST(MloDataE2E, AnArpOnTheSecondLinkGoesOnThatLinksAirEnciphered)
{
    const link_case &c = kLinks[1];
    const std::string name = "mlo_data_second_air";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << station_data_script(data_cmd(c, "arp", " expect=completed"));
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--mlo", "--script", script, "--pcap", pcap, "--pcap-stations"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l1 = image_text(r.out, c.link);
    EXPECT_TRUE(wlanhost_lines::in_order(l1,
                                         {("-> tx data ARP request " + std::string(c.bssid) + " -> " + c.sta).c_str(),
                                          "transmitted, completion status 0"}))
        << l1;
    EXPECT_EQ(count_of(l1, "image ended with exit code 0"), 1u) << l1;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string row = std::string(c.sta) + "|" + c.bssid + "|1|0";
    EXPECT_EQ(qos_data_rows(test_support::run_path(name + "-link1.pcap")), std::vector<std::string>{row});
    EXPECT_TRUE(qos_data_rows(test_support::run_path(name + "-link0.pcap")).empty());
}

/* Host data of the hardware path (UDP without the firmware flag) to the
 * station, authorised on both links, on each link: the link's MSDU queue
 * of the station's link peer binds to its TID 0, the MAC sends the
 * datagram enciphered on that link's air from its BSSID to its station
 * address, and the buffer comes back transmitted. */
TEST(MloDataE2E, AUdpDatagramOfTheHardwareQueueGoesOnEachLinksAirEnciphered)
{
    for (const link_case &c : kLinks) {
        SCOPED_TRACE(c.link);
        const std::string name = "mlo_data_udp" + std::to_string(c.link);
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string pcap = test_support::run_path(name + ".pcap");
        std::ofstream(script) << station_data_script(data_cmd(c, "udp", " expect=completed"));
        const wlanhost_lines::run_result r =
            wlanhost_lines::run(name, {"--mlo", "--script", script, "--pcap", pcap, "--pcap-stations"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string l = image_text(r.out, c.link);
        EXPECT_TRUE(
            wlanhost_lines::in_order(l,
                                     {("-> tx data UDP 5000 -> 5001 " + std::string(c.bssid) + " -> " + c.sta).c_str(),
                                      "transmitted, completion status 0"}))
            << l;
        EXPECT_EQ(count_of(l, "image ended with exit code 0"), 1u) << l;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed";
        const int other = c.link ^ 1;
        EXPECT_EQ(qos_data_rows(test_support::run_path(name + "-link" + std::to_string(c.link) + ".pcap")),
                  std::vector<std::string>{std::string(c.sta) + "|" + c.bssid + "|1|0"});
        EXPECT_TRUE(qos_data_rows(test_support::run_path(name + "-link" + std::to_string(other) + ".pcap")).empty());
    }
}

/* The same station over the integrated image (link 0) and the attached
 * one of slot A (link 1, wlanhost --mlo --ext A): the hardware queue's UDP
 * datagrams before and right after the firmware's ARP request on link 1,
 * the request itself, and a datagram on link 0, each go on its link's air
 * enciphered and come back transmitted. */
TEST(MloDataE2E, HostDataGoesOnBothLinksAirOverTheIntegratedAndTheAttachedImage)
{
    const std::string name = "mlo_data_ext";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station_ext.wlh");
    const size_t cut = s.find("# The host moves the station's primary link");
    ASSERT_NE(cut, std::string::npos);
    s = s.substr(0, cut);
    for (const link_case &c : kLinks)
        s += "@" + std::to_string(c.link) + " peer set 0 " + c.sta + " 3 1\n";
    /* A datagram before the ARP request and one right behind it, while the
     * request's block-ack set-up holds TID 0. */
    s += "wmi echo\n" + data_cmd(kLinks[1], "udp", " expect=completed") +
         data_cmd(kLinks[1], "arp", " expect=completed") + data_cmd(kLinks[1], "udp", " expect=completed") +
         data_cmd(kLinks[0], "udp", " expect=completed") +
         "@0 peer delete 0 02:4d:53:00:00:10 ml=1\n@1 peer delete 0 02:4d:53:00:00:11 ml=1\nwlan down\n";
    std::ofstream(script) << s;
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--mlo", "--ext", "A", "--script", script, "--pcap", pcap, "--pcap-stations"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string l1 = image_text(r.out, 1), l0 = image_text(r.out, 0);
    EXPECT_EQ(count_of(l1, "transmitted, completion status 0"), 3u) << l1;
    EXPECT_EQ(count_of(l0, "transmitted, completion status 0"), 1u) << l0;
    for (const link_case &c : kLinks)
        EXPECT_EQ(count_of(image_text(r.out, c.link), "image ended with exit code 0"), 1u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const auto row = [](const link_case &c) { return std::string(c.sta) + "|" + c.bssid + "|1|0"; };
    EXPECT_EQ(qos_data_rows(test_support::run_path(name + "-link1.pcap")),
              (std::vector<std::string>{row(kLinks[1]), row(kLinks[1]), row(kLinks[1])}));
    EXPECT_EQ(qos_data_rows(test_support::run_path(name + "-link0.pcap")), std::vector<std::string>{row(kLinks[0])});
}

/* The station falls asleep on one of its links only (a Null frame with
 * the Power Management bit on that link's air), the primary link 0 or
 * link 1: that link's image records the link asleep in the station's
 * multi-link record and holds the host's datagram for it, announcing it
 * in the TIM; the station's Null without the bit wakes the link and the
 * datagram goes on that link's air after it, while the other link's air
 * carries no data. */
TEST(MloDataE2E, AStationAsleepOnOneLinkHasItsFramesHeldThereUntilItWakesOnIt)
{
    for (const link_case &c : kLinks) {
        SCOPED_TRACE(c.link);
        const std::string at = "@" + std::to_string(c.link) + " ";
        const std::string name = "mlo_data_ps" + std::to_string(c.link);
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string pcap = test_support::run_path(name + ".pcap");
        const std::string null = at + "air null " + c.sta + " " + c.bssid;
        std::ofstream(script) << station_data_script(null + " pm=1\n" + "sleep 200ms\n" +
                                                     data_cmd(c, "udp", " expect=queued") + "sleep 200ms\n" + null +
                                                     "\n" + at + "air wait " + c.sta + " count=1\n" + "sleep 200ms\n");
        const wlanhost_lines::run_result r =
            wlanhost_lines::run(name, {"--mlo", "--script", script, "--pcap", pcap, "--pcap-stations"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string link = "-link" + std::to_string(c.link);
        const std::string l = wlanhost_lines::read_text(test_support::run_path(name + link + ".log"));
        /* The link's state goes into the record as it falls asleep and as
         * it wakes (the link carries the station's traffic), and its TIM
         * bit follows the station's frames. */
        EXPECT_TRUE(
            wlanhost_lines::in_order(l,
                                     {"tlt_dbg: update_ps_state: ml_peer_id:1, sw_peer_id=",
                                      "new_pm=1",
                                      "WAL_AP_PS_DBGID_SLEEP_STA_INC vdev_id = 0",
                                      "WAL_ML_AP_PS: WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = 1 IsTimSet = 1",
                                      "tlt_dbg: update_ps_state: ml_peer_id:1, sw_peer_id=",
                                      "new_pm=0",
                                      "WAL_AP_PS_DBGID_SLEEP_STA_DEC vdev_id = 0"}))
            << l.substr(l.size() > 6000 ? l.size() - 6000 : 0);
        for (const link_case &k : kLinks)
            EXPECT_EQ(count_of(image_text(r.out, k.link), "image ended with exit code 0"), 1u);
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed";
        /* The link's air: the station's Null asleep, its Null awake, then
         * the datagram. */
        const std::vector<std::string> rows = test_support::tshark_lines(
            test_support::run_path(name + link + ".pcap"),
            "-Y '(wlan.fc.type_subtype == 0x24 && wlan.ta == " + std::string(c.sta) +
                ") || wlan.fc.type_subtype == 0x28' -T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ta "
                "-e wlan.fc.pwrmgt");
        EXPECT_EQ(rows,
                  (std::vector<std::string>{"0x0024|" + std::string(c.sta) + "|1",
                                            "0x0024|" + std::string(c.sta) + "|0",
                                            "0x0028|" + std::string(c.bssid) + "|0"}));
        EXPECT_TRUE(
            qos_data_rows(test_support::run_path(name + "-link" + std::to_string(c.link ^ 1) + ".pcap")).empty());
    }
}

}  // namespace
