/*
 * The multi-link probe of a scan on the air: a beacon of a known
 * multi-link device whose reduced-neighbour report names links the cache
 * does not know yet draws a probe request to its BSSID with a Probe
 * Request variant Multi-Link element asking for those links, which goes
 * through the local-frame path to the air model and which tshark reads as
 * a probe request with the Multi-Link extension element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/wlan_6g_frames.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/scan/wlan_scan_eng.h"

namespace {

using test_support::bss_frame;
using test_support::bytes;

wlan_scan_handle g_mlh;

TEST(ScanMlProbe, AKnownMldWithLinksLeftDrawsAMultiLinkProbeOnTheAir)
{
    wlan_test::mgmt_local_rig rig;
    ASSERT_TRUE(rig.up());
    memset(&g_mlh, 0, sizeof g_mlh);
    for (auto &t : g_mlh.timers)
        cmnos_timer_init(&t);
    g_mlh.vdev = &rig.vdev_;
    g_mlh.cur_mhz = 5180;
    g_mlh.flags = WLAN_SCAN_H_IN_PROGRESS;
    g_mlh.params.mlo_probe_word = 1;
    g_mlh.params.dwell_time_active = 40;

    const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07};
    test_support::tbtt_info l1;
    l1.link_id = 1;
    l1.bssid[0] = 0x02;
    l1.bssid[5] = 0x71;
    const bytes rnr = test_support::rnr_element({test_support::rnr_neighbor(131, 9, 16, {l1})});
    const bytes f = bss_frame(0x80, wlan_test::kAp, "ml-ap", 36, {rnr, test_support::ml_basic_element(mld, 0, 0)});
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_scan_bcn_mlo_hdlr(&g_mlh, f.data(), (uint32_t)f.size()), 0u) << "a new MLD is cached";
    EXPECT_EQ(wlan_scan_bcn_mlo_hdlr(&g_mlh, f.data(), (uint32_t)f.size()), 1u) << "link 1 is left to ask for";
    const auto logs = wlan_test::logs_since(mark, "SCAN_BCN_MLO_HDLER");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1].args.at(7), 1u) << "mlo_match";
    EXPECT_EQ(logs[1].args.at(8), 0x2u) << "part_prof_bmap";

    std::vector<bytes> probes;
    for (const auto &t : rig.air())
        if (!t.bytes.empty() && t.bytes[0] == 0x40)
            probes.push_back(t.bytes);
    rig.down();
    ASSERT_EQ(probes.size(), 1u);
    const bytes &p = probes[0];
    ASSERT_GE(p.size(), 24u);
    EXPECT_TRUE(std::equal(wlan_test::kAp, wlan_test::kAp + 6, p.begin() + 4)) << "to the reporter's BSSID";
    /* The Multi-Link element: extension 107, type 1 (probe request), the
     * per-STA profile of link 1. */
    bool found = false;
    for (size_t off = 24; off + 2 <= p.size(); off += 2u + p[off + 1]) {
        if (p[off] == 0xFF && p[off + 1] >= 3 && p[off + 2] == 107) {
            found = true;
            EXPECT_EQ(p[off + 3] & 0x7, 1) << "the Probe Request variant";
        }
    }
    EXPECT_TRUE(found) << "no Multi-Link element";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = ::testing::TempDir() + "/scan_ml_probe.pcap";
    ASSERT_TRUE(test_support::pcap_write_80211(path, probes));
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ext_tag.number"
        " 2>/dev/null");
    EXPECT_EQ(out.substr(0, out.find('|', out.find('|') + 1)), "0x0004|02:aa:bb:cc:dd:01") << out;
    EXPECT_NE(("," + out.substr(out.rfind('|') + 1)).find(",107"), std::string::npos) << out;
}

}  // namespace
