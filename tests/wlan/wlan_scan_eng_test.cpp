/*
 * The scan engine's rules in process, over a scheduler's device channel
 * list: how a request's channels are sorted into the lists (no 6 GHz
 * without a channel list, DFS channels skipped on request, passive 5 GHz
 * after active, every one of 405 records reachable), the dwell and
 * channel-request priority of a channel, the 2.4 GHz probe count, and the
 * manager's handling of beacons heard during a scan.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

namespace {

wlan_scan_sch g_sch;
wlan_scan_handle g_h;

uint32_t still_ms() { return 1000; }

class ScanEng : public ::testing::Test {
protected:
    wlan_scan_time_fn saved_ = nullptr;
    void TearDown() override { wlan_scan_time_ms = saved_; }
    void SetUp() override
    {
        saved_ = wlan_scan_time_ms;
        wlan_scan_time_ms = still_ms;
        memset(&g_sch, 0, sizeof(g_sch));
        memset(&g_h, 0, sizeof(g_h));
        g_h.sch = &g_sch;
        g_h.recs = g_sch.chans;
    }
    void chans(std::initializer_list<std::pair<uint16_t, uint16_t>> mhz_flags)
    {
        g_sch.num_chans = 0;
        for (const auto &c : mhz_flags) {
            wlan_scan_chan &r = g_sch.chans[g_sch.num_chans++];
            memset(&r, 0, sizeof(r));
            r.mhz = c.first;
            r.flags = c.second;
        }
        g_h.num_recs = g_sch.num_chans;
    }
    std::vector<uint32_t> list(bool five)
    {
        std::vector<uint32_t> v;
        const uint32_t n = five ? g_h.num_5g : g_h.num_2g;
        for (uint32_t i = 0; i < n; i++)
            v.push_back(g_sch.chans[five ? g_h.idx_5g[i] : g_h.idx_2g[i]].mhz);
        return v;
    }
};

TEST_F(ScanEng, WithoutAChannelListEveryRecordButNo6GhzActiveBeforePassive)
{
    chans({{2412, 0}, {5260, WLAN_SCAN_CHAN_DFS}, {5180, 0}, {5955, WLAN_SCAN_CHAN_PSC}, {2437, 0}, {5500, 0x1}});
    wlan_scan_eng_calc_chans(&g_h);
    EXPECT_EQ(list(false), (std::vector<uint32_t>{2412, 2437}));
    EXPECT_EQ(list(true), (std::vector<uint32_t>{5180, 5260, 5500}));
    EXPECT_EQ(g_h.num_5g_active, 1u);
    EXPECT_EQ(g_h.num_6g, 0u);
}

TEST_F(ScanEng, ChannelListSkipsDfsOnRequestAndScans6GhzPassiveUnlessPreferredOrHinted)
{
    chans({{2412, 0}, {5260, WLAN_SCAN_CHAN_DFS}, {5180, 0}, {5955, WLAN_SCAN_CHAN_PSC}, {5975, 0}, {5995, 0}});
    wlan_scan_params &p = g_h.params;
    const uint16_t req[] = {5260, 5995, 5975, 5955, 5180, 2412, 4000};
    p.num_chan = sizeof req / sizeof req[0];
    memcpy(p.chan_list, req, sizeof req);
    p.num_hints = 1;
    p.hints[0].freq = 5995;
    p.scan_flags = WLAN_SCAN_F_SKIP_DFS;
    wlan_scan_eng_calc_chans(&g_h);
    EXPECT_EQ(list(false), (std::vector<uint32_t>{2412}));
    /* 5 GHz, then the active 6 GHz channels (hinted, preferred), then the
     * passive one. */
    EXPECT_EQ(list(true), (std::vector<uint32_t>{5180, 5995, 5955, 5975}));
    EXPECT_EQ(g_h.num_6g, 3u);
    const uint32_t i5975 = g_h.idx_5g[3];
    EXPECT_EQ(wlan_scan_chan_is_passive(&g_h, i5975), 1u);
    EXPECT_EQ(wlan_scan_chan_is_passive(&g_h, g_h.idx_5g[1]), 0u);
}

TEST_F(ScanEng, FourHundredFiveRecordsAreAllReachable)
{
    g_sch.num_chans = WLAN_SCAN_MAX_CHANS;
    for (uint32_t i = 0; i < WLAN_SCAN_MAX_CHANS; i++) {
        memset(&g_sch.chans[i], 0, sizeof(g_sch.chans[i]));
        g_sch.chans[i].mhz = (uint16_t)(4900 + i);
    }
    g_h.num_recs = g_sch.num_chans;
    wlan_scan_eng_calc_chans(&g_h);
    ASSERT_EQ(g_h.num_5g, WLAN_SCAN_MAX_CHANS);
    EXPECT_EQ(g_h.idx_5g[300], 300u);
    EXPECT_EQ(wlan_scan_eng_rec_at(&g_h, 1, 404), 404u);
    EXPECT_EQ(wlan_scan_eng_rec_at(&g_h, 1, 405), 0xFFFFu);
}

TEST_F(ScanEng, DwellByBandAndKindAndChannelRequestPriorityByScanPriority)
{
    chans({{2412, 0}, {5180, 0}, {5500, WLAN_SCAN_CHAN_PASSIVE}, {5955, 0}});
    wlan_scan_params &p = g_h.params;
    p.dwell_time_active = 20;
    p.dwell_time_active_2g = 40;
    p.dwell_time_passive = 110;
    p.dtime_act_6g = 60;
    p.dtime_pas_6g = 70;
    p.chan_6g_flags[(5955 - 5925) / 20] = 2;
    EXPECT_EQ(wlan_scan_chan_dwell(&g_h, 0), 40u);
    EXPECT_EQ(wlan_scan_chan_dwell(&g_h, 1), 20u);
    EXPECT_EQ(wlan_scan_chan_dwell(&g_h, 2), 110u);
    EXPECT_EQ(wlan_scan_chan_dwell(&g_h, 3), 70u);
    p.scan_flags = WLAN_SCAN_F_PROBE_DFS;
    EXPECT_EQ(wlan_scan_chan_dwell(&g_h, 2), 20u) << "probing a passive record makes it active";
    const uint32_t want[] = {0, 1, 1, 3, 9, 0};
    for (uint32_t prio = 0; prio < 6; prio++)
        EXPECT_EQ(wlan_scan_chreq_priority(prio), want[prio]) << prio;
}

TEST_F(ScanEng, TwoPointFourGhzProbeCountFollowsItsLongerDwell)
{
    wlan_scan_params p{};
    p.n_probes = 2;
    p.dwell_time_active = 20;
    p.dwell_time_active_2g = 40;
    wlan_scan_params_prepare(&p);
    EXPECT_EQ(p.n_probes_2g, 4u);
    EXPECT_EQ(p.dtime_act_6g, 60u);
    p.flags_6g = 1u << 6;
    p.dtime_act_6g = 110;
    p.dtime_pas_6g = 0;
    wlan_scan_params_prepare(&p);
    EXPECT_EQ(p.dtime_act_6g, 120u);
    EXPECT_EQ(p.dtime_pas_6g, 80u);
}

TEST_F(ScanEng, BeaconsOfAScanAreTakenOnlyOnTheirOwnChannelAndMarkPassiveChannelsHeard)
{
    chans({{2437, WLAN_SCAN_CHAN_PASSIVE}, {5200, 0}});
    wlan_scan_mgr mgr{};
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 2437, nullptr, 0), 1u) << "no engine";
    mgr.handles[0] = &g_h;
    mgr.num_engines = 1;
    mgr.sch = &g_sch;
    g_h.mgr = &mgr;
    std::vector<uint8_t> bcn(36, 0);
    bcn[0] = 0x80;
    bcn.insert(bcn.end(), {0, 1, 'x', 3, 1, 6});
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 2437, bcn.data(), (uint32_t)bcn.size()), 2u) << "no request";
    wlan_scan_req req{};
    wlan_scan_params rp{};
    req.params = &rp;
    mgr.cur = &req;
    g_h.flags = WLAN_SCAN_H_IN_PROGRESS;
    g_h.cur_mhz = 2437;
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 2412, bcn.data(), (uint32_t)bcn.size()), 3u) << "DS channel 6 at 2412";
    EXPECT_EQ(g_sch.chans[0].flags & WLAN_SCAN_CHAN_BCN_HEARD, 0u);
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 2437, bcn.data(), (uint32_t)bcn.size()), 0u);
    EXPECT_NE(g_sch.chans[0].flags & WLAN_SCAN_CHAN_BCN_HEARD, 0u);
    /* Without a channel element the frame counts on the current channel only. */
    std::vector<uint8_t> bare(bcn.begin(), bcn.begin() + 39);
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 2437, bare.data(), (uint32_t)bare.size()), 0u);
    EXPECT_EQ(wlan_scan_mgr_bcn_recv(&mgr, 5200, bare.data(), (uint32_t)bare.size()), 3u);
    EXPECT_EQ(mgr.bcn_fail[3], 2u);
}

}  // namespace
