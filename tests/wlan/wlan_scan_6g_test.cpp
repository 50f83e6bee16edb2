/*
 * 6 GHz discovery in process, over a scheduler's device channel list and
 * one engine handle in the middle of a scan: the 6 GHz list a request
 * gets (hints pruned, counted, ordered; extra channels announced by
 * neighbour reports), the reduced-neighbour-report cache fed by heard
 * beacons through the scan manager's receive path, the probe slots of
 * the channel being scanned and the multi-link devices heard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/wlan_6g_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_vdev.h"

namespace {

using test_support::bss_frame;
using test_support::bytes;
using test_support::kOpClass6g20;
using test_support::ml_basic_element;
using test_support::rnr_element;
using test_support::rnr_neighbor;
using test_support::tbtt_info;
using wlan_test::logs_since;

wlan_scan_sch g_sch;
wlan_scan_handle g_h;
wlan_scan_mgr g_mgr;
wlan_scan_req g_req;
wlan_scan_params g_rp;

uint32_t still_ms() { return 1000; }

constexpr uint8_t kAp5[6] = {0x02, 0x55, 0x00, 0x00, 0x00, 0x01};

/* 6 GHz channel number of a frequency. */
constexpr uint8_t ch6(uint32_t mhz) { return (uint8_t)((mhz - 5950u) / 5u); }

uint16_t &chan6_flags(wlan_scan_params &p, uint32_t mhz) { return p.chan_6g_flags[(mhz - 5925u) / 20u]; }

wlan_scan_hint bssid_hint(uint16_t freq, uint8_t last)
{
    wlan_scan_hint h{};
    h.freq = freq;
    h.flags = WLAN_SCAN_HINT_BSSID;
    const uint8_t b[6] = {0x02, 0x66, 0, 0, (uint8_t)(freq & 0xFF), last};
    memcpy(h.bssid, b, 6);
    return h;
}

wlan_scan_hint ss_hint(uint16_t freq, uint32_t ss)
{
    wlan_scan_hint h{};
    h.freq = freq;
    h.flags = WLAN_SCAN_HINT_SHORT_SSID;
    h.short_ssid = ss;
    return h;
}

class Scan6g : public ::testing::Test {
protected:
    wlan_scan_time_fn saved_ = nullptr;
    uint32_t mark_ = 0;
    void TearDown() override { wlan_scan_time_ms = saved_; }
    void SetUp() override
    {
        saved_ = wlan_scan_time_ms;
        wlan_scan_time_ms = still_ms;
        memset(&g_sch, 0, sizeof(g_sch));
        memset(&g_h, 0, sizeof(g_h));
        memset(&g_mgr, 0, sizeof(g_mgr));
        memset(&g_req, 0, sizeof(g_req));
        memset(&g_rp, 0, sizeof(g_rp));
        g_h.sch = &g_sch;
        g_h.mgr = &g_mgr;
        g_h.recs = g_sch.chans;
        g_mgr.sch = &g_sch;
        g_mgr.handles[0] = &g_h;
        g_mgr.num_engines = 1;
        g_req.params = &g_rp;
        g_mgr.cur = &g_req;
        g_h.flags = WLAN_SCAN_H_IN_PROGRESS;
        g_h.params.dtime_act_6g = 45;
        mark_ = wlan_log_mem_written();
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
    void request(std::initializer_list<uint16_t> list)
    {
        wlan_scan_params &p = g_h.params;
        p.num_chan = 0;
        for (uint16_t f : list)
            p.chan_list[p.num_chan++] = f;
    }
    std::vector<uint32_t> list5() const
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < g_h.num_5g; i++)
            v.push_back(g_sch.chans[g_h.idx_5g[i]].mhz);
        return v;
    }
    std::vector<uint32_t> passive() const
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < g_h.num_5g; i++)
            if (wlan_scan_chan_is_passive(&g_h, g_h.idx_5g[i]))
                v.push_back(g_sch.chans[g_h.idx_5g[i]].mhz);
        return v;
    }
    /* A frame heard on freq while the handle scans cur. */
    uint32_t hear(uint32_t freq, const bytes &f)
    {
        return wlan_scan_mgr_bcn_recv(&g_mgr, freq, f.data(), (uint32_t)f.size());
    }
    std::vector<uint32_t> rnr_codes() const
    {
        std::vector<uint32_t> v;
        for (const auto &r : logs_since(mark_, "SCAN_RNR_HANDLER ret_code"))
            v.push_back(r.args.at(0));
        return v;
    }
};

/* ---- the 6 GHz list ---------------------------------------------------------------------- */

struct list_case {
    const char *name;
    std::vector<std::pair<uint16_t, uint16_t>> recs;
    std::vector<uint16_t> req;
    std::vector<wlan_scan_hint> hints;
    std::vector<uint16_t> discover_only;
    uint8_t flags_6g;
    uint16_t home;
    std::vector<uint32_t> rnr_mhz; /* announced channels (set bits) */
    std::vector<uint32_t> want;
    std::vector<uint32_t> want_passive;
    uint32_t want_extra;
};

TEST_F(Scan6g, SixGhzListByHintsOrderAndAnnouncedChannels)
{
    const uint16_t P = WLAN_SCAN_CHAN_PSC;
    const list_case cases[] = {
        {"a channel scanned only when discovered is skipped without a report",
         {{5180, 0}, {5995, 0}},
         {5180, 5995},
         {},
         {5995},
         0,
         0,
         {},
         {5180},
         {},
         0},
        {"a hint makes it active after the 5 GHz channels",
         {{5180, 0}, {5995, 0}},
         {5180, 5995},
         {bssid_hint(5995, 1)},
         {5995},
         0,
         0,
         {},
         {5180, 5995},
         {},
         0},
        {"active first, the vdev's own channel last among them, then passive",
         {{5180, 0}, {5955, 0}, {5975, P}, {6015, 0}, {6035, P}, {6055, 0}},
         {6055, 5975, 5180, 6015, 6035, 5955},
         {bssid_hint(6055, 1), ss_hint(5955, 7)},
         {},
         0,
         5975,
         {},
         {5180, 6055, 6035, 5955, 5975, 6015},
         {6015},
         0},
        {"hints off the device's 6 GHz channels add nothing",
         {{5180, 0}, {5995, 0}},
         {5180},
         {bssid_hint(5180, 1), bssid_hint(6115, 2)},
         {},
         0,
         0,
         {},
         {5180},
         {},
         0},
        {"a hint of a channel not requested adds it",
         {{5180, 0}, {5995, 0}},
         {5180},
         {ss_hint(5995, 9)},
         {},
         0,
         0,
         {},
         {5180, 5995},
         {},
         0},
        {"skip-non-RNR keeps requested non-PSC channels out unless hinted",
         {{5975, P}, {5995, 0}, {6015, 0}},
         {5975, 5995, 6015},
         {bssid_hint(6015, 3)},
         {},
         WLAN_SCAN_6G_F_SKIP_NON_RNR,
         0,
         {},
         {5975, 6015},
         {},
         0},
        {"every PSC channel by the 6 GHz flags",
         {{5975, P}, {5995, 0}, {6055, P}},
         {5180},
         {},
         {},
         WLAN_SCAN_6G_F_ALL_PSC,
         0,
         {},
         {5975, 6055},
         {},
         0},
        {"every non-PSC channel, passive without a hint",
         {{5975, P}, {5995, 0}, {6015, 0}},
         {2412},
         {},
         {},
         WLAN_SCAN_6G_F_ALL_NON_PSC,
         0,
         {},
         {5995, 6015},
         {5995, 6015},
         0},
        {"announced channels follow as active extra channels; unknown ones are dropped",
         {{5180, 0}, {5975, P}, {5995, 0}},
         {5180, 5975},
         {},
         {},
         0,
         0,
         {5995, 6015, 5975},
         {5180, 5975, 5995},
         {},
         1},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        chans({});
        for (const auto &r : c.recs) {
            wlan_scan_chan &rec = g_sch.chans[g_sch.num_chans++];
            rec.mhz = r.first;
            rec.flags = r.second;
        }
        g_h.num_recs = g_sch.num_chans;
        wlan_scan_params &p = g_h.params;
        p.num_chan = 0;
        for (uint16_t f : c.req)
            p.chan_list[p.num_chan++] = f;
        for (const wlan_scan_hint &hint : c.hints)
            p.hints[p.num_hints++] = hint;
        for (uint16_t f : c.discover_only)
            chan6_flags(p, f) |= WLAN_SCAN_6G_CH_DISCOVER_ONLY;
        p.flags_6g = c.flags_6g;
        wlan_vdev v{};
        wlan_bss_info bi{};
        if (c.home != 0) {
            bi.chan_mhz = c.home;
            v.bss_info = &bi;
            g_h.vdev = &v;
        }
        for (uint32_t f : c.rnr_mhz) {
            const uint32_t bit = 200u + (f - 5950u) / 5u;
            p.rnr_chan_set[bit / 32] |= 1u << (bit % 32);
        }
        wlan_scan_6g_prune_hints(&g_sch, &p);
        wlan_scan_eng_calc_chans(&g_h);
        EXPECT_EQ(list5(), c.want);
        EXPECT_EQ(passive(), c.want_passive);
        EXPECT_EQ(g_h.num_extra_6g, c.want_extra);
        const auto calc = logs_since(mark_, "SCAN_ENG_CALC_CHAN num_2g");
        ASSERT_FALSE(calc.empty());
        EXPECT_EQ(calc.back().args.at(7), c.want_extra) << "num_extra_6g_ch";
        for (uint32_t f : c.rnr_mhz) {
            bool known = false;
            for (const auto &r : c.recs)
                known = known || r.first == f;
            const uint32_t bit = 200u + (f - 5950u) / 5u;
            EXPECT_EQ((p.rnr_chan_set[bit / 32] >> (bit % 32)) & 1u, known ? 1u : 0u) << f;
        }
        g_h.vdev = nullptr;
    }
}

TEST_F(Scan6g, HintsArePrunedToTheSlotsCapacityPerChannelInOrder)
{
    struct prune_case {
        uint16_t dwell;
        uint32_t n_ss, n_bs; /* hints given on 5995, interleaved with one on 6015 each */
        uint32_t want_ss, want_bs;
    };
    const prune_case cases[] = {{45, 5, 10, 3, 9}, {130, 8, 20, 6, 18}, {20, 2, 4, 1, 3}, {200, 7, 19, 6, 18}};
    chans({{5180, 0}, {5995, 0}, {6015, 0}});
    for (const prune_case &c : cases) {
        SCOPED_TRACE(c.dwell);
        wlan_scan_params p{};
        p.dtime_act_6g = c.dwell;
        std::vector<wlan_scan_hint> given;
        for (uint32_t i = 0; i < c.n_ss; i++)
            given.push_back(ss_hint(5995, 100 + i));
        for (uint32_t i = 0; i < c.n_bs; i++)
            given.push_back(bssid_hint(5995, (uint8_t)i));
        given.insert(given.begin() + 1, bssid_hint(6015, 0xEE));
        given.push_back(ss_hint(5180, 1));
        ASSERT_LE(given.size(), WLAN_SCAN_MAX_HINTS);
        for (const auto &hint : given)
            p.hints[p.num_hints++] = hint;
        wlan_scan_6g_prune_hints(&g_sch, &p);
        ASSERT_EQ(p.num_hints, c.want_ss + c.want_bs + 1u);
        /* The kept ones are the first of each kind, in the order given. */
        uint32_t ss = 0, bs = 0;
        for (uint32_t i = 0; i < p.num_hints; i++) {
            const wlan_scan_hint &h = p.hints[i];
            if (h.freq == 6015) {
                EXPECT_EQ(i, 1u);
                continue;
            }
            ASSERT_EQ(h.freq, 5995);
            if (h.flags & WLAN_SCAN_HINT_SHORT_SSID)
                EXPECT_EQ(h.short_ssid, 100u + ss++);
            else
                EXPECT_EQ(h.bssid[5], bs++);
        }
        EXPECT_EQ(ss, c.want_ss);
        EXPECT_EQ(bs, c.want_bs);
    }
}

TEST_F(Scan6g, SlotsFollowTheActiveDwellAndASlotHoldsOneShortSsidAndThreeBssids)
{
    const std::pair<uint32_t, uint32_t> slots[] = {{45, 3}, {130, 6}, {20, 1}, {21, 2}, {0, 0}, {500, 6}};
    for (const auto &s : slots)
        EXPECT_EQ(wlan_scan_6g_num_slots(s.first), s.second) << s.first;

    /* Filling a 45 ms channel from the cache: two short SSIDs and four
     * BSSIDs spread over three slots of four. */
    chans({{5995, 0}});
    wlan_scan_params &p = g_h.params;
    p.hints[p.num_hints++] = ss_hint(5995, 1);
    p.hints[p.num_hints++] = ss_hint(5995, 2);
    for (uint8_t i = 0; i < 4; i++)
        p.hints[p.num_hints++] = bssid_hint(5995, i);
    p.hints[p.num_hints++] = ss_hint(6015, 3);
    g_h.cur_mhz = 5995;
    wlan_scan_6g_slots_fill(&g_h);
    ASSERT_EQ(g_h.num_slots, 3u);
    EXPECT_EQ(g_h.num_slot_ents, 6u);
    std::vector<std::string> layout;
    for (uint32_t s = 0; s < 3; s++) {
        std::string l;
        for (uint32_t k = 0; k < 4; k++) {
            const wlan_scan_6g_slot &e = g_h.slots[s * 4 + k];
            l += !(e.flags & WLAN_SCAN_6G_SLOT_USED) ? '.' : (e.flags & WLAN_SCAN_HINT_SHORT_SSID) ? 'S' : 'B';
        }
        layout.push_back(l);
    }
    EXPECT_EQ(layout, (std::vector<std::string>{"SBBB", "SB..", "...."}));
}

TEST_F(Scan6g, SlotSearchTakesTheFirstSlotWithRoomForTheKind)
{
    struct find_case {
        const char *slots; /* 4 chars a slot: '.' free, 'S' short SSID, 'B' BSSID, 'P' plain */
        uint32_t first, last, want_ss, want_bs;
        uint32_t found, index;
    };
    const find_case cases[] = {
        {"........", 0, 1, 1, 0, 1, 0},
        {"S...S...", 0, 1, 1, 0, 0, 0},
        {"S.......", 0, 1, 1, 0, 1, 4},
        {"BBB.....", 0, 1, 0, 1, 1, 4},
        {"BB.S....", 0, 1, 0, 1, 1, 2},
        {"PPPP....", 0, 1, 1, 0, 1, 4},
        {"PPPPPPPP", 0, 1, 1, 1, 0, 0},
        {"........", 1, 1, 0, 1, 1, 4},
        {"....B...", 1, 0, 0, 1, 0, 0},
        {"S.BB....", 0, 0, 1, 1, 1, 1},
    };
    for (const find_case &c : cases) {
        SCOPED_TRACE(c.slots);
        wlan_scan_6g_slot t[WLAN_SCAN_6G_SLOT_TBL] = {};
        for (uint32_t i = 0; c.slots[i] != 0; i++) {
            const char k = c.slots[i];
            if (k == '.')
                continue;
            t[i].flags = (uint16_t)(WLAN_SCAN_6G_SLOT_USED | (k == 'S'   ? WLAN_SCAN_HINT_SHORT_SSID
                                                              : k == 'B' ? WLAN_SCAN_HINT_BSSID
                                                                         : 0u));
        }
        uint32_t idx = 99;
        EXPECT_EQ(wlan_scan_6g_slot_find(t, c.first, c.last, c.want_ss, c.want_bs, &idx), c.found);
        if (c.found)
            EXPECT_EQ(idx, c.index);
    }
}

/* ---- the current channel's action ---------------------------------------------------------- */

TEST_F(Scan6g, CurrentChannelActionStatuses)
{
    struct act_case {
        const char *name;
        const char *slots;
        uint32_t num_slots, rounds, from_first;
        bool bssid; /* else short SSID */
        uint8_t flags_6g;
        uint32_t want;
        int32_t placed; /* entry index that takes it, -1 none */
    };
    const act_case cases[] = {
        {"no round ran", "", 3, 0, 0, true, 0, WLAN_SCAN_CUR6G_BAD_IDX, -1},
        {"current slot past the slots", "", 3, 4, 0, true, 0, WLAN_SCAN_CUR6G_IDX_PAST, -1},
        {"start past the slots", "", 0, 0, 1, true, 0, WLAN_SCAN_CUR6G_START_PAST, -1},
        {"already placed from the start on", "....B...", 2, 1, 0, true, 0, WLAN_SCAN_CUR6G_KNOWN, -1},
        {"a BSSID in the current slot", "BBB.....", 2, 1, 0, true, 0, WLAN_SCAN_CUR6G_BSSID, 4},
        {"a short SSID from the first slot before any round",
         "B.......",
         2,
         0,
         1,
         false,
         0,
         WLAN_SCAN_CUR6G_SHORT_SSID,
         1},
        {"full, client priority forbids replacing",
         "PPPPPPPP",
         2,
         1,
         0,
         true,
         WLAN_SCAN_6G_F_CLIENT_PRIO,
         WLAN_SCAN_CUR6G_NO_REPLACE,
         -1},
        {"full in the last slot", "PPPPPPPP", 2, 2, 0, true, 0, WLAN_SCAN_CUR6G_NO_LATER, -1},
        {"full, a plain entry takes the BSSID", "SBBBPPPP", 2, 1, 0, true, 0, WLAN_SCAN_CUR6G_PLAIN_BSSID, 4},
        {"full, a plain entry takes the short SSID",
         "SPPPSBBB",
         2,
         1,
         0,
         false,
         0,
         WLAN_SCAN_CUR6G_PLAIN_SHORT_SSID,
         1},
    };
    const uint8_t want_bssid[6] = {0x02, 0x66, 0, 0, 0x77, 0x42};
    const uint32_t want_ss = 0x11223344;
    for (const act_case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(g_h.slots, 0, sizeof g_h.slots);
        for (uint32_t i = 0; c.slots[i] != 0; i++) {
            const char k = c.slots[i];
            if (k == '.')
                continue;
            wlan_scan_6g_slot &e = g_h.slots[i];
            e.flags = (uint16_t)(WLAN_SCAN_6G_SLOT_USED | (k == 'S'   ? WLAN_SCAN_HINT_SHORT_SSID
                                                           : k == 'B' ? WLAN_SCAN_HINT_BSSID
                                                                      : 0u));
            if (k == 'B')
                memcpy(e.bssid, want_bssid, 6);
            if (k == 'S')
                e.short_ssid = 0x99;
        }
        g_h.num_slots = c.num_slots;
        g_h.probe_rounds = c.rounds;
        g_h.cur_mhz = 5995;
        g_h.params.flags_6g = c.flags_6g;
        uint8_t other[6];
        memcpy(other, want_bssid, 6);
        other[5] = c.want == WLAN_SCAN_CUR6G_KNOWN ? other[5] : 0x43;
        const uint32_t mark = wlan_log_mem_written();
        const uint32_t st = wlan_scan_cur_6g_chan_action(
            &g_h, 5995, c.bssid ? nullptr : &want_ss, c.bssid ? other : nullptr, nullptr, 0, c.from_first);
        EXPECT_EQ(st, c.want);
        const auto log = logs_since(mark, "SCAN_CUR_6GHZ_CHAN_ACTION");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].args.at(0), c.want);
        if (c.placed >= 0) {
            const wlan_scan_6g_slot &e = g_h.slots[c.placed];
            if (c.bssid)
                EXPECT_EQ(memcmp(e.bssid, other, 6), 0);
            else
                EXPECT_EQ(e.short_ssid, want_ss);
        }
    }
}

/* ---- reduced-neighbour reports heard -------------------------------------------------------- */

/* A beacon of the 5180 MHz access point (channel 36) with one RNR. */
bytes ap5_beacon(const std::string &ssid, const bytes &rnr) { return bss_frame(0x80, kAp5, ssid, 36, {rnr}); }

TEST_F(Scan6g, NeighbourReportsFillTheCacheAndMarkChannels)
{
    const uint16_t P = WLAN_SCAN_CHAN_PSC;
    tbtt_info a;
    const uint8_t ba[6] = {0x02, 0x66, 0x00, 0x00, 0x00, 0xA1};
    memcpy(a.bssid, ba, 6);
    a.short_ssid = 0xCAFE0001;
    struct rnr_case {
        const char *name;
        uint32_t freq;
        uint32_t tlen;
        tbtt_info info;
        uint8_t flags_6g;
        std::vector<std::string> ssids; /* of the request */
        std::vector<uint32_t> want_codes;
        uint32_t want_hints;
        uint16_t want_kind;
    };
    tbtt_info none; /* TBTT offset alone */
    tbtt_info same = a;
    same.bss_params = 0x02;
    std::vector<rnr_case> cases = {
        {"a BSSID entry is cached", 5995, 13, a, 0, {}, {}, 1, WLAN_SCAN_HINT_BSSID},
        {"a short SSID alone is cached", 5995, 5, a, 0, {}, {}, 1, WLAN_SCAN_HINT_SHORT_SSID},
        {"an entry without identity is refused", 5995, 1, none, 0, {}, {WLAN_SCAN_RNR_NO_ID}, 0, 0},
        {"a PSC channel is not cached", 5975, 13, a, 0, {}, {WLAN_SCAN_RNR_BAD_CHAN}, 0, 0},
        {"a channel not requested is refused", 6015, 13, a, 0, {}, {WLAN_SCAN_RNR_BAD_CHAN}, 0, 0},
        {"... unless all non-PSC and skip-non-RNR are set",
         6015,
         13,
         a,
         WLAN_SCAN_6G_F_ALL_NON_PSC | WLAN_SCAN_6G_F_SKIP_NON_RNR,
         {},
         {},
         1,
         WLAN_SCAN_HINT_BSSID},
        {"match hint: a miss is refused",
         5995,
         11,
         a,
         WLAN_SCAN_6G_F_MATCH_HINT,
         {"other"},
         {WLAN_SCAN_RNR_HINT_MISS},
         0,
         0},
    };
    /* A short SSID that is the CRC-32 of a requested SSID matches. */
    tbtt_info hit;
    hit.short_ssid = 0x9B1A7ECC; /* CRC-32 of "home6" */
    cases.push_back({"match hint: the CRC-32 of a requested SSID matches",
                     5995,
                     5,
                     hit,
                     WLAN_SCAN_6G_F_MATCH_HINT,
                     {"home6"},
                     {},
                     1,
                     WLAN_SCAN_HINT_SHORT_SSID});
    cases.push_back(
        {"the same-SSID mark takes the reporter's SSID", 5995, 12, same, 0, {}, {}, 1, WLAN_SCAN_HINT_BSSID});
    for (const rnr_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        chans({{5180, 0}, {5975, P}, {5995, 0}, {6015, 0}});
        request({5180, 5975, 5995});
        g_h.cur_mhz = 5180;
        g_h.params.flags_6g = c.flags_6g;
        for (const std::string &s : c.ssids) {
            wlan_scan_ssid &e = g_h.params.ssid[g_h.params.num_ssids++];
            e.len = (uint8_t)s.size();
            memcpy(e.ssid, s.data(), s.size());
        }
        const bytes f = ap5_beacon("rep", rnr_element({rnr_neighbor(kOpClass6g20, ch6(c.freq), c.tlen, {c.info})}));
        ASSERT_EQ(hear(5180, f), 0u);
        EXPECT_EQ(rnr_codes(), c.want_codes);
        ASSERT_EQ(g_h.params.num_hints, c.want_hints);
        if (c.want_hints == 0)
            continue;
        const wlan_scan_hint &e = g_h.params.hints[0];
        EXPECT_EQ(e.freq, c.freq);
        EXPECT_EQ(e.flags & WLAN_SCAN_HINT_ORIGIN_MASK, WLAN_SCAN_HINT_ORIGIN_RNR);
        EXPECT_EQ(e.flags & (WLAN_SCAN_HINT_BSSID | WLAN_SCAN_HINT_SHORT_SSID), c.want_kind);
        if (c.want_kind == WLAN_SCAN_HINT_BSSID)
            EXPECT_EQ(memcmp(e.bssid, c.info.bssid, 6), 0);
        else
            EXPECT_EQ(e.short_ssid, c.info.short_ssid);
        EXPECT_EQ((e.flags & WLAN_SCAN_HINT_SAME_SSID) != 0, (c.info.bss_params & 2) != 0);
    }
}

TEST_F(Scan6g, TheSameBssidTwiceIsOneEntryAndTheReporterSsidGivesTheShortSsid)
{
    chans({{5180, 0}, {5995, 0}});
    request({5180, 5995});
    g_h.cur_mhz = 5180;
    tbtt_info a;
    a.bss_params = 0x02; /* same SSID */
    const uint8_t b[6] = {0x02, 0x66, 0, 0, 0, 0xB1};
    memcpy(a.bssid, b, 6);
    const bytes f = ap5_beacon("corp", rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 12, {a, a})}));
    ASSERT_EQ(hear(5180, f), 0u);
    ASSERT_EQ(hear(5180, f), 0u);
    EXPECT_EQ(g_h.params.num_hints, 1u);
    EXPECT_TRUE(rnr_codes().empty());
    /* Length 2: BSS parameters alone, the same SSID as the reporter. */
    bytes body{0xFF, 0x02};
    bytes nb{0x00, 2, kOpClass6g20, ch6(5995)};
    nb.insert(nb.end(), body.begin(), body.end());
    bytes rnr{201, (uint8_t)nb.size()};
    rnr.insert(rnr.end(), nb.begin(), nb.end());
    ASSERT_EQ(hear(5180, ap5_beacon("corp", rnr)), 0u);
    ASSERT_EQ(g_h.params.num_hints, 2u);
    EXPECT_EQ(g_h.params.hints[1].flags & WLAN_SCAN_HINT_SHORT_SSID, WLAN_SCAN_HINT_SHORT_SSID);
    EXPECT_EQ(g_h.params.hints[1].short_ssid, 0x065061A4u) << "CRC-32 of \"corp\"";
}

TEST_F(Scan6g, AFullCacheRefusesSilently)
{
    chans({{5180, 0}, {5995, 0}});
    request({5180, 5995});
    g_h.cur_mhz = 5180;
    g_h.params.dtime_act_6g = 120;
    wlan_scan_params &p = g_h.params;
    for (uint32_t i = 0; i < WLAN_SCAN_MAX_HINTS; i++)
        p.hints[p.num_hints++] = bssid_hint(6115, (uint8_t)i);
    tbtt_info a;
    const uint8_t b[6] = {0x02, 0x66, 0, 0, 0, 0xC1};
    memcpy(a.bssid, b, 6);
    ASSERT_EQ(hear(5180, ap5_beacon("x", rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 7, {a})}))), 0u);
    EXPECT_EQ(p.num_hints, WLAN_SCAN_MAX_HINTS);
    EXPECT_TRUE(rnr_codes().empty());
    EXPECT_TRUE(logs_since(mark_, "SCAN_RNR_CACHE_TBL_ACT").empty());
}

TEST_F(Scan6g, AChannelFullOfHintsRefusesUnderClientPriority)
{
    chans({{5180, 0}, {5995, 0}});
    request({5180, 5995});
    g_h.cur_mhz = 5180;
    g_h.params.dtime_act_6g = 20; /* one slot: four entries */
    g_h.num_6g_list = 1;
    g_h.list_6g[0].freq = 5995;
    g_h.list_6g[0].hints = 4;
    g_h.params.flags_6g = WLAN_SCAN_6G_F_CLIENT_PRIO;
    tbtt_info a;
    a.bssid[0] = 0x02;
    a.bssid[5] = 0xD1;
    ASSERT_EQ(hear(5180, ap5_beacon("x", rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 7, {a})}))), 0u);
    EXPECT_EQ(rnr_codes(), (std::vector<uint32_t>{WLAN_SCAN_RNR_CHAN_FULL}));
    EXPECT_EQ(g_h.params.num_hints, 0u);
}

TEST_F(Scan6g, LyingNeighbourReportsAreReadOnlyWithinTheirLengths)
{
    chans({{5180, 0}, {5995, 0}});
    request({5180, 5995});
    g_h.cur_mhz = 5180;
    tbtt_info a;
    a.bssid[0] = 0x02;
    a.bssid[5] = 0xE1;
    /* A count of three fields with one present, a length beyond the
     * element, a field length of 0: nothing is taken. */
    bytes n = rnr_neighbor(kOpClass6g20, ch6(5995), 13, {a});
    n[0] = (uint8_t)(2u << 4);
    const bytes lies[] = {
        rnr_element({n}),
        [&] {
            bytes e = rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 13, {a})});
            e[1] = (uint8_t)(e[1] + 40);
            return e;
        }(),
        rnr_element({bytes{0x00, 0x00, kOpClass6g20, ch6(5995)}}),
    };
    for (const bytes &e : lies) {
        bytes f = ap5_beacon("x", {});
        f.insert(f.end(), e.begin(), e.end());
        /* The frame ends with the element, so a lying length points past
         * the heap block. */
        std::vector<uint8_t> exact(f.begin(), f.end());
        ASSERT_EQ(hear(5180, exact), 0u);
    }
    EXPECT_EQ(g_h.params.num_hints, 0u);
    EXPECT_EQ(g_h.params.rnr_chan_set[(200 + 9) / 32], 0u);
}

TEST_F(Scan6g, AnAnnouncedChannelJoinsTheListOnceWhileTheScanRuns)
{
    chans({{5180, 0}, {5200, 0}, {5995, 0}, {6015, WLAN_SCAN_CHAN_PASSIVE}});
    request({5180, 5200});
    wlan_scan_eng_calc_chans(&g_h);
    ASSERT_EQ(list5(), (std::vector<uint32_t>{5180, 5200}));
    g_h.cur_mhz = 5180;
    tbtt_info a;
    a.bssid[0] = 0x02;
    a.bssid[5] = 0xF1;
    const bytes f = ap5_beacon(
        "x",
        rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 7, {a}), rnr_neighbor(kOpClass6g20, ch6(6015), 7, {a})}));
    ASSERT_EQ(hear(5180, f), 0u);
    ASSERT_EQ(hear(5180, f), 0u);
    EXPECT_EQ(list5(), (std::vector<uint32_t>{5180, 5200, 5995})) << "a passive device channel is not marked";
    EXPECT_EQ(g_h.num_extra_6g, 1u);
    EXPECT_TRUE(passive().empty());
}

/* ---- multi-link devices ------------------------------------------------------------------- */

TEST_F(Scan6g, MultiLinkDevicesEnterTheCacheAndKnownOnesMergeTheirProfiles)
{
    chans({{5180, 0}});
    g_h.cur_mhz = 5180;
    g_h.params.mlo_probe_word = 1;
    const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
    /* The reporter (link 0) announces its links 1 and 2 in its RNR (MLD
     * ID 0); its ML element carries link 1's complete profile. */
    tbtt_info l1, l2;
    l1.link_id = 1;
    l2.link_id = 2;
    l1.bssid[5] = 0x11;
    l2.bssid[5] = 0x12;
    const bytes rnr = rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 16, {l1, l2})});
    const bytes f = bss_frame(0x80, kAp5, "ml", 36, {rnr, ml_basic_element(mld, 0, 1u << 1)});
    ASSERT_EQ(hear(5180, f), 0u);
    ASSERT_EQ(g_h.params.num_mlo_cache, 1u);
    EXPECT_EQ(memcmp(g_h.params.mlo_cache[0].ml_addr, mld, 6), 0);
    EXPECT_EQ(g_h.params.mlo_cache[0].prof_bmap, 0x3u);
    ASSERT_EQ(hear(5180, f), 0u);
    EXPECT_EQ(g_h.params.num_mlo_cache, 1u);
    const auto log = logs_since(mark_, "SCAN_BCN_MLO_HDLER");
    ASSERT_EQ(log.size(), 2u);
    /* cache_num, rnr_prof_bmap, reporting_link_id, ml_prof_bmap,
     * compl_prof_bmap, ml_addr (2 words), mlo_match, part_prof_bmap */
    EXPECT_EQ(log[0].args, (std::vector<uint32_t>{1, 0x6, 0, 0x2, 0x3, 0x024D, 0x4C440001, 0, 0}));
    EXPECT_EQ(log[1].args, (std::vector<uint32_t>{1, 0x6, 0, 0x2, 0x3, 0x024D, 0x4C440001, 1, 0x4}));
    /* Link 2 was asked for once: the device heard again (its answer
     * without link 2's profile among them) draws no probe; a link its
     * report names later is asked for alone. */
    ASSERT_EQ(hear(5180, f), 0u);
    tbtt_info l3;
    l3.link_id = 3;
    l3.bssid[5] = 0x13;
    const bytes rnr3 = rnr_element({rnr_neighbor(kOpClass6g20, ch6(5995), 16, {l1, l2, l3})});
    ASSERT_EQ(hear(5180, bss_frame(0x80, kAp5, "ml", 36, {rnr3, ml_basic_element(mld, 0, 1u << 1)})), 0u);
    const auto again = logs_since(mark_, "SCAN_BCN_MLO_HDLER");
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].args.back(), 0u) << "link 2 is not asked for twice";
    EXPECT_EQ(again[3].args.back(), 0x8u) << "only the new link 3";

    /* Up to 128 addresses. */
    for (uint32_t i = 0; i < 140; i++) {
        uint8_t m[6] = {0x02, 0x4D, 0, 0, (uint8_t)(i >> 8), (uint8_t)(i + 2)};
        m[3] = 0x77;
        ASSERT_EQ(hear(5180, bss_frame(0x80, kAp5, "ml", 36, {ml_basic_element(m, 0, 0)})), 0u);
    }
    EXPECT_EQ(g_h.params.num_mlo_cache, WLAN_SCAN_MLO_CACHE);
}

TEST_F(Scan6g, MultiLinkElementsThatLieAreNotCached)
{
    chans({{5180, 0}});
    g_h.cur_mhz = 5180;
    g_h.params.mlo_probe_word = 1;
    const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x09};
    struct lie {
        const char *name;
        bytes e;
    };
    bytes good = ml_basic_element(mld, 0, 0);
    bytes short_common = good;
    short_common[5] = 6; /* common information shorter than the address */
    bytes long_common = good;
    long_common[5] = 40; /* beyond the element */
    bytes other_type = good;
    other_type[3] = 1; /* probe request variant */
    bytes cut{255, 3, 107, 0x10, 0x00};
    const lie lies[] = {{"short common", short_common},
                        {"long common", long_common},
                        {"not basic", other_type},
                        {"cut", cut},
                        {"no link id byte", [&] {
                             bytes e = good;
                             e[5] = 7; /* link id announced, not within */
                             e.pop_back();
                             e[1] = (uint8_t)(e.size() - 2);
                             return e;
                         }()}};
    for (const lie &l : lies) {
        SCOPED_TRACE(l.name);
        ASSERT_EQ(hear(5180, bss_frame(0x80, kAp5, "ml", 36, {l.e})), 0u);
        EXPECT_EQ(g_h.params.num_mlo_cache, 0u);
    }
    g_h.params.mlo_probe_word = 0;
    ASSERT_EQ(hear(5180, bss_frame(0x80, kAp5, "ml", 36, {good})), 0u);
    EXPECT_EQ(g_h.params.num_mlo_cache, 0u) << "no multi-link probing configured";
    g_h.params.mlo_probe_word = 1;
    ASSERT_EQ(hear(5180, bss_frame(0x80, kAp5, "ml", 36, {good})), 0u);
    EXPECT_EQ(g_h.params.num_mlo_cache, 1u);
}

}  // namespace
