/*
 * The multi-link probe of a scan on the air: a beacon of a known
 * multi-link device whose reduced-neighbour report names links the cache
 * does not know yet draws a probe request to its BSSID with a Probe
 * Request variant Multi-Link element asking for those links, which goes
 * through the local-frame path to the air model and which tshark reads as
 * a probe request with the Multi-Link extension element; and a
 * neighbour report of the 6 GHz channel being scanned, whose entry is
 * probed at once in the current 20 TU slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/wlan_6g_frames.h"
#include "tests/support/wlan_mgmt_local_rig.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_sch.h"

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
    const std::string path = test_support::run_path("scan_ml_probe.pcap");
    ASSERT_TRUE(test_support::pcap_write_80211(path, probes));
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ext_tag.number"
        " 2>/dev/null");
    EXPECT_EQ(out.substr(0, out.find('|', out.find('|') + 1)), "0x0004|02:aa:bb:cc:dd:01") << out;
    EXPECT_NE(("," + out.substr(out.rfind('|') + 1)).find(",107"), std::string::npos) << out;
}

/* A report heard on the 6 GHz channel being scanned, naming an access
 * point of that channel: the entry goes into the current 20 TU slot and is
 * probed at once, to its BSSID. */
TEST(ScanMlProbe, AReportOfTheChannelBeingScannedIsProbedInTheCurrentSlotAtOnce)
{
    wlan_test::mgmt_local_rig rig;
    ASSERT_TRUE(rig.up());
    static wlan_scan_sch sch;
    memset(&sch, 0, sizeof sch);
    sch.chans[0].mhz = 5995;
    sch.num_chans = 1;
    memset(&g_mlh, 0, sizeof g_mlh);
    for (auto &t : g_mlh.timers)
        cmnos_timer_init(&t);
    g_mlh.sch = &sch;
    g_mlh.recs = sch.chans;
    g_mlh.num_recs = 1;
    g_mlh.vdev = &rig.vdev_;
    g_mlh.cur_mhz = 5995;
    g_mlh.flags = WLAN_SCAN_H_IN_PROGRESS;
    g_mlh.params.num_chan = 1;
    g_mlh.params.chan_list[0] = 5995;
    g_mlh.params.dtime_act_6g = 60;
    wlan_scan_6g_slots_fill(&g_mlh);
    ASSERT_EQ(g_mlh.num_slots, 3u);
    g_mlh.probe_rounds = 2; /* the second slot runs */

    wlan_rnr_record r{};
    r.present = WLAN_RNR_HAS_BSSID;
    r.freq = 5995;
    const uint8_t named[6] = {0x02, 0x66, 0x00, 0x00, 0x00, 0x99};
    memcpy(r.bssid, named, 6);
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_scan_rnr_handler(&g_mlh, &r, nullptr, 0), WLAN_SCAN_RNR_ADDED);
    const auto act = wlan_test::logs_since(mark, "SCAN_CUR_6GHZ_CHAN_ACTION");
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(act[0].args, (std::vector<uint32_t>{WLAN_SCAN_CUR6G_BSSID, 1, 1, 3}));
    EXPECT_NE(g_mlh.slots[4].flags & WLAN_SCAN_6G_SLOT_USED, 0u) << "the current slot's first entry";
    EXPECT_EQ(g_mlh.slots[4].probed, 1u);
    std::vector<bytes> probes;
    for (const auto &t : rig.air())
        if (!t.bytes.empty() && t.bytes[0] == 0x40)
            probes.push_back(t.bytes);
    rig.down();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_TRUE(std::equal(named, named + 6, probes[0].begin() + 4));
    EXPECT_TRUE(std::equal(named, named + 6, probes[0].begin() + 16));
}

}  // namespace
