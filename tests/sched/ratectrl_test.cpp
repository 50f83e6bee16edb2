/*
 * Rate control's completion update, PER averaging, rate find and node
 * life, driven directly on a node with its own rate object and pdev
 * record (one process).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint16_t kPeerId = 77;

struct RateCtrl : ::testing::Test {
    wlan_peer peer{};
    rc_node *node = nullptr;
    rc_rate_obj rs{};
    static inline wal_pdev pdev{};
    rc_pdev rcp{};
    qcache_peer qp{};

    void SetUp() override
    {
        rc_cfg_defaults();
        rc_node_pool_reset();
        memset(&rcp, 0, sizeof(rcp));
        pdev.rc = &rcp;
        pdev.rc_probe_override[0] = pdev.rc_probe_override[1] = 0xFFFFFFFFu;
        rc_pdev_mask_init(&pdev);
        node = rc_node_alloc(&peer, kPeerId, RC_RATE_LIMIT_NONE);
        ASSERT_NE(node, nullptr);
        rc_rate_obj_init(&rs);
        node->rs = &rs;
        node->pdev = &pdev;
        qp.sw_peer_id = kPeerId;
    }
    void TearDown() override
    {
        node->rs = nullptr;
        rc_node_free(&peer);
        pdev.rc = nullptr;
    }
    rc_ctx ctx(uint32_t mode = 0, uint32_t profile = 0)
    {
        rc_ctx c;
        rc_ctx_init(&c, node, &pdev, mode, profile);
        return c;
    }
    /* A VHT station on two streams at 80 MHz (MCS 0-9), with all legacy rates. */
    void vht_2ss()
    {
        rc_peer_params &p = node->peer_params;
        p.phymode = 10;
        p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26);
        p.peer_nss = 2;
        p.ht_mcs_set[0] = p.ht_mcs_set[1] = 0xFF;
        p.vht_rx_mcs_map = 0xFFFAu; /* NSS 1 and 2: MCS 0-9 */
        p.legacy_rate_set = 0xFFF;
        init();
    }
    void legacy_only()
    {
        rc_peer_params &p = node->peer_params;
        p.phymode = 0;
        p.peer_nss = 1;
        p.legacy_rate_set = 0xFF0; /* the OFDM rates */
        init();
    }
    void init()
    {
        rc_ctx c = ctx();
        rc_validate_rateset(&c);
        c = ctx();
        ASSERT_EQ(rc_rate_find(&pdev, nullptr, 1000, &c, nullptr), 1u);
    }
    rc_txcomp_info compl_of(uint16_t rate_code, uint32_t bw, uint16_t frames, uint16_t bad, uint32_t now = 2000)
    {
        rc_txcomp_info i{};
        i.n_series = 1;
        i.time_ms = now;
        i.series[0].rate_code = rate_code;
        i.series[0].bw_word = bw << 21;
        i.series[0].nFrames = frames;
        i.series[0].nBad = bad;
        i.series[0].retries = 1;
        i.series[0].ack = bad < frames ? 1 : 0;
        return i;
    }
    uint32_t hist_total() const
    {
        uint32_t n = 0;
        for (uint32_t v : rcp.per_hist)
            n += v;
        return n;
    }
};

TEST_F(RateCtrl, PerAveragingFollowsTheCachedAndOtherRateWeights)
{
    rc_mode_state ms{};
    rc_txcomp_series s{};
    struct {
        uint32_t rix, old, sample, retries, cached, want;
    } const cases[] = {
        {50, 40, 10, 1, 1, 32}, /* (6 x 40 + 2 x 10) / 8 */
        {50, 40, 50, 2, 1, 48}, /* (6 x 40 + 2 x (50 + 100) / 2) / 8 */
        {20, 40, 10, 1, 0, 36}, /* rix up to 43: weight 8 */
        {50, 40, 10, 1, 0, 36}, /* above 43: beta_exp_avg 8 for profile 0 */
        {50, 40, 60, 3, 0, (7 * 40 + (60 + 200) / 3) / 8},
    };
    for (const auto &c : cases) {
        s.retries = (uint16_t)c.retries;
        EXPECT_EQ(rc_per_ewma(c.rix, 0, c.old, c.sample, &s, &ms, 0, c.cached), c.want) << c.rix << " " << c.sample;
    }
}

TEST_F(RateCtrl, RaisingAPerRaisesTheFasterRatesUntilOneIsAlreadyHigher)
{
    rc_mode_state *ms = &rs.su;
    rc_rate_group *g = ms->grp[0];
    uint8_t *per = g->row[0].per;
    per[5] = 10;
    per[6] = 20;
    per[7] = 55;
    per[8] = 70;
    per[9] = 10;
    per[5] = 60;
    rc_per_monotonic(ms, g, 0, 5, 10, 60, 1);
    EXPECT_EQ(per[6], 60);
    EXPECT_EQ(per[7], 60);
    EXPECT_EQ(per[8], 70);
    EXPECT_EQ(per[9], 10) << "stops at the first rate already at or above";
    per[3] = 50;
    per[2] = 40;
    per[5] = 30;
    rc_per_monotonic(ms, g, 0, 5, 60, 30, 1);
    EXPECT_EQ(per[4], 0);
    EXPECT_EQ(per[3], 50) << "the first lower rate already at or below stops the walk";
}

TEST_F(RateCtrl, ALegacyPerChangeOrdersAllLegacyRatesByRate)
{
    rc_mode_state *ms = &rs.su;
    memset(ms->legacy_per, 0, sizeof(ms->legacy_per));
    ms->legacy_per[3] = 90;             /* 1 Mbit/s */
    ms->legacy_per[8] = 70;             /* 54 Mbit/s */
    rc_legacy_per_monotonic(ms, 5, 50); /* 24 Mbit/s */
    for (uint32_t rix = 0; rix < RC_LEGACY_RATES; rix++) {
        const uint32_t k = wal_rate_table.rows[rix].kbps[0];
        if (k > 24000)
            EXPECT_GE(ms->legacy_per[rix], 50) << rix;
        else
            EXPECT_LE(ms->legacy_per[rix], 50) << rix;
    }
    EXPECT_EQ(ms->legacy_per[8], 70);
    EXPECT_EQ(ms->legacy_per[3], 50);
}

TEST_F(RateCtrl, AnEmptyCompletionWithProbeClearInvalidatesAndFindsAtOnce)
{
    vht_2ss();
    EXPECT_EQ(rs.su.group_mask, 0x7u) << "20, 40 and 80 MHz";
    const uint32_t finds = rcp.rate_finds;
    rc_txcomp_info i{};
    i.probe_clear = 1;
    i.time_ms = 1500;
    rs.su.grp[3]->cur_rix = 12; /* even a group not in use is cleared */
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(rcp.rate_finds, finds + 1);
    EXPECT_EQ(rs.su.grp[3]->cur_rix, RC_RIX_NONE);
    for (uint32_t g = 0; g < 3; g++)
        EXPECT_GE(rs.su.grp[g]->cur_rix, 0) << g;
}

TEST_F(RateCtrl, BadSeriesAreRefusedWithoutChangingPer)
{
    vht_2ss();
    const rc_mode_state before = rs.su;
    const int8_t trace = cmnos_error_trace_get()->index;
    /* VHT MCS 15 has no row: the lookup yields no rix. */
    rc_txcomp_info i = compl_of(wal_rc_make(WAL_RATE_PREAMBLE_VHT, 0, 15), 2, 10, 5);
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
    EXPECT_EQ(memcmp(&before.groups, &rs.su.groups, sizeof(before.groups)), 0);
    /* A bandwidth index past the table. */
    i = compl_of(wal_rc_make(WAL_RATE_PREAMBLE_VHT, 0, 3), 7, 10, 5);
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(memcmp(&before.groups, &rs.su.groups, sizeof(before.groups)), 0);
    /* nBad above nFrames: no sample, no histogram count; the rest runs. */
    const uint32_t hist = hist_total();
    const int32_t cur = rs.su.grp[2]->cur_rix;
    i = compl_of(wal_rate_table.rows[cur].rate_code, 2, 4, 9);
    rs.su.probe_hold = 5;
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(hist_total(), hist);
    EXPECT_EQ(rc_get_rix_per(&rs.su, (uint32_t)cur), 0u);
    EXPECT_EQ(rs.su.probe_hold, -4) << "the probe hold still follows the counts";
}

TEST_F(RateCtrl, FailuresAtTheRateInUseMoveTheSeriesToASlowerRate)
{
    vht_2ss();
    const int32_t start = rs.su.grp[0]->cur_rix;
    ASSERT_GE(start, 0);
    const uint32_t start_kbps = wal_rate_table.rows[start].kbps[0];
    int32_t cur = start;
    for (int n = 0; n < 12 && wal_rate_table.rows[cur].kbps[0] >= start_kbps; n++) {
        rc_txcomp_info i = compl_of(wal_rate_table.rows[cur].rate_code, 0, 32, 32, 2000 + n);
        rc_txcomp_update(&pdev, &qp, &i);
        cur = rs.su.grp[0]->cur_rix;
        ASSERT_GE(cur, 0);
    }
    EXPECT_LT(wal_rate_table.rows[cur].kbps[0], start_kbps);
    int16_t series[RC_SERIES_MAX];
    const uint32_t n = rc_node_series(node, 0, series);
    ASSERT_GE(n, 2u);
    for (uint32_t k = 0; k < n; k++) {
        uint32_t m, row, pos;
        rc_rix_pos((uint32_t)series[k], &m, &row, &pos);
        EXPECT_EQ(m, 3u) << "VHT20 only";
        EXPECT_LE(pos, 9u) << "never above the station's MCS 9";
    }
}

TEST_F(RateCtrl, AVhtStationsRatesHoldOnlyTheMcsNssBandwidthCombinationsOf80211ac)
{
    /* Two streams, MCS 0-9 on both, at 20, 40, 80 and 160 MHz (VHT160). */
    rc_peer_params &p = node->peer_params;
    p.phymode = 15;
    p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26) | (1u << 30);
    p.peer_nss = 2;
    p.ht_mcs_set[0] = p.ht_mcs_set[1] = 0xFF;
    p.vht_rx_mcs_map = 0xFFFAu;
    p.legacy_rate_set = 0xFFF;
    init();
    struct Case {
        uint32_t bw, nss, mcs;
        bool valid;
    };
    const Case cases[] = {
        {WAL_RATE_BW_20, 1, 9, false}, /* MCS 9 at 20 MHz exists for 3 and 6 streams only */
        {WAL_RATE_BW_20, 2, 9, false},
        {WAL_RATE_BW_20, 1, 8, true},
        {WAL_RATE_BW_20, 2, 8, true},
        {WAL_RATE_BW_40, 1, 9, true},
        {WAL_RATE_BW_40, 2, 9, true},
        {WAL_RATE_BW_80, 1, 6, true}, /* MCS 6 at 80 MHz lacks 3 and 7 streams only */
        {WAL_RATE_BW_80, 2, 6, true},
        {WAL_RATE_BW_80, 2, 9, true},
        {WAL_RATE_BW_160, 1, 9, true}, /* MCS 9 at 160 MHz lacks 3 streams only */
        {WAL_RATE_BW_160, 2, 9, true},
    };
    for (const Case &k : cases) {
        const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_VHT, k.nss - 1, k.mcs);
        const uint16_t rix = rt_code_to_index(code, k.bw);
        ASSERT_LE(rix, WAL_RATE_LAST_RIX) << std::hex << code;
        uint32_t mi = 0, bit = 0;
        wal_rate_get_tbl_entry(&wal_rate_table, rix, &mi, &bit);
        const rc_ctx c = ctx();
        EXPECT_EQ((rs.rate_mask[mi] >> bit & 1u) != 0, k.valid)
            << "bw " << k.bw << " nss " << k.nss << " mcs " << k.mcs;
        EXPECT_EQ((rc_valid_mask_get(&c, mi) >> bit & 1u) != 0, k.valid)
            << "bw " << k.bw << " nss " << k.nss << " mcs " << k.mcs;
    }
    /* Each bandwidth's series keeps within the valid combinations; at 20 MHz
     * it leads with two streams at MCS 8. */
    for (uint32_t bw = WAL_RATE_BW_20; bw <= WAL_RATE_BW_160; bw++) {
        int16_t series[RC_SERIES_MAX];
        const uint32_t n = rc_node_series(node, bw, series);
        ASSERT_GE(n, 1u) << bw;
        for (uint32_t i = 0; i < n; i++) {
            const wal_rate_row &row = wal_rate_table.rows[series[i]];
            if (bw == WAL_RATE_BW_20 && wal_rc_preamble(row.rate_code) == WAL_RATE_PREAMBLE_VHT)
                EXPECT_NE(wal_rc_mcs(row.rate_code), 9u) << "series entry " << i;
        }
        if (bw == WAL_RATE_BW_20)
            EXPECT_EQ(wal_rate_table.rows[series[0]].rate_code, 0x328u);
    }
}

TEST_F(RateCtrl, ALegacyPeerGetsALegacySeriesOrderedByGoodput)
{
    legacy_only();
    int16_t s[RC_SERIES_MAX];
    ASSERT_EQ(rc_node_series(node, 0, s), RC_SERIES_MAX);
    const uint32_t want[] = {54000, 48000, 36000, 24000, 18000};
    for (uint32_t k = 0; k < RC_SERIES_MAX; k++)
        EXPECT_EQ(wal_rate_table.rows[s[k]].kbps[0], want[k]) << k;
    /* A PER on 54 Mbit/s that costs it more than 48 Mbit/s moves it down. */
    rs.su.legacy_per[8] = 20;
    rc_ctx c = ctx();
    rc_rate_find(&pdev, nullptr, 1000, &c, nullptr);
    ASSERT_EQ(rc_node_series(node, 0, s), RC_SERIES_MAX);
    EXPECT_EQ(wal_rate_table.rows[s[0]].kbps[0], 48000u);
    EXPECT_EQ(wal_rate_table.rows[s[1]].kbps[0], 54000u);
}

TEST_F(RateCtrl, ProbesNeedAHoldAboveThreeAndLeadTheSeries)
{
    vht_2ss();
    /* Drop row 0 of 20 MHz to MCS 4 so that a faster rate exists. */
    rc_rate_group *g = rs.su.grp[0];
    g->row[1].row_rix = RC_RIX_NONE;
    g->row[0].row_rix = (int16_t)(rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 3) + 4);
    for (int hold : {3, 4}) {
        rs.su.probe_hold = (int8_t)hold;
        g->row[0].next_probe_ms = 0;
        g->row[0].probe_period_ms = 37;
        rc_ctx c = ctx();
        rc_rate_find(&pdev, nullptr, 100000, &c, nullptr);
        uint32_t m, row, pos;
        rc_rix_pos((uint32_t)g->cur_rix, &m, &row, &pos);
        EXPECT_EQ(pos, hold == 3 ? 4u : 5u) << hold;
        EXPECT_EQ(g->probe, hold == 3 ? RC_PROBE_NONE : RC_PROBE_CUR_NSS);
    }
    /* A probe that succeeds moves the row up. */
    rc_txcomp_info i = compl_of(wal_rate_table.rows[g->cur_rix].rate_code, 0, 10, 0, 100001);
    const int32_t probed = g->cur_rix;
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(g->row[0].row_rix, probed);
}

TEST_F(RateCtrl, PresetsAndTheCappedPhyRate)
{
    rc_rate_preset(1);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[0], 375u);
    EXPECT_EQ(g_ratectrl_cfg.rc_rate_max_per_thr[0], 5u);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[1], 75u) << "profile 1 untouched";
    rc_rate_preset(9);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[0], 375u) << "unknown presets are ignored";
    rc_cfg_defaults();
    node->cap_phyrate_kbps = 100000;
    rc_ctx p0 = ctx(0, 0), p1 = ctx(0, 1);
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        const uint32_t k = wal_rate_table.rows[rix].kbps[0];
        EXPECT_EQ(rc_rate_skip(&p1, rix), k >= 100000 ? 1u : 0u) << rix;
        EXPECT_EQ(rc_rate_skip(&p0, rix), 0u) << rix;
    }
}

TEST_F(RateCtrl, AnHtStationWithAnEmptyMcsSetLosesTheGroupNotTheImage)
{
    rc_peer_params &p = node->peer_params;
    p.phymode = 4; /* HT */
    p.peer_nss = 1;
    p.legacy_rate_set = 0xFFF;
    const int8_t trace = cmnos_error_trace_get()->index;
    rc_ctx c = ctx();
    rc_validate_rateset(&c);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
    EXPECT_EQ(rs.su.group_mask & 1u, 0u);
    c = ctx();
    EXPECT_EQ(rc_rate_find(&pdev, nullptr, 1, &c, nullptr), 1u);
    EXPECT_EQ(rc_node_cur_rix(node, 0), RC_RIX_NONE);
    rc_rate_group g{};
    c = ctx();
    EXPECT_EQ(rc_get_lowest_validtx_mcs_for_bw(&c, &g, 1), RC_RIX_NONE);
}

TEST_F(RateCtrl, NodeUpdateHelpers)
{
    const uint8_t rates[12] = {0x82, 0x84, 0x8b, 0x96};
    EXPECT_EQ(rc_legacy_rate_set_from_ie(0, rates), 0x000Fu);
    EXPECT_EQ(rc_node_update_payload_bytes(8), 8u);
    EXPECT_EQ(rc_node_update_payload_bytes(4), 160u);
    EXPECT_EQ(rc_node_update_payload_bytes(2), 12u);
    EXPECT_EQ(rc_start_rate_limit_check(16, 12), 12);
    EXPECT_EQ(rc_start_rate_limit_check(16, 14), -1);
    EXPECT_EQ(rc_start_rate_limit_check(2, 4), -1);
    node->peer_params.phymode = 10; /* VHT, no HE */
    for (uint32_t m = 0; m < RC_TX_MODES; m++)
        EXPECT_EQ(rc_mode_allowed(nullptr, node, m), m == 0 ? 1u : 0u) << m;
    node->peer_type = 3;
    EXPECT_EQ(is_rc_peer_mem_optimized(nullptr, node), 1u);
}

/* Rate control reads the vdev's mode through the WLAN layer's view: a
 * station peer of an access point keeps its rates in the parameters only,
 * of any other vdev (or none) it gets its own rate object. */
TEST_F(RateCtrl, AStationPeerIsMemoryOptimisedOnAnAccessPointOnly)
{
    const struct {
        const char *what;
        bool has_vdev;
        uint8_t opmode;
        uint8_t peer_type;
        uint32_t optimised;
    } cases[] = {
        {"station peer of an access point", true, WLAN_IC_OPMODE_AP, 1, 1},
        {"station peer of a station vdev", true, WLAN_IC_OPMODE_STA, 1, 0},
        {"station peer of a monitor vdev", true, WLAN_IC_OPMODE_MONITOR, 1, 0},
        {"own peer of an access point", true, WLAN_IC_OPMODE_AP, 0, 0},
        {"station peer without a vdev", false, WLAN_IC_OPMODE_AP, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_vdev v{};
        v.ic_opmode = c.opmode;
        rc_node n{};
        n.peer_type = c.peer_type;
        EXPECT_EQ(is_rc_peer_mem_optimized(c.has_vdev ? &v : nullptr, &n), c.optimised);
    }
}

TEST_F(RateCtrl, TheThirtyFourthLowLatencyStateIsRefused)
{
    static wlan_peer peers[34];
    static rc_rate_obj objs[34];
    rc_node *nodes[34];
    for (uint32_t i = 0; i < 34; i++) {
        nodes[i] = rc_node_alloc(&peers[i], (uint16_t)(200 + i), RC_RATE_LIMIT_NONE);
        ASSERT_NE(nodes[i], nullptr);
        nodes[i]->rs = &objs[i];
    }
    for (uint32_t i = 0; i < 33; i++)
        EXPECT_EQ(rc_ll_state_alloc(nodes[i]), 0u) << i;
    const int8_t trace = cmnos_error_trace_get()->index;
    EXPECT_EQ(rc_ll_state_alloc(nodes[33]), 1u);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
    EXPECT_EQ(nodes[33]->low_latency, 0u);
    EXPECT_EQ(rc_ll_state_count(), 33u);
    for (uint32_t i = 0; i < 34; i++) {
        nodes[i]->rs = nullptr;
        rc_node_free(&peers[i]);
    }
    EXPECT_EQ(rc_ll_state_count(), 0u);
}

uint8_t g_pktlog_buf[512];
void *pktlog_room(uint32_t type, uint32_t length)
{
    (void)type;
    return length <= sizeof(g_pktlog_buf) ? g_pktlog_buf : nullptr;
}

TEST_F(RateCtrl, UpdatesAndFindsWriteTheirPacketLogRecordsWhenAsked)
{
    vht_2ss();
    const int32_t cur = rs.su.grp[0]->cur_rix;
    rc_txcomp_info i = compl_of(wal_rate_table.rows[cur].rate_code, 0, 10, 1);
    const uint32_t count = wal_soc_pkt_info_post_ext_last()->count;
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, count) << "the packet log does not ask";
    wal_soc_pkt_info_provider_set(pktlog_room);
    _wal_soc_register_pkt_info_handler(RC_PKTLOG_EVT_UPDATE | RC_PKTLOG_EVT_FIND, nullptr, 1);
    rc_txcomp_update(&pdev, &qp, &i);
    const wal_soc_pkt_info_post_rec *r = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(r->count, count + 1);
    EXPECT_EQ(r->type, 7u);
    EXPECT_EQ(r->length, 64u);
    EXPECT_EQ(g_pktlog_buf[0] | g_pktlog_buf[1] << 8, kPeerId);
    EXPECT_EQ(g_pktlog_buf[3], 1u) << "one series";
    EXPECT_EQ(g_pktlog_buf[12] | g_pktlog_buf[13] << 8, wal_rate_table.rows[cur].rate_code);
    EXPECT_EQ(g_pktlog_buf[14] | g_pktlog_buf[15] << 8, cur);
    EXPECT_EQ(g_pktlog_buf[16], rc_get_rix_per(&rs.su, (uint32_t)cur));
    rc_ctx c = ctx();
    rc_rate_find(&pdev, nullptr, 3000, &c, nullptr);
    EXPECT_EQ(r->type, 6u);
    EXPECT_EQ(r->length, 276u);
    _wal_soc_unregister_pkt_info_handler();
    wal_soc_pkt_info_provider_set(nullptr);
}

}  // namespace

namespace {

TEST_F(RateCtrl, RateIndicesGeometryAndPositionSearch)
{
    const uint32_t ht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 1);
    const uint32_t eht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 11);
    struct {
        uint32_t rix;
        int32_t mcs, nss;
    } const cases[] = {
        {3, 3, 0},              /* CCK 1 Mbit/s */
        {8, 8, 0},              /* OFDM 54 Mbit/s: MCS 4 + 4 */
        {ht20 + 8 + 5, 5, 1},   /* HT20, second stream, MCS 5 */
        {eht20, -2, 0},         /* EHT MCS 14 opens the row */
        {eht20 + 1, -1, 0},     /* EHT MCS 15 */
        {eht20 + 16 + 2, 0, 1}, /* EHT, second stream, MCS 0 */
        {412, RC_RIX_NONE, RC_RIX_NONE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rc_get_mcs_idx(c.rix), c.mcs) << c.rix;
        EXPECT_EQ(rc_get_nss_idx(c.rix), c.nss) << c.rix;
    }
    rc_rate_geom_t g;
    rc_rate_geom(0, &g);
    EXPECT_EQ(g.n_mcs, 12u);
    EXPECT_EQ(g.top_mcs, 11u);
    rc_rate_geom(12, &g);
    EXPECT_EQ(g.n_mcs, 16u);
    EXPECT_EQ(g.offset, -2);
    EXPECT_EQ(g.top_mcs, 13u);

    vht_2ss();
    rc_ctx c = ctx();
    const uint32_t vht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 3);
    /* Row 0 of VHT20 without MCS 2 and MCS 6. */
    const uint64_t valid = 0x3FFull & ~((1ull << 2) | (1ull << 6));
    EXPECT_EQ(rc_rate_pos_search(&c, valid, 3, 0, 7, 0), (int32_t)(vht20 + 7));
    EXPECT_EQ(rc_rate_pos_search(&c, valid, 3, 0, 6, 0), (int32_t)(vht20 + 5)) << "highest not above the target";
    EXPECT_EQ(rc_rate_pos_search(&c, valid & ~3ull, 3, 0, 9, 1), (int32_t)(vht20 + 3)) << "take-first";
    EXPECT_EQ(rc_next_valid_rate(&c, valid, vht20 + 1), (int32_t)(vht20 + 3));
    EXPECT_EQ(rc_next_valid_rate(&c, valid, vht20 + 9), RC_RIX_NONE) << "the row's last rate";
    EXPECT_EQ(rc_next_valid_rate(&c, 0xFF0, 7), 11) << "legacy: 6 then 9 Mbit/s";
    /* The best rate of 20 MHz is the fastest while nothing failed: two
     * streams at MCS 8, VHT having no MCS 9 at 20 MHz on two streams. */
    EXPECT_EQ(rc_get_best_rate(&c, rs.su.grp[0]), (int32_t)(vht20 + 12 + 8));
}

TEST_F(RateCtrl, TheSlowestRateFailingBadlyMayMoveToAnyRate)
{
    legacy_only();
    rc_ctx c = ctx();
    rc_rate_group *g = rs.su.grp[0];
    /* 6 Mbit/s is the group's slowest: at a PER above 30 even a
     * worse-looking 9 Mbit/s is worth trying; at 30 it is not. */
    rs.su.legacy_per[11] = 90;
    for (uint32_t per : {31u, 30u}) {
        rs.su.legacy_per[7] = (uint8_t)per;
        EXPECT_EQ(rc_should_switch(&rs.su, g, 7, 11, &c), per > 30 ? 1u : 0u) << per;
    }
    /* 12 Mbit/s is not the slowest. */
    rs.su.legacy_per[6] = 60;
    EXPECT_EQ(rc_should_switch(&rs.su, g, 6, 11, &c), 0u);
    /* A better goodput at a faster rate always switches. */
    rs.su.legacy_per[10] = 0;
    EXPECT_EQ(rc_should_switch(&rs.su, g, 6, 10, &c), 1u);
    rcp.rx_chainmask = 0;
    EXPECT_EQ(rc_should_switch(&rs.su, g, 6, 10, &c), 0u) << "no receive chains: never";
}

TEST_F(RateCtrl, SmallPpdusPooledAtOneRateCountForItWhenTheRateChanges)
{
    vht_2ss();
    const uint32_t vht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 3);
    const uint32_t a = vht20 + 3, b = vht20 + 4; /* MCS 3 and 4 on one stream */
    for (uint8_t on : {1, 0}) {
        memset(rs.su.grp[0]->row[0].per, 0, sizeof(rs.su.grp[0]->row[0].per));
        node->accum[0] = {RC_RIX_NONE, 0, 0};
        g_ratectrl_cfg.en_clear_on_rate_mismatxh = on;
        /* Five frames with one failure at MCS 3: pooled, no sample yet. */
        rc_txcomp_info i = compl_of(wal_rate_table.rows[a].rate_code, 0, 5, 1);
        rc_txcomp_update(&pdev, &qp, &i);
        EXPECT_EQ(rc_get_rix_per(&rs.su, a), 0u) << (int)on;
        /* A short clean PPDU at MCS 4 ends the pool of MCS 3. */
        i = compl_of(wal_rate_table.rows[b].rate_code, 0, 2, 0);
        rc_txcomp_update(&pdev, &qp, &i);
        /* 20 %: (7 x 0 + (20 + 0) / 1) / 8 = 2 at weight 8. */
        EXPECT_EQ(rc_get_rix_per(&rs.su, a), on ? 2u : 0u) << (int)on;
        EXPECT_EQ(node->accum[0].rix, (int16_t)b);
        EXPECT_EQ(node->accum[0].frames, 2u);
    }
}

TEST_F(RateCtrl, AProbeThatSucceedsBringsBackTheLowerGroupsWaitingForIt)
{
    vht_2ss();
    rc_rate_group *g20 = rs.su.grp[0], *g80 = rs.su.grp[2];
    const int16_t was20 = g20->cur_rix;
    ASSERT_GE(was20, 0);
    rs.su.nss_probe_mask = 0x1; /* 20 MHz waits for the 80 MHz probe */
    const uint32_t vht80 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 5);
    g80->probe = RC_PROBE_CUR_NSS;
    g80->probe_rix = (int16_t)(vht80 + 12 + 9);
    rc_txcomp_series s{};
    s.nFrames = 10;
    s.retries = 1;
    rc_ctx c = ctx();
    uint8_t per = 40;
    g80->row[1].probe_period_ms = 37;
    rc_probe_result(&c, g80, vht80 + 12 + 9, &s, &per, 5000);
    EXPECT_EQ(per, 20u) << "a PER above 30 restarts at 20";
    EXPECT_EQ(g80->row[1].row_rix, (int16_t)(vht80 + 12 + 9));
    EXPECT_EQ(g80->cur_rix, RC_RIX_NONE);
    EXPECT_EQ(g80->row[1].next_probe_ms, 5000u - 37u) << "the next probe at once";
    EXPECT_EQ(rs.su.nss_probe_mask, 0u);
    EXPECT_EQ(g20->cur_rix, RC_RIX_NONE);
    EXPECT_EQ(g20->row[1].row_rix, was20);
    EXPECT_EQ(g20->row[1].next_probe_ms, 5000u - 37u / 2u);
    /* A failed probe towards the other NSS doubles that row's wait. */
    g80->probe = RC_PROBE_ALT_NSS;
    g80->row[0].probe_period_ms = 100;
    s.nBad = 10;
    rc_probe_result(&c, g80, vht80 + 9, &s, &per, 6000);
    EXPECT_EQ(g80->row[0].probe_period_ms, 200u);
    EXPECT_EQ(g80->row[0].next_probe_ms, 6000u);
    EXPECT_EQ(g80->probe, RC_PROBE_NONE);
}

TEST_F(RateCtrl, TheRtsHistoryFollowsSixtyFourCompletions)
{
    struct {
        uint32_t rts, prot, retried;
        bool set;
    } const steps[] = {
        {1, 1, 0, true},
        {1, 0, 0, false},
        {0, 0, 1, true},
        {0, 1, 0, false},
    };
    for (uint32_t round = 0; round < 16; round++)
        for (const auto &s : steps)
            rc_rts_hist_update(node, s.rts, s.prot, s.retried);
    EXPECT_EQ(node->rts_pos, 0u) << "wraps from 63 to 0";
    EXPECT_EQ(node->rts_cnt, 32u);
    EXPECT_EQ(node->rts_hist, 0x5555555555555555ull);
    /* Overwriting a set bit with a completion without RTS lowers the count. */
    rc_rts_hist_update(node, 0, 0, 0);
    EXPECT_EQ(node->rts_cnt, 31u);
    EXPECT_EQ(node->rts_hist & 1u, 0u);
}

TEST_F(RateCtrl, ALowLatencyStateServesThePeerAndLearnsWithItsOwnProfile)
{
    vht_2ss();
    const int32_t su_rix = rs.su.grp[0]->cur_rix;
    ASSERT_EQ(rc_ll_state_alloc(node), 0u);
    ASSERT_NE(rs.ll, nullptr);
    EXPECT_EQ(rs.ll->group_mask, rs.su.group_mask);
    EXPECT_EQ(rs.ll->grp[0]->row[0].probe_period_ms, g_ratectrl_cfg.rc_probe_period_alt_nss_min[1]);
    EXPECT_EQ(rc_node_cur_rix(node, 0), rs.ll->grp[0]->cur_rix) << "its rate find ran at once";
    ASSERT_GE(rc_node_cur_rix(node, 0), 0);
    /* A PPDU whose frames all fail: the low-latency state learns it and
     * drops the rate; the single-user state does not. */
    const int32_t cur = rc_node_cur_rix(node, 0);
    const uint32_t ll_events = rcp.ll_events;
    rc_txcomp_info i = compl_of(wal_rate_table.rows[cur].rate_code, 0, 20, 20);
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(rcp.ll_events, ll_events + 1);
    EXPECT_GT(rc_get_rix_per(rs.ll, (uint32_t)cur), 0u);
    EXPECT_EQ(rc_get_rix_per(&rs.su, (uint32_t)cur), 0u);
    EXPECT_LT(wal_rate_table.rows[rc_node_cur_rix(node, 0)].kbps[0], wal_rate_table.rows[cur].kbps[0]);
    int16_t series[RC_SERIES_MAX];
    ASSERT_GE(rc_node_series(node, 0, series), 1u);
    EXPECT_EQ(series[0], rc_node_cur_rix(node, 0));
    EXPECT_EQ(rs.su.grp[0]->cur_rix, su_rix);
    rc_ll_state_free(node);
    EXPECT_EQ(rs.ll, nullptr);
    EXPECT_EQ(rc_node_cur_rix(node, 0), su_rix) << "back on the single-user state";
}

/* The lead rates of all bandwidths at once are those of the served state
 * (the single-user one, or the low-latency one while it exists): each
 * group in use gives its lead rix, the others and any index past the
 * groups none; a node without rate state gives none for all. */
TEST_F(RateCtrl, TheLeadRatesOfAllBandwidthsAreTheServedStatesGroups)
{
    constexpr uint32_t n = RC_GROUPS + 1;
    const auto want = [&](const rc_mode_state &ms, uint32_t b) {
        return b < RC_GROUPS && ((ms.group_mask >> b) & 1u) ? (int32_t)ms.grp[b]->cur_rix : RC_RIX_NONE;
    };
    int32_t out[n];
    vht_2ss();
    ASSERT_NE(rs.su.group_mask, 0u);
    ASSERT_NE(rs.su.group_mask & 0x1Fu, 0x1Fu) << "some groups unused";
    rc_node_cur_rixes(node, out, n);
    for (uint32_t b = 0; b < n; b++)
        EXPECT_EQ(out[b], want(rs.su, b)) << "single-user, bandwidth " << b;
    ASSERT_EQ(rc_ll_state_alloc(node), 0u);
    /* The low-latency state learns apart: its lead rate moves off the
     * single-user one after a failed PPDU. */
    const int32_t cur = rs.ll->grp[0]->cur_rix;
    rc_txcomp_info i = compl_of(wal_rate_table.rows[cur].rate_code, 0, 20, 20);
    rc_txcomp_update(&pdev, &qp, &i);
    ASSERT_NE(rs.ll->grp[0]->cur_rix, rs.su.grp[0]->cur_rix);
    rc_node_cur_rixes(node, out, n);
    for (uint32_t b = 0; b < n; b++)
        EXPECT_EQ(out[b], want(*rs.ll, b)) << "low-latency, bandwidth " << b;
    rc_ll_state_free(node);
    node->rs = nullptr;
    rc_node_cur_rixes(node, out, n);
    for (uint32_t b = 0; b < n; b++)
        EXPECT_EQ(out[b], RC_RIX_NONE) << "no rate state, bandwidth " << b;
    node->rs = &rs;
    rc_node_cur_rixes(nullptr, out, n);
    EXPECT_EQ(out[0], RC_RIX_NONE);
}

TEST_F(RateCtrl, GivingBackANodeThePeerDoesNotHaveIsTraced)
{
    wlan_peer bare{};
    const int8_t trace = cmnos_error_trace_get()->index;
    rc_node_free(&bare);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
}

}  // namespace

namespace {

TEST_F(RateCtrl, McsFifteenFailingUpToTheLimitLeavesTheEhtMasks)
{
    vht_2ss();
    /* Give the node an EHT20 group on one stream, running at MCS 15. */
    const uint32_t eht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 11);
    rs.rate_mask[11] = rs.rate_mask[12] = 0xFFFF;
    rs.pos[11] = (int8_t)rs.n_pos++;
    rs.pos[12] = (int8_t)rs.n_pos++;
    rc_rate_group *g = rs.su.grp[4];
    *g = rc_rate_group{};
    g->mask_idx = 11;
    g->row[0].row_rix = g->cur_rix = (int16_t)(eht20 + 1);
    g->row[1].row_rix = RC_RIX_NONE;
    rs.su.group_mask |= 1u << 4;
    node->rate_flags = RC_NODE_RF_MCS15;
    const uint16_t mcs15 = wal_rate_table.rows[eht20 + 1].rate_code;
    ASSERT_EQ(wal_rc_mcs(mcs15), 15u);
    for (uint32_t n = 1; n <= g_ratectrl_cfg.mcs15_cnt_limit; n++) {
        EXPECT_EQ(rs.rate_mask[11] & RC_MCS15_BIT, RC_MCS15_BIT) << n;
        rc_txcomp_info i = compl_of(mcs15, 0, 4, 4, 2000 + n);
        rc_txcomp_update(&pdev, &qp, &i);
    }
    EXPECT_EQ(rs.rate_mask[11] & RC_MCS15_BIT, 0u);
    EXPECT_EQ(rs.rate_mask[12] & RC_MCS15_BIT, 0u) << "every EHT index up to the highest in use";
    EXPECT_EQ(rs.rate_mask[11] & ~RC_MCS15_BIT, 0xFFFFull & ~RC_MCS15_BIT) << "only MCS 15 goes";
    EXPECT_EQ(node->mcs15_cnt, RC_MCS15_STOPPED | g_ratectrl_cfg.mcs15_cnt_limit);
    EXPECT_NE(g->row[0].row_rix, (int16_t)(eht20 + 1));
    EXPECT_NE(g->cur_rix, (int16_t)(eht20 + 1));
    /* Stopped: further failures at MCS 15 count nothing. */
    rs.rate_mask[11] |= RC_MCS15_BIT;
    rc_txcomp_info i = compl_of(mcs15, 0, 4, 4, 3000);
    rc_txcomp_update(&pdev, &qp, &i);
    EXPECT_EQ(node->mcs15_cnt, RC_MCS15_STOPPED | g_ratectrl_cfg.mcs15_cnt_limit);
}

TEST_F(RateCtrl, McsFifteenStaysUnlessThePeersRateMaskLetsItGo)
{
    vht_2ss();
    const uint32_t eht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 11);
    rs.rate_mask[11] = 0xFFFF;
    rs.pos[11] = (int8_t)rs.n_pos++;
    rc_rate_group *g = rs.su.grp[4];
    *g = rc_rate_group{};
    g->mask_idx = 11;
    g->row[0].row_rix = g->cur_rix = (int16_t)(eht20 + 1);
    g->row[1].row_rix = RC_RIX_NONE;
    rs.su.group_mask |= 1u << 4;
    const uint16_t mcs15 = wal_rate_table.rows[eht20 + 1].rate_code;
    for (uint32_t n = 0; n < 2u * g_ratectrl_cfg.mcs15_cnt_limit; n++) {
        rc_txcomp_info i = compl_of(mcs15, 0, 4, 4, 2000 + n);
        rc_txcomp_update(&pdev, &qp, &i);
    }
    EXPECT_EQ(rs.rate_mask[11], 0xFFFFull);
    EXPECT_EQ(node->mcs15_cnt & RC_MCS15_STOPPED, 0u);
}

}  // namespace

namespace {

TEST_F(RateCtrl, SeriesFlagsCarryTheCodingThePeerTakes)
{
    const uint32_t ht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 1);
    const uint32_t vht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 3);
    const uint32_t he20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 7);
    rc_peer_params &p = node->peer_params;
    struct row {
        uint32_t rix;
        uint16_t ht_caps;
        uint32_t vht_caps, he_phy;
        uint8_t chains;
        uint32_t want; /* of LDPC | STBC */
    };
    const row rows[] = {
        {ht20 + 3, RC_HT_CAP_LDPC | (1u << 8), 0, 0, 3, WAL_RC_FLAG_LDPC | WAL_RC_FLAG_STBC},
        {ht20 + 8 + 3, RC_HT_CAP_LDPC | (1u << 8), 0, 0, 3, WAL_RC_FLAG_LDPC}, /* two streams: no STBC */
        {ht20 + 3, 1u << 8, 0, 0, 1, 0},                                       /* one chain: no STBC */
        {vht20 + 5, 0, RC_VHT_CAP_RX_LDPC, 0, 3, WAL_RC_FLAG_LDPC},
        {vht20 + 5, 0, 1u << 8, 0, 3, WAL_RC_FLAG_STBC},
        {vht20 + 5, RC_HT_CAP_LDPC, 0, 0, 3, 0}, /* the HT bit says nothing of VHT */
        {he20 + 7, 0, 0, RC_HE_PHY_LDPC | RC_HE_PHY_RX_STBC, 3, WAL_RC_FLAG_LDPC | WAL_RC_FLAG_STBC},
        {5, RC_HT_CAP_LDPC | (1u << 8), 0, 0, 3, 0}, /* legacy rates: neither */
    };
    for (const row &r : rows) {
        p.ht_caps = r.ht_caps;
        p.vht_caps = r.vht_caps;
        p.he_phy_cap[0] = r.he_phy;
        rcp.tx_chainmask = r.chains;
        const uint32_t f = rc_get_series_flags(node, &wal_rate_table, r.rix);
        EXPECT_EQ(f & (WAL_RC_FLAG_LDPC | WAL_RC_FLAG_STBC), r.want) << r.rix;
        EXPECT_EQ(wal_rc_flags_bw(f), wal_rc_flags_bw(wal_rate_get_bw_flags(&wal_rate_table, r.rix))) << r.rix;
    }
}

}  // namespace

namespace {

/* The guard interval and LTF of a series entry: HT and VHT rates take the
 * short GI the peer offers at the rate's bandwidth (HT caps at 20 and 40
 * MHz, VHT caps at 80 and 160 MHz); HE and EHT rates take the pdev's
 * GI/LTF word; legacy rates keep 0.8 us. */
TEST_F(RateCtrl, SeriesGuardIntervalFollowsThePeersShortGiAndThePdevsWord)
{
    const uint32_t ht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 1);
    const uint32_t ht40 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 2);
    const uint32_t vht40 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 4);
    const uint32_t vht80 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 5);
    const uint32_t vht160 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 6);
    const uint32_t he20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 7);
    const uint32_t eht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 11);
    constexpr uint16_t kSgi20 = 1u << 5, kSgi40 = 1u << 6;
    constexpr uint32_t kSgi80 = 1u << 5, kSgi160 = 1u << 6;
    const uint32_t he_word = (uint32_t)WAL_RATE_GI_1_6 << WAL_RC_FLAG_GI_SHIFT | 2u << WAL_RC_FLAG_LTF_SHIFT;
    struct row {
        uint32_t rix;
        uint16_t ht_caps;
        uint32_t vht_caps, pdev_word;
        uint32_t gi, ltf;
    };
    const row rows[] = {
        {ht20 + 7, kSgi20, 0, 0, WAL_RATE_GI_0_4, 0},
        {ht20 + 7, kSgi40, 0, 0, WAL_RATE_GI_0_8, 0}, /* 40 MHz short GI says nothing of 20 MHz */
        {ht40 + 7, kSgi40, 0, 0, WAL_RATE_GI_0_4, 0},
        {vht40 + 4, kSgi40, 0, 0, WAL_RATE_GI_0_4, 0}, /* VHT at 40 MHz takes the HT bit */
        {vht80 + 4, kSgi20 | kSgi40, 0, 0, WAL_RATE_GI_0_8, 0},
        {vht80 + 4, 0, kSgi80, 0, WAL_RATE_GI_0_4, 0},
        {vht160 + 4, 0, kSgi80, 0, WAL_RATE_GI_0_8, 0},
        {vht160 + 4, 0, kSgi160, 0, WAL_RATE_GI_0_4, 0},
        {he20 + 7, kSgi20, kSgi80, 0, WAL_RATE_GI_0_8, 0}, /* no pdev word: the default */
        {he20 + 7, 0, 0, he_word, WAL_RATE_GI_1_6, 2},
        {eht20 + 5, 0, 0, he_word, WAL_RATE_GI_1_6, 2},
        {he20 + 7,
         0,
         0,
         (uint32_t)WAL_RATE_GI_3_2 << WAL_RC_FLAG_GI_SHIFT | 3u << WAL_RC_FLAG_LTF_SHIFT,
         WAL_RATE_GI_3_2,
         3},
        {7, kSgi20, kSgi80, he_word, WAL_RATE_GI_0_8, 0}, /* legacy */
    };
    for (const row &r : rows) {
        node->peer_params.ht_caps = r.ht_caps;
        node->peer_params.vht_caps = r.vht_caps;
        rc_pdev_gi_ltf_cap_set(&pdev, r.pdev_word | 0xFFu);
        const uint32_t f = rc_get_series_flags(node, &wal_rate_table, r.rix);
        EXPECT_EQ(wal_rc_flags_gi(f), r.gi) << r.rix;
        EXPECT_EQ(wal_rc_flags_ltf(f), r.ltf) << r.rix;
        EXPECT_NE(wal_rate_get_kbps_by_gi(r.rix, f), 0u) << r.rix;
    }
    EXPECT_EQ(rcp.gi_ltf_cap & 0xFFu, 0u) << "only the GI and LTF bits are kept";
}

/* A rate find that changes the rate brings back the tuning of the selected
 * preset (a debug command may have changed it); one that keeps the rate
 * leaves it. */
TEST_F(RateCtrl, ARateChangeBringsBackTheSelectedPresetsTuning)
{
    vht_2ss();
    rc_rate_preset(1);
    ASSERT_EQ(g_ratectrl_cfg.preset_sel, 1u);
    g_ratectrl_cfg.rc_probe_period_cur_nss_min[0] = 99;
    g_ratectrl_cfg.beta_exp_avg[0] = 7;
    const int32_t lead = rc_node_cur_rix(node, 0);
    ASSERT_GE(lead, 0);
    const uint16_t code = wal_rate_table.rows[lead].rate_code;
    rc_txcomp_info clean = compl_of(code, 0, 10, 0, 1500);
    rc_txcomp_update(&pdev, &qp, &clean);
    EXPECT_EQ(rc_node_cur_rix(node, 0), lead);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[0], 99u) << "no new rate: the setting stands";
    for (uint32_t n = 0; n < 4 && rc_node_cur_rix(node, 0) == lead; n++) {
        rc_txcomp_info bad = compl_of(code, 0, 10, 10, 1600 + n);
        rc_txcomp_update(&pdev, &qp, &bad);
    }
    ASSERT_NE(rc_node_cur_rix(node, 0), lead);
    EXPECT_EQ(g_ratectrl_cfg.rc_probe_period_cur_nss_min[0], 375u);
    EXPECT_EQ(g_ratectrl_cfg.beta_exp_avg[0], 4u);
    EXPECT_EQ(g_ratectrl_cfg.rc_rate_max_per_thr[0], 5u);
}

/* The sorted lists hold the peer's rates of each (index, NSS) in
 * increasing kbit/s, and the next faster valid rate comes from them. */
TEST_F(RateCtrl, SortedRateListsHoldThePeersRatesInRateOrder)
{
    vht_2ss();
    /* An EHT20 index on both streams without MCS 0 of the first stream. */
    rs.rate_mask[11] = 0xFFFFFFFFull & ~(1ull << 2);
    rc_rate_lists_build(node);
    struct want {
        uint32_t idx, nss, count;
    };
    const want wants[] = {{0, 0, 8}, {3, 0, 9}, {3, 1, 9}, {5, 1, 10}, {11, 0, 15}, {11, 1, 16}, {7, 0, 0}};
    for (const want &w : wants) {
        uint32_t n = 99;
        const uint8_t *list = rc_rate_list_get(node, w.idx, w.nss, &n);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(n, w.count) << w.idx << "/" << w.nss;
        const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, w.idx);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_NE(rs.rate_mask[w.idx] >> list[i] & 1u, 0u) << "only the peer's rates";
            if (i > 0)
                EXPECT_LT(wal_rate_table.rows[first + list[i - 1]].kbps[0],
                          wal_rate_table.rows[first + list[i]].kbps[0])
                    << w.idx << "/" << w.nss << " entry " << i;
        }
    }
    /* The legacy list of the VHT80 peer (no CCK row is its) runs 6, 9 ...
     * 54 Mbit/s. */
    uint32_t n = 0;
    const uint8_t *leg = rc_rate_list_get(node, 0, 1, &n);
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(wal_rate_table.rows[leg[0]].kbps[0], 6000u);
    EXPECT_EQ(wal_rate_table.rows[leg[1]].kbps[0], 9000u);
    EXPECT_EQ(wal_rate_table.rows[leg[7]].kbps[0], 54000u);
    /* The next faster valid rate of the first EHT stream after MCS 15 skips
     * the missing MCS 0. */
    const uint32_t eht20 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 11);
    rc_ctx c = ctx();
    const int32_t next = rc_next_valid_rate(&c, rs.rate_mask[11], eht20 + 1);
    ASSERT_GE(next, 0);
    EXPECT_EQ(wal_rc_mcs(wal_rate_table.rows[next].rate_code), 1u);
    EXPECT_EQ(rc_next_valid_rate(&c, rs.rate_mask[11], eht20 + 15), RC_RIX_NONE) << "the last of the row";
    /* Out of range: an error trace, no list. */
    const int8_t trace = cmnos_error_trace_get()->index;
    EXPECT_EQ(rc_rate_list_get(node, 16, 0, &n), nullptr);
    EXPECT_EQ(rc_rate_list_get(node, 3, 2, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
}

}  // namespace

namespace {

/* Slot 5 writes the groups' current rates and the PER of the last
 * series' rate into the peer's statistics entry; a PER above the entry's
 * limit at its bandwidth while the short window outcounts the long one
 * clears the peer's rate-quality flag and the entry's counter. */
TEST_F(RateCtrl, RateStatisticsEntryTakesTheRatesAndClearsTheQualityFlagOnABadRate)
{
    vht_2ss();
    rcp.stats_flag = 1;
    rc_peer_stats_entry *e = rc_peer_stats_get(&pdev, kPeerId);
    ASSERT_NE(e, nullptr);
    *e = rc_peer_stats_entry{};
    const int32_t lead = rc_node_cur_rix(node, 0);
    ASSERT_GE(lead, 0);
    const uint16_t code = wal_rate_table.rows[lead].rate_code;
    rc_txcomp_info bad = compl_of(code, 0, 10, 6, 1500);
    rc_txcomp_update(&pdev, &qp, &bad);
    const uint32_t per = rc_get_rix_per(&rs.su, (uint32_t)lead);
    ASSERT_GT(per, 0u);
    struct row {
        uint8_t bw;
        uint16_t short_cnt, long_cnt;
        uint8_t limit;
        bool cleared;
    };
    const row rows[] = {
        {0, 5, 3, (uint8_t)(per - 1), true},
        {0, 3, 3, (uint8_t)(per - 1), false}, /* the short window does not outcount the long one */
        {0, 5, 3, (uint8_t)per, false},       /* the PER is not above the limit */
        {1, 5, 3, (uint8_t)(per - 1), false}, /* another bandwidth */
    };
    for (const row &r : rows) {
        e->bw = r.bw;
        e->short_cnt = r.short_cnt;
        e->long_cnt = r.long_cnt;
        e->per_limit = r.limit;
        e->counter = 9;
        qp.rate_opt |= RC_QPEER_RATE_QUALITY;
        rc_txcomp_stats(&qp, &bad);
        EXPECT_EQ(e->last_per, per);
        EXPECT_EQ(e->cur_rix[0], (uint16_t)rc_node_cur_rix(node, 0));
        EXPECT_EQ((qp.rate_opt & RC_QPEER_RATE_QUALITY) == 0, r.cleared) << r.bw << r.short_cnt << r.limit;
        EXPECT_EQ(e->counter == 0, r.cleared);
    }
    /* Without the pdev's statistics flag nothing is written. */
    rcp.stats_flag = 0;
    e->last_per = 0xEE;
    rc_txcomp_stats(&qp, &bad);
    EXPECT_EQ(e->last_per, 0xEEu);
}

}  // namespace

namespace {

/* The class filter: a row is used only when its class mask holds the
 * peer's class (a VHT80 peer takes no VHT160 row even with a 160 MHz
 * flag, an 11a peer no CCK row), and the legacy rows of an HT-and-later
 * class take OFDM only with the legacy-in-HT setting. */
TEST_F(RateCtrl, RowsOutsideThePeersRateClassAreNotItsRates)
{
    const uint32_t vht160 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 6);
    const uint32_t vht80 = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 5);
    rc_peer_params &p = node->peer_params;
    p.phymode = 10; /* VHT80 */
    p.ni_flags = (1u << 25) | (1u << 13) | (1u << 26) | (1u << 30);
    p.peer_nss = 2;
    p.ht_mcs_set[0] = p.ht_mcs_set[1] = 0xFF;
    p.vht_rx_mcs_map = 0xFFFAu;
    p.legacy_rate_set = 0xFFF;
    init();
    EXPECT_EQ(rs.rate_mask[6], 0u) << "VHT160 rows are not a VHT80 peer's";
    EXPECT_NE(rs.rate_mask[5], 0u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, vht160 + 3, node, 10), 0u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, vht80 + 3, node, 10), 1u);
    EXPECT_EQ(rc_node_cur_rix(node, 3), RC_RIX_NONE) << "no 160 MHz group";
    /* An 11a peer (class 0) has no CCK rows; class 33 has no rows. */
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 3, node, 0), 0u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 7, node, 0), 1u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 7, node, 33), 0u);
    /* Class 13 is an HT-and-later class: its OFDM rows need the setting. */
    ASSERT_NE(wal_rate_table.rows[7].phy_mode_mask >> 13 & 1u, 0u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 7, node, 13), 0u);
    g_ratectrl_cfg.legacy_in_ht = 1;
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 7, node, 13), 1u);
    EXPECT_EQ(rc_rate_class_filter(&wal_rate_table, 3, node, 13), 1u) << "CCK rows are CCK";
}

}  // namespace

namespace {

/* An HE peer whose HE MCS/NSS map names fewer streams than its NSS gets
 * the map's streams: no second-stream HE rate. */
TEST_F(RateCtrl, AnHePeersMapWithFewerStreamsLowersItsStreams)
{
    rc_peer_params &p = node->peer_params;
    p.phymode = 16; /* HE20 */
    p.ni_flags = 1u << 10;
    p.peer_nss = 2;
    p.he_mcs_nss[0] = 0xFFFEu; /* one stream, MCS 0-9 */
    p.legacy_rate_set = 0xFF0;
    init();
    EXPECT_EQ(p.peer_nss, 1u);
    const uint32_t geom = rc_geom_mcs(7);
    EXPECT_NE(rs.rate_mask[7] & ((1ull << geom) - 1u), 0u);
    EXPECT_EQ(rs.rate_mask[7] >> geom, 0u) << "no second-stream HE rate";
}

}  // namespace

/* Every rix of the rate table sits where rate control's position of it
 * says, on its first look-up and on every later one: the first rix of
 * its mask index plus its row times the index's rows per stream plus its
 * position (a legacy rix is its own position on row 0), each row one
 * more stream (a rate code counts them from 0); a rix past the table is position rix of index 0. */
TEST(RateCtrlRixPos, EveryRixOfTheTableSitsWhereItsMaskIndexRowAndPositionSay)
{
    for (uint32_t pass = 0; pass < 2; pass++) {
        for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
            SCOPED_TRACE("rix " + std::to_string(rix) + (pass == 0 ? ", first look-up" : ", again"));
            uint32_t m = 99, row = 99, pos = 99;
            rc_rix_pos(rix, &m, &row, &pos);
            if (m == 0) {
                EXPECT_EQ(row, 0u);
                EXPECT_EQ(pos, rix);
                continue;
            }
            const uint32_t geom = rc_geom_mcs(m);
            EXPECT_LT(pos, geom);
            EXPECT_EQ(rt_get_rix_limits_from_mask_idx(nullptr, nullptr, m) + row * geom + pos, rix);
            EXPECT_EQ(wal_rc_nss(wal_rate_table.rows[rix].rate_code), row) << "the row is the rate's streams less one";
        }
    }
    for (uint32_t rix : {RATE_TABLE_SIZE, RATE_TABLE_SIZE + 7u, 0xFFFFu}) {
        uint32_t m = 99, row = 99, pos = 99;
        rc_rix_pos(rix, &m, &row, &pos);
        EXPECT_EQ(m, 0u);
        EXPECT_EQ(row, 0u);
        EXPECT_EQ(pos, rix);
    }
}
