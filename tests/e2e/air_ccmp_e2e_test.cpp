// The MAC's crypto engine as an outside receiver sees it: wlanhost runs the
// shipped scenario in which the host installs a station's pairwise CCMP key
// and sends it three ARP requests, and tshark, given that key as a
// temporal key in its 802.11 decryption preferences, deciphers every data
// frame to the station into the ARP request the host sent, the CCMP
// packet numbers 1, 2 and 3; without the key it reads none of them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/image_proc.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* The 16 key bytes `vdev key` installs: 0x30, 0x31, ... 0x3f. */
constexpr const char *kTk = "303132333435363738393a3b3c3d3e3f";

std::string tshark(const std::string &pcap, const std::string &opts)
{
    return test_support::shell_output("tshark -r " + pcap + opts +
                                      " -Y 'wlan.ra == 02:0a:f5:10:20:40 && wlan.fc.type == 2'"
                                      " -T fields -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv"
                                      " -e arp.opcode -e arp.src.proto_ipv4 -e arp.dst.proto_ipv4 2>/dev/null");
}

TEST(AirCcmpE2E, TsharkWithThePairwiseKeyDeciphersEveryArpToTheStationNumberedFromOne)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("arp_ccmp.pcap");
    auto p = host::image_proc::start(WLANHOST_PATH,
                                     {"--quiet",
                                      "--timeout",
                                      "60",
                                      "--script",
                                      WLANHOST_SCRIPT_DIR "/arp_ccmp.wlh",
                                      "--pcap",
                                      pcap,
                                      WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(std::chrono::seconds(180));
    ASSERT_EQ(code.value_or(-1), 0) << p->out() << p->err();

    const std::string keyed =
        std::string(" -o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"tk\",\"") + kTk + "\"'";
    const std::string got = tshark(pcap, keyed);
    std::string want;
    for (int i = 1; i <= 3; i++)
        want += "1,0x00000000000" + std::to_string(i) + ",1,192.168.1.1,192.168.1." + std::to_string(i) + "\n";
    EXPECT_EQ(got, want);
    /* Without the key the bodies are ciphertext. */
    EXPECT_EQ(tshark(pcap, ""),
              "1,0x000000000001,,,\n"
              "1,0x000000000002,,,\n"
              "1,0x000000000003,,,\n");
    /* A wrong key deciphers nothing (the MIC check refuses every frame). */
    EXPECT_EQ(tshark(pcap, " -o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"tk\",\"" + std::string(32, '0') + "\"'"),
              tshark(pcap, ""));
}

}  // namespace
