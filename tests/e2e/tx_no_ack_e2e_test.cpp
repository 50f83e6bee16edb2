// A datagram the host sends to a station of the air that acknowledges
// nothing: in the integrated image alone, and through the attached image
// of the multi-link access point (wlanhost --mlo --ext A, its
// mlo_station_ext.wlh scenario with the station of link 1 silenced).  The
// frame goes on the air as protected QoS data to the station, nothing
// acknowledges it, and its buffer comes back to the host released, not
// transmitted: never "transmitted, completion status 0".
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;

/* The integrated image's access point with one station of the air joined,
 * QoS and its key, authorised; the station then falls silent. */
const char kIntScript[] = "wlan up\n"
                          "wmi init vdevs=16 peers=512\n"
                          "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                          "vdev start 0 freq=5180 width=80 streams=2\n"
                          "vdev beacon 0\n"
                          "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                          "vdev wmm 0\n"
                          "peer create 0 02:0a:f5:10:20:31\n"
                          "air beacons 0 count=2\n"
                          "air place 02:0a:f5:10:20:40\n"
                          "air join 0 02:0a:f5:10:20:40 02:0a:f5:10:20:31\n"
                          "peer create 0 02:0a:f5:10:20:40\n"
                          "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                          "vdev key 0 02:0a:f5:10:20:40\n"
                          "peer set 0 02:0a:f5:10:20:40 3 1\n"
                          "wmi echo\n"
                          "air silence 02:0a:f5:10:20:40\n"
                          "data udp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=drop\n"
                          "wlan down\n";

/* The multi-link scenario with its datagram's station silenced first and
 * the datagram expected back released. */
std::string mlo_script()
{
    std::string text = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station_ext.wlh");
    const std::string from = "@1 data udp 0 02:4d:4c:44:00:41 02:4d:53:00:00:11 expect=completed\n";
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return "";
    text.replace(at,
                 from.size(),
                 "@1 air silence 02:4d:53:00:00:11\n"
                 "@1 data udp 0 02:4d:4c:44:00:41 02:4d:53:00:00:11 expect=drop\n");
    return text;
}

struct no_ack_case {
    const char *name;
    bool mlo;
    const char *sta, *bssid;
};
const no_ack_case kCases[] = {
    {"integrated", false, "02:0a:f5:10:20:40", "02:0a:f5:10:20:31"},
    {"attached", true, "02:4d:53:00:00:11", "02:4d:4c:44:00:41"},
};

TEST(TxNoAckE2E, ADatagramNobodyAcknowledgesComesBackReleasedNotTransmitted)
{
    if (!test_support::have_tshark())
        std::cerr << "tshark is not installed: the captures go unchecked\n";
    for (const no_ack_case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("tx_no_ack_") + c.name;
        const std::string script = test_support::run_path(name + ".wlh");
        const std::string text = c.mlo ? mlo_script() : std::string(kIntScript);
        ASSERT_FALSE(text.empty()) << "the scenario's datagram step is not where it was";
        std::ofstream(script) << text;
        const std::string pcap = test_support::run_path(name + ".pcap"),
                          air = test_support::run_path(name + "-air.pcap");
        std::vector<std::string> args = {"--script", script, "--pcap", pcap, "--air-pcap", air};
        if (c.mlo)
            args.insert(args.begin(), {"--mlo", "--ext", "A"});
        const wlanhost_lines::run_result r = wlanhost_lines::run(name, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The host's completion names the failure.
        const std::string out = c.mlo ? wlanhost_lines::image_text(r.out, 1) : r.out;
        EXPECT_TRUE(wlanhost_lines::in_order(out,
                                             {"-> air silences ",
                                              "-> tx data UDP 5000 -> 5001 ",
                                              "<- tx release buffer ",
                                              " drop (word 2 0x00002001) reason 0",
                                              " released, not transmitted"}))
            << out;
        EXPECT_EQ(count_of(out, "transmitted, completion status 0"), 0u) << out;

        if (!test_support::have_tshark())
            continue;
        // On the air the datagram goes to the station, and no Ack follows
        // any copy of it.
        const std::string cap = c.mlo ? test_support::run_path(name + "-air-link1.pcap") : air;
        const std::vector<std::string> frames = test_support::tshark_lines(
            cap, "-T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta -e wlan.fc.protected");
        const std::string data = "0x0028|" + std::string(c.sta) + "|" + c.bssid + "|1";
        size_t copies = 0;
        for (size_t i = 0; i < frames.size(); i++) {
            if (frames[i] != data)
                continue;
            copies++;
            EXPECT_TRUE(i + 1 == frames.size() || frames[i + 1].rfind("0x001d|", 0) != 0)
                << "an Ack after copy " << copies << ": " << ::testing::PrintToString(frames);
        }
        EXPECT_GE(copies, 1u) << ::testing::PrintToString(frames);
    }
}

}  // namespace
