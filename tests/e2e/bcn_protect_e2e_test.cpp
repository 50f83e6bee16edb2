// Beacon protection end to end, as wlanhost drives the image on the
// virtual clock: an access point whose beacon template asks for protection
// (vdev beacon protect=1) and whose BIGTK the host installs (vdev key,
// index 6, group flag, the key's bytes and the two trailing length words).
// Every beacon in the capture (--pcap) ends with an MMIE that tshark
// decodes without a malformed packet: the installed Key ID and an IPN
// rising by one per beacon from the installed one (0); its MIC is the one
// OpenSSL computes over additional data the test builds from the captured
// frame itself (tests/support/bip_frames.h), for BIP-CMAC-128 (cipher 7,
// 16-byte key) and BIP-GMAC-256 (cipher 15, 32-byte key); the key's
// update is logged without its bytes and the same key installed again is a
// reinstallation that changes nothing.  Cipher 13,
// which names no MMIE the firmware can size, is installed (status 0) but
// gives beacons without one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/image_proc.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/bip_frames.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace bcn_protect_e2e {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kBeacons = 5;

struct run_result {
    int code = -1;
    std::string out;
};

/* The AP's script with the BIGTK of cipher and key length (wlanhost's key
 * bytes are 0x30, 0x31, ...). */
std::string script(uint32_t cipher, uint32_t key_len)
{
    const std::string key = "vdev key 0 02:0a:f5:10:20:31 cipher=" + std::to_string(cipher) +
                            " index=6 flags=1 len=" + std::to_string(key_len + 8) + "\n";
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0 protect=1\n"
           "peer create 0 02:0a:f5:10:20:31\n" +
           key + key +
           "clock stop\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "air beacons 0 count=" +
           std::to_string(kBeacons) +
           "\n"
           "vdev stop 0\n"
           "vdev down 0\n"
           "clock run\n"
           "log wait\n"
           "peer delete 0 02:0a:f5:10:20:31\n"
           "vdev delete 0\n"
           "wlan down\n";
}

run_result run_wlanhost(const std::string &name, const std::string &text, const std::string &pcap)
{
    const std::string path = test_support::run_path(name + ".wlh");
    std::ofstream(path) << text;
    auto p = wlanhost_run::start({"--virtual-clock",
                                  "--timeout",
                                  "60",
                                  "--pcap",
                                  pcap,
                                  "--script",
                                  path,
                                  "--log",
                                  test_support::run_path(name + ".log"),
                                  WLANFW_INT_PATH});
    run_result r;
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(300)).value_or(-1);
    r.out = p->out() + p->err();
    return r;
}

std::vector<bytes> beacons_of(const std::string &pcap)
{
    std::vector<bytes> out;
    for (const bytes &b : test_support::pcap_frames(pcap))
        if (b.size() >= 24 && b[0] == 0x80)
            out.push_back(b);
    return out;
}

struct protect_case {
    const char *name;
    uint32_t cipher, key_len;
    bool gmac;
};

TEST(BcnProtectE2E, EveryBeaconEndsWithAnMmieWhoseMicOpensslConfirms)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const protect_case cases[] = {
        {"bip_cmac128", 7, 16, false},
        {"bip_gmac256", 15, 32, true},
    };
    for (const protect_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pcap = test_support::run_path(std::string("bcn_protect_") + c.name + ".pcap");
        const run_result run = run_wlanhost(std::string("bcn_protect_") + c.name, script(c.cipher, c.key_len), pcap);
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_NE(run.out.find(", protected: "), std::string::npos) << "wlanhost names the protected template";
        EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                             " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                             " -T fields -e frame.number 2>/dev/null"),
                  "");
        const std::vector<std::string> rows = test_support::lines_of(
            test_support::shell_output("tshark -r " + pcap +
                                       " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';'"
                                       " -e wlan.mmie.keyid -e wlan.mmie.ipn 2>/dev/null"));
        const std::vector<bytes> frames = beacons_of(pcap);
        ASSERT_GE(frames.size(), (size_t)kBeacons) << run.out;
        ASSERT_EQ(rows.size(), frames.size());
        bytes key;
        for (uint32_t i = 0; i < c.key_len; i++)
            key.push_back((uint8_t)(0x30 + i));
        const size_t n = c.gmac ? 26 : 18;
        for (size_t i = 0; i < frames.size(); i++) {
            SCOPED_TRACE("beacon " + std::to_string(i));
            char ipn_hex[16];
            snprintf(ipn_hex, sizeof ipn_hex, "%02x0000000000", (unsigned)i);
            EXPECT_EQ(rows[i], std::string("6;") + ipn_hex);
            const bytes &f = frames[i];
            ASSERT_GT(f.size(), n);
            const bytes bare(f.begin(), f.end() - (long)n);
            EXPECT_EQ(f, test_bip::signed_frame(bare, key, c.gmac, true, 6, i));
        }
        /* The key's update is logged by index and length, the same key
         * again as a reinstallation that changed nothing (the IPNs above
         * run on from 0); no record carries key bytes. */
        const std::string log =
            wlanhost_lines::read_text(test_support::run_path(std::string("bcn_protect_") + c.name + ".log"));
        const std::string upd = "11W PMF: Update BiGTK vdevId=0, keyIdx=6, KeyLen=" + std::to_string(c.key_len);
        EXPECT_TRUE(wlanhost_lines::in_order(log, {upd.c_str(), upd.c_str(), "igtk: Same key reinstalled"})) << log;
        EXPECT_EQ(log.find("33323130"), std::string::npos) << "a key word in the log";
        EXPECT_EQ(log.find("858927408"), std::string::npos) << "a key word in the log, in decimal";
    }
}

TEST(BcnProtectE2E, CipherThirteenGivesNoMmie)
{
    const std::string pcap = test_support::run_path("bcn_protect_13.pcap");
    const run_result run = run_wlanhost("bcn_protect_13", script(13, 32), pcap);
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<bytes> frames = beacons_of(pcap);
    ASSERT_GE(frames.size(), (size_t)kBeacons) << run.out;
    for (const bytes &f : frames) {
        size_t at = 36;
        bool mmie = false;
        while (at + 2 <= f.size() && at + 2 + f[at + 1] <= f.size()) {
            mmie = mmie || f[at] == 76;
            at += 2u + f[at + 1];
        }
        EXPECT_EQ(at, f.size()) << "the elements fill the frame";
        EXPECT_FALSE(mmie);
    }
}

}  // namespace bcn_protect_e2e
