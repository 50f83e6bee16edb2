/*
 * What the congestion control shares with the enqueue's discard path:
 * bin tables by pool, releases through parent bins, the event log, the
 * per-TID byte limits and message 197's application to the TQM queues.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wlan/wlan_log_capture.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tx_de.h"

namespace {

using wlan_test::logs_since;

// Table zero holds 7 in its bin and table one holds 9, so the last logged argument tells which
// table the pool picked. Pool 200 shows that large pool numbers also fall back to table zero.
TEST(TxCongBins, PoolFiveLogsAgainstTableOneOthersTableZero)
{
    tx_cong_ctrl_ctx t0{}, t1{};
    wal_cc_bin_add(&t0, 0, 100, 0, WAL_CC_BIN_NONE);
    wal_cc_bin_add(&t1, 0, 100, 0, WAL_CC_BIN_NONE);
    t0.bins[0].cur = 7;
    t1.bins[0].cur = 9;
    wal_tx_de_pdev owner{};
    owner.cc[0] = &t0;
    owner.cc[1] = &t1;
    struct row {
        uint32_t pool;
        uint32_t cur;
    };
    for (const row &r : {row{5, 9}, row{4, 7}, row{0, 7}, row{200, 7}}) {
        SCOPED_TRACE(r.pool);
        const uint32_t seq = wlan_log_mem_written();
        tx_cong_ctrl_log(tx_cong_ctrl_bin_table(&owner, r.pool), TX_CC_EVT_FREE, 3, 6, r.pool, 12, 0);
        auto logs = logs_since(seq, "CONG_CTRL_%02x(01=ALLOC,02=FREE,03=DROP,04=DISC)");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{2, 3, 6, r.pool, 12, 0, r.cur}));
    }
    const uint32_t seq = wlan_log_mem_written();
    tx_cong_ctrl_log_drop(&t1, 1, 2, 77);
    auto logs = logs_since(seq, "CONG_CTRL_");
    ASSERT_EQ(logs.size(), 1u);
    // The drop entry carries event code 3, the three values passed in, two zeros and the count of
    // t1's only bin, 9.
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{3, 1, 2, 77, 0, 0, 9}));
}

TEST(TxCongBins, ReleaseLowersTheBinAndEveryAncestor)
{
    tx_cong_ctrl_ctx c{};
    // Seventeen bins make index 15 a real slot and 16 a usable bin, so the release of
    // TX_CC_BIN_NO_BIN below would show if it lowered bin 15.
    for (int i = 0; i < 17; i++)
        wal_cc_bin_add(&c, 0, 100, 0, WAL_CC_BIN_NONE);
    for (auto &b : c.bins)
        b.cur = 5;
    // Builds the chain 3 -> 2 -> 1. Bin 0 is outside it and must keep its 5 when bin 3 is
    // released.
    wal_cc_bin_parent_set(&c, 3, 2);
    wal_cc_bin_parent_set(&c, 2, 1);
    wal_cc_bin_parent_set(&c, 16, 16); /* a bin that names itself is released once */
    const uint32_t before = tx_cong_ctrl_bin_release_count();
    tx_cong_ctrl_bin_release(&c, 3, 0);
    EXPECT_EQ(c.bins[3].cur, 4);
    EXPECT_EQ(c.bins[2].cur, 4);
    EXPECT_EQ(c.bins[1].cur, 4);
    EXPECT_EQ(c.bins[0].cur, 5);
    tx_cong_ctrl_bin_release(&c, 16, 0);
    EXPECT_EQ(c.bins[16].cur, 4);
    tx_cong_ctrl_bin_release(&c, TX_CC_BIN_NO_BIN, 0);
    EXPECT_EQ(c.bins[15].cur, 5) << "bin 15 is no bin";
    tx_cong_ctrl_bin_release(&c, 0, 0);
    EXPECT_EQ(c.bins[0].cur, 4);
    // The counter advances once per release call, not per bin lowered: the four calls, one of them
    // for no bin, lowered five counts.
    EXPECT_EQ(tx_cong_ctrl_bin_release_count() - before, 4u);
}

/* floor(rate x budget / (2^86 / 0xC853B965DF83BD54)), computed apart. */
uint64_t expected_single(uint64_t rate, uint64_t budget)
{
    // The product of two 32-bit values fits in 64 bits, but multiplying it by the 64-bit constant
    // would not, hence the floating-point arithmetic. For example, rate 6000 with budget 1000000
    // gives 6e9 / about 5.36 million, which is 1119 after truncation.
    const long double x = (long double)rate * (long double)budget;
    return (uint64_t)(x * (long double)0xC853B965DF83BD54ull / 0x1p86L);
}

TEST(TxCongTidLimit, SingleLinkFormulaOverRatesBudgetsAndDoubling)
{
    struct row {
        uint32_t rate, budget;
        uint8_t doubling;
    };
    const row rows[] = {
        {0, 10000000, 0},
        {0, 10000000, 1},
        {0, 4000000, 0},
        {6000, 1000000, 0},
        {1, 1000, 0},
        {2882400, 2000000, 0},
        {2882400, 2000000, 1},
        {4803900, 0xFFFFFFFFu, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " " << r.budget << " " << (int)r.doubling);
        // Works on a copy, so the global configuration keeps its budget for other tests.
        tx_cong_tid_cfg cfg = g_tx_cong_tid_cfg;
        cfg.budget = r.budget;
        tx_cong_tid t{};
        t.rate_kbps = r.rate;
        t.doubling = r.doubling;
        // A rate of zero bypasses the formula and starts from 4803900. With budget 4000000 the cap
        // below then lowers it to 4000000.
        uint64_t want = r.rate == 0 ? 4803900u : expected_single(r.rate, r.budget);
        // The minimum of 32 comes before the budget cap. Rate 1 with budget 1000 computes 0 and is
        // raised to 32.
        if (r.rate != 0 && want < 32)
            want = 32;
        if (want > r.budget)
            want = r.budget;
        // Doubling follows the cap, so the result may exceed the budget: rate 0 with budget
        // 10000000 gives 4803900, then 9607800.
        if (r.doubling)
            want *= 2;
        EXPECT_EQ(tx_cong_ctrl_tid_limit(&cfg, &t), (uint32_t)want);
    }
}

TEST(TxCongTidLimit, MultiLinkFormulaAndLinkAggregation)
{
    tx_cong_tid_cfg cfg = g_tx_cong_tid_cfg;
    cfg.ml_factor = 1000000;
    struct row {
        uint32_t rate, want;
    };
    // A non-zero rate gives floor(rate x ml_factor / 24576): rate 1 gives 1000000 / 24576 = 40 and
    // rate 100 gives 4069. A zero rate gives 24576 with this factor.
    for (const row &r : {row{0, 24576}, row{1, 40}, row{24576, 1000000}, row{12288, 500000}, row{100, 4069}}) {
        SCOPED_TRACE(r.rate);
        tx_cong_tid t{};
        t.ml = 1;
        t.doubling = 1; /* not applied to a multi-link TID */
        t.ml_rate_kbps = r.rate;
        EXPECT_EQ(tx_cong_ctrl_tid_limit(&cfg, &t), r.want);
        EXPECT_EQ(tx_cong_ctrl_ml_tid_limit(&cfg, r.rate), r.want);
    }
    /* With the aggregation switch the other links' rates add up. */
    cfg.budget = 0xFFFFFFFFu;
    tx_cong_tid t{};
    t.rate_kbps = 1000000;
    t.link_kbps[1] = 500000;
    t.ml_peer = 1;
    // Taken with the switch still off, when link 1's 500000 must be ignored. The huge budget keeps
    // the cap from hiding the difference between 1000000 and 1500000.
    const uint32_t alone = tx_cong_ctrl_tid_limit(&cfg, &t);
    cfg.ml_rate_aggr = 1;
    EXPECT_EQ(tx_cong_ctrl_tid_limit(&cfg, &t), (uint32_t)expected_single(1500000, 0xFFFFFFFFu));
    EXPECT_EQ(alone, (uint32_t)expected_single(1000000, 0xFFFFFFFFu));
}

TEST(TxCongTidLimit, BelowLimitCheck)
{
    tx_cong_tid_cfg cfg = g_tx_cong_tid_cfg;
    cfg.budget = 1000;
    tx_cong_tid t{};
    // Count and cached limit are equal on purpose: 50 is not below 50, so the check fails unless
    // something lets the TID through.
    t.count = 50;
    t.cached_limit = 50;
    cfg.mode = 1;
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 0), 1u) << "mode below 2: no limit";
    cfg.mode = 2;
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 0), 0u);
    // Bit 1 and, in the next check, bit 3 of the flags each let the TID pass although its count
    // has reached the limit.
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 1u << 1), 1u);
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 1u << 3), 1u);
    t.prio = 1; /* compared with count 0 against a fresh limit */
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 0), 1u);
    // The fresh limit used for a priority TID is not stored; the cached 50 stays.
    EXPECT_EQ(t.cached_limit, 50u);
    t.prio = 0;
    t.ml = 1;
    cfg.ml_factor = 40;
    // The fresh limit is 40 here, below the count of 50. With a zero rate the factor of 40 bounds
    // the result, where the larger factor in the earlier test gave 24576.
    EXPECT_EQ(tx_cong_ctrl_tid_below_limit(&cfg, &t, 0), 0u);
    EXPECT_EQ(t.cached_limit, 40u) << "a multi-link TID caches its fresh limit";
}

/* Message 197 on a TID with software MSDU queues. */
struct tqm_call {
    // Kind 0 is an update, whose value is the queue's new size word; kind 1 is a drop, whose value
    // is the number of frames to drop.
    uint32_t kind, qidx, value;
};
std::vector<tqm_call> g_calls;
// Keeps only bytes 4 to 7 of the parameters, read as a little-endian word.
void fake_update(wal_tid *, uint32_t qidx, const uint8_t params[20])
{
    g_calls.push_back(
        {0,
         qidx,
         (uint32_t)params[4] | (uint32_t)params[5] << 8 | (uint32_t)params[6] << 16 | (uint32_t)params[7] << 24});
}
void fake_drop(wal_tid *, uint32_t qidx, uint32_t n) { g_calls.push_back({1, qidx, n}); }

TEST(TxCongSetTidLimit, SelectorFiveUpdatesAllFiveQueuesSixAndAboveNothing)
{
    // The operations and the feature bits are globals, so both are saved here and put back at the
    // end of the test.
    const tx_cong_tqm_ops saved = g_tx_cong_tqm_ops;
    const uint8_t feat = g_tx_cong_tid_cfg.features;
    g_tx_cong_tqm_ops = {fake_update, fake_drop};
    g_tx_cong_tid_cfg.features |= TX_CONG_FEAT_TID_LIMIT;
    wal_tid tid{};
    wal_tid_tx tx{};
    sw_msduq q[5]{};
    tid.tx = &tx;
    // The TID number starts at bit 5 of tid_info, so this is TID 2; 17u << 5 further down is a
    // number above 16.
    tid.tid_info = 2u << 5;
    for (uint32_t i = 0; i < 5; i++) {
        // The low half must survive every update, as the limit goes into the upper 16 bits: 25
        // turns 0x1234 into 0x00191234.
        q[i].size = 0x1234u;
        q[i].count = 10 * i;
        tx.msduq[i] = &q[i];
    }
    tx.msduq_count = 5;
    g_calls.clear();
    EXPECT_EQ(tx_cong_ctrl_set_tid_limit(&tid, 5, 25), 5u);
    /* Queues 3 and 4 hold 30 and 40 against 25: each update of theirs is
     * followed by a drop of the excess. */
    ASSERT_EQ(g_calls.size(), 7u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(q[i].size, 25u << 16 | 0x1234u);
    EXPECT_EQ(g_calls[0].value, 25u << 16 | 0x1234u);
    EXPECT_EQ(g_calls[3].kind, 0u);
    EXPECT_EQ(g_calls[4].kind, 1u);
    EXPECT_EQ(g_calls[4].qidx, 3u);
    EXPECT_EQ(g_calls[4].value, 5u);
    EXPECT_EQ(g_calls[5].kind, 0u);
    EXPECT_EQ(g_calls[5].qidx, 4u);
    EXPECT_EQ(g_calls[6].value, 15u);
    g_calls.clear();
    // Selector 4 reaches queue 4 alone. The fake drop leaves the counts as they were, so the
    // excess is 15 again.
    EXPECT_EQ(tx_cong_ctrl_set_tid_limit(&tid, 4, 25), 1u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].value, 15u);
    for (uint32_t sel : {6u, 7u, 255u}) {
        g_calls.clear();
        EXPECT_EQ(tx_cong_ctrl_set_tid_limit(&tid, sel, 25), 0u);
        EXPECT_TRUE(g_calls.empty());
    }
    /* Through the message handler; TIDs above 16 and a missing feature bit do nothing. */
    g_calls.clear();
    // The TID travels as an integer, followed by selector 0 and limit 30, so only queue 0's size
    // is checked.
    tx_cong_ctrl_set_tid_limit_hdlr(nullptr, (uintptr_t)&tid, 0, 30);
    EXPECT_EQ(q[0].size, 30u << 16 | 0x1234u);
    tid.tid_info = 17u << 5;
    EXPECT_EQ(tx_cong_ctrl_set_tid_limit(&tid, 5, 25), 0u);
    tid.tid_info = 2u << 5;
    g_tx_cong_tid_cfg.features = 0;
    EXPECT_EQ(tx_cong_ctrl_set_tid_limit(&tid, 5, 25), 0u);
    g_tx_cong_tid_cfg.features = feat;
    g_tx_cong_tqm_ops = saved;
}

}  // namespace
