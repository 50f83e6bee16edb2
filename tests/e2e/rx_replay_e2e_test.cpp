// The duplicate and packet-number replay check of the image, fed by the
// air with crafted CCMP data frames of an associated station whose
// pairwise key the host installed (sealed with it, which the MAC's crypto
// engine deciphers): each frame has a new sequence number
// unless it repeats one, and its packet number in the CCMP header (which
// tshark decodes from the same capture).  A frame whose packet number is
// not above the last accepted one is dropped with the replay log and never
// reaches the host; a repeated sequence number is dropped as a repeat; a
// frame whose MIC fails reaches the firmware as a decrypt error and the
// host with that error's receive status.  A
// packet number whose second byte looks like a TKIP WEP seed is still read
// as CCMP, by the station's key (tshark, without the key, reads it as
// TKIP's).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/openssl_aead.h"
#include "tests/support/rx_capture.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint8_t kBssid[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

/* A protected QoS data frame of the station to its access point (to-DS),
 * TID 0, sequence number seq, CCMP header with pn and key id 0, sealed
 * with the station's pairwise key. */
std::vector<uint8_t> ccmp_frame(uint16_t seq, uint64_t pn)
{
    std::vector<uint8_t> f = {0x88, 0x41, 0, 0};
    f.insert(f.end(), kBssid, kBssid + 6);
    f.insert(f.end(), kSta, kSta + 6);
    f.insert(f.end(), kBssid, kBssid + 6);
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.push_back(0), f.push_back(0);
    const uint8_t hdr[8] = {(uint8_t)pn,
                            (uint8_t)(pn >> 8),
                            0,
                            0x20,
                            (uint8_t)(pn >> 16),
                            (uint8_t)(pn >> 24),
                            (uint8_t)(pn >> 32),
                            (uint8_t)(pn >> 40)};
    f.insert(f.end(), hdr, hdr + 8);
    f.resize(f.size() + 40, 0xAB);
    /* Sealed with the station's key (the bytes `vdev key` installs), so
     * that the MAC's crypto engine deciphers it. */
    std::vector<uint8_t> key;
    for (uint8_t b = 0x30; b < 0x40; b++)
        key.push_back(b);
    return openssl_aead::seal_frame(false, key, f);
}

std::vector<std::string> log_lines(const std::string &path, const std::string &what)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.find(what) != std::string::npos)
            out.push_back(l.substr(l.find(what)));
    return out;
}

TEST(RxReplayE2E, ReplayedAndRepeatedProtectedFramesOfTheAirAreDropped)
{
    struct sent {
        uint16_t seq;
        uint64_t pn;
        bool bad_mic = false;
    };
    const sent frames[] = {
        {1, 0x500},        /* accepted */
        {2, 0x2000},       /* accepted: PN1 0x20 is the WEP seed of PN0 0, still CCMP */
        {3, 0x2000},       /* replay: equal */
        {4, 0x1FFF},       /* replay: lower */
        {5, 0x2001},       /* accepted */
        {5, 0x2002},       /* a repeat of sequence number 5 */
        {6, 0x2003, true}, /* its MIC fails: a decrypt error, never delivered */
    };
    std::vector<test_support::rx_cap_frame> cap;
    for (const sent &s : frames) {
        test_support::rx_cap_frame c;
        c.frame = ccmp_frame(s.seq, s.pn);
        if (s.bad_mic)
            c.frame.back() ^= 0x01;
        cap.push_back(c);
    }
    const std::string pcap = test_support::run_path("rx_replay.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, cap));
    /* tshark, without the key, reads the header of PN 0x2000 as TKIP's
     * (TSC 0): only the peer's cipher tells the two layouts apart. */
    if (test_support::have_tshark()) {
        EXPECT_EQ(test_support::shell_output(
                      "tshark -r " + pcap + " -T fields -e wlan.seq -e wlan.ccmp.extiv -e wlan.tkip.extiv 2>/dev/null"),
                  "1\t0x000000000500\t\n"
                  "2\t\t0x000000000000\n"
                  "3\t\t0x000000000000\n"
                  "4\t0x000000001FFF\t\n"
                  "5\t0x000000002001\t\n"
                  "5\t0x000000002002\t\n"
                  "6\t0x000000002003\t\n");
    }

    const std::string log = test_support::run_path("rx_replay.log");
    /* The vdev's down flushes the image's log, which the run then takes. */
    const auto r = wlanhost_traced::run("rx_replay",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:10:20:40\n"
                                        "peer assoc 0 02:0a:f5:10:20:40 aid=1\n"
                                        "vdev key 0 02:0a:f5:10:20:40 cipher=4 len=16\n"
                                        "wmi echo\n"
                                        "air rx-pcap\n"
                                        "sleep 200ms\n"
                                        "expect event 0x7001 subtype=8 status=8\n"
                                        "wmi echo\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "wlan down\n",
                                        {"--rx-pcap", pcap},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("7 PPDUs of " + pcap + " played, 7 arrived"), std::string::npos) << r.out;

    /* The frames the offload manager hands on to the host, by sequence
     * number, with the receive status of the host's event of each (the
     * events go in the order of the forwarding log lines): 1, 2 and 5 once,
     * deciphered, with status 0, and 6, whose MIC failed, with the decrypt
     * error's status, so the host never takes it for a good frame.  Frame
     * 6 reaches the firmware on its receive ring as a decrypt error
     * (rxdma_error_code 3, its packet number never checked), beside the
     * deciphered path of the others: the two may interleave. */
    std::vector<std::string> up;
    for (const std::string &l : log_lines(log, "MacId_Type_Subtype=0x000208 Seq="))
        up.push_back(l.substr(std::string("MacId_Type_Subtype=0x000208 Seq=").size(), 4));
    std::vector<std::string> status;
    for (const std::string &l : test_support::lines_of(r.out))
        if (l.find("mgmt rx: type 2 subtype 0x08 ") != std::string::npos) {
            const size_t at = l.find(" status ");
            status.push_back(at == std::string::npos ? "0" : l.substr(at + 8));
        }
    ASSERT_EQ(up.size(), status.size()) << r.out;
    std::vector<std::string> seen;
    for (size_t i = 0; i < up.size(); i++)
        seen.push_back(up[i] + " status " + status[i]);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"0001 status 0", "0002 status 0", "0005 status 0", "0006 status 0x8"}))
        << r.out;
    EXPECT_EQ(log_lines(log, "rxdma_error_code: ").size(), 1u);
    EXPECT_EQ(log_lines(log, "rxdma_error_code: 3, sw_peer_id =2 ").size(), 1u);
    EXPECT_TRUE(log_lines(log, "PN_DBG").empty());
    EXPECT_EQ(log_lines(log, "DATA_TXRX_DBGID_REPLAY_CHECK "),
              (std::vector<std::string>{"DATA_TXRX_DBGID_REPLAY_CHECK 0xff KeyId=0x0 oldPN=0x2000 newPN=0x2000",
                                        "DATA_TXRX_DBGID_REPLAY_CHECK 0xff KeyId=0x0 oldPN=0x2000 newPN=0x1fff"}));
}

}  // namespace
