// A station checks its access point's protected beacons end to end on the
// virtual clock: the air's access point signs its beacons (air ap
// bigtk=HEX keyid=6 ipn=N: BIP-CMAC-128, the IPN rising per beacon) and
// the host installs the same BIGTK on station vdev 1.  The whole air's
// capture (--air-pcap) shows every beacon's MMIE, which tshark decodes and
// whose MIC OpenSSL confirms over additional data built from the captured
// frame.  The station takes them ("11W PMF: MMIE valid"), IPN 0x100 after
// 0xFF too; placed again with a lower IPN the access point replays, and
// each replay is dropped and counted; with another key each beacon is a
// MIC failure, counted; every fifth failure kicks the station out (reason
// 7).  Dropped beacons never reach the host.  The access point falls
// silent before the vdev goes down, so that every beacon on the air met
// the station while it checked them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/bip_frames.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace pmf_sta_bcn_check_e2e {

using test_bip::bytes;

const char *const kKey = "303132333435363738393a3b3c3d3e3f";
const char *const kOtherKey = "404142434445464748494a4b4c4d4e4f";

std::string place(const char *key, uint32_t ipn)
{
    return std::string("air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 bigtk=") + key +
           " keyid=6 ipn=" + std::to_string(ipn) + "\n";
}

TEST(PmfStaBcnCheckE2E, ProtectedBeaconsAreCheckedReplaysAndMicFailuresDropped)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string name = "pmf_sta_bcn_check";
    const std::string wlh = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::ofstream(wlh) << "wlan up\n"
                          "wmi init vdevs=16 peers=512\n"
                          "scan chanlist\n" +
                              place(kKey, 253) +
                              "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                              "vdev start 1 freq=5180 width=80\n"
                              "peer create 1 02:0a:f5:00:00:01 type=1\n"
                              "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                              "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                              "vdev key 1 02:0a:f5:00:00:01 cipher=3 index=0 len=16\n"
                              "vdev key 1 02:0a:f5:00:00:01 cipher=7 index=6 flags=1 len=24\n"
                              "sleep 500ms\n" +
                              place(kKey, 200) + "sleep 300ms\n" + place(kOtherKey, 1000) +
                              "sleep 700ms\n"
                              "air silence 02:0a:f5:00:00:01\n"
                              "vdev down 1\n"
                              "log wait\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--virtual-clock", "--air-pcap", pcap, "--script", wlh});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::string log = wlanhost_lines::read_text(test_support::run_path(name + ".log"));

    /* Every beacon of the air carries the MMIE; its MIC is OpenSSL's over
     * the frame itself, under the key of its phase. */
    bytes key, other;
    for (size_t i = 0; i < 32; i += 2) {
        key.push_back((uint8_t)std::stoul(std::string(kKey + i, 2), nullptr, 16));
        other.push_back((uint8_t)std::stoul(std::string(kOtherKey + i, 2), nullptr, 16));
    }
    uint32_t first = 0, replayed = 0, wrong_key = 0;
    uint64_t prev = 0;
    int prev_phase = -1;
    for (const bytes &f : test_support::pcap_frames(pcap)) {
        if (f.size() < 24 + 18 || f[0] != 0x80)
            continue;
        const uint8_t *m = f.data() + f.size() - 18;
        ASSERT_EQ(m[0], 76);
        ASSERT_EQ(m[1], 16);
        EXPECT_EQ(m[2] | m[3] << 8, 6);
        const uint64_t ipn = test_bip::ipn_of(m + 4);
        const bytes plain(f.begin(), f.end() - 18);
        const bool later_key = ipn >= 1000;
        EXPECT_EQ(test_bip::signed_frame(plain, later_key ? other : key, false, true, 6, ipn), f) << ipn;
        /* Within a placement the IPN rises by one per beacon. */
        const int phase = later_key ? 2 : ipn >= 253 ? 0 : 1;
        if (phase == prev_phase)
            EXPECT_EQ(ipn, prev + 1) << "the IPN rises by one per beacon";
        prev = ipn;
        prev_phase = phase;
        if (later_key)
            wrong_key++;
        else if (ipn >= 253)
            first++;
        else
            replayed++;
    }
    ASSERT_GE(first, 5u);
    ASSERT_GE(replayed, 2u);
    ASSERT_GE(wrong_key, 5u);
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 8 && !wlan.mmie.keyid' -T fields"
                                         " -e frame.number 2>/dev/null"),
              "")
        << "tshark decodes the MMIE of every beacon";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");

    /* The station's checks: the first key's beacons valid (at most the one
     * heard before the key was installed left out, so IPN 0x100 after 0xFF
     * is among them); each replay and each MIC failure counted. */
    const size_t valid = wlanhost_lines::count_of(log, "11W PMF: MMIE valid");
    EXPECT_TRUE(valid == first || valid + 1 == first) << valid << " of " << first;
    EXPECT_EQ(wlanhost_lines::count_of(log, "11w PMF: BC/MC/Beacon MGMT IPN check Failed"), replayed) << log;
    EXPECT_NE(log.find("11w PMF: is_bcn=1, replay_err_cnt=" + std::to_string(replayed)), std::string::npos);
    const size_t mic = wlanhost_lines::count_of(log, "11w PMF: BC/MC/Beacon CMAC MGMT frame MMIE MIC check Failed");
    EXPECT_GE(mic + 1, wrong_key) << "the last may come after the vdev went down";
    EXPECT_LE(mic, wrong_key);
    EXPECT_NE(log.find("11w PMF: is_bcn=1,mic_fail_cnt=" + std::to_string(mic)), std::string::npos);
    /* Every fifth failed beacon kicks the station out with reason 7. */
    EXPECT_EQ(wlanhost_lines::count_of(log, "trigger STA kickout for beacon only"), (replayed + mic) / 5) << log;
    EXPECT_NE(log.find("peerKO_reason:7"), std::string::npos) << log;
    /* The host hears only the beacons that passed (and one heard before
     * the key). */
    EXPECT_EQ(wlanhost_lines::count_of(out, "mgmt rx: beacon 02:0a:f5:00:00:01"), first) << out;
}

}  // namespace pmf_sta_bcn_check_e2e
