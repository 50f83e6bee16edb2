// The firmware answering a station's probe request itself, seen as a
// person sees it with wlanhost: an access point beaconing on 5180 MHz from
// its templates ("vdev beacon" installs the beacon and the probe-response
// template), a station on the air beside it sending a wildcard probe
// request ("air probe").  The capture (--pcap) holds one probe response to
// the station, read by tshark without a warning: Address 1 the station,
// Address 3 the BSSID, the Timestamp the air's TSF, the template's SSID
// "wlanhost", Supported Rates and HT, VHT and HE Capabilities, and a
// sequence number taken from the same counter as the beacons around it.
// The host hears nothing of the request (no 0x7001), the template's first
// response brings 0x7005 {vdev 0, status 1}, and the binary log holds the
// offload's send and completion lines and the hook the vdev's up registers
// and its down removes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/image_proc.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;
using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};

const char *const kScript = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev beacon 0\n"
                            "peer create 0 02:0a:f5:10:20:31\n"
                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "air beacons 0 count=2\n"
                            "air place 02:0a:f5:10:20:40 mhz=5180\n"
                            "air probe 02:0a:f5:10:20:40\n"
                            "air beacons 0 count=2\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "log wait\n"
                            "peer delete 0 02:0a:f5:10:20:31\n"
                            "vdev delete 0\n"
                            "wlan down\n";

TEST(WlanhostProbeE2E, AWildcardProbeRequestIsAnsweredFromTheTemplate)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("wlanhost_probe.pcap");
    const std::string log = test_support::run_path("wlanhost_probe.log");
    const std::string script = test_support::run_path("wlanhost_probe.wlh");
    std::ofstream(script) << kScript;
    unlink(log.c_str());
    auto p = wlanhost_run::start(
        {"--virtual-clock", "--timeout", "60", "--pcap", pcap, "--script", script, "--log", log, WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const int code = p->wait_exit(std::chrono::seconds(300)).value_or(-1);
    const std::string out = p->out() + p->err();
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("== air: probe response to 02:0a:f5:10:20:40 from 02:0a:f5:10:20:31"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "mgmt rx:"), 0u) << "the host hears nothing of the request\n" << out;
    EXPECT_EQ(count_of(out, "probe-response status: vdev 0, status 1"), 1u) << out;

    /* The beacons and the probe response of the BSSID, in capture order. */
    const std::string fields = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y '(wlan.fc.type_subtype == 8 || wlan.fc.type_subtype == 5) && wlan.bssid == 02:0a:f5:10:20:31'"
        " -T fields -E separator=';' -e wlan.fc.type_subtype -e wlan.da -e wlan.bssid -e wlan.seq"
        " -e wlan.ssid -e wlan.fixed.timestamp -e radiotap.mactime 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(fields);
    ASSERT_GE(rows.size(), 4u) << fields;
    size_t responses = 0;
    long prev_seq = -1;
    for (const std::string &row : rows) {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = test_support::split_fields(row, ';');
        ASSERT_EQ(f.size(), 7u);
        const long seq = std::stol(f[3]);
        if (prev_seq >= 0) {
            EXPECT_EQ(seq, (prev_seq + 1) % 4096) << "one counter for the beacons and the response";
        }
        prev_seq = seq;
        if (f[0] != "5" && f[0] != "0x0005")
            continue;
        responses++;
        EXPECT_EQ(f[1], "02:0a:f5:10:20:40");
        EXPECT_EQ(f[2], "02:0a:f5:10:20:31");
        EXPECT_EQ(f[4], "776c616e686f7374") << "SSID \"wlanhost\"";
        EXPECT_EQ(f[5], f[6]) << "the Timestamp is the air's TSF";
    }
    EXPECT_EQ(responses, 1u) << fields;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");

    /* The template's elements, byte for byte. */
    host::wmi_bcn_frame_params tp;
    const uint8_t bssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
    memcpy(tp.bssid.data(), bssid, 6);
    tp.probe_response = true;
    const std::map<uint32_t, bytes> tmpl = test_support::frame_elements(host::wmi_bcn_frame_build(tp).bytes);
    size_t seen = 0;
    for (const bytes &b : test_support::pcap_frames(pcap)) {
        if (b.size() < 36 || b[0] != 0x50 || memcmp(b.data() + 4, kSta, 6) != 0)
            continue;
        seen++;
        const std::map<uint32_t, bytes> got = test_support::frame_elements(b);
        for (uint32_t id : {0u, 1u, 45u, 191u, 255u << 8 | 35u}) {
            ASSERT_TRUE(tmpl.count(id)) << "the template has element " << id;
            ASSERT_TRUE(got.count(id)) << "the response has no element " << id;
            EXPECT_EQ(got.at(id), tmpl.at(id)) << "element " << id;
        }
    }
    EXPECT_EQ(seen, 1u);

    const std::string l = read_text(log);
    /* The up registers the offload's hook (name id 7), the down removes it. */
    EXPECT_EQ(count_of(l, "OFLD reg nondata name=0x7, refcnt:0x0"), 1u) << l;
    EXPECT_EQ(count_of(l, "OFLD dereg nondata name=7 ref_cnt=1"), 1u) << l;
    EXPECT_EQ(count_of(l, "WOW_PROBE_RESP_TX: send probe resp"), 1u) << l;
    EXPECT_EQ(count_of(l, "WOW_PROBE_RESP_TX: tx done cb, compl status=0"), 1u) << l;
}

}  // namespace
