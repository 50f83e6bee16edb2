// Per-user uplink statistics: the airtime share a trigger gives a user,
// the TCP-dominated classification, the payload estimate, and the robust
// response decision over a station's HE samples.

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ul_trig_desc.h"
#include "wal/wal_rx_ul_stats.h"

namespace {

using ul_trig_test::desc;
using ul_trig_test::user;

// These are bandwidth codes, not MHz. The trigger descriptor and the share function must get the
// same code, since the share is worked out in units of that bandwidth.
constexpr uint32_t kBw20 = 0, kBw80 = 2;

TEST(WalRxUlStats, UserShareOfThePpduDuration)
{
    // The first number of a user is its NSS field, one less than its streams, and the second its
    // RU size code. With fields 0, 1, 0 the total is 1 + 2 + 1 = 4 streams, so the second user
    // gets 1000 * 2 / 4 = 500.
    struct row {
        const char *what;
        uint32_t reason, bw, eht;
        std::vector<user> users;
        uint32_t user_idx, value, want;
    };
    // Two fallbacks must stay apart: an RU size without units gives 0, while an unknown bandwidth,
    // another reason, a user index out of range or a zero total returns the value unchanged. 3700
    // divides evenly by the 37 units of 80 MHz, 100 each, so 4 units give exactly 400.
    const std::vector<row> rows = {
        {"reason 1: streams 1, 2, 1 give the second user half", 1, kBw20, 0, {{0, 0}, {1, 0}, {0, 0}}, 1, 1000, 500},
        {"reason 1: the first user a quarter", 1, kBw20, 0, {{0, 0}, {1, 0}, {0, 0}}, 0, 1000, 250},
        {"reason 0 HE at 80 MHz: a 106-tone user 4/37", 0, kBw80, 0, {{0, 3}, {0, 3}}, 1, 3700, 400},
        {"reason 0 HE: a size with no HE units", 0, kBw80, 0, {{0, 2}}, 0, 3700, 0},
        {"reason 0 at a bandwidth without units", 0, 7, 0, {{0, 3}}, 0, 3700, 3700},
        {"other reasons keep the value", 2, kBw20, 0, {{0, 0}, {1, 0}}, 0, 1000, 1000},
        {"a user past the descriptor's users", 1, kBw20, 0, {{0, 0}}, 3, 1000, 1000},
        {"no users: a total of 0", 1, kBw20, 0, {}, 0, 1000, 1000},
    };
    for (const row &r : rows) {
        desc d(r.reason, r.bw, r.users);
        EXPECT_EQ(wal_rx_ul_user_share(&d.d, r.user_idx, r.value, r.bw, r.eht), r.want) << r.what;
    }
    EXPECT_EQ(wal_rx_ul_user_share(nullptr, 0, 1234, 0, 0), 1234u) << "no descriptor";
    /* The EHT sizes count units the HE sizes do not. */
    desc e(0, kBw80, {{0, 2}});
    // The same size code 2 gave 0 in the HE row above, so a result above 0 shows that the last
    // argument selects the unit table.
    EXPECT_GT(wal_rx_ul_user_share(&e.d, 0, 3700, kBw80, 1), 0u);
}

TEST(WalRxUlStats, TcpDominatedAndPayloadEstimate)
{
    // The comparison is strict: 10 + 4 = 14 beats 5 + 8 = 13 but not 5 + 9 = 14, and all zeros is
    // not dominated.
    struct tcp_row {
        uint32_t udp, other, tcp, ack, want;
    };
    for (const tcp_row &r :
         {tcp_row{5, 8, 10, 4, 1}, tcp_row{5, 9, 10, 4, 0}, tcp_row{0, 0, 0, 0, 0}, tcp_row{0, 0, 0xFFFF, 0xFFFF, 1}})
        EXPECT_EQ(wal_rx_ul_tcp_dominated(r.udp, r.other, r.tcp, r.ack), r.want)
            << r.udp << " " << r.other << " " << r.tcp << " " << r.ack;
    // First row: 1000 - 2 * (30 + 16) - 3 * 8 = 884. Key type 99 adds no cipher bytes, giving 1000
    // - 60 - 24 = 916. Where the overhead exceeds the bytes, the unsigned result must stop at 0
    // instead of wrapping.
    struct pay_row {
        uint32_t bytes, mpdus, msdus, key;
        uint64_t want;
    };
    /* Key type 6 adds 16 bytes per MPDU to the 30 of header and FCS. */
    for (const pay_row &r : {pay_row{1000, 2, 3, 6, 884},
                             pay_row{100, 2, 3, 6, 0},
                             pay_row{1000, 2, 3, 99, 916},
                             pay_row{0, 0x1FF, 0xFFFF, 5, 0}})
        EXPECT_EQ(wal_rx_ul_payload_estimate(r.bytes, r.mpdus, r.msdus, r.key), r.want) << r.bytes;
}

/* ---- robust response mode ---------------------------------------------------------------------- */

class WalRxRobust : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switches are global and the tests change them, so they are kept here and put back in
        // TearDown.
        saved = g_wal_rx_robust_cfg;
        wal_rx_ul_stats_reset();
        s = wal_rx_robust_sta_get(1);
        // The gates are set after the reset, so that a test starts from an empty history with a
        // station that may be decided on.
        s->capable = 1;
        s->needed = 1;
        s->has_slots = 1;
    }
    void TearDown() override
    {
        g_wal_rx_robust_cfg = saved;
        wal_rx_ul_stats_reset();
    }
    /* A QoS data sample of TID 0 with sequence number seq. */
    int32_t sample(bool low, uint16_t seq, uint8_t tid = 0)
    {
        wal_rx_robust_sample x{};
        x.hdr_valid = 1;
        x.qos_valid = 1;
        x.fc = 0x0088;
        x.tid = tid;
        x.seq = seq;
        // MCS 1 on one stream counts as a low-rate sample, MCS 7 as a high-rate one. The returned
        // value is the mode to push into the address entry, 0 to reset it, or -1 for nothing to
        // push.
        x.mcs = low ? 1 : 7;
        x.nss = 0;
        return wal_rx_robust_update(s, &x, 0);
    }
    bool detected() const { return (s->resp_word & WAL_RX_ROBUST_DETECTED) != 0; }
    wal_rx_robust_cfg saved{};
    wal_rx_robust_sta *s = nullptr;
};

TEST_F(WalRxRobust, NotBeforeTheSeventeenthSample)
{
    // All samples are low-rate and repeat one number, so by the sixth the share and the repeats
    // already suffice. Only the minimum sample count holds detection back until the seventeenth.
    for (uint32_t i = 0; i < 16; i++) {
        sample(true, 7);
        EXPECT_FALSE(detected()) << "sample " << i + 1;
    }
    EXPECT_EQ(sample(true, 7), (int32_t)WAL_RX_ROBUST_AST_BOTH) << "both switches on by default: 34";
    EXPECT_TRUE(detected());
    EXPECT_EQ(sample(true, 7), -1) << "applied already: pushed once";
}

TEST_F(WalRxRobust, LowRateShareWithARepeatedSequenceTurnsItOnAndAFallTurnsItOff)
{
    // With DCM off the mode pushed is extended range alone, which tells this result from the
    // default one.
    g_wal_rx_robust_cfg.dcm = 0;
    for (uint16_t i = 0; i < 5; i++)
        sample(false, (uint16_t)(100 + i));
    for (uint16_t i = 0; i < 14; i++)
        sample(true, (uint16_t)(200 + i));
    /* Samples 20 to 24: the same sequence number, seen 0 to 4 times before;
     * sample 25 has seen it 5 times. */
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(sample(true, 300), -1);
        EXPECT_FALSE(detected()) << "repeat " << k;
    }
    // So far 19 of 24 samples are low-rate, 79 %. The next makes it 20 of 25, 80 %, in the same
    // step in which the number has been seen five times before.
    ASSERT_EQ(s->samples, 24u);
    EXPECT_EQ(sample(true, 300), (int32_t)WAL_RX_ROBUST_AST_ER) << "extended range alone: 35";
    EXPECT_EQ(s->ones, 20u);
    EXPECT_EQ(s->samples, 25u);
    EXPECT_TRUE(detected());
    /* High-rate samples until the share is 4 %: off there, not before. */
    uint32_t pct = 100;
    int32_t v = -1;
    // With a history of 64, 39 high-rate samples fill it at 20 low-rate ones. The next 22 push out
    // the 5 oldest high-rate and then 17 low-rate samples, leaving 3 of 64. The limit of 200 only
    // ends the loop if the mode never goes off.
    for (uint32_t i = 0; i < 200 && detected(); i++) {
        v = sample(false, (uint16_t)(400 + i));
        // Integer division matters here: 4 of 64 reads as 6 %, and 3 of 64, really 4.7 %, reads as
        // 4 %.
        pct = s->ones * 100u / s->samples;
        if (detected())
            EXPECT_GT(pct, 4u);
    }
    EXPECT_FALSE(detected());
    EXPECT_EQ(pct, 4u);
    EXPECT_EQ(v, 0) << "the applied mode is reset once";
    EXPECT_EQ(s->samples, WAL_RX_ROBUST_HISTORY) << "the history slides once full";
}

TEST_F(WalRxRobust, SwitchesOverridesAndGates)
{
    struct row {
        const char *what;
        uint8_t er, dcm, ovr, needed, opt_out;
        int32_t want;
    };
    // A nonzero override decides in place of the switches: 2 and 3 select a mode with both
    // switches off, and 9 gives 0 with both on. That 0 is a value to push, unlike the -1 of the
    // gated rows.
    const row rows[] = {
        {"both switches", 1, 11, 0, 1, 0, WAL_RX_ROBUST_AST_BOTH},
        {"extended range only", 1, 0, 0, 1, 0, WAL_RX_ROBUST_AST_ER},
        {"DCM only", 0, 11, 0, 1, 0, WAL_RX_ROBUST_AST_DCM},
        {"both off", 0, 0, 0, 1, 0, -1},
        {"not needed", 1, 11, 0, 0, 0, -1},
        {"opted out", 1, 11, 0, 1, 1, -1},
        {"override 2", 0, 0, 2, 1, 0, WAL_RX_ROBUST_AST_ER},
        {"override 3", 0, 0, 3, 1, 0, WAL_RX_ROBUST_AST_BOTH},
        {"another override", 1, 11, 9, 1, 0, 0},
    };
    for (const row &r : rows) {
        // Without this reset, a mode applied by one row would make the next row return -1 for
        // unchanged or 0 for a reset. The pointer s stays usable across it.
        wal_rx_ul_stats_reset();
        s->capable = 1, s->has_slots = 1;
        s->needed = r.needed, s->opt_out = r.opt_out;
        // With a request pending, a single high-rate sample gets a decision, so the rows need not
        // build up a history.
        s->request = 1; /* asked for elsewhere: no detection needed */
        g_wal_rx_robust_cfg.er_su = r.er, g_wal_rx_robust_cfg.dcm = r.dcm, g_wal_rx_robust_cfg.override_[0] = r.ovr;
        EXPECT_EQ(sample(false, 1), r.want) << r.what;
    }
    /* An applied station is reset to 0 when both switches go off. */
    g_wal_rx_robust_cfg = saved;
    wal_rx_ul_stats_reset();
    s->capable = 1, s->needed = 1, s->request = 1;
    ASSERT_EQ(sample(false, 1), (int32_t)WAL_RX_ROBUST_AST_BOTH);
    // The reset to 0 depends on the mode applied just before; the "both off" row above, with
    // nothing applied, gives -1.
    g_wal_rx_robust_cfg.er_su = 0, g_wal_rx_robust_cfg.dcm = 0;
    EXPECT_EQ(sample(false, 2), 0);
    EXPECT_EQ(sample(false, 3), -1) << "reset once";
    s->capable = 0;
    EXPECT_EQ(sample(false, 4), -1) << "not capable: nothing decided";
}

TEST_F(WalRxRobust, ATidAboveSevenLeavesTheSequenceSlotsAndCountsNoSample)
{
    sample(true, 9, 3);
    // A copy of the whole state, because s points at the live entry that the next sample may
    // change.
    const wal_rx_robust_sta before = *s;
    const uint32_t n0 = wal_rx_ul_stats_counts_get()->tid_above_7;
    sample(true, 9, 12);
    EXPECT_EQ(wal_rx_ul_stats_counts_get()->tid_above_7, n0 + 1);
    EXPECT_EQ(memcmp(before.slot, s->slot, sizeof(s->slot)), 0);
    EXPECT_EQ(s->samples, before.samples);
    /* The extended-range score follows every HE PPDU, capped at 10. */
    wal_rx_robust_sample x{};
    // This sample has no valid header or QoS field, yet the score must still move. Twenty updates
    // each way go past both ends, showing that it stops at 10 and does not wrap below 0.
    x.er_su = 1;
    for (uint32_t i = 0; i < 20; i++)
        wal_rx_robust_update(s, &x, 0);
    EXPECT_EQ(s->er_score, 10u);
    x.er_su = 0;
    for (uint32_t i = 0; i < 20; i++)
        wal_rx_robust_update(s, &x, 0);
    EXPECT_EQ(s->er_score, 0u);
    EXPECT_EQ(wal_rx_robust_update(nullptr, &x, 0), -1);
    // The station count is itself the first index out of range, so callers must expect a null
    // entry.
    EXPECT_EQ(wal_rx_robust_sta_get(WAL_RX_ROBUST_STAS), nullptr);
}

}  // namespace
