// A station written elsewhere joins the access point over wlanhost's live
// link (--air-socket): tools/air/station.py, which speaks only through the
// standard library's sockets, hears the beacon, probes, authenticates and
// associates (the host answering its requests with "mgmt send"), receives
// the host's ARP request and answers it, and the answer reaches the host
// through its receive buffers ("rx wait"), on the real clock and on the
// virtual one.  The capture holds the association response as tshark
// reads it: the HT, VHT and HE operation of the 80 MHz BSS on channel 36
// and the WMM parameters the host set.  Datagrams that do not read are
// refused with their reason and the run goes on; a frame on another
// channel goes on the air but not to the radio, and the host says so.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;

const std::string kStation = std::string(WLANHOST_SCRIPT_DIR) + "/../air/station.py";
const std::string kScript = std::string(WLANHOST_SCRIPT_DIR) + "/../air/open_ap.wlh";

/* A socket path short enough for an AF_UNIX address. */
std::string sock_path(const char *what)
{
    return "/tmp/wlanhost-air-" + std::to_string(getpid()) + "-" + what + ".sock";
}

/* Connects to the live link once wlanhost has made it. */
int connect_to(const std::string &path)
{
    for (int i = 0; i < 200; i++) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        memcpy(a.sun_path, path.c_str(), path.size());
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

struct clock_case {
    const char *name;
    std::vector<std::string> args;
};

class AirSocketE2E : public ::testing::TestWithParam<clock_case> {};

TEST_P(AirSocketE2E, AStationOfThePythonStandardLibraryJoinsAndAnswersTheHostsArp)
{
    const clock_case &c = GetParam();
    const std::string sock = sock_path(c.name);
    const std::string pcap = test_support::run_path(std::string("air_socket_") + c.name + ".pcap");
    std::vector<std::string> args = c.args;
    args.insert(args.end(),
                {"--air-socket",
                 sock,
                 "--json",
                 "--pcap",
                 pcap,
                 "--script",
                 kScript,
                 "--timeout",
                 "60",
                 "--log",
                 test_support::run_path("air_socket.log"),
                 WLANFW_INT_PATH});
    auto host = wlanhost_run::start(args);
    ASSERT_TRUE(host);
    /* Datagrams no radio gives: refused with their reason, the
     * connection kept. */
    const int bad = connect_to(sock);
    ASSERT_GE(bad, 0);
    const uint8_t junk[][12] = {{0x01, 0x00, 0x08, 0x00}, {0x00, 0x00, 0x40, 0x00}, {0x00, 0x00, 0x08, 0x00}};
    EXPECT_EQ(send(bad, junk[0], 12, 0), 12);
    EXPECT_EQ(send(bad, junk[1], 12, 0), 12);
    EXPECT_EQ(send(bad, junk[2], 12, 0), 12);
    EXPECT_EQ(send(bad, junk[2], 3, 0), 3);
    auto sta = host::image_proc::start(kStation, {sock, "--addr", "02:0a:f5:10:20:50", "--timeout", "120"});
    ASSERT_TRUE(sta);
    /* Once the air carries frames, a frame on a channel the MAC is not on:
     * on the air, but not at the radio, and the host says why. */
    timeval wait = {60, 0};
    ASSERT_EQ(setsockopt(bad, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
    uint8_t carried[8192];
    ASSERT_GT(recv(bad, carried, sizeof carried, 0), 0);
    const uint8_t off_channel[] = {0x00, 0x00, 0x0E, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6C,
                                   0x09, 0xA0, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x10,
                                   0x20, 0x31, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x5f, 0x02, 0x0a, 0xf5,
                                   0x10, 0x20, 0x31, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(send(bad, off_channel, sizeof off_channel, 0), (ssize_t)sizeof off_channel);
    const int code = host->wait_exit(std::chrono::seconds(300)).value_or(-1);
    const int sta_code = sta->wait_exit(std::chrono::seconds(30)).value_or(-1);
    close(bad);
    const std::string out = host->out() + host->err(), said = sta->out() + sta->err();
    ASSERT_EQ(code, 0) << out << said;
    ASSERT_EQ(sta_code, 0) << said << out;
    for (const char *line : {"associated, AID 1 (HT cap, HT op, VHT cap, VHT op, WMM)",
                             "ARP request from 02:0a:f5:10:20:31 (192.168.1.1)",
                             "ARP reply sent: 192.168.1.20 is-at 02:0a:f5:10:20:50"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    /* The access point's MAC acknowledged the station's frames, and the
     * live link carried those control responses to the station. */
    const size_t acks_at = said.find("ACKs heard: ");
    ASSERT_NE(acks_at, std::string::npos) << said;
    EXPECT_GT(std::stoul(said.substr(acks_at + 12)), 0u) << said;
    /* The host answered both requests and got the ARP reply in a buffer. */
    EXPECT_EQ(count_of(out, "== mgmt send: auth response to 02:0a:f5:10:20:50"), 1u) << out;
    EXPECT_EQ(count_of(out, "== mgmt send: assoc response to 02:0a:f5:10:20:50"), 1u) << out;
    EXPECT_NE(out.find("\"channel\":\"rx_ring\",\"kind\":\"data\",\"from\":\"02:0a:f5:10:20:50\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("\"payload\":\"ARP reply 192.168.1.20 is-at 02:0a:f5:10:20:50 to 192.168.1.1\""),
              std::string::npos)
        << out;
    /* The bad datagrams: each reason once, all counted. */
    EXPECT_EQ(count_of(out, "refused: radiotap header not version 0"), 1u) << out;
    EXPECT_EQ(count_of(out, "refused: radiotap length under 8 or past the datagram"), 1u) << out;
    EXPECT_EQ(count_of(out, "refused: frame shorter than 10 bytes"), 1u) << out;
    EXPECT_EQ(count_of(out, "refused: datagram shorter than a radiotap header"), 1u) << out;
    EXPECT_NE(out.find("2 programs, 5 frames put on the air, 4 datagrams refused"), std::string::npos) << out;
    EXPECT_EQ(count_of(out,
                       "== air socket: the frame of 02:0a:f5:10:20:5f (fc 0xb000) did not reach the radio: off "
                       "channel"),
              1u)
        << out;

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    /* The association response as the station's decoder reads it. */
    const std::string assoc = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 1' -T fields -E separator='|' -E occurrence=f -e wlan.da -e wlan.fixed.aid "
        "-e wlan.ht.info.primarychannel -e wlan.ht.info.secchanoffset -e wlan.vht.op.channelwidth -e "
        "wlan.vht.op.channelcenter0 -e wlan.wfa.ie.wme.acp.aifsn -e wlan.ext_tag.bss_color_information.bss_color");
    EXPECT_EQ(assoc, "02:0a:f5:10:20:50|0x0001|36|0x01|1|42|3|0x01\n") << assoc;
    /* The beacons after "vdev wmm" carry the same. */
    const std::string beacons = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 8 && wlan.wfa.ie.wme.qos_info' -T fields -e wlan.vht.op.channelwidth | sort -u");
    EXPECT_EQ(beacons, "1\n") << beacons;
}

INSTANTIATE_TEST_SUITE_P(Clocks, AirSocketE2E,
                         ::testing::Values(clock_case{"real", {}}, clock_case{"virtual", {"--virtual-clock"}}),
                         [](const ::testing::TestParamInfo<clock_case> &i) { return std::string(i.param.name); });

}  // namespace
