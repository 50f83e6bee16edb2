/*
 * The scan module's unit-test command in process, over a scheduler: the
 * suppression classes and their bounds, the dwell overrides, the channel
 * classes a request's list keeps, and the wide-band test's phy modes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/wlan/wlan_log_capture.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_ut.h"

namespace {

wlan_scan_sch g_sch;

class ScanUt : public ::testing::Test {
protected:
    void SetUp() override
    {
        wlan_scan_sch_init(&g_sch, nullptr, nullptr);
        wlan_scan_ut_state_reset();
        const std::pair<uint16_t, uint16_t> recs[] = {
            {2412, 0}, {2437, 0}, {5180, 0}, {5260, WLAN_SCAN_CHAN_DFS}, {5500, WLAN_SCAN_CHAN_PASSIVE}, {5955, 0}};
        for (const auto &r : recs) {
            g_sch.chans[g_sch.num_chans].mhz = r.first;
            g_sch.chans[g_sch.num_chans++].flags = r.second;
        }
    }
    void TearDown() override { wlan_scan_sch_forget(); }
    static void ut(std::vector<uint32_t> args) { wlan_scan_unit_test((uint32_t)args.size(), args.data(), 3); }
    static std::vector<uint32_t> kept(std::vector<uint16_t> req)
    {
        wlan_scan_params p{};
        for (uint16_t f : req)
            p.chan_list[p.num_chan++] = f;
        wlan_scan_filter_chan_list(&g_sch, &p);
        return std::vector<uint32_t>(p.chan_list, p.chan_list + p.num_chan);
    }
};

TEST_F(ScanUt, SuppressionByClassWithBoundedIds)
{
    struct sup_case {
        std::vector<uint32_t> args;
        uint32_t refused;
        uint32_t req_bit;  /* requestor whose bit is looked at */
        uint32_t want_req; /* its suppression bit after */
        uint32_t vdev_bit, want_vdev;
    };
    const sup_case cases[] = {
        {{1, 0}, 0, 100, 1, 7, 1},      /* all */
        {{1, 1}, 0, 100, 0, 7, 0},      /* all back on */
        {{1, 0, 150}, 0, 150, 1, 7, 0}, /* one requestor */
        {{1, 0, 151}, 1, 151, 0, 7, 0}, /* beyond 150 */
        {{1, 1, 150}, 0, 150, 0, 7, 0},
        {{1, 0, 31, 4}, 0, 31, 0, 31, 1}, /* one vdev */
        {{1, 0, 32, 4}, 1, 31, 0, 31, 1}, /* beyond 31: unchanged */
        {{1, 0, 5, 3}, 1, 5, 0, 31, 1},   /* no class 3 */
        {{1, 1, 31, 4}, 0, 31, 0, 31, 0},
    };
    for (const sup_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ut(c.args);
        EXPECT_EQ(wlan_scan_ut_state_get()->last_status, c.refused);
        EXPECT_EQ((g_sch.suppress_req[0][c.req_bit / 32] >> (c.req_bit % 32)) & 1u, c.want_req);
        EXPECT_EQ((g_sch.suppress_vdev[0] >> c.vdev_bit) & 1u, c.want_vdev);
    }
}

TEST_F(ScanUt, DwellOverridesAreCappedAndMissingOnesCleared)
{
    ut({6, 20, 100, 80, 81, 30});
    EXPECT_EQ(std::vector<uint32_t>(g_sch.dwell_override, g_sch.dwell_override + 5),
              (std::vector<uint32_t>{20, 80, 80, 80, 30}));
    ut({6, 10});
    EXPECT_EQ(std::vector<uint32_t>(g_sch.dwell_override, g_sch.dwell_override + 5),
              (std::vector<uint32_t>{10, 0, 0, 0, 0}));
}

TEST_F(ScanUt, ChannelClassesFilterTheRequestedChannels)
{
    const std::vector<uint16_t> all = {2412, 5180, 5260, 5500, 5955};
    struct cls_case {
        std::vector<uint32_t> args;
        std::vector<uint32_t> want;
    };
    const cls_case cases[] = {
        {{7, 1, 0}, {5180, 5260, 5500, 5955}},
        {{7, 1, 1}, {2412, 5180, 5260, 5500, 5955}},
        {{7, 2, 0}, {2412, 5955}},
        {{7, 2, 1}, {2412, 5180, 5260, 5500, 5955}},
        {{7, 3, 1, 0}, {2412, 5260, 5500, 5955}},
        {{7, 3, 2, 0}, {2412, 5955}},
        {{7, 3, 1, 1}, {2412, 5180, 5955}},
        {{7, 3}, {2412, 5180, 5955}}, /* too few: unchanged */
    };
    for (const cls_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ut(c.args);
        EXPECT_EQ(kept(all), c.want);
    }
    /* Without a channel list the classes switched on give the list. */
    wlan_scan_params p{};
    EXPECT_EQ(wlan_scan_filter_chan_list(&g_sch, &p), 3u);
    EXPECT_EQ(std::vector<uint32_t>(p.chan_list, p.chan_list + p.num_chan), (std::vector<uint32_t>{2412, 2437, 5180}));
}

TEST_F(ScanUt, WideBandPhyModesByBandwidthAndVersion)
{
    struct pm_case {
        uint32_t version, bw, freq, want;
    };
    const pm_case cases[] = {
        {1, 0, 2412, 8},
        {1, 0, 5180, 7},
        {1, 0, 5955, 0},
        {2, 0, 2412, 0},
        {1, 1, 5180, 10},
        {2, 1, 5180, 11},
        {3, 1, 5180, 16},
        {4, 1, 5180, 0},
        {1, 2, 5180, 18},
        {2, 2, 5180, 19},
        {3, 2, 5180, 21},
        {1, 4, 5180, 26},
        {2, 4, 5180, 27},
        {3, 4, 5180, 29},
        {1, 3, 5180, 0},
        {1, 8, 5180, 0},
    };
    for (const pm_case &c : cases)
        EXPECT_EQ(wlan_scan_ut_phymode(c.version, c.bw, c.freq), c.want) << c.version << "/" << c.bw << "/" << c.freq;
    ut({12, 2412, 5180, 5500, 0, 1, 4, 1});
    EXPECT_EQ(
        std::vector<uint32_t>(wlan_scan_ut_state_get()->wide_band_mode, wlan_scan_ut_state_get()->wide_band_mode + 3),
        (std::vector<uint32_t>{8, 10, 26}));
}

TEST_F(ScanUt, ShortCommandsAndOtherIdsDoNothing)
{
    const uint32_t mark = wlan_log_mem_written();
    for (uint32_t id : {0u, 8u, 9u, 11u, 17u, 21u, 0xFFFFFFFFu})
        ut({id, 0, 0, 0});
    ut({1});
    ut({6});
    EXPECT_EQ(g_sch.suppress_vdev[0], 0u);
    EXPECT_EQ(g_sch.dwell_override[0], 0u) << "6 without values clears";
    ut({2});
    const auto l = wlan_test::logs_since(mark, "SCAN_NUM_SUPP_CHAN_LIST");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args.at(0), 6u);
}

}  // namespace
