/*
 * The OFDMA RU allocator: its RU vocabulary and tone map, the mode
 * sequence, user selection, sizing, placement and signalling, PPDU
 * durations and the M-versus-N comparison, called directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "phy/wal_ru.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_ofdma.h"
#include "sched/ru_alloc.h"
#include "sched/ru_alloc_testing.h"
#include "tests/support/ru_alloc_fixture.h"
#include "wal/wal_rate.h"
#include "whal/whal_chan_switch.h"

namespace {

struct unit_range {
    uint32_t n, f0, l0, f1, l1;
};
unit_range units_of(uint32_t size, uint32_t idx)
{
    uint8_t rec[WAL_RU_REC_LEN];
    unit_range r{};
    r.n = wal_ru_table_lookup(size, idx, rec);
    const uint32_t f = rec[0] | rec[1] << 8, l = rec[2] | rec[3] << 8;
    if (r.n == 1)
        r.f0 = f, r.l0 = l;
    else
        r.f0 = f & 0xFF, r.f1 = f >> 8, r.l0 = l & 0xFF, r.l1 = l >> 8;
    return r;
}

uint32_t popcount64(uint64_t v) { return (uint32_t)__builtin_popcountll(v); }

}  // namespace

/* ---- the vocabulary and the tone map ------------------------------------------------------------ */

TEST(RuTables, ToneMapPresetsAndMarks)
{
    ru_tone_map m;
    ru_alloc_tone_map_init(&m, 0, RU_GEN_HE);
    EXPECT_EQ(m.n_words, 1u);
    EXPECT_EQ(64u - popcount64(m.bits[0]), 9u);
    EXPECT_EQ(popcount64(m.bits[0]), 55u);
    EXPECT_EQ(ru_alloc_tone_map_is_free(&m, 5, 0), 1u);
    ru_alloc_tone_map_mark(&m, 5, 0);
    EXPECT_EQ(ru_alloc_tone_map_next_free(&m, 0, -1), -1);
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_EQ(ru_alloc_tone_map_is_free(&m, 0, i), 0u) << i;

    ru_alloc_tone_map_init(&m, 4, RU_GEN_EHT);
    EXPECT_EQ(m.n_words, 3u);
    EXPECT_EQ(m.bits[0], 0u);
    EXPECT_EQ(m.bits[1], 0u);
    EXPECT_EQ(m.bits[2], ~0ull << (148 - 128));
    EXPECT_EQ(ru_alloc_tone_map_is_free(&m, 0, 55), 1u);
    uint32_t sz = 99;
    EXPECT_EQ(ru_alloc_tone_map_claim(&m, 55, 0, &sz), -1);
    EXPECT_EQ(ru_alloc_tone_map_is_free(&m, 0, 55), 1u);
    EXPECT_EQ(ru_alloc_tone_map_claim(&m, 54, 0, &sz), 54);
    EXPECT_EQ(sz, 0u);
    /* the 26-tone search jumps over used units across words */
    for (uint32_t u = 0; u < 70; u++)
        ru_alloc_tone_map_mark(&m, 0, u);
    EXPECT_EQ(ru_alloc_tone_map_next_free(&m, 0, 0), 70);
}

/* Every bandwidth of both generations: the map starts with exactly the
 * bandwidth's 26-tone units free and every unit past them, up to the end
 * of its last word, in use. */
TEST(RuTables, ToneMapStartsWithTheBandwidthsUnitsFree)
{
    for (uint32_t gen = RU_GEN_HE; gen <= RU_GEN_EHT; gen++) {
        for (uint32_t bw = 0; bw < RU_BWS; bw++) {
            if (gen == RU_GEN_HE && bw == 4)
                continue;
            ru_tone_map m;
            ru_alloc_tone_map_init(&m, bw, gen);
            const uint32_t units = wal_ru26_count(bw, gen);
            ASSERT_NE(units, 0u) << bw;
            EXPECT_EQ(m.n_words, (units + 63) / 64) << "bw " << bw << " gen " << gen;
            for (uint32_t u = 0; u < 64 * RU_TONE_WORDS; u++) {
                const bool used = ((m.bits[u / 64] >> (u % 64)) & 1u) != 0;
                EXPECT_EQ(used, u >= units && u < 64 * m.n_words) << "bw " << bw << " gen " << gen << " unit " << u;
            }
            EXPECT_EQ(ru_alloc_tone_map_next_free(&m, 0, (int32_t)units - 1), (int32_t)units - 1) << bw;
        }
    }
}

/* Over random tone maps of every bandwidth of both generations, every
 * RU of every size (and an index past each size's count) reads free
 * exactly when each unit of its pieces lies inside the map's words and
 * none is in use; marking it sets exactly those units; the search from
 * index 0 finds the first RU of the size that reads free.  Units that straddle a word
 * boundary and pieces of two-piece RUs are covered. */
TEST(RuTables, ToneMapReadsAndMarksEveryRusOwnUnits)
{
    std::mt19937 rng(154u);
    for (uint32_t gen = RU_GEN_HE; gen <= RU_GEN_EHT; gen++) {
        for (uint32_t bw = 0; bw < RU_BWS; bw++) {
            if (gen == RU_GEN_HE && bw == 4)
                continue;
            for (uint32_t round = 0; round < 40; round++) {
                ru_tone_map m;
                ru_alloc_tone_map_init(&m, bw, gen);
                /* From a map with nothing in use to one with most units in use. */
                const uint32_t density = round % 8;
                for (uint32_t w = 0; w < m.n_words; w++)
                    for (uint32_t b = 0; b < 64; b++)
                        if (rng() % 8 < density)
                            m.bits[w] |= 1ull << b;
                auto used = [&](uint32_t u) { return u >= 64 * m.n_words || ((m.bits[u / 64] >> (u % 64)) & 1u); };
                for (uint32_t size = 0; size < RU_SIZES; size++) {
                    const uint32_t count = ru_alloc_ru_count(bw, size, gen);
                    int32_t first_free = -1;
                    for (uint32_t idx = 0; idx <= count; idx++) {
                        const unit_range r = units_of(size, idx);
                        const uint32_t f[2] = {r.f0, r.f1}, l[2] = {r.l0, r.l1};
                        bool free = true;
                        uint64_t want[RU_TONE_WORDS] = {m.bits[0], m.bits[1], m.bits[2]};
                        for (uint32_t k = 0; k < r.n; k++)
                            for (uint32_t u = f[k]; u <= l[k]; u++) {
                                free = free && !used(u);
                                if (u < 64 * m.n_words)
                                    want[u / 64] |= 1ull << (u % 64);
                            }
                        SCOPED_TRACE(testing::Message() << "gen " << gen << " bw " << bw << " size " << size
                                                        << " index " << idx << " round " << round);
                        EXPECT_EQ(ru_alloc_tone_map_is_free(&m, size, idx), free ? 1u : 0u);
                        if (free && first_free < 0 && idx < count)
                            first_free = (int32_t)idx;
                        ru_tone_map marked = m;
                        ru_alloc_tone_map_mark(&marked, size, idx);
                        for (uint32_t w = 0; w < RU_TONE_WORDS; w++)
                            EXPECT_EQ(marked.bits[w], want[w]) << "word " << w;
                    }
                    if (count != 0)
                        EXPECT_EQ(ru_alloc_tone_map_next_free(&m, size, 0), first_free)
                            << "gen " << gen << " bw " << bw << " size " << size << " round " << round;
                }
            }
        }
    }
}

TEST(RuTables, SizesFromUnitsAndTones)
{
    EXPECT_EQ(ru_alloc_units_to_ru_size(1, 19), 8u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(0, 19), 6u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(3, 19), 7u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(1, 0), 0u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(1, 1), 0u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(1, 2), 1u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(4, 27), 7u);
    EXPECT_EQ(ru_alloc_units_to_ru_size(7, 19), ru_alloc_units_to_ru_size(2, 19));
    EXPECT_EQ(ru_alloc_tones_to_ru_size(1722, RU_GEN_EHT), 10);
    EXPECT_EQ(ru_alloc_tones_to_ru_size(1722, RU_GEN_HE), -1);
    EXPECT_EQ(ru_alloc_tones_to_ru_size(6, RU_GEN_HE), 11);
    EXPECT_EQ(ru_alloc_tones_to_ru_size(1992, RU_GEN_HE), 11);
    EXPECT_EQ(ru_alloc_per_ru_power(10, 5, 2), 10 + 6);
    EXPECT_EQ(ru_alloc_per_ru_power(10, 8, 0), 10);
}

/* The RUs of every size at every bandwidth lie inside the bandwidth's
 * units, cover as many units as the size has (a piece may step over an
 * 80 MHz centre unit), and are distinct; the 26-tone units of 802.11ax
 * and 802.11be: 80 MHz segments of 37 units whose centre units 18, 55,
 * 92 and 129 belong to no RU52. */
TEST(RuTables, GeometryAgainstTheStandards)
{
    static const uint32_t k_units[5] = {9, 18, 37, 74, 148};
    for (uint32_t gen = 0; gen < 2; gen++)
        for (uint32_t bw = 0; bw < (gen ? 5u : 4u); bw++) {
            EXPECT_EQ(wal_ru26_count(bw, gen), k_units[bw]);
            for (uint32_t s = 0; s < RU_SIZES; s++) {
                const uint32_t n = ru_alloc_ru_count(bw, s, gen);
                std::set<std::vector<uint32_t>> seen;
                for (uint32_t i = 0; i < n; i++) {
                    const unit_range r = units_of(s, i);
                    ASSERT_GE(r.n, 1u) << s << " " << i;
                    const uint32_t last = r.n == 2 ? r.l1 : r.l0;
                    EXPECT_LT(last, k_units[bw]) << "size " << s << " index " << i << " bw " << bw;
                    uint32_t covered = r.l0 - r.f0 + 1 + (r.n == 2 ? r.l1 - r.f1 + 1 : 0);
                    /* a centre unit belongs to the RU only with its whole 80 MHz */
                    for (uint32_t c = 0; c < 4; c++) {
                        const uint32_t u = 37 * c + 18, lo = 37 * c, hi = lo + 36;
                        const bool in = (u > r.f0 && u < r.l0) || (r.n == 2 && u > r.f1 && u < r.l1);
                        const bool whole = (r.f0 <= lo && r.l0 >= hi) || (r.n == 2 && r.f1 <= lo && r.l1 >= hi);
                        if (s != 0 && in && !whole)
                            covered--;
                    }
                    EXPECT_EQ(covered, ru_alloc_size_units(s)) << "size " << s << " index " << i;
                    EXPECT_TRUE(seen.insert({r.f0, r.l0, r.f1, r.l1}).second);
                }
            }
        }
    EXPECT_EQ(wal_ru26_count(4, 0), 9u);
    EXPECT_EQ(ru_alloc_ru_count(4, 10, RU_GEN_EHT), 0u);
    EXPECT_EQ(ru_alloc_ru_count(3, 10, RU_GEN_EHT), 8u);
    for (uint32_t c : {18u, 55u, 92u, 129u})
        EXPECT_EQ(ru_alloc_unit_to_ru_index(c, 1, RU_GEN_EHT), -1) << c;
    EXPECT_EQ(ru_alloc_unit_to_ru_index(23, 5, RU_GEN_HE), 2);
    const unit_range r52 = units_of(1, 1), r106 = units_of(3, 1), r484 = units_of(6, 1), r996 = units_of(8, 1);
    EXPECT_EQ(r52.f0, 2u);
    EXPECT_EQ(r52.l0, 3u);
    EXPECT_EQ(r106.f0, 5u);
    EXPECT_EQ(r106.l0, 8u);
    EXPECT_EQ(r484.f0, 19u);
    EXPECT_EQ(r484.l0, 36u);
    EXPECT_EQ(r996.f0, 37u);
    EXPECT_EQ(r996.l0, 73u);
    /* small MRUs: 52+26 and 106+26 inside one channel */
    const unit_range m1 = units_of(2, 1), m4 = units_of(4, 1);
    EXPECT_EQ(m1.f0, 2u);
    EXPECT_EQ(m1.l0, 4u);
    EXPECT_EQ(m4.f0, 4u);
    EXPECT_EQ(m4.l0, 8u);
    /* large MRUs: 484+242 (80 MHz less channel 1) has two pieces;
     * 3x996 less the second 80 MHz too */
    const unit_range l7 = units_of(7, 1), l13 = units_of(13, 1);
    EXPECT_EQ(l7.n, 2u);
    EXPECT_EQ(l7.f0, 0u);
    EXPECT_EQ(l7.l0, 8u);
    EXPECT_EQ(l7.f1, 19u);
    EXPECT_EQ(l7.l1, 36u);
    EXPECT_EQ(l13.n, 2u);
    EXPECT_EQ(l13.l0, 36u);
    EXPECT_EQ(l13.f1, 74u);
    uint8_t rec[WAL_RU_REC_LEN];
    EXPECT_EQ(wal_ru_table_lookup(10, 8, rec), 0u);
    EXPECT_EQ(wal_ru_table_lookup(16, 0, rec), 0u);
}

TEST(RuTables, AllowedRus)
{
    ru_user_limits lim{};
    lim.chan_mask = 0x1;
    lim.centre_ok = 0;
    EXPECT_EQ(ru_alloc_ru_allowed(0, 0, 4, &lim, 0, RU_GEN_HE), 0u);
    lim.centre_ok = 1;
    EXPECT_EQ(ru_alloc_ru_allowed(0, 0, 4, &lim, 0, RU_GEN_HE), 1u);
    EXPECT_EQ(ru_alloc_ru_allowed(2, 5, 1, &lim, 0, RU_GEN_HE), 0u);
    EXPECT_EQ(ru_alloc_ru_allowed(2, 0, 18, &lim, 0, RU_GEN_HE), 0u);
    lim.chan_mask = 0x3;
    EXPECT_EQ(ru_alloc_ru_allowed(2, 0, 18, &lim, 0, RU_GEN_HE), 1u);
    EXPECT_EQ(ru_alloc_ru_allowed(2, 0, 18, &lim, 0, RU_GEN_EHT), 0u);
    lim.seg_mask = 0x1;
    EXPECT_EQ(ru_alloc_ru_allowed(2, 6, 0, &lim, 1, RU_GEN_HE), 0u);
}

/* The limits of a 20 MHz-only peer, and of every user of a punctured HE
 * 80 MHz pattern, carry an allowed-RU table that the placement check
 * applies on top of the channel mask; any other 80 MHz mask has no limit
 * set. */
TEST(RuAllowedTables, UserLimitsCarryTheTableThePlacementChecks)
{
    struct ru_case {
        uint32_t gen, bw, chan_mask, cap, caps, pri20;
        bool admitted;
        uint32_t size, index; /* an RU the channels allow */
        bool allowed;         /* and whether the user may have it */
    };
    /* The channels of every RU below are the user's. */
    const ru_case k_cases[] = {
        /* the centre 26-tone RU of a 20 MHz-only HE peer's channel */
        {RU_GEN_HE, 1, 0x3, 0, 0, 0, true, 0, 4, false},
        {RU_GEN_HE, 1, 0x3, 0, 0, 0, true, 0, 3, true},
        /* an 80 MHz-capable HE peer on the full 80 MHz: no table */
        {RU_GEN_HE, 2, 0xF, 2, 0, 0, true, 1, 4, true},
        /* a 20 MHz-only HE peer on channel 1 of 80 MHz: the 52-tone RU
         * that starts at the channel's low edge is refused, the next kept */
        {RU_GEN_HE, 2, 0xF, 0, RU_CAP_HE_W5, 1, true, 1, 4, false},
        {RU_GEN_HE, 2, 0xF, 0, RU_CAP_HE_W5, 1, true, 1, 5, true},
        /* punctured channel 2: channel 3's 242-tone RU is kept */
        {RU_GEN_HE, 2, 0xB, 2, 0, 0, true, 5, 3, true},
        /* punctured channel 0: the 484-tone RU of channels 2-3 is kept;
         * channel 1's 242-tone RU and the 26-tone RUs of its lower half
         * are refused */
        {RU_GEN_HE, 2, 0xE, 2, 0, 1, true, 6, 1, true},
        {RU_GEN_HE, 2, 0xE, 2, 0, 1, true, 5, 1, false},
        {RU_GEN_HE, 2, 0xE, 2, 0, 1, true, 0, 12, false},
        {RU_GEN_HE, 2, 0xE, 2, 0, 1, true, 0, 14, true},
        /* two channels punctured: no limit set */
        {RU_GEN_HE, 2, 0x3, 2, 0, 0, false, 0, 0, false},
        /* EHT 20 MHz-only peers at 160 and 320 MHz: the 52+26 MRUs of
         * channel 0 alternate */
        {RU_GEN_EHT, 3, 0xFF, 0, 0, 0, true, 2, 0, true},
        {RU_GEN_EHT, 3, 0xFF, 0, 0, 0, true, 2, 1, false},
        {RU_GEN_EHT, 4, 0xFFFF, 0, 0, 0, true, 3, 1, true},
        {RU_GEN_EHT, 4, 0xFFFF, 0, RU_CAP_EHT_NO_320, 0, false, 0, 0, false},
        /* an EHT 320 MHz-capable peer: no table, size 10 allowed */
        {RU_GEN_EHT, 4, 0xFFFF, 4, 0, 0, true, 10, 0, true},
    };
    for (const ru_case &k : k_cases) {
        SCOPED_TRACE(testing::Message() << "gen " << k.gen << " bw " << k.bw << " mask " << k.chan_mask << " cap "
                                        << k.cap << " size " << k.size << " index " << k.index);
        RuAllocRig rig(k.gen);
        rig.ctx.freq = 5180;
        rig.ctx.pri20 = k.pri20;
        rig.pattern(0, k.bw, k.chan_mask);
        rig.add(3000, 7, k.cap);
        rig.peer[0].caps |= k.caps;
        ru_alloc_state st{};
        st.bw = (uint8_t)k.bw;
        st.chan_mask = (uint16_t)k.chan_mask;
        ru_user_limits lim{};
        ASSERT_EQ(ru_alloc_user_limits(&rig.ctx, &rig.peer[0], &st, 0, &lim), k.admitted ? 1u : 0u);
        if (!k.admitted)
            continue;
        EXPECT_EQ(lim.allowed != nullptr, k.cap < k.bw || (k.gen == RU_GEN_HE && k.chan_mask != 0xFu && k.bw == 2));
        lim.centre_ok = 1;
        EXPECT_EQ(ru_alloc_ru_allowed(k.bw, k.size, k.index, &lim, 0, k.gen), k.allowed ? 1u : 0u);
    }
}

/* Every table refuses size 10 and what lies past its bitmaps, and its
 * 26-tone RUs stay inside its bandwidth's units. */
TEST(RuAllowedTables, SizeTenAndIndexesPastTheBitmapsAreRefused)
{
    for (uint32_t id = 0; id < RU_ALLOWED_TABLES; id++) {
        const ru_allowed_rus *t = ru_alloc_allowed_table(id);
        ASSERT_NE(t, nullptr);
        ASSERT_LT(t->bw, RU_BWS);
        for (uint32_t i = 0; i < 64; i++)
            EXPECT_EQ(ru_alloc_allowed_has(t, 10, i), 0u);
        EXPECT_EQ(ru_alloc_allowed_has(t, 0, 192), 0u);
        EXPECT_EQ(ru_alloc_allowed_has(t, 1, 64), 0u);
        EXPECT_EQ(ru_alloc_allowed_has(t, RU_SIZES, 0), 0u);
        for (uint32_t u = wal_ru26_count((uint32_t)t->bw, t->bw == 4 ? 1u : 0u); u < 192; u++)
            EXPECT_EQ(ru_alloc_allowed_has(t, 0, u), 0u) << "table " << id << " unit " << u;
    }
    EXPECT_EQ(ru_alloc_allowed_table(RU_ALLOWED_TABLES), nullptr);
}

/* In an HE 80 MHz pattern with channel 0 punctured, the user whose
 * segment is channel 1 alone cannot have that channel's 242-tone RU: it
 * takes the largest RU the table allows there, 106-tone RU 3; the other
 * user takes the 484-tone RU of channels 2 and 3. */
TEST(RuAllowedTables, APuncturedPatternsUserTakesTheLargestAllowedRu)
{
    RuAllocRig rig;
    rig.ctx.pri20 = 1;
    rig.pattern(0, 2, 0xE);
    rig.add(3000, 9, 2);
    rig.add(3000, 9, 2);
    rig.in.flags = RU_F_MODE0;
    /* 590 tones serve three channels only at 104 tones a channel */
    g_ru_alloc_cfg.features &= ~(1u << 19);
    ASSERT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.peer[0].area[0].ru_size[0], 6u);
    EXPECT_EQ(rig.peer[0].area[0].ru_index[0], 1u);
    EXPECT_EQ(rig.peer[1].area[0].ru_size[0], 3u);
    EXPECT_EQ(rig.peer[1].area[0].ru_index[0], 3u);
}

/* ---- rate control's uplink per-RU rate ---------------------------------------------------------- */

namespace {

uint16_t he_rix(uint32_t mcs, uint32_t bw, uint32_t nss_minus_1 = 0)
{
    return rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, nss_minus_1, mcs), bw);
}

/* A node holding no uplink rate for any RU size. */
rc_node *ul_node()
{
    static rc_node node;
    node = rc_node{};
    memset(node.ul_ru_rix, 0xFF, sizeof(node.ul_ru_rix));
    node.sw_peer_id = 7;
    return &node;
}

}  // namespace

/* The rate rate control holds for the size, at the reference rate's
 * bandwidth; the reference wherever it holds none or no usable one. */
TEST(RatectrlUlRu, TheHeldRateAtTheReferenceBandwidthOrTheReference)
{
    rc_cfg_defaults();
    rc_node *node = ul_node();
    const uint16_t ref = he_rix(7, 2, 1);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, nullptr, ref), ref);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, node, ref), ref) << "nothing held";
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, node, 412), 412u);
    node->ul_ru_rix[3] = he_rix(4, 0);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, node, ref), he_rix(4, 2)) << "moved to the reference's 80 MHz";
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, node, he_rix(9, 0)), he_rix(4, 0));
    EXPECT_EQ(ratectrl_ul_ru_rate_get(16, node, ref), ref);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(1, node, ref), ref) << "another size holds nothing";
    /* a legacy rate is not an uplink trigger-based rate */
    node->ul_ru_rix[5] = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 0), 0);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(5, node, ref), ref);
    /* an HE rate has no 320 MHz row: the reference stays */
    const uint16_t eht320 = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 7), 4);
    ASSERT_LE(eht320, WAL_RATE_LAST_RIX);
    EXPECT_EQ(ratectrl_ul_ru_rate_get(3, node, eht320), eht320);

    const uint32_t seq = wlan_log_mem_written();
    const char *fmt = "UL_PSD_BOOST_DBG: AID: %d, bw: %d, ref_mcs: %d, ref_nss: %d, ru_try: %d, boosted mcs: %d, "
                      "boosted nss: %d";
    (void)ratectrl_ul_ru_rate_get(3, node, ref);
    EXPECT_EQ(ru_log_count(seq, fmt), 0u);
    g_ratectrl_cfg.ul_dbg = 1;
    (void)ratectrl_ul_ru_rate_get(3, node, ref);
    g_ratectrl_cfg.ul_dbg = 0;
    EXPECT_EQ(ru_log_count(seq, fmt), 1u);
}

/* The basic-trigger mode: a peer asking for per-RU uplink rates is
 * sized at rate control's rate for each size and leaves with the rate of
 * the RU it got; the same peer without the flag keeps its own rate. */
TEST(RatectrlUlRu, TheBasicTriggerModeTakesThePerRuRateOfThePlacedRu)
{
    rc_node *node = ul_node();
    for (uint32_t s = 0; s < 16; s++)
        node->ul_ru_rix[s] = he_rix(2, 0);
    for (uint32_t flag = 0; flag < 2; flag++) {
        SCOPED_TRACE(flag);
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        rig.add(3000, 7);
        rig.peer[0].rc = node;
        rig.peer[0].flags |= flag ? RU_PEER_F_UL_RU : 0u;
        rig.in.flags = RU_F_MODE1;
        ASSERT_EQ(rig.run(), 0u);
        const ru_area &a = rig.peer[0].area[ru_alloc_area_of_mode(1)];
        ASSERT_TRUE(rig.peer[0].pat_mask_mode[1] & 1u);
        EXPECT_EQ(a.resp_rix[0], flag ? he_rix(2, 0) : he_rix(7, 0));
    }
}

/* The rate finalisation of the downlink mode: users of RUs below 242
 * tones whose peer lacks MCS 10 and 11 there leave at MCS 9 at most, the
 * others keep their rate, and a user of an RU above 242 tones carries
 * bit 14 in its flag word. */
TEST(RuAllocPower, TheDownlinkModeCapsSmallRusAndMarksLargeOnes)
{
    struct row {
        const char *name;
        uint32_t bw, users, mcs;
        bool small_cap; /* the peers take MCS 10 and 11 on small RUs */
        uint32_t want_mcs;
        bool want_large;
    };
    const row rows[] = {
        {"two users at 20 MHz, MCS 11", 0, 2, 11, false, 9, false},
        {"two users at 20 MHz, MCS 11 allowed", 0, 2, 11, true, 11, false},
        {"two users at 20 MHz, MCS 7", 0, 2, 7, false, 7, false},
        {"two users at 160 MHz", 3, 2, 11, false, 11, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        RuAllocRig rig;
        rig.pattern(0, r.bw, (1u << (1u << r.bw)) - 1u);
        for (uint32_t i = 0; i < r.users; i++) {
            rig.add(100000, r.mcs);
            if (!r.small_cap)
                rig.peer[i].caps &= ~RU_CAP_MCS1011_SMALL;
        }
        rig.in.flags = RU_F_MODE0;
        ASSERT_EQ(rig.run(), 0u);
        ASSERT_TRUE(rig.res.pat_mask & 1u);
        for (uint32_t i = 0; i < r.users; i++) {
            const ru_area &a = rig.peer[i].area[ru_alloc_area_of_mode(0)];
            ASSERT_TRUE(rig.peer[i].pat_mask_mode[0] & 1u);
            ASSERT_LE(a.resp_rix[0], WAL_RATE_LAST_RIX);
            EXPECT_EQ(wal_rc_mcs(wal_rate_table.rows[a.resp_rix[0]].rate_code), r.want_mcs);
            EXPECT_EQ(ru_alloc_size_tones(a.ru_size[0]) > 242, r.want_large) << a.ru_size[0];
            EXPECT_EQ((a.resp_flags[0] & RU_RESP_F_ABOVE_242) != 0, r.want_large);
        }
    }
}

/* The vdev's fixed uplink rate keeps the user's preamble and bandwidth
 * and takes the vdev's MCS and streams; the basic-trigger mode serves a
 * user of such a vdev at it. */
TEST(RuAllocSelect, TheBasicTriggerModeTakesTheVdevsFixedUplinkRate)
{
    ru_peer_rec r{};
    r.ul_fixed = 1;
    r.ul_mcs = 0x30;
    r.ul_streams = 2;
    EXPECT_EQ(ru_alloc_ul_fixed_rate(&r, he_rix(7, 1)), he_rix(3, 1, 1));
    EXPECT_EQ(ru_alloc_ul_fixed_rate(&r, WAL_RATE_NONE), WAL_RATE_NONE);
    r.ul_streams = 0;
    EXPECT_EQ(ru_alloc_ul_fixed_rate(&r, he_rix(7, 1)), he_rix(7, 1)) << "no streams: the user's rate";

    for (uint32_t fixed = 0; fixed < 2; fixed++) {
        SCOPED_TRACE(fixed);
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        rig.add(3000, 7);
        rig.peer[0].ul_fixed = (uint8_t)fixed;
        rig.peer[0].ul_mcs = 0x50;
        rig.peer[0].ul_streams = 1;
        rig.in.flags = RU_F_MODE1;
        ASSERT_EQ(rig.run(), 0u);
        EXPECT_EQ(rig.peer[0].area[ru_alloc_area_of_mode(1)].resp_rix[0], fixed ? he_rix(5, 0) : he_rix(7, 0));
    }
}

/* ---- the entry and the mode sequence -------------------------------------------------------------- */

TEST(RuAllocEntry, NoModeLeavesTheResultEmpty)
{
    RuAllocRig rig;
    rig.pattern(0, 0, 0x1);
    rig.add(1000, 7);
    rig.in.flags = RU_F_METHOD1;
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.res.pat_mask, 0u);
    EXPECT_EQ(rig.res.data_ppdu_dur[0], 0u);
    /* without mode 2 the mode-2 area reads "not requested" */
    EXPECT_EQ(rig.peer[0].area[ru_alloc_area_of_mode(2)].state, 1u);
}

TEST(RuAllocEntry, FailedModeStopsTheRequest)
{
    /* A 20 MHz-only HE peer in an 80 MHz pattern covers at most 106
     * tones: the downlink mode is infeasible (status 4) and the uplink
     * mode never runs. */
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    rig.add(20000, 7, 0);
    rig.in.flags = RU_F_MODE0 | RU_F_MODE1;
    EXPECT_EQ(rig.run(), RU_ALLOC_NO_PATTERN);
    EXPECT_EQ(rig.ctx.no_pattern[0], 1u);
    EXPECT_EQ(rig.peer[0].pat_mask_mode[1], 0u);
    EXPECT_EQ(rig.ctx.mode, 0u);
    EXPECT_TRUE(rig.was_dropped(&rig.cand[0]));
    EXPECT_EQ(rig.res.pat_mask, 0u);
}

TEST(RuAllocEntry, UnservedCandidatesAreDropped)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    for (uint32_t i = 0; i < 5; i++)
        rig.add(4000, 9);
    rig.in.flags = RU_F_MODE0 | RU_F_METHOD3;
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.res.pat_mask, 1u);
    EXPECT_EQ(rig.cands.count, 4u);
    EXPECT_TRUE(rig.was_dropped(&rig.cand[4]));
    EXPECT_EQ(rig.dropped.count, 1u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_TRUE(rig.listed(&rig.cand[i]));
}

TEST(RuAllocEntry, StaticMethodOnlyForTheFirstPatternsBandwidth)
{
    RuAllocRig rig;
    rig.pattern(0, 3, 0xFF);
    rig.pattern(1, 2, 0xF);
    rig.ctx.static_slot[0][0].enabled = 1;
    rig.ctx.static_slot[0][0].bw = 2;
    /* the pattern tried first is the last listed: index 1, 80 MHz */
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 2u);
    rig.ctx.static_slot[0][0].bw = 3;
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 0u);
    EXPECT_EQ(ru_alloc_pattern_find(&rig.in.pats, 3), 0);
    EXPECT_EQ(ru_alloc_pattern_find(&rig.in.pats, 4), -1);
    EXPECT_EQ(ru_alloc_mode_is_ul(9), 0u);
    EXPECT_EQ(ru_alloc_mode_is_ul(6), 1u);
}

/* ---- selection -------------------------------------------------------------------------------------- */

TEST(RuAllocSelect, SegmentsOfAPuncturedPattern)
{
    ru_alloc_state st{};
    EXPECT_EQ(ru_alloc_segments_build(&st, 0xF3, 3), 2u);
    EXPECT_EQ(st.seg[0].chan_mask, 0x03u);
    EXPECT_EQ(st.seg[0].bw, 1u);
    EXPECT_EQ(st.seg[1].chan_mask, 0xF0u);
    EXPECT_EQ(st.seg[1].bw, 2u);
}

TEST(RuAllocSelect, DissimilarMcsIsDroppedAndTheLimitHolds)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    rig.add(3000, 11);
    rig.add(3000, 4);
    rig.add(3000, 9);
    rig.ctx.mode = 0;
    const uint32_t seq = wlan_log_mem_written();
    ru_alloc_mcs_grouping(&rig.ctx, &rig.ctx.state, &rig.cands, 0, &rig.in, rig.cands.count);
    EXPECT_EQ(rig.ctx.state.n_users, 2u);
    EXPECT_EQ(rig.ctx.state.user[0].cand, &rig.cand[0]);
    EXPECT_EQ(rig.ctx.state.user[1].cand, &rig.cand[2]);
    EXPECT_EQ(ru_log_count(seq, "Dropping user from DL OFDMA grouping - dissimilar MCS"), 1u);

    RuAllocRig five;
    five.pattern(0, 2, 0xF);
    for (uint32_t i = 0; i < 5; i++)
        five.add(3000, 9);
    five.ctx.mode = 0;
    ru_alloc_mcs_grouping(&five.ctx, &five.ctx.state, &five.cands, 0, &five.in, five.cands.count);
    EXPECT_EQ(five.ctx.state.n_users, 4u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_NE(five.ctx.state.user[i].cand, &five.cand[4]);
}

/* A rate the pattern's bandwidth has no row for (an HE rate on 320 MHz)
 * is no rate: the user is not admitted there. */
TEST(RuAllocSelect, NoRateIsNotAdmitted)
{
    RuAllocRig rig(RU_GEN_EHT);
    rig.pattern(0, 4, 0xFFFF);
    rig.add(3000, 7);
    rig.peer[0].rix[0] = WAL_RATE_NONE;
    rig.ctx.mode = 0;
    ru_alloc_mcs_grouping(&rig.ctx, &rig.ctx.state, &rig.cands, 0, &rig.in, 1);
    EXPECT_EQ(rig.ctx.state.n_users, 0u);
    /* the response rate of mode 6 is HE MCS 0, which 320 MHz lacks */
    ru_area a{};
    EXPECT_EQ(ru_alloc_resp_rate(&a, RuAllocRig::rate(RU_GEN_EHT, 7, 4), 0, 4, 6, -1, 0, 0), WAL_RATE_NONE);
    RuAllocRig ul(RU_GEN_EHT);
    ul.pattern(0, 4, 0xFFFF);
    ul.add(3000, 7);
    ul.in.flags = RU_F_MODE6;
    EXPECT_EQ(ul.run(), RU_ALLOC_NO_PATTERN);
    EXPECT_EQ(ul.res.ul_ba_ppdu_duration_us[0][0], 0u);
}

/* ---- placement and signalling -------------------------------------------------------------------- */

TEST(RuAllocPlace, Two106UsersAndTheirSubfield)
{
    for (uint32_t feat5 = 0; feat5 < 2; feat5++) {
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        rig.add(3000, 7);
        rig.add(3000, 7);
        if (feat5)
            g_ru_alloc_cfg.features |= 1u << 5;
        rig.in.flags = RU_F_MODE0 | RU_F_METHOD3;
        ASSERT_EQ(rig.run(), 0u);
        for (uint32_t i = 0; i < 2; i++) {
            EXPECT_EQ(rig.peer[i].area[0].ru_size[0], 3u);
            EXPECT_EQ(rig.peer[i].area[0].ru_index[0], i);
        }
        EXPECT_EQ(rig.res.sig[0].subfield[0], feat5 ? 128u : 96u);
        EXPECT_EQ(rig.res.sig[0].users_cc[0], 2u);
        EXPECT_EQ(rig.peer[1].area[0].cc_pos[0], 1u);
        EXPECT_GT(rig.res.data_ppdu_dur[0], 32u);
    }
}

TEST(RuAllocPlace, ByQueueGivesOneUserTheFullBand)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    rig.add(500, 9);
    rig.in.flags = RU_F_MODE0;
    ASSERT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.peer[0].area[0].ru_size[0], 8u);
    EXPECT_EQ(rig.peer[0].area[0].ru_index[0], 0u);
    EXPECT_EQ(rig.res.sig[0].subfield[0], 208u);
    EXPECT_EQ(rig.res.sig[0].subfield[1], 115u);
}

TEST(RuAllocPlace, SmallMruUpgrade)
{
    ru_tone_map m;
    ru_alloc_tone_map_init(&m, 0, RU_GEN_EHT);
    ru_alloc_tone_map_mark(&m, 1, 0);
    ru_user u{};
    u.ru_size = 1;
    u.ru_index = 0;
    u.lim.chan_mask = u.lim.seg_mask = 1;
    u.lim.centre_ok = 1;
    ru_alloc_small_mru_upgrade(&m, &u, 0, 0);
    EXPECT_EQ(u.ru_size, 2u);
    EXPECT_EQ(u.ru_index, 0);
    EXPECT_EQ(ru_alloc_tone_map_is_free(&m, 0, 2), 0u);
    EXPECT_EQ(ru_alloc_mru_upgrade_allowed(0, 0, RU_GEN_EHT), 1u);
    EXPECT_EQ(ru_alloc_mru_upgrade_allowed(0, 0, RU_GEN_HE), 0u);
    EXPECT_EQ(ru_alloc_mru_upgrade_allowed(3, 2, RU_GEN_EHT), 0u);
}

TEST(RuAllocPlace, PatternFeasibility)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    ru_candidate *a = rig.add(100, 7), *b = rig.add(100, 7);
    (void)a, (void)b;
    /* downlink: 242 + 52 = 294 tones cover the primary but not 4 x 52
     * per channel */
    rig.ctx.mode = 0;
    rig.res.pat_mask = 1;
    for (uint32_t i = 0; i < 2; i++)
        rig.peer[i].pat_mask_mode[0] = 1;
    rig.peer[0].area[0].ru_size[0] = 5, rig.peer[0].area[0].ru_index[0] = 0;
    rig.peer[1].area[0].ru_size[0] = 1, rig.peer[1].area[0].ru_index[0] = 4;
    EXPECT_EQ(ru_alloc_pattern_feasible(&rig.ctx, &rig.res, &rig.cands, &rig.in), 0u);
    g_ru_alloc_cfg.features &= ~(1u << 19);
    EXPECT_EQ(ru_alloc_pattern_feasible(&rig.ctx, &rig.res, &rig.cands, &rig.in), 0u);
    rig.peer[1].area[0].ru_size[0] = 6, rig.peer[1].area[0].ru_index[0] = 1;
    EXPECT_EQ(ru_alloc_pattern_feasible(&rig.ctx, &rig.res, &rig.cands, &rig.in), 1u);
    ru_alloc_cfg_reset();
    /* uplink: channel 3 is in the pattern but no RU of the pass covers it */
    rig.ctx.mode = 1;
    for (uint32_t i = 0; i < 2; i++)
        rig.peer[i].pat_mask_mode[1] = 1;
    rig.peer[1].area[0].ru_size[0] = 5, rig.peer[1].area[0].ru_index[0] = 2;
    EXPECT_EQ(ru_alloc_pattern_feasible(&rig.ctx, &rig.res, &rig.cands, &rig.in), 0u);
    rig.peer[1].area[0].ru_size[0] = 6, rig.peer[1].area[0].ru_index[0] = 1;
    rig.peer[0].area[0].ru_size[0] = 6, rig.peer[0].area[0].ru_index[0] = 0;
    EXPECT_EQ(ru_alloc_pattern_feasible(&rig.ctx, &rig.res, &rig.cands, &rig.in), 1u);
}

/* ---- durations ------------------------------------------------------------------------------------ */

TEST(RuAllocDuration, MinimumBytesAndFinalDurations)
{
    ru_alloc_cfg_reset();
    EXPECT_EQ(ru_alloc_min_bytes(10000), 4600u);
    EXPECT_EQ(ru_alloc_min_bytes_duration(4600, 100000), 400u);
    g_ru_alloc_cfg.dyn_dur = 1;
    EXPECT_EQ(ru_alloc_final_duration(1, 300, 350, 0), 350u);
    EXPECT_EQ(ru_alloc_final_duration(1, 100, 2000, 400), 400u);
    EXPECT_EQ(ru_alloc_final_duration(0, 100, 2000, 400), 2000u);
    g_ru_alloc_cfg.extra_us[1] = 5;
    EXPECT_EQ(ru_alloc_stored_duration(1, 10), 37u);
    EXPECT_EQ(ru_alloc_stored_duration(0, 10), 32u);
    EXPECT_EQ(ru_alloc_stored_duration(7, 10), 10u);
    ru_alloc_cfg_reset();
}

TEST(RuAllocDuration, AllMcs11UsersGetRateCode1)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    rig.add(3000, 11);
    rig.add(3000, 11);
    rig.in.flags = RU_F_MODE1 | RU_F_METHOD3;
    ASSERT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.res.trig_rc[0][0], 1u);
    EXPECT_EQ(rig.res.mba_rc[0][0], 1u);
    EXPECT_GE(rig.res.data_ppdu_dur[0], 32u);
    RuAllocRig low;
    low.pattern(0, 2, 0xF);
    low.add(3000, 1);
    low.add(3000, 1);
    low.in.flags = RU_F_MODE1 | RU_F_METHOD3;
    ASSERT_EQ(low.run(), 0u);
    EXPECT_EQ(low.res.trig_rc[0][0], 3u);
}

/* ---- M versus N -------------------------------------------------------------------------------------- */

TEST(RuAllocMvsN, MCountAndTheChoice)
{
    RuAllocRig rig;
    rig.pattern(0, 3, 0xFF);
    rig.add(3000, 7, 3);
    rig.add(3000, 7, 3);
    EXPECT_EQ(ru_alloc_m_count(&rig.ctx, &rig.in, &rig.cands), 2u);
    rig.peer[0].bw_cap = 2;
    EXPECT_EQ(ru_alloc_m_count(&rig.ctx, &rig.in, &rig.cands), 1u);
    EXPECT_EQ(ru_alloc_m_vs_n_choose(1000, 100, 1000, 100), 1u);
    EXPECT_EQ(ru_alloc_m_vs_n_choose(1001, 100, 1000, 100), 0u);
    EXPECT_GT(ru_alloc_m_vs_n_overhead(2, 0x401, 0x401, 0), 88u);
    EXPECT_EQ(ru_alloc_m_vs_n_overhead(2, 0x401, 0x401, 7), 0u);
}

TEST(RuAllocMvsN, OneCandidateAndLowDemand)
{
    RuAllocRig one;
    one.pattern(0, 2, 0xF);
    one.add(3000, 7);
    one.in.flags = RU_F_MODE1 | RU_F_METHOD1;
    EXPECT_EQ(one.run(), 0u);
    EXPECT_EQ(one.ctx.mvn_m_chosen + one.ctx.mvn_n_chosen, 0u);
    EXPECT_EQ(one.cands.count, 1u);

    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    for (uint32_t i = 0; i < 3; i++)
        rig.add(3000, 7);
    g_ru_alloc_cfg.features |= 1u << 7;
    rig.in.flags = RU_F_MODE1 | RU_F_METHOD1;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.ctx.mvn_n_chosen, 1u);
    EXPECT_EQ(rig.cands.count, 3u);
    EXPECT_EQ(ru_log_count(
                  seq, "M_VS_N: num_users: %d, mba_bits: %lu, trigger bits: %lu, trigger_dur_us %d mba_dur_us %d \n"),
              0u);
    ru_alloc_cfg_reset();

    /* busy stations: the comparison runs and decides */
    RuAllocRig busy;
    busy.pattern(0, 2, 0xF);
    for (uint32_t i = 0; i < 3; i++) {
        busy.add(60000, 7);
        busy.peer[i].load = 5000;
        busy.peer[i].ul_q_est = 60000;
    }
    busy.in.flags = RU_F_MODE1 | RU_F_METHOD1;
    EXPECT_EQ(busy.run(), 0u);
    EXPECT_EQ(busy.ctx.mvn_m_chosen + busy.ctx.mvn_n_chosen, 1u);
    EXPECT_EQ(busy.cands.count + busy.dropped.count, 3u);
}

/* ---- the passes path ------------------------------------------------------------------------------ */

/* Mode 6 serves its users in passes: every user gets an RU, a pass index
 * and the response rate HE MCS 0; the pattern's block-ack duration and
 * trigger rate code come out of the duration step. */
TEST(RuAllocPasses, EveryUserServedInSomePass)
{
    RuAllocRig rig;
    rig.pattern(0, 2, 0xF);
    for (uint32_t i = 0; i < 6; i++)
        rig.add(3000, 7);
    rig.in.flags = RU_F_MODE6;
    ASSERT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.res.pat_mask, 1u);
    EXPECT_EQ(rig.cands.count, 6u);
    const ru_area *a0 = &rig.peer[0].area[ru_alloc_area_of_mode(6)];
    const ru_area *a5 = &rig.peer[5].area[ru_alloc_area_of_mode(6)];
    EXPECT_EQ(a0->pass[0], 0u);
    EXPECT_EQ(a5->pass[0], 1u);
    EXPECT_EQ(ru_alloc_rix_mcs(a0->resp_rix[0]), 0u);
    EXPECT_GE(rig.res.ul_ba_ppdu_duration_us[0][0], 32u);
    EXPECT_GE(rig.res.ul_ba_ppdu_duration_us[1][0], 32u);
    EXPECT_EQ(rig.res.trig_rc[0][0], 3u);
}

/* The primary 20 MHz channel counted from the low edge of the channel. */
TEST(WhalChanPri20, IndexFromTheLowEdge)
{
    struct row {
        uint16_t mhz, c1, c2;
        uint8_t mode, idx;
    };
    const row rows[] = {
        {5180, 5210, 0, 13, 0},    /* 80 MHz, lowest channel */
        {5200, 5210, 0, 13, 1},    /* 80 MHz */
        {5240, 5210, 0, 13, 3},    /* 80 MHz, highest channel */
        {5260, 5210, 5250, 14, 4}, /* 160 MHz by its second centre */
        {5180, 5190, 0, 12, 0},    /* 40 MHz */
        {5200, 5190, 0, 12, 1},
        {5180, 5180, 0, 11, 0}, /* 20 MHz */
    };
    for (const row &r : rows) {
        wal_channel c{};
        c.mhz = r.mhz;
        c.band_center_freq1 = r.c1;
        c.band_center_freq2 = r.c2;
        c.phy_mode = r.mode;
        EXPECT_EQ(whal_chan_pri20_index(&c), r.idx) << r.mhz << " " << r.c1;
    }
    wal_channel bad{};
    bad.mhz = 5500;
    bad.band_center_freq1 = 5210;
    bad.phy_mode = 13;
    EXPECT_EQ(whal_chan_pri20_index(&bad), 0u);
}
