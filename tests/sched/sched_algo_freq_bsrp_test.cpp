/*
 * The combined frequency BSRP's bandwidth mask and subchannel pattern,
 * the ranging NTBR bandwidth, and the MBSSID and ranging peer grouping.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sched/sched_algo_freq_bsrp.h"

namespace {

// Builds a two-user sequence whose vdev limits, both 4, restrict nothing until a test lowers them.
// Fields not set here stay zero, and later checks rely on that, for example that a refused
// sequence still has user_pattern[0] equal to 0.
sched_bsrp_seq seq(uint32_t type, uint32_t pri_bw, uint32_t users_bw, bool multi)
{
    sched_bsrp_seq s{};
    s.seq_type = (uint8_t)type;
    s.pri_bw = (uint8_t)pri_bw;
    s.vdev_bw_limit = s.vdev_bw_limit2 = 4;
    s.multi_bw = multi ? 1u : 0u;
    s.num_users = 2;
    s.user_bw[0] = (uint8_t)users_bw;
    // The second user stays at index 0 while the first takes users_bw. Rows that expect a non-zero
    // mask with this pair show that one wide enough user suffices; the narrowest does not decide.
    s.user_bw[1] = 0;
    return s;
}

TEST(SchedFreqBsrp, TheBandwidthMaskByTypeIndexAndForm)
{
    // The configuration is shared by the tests, and some of them change rtt_single_sub or
    // ul_state_bypass, so each test that depends on it starts from the defaults.
    sched_freq_bsrp_reset();
    struct row {
        const char *what;
        sched_bsrp_seq s;
        uint32_t mask;
    };
    sched_bsrp_seq limited = seq(10, 3, 4, true);
    // The first limit stays 4, so the expected zero can only come from index 3 exceeding this one.
    limited.vdev_bw_limit2 = 2; /* types 10 and 11 take the smaller limit */
    sched_bsrp_seq bad = seq(1, 7, 4, true);
    // The multi-bandwidth form sets each bit up to the index: index 2 gives 0b111 = 0x7. The
    // single form sets the index's bit alone: 1 << 2 = 0x4. Type 8 at index 3 starts from 0xF and
    // drops bit 3, leaving 0x7.
    const row rows[] = {
        {"index 2, multi-bandwidth", seq(1, 2, 4, true), 0x7},
        {"index 2, single", seq(1, 2, 4, false), 0x4},
        {"type 8, index 3 loses bit 3", seq(8, 3, 4, true), 0x7},
        {"type 1, index 3 keeps it", seq(1, 3, 4, true), 0xF},
        {"users narrower than the index", seq(1, 3, 2, true), 0},
        {"type 10 under its second limit", limited, 0},
        {"an index past the table", bad, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(sched_algo_freq_bsrp_bw_mask(&r.s), r.mask) << r.what;
}

TEST(SchedFreqBsrp, ThePatternRecordListsEachIndexUpToTheTop)
{
    sched_bsrp_pattern p{};
    // The return value is the number of entries, one per set bit, while top is the highest set
    // bit: 0x7 gives three entries and top 2.
    EXPECT_EQ(sched_algo_bsrp_pattern_build(0x7, &p), 3u);
    EXPECT_EQ(p.top, 2u);
    EXPECT_EQ(p.mask, 0x7);
    EXPECT_EQ(p.mask_b, 0x7);
    EXPECT_EQ(p.count_a, 3u);
    // Index i spans 2^i subchannels, so its pattern has that many low bits set: index 2 spans
    // four, giving 0xF.
    const uint16_t widths[3] = {1, 3, 0xF}; /* 20, 40 and 80 MHz of subchannels */
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(p.ent[i].pattern, widths[i]) << i;
        // List position and bandwidth index coincide only because the mask 0x7 has no gaps.
        EXPECT_EQ(p.ent[i].idx_a, i);
        EXPECT_EQ(p.ent[i].end, 255u);
        EXPECT_EQ(p.idx_list[i], i);
    }
    sched_bsrp_pattern q{};
    EXPECT_EQ(sched_algo_bsrp_pattern_build(0, &q), 0u);
    // An empty mask reports 255, since 0 would mean that index 0 is the top.
    EXPECT_EQ(q.top, 255u);
    EXPECT_EQ(sched_algo_bsrp_pattern_build(0xFF, &q), 5u) << "at most five entries";
}

TEST(SchedFreqBsrp, AMaskOfZeroLeavesTheUsersUntouched)
{
    sched_freq_bsrp_reset();
    // Users at index 1 are narrower than index 3, so the bandwidth mask is zero and the call
    // returns 3.
    sched_bsrp_seq s = seq(8, 3, 1, true);
    // A non-zero marker makes any write to the users visible, even a write of zero.
    s.user_pattern[0] = s.user_pattern[1] = 0xBEEF;
    EXPECT_EQ(sched_algo_combined_freq_bsrp(&s), 3u);
    EXPECT_EQ(s.user_pattern[0], 0xBEEF);
    EXPECT_EQ(s.user_pattern[1], 0xBEEF);
    /* A mask that covers the secondary's: each user gets the pattern. */
    sched_bsrp_seq t = seq(1, 2, 4, true);
    // Index 2 gives the pattern 0xF, which contains 0x3, so the call succeeds with 0. Both users
    // get the whole pattern, including the one whose own bandwidth index is 0.
    t.sec_pat_mask = 0x3;
    EXPECT_EQ(sched_algo_combined_freq_bsrp(&t), 0u);
    EXPECT_EQ(t.user_pattern[0], 0xF);
    EXPECT_EQ(t.user_pattern[1], 0xF);
    /* One that does not: refused, users untouched. */
    sched_bsrp_seq u = seq(1, 1, 4, false);
    // Index 1 covers subchannels 0x3 and bit 2 lies outside it, so the secondary's mask is not
    // contained.
    u.sec_pat_mask = 0x4;
    EXPECT_EQ(sched_algo_combined_freq_bsrp(&u), 3u);
    EXPECT_EQ(u.user_pattern[0], 0u);
}

TEST(SchedFreqBsrp, TheRangingBandwidthOfAnNtbrSequence)
{
    sched_freq_bsrp_reset();
    struct row {
        const char *what;
        uint32_t type, pdev_bw, peer_rtt_bw, vdev, tid, mpdu_flag;
        uint32_t bw;
        bool no_limit;
    };
    // The type 6 rows leave pdev and peer at 0 yet expect 2, so those fields do not narrow that
    // type. The last two rows differ only in the MPDU flag: TID 17 alone does not lift the vdev
    // limit.
    const row rows[] = {
        {"ranging: the narrower of pdev and peer", 13, 3, 2, 4, 0, 0, 2, false},
        {"ranging under the vdev limit", 13, 3, 3, 1, 0, 0, 1, false},
        {"type 12 alike", 12, 2, 4, 4, 0, 0, 2, false},
        {"type 6 at 160 MHz uses 80", 6, 0, 0, 4, 0, 0, 2, false},
        {"a marked sounding TID ignores the vdev limit", 6, 0, 0, 1, 17, 0x40, 2, true},
        {"an unmarked one does not", 6, 0, 0, 1, 17, 0, 1, false},
    };
    /* Without the single-subchannel reduction each user takes the chosen
     * bandwidth's pattern. */
    sched_freq_bsrp_cfg_get()->rtt_single_sub = 0;
    for (const row &r : rows) {
        sched_bsrp_seq s = seq(r.type, 0, 3, false);
        s.pdev_bw = (uint8_t)r.pdev_bw;
        s.peer_rtt_bw = (uint8_t)r.peer_rtt_bw;
        // Both limits get the same value, so a row's result does not depend on which one its type
        // reads.
        s.vdev_bw_limit = s.vdev_bw_limit2 = (uint8_t)r.vdev;
        s.tid_num = (uint8_t)r.tid;
        s.first_mpdu_flag = (uint8_t)r.mpdu_flag;
        sched_algo_rtt_ntbr_select_bw(&s);
        EXPECT_EQ(s.chosen_bw, r.bw) << r.what;
        EXPECT_EQ((s.flags & SCHED_BSRP_SEQ_F_NO_VDEV_LIMIT) != 0, r.no_limit) << r.what;
        EXPECT_EQ(s.user_pattern[0], sched_algo_bw_pattern(r.bw)) << r.what;
    }
    /* With it (the default) only the lowest subchannel is kept. */
    sched_freq_bsrp_reset();
    sched_bsrp_seq m = seq(13, 0, 3, true);
    // The chosen bandwidth would be index 2, a pattern of 0xF; the reduction leaves one entry
    // holding index 0's pattern.
    m.pdev_bw = m.peer_rtt_bw = 2;
    sched_algo_rtt_ntbr_select_bw(&m);
    EXPECT_EQ(m.pat.count_a, 1u);
    EXPECT_EQ(m.user_pattern[0], sched_algo_bw_pattern(0));
}

TEST(SchedMbssid, PeersOfOneVdevAlwaysShareOthersByCapability)
{
    sched_freq_bsrp_reset();
    // Two distinct addresses serve as the identities of two vdevs; the integers' values carry no
    // meaning.
    int tx_vdev = 0, other_vdev = 0;
    struct row {
        const char *what;
        sched_mbssid_peer a, b;
        uint32_t ok, mode;
    };
    auto p = [](const void *v, uint32_t set, bool tx, bool cap) {
        sched_mbssid_peer x{};
        x.vdev = v;
        x.set_id = set;
        x.tx_bss = tx ? 1u : 0u;
        x.rxcfm = cap ? 1u : 0u;
        return x;
    };
    // The order of the pair matters. An incapable TX BSS peer as A with a capable peer elsewhere
    // as B gives mode 0; the same two swapped give mode 1.
    const row rows[] = {
        {"same vdev, neither capable", p(&tx_vdev, 1, true, false), p(&tx_vdev, 1, true, false), 1, 0},
        {"same non-TX vdev, A capable", p(&other_vdev, 1, false, true), p(&other_vdev, 1, false, false), 1, 2},
        {"same non-TX vdev, both capable", p(&other_vdev, 1, false, true), p(&other_vdev, 1, false, true), 1, 3},
        {"different sets", p(&tx_vdev, 1, true, true), p(&other_vdev, 2, true, true), 0, 0},
        {"A incapable on TX BSS, B capable", p(&tx_vdev, 1, true, false), p(&other_vdev, 1, false, true), 1, 0},
        {"A incapable off TX BSS", p(&other_vdev, 1, false, false), p(&tx_vdev, 1, true, true), 0, 0},
        {"A capable on TX BSS, B incapable elsewhere",
         p(&tx_vdev, 1, true, true),
         p(&other_vdev, 1, false, false),
         0,
         0},
        {"A capable off TX BSS, B on the TX BSS", p(&other_vdev, 1, false, true), p(&tx_vdev, 1, true, false), 1, 1},
        {"A capable off TX BSS, B capable elsewhere",
         p(&other_vdev, 1, false, true),
         p(&tx_vdev, 2 - 1, true, true),
         1,
         1},
    };
    for (const row &r : rows) {
        // The check writes ctrl_mode into its second peer, so it works on a copy of the constant
        // row.
        sched_mbssid_peer b = r.b;
        EXPECT_EQ(sched_algo_mbssid_ctrl_frm_check(&r.a, &b), r.ok) << r.what;
        EXPECT_EQ(b.ctrl_mode, r.mode) << r.what;
    }
    /* Grouping: the uplink state must match; MBSSID frames only where the
     * parameters enable them for the type. */
    sched_mbssid_peer a = p(&tx_vdev, 1, true, false), b = p(&other_vdev, 1, false, true);
    // This pair passes the control frame check with mode 0, as in the table above, so the refusal
    // on the next line comes from the parameter bits alone. Type 10 is accepted with bit 1 set.
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &b, 8, 1), 1u);
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &b, 8, 2), 0u) << "bit 0 enables types 8-9";
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &b, 10, 2), 1u);
    sched_mbssid_peer c = a;
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &c, 1, 0), 1u) << "same vdev";
    // The peers still share a vdev, so only the differing uplink state can refuse them.
    c.ul_state = 1u << 21;
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &c, 1, 0), 0u) << "another uplink state";
    sched_freq_bsrp_cfg_get()->ul_state_bypass = 1u << 4;
    EXPECT_EQ(sched_algo_peer_group_compat(&a, &c, 1, 0), 1u) << "the bypass";
    // Clears the bypass, which would otherwise stay in the shared configuration for later tests.
    sched_freq_bsrp_reset();
}

TEST(SchedRttPair, RangingPeersShareBySpatialStreamsAndMode)
{
    struct row {
        sched_rtt_peer a, b;
        uint32_t ok;
    };
    // In the second value the low bits hold the mode and the bits from 3 up the class: 0x09 is
    // mode 1, class 1, and 0x11 is mode 1, class 2. The third value holds streams from bit 3 up:
    // 0x08 is one, 0x10 two. A's class may not exceed B's, so 0x19, class 3, fails against 0x11.
    const row rows[] = {
        {{0, 0x09, 0x08}, {0, 0x11, 0x08}, 1}, /* one stream each, class 1 <= 2 */
        {{0, 0x09, 0x10}, {0, 0x11, 0x08}, 0}, /* 2 + 1 streams */
        {{1, 0x09, 0x00}, {0, 0x11, 0x00}, 0}, /* EMLSR */
        {{0, 0x01, 0x00}, {0, 0x02, 0x00}, 0}, /* other mode */
        {{0, 0x19, 0x00}, {0, 0x11, 0x00}, 0}, /* a wider class */
    };
    for (const row &r : rows)
        EXPECT_EQ(sched_algo_rtt_peer_pair_compat(&r.a, &r.b), r.ok);
}

/* A sequence takes a copy of a pattern record: its masks, top and
 * entries; a record that claims more than five entries gives five. */
TEST(SchedFreqBsrp, APatternCopyTakesAtMostFiveEntries)
{
    sched_bsrp_pattern src{};
    ASSERT_EQ(sched_algo_bsrp_pattern_build(0x7, &src), 3u);
    sched_bsrp_pattern dst;
    // Filling the target with 0xAB shows that the copy sets every checked field itself, and that
    // it clears the entry after the count instead of leaving old bytes there.
    memset(&dst, 0xAB, sizeof(dst));
    sched_algo_ru_pattern_copy(&dst, &src);
    EXPECT_EQ(dst.mask, src.mask);
    EXPECT_EQ(dst.mask_b, src.mask_b);
    EXPECT_EQ(dst.top, src.top);
    EXPECT_EQ(dst.count_a, 3u);
    EXPECT_EQ(dst.count_b, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(dst.ent[i].pattern, src.ent[i].pattern) << i;
        EXPECT_EQ(dst.idx_list[i], src.idx_list[i]) << i;
    }
    EXPECT_EQ(dst.ent[3].pattern, 0u) << "no entry past the count";
    // The record has room for SCHED_BSRP_PAT_ENTRIES entries, so an unclamped count of 200 would
    // run past the arrays of both records.
    src.count_a = 200;
    sched_algo_ru_pattern_copy(&dst, &src);
    EXPECT_EQ(dst.count_a, SCHED_BSRP_PAT_ENTRIES);
}

}  // namespace
