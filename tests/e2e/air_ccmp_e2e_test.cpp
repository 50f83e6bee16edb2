// The MAC's crypto engine as an outside receiver sees it: wlanhost runs the
// shipped scenario in which the host installs a station's pairwise CCMP key
// and sends it three ARP requests (and the same with CCMP-256, GCMP-128
// and GCMP-256 keys), and tshark, given that key as a temporal key in its
// 802.11 decryption preferences, deciphers every data frame to the
// station into the ARP request the host sent, the packet numbers 1, 2
// and 3; without the key, or with another, it reads none of them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "host/image_proc.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

std::string tshark(const std::string &pcap, const std::string &opts)
{
    return test_support::shell_output("tshark -r " + pcap + opts +
                                      " -Y 'wlan.ra == 02:0a:f5:10:20:40 && wlan.fc.type == 2'"
                                      " -T fields -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv"
                                      " -e arp.opcode -e arp.src.proto_ipv4 -e arp.dst.proto_ipv4 2>/dev/null");
}

std::string with_tk(const std::string &tk)
{
    return " -o wlan.enable_decryption:TRUE -o 'uat:80211_keys:\"tk\",\"" + tk + "\"'";
}

/* The first len key bytes `vdev key` installs (0x30, 0x31, ...) in hex. */
std::string tk_of(unsigned len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; i++) {
        s += digits[(0x30 + i) >> 4];
        s += digits[(0x30 + i) & 15];
    }
    return s;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AirCcmpE2E, TsharkWithThePairwiseKeyDeciphersEveryArpToTheStationNumberedFromOne)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The shipped scenario installs CCMP-128; the same with the host's
     * other ciphers (4 CCMP, 9 GCMP) and key lengths. */
    const std::string shipped = std::string(WLANHOST_SCRIPT_DIR) + "/arp_ccmp.wlh";
    const struct {
        const char *name;
        unsigned cipher, len;
    } suites[] = {{"CCMP-128", 4, 16}, {"CCMP-256", 4, 32}, {"GCMP-128", 9, 16}, {"GCMP-256", 9, 32}};
    for (const auto &c : suites) {
        SCOPED_TRACE(c.name);
        std::string script = shipped;
        if (c.cipher != 4 || c.len != 16) {
            std::string text = read_file(shipped);
            const std::string from = "cipher=4 len=16";
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, from.size(), "cipher=" + std::to_string(c.cipher) + " len=" + std::to_string(c.len));
            script = test_support::run_path(std::string("arp_") + c.name + ".wlh");
            std::ofstream(script) << text;
        }
        const std::string pcap = test_support::run_path(std::string("arp_") + c.name + ".pcap");
        auto p =
            wlanhost_run::start({"--quiet", "--timeout", "60", "--script", script, "--pcap", pcap, WLANFW_INT_PATH});
        ASSERT_TRUE(p);
        const auto code = p->wait_exit(std::chrono::seconds(180));
        ASSERT_EQ(code.value_or(-1), 0) << p->out() << p->err();

        std::string want;
        for (int i = 1; i <= 3; i++)
            want += "1,0x00000000000" + std::to_string(i) + ",1,192.168.1.1,192.168.1." + std::to_string(i) + "\n";
        EXPECT_EQ(tshark(pcap, with_tk(tk_of(c.len))), want);
        /* Without the key the bodies are ciphertext. */
        const std::string unread = "1,0x000000000001,,,\n"
                                   "1,0x000000000002,,,\n"
                                   "1,0x000000000003,,,\n";
        EXPECT_EQ(tshark(pcap, ""), unread);
        /* Another key of the length deciphers nothing: the MIC check
         * refuses every frame. */
        EXPECT_EQ(tshark(pcap, with_tk(std::string(2 * c.len, '0'))), unread);
    }
}

/* The host installs the access point's group key (its BSS peer, key id 1)
 * beside the station's pairwise key: the install completes with status 0,
 * the flush of the BSS peer's queues it starts tells the peer's listeners
 * with the whole event record, and the station's ARPs and a broadcast ARP
 * still go out, the broadcast one enciphered with the group key. */
TEST(AirCcmpE2E, TheAccessPointsGroupKeyInstallsBesideThePairwiseKey)
{
    std::string text = read_file(std::string(WLANHOST_SCRIPT_DIR) + "/arp_ccmp.wlh");
    const std::string pairwise = "vdev key 0 02:0a:f5:10:20:40 cipher=4 len=16\n";
    const size_t at = text.find(pairwise);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + pairwise.size(), "vdev key 0 02:0a:f5:10:20:31 cipher=4 len=16 index=1 flags=3\n");
    const std::string last = "air wait 02:0a:f5:10:20:40 count=3\n";
    const size_t end = text.find(last);
    ASSERT_NE(end, std::string::npos);
    text.insert(end + last.size(),
                "data arp 0 02:0a:f5:10:20:31 ff:ff:ff:ff:ff:ff expect=completed target=4\n"
                "air wait ff:ff:ff:ff:ff:ff\n");
    const std::string script = test_support::run_path("arp_group.wlh");
    std::ofstream(script) << text;
    const std::string pcap = test_support::run_path("arp_group.pcap");
    auto p = wlanhost_run::start({"--timeout", "60", "--script", script, "--pcap", pcap, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(std::chrono::seconds(180));
    const std::string out = p->out() + p->err();
    ASSERT_EQ(code.value_or(-1), 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
    EXPECT_NE(out.find("install key complete: vdev 0 02:0a:f5:10:20:31 key 1 flags 0x3 status 0"), std::string::npos)
        << out;
    EXPECT_NE(out.find("ra ff:ff:ff:ff:ff:ff ta 02:0a:f5:10:20:31"), std::string::npos) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The broadcast ARP is enciphered with the group key: its key id, its
     * own packet numbers from 1, readable only with the key. */
    const auto group = [&](const std::string &opts) {
        return test_support::shell_output("tshark -r " + pcap + opts +
                                          " -Y 'wlan.ra == ff:ff:ff:ff:ff:ff && wlan.fc.type == 2'"
                                          " -T fields -E separator=, -e wlan.fc.protected -e wlan.ccmp.extiv"
                                          " -e wlan.wep.key -e arp.opcode -e arp.dst.proto_ipv4 2>/dev/null");
    };
    EXPECT_EQ(group(with_tk(tk_of(16))), "1,0x000000000001,1,1,192.168.1.4\n");
    EXPECT_EQ(group(""), "1,0x000000000001,1,,\n");
    EXPECT_EQ(group(with_tk(std::string(32, '0'))), "1,0x000000000001,1,,\n");
}

}  // namespace
