// The multi-user rate state of modes 2 and 3: its records by RU size
// class, the completion update that the single-user update hands such
// completions to, and the candidate lists around a reference rate.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_timer.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_ofdma.h"
#include "wal/wal_rate.h"

namespace rc_ofdma_state_test {

uint32_t he_rix(uint32_t nss, uint32_t mcs, uint32_t bw = 0)
{
    return rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, nss, mcs), bw);
}

/* A series as the completion hands it over. */
rc_txcomp_series series(uint32_t nss, uint32_t mcs, uint16_t frames, uint16_t bad)
{
    rc_txcomp_series s{};
    s.rate_code = (uint16_t)wal_rc_make(WAL_RATE_PREAMBLE_HE, nss, mcs);
    s.nFrames = frames;
    s.nBad = bad;
    s.retries = 1;
    s.ack = bad < frames ? 1u : 0u;
    return s;
}

class RcOfdmaState : public ::testing::Test {
protected:
    rc_node node{};
    rc_ctx ctx{};

    void SetUp() override
    {
        rc_cfg_defaults();
        rc_ofdma_state_init(&node.mu_state);
        ctx.table = &wal_rate_table;
        ctx.node = &node;
        ctx.tx_mode = 2;
    }
    void TearDown() override { rc_cfg_defaults(); }
    static int traces() { return cmnos_error_trace_get()->index; }
};

TEST_F(RcOfdmaState, EachRuSizeFindsTheRecordOfItsClass)
{
    EXPECT_EQ(node.mu_state.header, RC_OFDMA_STATE_MAGIC);
    for (uint32_t size = 0; size <= 16; size++) {
        rc_ofdma_user *u = rc_ofdma_user_of(&node.mu_state, size);
        const uint32_t m = rc_ofdma_ru_mask_idx(size);
        if (m == 0) {
            EXPECT_EQ(u, nullptr) << size;
            continue;
        }
        ASSERT_NE(u, nullptr) << size;
        EXPECT_EQ(u->mask_idx, m) << size;
        EXPECT_EQ(u->ref_rix, RC_OFDMA_RIX_NONE) << size;
    }
    /* Every record is a class of its own. */
    for (uint32_t i = 0; i < RC_OFDMA_CLASSES; i++)
        for (uint32_t j = i + 1; j < RC_OFDMA_CLASSES; j++)
            EXPECT_NE(node.mu_state.user[i].mask_idx, node.mu_state.user[j].mask_idx);
    rc_ofdma_state never{};
    EXPECT_EQ(rc_ofdma_user_of(&never, 1), nullptr) << "an uninitialised state has no records";
}

struct update_case {
    const char *name;
    uint32_t ru_size;
    rc_txcomp_series s;
    uint32_t bw;
    bool taken;
};

TEST_F(RcOfdmaState, ACompletionUpdatesOnlyTheRecordOfItsRuSize)
{
    const update_case cases[] = {
        {"MCS 5 on a small RU", 1, series(0, 5, 10, 5), 0, true},
        {"MCS 3 on a larger RU", 9, series(1, 3, 20, 0), 0, true},
        {"no RU size", 0, series(0, 5, 10, 5), 0, false},
        {"an RU size beyond the table", 16, series(0, 5, 10, 5), 0, false},
        {"no rate", 1, series(0, 5, 10, 5), 7, false},
    };
    for (const update_case &c : cases) {
        SCOPED_TRACE(c.name);
        rc_ofdma_state_init(&node.mu_state);
        const rc_ofdma_state before = node.mu_state;
        rc_txcomp_series s = c.s;
        s.bw_word = c.bw << 21;
        if (!c.taken && c.bw == 7)
            s.rate_code = 0;
        ctx.ru_size = c.ru_size;
        const int trace = traces();
        rc_ofdma_update(nullptr, &ctx, &s);
        if (!c.taken) {
            EXPECT_NE(traces(), trace);
            EXPECT_EQ(memcmp(&before, &node.mu_state, sizeof(before)), 0);
            continue;
        }
        const rc_ofdma_user *u = rc_ofdma_user_of(&node.mu_state, c.ru_size);
        const uint32_t rix = rt_code_to_index(s.rate_code, 0);
        EXPECT_EQ(u->ref_rix, rix);
        EXPECT_EQ(u->rc_mode, 2u);
        EXPECT_EQ(rc_ofdma_per_of(u, rix) != 0, c.s.nBad != 0);
        EXPECT_EQ(u->complMismatchCnt, 0);
        for (uint32_t i = 0; i < RC_OFDMA_CLASSES; i++) {
            if (&node.mu_state.user[i] == u)
                continue;
            EXPECT_EQ(memcmp(&before.user[i], &node.mu_state.user[i], sizeof(rc_ofdma_user)), 0) << i;
        }
        /* The candidate lists stand on either side of the reference. */
        const uint32_t ref_kbps = wal_rate_table.rows[rix].kbps[0];
        for (uint32_t i = 0; i < u->n_higher; i++)
            EXPECT_GT(wal_rate_table.rows[u->higher[i]].kbps[0], ref_kbps) << i;
        for (uint32_t i = 0; i < u->n_lower; i++)
            EXPECT_LT(wal_rate_table.rows[u->lower[i]].kbps[0], ref_kbps) << i;
    }
}

TEST_F(RcOfdmaState, ARateOtherThanTheReferenceCountsAsAMismatchAndAModeChangeMovesTheReference)
{
    ctx.ru_size = 1;
    rc_txcomp_series s = series(0, 5, 10, 0);
    rc_ofdma_update(nullptr, &ctx, &s);
    const rc_ofdma_user *u = rc_ofdma_user_of(&node.mu_state, 1);
    ASSERT_EQ(u->ref_rix, he_rix(0, 5));
    rc_txcomp_series other = series(0, 2, 10, 0);
    rc_ofdma_update(nullptr, &ctx, &other);
    rc_ofdma_update(nullptr, &ctx, &other);
    EXPECT_EQ(u->complMismatchCnt, 2);
    EXPECT_EQ(u->ref_rix, he_rix(0, 5));
    /* The same record used in MU-MIMO takes the rate of its first
     * completion there. */
    ctx.tx_mode = 3;
    rc_ofdma_update(nullptr, &ctx, &other);
    EXPECT_EQ(u->ref_rix, he_rix(0, 2));
    EXPECT_EQ(u->rc_mode, 3u);
    EXPECT_EQ(u->complMismatchCnt, 0);
}

TEST_F(RcOfdmaState, WithTheMinimumStayOnFailuresAreCountedInTheRecord)
{
    g_ratectrl_cfg.ofdma_min_stay = 1;
    ctx.ru_size = 1;
    for (uint32_t i = 0; i < 25; i++) {
        rc_txcomp_series s = series(0, 5, 4, i < 10 ? 4 : 0);
        rc_ofdma_update(nullptr, &ctx, &s);
    }
    rc_ofdma_user *u = rc_ofdma_user_of(&node.mu_state, 1);
    /* The first completion set the reference, which clears the counters:
     * 24 completions with 9 failures are counted. */
    EXPECT_EQ(u->total, 24u);
    EXPECT_EQ(u->failures, 9u);
    const uint32_t stay = u->min_stay_ms;
    rc_ofdma_min_stay(u, u->last_compl_ms, 1);
    EXPECT_EQ(u->min_stay_ms, stay * 5 < g_ratectrl_cfg.min_stay_max_ms ? stay * 5 : g_ratectrl_cfg.min_stay_max_ms);
}

TEST_F(RcOfdmaState, TheSingleUserUpdateHandsModesTwoAndThreeToThePerUserRecords)
{
    for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        rc_ofdma_state_init(&node.mu_state);
        ctx.tx_mode = mode;
        ctx.ru_size = 5;
        rc_txcomp_series s = series(0, 7, 10, 1);
        const uint32_t before = rc_ofdma_user_updates();
        _rcUpdate_HT(nullptr, &ctx, &s, nullptr, 0);
        EXPECT_EQ(rc_ofdma_user_updates(), before + 1);
        EXPECT_EQ(rc_ofdma_user_of(&node.mu_state, 5)->ref_rix, he_rix(0, 7));
    }
}

/* A station's trigger-based answer leaves the RU size's reference rate as
 * the node's uplink rate, which the node gives at any bandwidth; a
 * downlink multi-user completion leaves the uplink rates alone. */
TEST_F(RcOfdmaState, AStationsAnswerLeavesItsUplinkRateForItsNextTriggers)
{
    memset(node.ul_ru_rix, 0xFF, sizeof(node.ul_ru_rix));
    EXPECT_EQ(rc_node_ul_rix(&node, 0), RC_RIX_NONE) << "none learned";
    struct row {
        uint32_t uplink, ru_size, mcs;
        int32_t want_mcs; /* the uplink rate's MCS, -1 none */
    } rows[] = {
        {0, 3, 9, -1}, /* downlink OFDMA */
        {1, 3, 4, 4},  /* 106 tones */
        {1, 5, 6, 6},  /* 242 tones: the widest learned */
        {1, 3, 8, 6},  /* a smaller RU later: the widest still decides */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mcs);
        ctx.uplink = r.uplink;
        ctx.ru_size = r.ru_size;
        ctx.tx_mode = 2;
        rc_ofdma_state_init(&node.mu_state);
        rc_txcomp_series s = series(1, r.mcs, 3, 0);
        _rcUpdate_HT(nullptr, &ctx, &s, nullptr, 0);
        for (uint32_t bw = 0; bw < 3; bw++) {
            const int32_t rix = rc_node_ul_rix(&node, bw);
            if (r.want_mcs < 0) {
                EXPECT_EQ(rix, RC_RIX_NONE);
                continue;
            }
            EXPECT_EQ(rix, (int32_t)he_rix(1, (uint32_t)r.want_mcs, bw)) << bw;
        }
    }
    EXPECT_EQ(rc_node_ul_rix(&node, BW_CNT), RC_RIX_NONE) << "no bandwidth past the table";
}

TEST(RcOfdmaCandidates, OnlyValidRatesOnTheRightSideOfTheReference)
{
    rc_ofdma_state st;
    rc_ofdma_state_init(&st);
    const rc_ofdma_user *u = &st.user[0];
    const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, u->mask_idx);
    const uint32_t ref = first + 4;
    uint16_t out[8];
    const uint32_t n_all = rc_ofdma_candidates(nullptr, u, ~0ull, ref, 2, out, 8, 0, 1);
    ASSERT_GT(n_all, 0u);
    const uint32_t ref_kbps = wal_rate_table.rows[ref].kbps[0];
    for (uint32_t i = 0; i < n_all; i++)
        EXPECT_GT(wal_rate_table.rows[out[i]].kbps[0], ref_kbps);
    /* One a row with only-first; none from an empty mask; none for a rix
     * beyond the table. */
    EXPECT_LE(rc_ofdma_candidates(nullptr, u, ~0ull, ref, 2, out, 8, 1, 1), 2u);
    EXPECT_EQ(rc_ofdma_candidates(nullptr, u, 0, ref, 2, out, 8, 0, 1), 0u);
    EXPECT_EQ(rc_ofdma_candidates(nullptr, u, ~0ull, 412, 2, out, 8, 0, 1), 0u);
    /* The mask decides: without the first faster rate it is not listed. */
    const uint32_t first_faster = out[0];
    const uint64_t mask = ~(1ull << (first_faster - first));
    const uint32_t n = rc_ofdma_candidates(nullptr, u, mask, ref, 2, out, 8, 0, 1);
    for (uint32_t i = 0; i < n; i++)
        EXPECT_NE(out[i], first_faster);
    const uint32_t n_low = rc_ofdma_candidates(nullptr, u, ~0ull, ref, 2, out, 8, 0, 0);
    for (uint32_t i = 0; i < n_low; i++)
        EXPECT_LT(wal_rate_table.rows[out[i]].kbps[0], ref_kbps);
}

}  // namespace rc_ofdma_state_test

namespace rc_ofdma_state_test {

/* The kbit/s of a rix. */
uint32_t kbps(uint32_t rix) { return wal_rate_table.rows[rix].kbps[0]; }

/* The per-user choice after a completion: a clean reference moves to the
 * best faster candidate and halves the minimum stay; a failing reference
 * with no faster candidate is not lowered while it is younger than its
 * minimum stay, and is lowered to the best slower candidate after. */
TEST_F(RcOfdmaState, ThePerUserChoiceRaisesACleanRateAndLowersAFailingOneOnlyAfterItsStay)
{
    ctx.ru_size = 5;
    const uint32_t t0 = (uint32_t)cmnos_time_ms();
    rc_ofdma_user *u = rc_ofdma_user_of(&node.mu_state, ctx.ru_size);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(rc_ofdma_rate_find(&ctx, t0), RC_OFDMA_RIX_NONE) << "no reference yet";

    rc_txcomp_series clean = series(0, 5, 10, 0);
    rc_ofdma_update(nullptr, &ctx, &clean);
    ASSERT_EQ(u->ref_rix, he_rix(0, 5));
    ASSERT_GT(u->n_higher, 0u);
    uint32_t fastest = u->higher[0];
    for (uint32_t i = 0; i < u->n_higher; i++)
        if (kbps(u->higher[i]) > kbps(fastest))
            fastest = u->higher[i];
    const uint32_t stay = u->min_stay_ms;
    EXPECT_EQ(rc_ofdma_rate_find(&ctx, t0), fastest);
    EXPECT_EQ(u->ref_rix, fastest);
    EXPECT_EQ(u->prev_ref_rix, he_rix(0, 5));
    EXPECT_EQ(u->min_stay_ms, stay / 2 > 50 ? stay / 2 : 50u) << "a faster rate halves the stay";

    /* The fastest two-stream rate fails every frame. */
    rc_ofdma_state_init(&node.mu_state);
    u = rc_ofdma_user_of(&node.mu_state, ctx.ru_size);
    rc_txcomp_series bad = series(1, 13, 10, 10);
    for (int i = 0; i < 8; i++)
        rc_ofdma_update(nullptr, &ctx, &bad);
    const uint32_t top = he_rix(1, 13);
    ASSERT_EQ(u->ref_rix, top);
    ASSERT_EQ(u->n_higher, 0u) << "nothing faster";
    ASSERT_GT(u->n_lower, 0u);
    ASSERT_GT(rc_ofdma_per_of(u, top), 50u);
    const uint32_t start = u->cur_rate_start_ms;
    EXPECT_EQ(rc_ofdma_rate_find(&ctx, start + u->min_stay_ms), top) << "within its stay";
    EXPECT_EQ(u->flags & 1u, 0u);
    uint32_t best_lower = u->lower[0];
    for (uint32_t i = 0; i < u->n_lower; i++)
        if (kbps(u->lower[i]) > kbps(best_lower))
            best_lower = u->lower[i];
    const uint32_t lowered = rc_ofdma_rate_find(&ctx, start + u->min_stay_ms + 1);
    EXPECT_EQ(lowered, best_lower);
    EXPECT_LT(kbps(lowered), kbps(top));
    EXPECT_EQ(u->ref_rix, lowered);
    EXPECT_EQ(u->break_even_per, 100u) << "a slower rate";
}

/* The downlink rate of an RU: the reference of its size class at the
 * user's bandwidth, else the user's own rate. */
TEST_F(RcOfdmaState, ADownlinkUserGoesAtTheReferenceOfItsRuSizeClass)
{
    ctx.ru_size = 4; /* the records count sizes from 1: RU size index 3 */
    rc_txcomp_series s = series(1, 4, 10, 0);
    rc_ofdma_update(nullptr, &ctx, &s);
    const uint16_t own = (uint16_t)he_rix(0, 9, 2);
    struct row {
        const char *what;
        uint32_t ru_size_idx;
        const rc_node *n;
        uint16_t rix, want;
    } rows[] = {
        {"the class's reference at 80 MHz", 3, &node, own, (uint16_t)he_rix(1, 4, 2)},
        {"at 20 MHz", 3, &node, (uint16_t)he_rix(0, 9, 0), (uint16_t)he_rix(1, 4, 0)},
        {"a size of the same class", 2, &node, own, (uint16_t)he_rix(1, 4, 2)},
        {"a class without a reference", 8, &node, own, own},
        {"no node", 3, nullptr, own, own},
        {"an RU size past the table", 16, &node, own, own},
        {"a rix past the table", 3, &node, 412, 412},
    };
    for (const row &r : rows)
        EXPECT_EQ(ratectrl_dl_ru_rate_get(r.ru_size_idx, r.n, r.rix), r.want) << r.what;
}

}  // namespace rc_ofdma_state_test
