/*
 * Rate control's completion update, PER averaging, rate find and node
 * life, driven directly on a node with its own rate object and pdev
 * record (one process).
 */
#include <gtest/gtest.h>

#include <cstring>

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
