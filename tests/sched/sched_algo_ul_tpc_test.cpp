/*
 * The scheduler's uplink rate and power-control update, in process on the
 * data engine's soc with "WLAN_SCHED0" a stand-in: the RSSI combining and
 * chain adjustment, the error windows of the averages, refused reports,
 * the type-25 packet-log record, the completion handed to rate control and
 * the ring's drain; and the bodies of the manual trigger events 0x4D001
 * and 0x4D002 built from messages 187 and 188.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "hostif/pktlog/pktlog_info.h"
#include "kora/kora_sim.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_algo_ul_tpc.h"
#include "tests/support/log_records.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/ul_report.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_ul_tpc.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_soc.h"

namespace {

using namespace sched_trigger_test;
using ul_report::user;

/* Packet-log records the update wrote (type, bytes). */
struct pktlog_cap {
    uint32_t type;
    std::vector<uint8_t> bytes;
};
// Entry i describes the record held in g_room[i]. take_room keeps the two in step, and clearing
// g_logs makes the slots reusable from the first one without wiping their old bytes.
std::vector<pktlog_cap> g_logs;
uint8_t g_room[16][64];
// The packet-log provider these tests install: it notes the type and hands out a 64-byte slot for
// the caller to fill. The size is read after the push, so the first record gets slot 0.
void *take_room(uint32_t type, uint32_t len)
{
    // Checked before the push, so a refused request leaves no entry behind and g_logs.size()
    // equals the number of slots handed out.
    if (g_logs.size() >= 16 || len > 64)
        return nullptr;
    g_logs.push_back({type, {}});
    return g_room[g_logs.size() - 1];
}

/* Rate control's completion as the update hands it over. */
struct rc_cap {
    // The peer pointer as rate control receives it, kept untyped and only compared, never
    // followed.
    void *peer;
    rc_txcomp_info info;
};
std::vector<rc_cap> g_rc;

// Redirects the update's two outputs, packet log and rate-control completion, into g_logs and
// g_rc. The pdev's own callback and receive chain mask are saved first and put back at the end,
// because both live in the pdev rather than in the fixture.
class SchedUlTpc : public TxSchedTest {
protected:
    void SetUp() override
    {
        TxSchedTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the check keeps
        // the lines below from using a pdev that was not set up.
        if (HasFatalFailure())
            return;
        sched_ul_tpc_reset();
        g_logs.clear();
        g_rc.clear();
        wal_soc_pkt_info_provider_set(take_room);
        saved_rc = pdev->rc_ops.txcomp_update;
        // A lambda without captures converts to the plain function pointer the ops table holds,
        // which is why the capture list is a global. The completion is copied by value, so the
        // tests do not depend on the pointer outliving the call.
        pdev->rc_ops.txcomp_update = [](wal_pdev *, void *p, rc_txcomp_info *i) { g_rc.push_back({p, *i}); };
        saved_mask = pdev->rx_chainmask;
        // One receive chain means a chain adjustment of 0, so expected errors are simply 100 x
        // (RSSI - target) unless a test widens the mask.
        pdev->rx_chainmask = 1;
    }
    void TearDown() override
    {
        // googletest runs TearDown even when SetUp failed fatally, so pdev may still be null here.
        if (pdev != nullptr) {
            pdev->rc_ops.txcomp_update = saved_rc;
            pdev->rx_chainmask = saved_mask;
        }
        wal_soc_pkt_info_provider_set(nullptr);
        sched_ul_tpc_reset();
        TxSchedTest::TearDown();
    }
    // Runs one report through the update on the scheduler's thread. The tests read counters,
    // averages and captures as soon as this returns.
    void process(const wal_rx_ul_report &r)
    {
        on_thread(kSched, [&] { sched_algo_ul_report_process(pdev, &r); });
    }
    sched_ul_tpc_peer *tpc() { return sched_ul_tpc_peer_get(peer); }
    // A report user carrying the station's peer identifier and otherwise the helper's defaults;
    // tests change just the fields they are about.
    user sta() const
    {
        user u;
        u.sw_peer_id = peer->sw_peer_id;
        return u;
    }
    /* The packet-log record the last report wrote. */
    const uint8_t *last_log() { return g_logs.empty() ? nullptr : g_room[g_logs.size() - 1]; }
    // Reads a little-endian 16-bit field without sign extension, so a negative logged value would
    // come back as its two's complement.
    static uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8; }

    decltype(rc_pdev_ops::txcomp_update) saved_rc = nullptr;
    uint32_t saved_mask = 0;
};

/* ---- RSSI combining and the chain adjustment ------------------------------------------------ */

TEST(SchedUlRssi, ChainsCombineByTheirDifference)
{
    struct row {
        int8_t chains[UL_REPORT_CHAINS];
        // How many chains after chain 0 take part: 0 uses chain 0 alone, and 7 asks for more than
        // the four of the report.
        uint32_t extra;
        int32_t expect;
    };
    // Chains are folded in one at a time, each against the running result, and the gap decides
    // what is added to the larger: 3 for 0 dB, 2 for 2 or 3 dB, 1 for 5 dB, nothing for 12 dB.
    // With four chains at -60 the gaps are 0, 3 and 5, giving -57, -55 and -54.
    const row rows[] = {
        {{-60, -62, 0, 0}, 1, -58},     /* 2 dB apart: the larger plus 2 */
        {{-62, -60, 0, 0}, 1, -58},     /* in either order */
        {{-50, -62, 0, 0}, 1, -50},     /* 12 dB apart: the larger alone */
        {{-60, -60, 0, 0}, 1, -57},     /* equal chains: plus 3 */
        {{-70, -20, 0, 0}, 0, -70},     /* one stream: chain 0 only */
        {{-60, -62, -61, 0}, 2, -56},   /* -58 and -61 are 3 dB apart */
        {{-60, -60, -60, -60}, 7, -54}, /* -57, -55, -54: no more chains than the report holds */
    };
    for (const row &r : rows)
        EXPECT_EQ(sched_algo_ul_rssi_combine(r.chains, r.extra), r.expect) << (int)r.chains[0] << " " << r.extra;
}

// Reads the adjustment back from bytes 8 and 9 of the packet-log record. Two chains give 1000 x
// log10(2) = 301 and eight give 903. The nine reports of this test stay within the sixteen capture
// slots.
TEST_F(SchedUlTpc, ChainAdjustmentFollowsTheReceiveChains)
{
    for (uint32_t n = 1; n <= 8; n++) {
        pdev->rx_chainmask = (1u << n) - 1u;
        process(ul_report::make({sta()}));
        const uint8_t *p = last_log();
        ASSERT_NE(p, nullptr) << n;
        /* Ten times the decibels of n chains, in hundredths. */
        EXPECT_EQ(rd16(p + 8), (uint32_t)std::lround(1000.0 * std::log10((double)n))) << n;
    }
    // The logarithm of zero chains has no finite value, so an empty mask is a case of its own and
    // must log 0.
    pdev->rx_chainmask = 0;
    process(ul_report::make({sta()}));
    EXPECT_EQ(rd16(last_log() + 8), 0u) << "no chains: no adjustment";
}

/* ---- the averages ---------------------------------------------------------------------------- */

TEST_F(SchedUlTpc, ErrorsOutsideTheirWindowsLeaveTheAveragesAlone)
{
    // Each row starts both averages at 800 and sends one answer. The error is 100 x RSSI less the
    // chain adjustment less 100 x target, and an accepted one enters as (7 x old + error) / 8.
    // RSSI -60 against target -50 gives -1000, so 800 becomes 4600 / 8 = 575.
    struct row {
        const char *what;
        int8_t chain0, chain1;
        uint32_t nss;
        int8_t target;
        uint32_t headroom;
        bool min_pwr;
        bool mu;
        // Both averages are checked in each row, so an answer of one response type must also leave
        // the other type's average at 800.
        int16_t expect_su, expect_mu; /* from 800 each */
    };
    // For single-user answers an error of 63 dB still counts and one of 64 dB, either sign, does
    // not. For MU-MIMO 999 counts and 1000 does not. The power state matters too: a negative error
    // without headroom is ignored, since the station has no power left to add, and so is a
    // positive one at minimum power with headroom.
    const row rows[] = {
        {"in the window", -60, 0, 0, -50, 5, false, false, (7 * 800 - 1000) / 8, 800},
        {"64 dB is out", -46, 0, 0, -110, 5, false, false, 800, 800},
        {"-64 dB is out", -110, 0, 0, -46, 5, false, false, 800, 800},
        {"63 dB counts", -47, 0, 0, -110, 5, false, false, (7 * 800 + 6300) / 8, 800},
        {"minimum power, positive error, headroom", -40, 0, 0, -50, 3, true, false, 800, 800},
        {"minimum power without headroom counts", -40, 0, 0, -50, 0, true, false, (7 * 800 + 1000) / 8, 800},
        {"no headroom, negative error", -60, 0, 0, -50, 0, false, false, 800, 800},
        {"no headroom, positive error counts", -40, 0, 0, -50, 0, false, false, (7 * 800 + 1000) / 8, 800},
        {"MU-MIMO 1000 is outside", -60, 0, 0, -70, 5, false, true, 800, 800},
        /* two equal chains combine 3 dB up, less their 301 */
        {"MU-MIMO 999 is averaged", -63, -63, 1, -73, 5, false, true, 800, (7 * 800 + 999) / 8},
        {"MU-MIMO -1000 is outside", -60, 0, 0, -50, 5, false, true, 800, 800},
    };
    for (const row &r : rows) {
        // Clears what the previous row averaged; the peer's record is fetched and set to 800 only
        // afterwards.
        sched_ul_tpc_reset();
        // A non-zero NSS field makes the second chain count in the RSSI, so the mask must name two
        // chains as well. That brings in the adjustment of 301: -63 and -63 combine to -60, and
        // -6000 - 301 + 7300 = 999.
        pdev->rx_chainmask = r.nss != 0 ? 3u : 1u;
        sched_ul_tpc_peer *t = tpc();
        ASSERT_NE(t, nullptr);
        t->target_rssi_error_100x = 800;
        t->target_ulmumimo_rssi_error_100x = 800;
        user u = sta();
        u.chains[0] = r.chain0;
        u.chains[1] = r.chain1;
        u.nss = r.nss;
        u.target = r.target;
        u.headroom = r.headroom;
        u.min_pwr = r.min_pwr;
        // An MU-MIMO answer is marked twice: by type 1 in the report's flags and by the mode
        // passed as the last argument.
        process(ul_report::make({u}, UL_TRIG_F_RX_DONE | (r.mu ? 1u << UL_REPORT_F_TYPE_SHIFT : 0u), r.mu ? 1u : 0u));
        EXPECT_EQ(t->target_rssi_error_100x, r.expect_su) << r.what;
        EXPECT_EQ(t->target_ulmumimo_rssi_error_100x, r.expect_mu) << r.what;
    }
}

TEST_F(SchedUlTpc, ReferencesAverageRssiAndHeadroomByResponseType)
{
    sched_ul_tpc_peer *t = tpc();
    ASSERT_NE(t, nullptr);
    // A non-zero start shows the weight of the old value: (-5000 - 28000) / 8 = -4125.
    t->rssi_ref_100x = -4000;
    user u = sta();
    u.chains[0] = -60;
    u.headroom = 10;
    u.mcs = 0;
    process(ul_report::make({u}));
    /* (100 x (-60 + 10) + 7 x old) / 8: MCS 0 has no power delta */
    EXPECT_EQ(t->rssi_ref_100x, (-5000 + 7 * -4000) / 8);
    // The single-user answer must not touch the MU-MIMO fields, which still hold their reset value
    // of 0.
    EXPECT_EQ(t->ulmumimo_rssi_ref_100x, 0);
    EXPECT_EQ(t->ulmumimo_fd_rssi_100x, 0);
    process(ul_report::make({u}, UL_TRIG_F_RX_DONE | 1u << UL_REPORT_F_TYPE_SHIFT, 1));
    // The first sample is not taken over whole but averaged with the 0 from the reset, so -5000
    // becomes -625. The reference includes the headroom of 10 dB; the fd RSSI below does not, so
    // -6000 becomes -750.
    EXPECT_EQ(t->ulmumimo_rssi_ref_100x, -5000 / 8);
    EXPECT_EQ(t->ulmumimo_fd_rssi_100x, -6000 / 8);
    EXPECT_EQ(t->rssi_ref_100x, (-5000 + 7 * -4000) / 8) << "the SU reference stays";
}

/* ---- refused reports and users ---------------------------------------------------------------- */

TEST_F(SchedUlTpc, ReportsTheirFlagsRefuseAreConsumedWithoutUserUpdates)
{
    struct row {
        const char *what;
        uint32_t flags;
        uint8_t kind;
        bool taken;
    };
    // Acceptance depends on kind and flags together. Kinds 0 and 4 pass with no flags set, kind 7
    // passes only when bits 21-22 read 1, and the skip and no-response bits turn away reports that
    // are otherwise marked as received.
    const row rows[] = {
        {"answered basic trigger", UL_TRIG_F_RX_DONE, 1, true},
        {"skip bit", UL_TRIG_F_RX_DONE | UL_REPORT_F_SKIP, 0, false},
        {"no response", UL_TRIG_F_RX_DONE | UL_TRIG_F_NO_RESP, 1, false},
        {"basic kind without a response", 0, 0, true},
        {"BSRP kind", 0, 4, true},
        {"kind 7 with bits 21-22 = 1", 1u << 21, 7, true},
        {"kind 7 otherwise", 0, 7, false},
    };
    for (const row &r : rows) {
        sched_ul_tpc_reset();
        wal_rx_ul_report rep = ul_report::make({sta()}, r.flags);
        // Set after the report is built, because the kind is not among the builder's arguments.
        rep.trig_kind = r.kind;
        process(rep);
        const sched_ul_tpc_stats *s = sched_ul_tpc_stats_get();
        EXPECT_EQ(s->users_updated, r.taken ? 1u : 0u) << r.what;
        EXPECT_EQ(s->rejected, r.taken ? 0u : 1u) << r.what;
        // The descriptor is released once whether the report was used or refused; a refusal that
        // kept it would leak one per report.
        EXPECT_EQ(s->descs_freed, 1u) << r.what;
    }
}

TEST_F(SchedUlTpc, UsersWithoutAPeerAreSkippedAndCountsAreClamped)
{
    user ghost = sta();
    // Identifier 0 finds no peer here. The entry comes first, so the test also shows that a
    // skipped user does not end the walk over the others.
    ghost.sw_peer_id = 0;
    wal_rx_ul_report rep = ul_report::make({ghost, sta()});
    rep.num_users = 200; /* a count past the users the report holds */
    process(rep);
    const sched_ul_tpc_stats *s = sched_ul_tpc_stats_get();
    EXPECT_EQ(s->users_updated, 1u);
    // The count of 200 is cut to the array's size. The station's entry is updated, and the ghost
    // and the unfilled entries behind it count as skipped.
    EXPECT_EQ(s->users_skipped, UL_REPORT_USERS - 1u);
}

/* ---- packet log and rate control --------------------------------------------------------------- */

TEST_F(SchedUlTpc, PacketLogRecordHoldsTheUsersFieldsInOrder)
{
    pdev->rx_chainmask = 3;
    user u = sta();
    u.chains[0] = -60;
    u.chains[1] = -62;
    u.nss = 1;
    u.mcs = 9;
    u.target = -55;
    u.headroom = 7;
    u.min_pwr = false;
    u.aid = 0x123;
    process(ul_report::make({u}));
    ASSERT_EQ(g_logs.size(), 1u);
    EXPECT_EQ(g_logs[0].type, SCHED_UL_TPC_PKTLOG_TYPE);
    /* Posted under its own subtype, which the host decodes apart from the
     * scheduler's other type-25 records. */
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->subtype, SCHED_UL_TPC_PKTLOG_SUBTYPE);
    /* rssi -58; adjustment 301; inst = MCS 9's backoff + 100 x (-58 + 7);
     * reference inst / 8; error 100 x -58 - 301 + 5500 = -601, average -75. */
    const int32_t inst = (int16_t)wal_rx_ul_tpc_calc(pdev, 0, 9) - 5100;
    ASSERT_GT(inst, -5100) << "MCS 9 needs more power than MCS 0";
    // The reference starts at 0 after the reset, so one sample leaves an eighth of itself, with
    // the division truncating toward zero. The result is stored as two's complement.
    const uint16_t ref = (uint16_t)(inst / 8);
    uint8_t golden[SCHED_UL_TPC_PKTLOG_BYTES] = {
        0x56, 0x34, 0x12, 0x00, /* PPDU identifier */
        0x23, 0x01,             /* AID */
        0xC6, 0xFF,             /* combined RSSI -58 */
        0x2D, 0x01,             /* chain adjustment 301 */
        0x00, 0x00,             /* second adjustment */
        0x14, 0xEC,             /* rssi_ref_inst_100x -5100 */
        0x83, 0xFD,             /* rssi_ref_100x -637 */
        0xB5, 0xFF,             /* target_rssi_error_100x -75 */
        0x58, 0xE9,             /* 100 x RSSI -5800 */
        0xC9,                   /* target RSSI -55 */
        0x07,                   /* headroom */
        0x00,                   /* response type */
        0x09,                   /* MCS */
        0x01,                   /* NSS */
        0x00,                   /* minimum power */
        0x01,                   /* valid */
        0x00,
    };
    // The two fields that depend on the MCS 9 delta are filled from inst and ref, low byte first;
    // the bytes around them are fixed by the inputs above.
    golden[12] = (uint8_t)inst, golden[13] = (uint8_t)((uint32_t)inst >> 8);
    golden[14] = (uint8_t)ref, golden[15] = (uint8_t)(ref >> 8);
    EXPECT_EQ(0, memcmp(g_room[0], golden, sizeof(golden)));
    // The same user with its RSSI marked invalid still gets a record, in slot 1, but with the RSSI
    // field and the valid byte at 26 both zero.
    u.rssi_invalid = true;
    process(ul_report::make({u}));
    ASSERT_EQ(g_logs.size(), 2u);
    EXPECT_EQ(rd16(g_room[1] + 6), 0u) << "an invalid RSSI logs 0";
    EXPECT_EQ(g_room[1][26], 0u);
    sched_ul_tpc_cfg_get()->pktlog_mask = 0;
    process(ul_report::make({u}));
    EXPECT_EQ(g_logs.size(), 2u) << "the record's mask bit off: none";
}

TEST_F(SchedUlTpc, EachAnsweringUserReachesRateControl)
{
    struct row {
        uint32_t ok, fail, rc_mode;
        bool tid;
        uint32_t tried, mode_bits, none_flag, series;
    };
    // Tried is ok plus fail, so 4 and 1 give 5. An answer with no MPDUs still reaches rate
    // control, but with no series and flag 0x40000 set. Without a TID there is no completion at
    // all. Rate-control mode 1 adds 0x100 to the 0x400 of the rate code.
    const row rows[] = {
        {4, 1, 0, true, 5, 0x400, 0, 1},
        {0, 3, 1, true, 3, 0x500, 0, 1},
        {0, 0, 0, true, 0, 0x400, 0x40000, 0},
        {4, 0, 0, false, 0, 0, 0, 0}, /* no TID: no update */
    };
    for (const row &r : rows) {
        sched_ul_tpc_reset();
        g_rc.clear();
        user u = sta();
        u.ok = r.ok;
        u.fail = r.fail;
        u.tid = r.tid;
        u.mcs = 5;
        u.nss = 1;
        // Marks the log position before the report, so the count below sees just the lines this
        // row wrote.
        const uint32_t seq = wlan_log_mem_written();
        process(ul_report::make({u}, UL_TRIG_F_RX_DONE, r.rc_mode));
        const sched_ul_tpc_stats *s = sched_ul_tpc_stats_get();
        if (!r.tid) {
            EXPECT_TRUE(g_rc.empty());
            EXPECT_EQ(s->rate_updates, 0u);
            continue;
        }
        ASSERT_EQ(g_rc.size(), 1u) << r.ok << "/" << r.fail;
        EXPECT_EQ(g_rc[0].peer, static_cast<void *>(qp(peer)));
        EXPECT_EQ(s->last_tried, r.tried);
        EXPECT_EQ(s->last_failed, r.fail);
        EXPECT_EQ(s->last_rate_code & 0x700u, r.mode_bits);
        // The low byte holds the MCS in bits 0-4 and the NSS field from bit 5: MCS 5 with field 1
        // is 0x25.
        EXPECT_EQ(s->last_rate_code & 0xFFu, 5u | 1u << 5) << "MCS and NSS of the answer";
        EXPECT_EQ(s->last_flags, r.none_flag);
        EXPECT_EQ(g_rc[0].info.n_series, r.series);
        /* The answer's RU size picks rate control's per-RU record. */
        EXPECT_EQ(g_rc[0].info.ru_size, u.ru_size);
        // With a series count of 0 the first series carries no result, so it is compared only when
        // one was announced.
        if (r.series != 0) {
            EXPECT_EQ(g_rc[0].info.series[0].nFrames, r.tried);
            EXPECT_EQ(g_rc[0].info.series[0].nBad, r.fail);
        }
        EXPECT_EQ(ul_report::log_count(seq,
                                       "UL Rate update, sta_resp_cnt: %d, ptx_rc %x, mpdu_tried %x, mpdu_failed %x, "
                                       "aid %x, num_user %x, usr idx %x, rc_mode %d, rx_done %d\n"),
                  1u);
    }
}

TEST_F(SchedUlTpc, TheTpcLogWritesItsThreeLinesPerUser)
{
    // Lines are matched by their whole format string, so these must equal the update's text
    // exactly, including trailing and double spaces.
    const char *k_lines[] = {
        "UL_TPC_DBG: AID: %d, min_tx_power: %d, power_headroom: %d, target_rssi: %d, fd_rssi: %d",
        "UL_TPC_DBG: AID: %d, mcs: %d, nss %d delta_p_mcs_100x: %d, chain_adjust_100x: %d, rssi_ref_inst_100x: %d, ",
        ("UL_TPC_DBG:rssi_ref_100x: %d, ulmumimo_rssi_ref_100x %d target_rssi_error_100x:%d "
         "target_ulmumimo_rssi_error_100x:%d  ulmumimo_fd_rssi_100x %d"),
    };
    for (uint32_t on = 0; on < 2; on++) {
        sched_ul_tpc_cfg_get()->ul_tpc_log = on;
        const uint32_t seq = wlan_log_mem_written();
        // Both entries name the same station. The lines are written per report entry, not per
        // peer, hence two of each when the log is on and none when it is off.
        process(ul_report::make({sta(), sta()}));
        for (const char *l : k_lines)
            EXPECT_EQ(ul_report::log_count(seq, l), on * 2u) << l;
    }
}

/* ---- the UL OFDMA rate check ------------------------------------------------------------------ */

/* The check compares the PSD-boost rate with the station's UL SU estimate:
 * the average of its lone answers while it is fresh and the station
 * answered a multi-user trigger lately, else rate control's uplink rate
 * (none here), else 1000 kbps. */
TEST_F(SchedUlTpc, TheUlOfdmaRateCheckComparesThePsdBoostRateWithTheSuEstimate)
{
    const char *k_est = "OFDMA_SCHED_DECISION: aid: %d, cur_time_ms: %d, use_ul_su_phy_rate: %d, "
                        "avg_ul_su_phy_rate: %d, rix: %d, phy_rate_kbps: %d";
    const char *k_cmp = "OFDMA_SCHED_DECISION: aid: %d, psd_boost_phy_rate_max: %d, phy_rate_estimate %d";
    wal_tid *tid = tid_of(peer, 26);
    ASSERT_NE(tid, nullptr);
    // Freshness is judged by age in milliseconds, so time must advance only where a row moves it.
    kora_sim::set_virtual_clock(true);
    sched_txmode_cfg &c = g_sched_txmode_cfg;
    // A copy, while c is a reference to the live configuration; assigning the copy back at the end
    // restores the global.
    const sched_txmode_cfg saved = c;
    rc_node *node = wal_rc_peer_node(peer);
    uint16_t saved_rix[16];
    if (node != nullptr) {
        memcpy(saved_rix, node->ul_ru_rix, sizeof(saved_rix));
        // Sets each entry to 0xFFFF so that uplink rates learned from earlier reports cannot
        // influence the comparison.
        memset(node->ul_ru_rix, 0xFF, sizeof(node->ul_ru_rix));
    }
    // Answers alone in a report, which feeds the station's single-user rate average.
    auto lone = [&](uint32_t mcs, uint32_t nss) {
        user u = sta();
        u.mcs = mcs;
        u.nss = nss;
        u.rate_class = 0;
        process(ul_report::make({u}));
    };
    // Two entries in one report make it an answer to a multi-user trigger, which the check wants
    // to have seen lately before it trusts the average.
    auto among_two = [&] { process(ul_report::make({sta(), sta()})); };
    /* Moves the clock until the milliseconds read are ms past since, to
     * the millisecond: a step of ms whole milliseconds of ticks can read
     * one short, by where in a millisecond the clock started. */
    auto advance_ms_past = [](uint32_t since, uint32_t ms) {
        // The jump is counted from now, not from since, so since should be about the current time,
        // and ms must be at least 1 or the subtraction wraps. The loop then covers the last
        // millisecond in 10 us steps; its unsigned difference also holds across a wrap of the
        // clock.
        kora_sim::advance_ticks(kora_us_to_ticks((uint64_t)(ms - 1) * 1000));
        while ((uint32_t)cmnos_time_ms() - since < ms)
            kora_sim::advance_ticks(kora_us_to_ticks(10));
    };
    struct row {
        const char *what;
        uint32_t chk;
        std::function<void()> before;
        int32_t ok;       /* -1: no decision logged */
        int32_t fresh;    /* use_ul_su_phy_rate */
        bool default_est; /* compared against 1000 kbps */
    };
    // The rows build on each other and must keep their order, as nothing is reset between them.
    // The fast answer sent in the third row supplies the average the fourth one uses, and the
    // fifth ages that same average. An age of exactly SCHED_UL_SU_FRESH_MS already counts as
    // stale.
    const row rows[] = {
        {"the check off", 0, [] {}, -1, 0, false},
        {"no measurement", SCHED_UL_RATE_CHK_EN, [] {}, 1, 0, true},
        {"a lone answer only: no UL OFDMA trigger yet", SCHED_UL_RATE_CHK_EN, [&] { lone(11, 1); }, 1, 0, true},
        {"fast lone answers, then a multi-user trigger", SCHED_UL_RATE_CHK_EN, [&] { among_two(); }, 0, 1, false},
        {"the average grown stale",
         SCHED_UL_RATE_CHK_EN,
         [&] { advance_ms_past(sched_ul_tpc_peer_get(peer)->ul_su_update_ms, SCHED_UL_SU_FRESH_MS); },
         1,
         0,
         true},
        {"slow lone answers, fresh",
         SCHED_UL_RATE_CHK_EN,
         [&] {
             // Drops the fast average of the earlier rows, so the estimate reflects the slow
             // answer instead of a mix of both.
             sched_ul_tpc_peer_get(peer)->ul_su_kbps = 0;
             lone(0, 0);
             among_two();
         },
         1,
         1,
         false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        c.ul_rate_chk = (uint8_t)r.chk;
        // Runs before the log mark, so records written while preparing the row are not counted as
        // part of the decision.
        r.before();
        const uint32_t seq = log_records::mark();
        const uint32_t got = sched_algo_ul_ofdma_rate_ok(tid);
        const auto est = log_records::of(seq, k_est);
        const auto cmp = log_records::of(seq, k_cmp);
        // With the check off the function returns 0 and logs no decision, so there is nothing
        // further to compare.
        if (r.ok < 0) {
            EXPECT_EQ(got, 0u);
            EXPECT_TRUE(est.empty());
            continue;
        }
        EXPECT_EQ(est.size(), 1u);
        EXPECT_EQ(cmp.size(), 1u);
        // Continues instead of asserting: a fatal assertion would leave the test before the
        // configuration, rate table and clock are restored, while going on would index missing
        // records.
        if (est.size() != 1 || cmp.size() != 1)
            continue;
        EXPECT_EQ(got, (uint32_t)r.ok) << "boost " << cmp[0][1] << " estimate " << cmp[0][2];
        EXPECT_EQ(est[0][2], (uint32_t)r.fresh);
        if (r.default_est)
            EXPECT_EQ(cmp[0][2], SCHED_UL_SU_DEFAULT_KBPS);
        else
            EXPECT_EQ(cmp[0][2], sched_ul_tpc_peer_get(peer)->ul_su_kbps);
        // The returned verdict must agree with the two logged rates; a boost rate equal to the
        // estimate passes.
        EXPECT_EQ(got, cmp[0][1] >= cmp[0][2] ? 1u : 0u);
    }
    c = saved;
    if (node != nullptr)
        memcpy(node->ul_ru_rix, saved_rix, sizeof(saved_rix));
    kora_sim::set_virtual_clock(false);
}

/* ---- the ring ---------------------------------------------------------------------------------- */

TEST_F(SchedUlTpc, TheSignalDrainsEveryReportOfTheRing)
{
    ring_if *ring = wal_rx_ul_rate_pwr_ring(pdev);
    ASSERT_NE(ring, nullptr);
    // One user, then two, then a zeroed element that is not one of these reports and must be
    // stepped over without stopping the drain.
    const wal_rx_ul_report reps[] = {ul_report::make({sta()}), ul_report::make({sta(), sta()}), {}};
    for (const wal_rx_ul_report &r : reps) {
        uint32_t n = 1;
        void *e = ring_if_reserve(ring, &n);
        ASSERT_NE(e, nullptr);
        memcpy(e, &r, sizeof(r));
        (void)ring_if_write(ring, 1, 0);
    }
    // Starts at 1 so that the 0 expected below can only come from the call.
    uint32_t rc = 1;
    on_thread(kSched, [&] { rc = sched_algo_ul_rate_tpc_update(pdev); });
    EXPECT_EQ(rc, 0u);
    const sched_ul_tpc_stats *s = sched_ul_tpc_stats_get();
    // Counts the two rate and power reports; the third element goes to its own counter, and the
    // three users are one plus two.
    EXPECT_EQ(s->reports, 2u);
    EXPECT_EQ(s->other_kinds, 1u) << "an element of another kind is skipped";
    EXPECT_EQ(s->users_updated, 3u);
    EXPECT_EQ(ring_if_get_next(ring), nullptr) << "the ring is empty";
}

/* ---- the manual trigger events ----------------------------------------------------------------- */

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Builds message 187's 32 bytes. All four MAC slots from byte 3 are filled whatever n says, so a
// wrong count shows up as extra addresses. Slot i holds 0x10 x (i + 1) + k, and bytes 27 to 30
// differ from each other so that a swapped order is visible.
std::vector<uint8_t> fb_payload(uint8_t answered, uint8_t status, uint8_t n)
{
    std::vector<uint8_t> m(32, 0);
    m[0] = answered;
    m[1] = status;
    m[2] = n;
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t k = 0; k < 6; k++)
            m[3 + 6 * i + k] = (uint8_t)(0x10 * (i + 1) + k);
    m[27] = 0xA7, m[28] = 0xA8, m[29] = 0xA9, m[30] = 0xAA;
    return m;
}

// Each header is a little-endian word with the length in the low half and the tag in the high
// half. Bytes 27 to 30 leave in the order 27, 30, 28, 29, and a six-byte MAC takes eight bytes, so
// two of them make an array of 16.
TEST(SchedManualUlEvt, FeedbackBodyGoldenBytes)
{
    const std::vector<uint8_t> m = fb_payload(2, 1, 2);
    uint8_t out[SCHED_MANUAL_FB_EVT_MAX];
    const uint32_t n = sched_algo_manual_ul_fb_body(m.data(), (uint32_t)m.size(), out);
    const uint8_t golden[] = {
        0x18, 0x00, 0x8E, 0x04,                         /* TLV 0x48E, 24 bytes */
        0x02, 0,    0,    0,    0x01, 0,    0,    0,    /* answered, status */
        0xA7, 0,    0,    0,    0xAA, 0,    0,    0,    /* bytes 27 and 30 */
        0xA8, 0,    0,    0,    0xA9, 0,    0,    0,    /* bytes 28 and 29 */
        0x10, 0x00, 0x13, 0x00,                         /* array 0x13, 16 bytes */
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x00, /* the first MAC */
        0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x00, 0x00, /* the second */
    };
    ASSERT_EQ(n, sizeof(golden));
    EXPECT_EQ(0, memcmp(out, golden, n));
}

TEST(SchedManualUlEvt, FeedbackCountsAreClampedAndShortPayloadsRefused)
{
    struct row {
        uint8_t n;
        uint32_t len;
        uint32_t macs; /* ~0u: refused */
    };
    // The last byte needed is number 30, so 31 bytes are accepted and 30 refused. Counts above
    // four become four, and a count of zero still yields the array header with length 0.
    const row rows[] = {{0, 32, 0}, {4, 32, 4}, {5, 32, 4}, {255, 32, 4}, {2, 31, 2}, {2, 30, ~0u}, {2, 0, ~0u}};
    for (const row &r : rows) {
        const std::vector<uint8_t> m = fb_payload(1, 0, r.n);
        uint8_t out[SCHED_MANUAL_FB_EVT_MAX];
        // The shorter length is only claimed; the buffer behind it keeps its 32 bytes.
        const uint32_t n = sched_algo_manual_ul_fb_body(m.data(), r.len, out);
        if (r.macs == ~0u) {
            EXPECT_EQ(n, 0u) << r.len;
            continue;
        }
        ASSERT_EQ(n, 4u + SCHED_MANUAL_FB_TLV_BYTES + 4u + 8u * r.macs) << (int)r.n;
        EXPECT_EQ(rd32(out + 4 + SCHED_MANUAL_FB_TLV_BYTES) & 0xFFFFu, 8u * r.macs);
    }
}

/* Message 188 as the receive path writes it: a peer in the column of its
 * PPDU user. */
std::vector<uint8_t> ui_payload(std::initializer_list<uint32_t> cols, uint8_t count)
{
    // Columns not listed stay zero, including their answered word at 16 + 4 x c, and that is how a
    // missing user is recognised.
    std::vector<uint8_t> m(172, 0);
    auto put = [&m](uint32_t off, uint32_t v) {
        for (uint32_t i = 0; i < 4; i++)
            m[off + i] = (uint8_t)(v >> (8 * i));
    };
    put(0, 3);             /* vdev */
    put(4, (uint32_t)-45); /* RSSI */
    put(8, 2);
    put(12, 2); /* bandwidth */
    // Fields are stored by column, not by peer: a MAC is spread over six rows of four bytes, so
    // byte k of column c sits at 32 + 4 x k + c. Column 2 gets MAC 70 to 75 and MCS 9. Column
    // numbers must stay below 4.
    for (uint32_t c : cols) {
        put(16 + 4 * c, 1);
        for (uint32_t k = 0; k < 6; k++)
            m[32 + 4 * k + c] = (uint8_t)(0x50 + 0x10 * c + k);
        put(56 + 4 * c, 7 + c); /* MCS */
        put(72 + 4 * c, 1);     /* NSS field */
        put(88 + 4 * c, 2);
        for (uint32_t ch = 0; ch < 4; ch++)
            put(104 + 16 * ch + 4 * c, (uint32_t)(-40 - (int32_t)ch));
    }
    m[168] = count;
    return m;
}

// Columns 0 and 2 are filled with a gap between them, so the second entry written must be column
// 2, closed up behind column 0.
TEST(SchedManualUlEvt, UserInfoBodyGoldenBytes)
{
    const std::vector<uint8_t> m = ui_payload({0, 2}, 2);
    uint8_t out[SCHED_MANUAL_UI_EVT_MAX];
    const uint32_t n = sched_algo_manual_ul_ui_body(m.data(), (uint32_t)m.size(), out);
    ASSERT_EQ(n, 4u + 16u + 4u + 2u * 48u);
    const uint8_t head[] = {
        0x10, 0x00, 0x96, 0x04, /* TLV 0x496, 16 bytes */
        3,    0,    0,    0,    0xD3, 0xFF, 0xFF, 0xFF, 2,    0,
        0,    0,    2,    0,    0,    0,    0x60, 0x00, 0x12, 0x00, /* array 0x12, 96 bytes */
    };
    EXPECT_EQ(0, memcmp(out, head, sizeof(head)));
    // The packed word is 1 + (9 << 1) + (2 << 6) + (2 << 10) = 0x893. Four chain RSSIs from -40
    // down to -43 follow as signed 32-bit words, and the 16 bytes not listed are zero by
    // initialisation and must be zero in the output too.
    const uint8_t peer2[48] = {
        0x2C,
        0x00,
        0x95,
        0x04, /* TLV 0x495, 44 bytes */
        0x70,
        0x71,
        0x72,
        0x73,
        0x74,
        0x75,
        0x00,
        0x00, /* column 2's MAC */
        /* answered, MCS 9 in bits 1-5, NSS + 1 = 2 in bits 6-9, 2 in 10-13 */
        0x93,
        0x08,
        0x00,
        0x00,
        0xD8,
        0xFF,
        0xFF,
        0xFF,
        0xD7,
        0xFF,
        0xFF,
        0xFF,
        0xD6,
        0xFF,
        0xFF,
        0xFF,
        0xD5,
        0xFF,
        0xFF,
        0xFF,
    };
    // Skips the head and column 0's 48-byte entry.
    EXPECT_EQ(0, memcmp(out + sizeof(head) + 48, peer2, sizeof(peer2)));
}

TEST(SchedManualUlEvt, UserInfoPeersAreThoseThePayloadHolds)
{
    struct row {
        std::initializer_list<uint32_t> cols;
        uint8_t count;
        uint32_t len;
        uint32_t peers; /* ~0u: refused */
    };
    // The number of entries is the smaller of the count byte and the columns that answered: three
    // columns with a count of 1 give one, a single column with a count of 4 also one. The count is
    // byte 168, so a length of 169 is enough and 168 is refused.
    const row rows[] = {
        {{0, 1}, 2, 172, 2},
        {{0, 1, 2, 3}, 255, 172, 4},
        {{1}, 4, 172, 1},
        {{0, 1, 2}, 1, 172, 1},
        {{}, 3, 172, 0},
        {{0}, 1, 169, 1},
        {{0}, 1, 168, ~0u},
    };
    for (const row &r : rows) {
        const std::vector<uint8_t> m = ui_payload(r.cols, r.count);
        uint8_t out[SCHED_MANUAL_UI_EVT_MAX];
        const uint32_t n = sched_algo_manual_ul_ui_body(m.data(), r.len, out);
        if (r.peers == ~0u) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        // The fixed part takes 24 bytes, two headers and the 16-byte body, and is written even
        // when no peer answered.
        EXPECT_EQ(n, 24u + 48u * r.peers) << (int)r.count;
    }
}

}  // namespace
