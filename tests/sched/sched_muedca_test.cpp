/*
 * Dynamic MU EDCA: the trigger status of an AC from the transmit-mode
 * decision's statistics, the UL MU disable check, the uplink-MU state,
 * the access point's EDCA rule, the MU EDCA table choice, the report's
 * change test and the event's bytes, and parameter 94's mode switch with
 * the restore of the default EDCA set into the hardware queues.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/sched_muedca.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/ul_report.h"
#include "wal/wal_dev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "whal/whal_xmit.h"

namespace {

using ul_report::log_count;

constexpr const char *k_wmm_line =
    "update_hw_wmm_params: ac:%x,ul_resp=%x,txqid=%x,cw_min/cw_max:%x,aifs:%x,type=%x,txop_limit=%x %x";

/* The records of fmt logged since seq. */
std::vector<wlan_log_mem_rec> lines_since(uint32_t seq, const char *fmt)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.push_back(r);
    }
    return out;
}

/* A fresh MU EDCA block with the default settings. */
struct MuEdca : ::testing::Test {
    sched_muedca_pdev m{};
    sched_muedca_cfg saved = g_sched_muedca_cfg;
    void TearDown() override { g_sched_muedca_cfg = saved; }
};

sched_muedca_ac_in ac_in(uint16_t trig, uint16_t non_trig, uint32_t hist_bits = 0)
{
    sched_muedca_ac_in in{};
    in.sta.trig_capable_user_count = trig;
    in.sta.non_trig_capable_user_count = non_trig;
    in.ul_hist = hist_bits >= 64 ? ~0ull : ((1ull << hist_bits) - 1u);
    return in;
}

TEST_F(MuEdca, TriggerStatusFollowsTheSharesOfTheUplinkUsers)
{
    struct row {
        sched_muedca_ul_stats s;
        uint8_t default_on;
        uint32_t status;
    };
    const row rows[] = {
        {{100, 26, 0, 0, 11}, 1, SCHED_MUEDCA_ST_LATENCY},
        {{100, 25, 0, 51, 11}, 1, SCHED_MUEDCA_ST_COLLISION},
        {{100, 25, 0, 50, 11}, 1, SCHED_MUEDCA_ST_NONE},
        {{100, 0, 51, 0, 11}, 1, SCHED_MUEDCA_ST_PSD_BOOST},
        {{100, 26, 51, 51, 11}, 1, SCHED_MUEDCA_ST_LATENCY},
        {{100, 26, 0, 0, 10}, 1, SCHED_MUEDCA_ST_DEFAULT},
        {{100, 26, 0, 0, 10}, 0, SCHED_MUEDCA_ST_NONE},
        /* passes without a single user offered: no share, status 0 */
        {{0, 5, 5, 5, 11}, 1, SCHED_MUEDCA_ST_NONE},
        /* shares past 32 bits of value x 100 */
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu}, 1, SCHED_MUEDCA_ST_LATENCY},
    };
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(i);
        const row &r = rows[i];
        g_sched_muedca_cfg.default_status = r.default_on;
        const uint32_t ac = i % 4;
        m.ul_dec[ac] = r.s;
        m.last_passes[ac] = 0;
        EXPECT_EQ(sched_algo_muedca_trig_status(&m, ac), r.status);
        EXPECT_EQ(m.trig_status[ac], r.status);
        EXPECT_EQ(m.ul_dec[ac].count + m.ul_dec[ac].passes + m.ul_dec[ac].latency_sensitive, 0u) << "cleared";
        EXPECT_EQ(m.last_passes[ac], r.s.passes > 10 ? r.s.passes : 0u);
    }
    /* An AC index past the four records stays within them. */
    m.ul_dec[1] = {100, 26, 0, 0, 11};
    EXPECT_EQ(sched_algo_muedca_trig_status(&m, 5), SCHED_MUEDCA_ST_LATENCY);
}

TEST_F(MuEdca, SecondaryStatusFollowsItsEnable)
{
    struct row {
        uint8_t enable;
        uint32_t passes, before, after;
    };
    for (const row &r : {row{1, 9, 0, 2}, row{1, 10, 0, 0}, row{0, 0, 2, 0}, row{0, 0, 1, 1}}) {
        g_sched_muedca_cfg.sec_enable = r.enable;
        m.sec_status[2] = r.before;
        m.bsrp_pair[2][0] = 7;
        m.bsrp_pair[2][1] = r.passes;
        EXPECT_EQ(sched_algo_muedca_bsrp_status(&m, 2), r.after) << r.enable << " " << r.passes;
        EXPECT_EQ(m.bsrp_pair[2][0] + m.bsrp_pair[2][1], 0u);
    }
}

TEST_F(MuEdca, UlMuDisableCheckTurnsAnAcOffAboveItsStationLimit)
{
    struct row {
        uint16_t stations;
        uint32_t chains;
        uint8_t cfg;
        uint32_t off;
    };
    const row rows[] = {
        {12, 4, SCHED_MUEDCA_DISABLE_EN, 0},
        {13, 4, SCHED_MUEDCA_DISABLE_EN, 1},
        {13, 2, SCHED_MUEDCA_DISABLE_EN, 1},
        {13, 8, SCHED_MUEDCA_DISABLE_EN, 0},
        {65, 8, SCHED_MUEDCA_DISABLE_EN, 1},
        {200, 4, 0, 0},
    };
    g_sched_muedca_cfg.disable_dbg = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.stations);
        g_sched_muedca_cfg.disable_cfg = r.cfg;
        wal_ac_sta_stats sta[4] = {};
        sta[3].num_sta = r.stations;
        const uint32_t seq = wlan_log_mem_written();
        sched_muedca_ul_mu_disable(&m, sta, r.chains);
        EXPECT_EQ(m.ul_mu_disable[0][3], r.off);
        EXPECT_EQ(m.ul_mu_disable[1][3], r.off);
        EXPECT_EQ(m.ul_mu_disable[0][0], 0u);
        EXPECT_EQ(log_count(seq, "UL_MU_DISABLE_DBG - Disabling UL MU Triggers"), r.off);
        EXPECT_EQ(log_count(seq, "UL_MU_DISABLE_DBG - Re-enabling UL MU Triggers"), 4u - r.off);
    }
    /* Without its debug byte the check is silent; static mode clears. */
    g_sched_muedca_cfg.disable_dbg = 0;
    g_sched_muedca_cfg.disable_cfg = SCHED_MUEDCA_DISABLE_EN;
    wal_ac_sta_stats many[4] = {};
    for (auto &s : many)
        s.num_sta = 100;
    const uint32_t seq = wlan_log_mem_written();
    sched_muedca_ul_mu_disable(&m, many, 4);
    EXPECT_EQ(log_count(seq, "UL_MU_DISABLE_DBG - Disabling UL MU Triggers"), 0u);
    EXPECT_EQ(m.ul_mu_disable[0][1], 1u);
    m.static_mode = 1;
    sched_muedca_ul_mu_disable(&m, many, 4);
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(m.ul_mu_disable[0][ac] | m.ul_mu_disable[1][ac], 0u);
}

TEST_F(MuEdca, UplinkMuStateByHistoryAndUsers)
{
    struct row {
        uint16_t t, n, mm;
        uint32_t hist, obss, state;
    };
    const row rows[] = {
        {5, 0, 0, 0, 0, 0},
        {5, 1, 0, 0, 0, 1},
        {5, 0, 0, 0, 61, 1},
        {5, 0, 0, 0, 60, 0},
        {0, 3, 0, 0, 99, 0},
        {5, 0, 0, 22, 0, 0},
        {5, 1, 0, 22, 0, 1},
        {5, 0, 2, 22, 0, 1},
        {2, 0, 2, 22, 0, 0},
        {5, 0, 0, 21, 61, 1},
    };
    for (const row &r : rows) {
        sched_muedca_ac_in in = ac_in(r.t, r.n, r.hist);
        in.sta.non_ulmu_trig_capable_user_count = r.mm;
        EXPECT_EQ(sched_muedca_state(&in, r.obss), r.state) << r.t << " " << r.n << " " << r.mm << " " << r.hist;
    }
}

TEST_F(MuEdca, AccessPointEdcaRule)
{
    struct row {
        uint8_t state;
        uint32_t ac;
        uint16_t t, n;
        int16_t legacy;
        uint32_t hist, ul_ppdu, ul_tcp, ulmu;
        uint16_t cwmin;
        uint8_t aifsn;
    };
    sched_edca_ac d[4];
    for (uint32_t ac = 0; ac < 4; ac++)
        ASSERT_EQ(sched_edca_ac_defaults(&d[ac], ac), 0u);
    const row rows[] = {
        /* state 0: the AC's default set */
        {0, 0, 5, 0, 0, 0, 0, 0, 0, d[0].cwmin, d[0].aifsn},
        {0, 2, 5, 0, 0, 0, 0, 0, 0, d[2].cwmin, d[2].aifsn},
        /* TCP-dominated uplink: defaults */
        {1, 0, 5, 1, 5, 0, 100, 51, 50, d[0].cwmin, d[0].aifsn},
        /* few legacy stations and little UL MU: defaults */
        {1, 0, 5, 1, 2, 0, 1000, 0, 9, d[0].cwmin, d[0].aifsn},
        /* BE aggressive by legacy stations, by user count */
        {1, 0, 1, 1, 4, 0, 1000, 0, 50, 7, 3},
        {1, 0, 5, 1, 4, 0, 1000, 0, 50, 3, 3},
        {1, 0, 13, 1, 4, 0, 1000, 0, 50, 3, 2},
        /* BE aggressive by a light uplink with legacy users present */
        {1, 0, 5, 1, 3, 0, 499, 0, 50, 3, 3},
        /* BE not aggressive */
        {1, 0, 5, 1, 3, 0, 500, 0, 50, 15, 3},
        /* BK and VO keep their current parameters */
        {1, 1, 5, 1, 4, 0, 1000, 0, 50, 99, 9},
        {1, 3, 5, 1, 4, 0, 1000, 0, 50, 99, 9},
        /* MU-MIMO history: by UL-MU-capable users */
        {1, 0, 2, 1, 4, 22, 1000, 0, 50, 7, 3},
        {1, 0, 12, 1, 4, 22, 1000, 0, 50, 3, 3},
        {1, 0, 13, 1, 4, 22, 1000, 0, 50, 3, 2},
        {1, 0, 13, 0, 0, 22, 1000, 0, 50, 15, 3},
    };
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(i);
        const row &r = rows[i];
        m.state = r.state;
        sched_muedca_ac_in in = ac_in(r.t, r.n, r.hist);
        in.sta.num_legacy_sta = r.legacy;
        in.sta.ul_ppdu = r.ul_ppdu;
        in.sta.ul_tcp_ppdu = r.ul_tcp;
        in.sta.ulmu_ppdu = r.ulmu;
        sched_edca_ac cur = {99, 1023, 9, {}};
        const sched_edca_ac be = cur;
        sched_muedca_ap_edca(&m, r.ac, &in, 0, &be, &cur);
        EXPECT_EQ(cur.cwmin, r.cwmin);
        EXPECT_EQ(cur.aifsn, r.aifsn);
    }
    /* Video takes the smaller of its own and best effort's values. */
    m.state = 1;
    sched_muedca_ac_in in = ac_in(5, 1);
    in.sta.num_legacy_sta = 4;
    in.sta.ul_ppdu = 1000;
    in.sta.ulmu_ppdu = 50;
    sched_edca_ac vi = {7, 15, 2, {}};
    const sched_edca_ac be = {3, 63, 3, {}};
    sched_muedca_ap_edca(&m, 2, &in, 0, &be, &vi);
    EXPECT_EQ(vi.cwmin, 3u);
    EXPECT_EQ(vi.aifsn, 2u);
}

/* The table rows the choice lands on, read back from what the choice
 * returns for a known case of each table: table 3 has AIFSN 0 for every
 * AC, and the status-4 choice is always table 1. */
TEST_F(MuEdca, MuEdcaTableChoiceByStatus)
{
    auto rec_of = [&](uint32_t status, uint16_t t, uint16_t n, uint32_t ac = 0) {
        m.trig_status[ac] = status;
        sched_muedca_ac_in in = ac_in(t, n);
        return sched_muedca_compute(&m, ac, &in, 0);
    };
    std::vector<sched_mu_edca_rec> t1, t2, t3;
    for (uint32_t ac = 0; ac < 4; ac++) {
        t1.push_back(rec_of(SCHED_MUEDCA_ST_DEFAULT, 5, 0, ac));
        t2.push_back(rec_of(SCHED_MUEDCA_ST_PSD_BOOST, 0, 5, ac));
        t3.push_back(rec_of(SCHED_MUEDCA_ST_PSD_BOOST, 5, 0, ac));
    }
    for (uint32_t ac = 0; ac < 4; ac++) {
        EXPECT_EQ(t3[ac].aifsn, 0u) << ac;
        EXPECT_NE(t1[ac].aifsn, 0u);
        EXPECT_NE(t2[ac].aifsn, 0u);
        EXPECT_GT(t2[ac].ecwmin, t1[ac].ecwmin) << "table 2 contends less than table 1";
        EXPECT_EQ(t3[ac].timer, 255u);
    }
    EXPECT_EQ(m.cnt.table[1], 4u);
    EXPECT_EQ(m.cnt.table[2], 4u);
    EXPECT_EQ(m.cnt.table[3], 4u);
    auto same = [](const sched_mu_edca_rec &a, const sched_mu_edca_rec &b) {
        return a.aifsn == b.aifsn && a.ecwmin == b.ecwmin && a.ecwmax == b.ecwmax;
    };
    struct row {
        uint32_t status;
        uint16_t t, n;
        int table;
    };
    const row rows[] = {{SCHED_MUEDCA_ST_NONE, 5, 1, 1},
                        {SCHED_MUEDCA_ST_NONE, 5, 0, 2},
                        {SCHED_MUEDCA_ST_COLLISION, 0, 3, 2},
                        {SCHED_MUEDCA_ST_COLLISION, 2, 3, 1},
                        {SCHED_MUEDCA_ST_PSD_BOOST, 5, 2, 1},
                        {SCHED_MUEDCA_ST_LATENCY, 5, 0, 1},
                        {SCHED_MUEDCA_ST_DEFAULT, 0, 0, 1}};
    for (const row &r : rows) {
        const sched_mu_edca_rec got = rec_of(r.status, r.t, r.n, 1);
        const sched_mu_edca_rec &want = r.table == 1 ? t1[1] : (r.table == 2 ? t2[1] : t3[1]);
        EXPECT_TRUE(same(got, want)) << r.status << " " << r.t << " " << r.n;
    }
    /* Status 1 carries the user count (at least 1, at most 255) as the
     * timer byte; the heavy-load rule follows its configuration bit. */
    EXPECT_EQ(rec_of(SCHED_MUEDCA_ST_LATENCY, 3, 4).timer, 7u);
    EXPECT_EQ(rec_of(SCHED_MUEDCA_ST_LATENCY, 0, 0).timer, 1u);
    EXPECT_EQ(rec_of(SCHED_MUEDCA_ST_LATENCY, 300, 300).timer, 255u);
    m.trig_status[0] = SCHED_MUEDCA_ST_LATENCY;
    sched_muedca_ac_in heavy = ac_in(10, 0);
    heavy.sta.rx_loading_pct = 80;
    g_sched_muedca_cfg.heavy_table1 = 0;
    EXPECT_TRUE(same(sched_muedca_compute(&m, 0, &heavy, 0), t2[0]));
    heavy.sta.rx_loading_pct = 79;
    EXPECT_TRUE(same(sched_muedca_compute(&m, 0, &heavy, 0), t1[0]));
}

TEST_F(MuEdca, MuMimoCaseTakesTheOnsetAndTheUplinkShare)
{
    const uint32_t hist = 30;
    auto table_of = [&](sched_muedca_ac_in in) {
        const sched_mu_edca_rec r = sched_muedca_compute(&m, 0, &in, 0);
        return r.ecwmin;
    };
    sched_muedca_ac_in quiet = ac_in(4, 0, hist);
    const uint8_t t2 = table_of(quiet); /* no cause: table 2 */
    sched_muedca_ac_in mixed = ac_in(4, 1, hist);
    const uint8_t t1 = table_of(mixed);
    ASSERT_NE(t1, t2);
    /* onset: previous below 100, now above 250 */
    m.prev_ul_ppdu[0] = 99;
    sched_muedca_ac_in onset = ac_in(4, 0, hist);
    onset.sta.ul_ppdu = 251;
    onset.sta.ulmu_ppdu = 0;
    EXPECT_EQ(table_of(onset), t2);
    /* steady uplink above 250 with UL MU below two fifths: table 1 */
    sched_muedca_ac_in steady = onset;
    steady.sta.ul_ppdu = 1000;
    steady.sta.ulmu_ppdu = 399;
    EXPECT_EQ(table_of(steady), t1);
    steady.sta.ulmu_ppdu = 400;
    EXPECT_EQ(table_of(steady), t2);
    /* the previous counts are this period's */
    EXPECT_EQ(m.prev_ul_ppdu[0], 1000u);
}

TEST_F(MuEdca, ReportGoesOutOnlyWhenARecordChanged)
{
    sched_mu_edca_rec rec[4] = {{0, 9, 10, 255}, {0, 9, 10, 255}, {0, 5, 7, 255}, {0, 5, 7, 255}};
    EXPECT_TRUE(sched_muedca_report_needed(&m, rec)) << "nothing reported yet";
    sched_muedca_report_done(&m, rec);
    EXPECT_FALSE(sched_muedca_report_needed(&m, rec));
    for (uint32_t byte = 0; byte < sizeof rec; byte++) {
        sched_mu_edca_rec c[4];
        memcpy(c, rec, sizeof c);
        reinterpret_cast<uint8_t *>(c)[byte] ^= 1u;
        EXPECT_TRUE(sched_muedca_report_needed(&m, c)) << byte;
    }
    m.reported = 0;
    EXPECT_TRUE(sched_muedca_report_needed(&m, rec));
}

TEST_F(MuEdca, EventBodyBytes)
{
    const sched_mu_edca_rec rec[4] = {{0, 9, 10, 255}, {1, 2, 3, 4}, {0, 5, 7, 7}, {2, 2, 3, 255}};
    uint8_t out[SCHED_MUEDCA_EVT_BYTES + 1];
    memset(out, 0xEE, sizeof out);
    sched_muedca_evt_body(0, rec, out);
    const uint8_t golden[72] = {
        0x44, 0x00, 0x2A, 0x03, 0x01, 0, 0, 0,                               /* TLV, pdev 0 + 1 */
        0x00, 0,    0,    0,    0x01, 0, 0, 0, 0x00, 0, 0, 0, 0x02, 0, 0, 0, /* AIFSN */
        0x09, 0,    0,    0,    0x02, 0, 0, 0, 0x05, 0, 0, 0, 0x02, 0, 0, 0, /* ECWmin */
        0x0A, 0,    0,    0,    0x03, 0, 0, 0, 0x07, 0, 0, 0, 0x03, 0, 0, 0, /* ECWmax */
        0xFF, 0,    0,    0,    0x04, 0, 0, 0, 0x07, 0, 0, 0, 0xFF, 0, 0, 0, /* timer */
    };
    EXPECT_EQ(SCHED_MUEDCA_EVT_BYTES, sizeof golden);
    EXPECT_EQ(memcmp(out, golden, sizeof golden), 0);
    EXPECT_EQ(out[72], 0xEE) << "nothing past the event";
    sched_muedca_evt_body(2, rec, out);
    EXPECT_EQ(out[4], 3u);
}

/* On a pdev of the scheduler's rig: parameter 94 switches the mode, and
 * the next decision in static mode writes the default EDCA set into the
 * hardware queues of the four ACs once. */
class MuEdcaPdev : public sched_trigger_test::TxSchedTest {};

TEST_F(MuEdcaPdev, Parameter94RestoresTheDefaultEdcaAtTheNextUpdate)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    ASSERT_NE(m, nullptr);
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 0);
    EXPECT_EQ(m->static_mode, 1u);
    EXPECT_EQ(m->restore_pending, 1u);
    m->reported = 1;
    const uint32_t seq = wlan_log_mem_written();
    wal_pdev *arg = pdev;
    sched_algo_dyn_mu_edca(nullptr, &arg, sizeof arg);
    EXPECT_EQ(m->restore_pending, 0u);
    EXPECT_EQ(m->reported, 0u) << "the next dynamic report goes out unconditionally";
    std::vector<wlan_log_mem_rec> lines = lines_since(seq, k_wmm_line);
    ASSERT_EQ(lines.size(), 4u);
    struct want {
        uint32_t cwmin, cwmax, aifs;
    };
    const want w[4] = {{15, 63, 3}, {15, 1023, 7}, {7, 15, 1}, {3, 7, 1}};
    for (uint32_t ac = 0; ac < 4; ac++) {
        EXPECT_EQ(lines[ac].args[0], ac);
        EXPECT_EQ(lines[ac].args[3], w[ac].cwmin << 16 | w[ac].cwmax) << ac;
        EXPECT_EQ(lines[ac].args[4], w[ac].aifs) << ac;
    }
    /* Nothing more while static. */
    const uint32_t seq2 = wlan_log_mem_written();
    sched_algo_dyn_mu_edca(nullptr, &arg, sizeof arg);
    EXPECT_EQ(lines_since(seq2, k_wmm_line).size(), 0u);
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 1);
    EXPECT_EQ(m->static_mode, 0u);
    wal_pdev_set_param(pdev, SCHED_PDEV_PARAM_POLICY, 2);
    EXPECT_EQ(m->static_mode, 0u) << "values other than 0 and 1 leave the mode";
    /* A message without its pdev does nothing. */
    sched_algo_dyn_mu_edca(nullptr, &arg, 2);
}

/* The restore changes only the contention values: the TXOP limit of the
 * pdev's own record for the AC reaches the hardware queue as the pdev's
 * own programming of that record does. */
TEST_F(MuEdcaPdev, TheRestoreKeepsEachAcsTxopLimit)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(wb, nullptr);
    const wal_wmm_params saved[4] = {wb->legacy[0], wb->legacy[1], wb->legacy[2], wb->legacy[3]};
    const uint32_t txop[4] = {0, 47, 94, 0};
    for (uint32_t ac = 0; ac < 4; ac++)
        wb->legacy[ac].txop_limit = txop[ac];
    /* What the pdev's own records program. */
    const uint32_t seq0 = wlan_log_mem_written();
    for (uint32_t ac = 0; ac < 4; ac++)
        (void)update_hw_wmm_params(pdev, 0, ac, &wb->legacy[ac]);
    const std::vector<wlan_log_mem_rec> own = lines_since(seq0, k_wmm_line);
    ASSERT_EQ(own.size(), 4u);
    EXPECT_NE(own[2].args[6], own[0].args[6]) << "the TXOP limits differ";
    sched_algo_muedca_mode_set(pdev, 0);
    const uint32_t seq = wlan_log_mem_written();
    wal_pdev *arg = pdev;
    sched_algo_dyn_mu_edca(nullptr, &arg, sizeof arg);
    const std::vector<wlan_log_mem_rec> lines = lines_since(seq, k_wmm_line);
    ASSERT_EQ(lines.size(), 4u);
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(lines[ac].args[6], own[ac].args[6]) << ac;
    sched_algo_muedca_mode_set(pdev, 1);
    for (uint32_t ac = 0; ac < 4; ac++)
        wb->legacy[ac] = saved[ac];
    for (uint32_t ac = 0; ac < 4; ac++)
        (void)update_hw_wmm_params(pdev, 0, ac, &wb->legacy[ac]);
}

/* The timer counts three ticks per update only on a pdev with an
 * access-point vdev, and posts message 131 to the pdev's real-time thread
 * (the rig's stand-in) with the statuses taken. */
TEST_F(MuEdcaPdev, TheTimerPostsTheDecisionEveryThirdTick)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    ASSERT_NE(m, nullptr);
    m->ul_dec[0] = {100, 0, 60, 0, 20};
    const uint32_t posted = m->cnt.msg_posted + m->cnt.msg_no_room;
    for (int i = 0; i < 2; i++)
        sched_algo_muedca_timer(&m->timer, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(m->cnt.msg_posted + m->cnt.msg_no_room, posted);
    EXPECT_EQ(m->ul_dec[0].count, 100u) << "not yet taken";
    sched_algo_muedca_timer(&m->timer, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(m->cnt.msg_posted + m->cnt.msg_no_room, posted + 1);
    EXPECT_EQ(m->trig_status[0], SCHED_MUEDCA_ST_PSD_BOOST);
    EXPECT_EQ(m->ul_dec[0].count, 0u);
    EXPECT_EQ(m->ticks, 0u);
}

}  // namespace
